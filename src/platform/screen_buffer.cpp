/*
 * Keeps the screen as one array, row after row, and implements the BIOS-style scrolls and teletype
 * output on it. Both scrolls clamp the window, move the surviving rows, then blank the vacated
 * ones. Teletype output stores characters through put() and calls scrollUp() when the cursor would
 * pass the last row.
 */
#include "platform/screen_buffer.h"

#include <algorithm>

namespace platform {
namespace {

bool onScreen(int row, int column) {
    return row >= 0 && row < screenRows && column >= 0 && column < screenColumns;
}

Window clampWindow(Window w) {
    w.topLeft.row = std::clamp(w.topLeft.row, 0, screenRows - 1);
    w.topLeft.column = std::clamp(w.topLeft.column, 0, screenColumns - 1);
    // The lower corner is clamped against the upper one, which must be done first: std::clamp
    // needs its low bound no greater than its high one. An inverted window of rows 10 to 5 becomes
    // row 10 alone, so the height is at least 1.
    w.bottomRight.row = std::clamp(w.bottomRight.row, w.topLeft.row, screenRows - 1);
    w.bottomRight.column = std::clamp(w.bottomRight.column, w.topLeft.column, screenColumns - 1);
    return w;
}

}  // namespace

Cell ScreenBuffer::at(int row, int column) const {
    if (!onScreen(row, column)) return Cell{};
    return cells_[static_cast<std::size_t>(row * screenColumns + column)];
}

void ScreenBuffer::put(int row, int column, Cell cell) {
    if (!onScreen(row, column)) return;
    cells_[static_cast<std::size_t>(row * screenColumns + column)] = cell;
}

// Moves the part of row `from` inside the window's columns to row `to`.
void ScreenBuffer::copyRowPart(int from, int to, Window w) {
    const auto source = row(from).subspan(static_cast<std::size_t>(w.topLeft.column),
                                          static_cast<std::size_t>(w.bottomRight.column - w.topLeft.column + 1));
    std::copy(source.begin(), source.end(), row(to).begin() + w.topLeft.column);
}

void ScreenBuffer::blankRowPart(int r, Window w, std::uint8_t attr) {
    const auto cells = row(r);
    std::fill(cells.begin() + w.topLeft.column, cells.begin() + w.bottomRight.column + 1, Cell{' ', attr});
}

void ScreenBuffer::scrollUp(int lines, std::uint8_t attr, Window w) {
    w = clampWindow(w);
    const int height = w.bottomRight.row - w.topLeft.row + 1;
    // For rows 5 to 10 the height is 6. A count of 0 or 7 becomes 6, lastKept is then 4, and no
    // row is moved before all six are blanked.
    if (lines <= 0 || lines > height) lines = height;
    const int lastKept = w.bottomRight.row - lines;
    if (w.topLeft.column == 0 && w.bottomRight.column == screenColumns - 1) {
        const auto rowStart = [this](int r) { return cells_.begin() + r * screenColumns; };
        // The ranges may overlap; copying from the front works because the target lies above the
        // source.
        std::copy(rowStart(w.topLeft.row + lines), rowStart(w.bottomRight.row + 1), rowStart(w.topLeft.row));
    } else {
        for (int r = w.topLeft.row; r <= lastKept; ++r) copyRowPart(r + lines, r, w);
    }
    for (int r = std::max(lastKept + 1, w.topLeft.row); r <= w.bottomRight.row; ++r) blankRowPart(r, w, attr);
}

void ScreenBuffer::scrollDown(int lines, std::uint8_t attr, Window w) {
    w = clampWindow(w);
    const int height = w.bottomRight.row - w.topLeft.row + 1;
    if (lines <= 0 || lines > height) lines = height;
    const int firstKept = w.topLeft.row + lines;
    if (w.topLeft.column == 0 && w.bottomRight.column == screenColumns - 1) {
        const auto rowStart = [this](int r) { return cells_.begin() + r * screenColumns; };
        // The target lies below the source here, so the copy runs from the end; going forwards
        // would overwrite rows not yet moved. The loop below descends for the same reason.
        std::copy_backward(rowStart(w.topLeft.row), rowStart(w.bottomRight.row + 1 - lines),
                           rowStart(w.bottomRight.row + 1));
    } else {
        for (int r = w.bottomRight.row; r >= firstKept; --r) copyRowPart(r - lines, r, w);
    }
    for (int r = w.topLeft.row; r < std::min(firstKept, w.bottomRight.row + 1); ++r) blankRowPart(r, w, attr);
}

void ScreenBuffer::writeCharAttr(std::uint8_t ch, std::uint8_t attr) {
    put(cursor_.row, cursor_.column, Cell{ch, attr});
}

bool ScreenBuffer::teletype(std::uint8_t ch) {
    switch (ch) {
    case '\r': cursor_.column = 0; return false;
    case '\b':
        if (cursor_.column > 0) --cursor_.column;
        return false;
    case 0x07: return true;
    case '\n': break;
    default:
        put(cursor_.row, cursor_.column, Cell{ch, at(cursor_.row, cursor_.column).attr});
        if (++cursor_.column < screenColumns) return false;
        cursor_.column = 0;
        break;
    }
    // Line feed, or a wrap past the last column: down one row, scrolling at the bottom
    // with the attribute of the cell under the cursor, as the BIOS does.
    if (cursor_.row < screenRows - 1) {
        ++cursor_.row;
    } else {
        // After a wrap the column is already 0, so the bottom row's first cell supplies the
        // attribute; after a line feed it is the cell at the unchanged column.
        scrollUp(1, at(cursor_.row, cursor_.column).attr, wholeScreen);
    }
    return false;
}

std::string ScreenBuffer::rowText(int row) const {
    std::string text;
    for (int column = 0; column < screenColumns; ++column) text += static_cast<char>(at(row, column).ch);
    // For an all-blank row the search gives npos, and npos + 1 is 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace platform
