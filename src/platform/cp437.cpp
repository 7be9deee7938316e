#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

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

// The box drawing and block elements U+2500-U+259F as the closest cell:
// every line weight and dash style as the light or double line of that
// shape. 0: no cell comes close.
constexpr std::array<std::uint8_t, 0xA0> boxAndBlocks = {
    // 2500: horizontal, vertical (light, heavy, dashed), four corner families of four
    0xC4, 0xC4, 0xB3, 0xB3, 0xC4, 0xC4, 0xB3, 0xB3, 0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xDA, 0xDA, 0xDA,
    0xBF, 0xBF, 0xBF, 0xBF, 0xC0, 0xC0, 0xC0, 0xC0, 0xD9, 0xD9, 0xD9, 0xD9, 0xC3, 0xC3, 0xC3, 0xC3,
    // 2520: tees of eight weights each, crossings of sixteen
    0xC3, 0xC3, 0xC3, 0xC3, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xC2, 0xC2, 0xC2, 0xC2,
    0xC2, 0xC2, 0xC2, 0xC2, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC5, 0xC5, 0xC5, 0xC5,
    0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC4, 0xC4, 0xB3, 0xB3,
    // 2550: the double lines, all in code page 437
    0xCD, 0xBA, 0xD5, 0xD6, 0xC9, 0xB8, 0xB7, 0xBB, 0xD4, 0xD3, 0xC8, 0xBE, 0xBD, 0xBC, 0xC6, 0xC7,
    0xCC, 0xB5, 0xB6, 0xB9, 0xD1, 0xD2, 0xCB, 0xCF, 0xD0, 0xCA, 0xD8, 0xD7, 0xCE,
    // 256D: rounded corners, diagonals, half lines
    0xDA, 0xBF, 0xD9, 0xC0, '/', '\\', 'X', 0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3, 0xC4,
    0xB3, 0xC4, 0xB3,
    // 2580: upper half, lower eighths to full, left eighths, right half, shades
    0xDF, '_', 0xDC, 0xDC, 0xDC, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD,
    0xDE, 0xB0, 0xB1, 0xB2, 0xDF, 0xDE,
    // 2596: quadrants
    0xDC, 0xDC, 0xDF, 0xDB, 0xB1, 0xDB, 0xDB, 0xDF, 0xB1, 0xDB,
};

// Characters outside that block that have a close cell, sorted by code point.
constexpr ReverseEntry nearCells[] = {
    {0x00A6, 0xB3},  // broken bar
    {0x00A8, '"'},   // diaeresis
    {0x00A9, 'c'},   // copyright sign
    {0x00AD, '-'},   // soft hyphen
    {0x00AE, 'R'},   // registered sign
    {0x00AF, '-'},   // macron
    {0x00B3, 0xFD},  // superscript three, as two
    {0x00B4, '\''},  // acute accent
    {0x00B8, ','},   // cedilla
    {0x00B9, 0xFD},  // superscript one, as two
    {0x00BE, 0xAB},  // three quarters, as a half
    {0x00C0, 'A'}, {0x00C1, 'A'}, {0x00C2, 'A'}, {0x00C3, 'A'},
    {0x00C8, 'E'}, {0x00CA, 'E'}, {0x00CB, 'E'},
    {0x00CC, 'I'}, {0x00CD, 'I'}, {0x00CE, 'I'}, {0x00CF, 'I'},
    {0x00D0, 'D'},
    {0x00D2, 'O'}, {0x00D3, 'O'}, {0x00D4, 'O'}, {0x00D5, 'O'},
    {0x00D7, 'x'},   // multiplication sign
    {0x00D8, 'O'},
    {0x00D9, 'U'}, {0x00DA, 'U'}, {0x00DB, 'U'},
    {0x00DD, 'Y'},
    {0x00E3, 'a'},
    {0x00F0, 'd'},
    {0x00F5, 'o'},
    {0x00F8, 'o'},
    {0x00FD, 'y'},
    {0x03B2, 0xE1},  // Greek small beta, as sharp s
    {0x03BC, 0xE6},  // Greek small mu, as the micro sign
    {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'}, {0x2013, '-'}, {0x2014, '-'}, {0x2015, '-'},
    {0x2018, '\''}, {0x2019, '\''}, {0x201A, ','}, {0x201B, '\''},
    {0x201C, '"'}, {0x201D, '"'}, {0x201E, '"'}, {0x201F, '"'},
    {0x2023, 0x10},  // triangular bullet
    {0x2032, '\''},  // prime
    {0x2033, '"'},   // double prime
    {0x2039, '<'}, {0x203A, '>'},
    {0x2044, '/'},   // fraction slash
    {0x2126, 0xEA},  // ohm sign, as capital omega
    {0x2205, 0xED},  // empty set, as small phi
    {0x2211, 0xE4},  // n-ary summation, as capital sigma
    {0x2212, '-'},   // minus sign
    {0x2215, '/'},   // division slash
    {0x2217, '*'},   // asterisk operator
    {0x2223, '|'},   // divides
    {0x25AA, 0xFE},  // small black square
    {0x25B3, 0x1E},  // white up-pointing triangle
    {0x25B4, 0x1E},  // small up-pointing triangles
    {0x25B5, 0x1E},
    {0x25B6, 0x10},  // right-pointing triangles
    {0x25B7, 0x10},
    {0x25B8, 0x10},
    {0x25B9, 0x10},
    {0x25BD, 0x1F},  // white down-pointing triangle
    {0x25BE, 0x1F},  // small down-pointing triangles
    {0x25BF, 0x1F},
    {0x25C0, 0x11},  // left-pointing triangles
    {0x25C1, 0x11},
    {0x25C2, 0x11},
    {0x25C3, 0x11},
    {0x25C6, 0x04},  // black diamond
    {0x25CF, 0x07},  // black circle
    {0x25E6, 0x09},  // white bullet
    {0x2713, 0xFB},  // check mark, as the root sign
    {0x2714, 0xFB},  // heavy check mark
    {0x2717, 'x'},   // ballot x
    {0x2718, 'x'},   // heavy ballot x
};

// Every glyph a cell shows, 01h-FFh, sorted by character for a binary search.
constexpr std::size_t cellGlyphCount = 255;
constexpr std::array<ReverseEntry, cellGlyphCount> cellGlyphs = [] {
    std::array<ReverseEntry, cellGlyphCount> table{};
    for (std::size_t i = 1; i < 256; ++i) {
        const auto byte = static_cast<std::uint8_t>(i);
        char32_t glyph = byte;
        if (byte < controlGlyphs.size()) glyph = controlGlyphs[byte];
        if (byte == 0x7F) glyph = houseGlyph;
        if (byte >= 0x80) glyph = highCharacters[byte - 0x80u];
        table[i - 1] = {glyph, byte};
    }
    std::sort(table.begin(), table.end(),
              [](ReverseEntry a, ReverseEntry b) { return a.codePoint < b.codePoint; });
    return table;
}();

constexpr bool sortedByCodePoint(std::span<const ReverseEntry> table) {
    return std::adjacent_find(table.begin(), table.end(), [](ReverseEntry a, ReverseEntry b) {
               return a.codePoint >= b.codePoint;
           }) == table.end();
}
static_assert(sortedByCodePoint(cellGlyphs), "each glyph is in one cell");
static_assert(sortedByCodePoint(nearCells));

std::optional<std::uint8_t> find(std::span<const ReverseEntry> table, char32_t cp) {
    const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                     [](ReverseEntry e, char32_t value) { return e.codePoint < value; });
    if (it == table.end() || it->codePoint != cp) return std::nullopt;
    return it->byte;
}

constexpr char32_t firstBoxDrawing = 0x2500;

}  // namespace

std::optional<std::uint8_t> cp437CellFor(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
    if (cp >= firstBoxDrawing && cp < firstBoxDrawing + boxAndBlocks.size()) {
        const std::uint8_t cell = boxAndBlocks[cp - firstBoxDrawing];
        if (cell != 0) return cell;
        return std::nullopt;
    }
    if (const auto exact = find(cellGlyphs, cp)) return exact;
    return find(nearCells, cp);
}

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
