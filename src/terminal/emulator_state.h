// The VT102's state apart from its screen: cursor, pending wrap, margins,
// modes, character sets, attributes, tab stops and the saved cursor. Rows
// 0 to 23 are the host's; row 24 is the mode line, which no state here can
// reach. Everything lives as long as the program: CONNECT does not reset it,
// so a mode the host set stays in force in later sessions.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen_buffer.h"
#include "terminal/escape_buffer.h"
#include "terminal/emulator_utf8.h"

namespace terminal {

inline constexpr int lastHostRow = 23;
inline constexpr int hostRows = lastHostRow + 1;
inline constexpr int lastColumn = platform::screenColumns - 1;

enum PrinterMode : std::uint8_t { printerOff = 0, printAndDisplay = 1, printOnly = 2 };

// The sets G0 and G1 can hold.
enum class Charset : std::uint8_t { us, uk, specialGraphics };

// The cell each character 00h-7Fh shows in `set`: ASCII for the US set, the
// pound sign for "#" in the UK set, and for the special graphics set the
// closest code page 437 glyphs for 5Fh-7Eh (diamond, checkerboard, the
// control pictures, degree, plus-minus, the line drawing, less-equal,
// greater-equal, pi, not-equal, pound, centred dot).
[[nodiscard]] const std::array<std::uint8_t, 128>& charsetCells(Charset set);

// The host's attributes (SGR) and the PC attribute byte they make: bold is
// the bright foreground, underline the blue foreground the colour adapter
// gives it, blink the blink bit, reverse swaps foreground and background.
struct Rendition {
    bool bold = false, underline = false, blink = false, reverse = false, concealed = false;
    std::uint8_t foreground = 7, background = 0;  // PC colour numbers

    // One SGR parameter; unknown ones change nothing.
    void apply(int parameter);
    [[nodiscard]] std::uint8_t attribute() const;
    // What erased and scrolled-in cells get: the normal attribute on the
    // host's background colour.
    [[nodiscard]] std::uint8_t eraseAttribute() const {
        return static_cast<std::uint8_t>(background << 4 | platform::normalAttribute);
    }
};

// Foreground and background of an attribute swapped, bright and blink kept
// in place: the whole screen in reverse (DECSCNM).
[[nodiscard]] constexpr std::uint8_t swapColours(std::uint8_t attr) {
    return static_cast<std::uint8_t>((attr & 0x88) | (attr & 0x07) << 4 | (attr >> 4 & 0x07));
}

// What DECSC saves and DECRC restores.
struct SavedCursor {
    platform::Position position;
    bool pendingWrap = false;
    Rendition rendition;
    std::array<Charset, 2> g{Charset::us, Charset::us};
    std::uint8_t shifted = 0;  // 1: SO is in force, G1 shows
    bool originMode = false;
};

struct EmulatorState {
    EscapeBuffer escapeBuffer;  // the sequence being read
    Utf8Decoder utf8;           // the character being read, with CHARACTER-SET UTF-8

    platform::Position cursor;  // always in the host's rows
    // A character went into the last column with autowrap on: the next one
    // goes to the start of the next line first (the VT100 last-column rule).
    bool pendingWrap = false;
    std::uint8_t topMargin = 0;               // the scrolling region, rows from 0:
    std::uint8_t bottomMargin = lastHostRow;  // always top < bottom <= 23

    bool autoWrap = true;        // DECAWM
    bool originMode = false;     // DECOM
    bool insertMode = false;     // IRM
    bool newLineMode = false;    // LNM: LF, VT and FF also return
    bool reverseScreen = false;  // DECSCNM
    std::uint8_t cursorKeyMode = 0;  // DECCKM. 0: cursor keys send ESC [ x; 1: ESC O x
    std::uint8_t keypadApplicationMode = 0;     // DECKPAM 1, DECKPNM 0

    std::array<Charset, 2> g{Charset::us, Charset::us};  // G0, G1
    std::uint8_t shifted = 0;                            // SO: G1 in force; SI: G0
    Rendition rendition;
    std::array<bool, platform::screenColumns> tabStops = defaultTabStops();
    SavedCursor saved;
    std::uint8_t printerMode = printerOff;

    [[nodiscard]] Charset inForce() const { return g[shifted]; }
    // The rows the cursor may move in: the region in origin mode, all the host's rows otherwise.
    [[nodiscard]] int homeRow() const { return originMode ? topMargin : 0; }
    [[nodiscard]] int lowestRow() const { return originMode ? bottomMargin : lastHostRow; }

    // Every eighth column.
    static constexpr std::array<bool, platform::screenColumns> defaultTabStops() {
        std::array<bool, platform::screenColumns> stops{};
        for (std::size_t c = 8; c < stops.size(); c += 8) stops[c] = true;
        return stops;
    }
};

}  // namespace terminal
