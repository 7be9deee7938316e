#include "terminal/emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/emulator_fixture.h"

namespace terminal {
namespace {

using platform::Position;

struct RowText {
    int row;
    std::string text;
};

struct ScreenCase {
    std::string name;
    std::string bytes;
    std::vector<RowText> rows;
    Position cursor;
};

const ScreenCase screenCases[] = {
    {"CR LF CR LF: the CR at column 0 and its LF are dropped",
     "abc\r\n\r\ndef",
     {{0, "abc"}, {1, "def"}, {2, ""}},
     {1, 3}},
    {"a CR at column 0 takes the next LF away, even after text", "\rab\ncd", {{0, "abcd"}}, {0, 4}},
    {"eighty-five characters: the last six land in column 79",
     std::string(79, 'a') + "bcdefg",
     {{0, std::string(79, 'a') + "g"}, {1, ""}},
     {0, 79}},
    {"a tab moves to the next stop and writes nothing", "ab\tc", {{0, "ab      c"}}, {0, 9}},
    {"a tab after column 72 goes to column 79",
     "\x1b[1;74H\tx",
     {{0, std::string(79, ' ') + "x"}},
     {0, 79}},
    {"backspace moves back", "ab\bc", {{0, "ac"}}, {0, 2}},
    {"a position is not clamped to the host's rows", "\x1b[25;3H", {}, {24, 2}},
    {"ESC [ B from the mode line row comes back to row 23", "\x1b[25;1H\x1b[B", {}, {23, 0}},
    {"ESC [ C on the mode line row comes back to row 23", "\x1b[25;5H\x1b[C", {}, {23, 5}},
    {"ESC [ A without a count moves one row", "\x1b[5;5H\x1b[A", {}, {3, 4}},
    {"ESC [ 3 D goes to the console as it came", "\x1b[1;9H\x1b[3D", {}, {0, 5}},
    {"ESC 7 and ESC 8 save and restore the cursor", "\x1b[3;4H\0337\x1b[H\0338", {}, {2, 3}},
    {"an answered request leaves no sequence open", "\x1b[5nA", {{0, "A"}}, {0, 1}},
    {"an ESC inside a sequence goes out with it; what follows is plain",
     "\x1b[12\x1bX",
     {{0, "X"}},
     {0, 1}},
    {"a CR inside a sequence cuts it short and acts", "ab\x1b[3\rX", {{0, "Xb"}}, {0, 1}},
    {"ESC ( 0: l q k x are corners, a line and a bar",
     "\x1b(0lqkx",
     {{0, "\xDA\xC4\xBF\xB3"}},
     {0, 4}},
    {"ESC ( B brings the letters back", "\x1b(0\x1b(Blqk", {{0, "lqk"}}, {0, 3}},
    {"after ESC ( B, SO and SI switch the sets",
     "\x1b(B\x0elqk\x0flqk",
     {{0, "\xDA\xC4\xBFlqk"}},
     {0, 6}},
    {"after ESC ( 0, SI does not switch back", "\x1b(0\x0flq", {{0, "\xDA\xC4"}}, {0, 2}},
    {"the whole line-drawing set; i and y stay letters",
     "\x1b(0ijklmnopqrstuvwxy",
     {{0, "i\xD9\xBF\xDA\xC0\xC5\xC4\xC4\xC4\xC4\xC4\xC3\xB4\xC1\xC2\xB3y"}},
     {0, 17}},
    {"ESC D on the last row scrolls the region",
     "\x1b[24;1Hlast\033D",
     {{22, "last"}, {23, ""}},
     {23, 4}},
    {"ESC D above the bottom moves down", "\x1b[3;2H\033D", {}, {3, 1}},
    {"ESC M on the top row scrolls the region down",
     "top\x1b[1;1H\x1bM",
     {{0, ""}, {1, "top"}},
     {0, 0}},
    {"ESC M below the top moves up", "\x1b[5;3H\x1bM", {}, {3, 2}},
    {"ESC E on the last row scrolls and goes to column 0",
     "\x1b[24;5Hx\033E",
     {{22, "    x"}, {23, ""}},
     {23, 0}},
    {"ESC E above the bottom goes to the next line", "\x1b[3;5H\033E", {}, {3, 0}},
    {"an LF on row 23 scrolls the host's rows, not the mode line",
     "\x1b[25;1Hmode\x1b[24;1Hlast\n",
     {{22, "last"}, {23, ""}, {24, "mode"}},
     {23, 4}},
    {"bit 7 is cleared", "\xC1\xE2", {{0, "Ab"}}, {0, 2}},
};

TEST(Emulator, ShowsWhatTheHostSends) {
    for (const ScreenCase& c : screenCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host(c.bytes);
        for (const RowText& r : c.rows) EXPECT_EQ(f.row(r.row), r.text) << "row " << r.row;
        EXPECT_EQ(f.cursor(), c.cursor);
        EXPECT_EQ(f.emulator.state().escapeBuffer.length(), 0u);
    }
}

// What reaches the console for a sequence the emulator completes or keeps.
struct ConsoleCase {
    std::string_view name, bytes, console;
};

constexpr ConsoleCase consoleCases[] = {
    {"ESC [ H gets both parameters", "\x1b[H", "\x1b[1;1H"},
    {"a row alone gets column 1", "\x1b[5H", "\x1b[5;1H"},
    {"column 0 becomes 1", "\x1b[5;0H", "\x1b[5;1H"},
    {"an empty column becomes 1", "\x1b[5;f", "\x1b[5;1f"},
    {"an empty row becomes 1", "\x1b[;7H", "\x1b[1;7H"},
    {"both given: unchanged", "\x1b[12;34H", "\x1b[12;34H"},
    {"a cursor move without a count gets 1", "\x1b[A", "\x1b[1A"},
    {"an unknown sequence goes as collected", "\x1b[2@\x1b[?3g", "\x1b[2@\x1b[?3g"},
    {"modes, lights, margins, printer, keypad and charsets show nothing",
     "\x1b[?1h\x1b[?1l\x1b[4h\x1b[2q\x1b[2;5r\x1b[7i\x1b=\x1b>\x1b)0\x1b#8", ""},
    {"an overlong position keeps nine characters and its final", "\x1b[1;234567890H",
     "\x1b[1;23456H"},
    {"an overlong attribute sequence keeps nine characters and its final", "\x1b[0;1;5;7;4m",
     "\x1b[0m\x1b[0;1;5;7m"},
    {"ESC [ m is sent as ESC [ 0 m, after the reset", "\x1b[m", "\x1b[0m\x1b[0m"},
    {"an LF sends the saved attributes again, from a reset", "\x1b[1;31m\n",
     "\x1b[0m\x1b[1;31m\n\x1b[0m\x1b[1;31m"},
};

TEST(Emulator, CompletesOrPassesSequencesToTheConsole) {
    for (const ConsoleCase& c : consoleCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host(c.bytes);
        EXPECT_EQ(f.memoryHost.consoleText(), c.console);
    }
}

TEST(Emulator, EachAttributeSequenceReplacesTheLast) {
    EmulatorFixture f;
    f.host("\x1b[1mA\x1b[4mB\x1b[mC");
    EXPECT_EQ(f.cell(0, 0).attr, 0x0F);  // bold
    EXPECT_EQ(f.cell(0, 1).attr, 0x01);  // underline (blue on the colour adapter), not bold
    EXPECT_EQ(f.cell(0, 2).attr, 0x07);
}

TEST(Emulator, HostAttributesOutlastLineFeedsAndErases) {
    EmulatorFixture f(flagAlwaysSet);  // the mode line is on and repainted by the erase
    f.host("\x1b[7mx\r\nA\x1b[KB\x1b[JC");
    EXPECT_EQ(f.cell(1, 0).attr, 0x70);
    EXPECT_EQ(f.cell(1, 1).attr, 0x70);
    EXPECT_EQ(f.cell(1, 2).attr, 0x70);
    EXPECT_EQ(f.emulator.state().savedAttributes.view(), "\x1b[7m");
}

TEST(Emulator, OnlyEscapeBracketSequencesAreSavedAsAttributes) {
    EmulatorFixture f;
    f.host("\x1b[1m\x1bm\n");
    EXPECT_EQ(f.emulator.state().savedAttributes.view(), "\x1b[1m");
}

struct RegionCase {
    std::string_view name, bytes;
    int top, bottom;
};

constexpr RegionCase regionCases[] = {
    {"start-up", "", 0, 23},
    {"two numbers", "\x1b[5;9r", 4, 8},
    {"a single number is the bottom line", "\x1b[5r", 0, 4},
    {"a top line alone", "\x1b[5;r", 4, 23},
    {"no numbers restore the host's rows", "\x1b[5;9r\x1b[r", 0, 23},
    {"zeros are the defaults", "\x1b[0;0r", 0, 23},
    {"one row is the whole area", "\x1b[7;7r", 0, 23},
    {"only the last two digits count", "\x1b[103;120r", 2, 19},
    {"top below bottom is the whole area", "\x1b[99;1r", 0, 23},
    {"a top beyond the host's rows is the whole area", "\x1b[30;20r", 0, 23},
    {"a bottom beyond the host's rows is row 23", "\x1b[10;99r", 9, 23},
    {"both beyond the host's rows", "\x1b[25;26r", 0, 23},
};

TEST(Emulator, ScrollingRegionStaysInsideTheHostRows) {
    for (const RegionCase& c : regionCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host("\x1b[5;5H");
        f.host(c.bytes);
        EXPECT_EQ(f.emulator.state().topMargin, c.top);
        EXPECT_EQ(f.emulator.state().bottomMargin, c.bottom);
        if (!c.bytes.empty()) {
            EXPECT_EQ(f.cursor(), (Position{0, 0}));
        }
    }
}

TEST(Emulator, LineFeedOnTheRegionsLastRowScrollsOnlyTheRegion) {
    EmulatorFixture f;
    f.labelRows();
    f.host("\x1b[2;20r\x1b[20;1H\n");
    EXPECT_EQ(f.row(0), "r0");
    EXPECT_EQ(f.row(1), "r2");
    EXPECT_EQ(f.row(18), "r19");
    EXPECT_EQ(f.row(19), "");
    EXPECT_EQ(f.row(20), "r20");
    EXPECT_EQ(f.cursor(), (Position{19, 0}));
}

TEST(Emulator, ReverseIndexOnTheRegionsTopRowScrollsItDown) {
    EmulatorFixture f;
    f.labelRows();
    f.host("\x1b[3;6r\x1b[3;1H\x1bM");
    EXPECT_EQ(f.row(1), "r1");
    EXPECT_EQ(f.row(2), "");
    EXPECT_EQ(f.row(3), "r2");
    EXPECT_EQ(f.row(5), "r4");
    EXPECT_EQ(f.row(6), "r6");
}

// Every form of ESC [ J erases from the cursor to the end of row 23.
TEST(Emulator, EraseDisplayStopsAtRow23) {
    for (const std::string_view erase : {"\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[2J"}) {
        SCOPED_TRACE(erase.substr(1));
        EmulatorFixture f;
        f.labelRows();
        f.host("\x1b[25;1Hmode\x1b[11;2H");
        f.host(erase);
        EXPECT_EQ(f.row(9), "r9");
        EXPECT_EQ(f.row(10), "r");
        EXPECT_EQ(f.row(11), "");
        EXPECT_EQ(f.row(23), "");
        EXPECT_EQ(f.row(24), "mode");  // the mode line is off: not repainted either
        EXPECT_EQ(f.cursor(), (Position{10, 1}));
    }
}

TEST(Emulator, EraseLineToTheEndOrFromTheStart) {
    EmulatorFixture f;
    f.host("\x1b[7mabcdef\x1b[1;3H\x1b[1K");
    EXPECT_EQ(f.row(0), "   def");
    EXPECT_EQ(f.cell(0, 0).attr, 0x07);
    EXPECT_EQ(f.cursor(), (Position{0, 2}));
    f.host("X");
    EXPECT_EQ(f.cell(0, 2), (platform::Cell{'X', 0x70}));  // the console's attributes stayed
    f.host("\x1b[K");
    EXPECT_EQ(f.row(0), "  X");
}

TEST(Emulator, EraseRepaintsTheModeLineAndPutsTheCursorBack) {
    EmulatorFixture f(flagAlwaysSet);
    f.host("\x1b[5;10H\x1b[K");
    EXPECT_EQ(f.row(24),
              "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Rem, Type ^]? for Help");
    EXPECT_EQ(f.cell(24, 0).attr, platform::reverseAttribute);
    EXPECT_EQ(f.cursor(), (Position{4, 9}));
}

struct AnswerCase {
    std::string_view name, bytes, sent;
};

constexpr AnswerCase answerCases[] = {
    {"status report", "\x1b[5n", "\x1b[0n"},
    {"cursor position report, from 1", "\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
    {"cursor position report at the home position", "\x1b[6n", "\x1b[1;1R"},
    {"cursor position report on the mode line row", "\x1b[25;80H\x1b[6n", "\x1b[25;80R"},
    {"ESC Z", "\x1bZ", "\x1b[?6;2c"},
    {"ESC [ c", "\x1b[c", "\x1b[?6;2c"},
    {"ESC [ 0 c", "\x1b[0c", "\x1b[?6;2c"},
    {"ESC c", "\033c", "\x1b[?6;2c"},
    {"other status requests are not answered", "\x1b[?15n\x1b[1n\x1bn", ""},
    {"a request whose final came after overlong digits still acts", "\x1b[500000000000000n",
     "\x1b[0n"},
};

TEST(Emulator, AnswersTheHostsRequests) {
    for (const AnswerCase& c : answerCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host(c.bytes);
        EXPECT_EQ(f.seam.sent, c.sent);
        EXPECT_EQ(f.row(0), "");
    }
}

TEST(Emulator, AnswersAreNotEchoedBackAsRequests) {
    EmulatorFixture f(flagAlwaysSet | flagModeLineOff | flagLocalEcho);
    f.host("\x1b[c");
    EXPECT_EQ(f.seam.sent, "\x1b[?6;2c");
    // A typed key that completes the host's request is echoed, sent, then answered.
    f.host("\x1b[");
    f.emulator.sendToHost('c');
    EXPECT_EQ(f.seam.sent,
              "\x1b[?6;2c"
              "c\x1b[?6;2c");
}

TEST(Emulator, LocalEchoShowsTheKeyThenSendsIt) {
    EmulatorFixture echo(flagAlwaysSet | flagModeLineOff | flagLocalEcho);
    echo.emulator.sendToHost('a');
    EXPECT_EQ(echo.row(0), "a");
    EXPECT_EQ(echo.seam.sent, "a");
    EmulatorFixture remote;
    remote.emulator.sendToHost('a');
    EXPECT_EQ(remote.row(0), "");
    EXPECT_EQ(remote.seam.sent, "a");
}

struct PrinterCase {
    std::string_view name, bytes, printed, row0;
    Position cursor;
};

constexpr PrinterCase printerCases[] = {
    {"print and display", "\x1b[5ix\n", "x\n", "x", {1, 1}},
    {"ESC [ 4 i prints and displays too", "\x1b[4iy", "y", "y", {0, 1}},
    {"print only", "\x1b[6ix\n", "x\n", "", {0, 0}},
    {"print only: a CR still goes to the screen, not the printer",
     "abc\x1b[6i\r\x1b[7iX",
     "",
     "Xbc",
     {0, 1}},
    {"off again", "\x1b[5ia\x1b[7ib", "a", "ab", {0, 2}},
    {"line drawing reaches the printer", "\x1b[5i\x1b(0q", "\xC4", "\xC4", {0, 1}},
    {"sequences are not printed", "\x1b[5i\x1b[1mz", "z", "z", {0, 1}},
    {"other printer sequences leave the mode", "\x1b[5i\x1b[0ia\x1b[?5ib", "ab", "ab", {0, 2}},
};

TEST(Emulator, PrinterModes) {
    for (const PrinterCase& c : printerCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host(c.bytes);
        EXPECT_EQ(f.printed, c.printed);
        EXPECT_EQ(f.row(0), c.row0);
        EXPECT_EQ(f.cursor(), c.cursor);
    }
}

TEST(Emulator, CapturesEveryCharacterWhileLogging) {
    EmulatorFixture logging(flagAlwaysSet | flagModeLineOff | flagLogging);
    logging.host("a\x1b[1mb\r\n\xC3");
    EXPECT_EQ(logging.seam.captured, "a\x1b[1mb\r\nC");
    EmulatorFixture quiet;
    quiet.host("a\x1b[1mb");
    EXPECT_EQ(quiet.seam.captured, "");
}

TEST(Emulator, CursorKeyModeFollowsTheHost) {
    EmulatorFixture f;
    f.host("\x1b[?1h");
    EXPECT_EQ(f.emulator.state().cursorKeyMode, 1);
    f.host("\x1b[?3l\x1b[1l");
    EXPECT_EQ(f.emulator.state().cursorKeyMode, 1);
    f.host("\x1b[?1l");
    EXPECT_EQ(f.emulator.state().cursorKeyMode, 0);
}

}  // namespace
}  // namespace terminal
