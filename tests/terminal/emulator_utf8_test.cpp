// UTF-8 from the host: the decoder on its own, then what the screen shows
// with CHARACTER-SET UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/emulator_fixture.h"
#include "terminal/emulator_utf8.h"

namespace terminal {
namespace {

// Expected in place of each byte the decoder refuses, so the number of these in a case equals the
// number of bytes refused.
constexpr char32_t bad = substituteCharacter;

// Feeds a fresh decoder one byte at a time and gathers what it hands to the callback. One take can
// give several characters: an "a" after a held E2 94 gives two substitutes and then the "a".
// Nothing flushes the decoder at the end, so bytes still held there would not appear in the
// result.
std::vector<char32_t> decode(std::string_view bytes) {
    Utf8Decoder d;
    std::vector<char32_t> out;
    for (const char c : bytes) d.take(static_cast<std::uint8_t>(c), [&out](char32_t ch) { out.push_back(ch); });
    return out;
}

// The bytes come from plain literals, whose length stops at the first 00h, so a case cannot
// contain that byte.
struct DecodeCase {
    std::string_view name, bytes;
    std::vector<char32_t> characters;
};

// E2 94 80 carries the bits 2, 14h and 0, which make 2000h + 500h = 2500h. Literals such as "\x80"
// "b" are split because a hex escape would otherwise take the following "b" as one more digit.
const DecodeCase decodeCases[] = {
    {"ASCII", "aZ\x1b", {'a', 'Z', 0x1B}},
    {"two, three and four bytes", "\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80", {0xE9, 0x2500, 0x1F600}},
    {"the ends of the ranges", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf",
     {0x80, 0x7FF, 0x800, 0xFFFF, 0x10FFFF}},
    {"a stray continuation byte", "a\x80" "b", {'a', bad, 'b'}},
    {"cut short by ASCII: one substitute per byte held", "\xe2\x94" "a", {bad, bad, 'a'}},
    {"cut short by another lead", "\xe2\xc3\xa9", {bad, 0xE9}},
    {"cut short by ESC, which still counts", "\xf0\x9f\x1b", {bad, bad, 0x1B}},
    {"overlong two bytes", "\xc0\xaf\xc1\xbf", {bad, bad, bad, bad}},
    {"overlong three bytes", "\xe0\x80\xaf", {bad, bad, bad}},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", {bad, bad, bad, bad}},
    {"a surrogate", "\xed\xa0\x80", {bad, bad, bad}},
    {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", {bad, bad, bad, bad, bad, bad}},
    {"FE and FF", "\xfe\xff" "a", {bad, bad, 'a'}},
};

// A refused sequence must not swallow the character after it: in E2 C3 A9 the C3 ends the held E2
// with one substitute and itself starts E9h.
TEST(Utf8Decoder, NeverLosesStep) {
    for (const DecodeCase& c : decodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes), c.characters);
    }
}

struct ShowCase {
    std::string_view name, bytes, row0;
    int column;
};

// The cells are code page 437; FEh is the substitute.
constexpr ShowCase showCases[] = {
    {"box drawing", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x95\x91\xe2\x95\x9d", "\xda\xc4\xbf\xba\xbc", 5},
    {"heavy and rounded lines as the light ones", "\xe2\x94\x81\xe2\x94\x83\xe2\x95\xad\xe2\x95\xaf", "\xc4\xb3\xda\xd9", 4},
    {"blocks and shades", "\xe2\x96\x88\xe2\x96\x84\xe2\x96\x91\xe2\x96\x93", "\xdb\xdc\xb0\xb2", 4},
    {"accented letters", "\xc3\xa9\xc3\xa8\xc3\xbc\xc3\x87\xc3\xb1\xc3\x85", "\x82\x8a\x81\x80\xa4\x8f", 6},
    {"Greek, arrows and symbols", "\xce\xb1\xcf\x80\xce\xa3\xe2\x86\x91\xe2\x86\x92\xc2\xb0\xc2\xb1\xe2\x88\x9a",
     "\xe0\xe3\xe4\x18\x1a\xf8\xf1\xfb", 8},
    {"a Latin-1 letter without its glyph as its letter", "\xc3\xb5\xc3\x98", "oO", 2},
    {"what code page 437 lacks is one substitute", "a\xd0\x96" "b", "a\xfe" "b", 3},
    {"a wide character keeps its two columns", "\xe4\xb8\xad|", "\xfe |", 3},
    {"a combining mark takes no column", "e\xcc\x81x", "ex", 2},
    {"malformed bytes each show a substitute", "\xe2\x94" "a\x80\xc0\xaf", "\xfe\xfe" "a\xfe\xfe\xfe", 6},
    {"C1 controls are not shown", "a\xc2\x85\xc2\x9b" "b", "ab", 2},
    {"U+FFFD from the host is the substitute", "\xef\xbf\xbd", "\xfe", 1},
    {"the special graphics set still works", "\x1b(0lqk\x1b(B\xe2\x94\x80", "\xda\xc4\xbf\xc4", 4},
    {"sequences between characters", "\xc3\xa9\x1b[1;5H\xc3\xa8\x1b[C\xc3\xa0", "\x82   \x8a \x85", 7},
    {"a sequence cut by a character beyond ASCII", "\x1b[3\xc3\xa9", "\x82", 1},
};

TEST(Emulator, ShowsUtf8AsCodePage437Glyphs) {
    for (const ShowCase& c : showCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f(flagAlwaysSet | flagModeLineOff, settings::characterSetUtf8);
        f.host(c.bytes);
        EXPECT_EQ(f.row(0), c.row0);
        // The column catches what the row text may hide, such as a combining mark that moved the
        // cursor. In the case of sequences between characters, 1;5H puts the second letter in
        // column 4, ESC [ C steps over column 5, the third letter lands in 6 and the cursor ends
        // at 7.
        EXPECT_EQ(f.cursor(), (platform::Position{0, c.column}));
    }
}

// C3h and A9h without their top bit are 43h and 29h, the "C" and the ")".
TEST(Emulator, WithoutUtf8HighBytesLoseBit7AsBefore) {
    EmulatorFixture f;
    f.host("\xc3\xa9");
    EXPECT_EQ(f.row(0), "C)");
}

TEST(Emulator, ACharacterSetChangeDropsAHalfReadCharacter) {
    EmulatorFixture f(flagAlwaysSet | flagModeLineOff, settings::characterSetUtf8);
    f.host("\xe2\x94");
    // This is a copy, so the emulator sees each change only when setTerminal is called.
    TerminalParams params = f.emulator.terminal();
    params.characterSet = settings::characterSetCp437;
    f.emulator.setTerminal(params);
    params.characterSet = settings::characterSetUtf8;
    f.emulator.setTerminal(params);
    // Had the two held bytes survived the changes, 80h would complete E2 94 80 and show a
    // horizontal line. As a stray continuation byte it shows the substitute instead.
    f.host("\x80x");
    EXPECT_EQ(f.row(0), "\xfex");
}

}  // namespace
}  // namespace terminal
