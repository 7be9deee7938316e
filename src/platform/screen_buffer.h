// The PC's text screen as video memory held it: 80 x 25 cells of a code page
// 437 character and an attribute byte, plus the cursor. The BIOS video
// services work on it directly; saving the screen is copying it.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr std::uint8_t normalAttribute = 0x07;   // light grey on black
inline constexpr std::uint8_t reverseAttribute = 0x70;  // black on light grey

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = normalAttribute;
    bool operator==(const Cell&) const = default;
};

struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
};

// A rectangle of the screen, corners included, as the BIOS scroll calls take it.
struct Window {
    Position topLeft;
    Position bottomRight;
};

inline constexpr Window wholeScreen{{0, 0}, {screenRows - 1, screenColumns - 1}};

class ScreenBuffer {
public:
    // Cells outside the screen are never touched: reads give a blank, writes are dropped.
    [[nodiscard]] Cell at(int row, int column) const;
    void put(int row, int column, Cell cell);

    // The cells of one row, for code that works a row at a time (the
    // terminal emulator, the renderer). `row` must be on the screen.
    [[nodiscard]] std::span<Cell, screenColumns> row(int row) {
        assert(row >= 0 && row < screenRows);
        return std::span<Cell, screenColumns>(&cells_[static_cast<std::size_t>(row) * screenColumns],
                                              screenColumns);
    }
    [[nodiscard]] std::span<const Cell, screenColumns> row(int row) const {
        assert(row >= 0 && row < screenRows);
        return std::span<const Cell, screenColumns>(
            &cells_[static_cast<std::size_t>(row) * screenColumns], screenColumns);
    }

    [[nodiscard]] Position cursor() const { return cursor_; }
    // For a caller that keeps its cursor on the screen itself: no clamp.
    void placeCursor(Position p) {
        assert(p.row >= 0 && p.row < screenRows && p.column >= 0 && p.column < screenColumns);
        cursor_ = p;
    }
    // Clamps to the screen, as the BIOS keeps the cursor on its page.
    void setCursor(Position p) {
        cursor_.row = p.row < 0 ? 0 : p.row >= screenRows ? screenRows - 1 : p.row;
        cursor_.column = p.column < 0 ? 0 : p.column >= screenColumns ? screenColumns - 1 : p.column;
    }

    // BIOS scroll up / down (INT 10h 06h / 07h): lines 0 (or more than the
    // window holds) blanks the window; new lines get `attr`. The window is
    // clamped to the screen; the cursor does not move. A window of whole rows
    // moves its rows as blocks.
    void scrollUp(int lines, std::uint8_t attr, Window w);
    void scrollDown(int lines, std::uint8_t attr, Window w);

    // BIOS write character and attribute (INT 10h 09h, count 1): the cursor stays.
    void writeCharAttr(std::uint8_t ch, std::uint8_t attr);
    // BIOS teletype output (INT 10h 0Eh): CR, LF, BS and BEL act; other
    // characters take the cell's existing attribute and advance the cursor,
    // wrapping at column 79 and scrolling the whole screen at the bottom.
    // Returns true for BEL, which the caller sounds.
    bool teletype(std::uint8_t ch);

    // The characters of one row, trailing blanks removed (for tests and logs).
    [[nodiscard]] std::string rowText(int row) const;

    bool operator==(const ScreenBuffer&) const = default;

private:
    void copyRowPart(int from, int to, Window w);
    void blankRowPart(int row, Window w, std::uint8_t attr);

    std::array<Cell, screenRows * screenColumns> cells_{};
    Position cursor_{};
};

}  // namespace platform
