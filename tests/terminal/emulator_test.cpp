// The emulator's functions one by one: host bytes in; the host's rows,
// attributes, the cursor and the answers out. The screens are those a
// VT102 (and the reference terminal) shows for the same bytes.
#include "terminal/emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/emulator_fixture.h"

namespace terminal {
namespace {

using platform::Position;

// Rows count from 0, and the text has no trailing blanks, since rowText() leaves them off: "$ " on
// the screen is expected as "$".
struct RowText {
    int row;
    std::string text;
};

// Cursor positions here count from 0, whereas the sequences count from 1, so ESC [ 5;10 H ends at
// {4, 9}. pendingWrap is true when the last column has just been filled with autowrap on: the
// cursor then stays at column 79 and the next character goes to the following row.
struct ScreenCase {
    std::string name;
    std::string bytes;
    std::vector<RowText> rows;  // every other host row is blank
    Position cursor;
    bool pendingWrap;
};

// The z marks the last column, so a case can tell whether that cell was kept or overwritten. The
// string must stay above screenCases, which is built from it: these objects are initialised in the
// order they are defined.
const std::string a80 = std::string(79, 'a') + "z";

// In the first case LF moves down and keeps the column: a leaves the cursor in column 1, two LFs
// take it to row 2, and b lands in column 1. In the CUB case 80 characters leave a wrap pending;
// the count starts from 80, so 2 back is column 78, X replaces the last a and z stays. Literals
// are split where a hex digit follows an escape, and the case with a NUL passes its length, 17,
// since the text would otherwise end there.
const ScreenCase screenCases[] = {
    {"a line feed after a CR at column 0 is kept: printf 'a\\n\\nb'",
     "a\n\nb",
     {{0, "a"}, {2, " b"}},
     {2, 2}, false},
    {"CR LF CR LF gives a blank line",
     "abc\r\n\r\ndef",
     {{0, "abc"}, {2, "def"}},
     {2, 3}, false},
    {"bash's bracketed paste off, CR, then LF",
     "$ ls\x1b[?2004l\r\nout\r\n$ ",
     {{0, "$ ls"}, {1, "out"}, {2, "$"}},
     {2, 2}, false},
    {"vim's CR LF on the bottom row scrolls",
     "top\x1b[24;1Hlast\r\nnew",
     {{22, "last"}, {23, "new"}},
     {23, 3}, false},
    {"less starts with a CR",
     "\rline1\r\nline2",
     {{0, "line1"}, {1, "line2"}},
     {1, 5}, false},
    {"80 characters and CR LF: no blank line",
     a80 + std::string("\r\nx"),
     {{0, a80}, {1, "x"}},
     {1, 1}, false},
    {"the 81st character wraps",
     a80 + std::string("b"),
     {{0, a80}, {1, "b"}},
     {1, 1}, false},
    {"without autowrap the last column is overwritten",
     std::string("\x1b[?7l" + a80 + "bcdef"),
     {{0, std::string(79, 'a') + "f"}},
     {0, 79}, false},
    {"a CR cancels the pending wrap",
     a80 + std::string("\rX"),
     {{0, "X" + std::string(78, 'a') + "z"}},
     {0, 1}, false},
    {"BS from a pending wrap only cancels it",
     a80 + std::string("\bX"),
     {{0, std::string(79, 'a') + "X"}},
     {0, 79}, true},
    {"CUB from a pending wrap counts from one past the last column",
     a80 + std::string("\x1b[2DX"),
     {{0, std::string(78, 'a') + "Xz"}},
     {0, 79}, false},
    {"a wrap on row 24 scrolls the host's rows",
     std::string("first\x1b[24;1H" + a80 + "b"),
     {{22, a80}, {23, "b"}},
     {23, 1}, false},
    {"CUP beyond the host's rows stops on row 24",
     "\x1b[25;80HZ",
     {{23, std::string(79, ' ') + "Z"}},
     {23, 79}, true},
    {"CUP far away",
     "\x1b[99;999HZ",
     {{23, std::string(79, ' ') + "Z"}},
     {23, 79}, true},
    {"CUP with empty and zero parameters",
     "\x1b[;5HA\x1b[3;0HB\x1b[HC",
     {{0, "C   A"}, {2, "B"}},
     {0, 1}, false},
    {"CUU CUD CUF CUB with counts",
     "\x1b[10;10H\x1b[3AA\x1b[2BB\x1b[5CC\x1b[9DD",
     {{6, "         A"}, {8, "        D B     C"}},
     {8, 9}, false},
    {"CUU and CUD stop at the region's edges",
     "\x1b[5;10r\x1b[7;1H\x1b[20AA\x1b[20BB",
     {{4, "A"}, {9, " B"}},
     {9, 2}, false},
    {"CUD below the region goes to row 24",
     "\x1b[5;10r\x1b[12;1H\x1b[30BX",
     {{23, "X"}},
     {23, 1}, false},
    {"cursor moves stop at the screen's edges",
     "\x1b[5;5H\x1b[99DA\x1b[99CB\x1b[99AC",
     {{0, std::string(79, ' ') + "C"}, {4, std::string("A") + std::string(78, ' ') + "B"}},
     {0, 79}, true},
    {"ICH inserts blanks",
     "abcdef\x1b[1;2H\x1b[2@X",
     {{0, "aX bcdef"}},
     {0, 2}, false},
    {"DCH deletes and pulls the rest left",
     "abcdefgh\x1b[1;3H\x1b[3PX",
     {{0, "abXgh"}},
     {0, 3}, false},
    {"ECH erases without moving",
     "abcdefgh\x1b[1;3H\x1b[2X",
     {{0, "ab  efgh"}},
     {0, 2}, false},
    {"IRM inserts as it writes",
     "abcdef\x1b[1;3H\x1b[4hXY\x1b[4lZ",
     {{0, "abXYZdef"}},
     {0, 5}, false},
    {"IRM pushes the last column out",
     "\x1b[1;75Hvwxyz\x1b[1;75H\x1b[4hA",
     {{0, std::string(74, ' ') + "Avwxyz"}},
     {0, 75}, false},
    {"IL inside the region",
     "r1\r\nr2\r\nr3\r\nr4\x1b[1;3r\x1b[2;5H\x1b[LX",
     {{0, "r1"}, {1, "    X"}, {2, "r2"}, {3, "r4"}},
     {1, 5}, false},
    {"DL inside the region",
     "r1\r\nr2\r\nr3\r\nr4\x1b[1;3r\x1b[1;1H\x1b[MX",
     {{0, "X2"}, {1, "r3"}, {3, "r4"}},
     {0, 1}, false},
    {"IL and DL outside the region do nothing",
     "r1\r\nr2\r\nr3\r\nr4\x1b[1;2r\x1b[4;1H\x1b[L\x1b[M",
     {{0, "r1"}, {1, "r2"}, {2, "r3"}, {3, "r4"}},
     {3, 0}, false},
    {"IL of many lines blanks to the region's bottom",
     "r1\r\nr2\r\nr3\x1b[2;1H\x1b[99L",
     {{0, "r1"}},
     {1, 0}, false},
    {"ED 0 from the cursor",
     "abc\r\ndef\r\nghi\x1b[2;2H\x1b[J",
     {{0, "abc"}, {1, "d"}},
     {1, 1}, false},
    {"ED 1 to the cursor",
     "abc\r\ndef\r\nghi\x1b[2;2H\x1b[1J",
     {{1, "  f"}, {2, "ghi"}},
     {1, 1}, false},
    {"ED 2 all",
     "abc\r\ndef\r\nghi\x1b[2;2H\x1b[2J",
     {},
     {1, 1}, false},
    {"EL 0 1 2",
     "abcdef\r\nabcdef\r\nabcdef\x1b[1;3H\x1b[K\x1b[2;3H\x1b[1K\x1b[3;3H\x1b[2K",
     {{0, "ab"}, {1, "   def"}},
     {2, 2}, false},
    {"DECOM: lines count from the region's top and stay in it",
     "\x1b[5;10r\x1b[?6h\x1b[HX\x1b[99;1HY",
     {{4, "X"}, {9, "Y"}},
     {9, 1}, false},
    {"DECOM off homes to the screen's top",
     "\x1b[5;10r\x1b[?6h\x1b[3;3H\x1b[?6lZ",
     {{0, "Z"}},
     {0, 1}, false},
    {"HTS and TBC 3",
     "\x1b[3g\x1b[1;5H\x1bH\x1b[1;1H\tX\tY",
     {{0, "    X                                                                          Y"}},
     {0, 79}, true},
    {"TBC 0 clears the stop under the cursor",
     "\x1b[1;9H\x1b[g\x1b[1;1H\tX",
     {{0, "                X"}},
     {0, 17}, false},
    {"tabs past the last stop go to column 80",
     "\x1b[1;75H\tX",
     {{0, std::string(79, ' ') + "X"}},
     {0, 79}, true},
    {"DECSC and DECRC keep origin mode",
     "\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b" "7\x1b[?6l\x1b[20;1H\x1b" "8X\x1b[HY",
     {{4, "Y"}, {5, "  X"}},
     {4, 1}, false},
    {"LNM: LF also returns",
     "\x1b[20hab\ncd\x1b[20l\nef",
     {{0, "ab"}, {1, "cd"}, {2, "  ef"}},
     {2, 4}, false},
    {"VT and FF move down as LF",
     "a\x0b" "b\x0c" "c",
     {{0, "a"}, {1, " b"}, {2, "  c"}},
     {2, 3}, false},
    {"NUL, ENQ and the other controls the VT102 ignores are not drawn",
     std::string("a\x05\x00\x01\x02\x03\x04\x06\x10\x11\x13\x1c\x1d\x1e\x1f\x7f" "b", 17),
     {{0, "ab"}},
     {0, 2}, false},
    {"RIS",
     "abc\x1b[5;10r\x1b[?6h\x1b(0\x1b" "cXq",
     {{0, "Xq"}},
     {0, 2}, false},
    {"a CR inside a sequence acts and the sequence goes on",
     "abcdef\x1b[2\rC",
     {{0, "abcdef"}},
     {0, 2}, false},
    {"a BS inside a sequence",
     "abcdef\x1b[2\bCX",
     {{0, "abcdef X"}},
     {0, 8}, false},
    {"CAN abandons a sequence",
     "ab\x1b[3\x18X",
     {{0, "abX"}},
     {0, 3}, false},
    {"ESC restarts a sequence",
     "ab\x1b[12\x1b[2DX",
     {{0, "Xb"}},
     {0, 1}, false},
    {"a region including row 25 stops at row 24",
     "\x1b[1;25r\x1b[24;1Hlast\n",
     {{22, "last"}},
     {23, 4}, false},
    {"LF on the region's bottom scrolls the region only",
     "r0\r\nr1\r\nr2\r\nr3\r\nr4\x1b[2;4r\x1b[4;1H\nX",
     {{0, "r0"}, {1, "r2"}, {2, "r3"}, {3, "X"}, {4, "r4"}},
     {3, 1}, false},
    {"RI on the region's top scrolls it down",
     "r0\r\nr1\r\nr2\r\nr3\r\nr4\x1b[2;4r\x1b[2;1H\x1bMX",
     {{0, "r0"}, {1, "X"}, {2, "r1"}, {3, "r2"}, {4, "r4"}},
     {1, 1}, false},
    {"RI on row 1 outside the region",
     "\x1b[5;10r\x1b[1;1H\x1bMX",
     {{0, "X"}},
     {0, 1}, false},
    {"NEL",
     "ab\x1b" "Ecd",
     {{0, "ab"}, {1, "cd"}},
     {1, 2}, false},
    {"IND below the region stops at row 24",
     "\x1b[1;10r\x1b[24;1Hx\x1b" "Dy\ny",
     {{23, "xyy"}},
     {23, 3}, false},
    {"an invalid region is ignored",
     "\x1b[5;5r\x1b[10;10r\x1b[3;3HX",
     {{2, "  X"}},
     {2, 3}, false},
    {"a long sequence is read whole",
     "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mX",
     {{0, "X"}},
     {0, 1}, false},
    {"an OSC title is read to its end",
     "a\x1b]0;title\x07" "b\x1b]2;x\x1b\\c",
     {{0, "abc"}},
     {0, 3}, false},
    {"a DCS string is read to ST",
     "a\x1bPq#0;1\x1b\\b",
     {{0, "ab"}},
     {0, 2}, false},
    {"private and intermediate sequences are ignored",
     "a\x1b[?25l\x1b[>c\x1b[?2004h\x1b[!pb",
     {{0, "ab"}},
     {0, 2}, false},
};

// Checks the host rows that aren't listed too, so text that strays into another row fails the
// case.
void expectHostRows(const EmulatorFixture& f, const std::vector<RowText>& rows) {
    for (int r = 0; r <= lastHostRow; ++r) {
        // It stays empty for a row without an entry, which is how a blank row reads; if a row were
        // listed twice the later entry would count.
        std::string expected;
        for (const RowText& t : rows)
            if (t.row == r) expected = t.text;
        EXPECT_EQ(f.row(r), expected) << "row " << r;
    }
}

TEST(Emulator, ShowsWhatTheHostSends) {
    for (const ScreenCase& c : screenCases) {
        SCOPED_TRACE(c.name);
        // A new emulator for each case keeps margins, modes and tab stops set by one from reaching
        // the next.
        EmulatorFixture f;
        f.host(c.bytes);
        expectHostRows(f, c.rows);
        EXPECT_EQ(f.cursor(), c.cursor);
        // The cursor alone can't show this: it is at column 79 with a wrap pending, but also
        // without one, as when X is written at column 78.
        EXPECT_EQ(f.emulator.state().pendingWrap, c.pendingWrap);
        EXPECT_TRUE(f.emulator.state().escapeBuffer.idle());
    }
}

// Nothing the host sends reaches row 24: not a position, a region, a wrap
// or a line feed on the bottom row, nor an erase or a reset.
TEST(Emulator, NothingTheHostSendsReachesTheModeLine) {
    for (const std::string_view bytes :
         {"\x1b[25;1HX\n\n", "\x1b[1;25r\x1b[25;1H\nY\x1b" "D\x1b" "E", "\x1b[24;80HXYZ\r\n",
          "\x1b[24;1H\x1b[B\x1b[5B\x1b[J\x1b[2J\x1b[K", "\x1b#8\x1b" "c\x1b[?3h\x1b[?5h",
          "\x1b[25;1H\x1b[L\x1b[M\x1b[99L\x1b[@\x1b[P"}) {
        SCOPED_TRACE(bytes);
        EmulatorFixture f;
        // The marker goes directly into the buffer because host output must not be able to put it
        // there. The default flags keep the mode line off, so no repaint replaces it.
        f.platform.screen().row(24)[0] = {'M', platform::reverseAttribute};
        f.host(bytes);
        EXPECT_EQ(f.row(24), "M");
        EXPECT_EQ(f.cell(24, 0).attr, platform::reverseAttribute);
        EXPECT_LE(f.cursor().row, lastHostRow);
    }
}

TEST(Emulator, ErasesRepaintTheModeLineUnlessItIsOff) {
    // Leaving out flagModeLineOff turns the mode line on. The erase is a single ESC [ K on another
    // row, and the whole text of row 24 must be right after it.
    EmulatorFixture on(flagAlwaysSet);
    on.host("\x1b[5;10H\x1b[K");
    EXPECT_EQ(on.row(24),
              "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Rem, Type ^]? for Help");
    EXPECT_EQ(on.cell(24, 0).attr, platform::reverseAttribute);
    // ESC [ 5;10 H is {4, 9} counted from 0: painting the mode line must leave the cursor where
    // the host put it.
    EXPECT_EQ(on.cursor(), (Position{4, 9}));
    EmulatorFixture off;
    off.host("\x1b[2J\x1b[K");
    EXPECT_EQ(off.row(24), "");
}

// row0 holds the cell bytes, not Unicode text; the graphics letters o to r, for example, are all
// expected as C4h.
struct GlyphCase {
    std::string_view name, bytes, row0;
};

// The cells are code page 437.
constexpr GlyphCase glyphCases[] = {
    {"the UK set shows # as the pound sign", "\x1b(A#a\x1b(B#", "\x9c" "a#"},
    {"G1 special graphics with SO and SI", "\x1b)0q\x0eq\x0fq", "q\xc4q"},
    {"the whole special graphics set",
     "\x1b(0_`abcdefghijklmnopqrstuvwxyz{|}~^\x1b(B",
     " \x04\xb1\x1a\xf0\x11\x19\xf8\xf1\x14\x12\xd9\xbf\xda\xc0\xc5\xc4\xc4\xc4\xc4_\xc3\xb4\xc1"
     "\xc2\xb3\xf3\xf2\xe3\xd8\x9c\xfa^"},
    {"G0 and G1 are designated apart", "\x1b(A\x1b)0#q\x0e#q", "\x9cq#\xc4"},
    {"letters below 5Fh stay letters in the graphics set", "\x1b(0ABZ[", "ABZ["},
    {"DECSC and DECRC keep the sets", "\x1b(0\x1b" "7\x1b(B\x1b[1;5Hq\x1b" "8q", "\xc4   q"},
    {"DECSC and DECRC keep the shift", "\x1b)0\x0e\x1b" "7\x0f\x1b[1;5Hq\x1b" "8q", "\xc4   q"},
    {"RIS brings back the US set", "\x1b(0\x1b" "cq", "q"},
    {"bit 7 is cleared", "\xc1\xe2", "Ab"},
};

TEST(Emulator, CharacterSets) {
    for (const GlyphCase& c : glyphCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        // In the case that keeps the sets, graphics are saved at column 0, ESC ( B brings back the
        // US set and q is drawn at column 4. ESC 8 then returns to column 0 and the second q
        // becomes a line, hence C4h, three blanks and q.
        f.host(c.bytes);
        EXPECT_EQ(f.row(0), c.row0);
    }
}

TEST(Emulator, AlignmentPatternFillsTheHostRowsAndHomes) {
    EmulatorFixture f;
    // The region and the cursor are first moved away from their start values; without that the
    // checks for home and full margins would pass even if ESC # 8 left both alone.
    f.host("\x1b[5;10r\x1b[12;12H\x1b#8");
    for (int r = 0; r <= lastHostRow; ++r) EXPECT_EQ(f.row(r), std::string(80, 'E'));
    EXPECT_EQ(f.cursor(), (Position{0, 0}));
    EXPECT_EQ(f.emulator.state().topMargin, 0);
    EXPECT_EQ(f.emulator.state().bottomMargin, lastHostRow);
}

// A cell's attribute byte has the foreground in bits 0 to 2, bold in bit 3, the background in bits
// 4 to 6 and blinking in bit 7. Normal is 07h.
struct AttributeCase {
    std::string_view name, bytes;
    std::vector<std::uint8_t> attributes;  // of row 0, from column 0
};

// Colours change bit order: the host's red is 1 and blue 4, the PC's red is 4 and blue 1, so 31;44
// gives 14h, and 39 puts back foreground 7 for 17h. Underline is shown as foreground 1. For
// 1;4;5;7 that 01h turns into 10h when reversed, bold adds 08h and blinking 80h: 98h. The erase
// after 1;7;44 drops bold and reverse but keeps the blue background, 17h.
const AttributeCase attributeCases[] = {
    {"attributes add up until a reset", "\x1b[1mA\x1b[4mB\x1b[mC\x1b[5mD", {0x0F, 0x09, 0x07, 0x87}},
    {"an empty parameter is 0", "\x1b[1;;4mA\x1b[7;mB", {0x01, 0x07}},
    {"reverse, and reverse with bold", "\x1b[7mA\x1b[1mB", {0x70, 0x78}},
    {"colours as the PC's colour bits", "\x1b[31;44mA\x1b[39mB\x1b[49mC", {0x14, 0x17, 0x07}},
    {"each attribute off again", "\x1b[1;4;5;7mA\x1b[22;24;25;27mB", {0x98, 0x07}},
    {"concealed", "\x1b[8mA\x1b[28mB", {0x00, 0x07}},
    {"thirty parameters, each applied", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;4;1mA", {0x09}},
    {"erases take the normal attribute on the background colour",
     "\x1b[1;7;44mAB\x1b[1;1H\x1b[K", {0x17, 0x17, 0x17}},
    {"DECSC and DECRC keep the attributes", "\x1b[1m\x1b" "7\x1b[0mA\x1b" "8B", {0x0F}},
    {"the whole screen in reverse", "A\x1b[?5hB\x1b[?5lC", {0x07, 0x07, 0x07}},
    {"reverse screen: what is written there is reversed too", "A\x1b[?5hB", {0x70, 0x70}},
    {"reverse screen over reverse text", "\x1b[7mA\x1b[?5hB", {0x07, 0x07}},
};

TEST(Emulator, AttributesOfTheCells) {
    for (const AttributeCase& c : attributeCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host(c.bytes);
        for (std::size_t i = 0; i < c.attributes.size(); ++i)
            EXPECT_EQ(f.cell(0, static_cast<int>(i)).attr, c.attributes[i]) << "column " << i;
    }
}

// sent is the whole of what the port received, so an empty string asserts that the bytes drew no
// answer at all.
struct AnswerCase {
    std::string_view name, bytes, sent;
};

constexpr AnswerCase answerCases[] = {
    {"status report", "\x1b[5n", "\x1b[0n"},
    {"cursor position report, from 1", "\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
    {"cursor position report at the home position", "\x1b[6n", "\x1b[1;1R"},
    {"the cursor sent to row 25 reports row 24", "\x1b[25;80H\x1b[6n", "\x1b[24;80R"},
    {"in origin mode lines count from the region's top", "\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[6n",
     "\x1b[2;3R"},
    {"ESC Z", "\x1bZ", "\x1b[?6;2c"},
    {"ESC [ c", "\x1b[c", "\x1b[?6;2c"},
    {"ESC [ 0 c", "\x1b[0c", "\x1b[?6;2c"},
    {"terminal parameters", "\x1b[x\x1b[1x", "\x1b[2;1;1;112;112;1;0x\x1b[3;1;1;112;112;1;0x"},
    {"no answer for what the VT102 does not answer",
     "\x1b[?15n\x1b[1n\x1bn\x1b[>c\x1b[1c\x1b[2x\x05", ""},
    {"ESC c resets and does not answer", "\x1b" "c", ""},
    {"a request with capped parameters still acts", "\x1b[000000000000000005n", "\x1b[0n"},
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
    // With local echo on, typed keys pass through the emulator; the answer must go to the port
    // alone and so appears exactly once.
    EXPECT_EQ(f.seam.sent, "\x1b[?6;2c");
    // A typed key that completes the host's request is echoed, sent, then answered.
    f.host("\x1b[");
    // The host's ESC [ is still open, and the echoed c enters the same parser and completes it.
    // The c nevertheless comes first in the port's text, so the answer it causes has to wait until
    // the key is out.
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
    // Without flagLocalEcho the key goes to the port only, and row 0 stays blank.
    EmulatorFixture remote;
    remote.emulator.sendToHost('a');
    EXPECT_EQ(remote.row(0), "");
    EXPECT_EQ(remote.seam.sent, "a");
}

struct PrinterCase {
    std::string_view name, bytes, printed, row0;
    Position cursor;
};

// With ESC [ 5 i, x and LF go both ways, so the cursor ends at {1, 1}. With ESC [ 6 i the same
// bytes reach only the printer and the cursor stays at {0, 0}. A CR is the exception: after abc it
// takes the cursor to column 0 unprinted, so that X, sent once ESC [ 7 i has ended the mode,
// replaces a. Line drawing is printed as the cell byte C4h, not as the q received.
constexpr PrinterCase printerCases[] = {
    {"print and display", "\x1b[5ix\n", "x\n", "x", {1, 1}},
    {"ESC [ 4 i prints and displays too", "\x1b[4iy", "y", "y", {0, 1}},
    {"print only", "\x1b[6ix\n", "x\n", "", {0, 0}},
    {"print only: a CR still goes to the screen, not the printer", "abc\x1b[6i\r\x1b[7iX", "",
     "Xbc", {0, 1}},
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

TEST(Emulator, CapturesEveryByteBeforeItIsInterpreted) {
    EmulatorFixture logging(flagAlwaysSet | flagModeLineOff | flagLogging);
    // Escape sequences and controls are captured along with the text. The last byte shows that bit
    // 7 is cleared first: C3h becomes 43h, the letter C.
    logging.host("a\x1b[1mb\r\n\xC3");
    EXPECT_EQ(logging.seam.captured, "a\x1b[1mb\r\nC");
    // In UTF-8 the two bytes of one character must be captured unchanged, since clearing bit 7
    // would destroy it.
    EmulatorFixture utf8(flagAlwaysSet | flagModeLineOff | flagLogging, settings::characterSetUtf8);
    utf8.host("\xC3\xA9");
    EXPECT_EQ(utf8.seam.captured, "\xC3\xA9");
    EmulatorFixture quiet;
    quiet.host("a\x1b[1mb");
    EXPECT_EQ(quiet.seam.captured, "");
}

// In stream mode the console's output is the session's text.
TEST(Emulator, TextAndItsControlsReachTheConsoleOutput) {
    EmulatorFixture f;
    // The text and CR, LF, TAB, BS and BEL are passed on, while the colour, erase and set
    // sequences are not. The q arrives as its cell byte C4h; the diamond leaves nothing, as 04h
    // would be a control character in the stream.
    f.host("ab\x1b[1;31mc\r\n\td\b\x07\x1b[2J\x1b(0q`");  // ` is a diamond, cell 04h
    EXPECT_EQ(f.memoryHost.consoleText(), "abc\r\n\td\b\x07\xC4");
}

TEST(Emulator, ModesFollowTheHost) {
    EmulatorFixture f;
    const EmulatorState& s = f.emulator.state();
    EXPECT_TRUE(s.autoWrap);
    // One sequence may change several modes: 1 and 7 are private because of the ?, 4 and 20 are
    // not.
    f.host("\x1b[?1;7l\x1b[4;20h\x1b=");
    EXPECT_EQ(s.cursorKeyMode, 0);
    EXPECT_FALSE(s.autoWrap);
    EXPECT_TRUE(s.insertMode);
    EXPECT_TRUE(s.newLineMode);
    EXPECT_EQ(s.keypadApplicationMode, 1);
    // The last sequence, ESC [ 1 l, has no ?, so it must not clear private mode 1, which ESC [ ? 1
    // h has just set.
    f.host("\x1b[?1h\x1b[?3l\x1b[1l");
    EXPECT_EQ(s.cursorKeyMode, 1);
    f.host("\x1b[!p");  // a soft reset
    EXPECT_EQ(s.cursorKeyMode, 0);
    EXPECT_TRUE(s.autoWrap);
    EXPECT_FALSE(s.insertMode);
    EXPECT_EQ(s.keypadApplicationMode, 0);
    // Both modes are set again first, so that the checks after ESC c show this reset clearing them
    // and not a state left by the soft one.
    f.host("\x1b[?1h\x1b[20h\x1b" "c");
    EXPECT_EQ(s.cursorKeyMode, 0);
    EXPECT_FALSE(s.newLineMode);
}

struct RegionCase {
    std::string_view name, bytes;
    int top, bottom;
    Position cursor;
};

// Margins count from 0, so ESC [ 5;9 r is 4 and 8. The cursor tells acceptance from refusal: a
// region that is taken sends it home, one that is refused leaves it at {4, 4}, where the test put
// it. ESC [ 10;99 r is cut to rows 9 to 23 and taken, but in 25;26 the top is already past the
// last host row, so nothing changes.
constexpr RegionCase regionCases[] = {
    {"start-up", "", 0, 23, {4, 4}},
    {"two numbers, the cursor home", "\x1b[5;9r", 4, 8, {0, 0}},
    {"a single number is the top line", "\x1b[5r", 4, 23, {0, 0}},
    {"no numbers restore the host's rows", "\x1b[5;9r\x1b[r", 0, 23, {0, 0}},
    {"zeros are the defaults", "\x1b[0;0r", 0, 23, {0, 0}},
    {"one row is refused", "\x1b[7;7r", 0, 23, {4, 4}},
    {"top below bottom is refused", "\x1b[9;1r", 0, 23, {4, 4}},
    {"a bottom beyond the host's rows is row 24", "\x1b[10;99r", 9, 23, {0, 0}},
    {"both beyond the host's rows are refused", "\x1b[25;26r", 0, 23, {4, 4}},
    {"in origin mode the cursor goes to the region's top", "\x1b[?6h\x1b[5;9r", 4, 8, {4, 0}},
};

TEST(Emulator, ScrollingRegionStaysInsideTheHostRows) {
    for (const RegionCase& c : regionCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f;
        f.host("\x1b[5;5H");
        f.host(c.bytes);
        EXPECT_EQ(f.emulator.state().topMargin, c.top);
        EXPECT_EQ(f.emulator.state().bottomMargin, c.bottom);
        EXPECT_EQ(f.cursor(), c.cursor);
    }
}

// The terminal moves the cursor too (a restored screen): the emulator goes
// on from there, without a wrap left pending from before.
TEST(Emulator, ACursorMovedOutsideIsTakenAsItIs) {
    EmulatorFixture f;
    // Filling row 0 leaves a wrap pending at column 79. The cursor is then moved to column 79 of
    // another row, where the column alone can't reveal the move; were the wrap kept, X would land
    // at the start of row 6.
    f.host(a80);
    f.platform.videoSetCursor({5, 79});
    f.host("X");
    EXPECT_EQ(f.cell(5, 79).ch, 'X');
    // Row 24 isn't a host row, so the emulator goes on from the last one, 23, in the same column.
    f.platform.videoSetCursor({24, 3});
    f.host("Y");
    EXPECT_EQ(f.cell(23, 3).ch, 'Y');
}

}  // namespace
}  // namespace terminal
