// The names of received files: an arbitrary incoming name converted to 8.3,
// then the file created through the transfer file in a small drive
// directory where the name, some of its "&" alternatives, a link leading out
// of the drive and a directory already exist. Whatever the name, the stored
// name is a real 8.3 name and the file lands inside the drive directory,
// with no file there or outside it touched (but the one of the stored name,
// which WARNING off replaces).
//
// Input: flags, then the mask of names that exist before (bit 0: the
// converted name itself; bit k: its k-th "&" alternative), then the name.
//   flags bit 0-1: DOS version (1, 2, 3, 3)   bit 2: WARNING on
//         bit 3: REMOTE on   bit 4: destination printer
//         bit 5: the existing names in capitals   bit 6: drive A given
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "memory_packet_seams.h"
#include "platform/fcb.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "protocol/packet_layer.h"
#include "settings/settings_record.h"
#include "support/temp_dir.h"
#include "transfer/decoder.h"
#include "transfer/file_names.h"
#include "transfer/progress_screen.h"
#include "transfer/transfer_file.h"

namespace {

namespace fs = std::filesystem;
using fuzz::bit;
using fuzz::check;

constexpr std::string_view outsideContent = "outside the drive";
constexpr std::string_view receivedData = "data";

// The name part up to its first blank, and "." and the extension's
// characters before its first blank when there are any.
std::string hostName(const platform::FcbName& name, bool capitals) {
    std::string s;
    for (std::size_t i = 0; i < platform::fcbNameLength; ++i) {
        if (i == platform::fcbBaseLength && name[i] != ' ') s += '.';
        if (name[i] == ' ') {
            if (i >= platform::fcbBaseLength) break;
            i = platform::fcbBaseLength - 1;
            continue;
        }
        s += static_cast<char>(capitals ? name[i] : std::tolower(name[i]));
    }
    return s;
}

// A stored name: a name part of one or more characters without a blank
// inside, then only blanks; no "." or "/" or control character anywhere; no
// blank inside the extension either.
void checkStoredName(const platform::FcbName& name) {
    const std::size_t n = transfer::namePartLength(name);
    check(n >= 1, "the name part is not empty");
    for (std::size_t i = 0; i < platform::fcbNameLength; ++i) {
        const std::uint8_t c = name[i];
        check(c != '.' && c != '/' && c != 0 && c >= ' ' && c < 0x7F, "a plain name character");
        if (i >= n && i < platform::fcbBaseLength)
            check(c == ' ', "blanks only after the name part");
    }
    const auto ext = std::span(name).subspan(platform::fcbBaseLength);
    const auto firstBlank = std::find(ext.begin(), ext.end(), ' ');
    check(std::all_of(firstBlank, ext.end(), [](std::uint8_t c) { return c == ' '; }),
          "blanks only at the end of the extension");
}

// The host directories, made once: root/ holds the drive directory a/ and a
// file the drive must never reach.
struct Drive {
    testing_support::TempDir root;
    fs::path drive = fs::path(root.at("a"));
    fs::path outside = fs::path(root.at("outside.txt"));

    // The drive as each run finds it: a directory, a link leading out to an
    // existing file, one leading out to nowhere, and the names of `mask`.
    std::map<std::string, std::string> prepare(const platform::FcbName& converted,
                                               std::uint8_t mask, bool capitals) {
        std::error_code ec;
        fs::remove_all(drive, ec);
        fs::create_directories(drive / "sub.dir");
        fs::create_symlink("../outside.txt", drive / "link.txt");
        fs::create_symlink("../made.txt", drive / "made.txt");
        std::ofstream(outside, std::ios::binary) << outsideContent;
        std::map<std::string, std::string> before;
        platform::FcbName name = converted;
        const std::size_t start = std::max<std::size_t>(transfer::namePartLength(name), 1);
        for (std::size_t k = 0; k <= platform::fcbBaseLength - start + 1; ++k) {
            if (k > 0) name[start + k - 2] = transfer::collisionChar;
            if (!bit(mask, static_cast<int>(k))) continue;
            const std::string host = hostName(name, capitals);
            if (host == "sub.dir" || host == "link.txt" || host == "made.txt") continue;
            std::ofstream(drive / host, std::ios::binary) << host;
            before[host] = host;
        }
        return before;
    }

    [[nodiscard]] static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

Drive& theDrive() {
    static Drive d;
    return d;
}

// After the run: nothing new beside the drive directory, the file outside
// unchanged, the fixed entries in place, the files that existed unchanged
// (unless WARNING off let the one of the same name be replaced), and at most
// one new file, of the stored name, holding the data.
void checkDrive(Drive& d, const std::map<std::string, std::string>& before, bool created,
                const std::string& storedHost, bool replaceAllowed) {
    std::size_t rootEntries = 0;
    for (const auto& e : fs::directory_iterator(d.root.path())) {
        ++rootEntries;
        check(e.path() == d.drive || e.path() == d.outside, "nothing new beside the drive");
    }
    check(rootEntries == 2, "the drive and the outside file stay");
    check(Drive::read(d.outside) == outsideContent, "the file outside is untouched");
    check(fs::is_directory(fs::symlink_status(d.drive / "sub.dir")), "the directory stays");
    check(fs::is_symlink(fs::symlink_status(d.drive / "link.txt")), "the link stays a link");
    check(fs::is_symlink(fs::symlink_status(d.drive / "made.txt")), "the dangling link stays");
    std::size_t fresh = 0;
    for (const auto& e : fs::directory_iterator(d.drive)) {
        const std::string name = e.path().filename().string();
        if (name == "sub.dir" || name == "link.txt" || name == "made.txt") continue;
        check(e.is_regular_file() && !e.is_symlink(), "only regular files are made");
        const auto was = before.find(name);
        const bool isNew = name == storedHost && created;
        if (was != before.end() && !(isNew && replaceAllowed)) {
            check(Drive::read(e.path()) == was->second, "an existing file is untouched");
            continue;
        }
        check(isNew, "the only new file has the stored name");
        ++fresh;
        check(Drive::read(e.path()) == receivedData, "the new file holds the data");
    }
    check(fresh <= 1, "at most one file is made");
    // With WARNING off a file of the stored name, in any case, is deleted
    // before the new one is created, even when the creation then fails (a
    // directory of that name in other case); no other file may go.
    for (const auto& [name, content] : before) {
        const bool sameName =
            std::equal(name.begin(), name.end(), storedHost.begin(), storedHost.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        check(fs::exists(fs::symlink_status(d.drive / name)) || (replaceAllowed && sameName),
              "no existing file is removed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t mask = in.byte();
    constexpr std::array<int, 4> versions{1, 2, 3, 3};
    const int dosVersion = versions[flags & 3];
    const auto incoming = in.rest().first(std::min(in.left(), protocol::decodedTextCapacity));

    const auto dosMajor = dosVersion < 2 ? std::uint8_t{0} : static_cast<std::uint8_t>(dosVersion);
    const auto converted = transfer::convertIncomingName(incoming, dosMajor);
    checkStoredName(converted.name);
    // A stored name sent back is the same name on a partner of the same DOS.
    const auto sentBack = transfer::outgoingName(converted.name);
    const auto again = transfer::convertIncomingName(sentBack.bytes(), dosMajor);
    check(again.name == converted.name && !again.replaced, "a stored name sent back is kept");

    Drive& d = theDrive();
    const auto nameEnd = std::find(incoming.begin(), incoming.end(), 0);
    const auto cut = incoming.first(static_cast<std::size_t>(nameEnd - incoming.begin()));
    const auto atZero = transfer::convertIncomingName(cut, dosMajor);
    const auto before = d.prepare(atZero.name, mask, bit(flags, 5));

    platform::MemoryHost host;
    platform::Platform pc(host, platform::PlatformConfig{dosVersion, {}, d.drive.string()});
    settings::SettingsRecord s;
    s.warning = bit(flags, 2) ? 1 : 0;
    s.remote = bit(flags, 3) ? 1 : 0;
    const bool printer = bit(flags, 4);
    if (printer) s.destination = settings::destinationPrinter;
    fuzz::InputLine line({});
    fuzz::InputConsole console(line);
    transfer::ProgressScreen screen(pc, s);
    protocol::PacketLayer layer(s, line, console, screen);
    transfer::TransferFile file(pc, s, layer, screen);
    if (bit(flags, 6)) {  // RECEIVE A:
        file.fcb.drive = 1;
        file.driveGiven = true;
    }

    const bool created = file.createReceiveFile(incoming);
    if (!printer) checkStoredName(file.fcb.name);
    if (created) {
        file.resetRecordBuffer();
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(receivedData.data()),
                                     receivedData.size());
        check(transfer::decodeData(s.transfer, bytes, file), "writing the data");
        check(file.finishReceiveFile(), "closing the file");
    }
    checkDrive(d, before, created && !printer, hostName(file.fcb.name, false),
               !s.warning && !printer);
    return 0;
}
