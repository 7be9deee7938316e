/*
 * Edits the cells of the screen buffer in place with plain copies and fills, and hands region
 * scrolls to the buffer's own calls. Spans include both ends, and a blank is a space carrying the
 * caller's attribute. No state is kept between calls. Rows and columns are checked by assertion
 * alone, while a count too large for its row or region is cut down.
 */
#include "terminal/emulator_screen.h"

#include <algorithm>
#include <cassert>

#include "terminal/emulator_state.h"

namespace terminal::screen_ops {
namespace {

// Used by the assertions alone, so a build with NDEBUG leaves it without a caller; hence the
// attribute.
[[maybe_unused]] bool hostRow(int row) {
    return row >= 0 && row <= lastHostRow;
}
[[maybe_unused]] bool onHostScreen(Position p) {
    return hostRow(p.row) && p.column >= 0 && p.column <= lastColumn;
}

platform::Window rows(int top, int bottom) {
    return {{top, 0}, {bottom, lastColumn}};
}

}  // namespace

void eraseInRow(ScreenBuffer& s, int row, int from, int to, std::uint8_t attr) {
    assert(hostRow(row) && from >= 0 && to <= lastColumn);
    // An empty span must stop here: with from beyond to + 1, std::fill would get a reversed range.
    if (from > to) return;
    const auto cells = s.row(row);
    std::fill(cells.begin() + from, cells.begin() + to + 1, Cell{' ', attr});
}

void eraseRows(ScreenBuffer& s, int from, int to, std::uint8_t attr) {
    assert(from >= 0 && to <= lastHostRow);
    for (int r = from; r <= to; ++r) eraseInRow(s, r, 0, lastColumn, attr);
}

void insertCells(ScreenBuffer& s, Position at, int count, std::uint8_t attr) {
    assert(onHostScreen(at));
    const auto cells = s.row(at.row);
    // At most the cells from the cursor to the row's end. On an 80-column row, 5 at column 78
    // becomes 2, and the copy below then moves nothing.
    const int n = std::min(count, platform::screenColumns - at.column);
    // Copied from the right end, since the target overlaps the source on its right and a forward
    // copy would overwrite cells not yet moved.
    std::copy_backward(cells.begin() + at.column, cells.end() - n, cells.end());
    std::fill(cells.begin() + at.column, cells.begin() + at.column + n, Cell{' ', attr});
}

void deleteCells(ScreenBuffer& s, Position at, int count, std::uint8_t attr) {
    assert(onHostScreen(at));
    const auto cells = s.row(at.row);
    const int n = std::min(count, platform::screenColumns - at.column);
    // Here the target starts left of the source, so a forward copy is the right one.
    std::copy(cells.begin() + at.column + n, cells.end(), cells.begin() + at.column);
    std::fill(cells.end() - n, cells.end(), Cell{' ', attr});
}

void scrollUp(ScreenBuffer& s, int top, int bottom, int count, std::uint8_t attr) {
    assert(hostRow(top) && hostRow(bottom) && top <= bottom && count > 0);
    // Capped at the region's height: 20 lines in rows 5 to 9 scroll as 5.
    s.scrollUp(std::min(count, bottom - top + 1), attr, rows(top, bottom));
}

void scrollDown(ScreenBuffer& s, int top, int bottom, int count, std::uint8_t attr) {
    assert(hostRow(top) && hostRow(bottom) && top <= bottom && count > 0);
    s.scrollDown(std::min(count, bottom - top + 1), attr, rows(top, bottom));
}

void fillHostRows(ScreenBuffer& s, Cell cell) {
    for (int r = 0; r <= lastHostRow; ++r) std::ranges::fill(s.row(r), cell);
}

void swapHostColours(ScreenBuffer& s) {
    for (int r = 0; r <= lastHostRow; ++r)
        for (Cell& c : s.row(r)) c.attr = swapColours(c.attr);
}

}  // namespace terminal::screen_ops
