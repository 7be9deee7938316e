// The emulator's operations on the cells of the host's rows (0 to 23):
// erasing, inserting and deleting characters and lines, scrolling a region,
// and the whole-screen changes. Each works on whole rows or row spans of the
// screen buffer; none reaches row 24, the mode line. The callers keep every
// row and column on the host's screen (asserted here).
#pragma once

#include <cstdint>

#include "platform/screen_buffer.h"

namespace terminal::screen_ops {

using platform::Cell;
using platform::Position;
using platform::ScreenBuffer;

// Blanks columns `from` to `to` (inclusive) of `row` with `attr`.
void eraseInRow(ScreenBuffer& s, int row, int from, int to, std::uint8_t attr);
// Blanks rows `from` to `to` (inclusive); none when from > to.
void eraseRows(ScreenBuffer& s, int from, int to, std::uint8_t attr);
// ICH: `count` blanks at `at`, the rest of the row moving right; what passes
// the last column is lost.
void insertCells(ScreenBuffer& s, Position at, int count, std::uint8_t attr);
// DCH: `count` characters at `at` go, the rest of the row moving left; blanks come in at the end.
void deleteCells(ScreenBuffer& s, Position at, int count, std::uint8_t attr);
// Rows `top` to `bottom` move up (or down) by `count`; blank rows come in.
void scrollUp(ScreenBuffer& s, int top, int bottom, int count, std::uint8_t attr);
void scrollDown(ScreenBuffer& s, int top, int bottom, int count, std::uint8_t attr);
// Every cell of the host's rows becomes `cell` (DECALN).
void fillHostRows(ScreenBuffer& s, Cell cell);
// Every cell of the host's rows with foreground and background swapped (DECSCNM).
void swapHostColours(ScreenBuffer& s);

}  // namespace terminal::screen_ops
