#include "terminal/emulator_state.h"

#include <utility>

namespace terminal {
namespace {

using CellTable = std::array<std::uint8_t, 128>;

constexpr CellTable asciiCells() {
    CellTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
}

constexpr CellTable usCells = asciiCells();

constexpr CellTable ukCells = [] {
    CellTable t = asciiCells();
    t['#'] = 0x9C;  // pound sign
    return t;
}();

// 5Fh-7Eh of the special graphics set. Code page 437 has no control
// pictures: each gets a glyph that suggests what the control does.
constexpr std::uint8_t firstGraphic = 0x5F;
constexpr std::array<std::uint8_t, 32> graphics = {
    ' ',   // _  blank
    0x04,  // `  diamond
    0xB1,  // a  checkerboard
    0x1A,  // b  HT, as a right arrow
    0xF0,  // c  FF, as three lines of a page
    0x11,  // d  CR, as a left-pointing triangle
    0x19,  // e  LF, as a down arrow
    0xF8,  // f  degree sign
    0xF1,  // g  plus-minus
    0x14,  // h  NL, as the pilcrow
    0x12,  // i  VT, as an up-down arrow
    0xD9,  // j  lower right corner
    0xBF,  // k  upper right corner
    0xDA,  // l  upper left corner
    0xC0,  // m  lower left corner
    0xC5,  // n  crossing lines
    0xC4,  // o  horizontal line, scan line 1
    0xC4,  // p  horizontal line, scan line 3
    0xC4,  // q  horizontal line, scan line 5
    0xC4,  // r  horizontal line, scan line 7
    '_',   // s  horizontal line, scan line 9: the bottom of the cell
    0xC3,  // t  left tee
    0xB4,  // u  right tee
    0xC1,  // v  bottom tee
    0xC2,  // w  top tee
    0xB3,  // x  vertical line
    0xF3,  // y  less than or equal
    0xF2,  // z  greater than or equal
    0xE3,  // {  pi
    0xD8,  // |  not equal, as a double line crossed
    0x9C,  // }  pound sign
    0xFA,  // ~  centred dot
};

constexpr CellTable graphicsCells = [] {
    CellTable t = asciiCells();
    for (std::size_t i = 0; i < graphics.size(); ++i) t[firstGraphic + i] = graphics[i];
    return t;
}();

// ANSI colour numbers 0-7 (red first) to the PC's colour bits (blue first).
constexpr std::array<std::uint8_t, 8> pcColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t blueForeground = 1;
constexpr std::uint8_t bright = 0x08;
constexpr std::uint8_t blinking = 0x80;

}  // namespace

const CellTable& charsetCells(Charset set) {
    switch (set) {
        case Charset::us:
            return usCells;
        case Charset::uk:
            return ukCells;
        case Charset::specialGraphics:
            return graphicsCells;
    }
    return usCells;
}

void Rendition::apply(int p) {
    if (p >= 30 && p <= 37) {
        foreground = pcColour[static_cast<std::size_t>(p - 30)];
        return;
    }
    if (p >= 40 && p <= 47) {
        background = pcColour[static_cast<std::size_t>(p - 40)];
        return;
    }
    switch (p) {
        case 0: *this = Rendition{}; break;
        case 1: bold = true; break;
        case 4: underline = true; break;
        case 5: blink = true; break;
        case 7: reverse = true; break;
        case 8: concealed = true; break;
        case 22: bold = false; break;
        case 24: underline = false; break;
        case 25: blink = false; break;
        case 27: reverse = false; break;
        case 28: concealed = false; break;
        case 39: foreground = Rendition{}.foreground; break;
        case 49: background = Rendition{}.background; break;
        default: break;
    }
}

std::uint8_t Rendition::attribute() const {
    std::uint8_t fg = underline ? blueForeground : foreground;
    std::uint8_t bg = background;
    if (reverse) std::swap(fg, bg);
    if (concealed) fg = bg;
    std::uint8_t attr = static_cast<std::uint8_t>(bg << 4 | fg);
    if (bold) attr |= bright;
    if (blink) attr |= blinking;
    return attr;
}

}  // namespace terminal
