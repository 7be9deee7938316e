/*
 * Sends byte strings through AnsiConsole and checks the effect on the ScreenBuffer behind it. The
 * console takes one byte per write() and keeps the state of an unfinished escape sequence between
 * calls, so the tests loop over the bytes. Cursor, cells and row texts are read from the screen,
 * the current attribute from the console. Positions are row and column counted from 0, on a screen
 * of 25 rows and 80 columns.
 */
#include "platform/ansi_console.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct ConsoleCase {
    std::string_view name;
    std::string_view bytes;
    Position cursor;
    std::uint8_t attr;  // of the console afterwards
};

// Sequences count from 1 and the cursor from 0, so "5;10H" ends at {4, 9}. Bold adds 0x08 to 0x07,
// and blinking adds 0x80 to the reversed 0x70. Colours 31 and 44 are red and blue, which the PC
// numbers 4 and 1; with the background in the high half this gives 0x14.
const ConsoleCase cursorCases[] = {
    {"text advances", "abc", {0, 3}, 0x07},
    {"CR LF", "ab\r\ncd", {1, 2}, 0x07},
    {"backspace stops at column 0", "a\b\b\b", {0, 0}, 0x07},
    {"tab to the next multiple of eight", "ab\tc", {0, 9}, 0x07},
    {"position is 1-based", "\x1b[5;10H", {4, 9}, 0x07},
    {"f is H", "\x1b[2;3f", {1, 2}, 0x07},
    {"missing parameters are 1", "\x1b[;H", {0, 0}, 0x07},
    {"position is clamped to the screen", "\x1b[99;200H", {24, 79}, 0x07},
    {"moves stop at the edges", "\x1b[3;3H\x1b[9A\x1b[99D", {0, 0}, 0x07},
    {"moves take a count", "\x1b[2B\x1b[5C", {2, 5}, 0x07},
    {"save and restore", "\x1b[3;4H\x1b[s\x1b[H\x1b[u", {2, 3}, 0x07},
    {"erase display homes the cursor", "abc\x1b[2J", {0, 0}, 0x07},
    {"the last column moves to the next line", std::string_view("\x1b[1;80Hx", 8), {1, 0}, 0x07},
    {"bold", "\x1b[0;1m", {0, 0}, 0x0F},
    {"reverse blinking, as the banner's version", "\x1b[0;5;7m", {0, 0}, 0xF0},
    {"attributes do not add across a reset", "\x1b[1m\x1b[0;4m", {0, 0}, 0x01},
    {"colours in the PC's order", "\x1b[31;44m", {0, 0}, 0x14},
    {"an empty m is a reset", "\x1b[1m\x1b[m", {0, 0}, 0x07},
    {"an unknown sequence is swallowed", "\x1b[?25lx", {0, 1}, 0x07},
    {"an ESC without [ is dropped", "\x1bxy", {0, 2}, 0x07},
    {"a huge parameter saturates", "\x1b[99999999999999999999;2H", {24, 1}, 0x07},
};

TEST(AnsiConsole, MovesTheCursorAndSetsAttributes) {
    for (const ConsoleCase& c : cursorCases) {
        SCOPED_TRACE(c.name);
        ScreenBuffer screen;
        AnsiConsole console(screen);
        for (const char ch : c.bytes) console.write(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(screen.cursor(), c.cursor);
        EXPECT_EQ(console.attribute(), c.attr);
    }
}

TEST(AnsiConsole, LineFeedOnTheLastRowScrollsTheWholeScreen) {
    ScreenBuffer screen;
    AnsiConsole console(screen);
    for (const char ch : std::string_view("top\x1b[25;1Hbottom\n")) console.write(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(screen.rowText(0), "");
    EXPECT_EQ(screen.rowText(23), "bottom");
    // The line feed keeps the column: "bottom" ended at column 6. The row stays 24 because the
    // screen moved up instead.
    EXPECT_EQ(screen.cursor(), (Position{24, 6}));
}

TEST(AnsiConsole, EraseToEndOfLineKeepsTheStartAndTheCursor) {
    ScreenBuffer screen;
    AnsiConsole console(screen);
    // Column 3 of the sequence is index 2, so the erasure takes "cdef" and keeps "ab".
    for (const char ch : std::string_view("abcdef\x1b[1;3H\x1b[K")) console.write(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(screen.rowText(0), "ab");
    EXPECT_EQ(screen.cursor(), (Position{0, 2}));
}

TEST(AnsiConsole, BellIsReportedAndCharactersTakeTheAttribute) {
    ScreenBuffer screen;
    AnsiConsole console(screen);
    for (const char ch : std::string_view("\x1b[7mX")) console.write(static_cast<std::uint8_t>(ch));
    // Reverse swaps the two halves of 0x07, and the cell stores the attribute in force when the
    // character was written.
    EXPECT_EQ(screen.at(0, 0), (Cell{'X', 0x70}));
    // The bell comes back as the return value, for the caller to sound; it takes no cell and
    // leaves the cursor alone.
    EXPECT_TRUE(console.write(0x07));
    EXPECT_EQ(screen.cursor(), (Position{0, 1}));
}

TEST(AnsiConsole, EndlessParametersNeverWritePastTheirBuffer) {
    ScreenBuffer screen;
    AnsiConsole console(screen);
    console.write(0x1b);
    console.write('[');
    // Ten thousand parameters are sent in one sequence, so storage that grew or ran on with the
    // input would show here.
    for (int i = 0; i < 10000; ++i) {
        console.write('7');
        console.write(';');
    }
    console.write('m');
    console.write('z');
    // The "m" must still have ended the sequence. Otherwise "z" would be taken as part of it and
    // the cell would stay blank.
    EXPECT_EQ(screen.at(0, 0).ch, 'z');
}

}  // namespace
}  // namespace platform
