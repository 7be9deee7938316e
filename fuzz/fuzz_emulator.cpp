// The terminal on arbitrary host bytes: the emulator over the screen buffer
// (through the console driver, as in CONNECT), and the console driver alone
// on the same bytes as the program's own console output. After every byte
// the cursor is on the screen and the emulator's state in its bounds; after
// all of them a few fixed bytes bring each back to showing text at home.
//
// Input: flags, then the host's bytes.
//   flags bit 0: local echo   bit 1: the bytes are typed (sendToHost)
//         bit 2: mode line off   bit 6: logging
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_input.h"
#include "platform/ansi_console.h"
#include "platform/screen_buffer.h"
#include "terminal/emulator.h"
#include "terminal/emulator_fixture.h"
#include "terminal/mode_line.h"
#include "terminal/terminal_params.h"

namespace {

using fuzz::bit;
using fuzz::check;

// Answers for one host character are at most a cursor report long.
constexpr std::size_t longestAnswer = 16;

void checkOnScreen(platform::Position p) {
    check(p.row >= 0 && p.row < platform::screenRows && p.column >= 0 &&
              p.column < platform::screenColumns,
          "the cursor is on the screen");
}

void checkEmulatorState(const terminal::EmulatorState& s) {
    check(s.escapeBuffer.length() <= terminal::EscapeBuffer::capacity,
          "sequence within its buffer");
    check(s.savedAttributes.view().size() <= terminal::SavedAttributes::capacity,
          "saved attributes within their buffer");
    check(s.topMargin < s.bottomMargin && s.bottomMargin <= terminal::lastHostRow,
          "the scrolling region inside the host's rows");
}

void runEmulator(std::uint8_t flags, std::span<const std::uint8_t> bytes) {
    std::uint8_t terminalFlags = terminal::flagAlwaysSet;
    if (bit(flags, 0)) terminalFlags |= terminal::flagLocalEcho;
    if (bit(flags, 2)) terminalFlags |= terminal::flagModeLineOff;
    if (bit(flags, 6)) terminalFlags |= terminal::flagLogging;
    terminal::EmulatorFixture f(terminalFlags);
    if (!bit(flags, 2)) terminal::paintModeLine(f.platform, f.emulator.terminal(), terminalFlags);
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
        checkEmulatorState(f.emulator.state());
        check(f.seam.sent.size() - sentBefore <= longestAnswer + (typed ? 1 : 0),
              "answers stay short");
    }
    check(f.seam.captured.size() == (bit(flags, 6) ? echoed : 0), "logging captures each byte");

    // Ends any sequence, resets attributes, printer and character set.
    f.host("q\x1b[0m\x1b[7i\x1b(B\x1b[HX");
    check(f.cell(0, 0).ch == 'X', "text shows again at home");
    check(f.cursor() == platform::Position{0, 1}, "the cursor after it");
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
    runConsole(in.rest());
    return 0;
}
