// The command line and COMND on arbitrary keys: line after line, the fields
// of a field program (keyword from the top-level command table, file
// specification, text, confirm) are parsed, never run. Every line takes at
// least one key, the line stays in its buffer, the cursor on the screen, and
// each field's result is one the field can give.
//
// Input: the field program (four fields, two bits each: 0 keyword, 1 file
// specification, 2 text, 3 confirm, from the low bits up), flags, then the
// keys: each byte one key as typed in stream mode, except that 00h and the
// byte after it are an extended key with that scan code.
//   flags bit 0: empty allowed   bit 1: wildcards forbidden   bit 2: DOS 1
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/command_table.h"
#include "fuzz_input.h"
#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/fcb.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "support/keyboard_line_source.h"
#include "support/temp_dir.h"

namespace {

using fuzz::bit;
using fuzz::check;

constexpr int fieldsPerLine = 4;
enum class FieldKind : std::uint8_t { keyword, fileSpec, text, confirm };

// Drive A for ESC completion: made once, never changed.
struct DriveA {
    testing_support::TempDir dir;
    DriveA() {
        for (const char* name : {"foo.txt", "foobar.c", "readme", "a.b", "mstolvex.ini"})
            dir.write(name, "x");
        dir.mkdir("sub");
    }
};
const testing_support::TempDir& driveA() {
    static const DriveA drive;
    return drive.dir;
}

bool isSpecChar(std::uint8_t c) {
    if (c == ' ' || c == '?') return true;
    if (c >= 'a' && c <= 'z') return false;  // stored as capitals
    return (c >= 0x30 && c <= 0x7A) ||
           std::string_view("$&#!%'()-{}~|").find(static_cast<char>(c)) != std::string_view::npos;
}

void checkFileSpec(const platform::Fcb& fcb) {
    check(fcb.drive <= 26, "a drive letter");
    check(std::all_of(fcb.name.begin(), fcb.name.end(), isSpecChar), "name field characters");
}

struct Session {
    platform::MemoryHost host;
    platform::Platform platform;
    testing_support::KeyboardLineSource source;  // the keyboard alone, as at the prompt
    parser::CommandLine line{platform, source};
    parser::Comnd comnd{platform, line};

    explicit Session(int dosVersion) : platform(host, {dosVersion, {}, driveA().path()}) {}

    bool parseField(FieldKind kind, std::uint8_t flags) {
        comnd.flags = parser::ParseFlags{};
        comnd.flags.allowEmpty = bit(flags, 0);
        comnd.flags.forbidWildcards = bit(flags, 1);
        switch (kind) {
            case FieldKind::keyword: {
                const auto value = comnd.keyword(core::commandTable);
                check(!value || *value <= core::value(core::Command::xfer), "a command's value");
                return value.has_value();
            }
            case FieldKind::fileSpec: {
                platform::Fcb fcb;
                const bool ok = comnd.fileSpec(fcb, "file");
                if (ok) checkFileSpec(fcb);
                return ok;
            }
            case FieldKind::text: {
                std::array<std::uint8_t, 20> small{};
                const auto n = comnd.text(small, "text");
                check(!n || *n <= small.size(), "text within its destination");
                return n.has_value();
            }
            case FieldKind::confirm:
                return comnd.confirm();
        }
        return false;
    }
};

void typeKeys(platform::MemoryHost& host, std::span<const std::uint8_t> keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0 && i + 1 < keys.size()) {
            host.typeKey(platform::KeyEvent{0, keys[++i], 0});
        } else {
            host.typeText(std::string_view(reinterpret_cast<const char*>(&keys[i]), 1));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t program = in.byte();
    const std::uint8_t flags = in.byte();
    Session s(bit(flags, 2) ? 1 : 3);
    typeKeys(s.host, in.rest());

    // Each line reads at least one key, so there are no more lines than keys.
    std::size_t lines = 0;
    while (!s.platform.inputEnded()) {
        check(++lines <= in.left() + 1, "every line takes a key");
        (void)s.line.parse("P>", [&] {
            for (int i = 0; i < fieldsPerLine; ++i) {
                const auto kind = static_cast<FieldKind>((program >> (2 * i)) & 3);
                if (!s.parseField(kind, flags)) return false;
            }
            return true;
        });
        check(s.line.text().size() <= parser::lineCapacity, "the line within its buffer");
        const platform::Position p = s.platform.screen().cursor();
        check(p.row >= 0 && p.row < platform::screenRows && p.column >= 0 &&
                  p.column < platform::screenColumns,
              "the cursor on the screen");
    }
    return 0;
}
