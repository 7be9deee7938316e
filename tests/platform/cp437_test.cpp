/*
 * Checks the translation between code page 437 bytes, Unicode code points and UTF-8, in both
 * directions. Two views of a byte are kept apart: in a screen cell 0x01 is a smiling face, while
 * in console output it stays a control character. The reverse look-ups follow the same split, with
 * cp437FromUnicode for characters and cp437CellFor for cells. The second lookup also accepts a
 * near match where no exact glyph exists.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform {
namespace {

// The append functions add to a string, so this gives them an empty one and returns what a single
// cell produced.
std::string cellText(std::uint8_t byte) {
    std::string s;
    appendCellUtf8(s, byte);
    return s;
}

struct GlyphCase {
    std::uint8_t byte;
    std::string_view utf8;
};

// Checked against a separate listing of the PC character set.
constexpr GlyphCase glyphCases[] = {
    {0x00, " "},            {0x01, "\u263A"}, {0x0D, "\u266A"}, {0x1B, "\u2190"},
    {0x41, "A"},            {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x82, "\u00E9"},
    {0x9E, "\u20A7"},       {0xB3, "\u2502"}, {0xC9, "\u2554"}, {0xDB, "\u2588"},
    {0xE1, "\u00DF"},       {0xE6, "\u00B5"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
};

TEST(Cp437, CellsShowThePcGlyphsAsUtf8) {
    for (const auto& c : glyphCases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cellText(c.byte), c.utf8);
    }
}

TEST(Cp437, EveryByteButTheNulHasItsOwnGlyph) {
    std::set<char32_t> seen;
    // 0x00 is left out because it shows as a blank, the same glyph as 0x20, and would count as a
    // repeat.
    for (int b = 0x01; b <= 0xFF; ++b) {
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(b));
        EXPECT_GE(glyph, 0x20u) << b;  // a cell never sends a control character
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << b << " repeats";
    }
}

TEST(Cp437, HighBytesAndAsciiRoundTripThroughUnicode) {
    for (int b = 0x00; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // Below 0x80 the code point is the byte itself, not its glyph: 0x01 must come back from
        // U+0001. From 0x80 on the glyph table supplies the code point.
        const char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : cp437Glyph(byte);
        EXPECT_EQ(cp437FromUnicode(cp), std::optional<std::uint8_t>(byte)) << b;
    }
}

TEST(Cp437, ReverseLookupKeepsControlGlyphsAndMissingCharactersOut) {
    EXPECT_EQ(cp437FromUnicode(0x263A), std::nullopt);  // smiling face is no Ctrl-A
    EXPECT_EQ(cp437FromUnicode(0x2302), std::nullopt);
    EXPECT_EQ(cp437FromUnicode(0x20AC), std::nullopt);  // euro sign
    EXPECT_EQ(cp437FromUnicode(0x1F600), std::nullopt);
    // The table holds the micro sign U+00B5 at 0xE6. The Greek letter looks the same and maps to
    // that byte too, so two code points share it.
    EXPECT_EQ(cp437FromUnicode(0x03BC), std::optional<std::uint8_t>(0xE6));  // Greek mu
}

TEST(Cp437, ConsoleBytesKeepControlsAndEncodeTheHighHalf) {
    std::string out;
    // The length is given because the text contains a zero byte, which would end it early. The ten
    // bytes are A, CR, LF, the four of ESC [2J, then 0x07, 0x00 and 0x7F.
    for (const char c : std::string_view("A\r\n\x1b[2J\x07\x00\x7f", 10))
        appendConsoleUtf8(out, static_cast<std::uint8_t>(c));
    appendConsoleUtf8(out, 0x80);
    appendConsoleUtf8(out, 0xCD);
    EXPECT_EQ(out, std::string("A\r\n\x1b[2J\x07\x00\x7f", 10) + "\u00C7\u2550");
}

TEST(Cp437, Utf8EncodingCoversEveryLengthAndReplacesNonCharacters) {
    std::string out;
    // These are the last code points that fit one, two, three and four bytes, so a wrong boundary
    // would show in the length of the result.
    appendUtf8(out, 0x7F);
    appendUtf8(out, 0x7FF);
    appendUtf8(out, 0xFFFF);
    appendUtf8(out, 0x10FFFF);
    EXPECT_EQ(out, "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf");
    out.clear();
    // A surrogate and a value past U+10FFFF are not characters. Both become U+FFFD, so the output
    // stays valid UTF-8.
    appendUtf8(out, 0xD800);
    appendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A screen shows every glyph of its cells, so every one maps back to its cell.
TEST(Cp437, EveryGlyphIsShownByItsOwnCell) {
    for (int b = 0x01; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // Here 0x7F and the control bytes go through their glyphs, unlike the round trip above: a
        // cell with 0x01 is found by U+263A.
        const char32_t glyph = b >= 0x20 && b < 0x7F ? static_cast<char32_t>(b) : cp437Glyph(byte);
        EXPECT_EQ(cp437CellFor(glyph), std::optional<std::uint8_t>(byte)) << b;
    }
}

struct NearCase {
    char32_t codePoint;
    // Empty means that no cell comes close, and the caller has to choose a substitute.
    std::optional<std::uint8_t> cell;
};

// Partial blocks go to the nearest shape there is: one eighth (U+2581) becomes an underscore, six
// eighths (U+2586) a full block.
constexpr NearCase nearCases[] = {
    {0x2501, 0xC4}, {0x2503, 0xB3}, {0x250F, 0xDA}, {0x251B, 0xD9},  // heavy lines
    {0x2523, 0xC3}, {0x252B, 0xB4}, {0x2533, 0xC2}, {0x253B, 0xC1},  // heavy tees
    {0x254B, 0xC5}, {0x2504, 0xC4}, {0x254E, 0xB3},                  // crossing, dashes
    {0x256D, 0xDA}, {0x256E, 0xBF}, {0x256F, 0xD9}, {0x2570, 0xC0},  // rounded corners
    {0x256C, 0xCE}, {0x2566, 0xCB},                                  // double lines, exact
    {0x2581, '_'},  {0x2586, 0xDB}, {0x258C, 0xDD}, {0x2590, 0xDE},  // eighth blocks
    {0x259A, 0xB1}, {0x259F, 0xDB},                                  // quadrants
    {0x2018, '\''}, {0x201D, '"'},  {0x2014, '-'},  {0x2212, '-'},   // punctuation
    {0x00C0, 'A'},  {0x00F8, 'o'},  {0x2713, 0xFB}, {0x25CF, 0x07},  // letters, marks
    {0x03B2, 0xE1}, {0x2211, 0xE4}, {0x25BD, 0x1F}, {0x25B3, 0x1E},  // look-alikes
    {0x0416, std::nullopt}, {0x20AC, std::nullopt}, {0x4E2D, std::nullopt}, {0x1F600, std::nullopt},
    {0x0000, std::nullopt}, {0x001B, std::nullopt},  // controls are never cells
};

TEST(Cp437, CharactersWithoutAGlyphGetTheClosestCellOrNone) {
    for (const NearCase& c : nearCases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        EXPECT_EQ(cp437CellFor(c.codePoint), c.cell);
    }
}

}  // namespace
}  // namespace platform
