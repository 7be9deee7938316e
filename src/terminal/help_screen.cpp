#include "terminal/help_screen.h"

namespace terminal {

#define INDENT "               " /* fifteen blanks before each key line */

constexpr std::string_view helpTextChars =
    "\x1b[1;22H\x1b[0;1m"  // row 1, column 22, bold
    "ZELK VT102 Emulator HELP Screen\r\n"
    "\x1b[0m\n\r\n\r\n\r\n" INDENT "PF1 = F1\r\n" INDENT "PF2 = F2\r\n" INDENT "PF3 = F3\r\n" INDENT
    "PF4 = F4\r\n"
    "\r\n" INDENT "CURSOR UP    = F5 or F6\r\n" INDENT "CURSOR DOWN  = F9 or F10\r\n" INDENT
    "CURSOR LEFT  = F7\r\n" INDENT
    "CURSOR RIGHT = F8\r\n"
    "\r\n" INDENT
    "KEYPAD COMMA = KEYPAD +\r\n"
    "\r\n" INDENT
    "DELETE  = BACKSPACE\r\n"
    "\x1b[0m\r\n"
    "\x1b[25;24H\x1b[0;5;7m"  // the bottom row, blinking reverse video
    "Press Any Key To Continue."
    "\x1b[0m";

#undef INDENT

static_assert(helpTextChars.size() == 440);

const std::string_view helpText = helpTextChars;

void showHelpScreen(platform::Platform& platform, SavedScreen& saved) {
    saveScreen(platform, saved);
    platform.displayString("\x1b[2J");
    platform.displayString(helpText);
}

}  // namespace terminal
