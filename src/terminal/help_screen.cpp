/*
 * Joins the help text into a single character array at compile time and writes it to the console
 * on request. helpLength() works out the array's size, the initialiser of helpChars fills it piece
 * by piece, and helpText is a view of the result. Both walk the same pieces, so a change to one
 * needs the same change in the other.
 */
#include "terminal/help_screen.h"

#include <algorithm>
#include <array>

namespace terminal {
namespace {

constexpr std::string_view helpHead =
    "\x1b[1;22H\x1b[0;1m"  // row 1, column 22, bold
    "ZELK VT102 Emulator HELP Screen\r\n"
    "\x1b[0m\n\r\n\r\n\r\n";

// Each written after two blanks and ended by CR LF; an empty one is CR LF alone.
constexpr std::string_view keyIndent = "  ";
constexpr std::string_view keyLines[] = {
    "KEY                  VT102 KEY         SENDS: CURSOR KEY MODE RESET, SET",
    "F1  F2  F3  F4       PF1 PF2 PF3 PF4   ESC O P, ESC O Q, ESC O R, ESC O S",
    "Up,    F5 or F6      CURSOR UP         ESC [ A, ESC O A",
    "Down,  F9 or F10     CURSOR DOWN       ESC [ B, ESC O B",
    "Right, F8            CURSOR RIGHT      ESC [ C, ESC O C",
    "Left,  F7            CURSOR LEFT       ESC [ D, ESC O D",
    "Home, End            (VT220 keys)      ESC [ 1 ~, ESC [ 4 ~",
    "Insert, Delete       (VT220 keys)      ESC [ 2 ~, ESC [ 3 ~",
    "Page Up, Page Down   (VT220 keys)      ESC [ 5 ~, ESC [ 6 ~",
    "",
    "KEY                  VT102 KEY         SENDS: NUMERIC, APPLICATION KEYPAD",
    "Keypad 0-9, -, .     KEYPAD 0-9, -, .  the key, ESC O p..y, ESC O m, ESC O n",
    "Keypad +             KEYPAD COMMA      \",\", ESC O l",
    "Backspace            DELETE            DEL",
    "",
    "Alt-H shows this screen. Keys defined with SET KEY send their definitions.",
};

constexpr std::string_view helpTail =
    "\x1b[0m\r\n"
    "\x1b[25;24H\x1b[0;5;7m"  // the bottom row, blinking reverse video
    "Press Any Key To Continue."
    "\x1b[0m";

// Must add up exactly what helpChars puts: a line of 70 characters counts 74 with its indent and
// CR LF, an empty one 2. A sum too small fails to compile; one too large leaves zero bytes at the
// end of the text.
constexpr std::size_t helpLength() {
    std::size_t n = helpHead.size() + helpTail.size();
    for (const std::string_view line : keyLines)
        n += (line.empty() ? 0 : keyIndent.size() + line.size()) + 2;
    return n;
}

constexpr std::array<char, helpLength()> helpChars = [] {
    std::array<char, helpLength()> text{};
    char* out = text.data();
    // Each piece starts where the one before it ended, so the order of the calls is the order on
    // the screen.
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

}  // namespace

// The length is given because the array has no terminating zero.
const std::string_view helpText{helpChars.data(), helpChars.size()};

void showHelpScreen(platform::Platform& platform, SavedScreen& saved) {
    // Saved before the clearing, or the blank screen would be what is kept. The text then places
    // the cursor itself.
    saveScreen(platform, saved);
    platform.displayString("\x1b[2J");
    platform.displayString(helpText);
}

}  // namespace terminal
