// The terminal on arbitrary host bytes: the emulator over the screen buffer,
// the UTF-8 decoder alone, and the console driver alone on the same bytes
// as the program's own console output. After every byte the cursor is on the
// host's rows, the region and the pending wrap are sound and the mode line's
// row is untouched; after all of them a reset brings the emulator back to
// showing text at home.
//
// Input: flags, then the host's bytes.
//   flags bit 0: local echo   bit 1: the bytes are typed (sendToHost)
//         bit 2: mode line off   bit 3: CHARACTER-SET UTF-8   bit 6: logging
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/ansi_console.h"
#include "platform/cp437.h"
#include "platform/screen_buffer.h"
#include "terminal/emulator.h"
#include "terminal/emulator_fixture.h"
#include "terminal/emulator_utf8.h"
#include "terminal/mode_line.h"
#include "terminal/terminal_params.h"

namespace {

using fuzz::bit;
using fuzz::check;

// Answers for one host character are at most a terminal parameters report long.
constexpr std::size_t longestAnswer = 20;

void checkOnScreen(platform::Position p) {
    check(p.row >= 0 && p.row < platform::screenRows && p.column >= 0 &&
              p.column < platform::screenColumns,
          "the cursor is on the screen");
}

void checkEmulatorState(const terminal::EmulatorState& s, platform::Position screenCursor) {
    check(s.topMargin < s.bottomMargin && s.bottomMargin <= terminal::lastHostRow,
          "the scrolling region inside the host's rows");
    check(screenCursor == s.cursor && s.cursor.row <= terminal::lastHostRow,
          "the cursor on the host's rows");
    check(!s.pendingWrap || (s.autoWrap && s.cursor.column == terminal::lastColumn),
          "a wrap is pending only in the last column with autowrap on");
}

void runEmulator(std::uint8_t flags, std::span<const std::uint8_t> bytes) {
    std::uint8_t terminalFlags = terminal::flagAlwaysSet;
    if (bit(flags, 0)) terminalFlags |= terminal::flagLocalEcho;
    if (bit(flags, 2)) terminalFlags |= terminal::flagModeLineOff;
    if (bit(flags, 6)) terminalFlags |= terminal::flagLogging;
    const std::uint8_t set = bit(flags, 3) ? settings::characterSetUtf8 : settings::characterSetCp437;
    terminal::EmulatorFixture f(terminalFlags, set);
    if (!bit(flags, 2)) terminal::paintModeLine(f.platform, f.emulator.terminal(), terminalFlags);
    const std::string modeLine = f.row(terminal::modeLineRow);
    const bool typed = bit(flags, 1);

    std::size_t echoed = 0;
    for (const std::uint8_t c : bytes) {
        const std::size_t sentBefore = f.seam.sent.size();
        if (typed) {
            f.emulator.sendToHost(c);
        } else {
            f.emulator.hostChar(c);
        }
        if (!typed || bit(flags, 0)) ++echoed;
        checkOnScreen(f.cursor());
        checkEmulatorState(f.emulator.state(), f.cursor());
        check(f.seam.sent.size() - sentBefore <= longestAnswer + (typed ? 1 : 0),
              "answers stay short");
    }
    check(f.seam.captured.size() == (bit(flags, 6) ? echoed : 0), "logging captures each byte");
    check(f.row(terminal::modeLineRow) == modeLine, "the mode line's row is the mode line's");

    // CAN ends any sequence or string, ESC c resets everything.
    f.host("\x18\x1b" "cX");
    check(f.cell(0, 0) == platform::Cell{'X', platform::normalAttribute}, "text shows again at home");
    check(f.row(1).empty() && f.row(terminal::lastHostRow).empty(), "the reset cleared the host's rows");
    check(f.cursor() == platform::Position{0, 1}, "the cursor after it");
}

// Every byte is accounted for: as part of a character, re-encoded to the
// same length, or as one substitute. (A U+FFFD the host sent itself would
// count three bytes as one, so such inputs skip the count.)
void runDecoder(std::span<const std::uint8_t> bytes) {
    terminal::Utf8Decoder d;
    std::size_t accounted = 0;
    std::size_t characters = 0;
    const auto out = [&](char32_t c) {
        ++characters;
        check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "a Unicode scalar value");
        if (c == terminal::substituteCharacter) {
            ++accounted;
            return;
        }
        std::string encoded;
        platform::appendUtf8(encoded, c);
        accounted += encoded.size();
    };
    for (const std::uint8_t b : bytes) {
        const std::size_t before = characters;
        d.take(b, out);
        check(characters - before <= 4, "one byte ends at most four characters");
    }
    d.take(0, out);  // ends a sequence left open
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find("\xef\xbf\xbd") == std::string_view::npos)
        check(accounted == bytes.size() + 1, "every byte is a character's or a substitute");
}

void runConsole(std::span<const std::uint8_t> bytes) {
    platform::ScreenBuffer screen;
    platform::AnsiConsole console(screen);
    for (const std::uint8_t c : bytes) {
        (void)console.write(c);
        checkOnScreen(screen.cursor());
    }
    // A CR ends any sequence and acts.
    for (const char c : std::string_view("\r\x1b[0m\x1b[HX"))
        (void)console.write(static_cast<std::uint8_t>(c));
    check(screen.at(0, 0) == platform::Cell{'X', platform::normalAttribute},
          "the console shows text at home");
    check(screen.cursor() == platform::Position{0, 1}, "the console's cursor after it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    runEmulator(flags, in.rest());
    runDecoder(in.rest());
    runConsole(in.rest());
    return 0;
}
