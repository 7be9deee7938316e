// The debug display of the packet layer: where packets are shown and how each
// received character is echoed. Pure rules; the screen seam draws them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen_buffer.h"

namespace protocol {

inline constexpr int spackDebugRow = 10;  // rows 10 and 11
inline constexpr int rpackDebugRow = 12;  // rows 12 and 13
inline constexpr std::string_view spackDebugLabel = "Spack:  ";
inline constexpr std::string_view rpackDebugLabel = "Rpack:  ";

// The echo window of received characters: rows 15..22, all columns.
inline constexpr int firstEchoRow = 15;
inline constexpr int lastEchoRow = 22;
inline constexpr platform::Position echoHome{firstEchoRow, 0};

// A received character as the echo shows it: a control character (low 7 bits
// below 32) as that value + 64 in reverse video, any other as its low 7 bits.
constexpr platform::Cell echoCell(std::uint8_t c) {
    const auto low = static_cast<std::uint8_t>(c & 127);
    if (low < 32) return {static_cast<std::uint8_t>(low + 64), platform::reverseAttribute};
    return {low, platform::normalAttribute};
}

// The row below the echo position, where a blank marks the end of the echo;
// row 15 when the position is on the last echo row.
constexpr int echoMarkerRow(platform::Position p) {
    return p.row >= lastEchoRow ? firstEchoRow : p.row + 1;
}

// The echo position itself when it lies in the echo window, else the window's
// start (the position is only ever set inside it; this keeps it there).
constexpr platform::Position echoPositionInWindow(platform::Position p) {
    const bool inside = p.row >= firstEchoRow && p.row <= lastEchoRow && p.column >= 0 &&
                        p.column < platform::screenColumns;
    return inside ? p : echoHome;
}

// The echo position after one character: the next column; after the last
// column the start of the next row; after the last echo row back to row 15.
constexpr platform::Position nextEchoPosition(platform::Position p) {
    p = echoPositionInWindow(p);
    if (p.column + 1 < platform::screenColumns) return {p.row, p.column + 1};
    return {p.row >= lastEchoRow ? firstEchoRow : p.row + 1, 0};
}

}  // namespace protocol
