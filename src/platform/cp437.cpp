#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform {
namespace {

// The glyphs of the control codes 00h-1Fh; 00h shows as a blank.
constexpr std::array<char32_t, 32> controlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h-07h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h-0Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h-17h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h-1Fh
};

constexpr char32_t houseGlyph = 0x2302;  // 7Fh

// 80h-FFh.
constexpr std::array<char32_t, 128> highCharacters = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h accented letters
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h currency
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h shades, box drawing
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h blocks
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h Greek, maths
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h; FFh no-break space
};

struct ReverseEntry {
    char32_t codePoint;
    std::uint8_t byte;
};

// Characters a keyboard may give for the ones code page 437 shows.
constexpr std::array<ReverseEntry, 5> lookAlikes = {{
    {0x03B2, 0xE1},  // Greek small beta for sharp s
    {0x03BC, 0xE6},  // Greek small mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for capital omega
    {0x2211, 0xE4},  // n-ary summation for capital sigma
    {0x2205, 0xED},  // empty set for small phi
}};

constexpr std::size_t reverseSize = highCharacters.size() + lookAlikes.size();

// 80h-FFh and the look-alikes, sorted by code point for a binary search.
constexpr std::array<ReverseEntry, reverseSize> reverseTable = [] {
    std::array<ReverseEntry, reverseSize> table{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < highCharacters.size(); ++i)
        table[n++] = {highCharacters[i], static_cast<std::uint8_t>(0x80 + i)};
    for (const auto& e : lookAlikes) table[n++] = e;
    std::sort(table.begin(), table.end(),
              [](ReverseEntry a, ReverseEntry b) { return a.codePoint < b.codePoint; });
    return table;
}();

static_assert(std::adjacent_find(reverseTable.begin(), reverseTable.end(),
                                 [](ReverseEntry a, ReverseEntry b) {
                                     return a.codePoint == b.codePoint;
                                 }) == reverseTable.end(),
              "each character maps back to one byte");

}  // namespace

char32_t cp437Glyph(std::uint8_t byte) {
    if (byte < controlGlyphs.size()) return controlGlyphs[byte];
    if (byte == 0x7F) return houseGlyph;
    if (byte < 0x80) return byte;
    return highCharacters[byte - 0x80u];
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    const auto put = [&out](char32_t v) { out += static_cast<char>(static_cast<std::uint8_t>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

void appendCellUtf8(std::string& out, std::uint8_t byte) { appendUtf8(out, cp437Glyph(byte)); }

void appendConsoleUtf8(std::string& out, std::uint8_t byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        appendUtf8(out, cp437Glyph(byte));
    }
}

std::optional<std::uint8_t> cp437FromUnicode(char32_t cp) {
    if (cp < 0x80) return static_cast<std::uint8_t>(cp);
    const auto it = std::lower_bound(
        reverseTable.begin(), reverseTable.end(), cp,
        [](ReverseEntry e, char32_t value) { return e.codePoint < value; });
    if (it == reverseTable.end() || it->codePoint != cp) return std::nullopt;
    return it->byte;
}

}  // namespace platform
