#include "terminal/help_screen.h"

#include <algorithm>
#include <array>

namespace terminal {
namespace {

constexpr std::string_view helpHead =
    "\x1b[1;22H\x1b[0;1m"  // row 1, column 22, bold
    "ZELK VT102 Emulator HELP Screen\r\n"
    "\x1b[0m\n\r\n\r\n\r\n";

// Each written after fifteen blanks and ended by CR LF; an empty one is CR LF alone.
constexpr std::string_view keyIndent = "               ";
constexpr std::string_view keyLines[] = {
    "PF1 = F1",
    "PF2 = F2",
    "PF3 = F3",
    "PF4 = F4",
    "",
    "CURSOR UP    = F5 or F6",
    "CURSOR DOWN  = F9 or F10",
    "CURSOR LEFT  = F7",
    "CURSOR RIGHT = F8",
    "",
    "KEYPAD COMMA = KEYPAD +",
    "",
    "DELETE  = BACKSPACE",
};

constexpr std::string_view helpTail =
    "\x1b[0m\r\n"
    "\x1b[25;24H\x1b[0;5;7m"  // the bottom row, blinking reverse video
    "Press Any Key To Continue."
    "\x1b[0m";

constexpr std::size_t helpLength() {
    std::size_t n = helpHead.size() + helpTail.size();
    for (const std::string_view line : keyLines)
        n += (line.empty() ? 0 : keyIndent.size() + line.size()) + 2;
    return n;
}

constexpr std::array<char, helpLength()> helpChars = [] {
    std::array<char, helpLength()> text{};
    char* out = text.data();
    const auto put = [&out](std::string_view piece) {
        out = std::copy(piece.begin(), piece.end(), out);
    };
    put(helpHead);
    for (const std::string_view line : keyLines) {
        if (!line.empty()) {
            put(keyIndent);
            put(line);
        }
        put("\r\n");
    }
    put(helpTail);
    return text;
}();
static_assert(helpChars.size() == 440);

}  // namespace

const std::string_view helpText{helpChars.data(), helpChars.size()};

void showHelpScreen(platform::Platform& platform, SavedScreen& saved) {
    saveScreen(platform, saved);
    platform.displayString("\x1b[2J");
    platform.displayString(helpText);
}

}  // namespace terminal
