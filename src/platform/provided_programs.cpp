/*
 * Answers DIR and CHKDSK from the platform's file services and writes the result as console text.
 * For DIR, the operand is cut from the command tail and split into drive, directory and pattern.
 * The FCB search is given only a drive and a name, so the drive's current directory is moved to
 * the one listed and moved back afterwards. The order matters: the old directory is read before
 * the move and restored before the count is tested, so the early return for no files also leaves
 * the drive where it was.
 */
#include "platform/provided_programs.h"

#include <array>
#include <cstdio>

#include "platform/dos_date.h"
#include "platform/dos_name.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::string_view invalidDrive = "\r\nInvalid drive specification\r\n";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The first word of `arguments` that is not a switch; a word ends at a
// blank, a TAB or the "/" of a switch written against it ("*.txt/w").
std::string_view fileOperand(std::string_view arguments) {
    std::size_t i = 0;
    while (i < arguments.size()) {
        if (isBlank(arguments[i])) {
            ++i;
            continue;
        }
        // Starting one past i guarantees progress even on a lone "/". With "/w/p *.c" the loop
        // passes "/w", then "/p", then the blank, and returns "*.c".
        std::size_t end = i + 1;
        while (end < arguments.size() && !isBlank(arguments[end]) && arguments[end] != '/') ++end;
        if (arguments[i] != '/') return arguments.substr(i, end - i);
        i = end;
    }
    return {};
}

// What DIR lists: a drive (0 = default), a directory to look in (empty:
// the current one) and the names to match.
struct ListingRequest {
    std::uint8_t drive = 0;
    std::string prefix;  // "X:" when a drive was given
    std::string directory;
    FcbName pattern{};
};

bool isDirectory(const DosFiles& files, const std::string& path) {
    std::uint8_t attributes = 0;
    return files.getAttributes(path, attributes) && (attributes & attributeDirectory) != 0;
}

FcbName namePattern(const DosFiles& files, std::string_view name) {
    FcbName all{};
    // A '?' matches any character in its position, so a pattern of nothing else selects every
    // name, as "*.*" does.
    all.fill('?');
    if (name.empty()) return all;
    Fcb parsed;
    [[maybe_unused]] const ParsedName result = parseFcbName(name, 0, parsed, files.mappedDrives());
    // As DIR did, a name without an extension matches every extension.
    if (name.find('.') == std::string_view::npos)
        for (std::size_t i = fcbBaseLength; i < fcbNameLength; ++i) parsed.name[i] = '?';
    return parsed.name;
}

ListingRequest listingRequest(const DosFiles& files, std::string_view spec) {
    ListingRequest request;
    if (spec.size() >= 2 && spec[1] == ':') {
        // Clearing bit 5 folds lower case to upper: 'b' (62h) becomes 'B' (42h), which gives drive
        // 2.
        const char letter = static_cast<char>(spec[0] & ~0x20);
        // A character that is no letter names no drive at all, so it cannot be mapped.
        request.drive =
            letter >= 'A' && letter <= 'Z' ? static_cast<std::uint8_t>(letter - 'A' + 1) : 0xFF;
        request.prefix = spec.substr(0, 2);
        spec.remove_prefix(2);
    }
    // The whole operand is tried as a directory before it is split, so "\docs" lists the contents
    // when it names a directory, while "\docs\a*" is split into "\docs\" and "a*". The prefix is
    // put back for the test so that it looks on the named drive, not the default one.
    if (!spec.empty() && isDirectory(files, request.prefix + std::string(spec))) {
        request.directory = spec;
        spec = {};
    } else if (const std::size_t slash = spec.find_last_of("\\/");
               slash != std::string_view::npos) {
        request.directory = spec.substr(0, slash + 1);  // "\" alone is the root
        spec.remove_prefix(slash + 1);
    }
    request.pattern = namePattern(files, spec);
    return request;
}

char driveLetter(const DosFiles& files, std::uint8_t drive) {
    // The two numberings differ: currentDisk() counts from 0 for A, while a request's drive counts
    // from 1 for A because 0 stands for the default.
    return static_cast<char>('A' + (drive == 0 ? files.currentDisk() : drive - 1));
}

// The matching files, one line each; gives how many there were.
unsigned writeEntries(Platform& platform, const ListingRequest& request) {
    Fcb pattern;
    pattern.drive = request.drive;
    pattern.name = request.pattern;
    Fcb found;
    unsigned count = 0;
    // The entry filled by one call is handed to the next, so the loop body must leave `found`
    // unchanged.
    for (std::uint8_t rc = platform.files().fcbSearchFirst(pattern, found); rc == fcbOk;
         rc = platform.files().fcbSearchNext(found)) {
        platform.displayString(directoryListingLine(found) + "\r\n");
        ++count;
    }
    return count;
}

void writeFooter(Platform& platform, unsigned files, std::uint8_t drive) {
    DiskSpace space;
    // A failed query may have filled some fields, so the footer falls back to a fresh DiskSpace.
    if (!platform.files().diskSpace(drive, space)) space = DiskSpace{};
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%9u File(s) %9llu bytes free\r\n", files,
                  static_cast<unsigned long long>(space.freeBytes));
    platform.displayString(text.data());
}

}  // namespace

std::string directoryListingLine(const Fcb& entry) {
    const ShownDate date = shownDate(entry.date);
    const ShownTime time = shownTime(entry.time);
    // The name bytes have no terminating NUL, so both views carry explicit lengths.
    const std::string_view name(reinterpret_cast<const char*>(entry.name.data()), fcbBaseLength);
    const std::string_view extension(
        reinterpret_cast<const char*>(entry.name.data()) + fcbBaseLength,
        fcbNameLength - fcbBaseLength);
    std::array<char, 64> rest{};
    std::snprintf(rest.data(), rest.size(), " %8lu  %2d-%02d-%02d  %2d:%02d%c",
                  static_cast<unsigned long>(entry.fileSize), date.month, date.day, date.year,
                  time.hour, time.minute, time.half);
    return std::string(name) + ' ' + std::string(extension) + rest.data();
}

void listDirectory(Platform& platform, std::string_view arguments) {
    DosFiles& files = platform.files();
    const ListingRequest request = listingRequest(files, fileOperand(arguments));
    std::string saved;
    // This doubles as the test for a mapped drive. It comes before any output, so a bad drive gets
    // the error message alone.
    if (!files.getCurrentDirectory(request.drive, saved)) {
        platform.displayString(invalidDrive);
        return;
    }
    const char letter = driveLetter(files, request.drive);
    platform.displayString(std::string("\r\n Volume in drive ") + letter + " has no label\r\n");
    const bool moved = !request.directory.empty();
    if (moved && !files.changeDirectory(request.prefix + request.directory)) {
        platform.displayString("Path not found\r\n");
        return;
    }
    std::string shown;
    // Read again after the move, so the heading shows the path from the root and not the operand
    // as typed.
    [[maybe_unused]] const bool known = files.getCurrentDirectory(request.drive, shown);
    platform.displayString(std::string(" Directory of ") + letter + ":\\" + shown + "\r\n\r\n");
    const unsigned count = writeEntries(platform, request);
    // Back where the drive was: "X:\" and its path from the root.
    if (moved) (void)files.changeDirectory(std::string(1, letter) + ":\\" + saved);
    if (count == 0) {
        platform.displayString("File not found\r\n");
        return;
    }
    writeFooter(platform, count, request.drive);
}

void checkDisk(Platform& platform, std::uint8_t drive) {
    DiskSpace space;
    if (!platform.files().diskSpace(drive, space)) {
        platform.displayString(invalidDrive);
        return;
    }
    // Two counts of 20 digits, the longest a 64-bit value can have, make 93 characters plus the
    // NUL, so the text always fits.
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(),
                  "\r\n%10llu bytes total disk space\r\n%10llu bytes available on disk\r\n",
                  static_cast<unsigned long long>(space.totalBytes),
                  static_cast<unsigned long long>(space.freeBytes));
    platform.displayString(text.data());
}

}  // namespace platform
