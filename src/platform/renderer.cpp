#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "platform/cp437.h"

namespace platform {
namespace {

// The PC's colour numbers (black, blue, green, cyan, red, magenta, brown,
// light grey) as ANSI colour numbers (black, red, green, yellow, blue, magenta,
// cyan, white).
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t defaultColours = 0x07;  // shown in the terminal's default colours
constexpr std::uint8_t reverseColours = 0x70;  // shown as the terminal's reverse video
constexpr std::uint8_t blinkBit = 0x80;
constexpr std::uint8_t brightBit = 0x08;

// Skipping over at most this many unchanged cells by writing them again is
// shorter than a cursor move.
constexpr int maxRewrittenGap = 3;

void appendNumber(std::string& out, int n) {
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    out.append(digits.data(), result.ptr);
}

// Where the terminal's cursor is and which attribute is in force, as far as
// the bytes written so far tell.
struct Pen {
    int row = 0;
    int column = 0;
    bool known = false;
    std::uint8_t attr = defaultColours;
};

class Painter {
public:
    Painter(const ScreenBuffer& now, Pen pen, std::string& out) : now_(now), pen_(pen), out_(out) {}

    void draw(int row, int column) {
        moveTo(row, column);
        put(now_.at(row, column));
    }

    void finish() {
        if (pen_.attr != defaultColours) setAttr(defaultColours);
        moveTo(now_.cursor().row, now_.cursor().column);
    }

private:
    void put(Cell cell) {
        if (cell.attr != pen_.attr) setAttr(cell.attr);
        appendCellUtf8(out_, cell.ch);
        // After the last column the cursor waits to wrap on some terminals and
        // stands beyond the screen on wider ones: only a full move is safe then.
        if (++pen_.column == screenColumns) pen_.known = false;
    }

    void setAttr(std::uint8_t attr) {
        appendSgr(out_, attr);
        pen_.attr = attr;
    }

    void moveTo(int row, int column) {
        if (pen_.known && pen_.row == row) {
            if (pen_.column == column) return;
            if (column > pen_.column && rewriteGap(row, column)) return;
            if (column == 0) {
                out_ += '\r';
            } else if (column > pen_.column) {
                cursorForward(column - pen_.column);
            } else {
                cursorPosition(row, column);
            }
        } else if (pen_.known && pen_.row + 1 == row && column == 0) {
            out_ += "\r\n";  // never on the last row, so the terminal cannot scroll
        } else {
            cursorPosition(row, column);
        }
        pen_ = Pen{row, column, true, pen_.attr};
    }

    // Writes the unchanged cells between the pen and `column` again when that
    // is shorter than a move and needs no attribute change.
    bool rewriteGap(int row, int column) {
        if (column - pen_.column > maxRewrittenGap) return false;
        for (int c = pen_.column; c < column; ++c)
            if (now_.at(row, c).attr != pen_.attr) return false;
        while (pen_.column < column) put(now_.at(row, pen_.column));
        return true;
    }

    void cursorForward(int n) {  // CUF
        out_ += "\x1b[";
        if (n > 1) appendNumber(out_, n);
        out_ += 'C';
    }

    void cursorPosition(int row, int column) {  // CUP
        out_ += "\x1b[";
        if (row > 0 || column > 0) appendNumber(out_, row + 1);
        if (column > 0) {
            out_ += ';';
            appendNumber(out_, column + 1);
        }
        out_ += 'H';
    }

    const ScreenBuffer& now_;
    Pen pen_;
    std::string& out_;
};

// NUL and the blank show alike; any other difference is visible.
bool looksAlike(Cell a, Cell b) {
    const auto shown = [](std::uint8_t ch) { return ch == 0x00 ? std::uint8_t{' '} : ch; };
    return a.attr == b.attr && shown(a.ch) == shown(b.ch);
}

static_assert(screenRows <= 32, "a row is a bit of renderChanges' result");

// Whole rows compare as bytes: this runs at every wait, for every row.
static_assert(std::has_unique_object_representations_v<Cell>);
bool sameRow(std::span<const Cell, screenColumns> a, std::span<const Cell, screenColumns> b) {
    return std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

// renderScreen; gives bit n set when row n of `now` is not the same, cell
// for cell, as that of the screen drawn against (drawn or not).
std::uint32_t renderChanges(const ScreenBuffer* previous, const ScreenBuffer& now,
                            std::string& out) {
    // A full draw is a diff against the blank screen the clear leaves behind.
    static const ScreenBuffer blank;
    Pen pen{previous ? previous->cursor().row : 0, previous ? previous->cursor().column : 0, true,
            defaultColours};
    if (!previous) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        previous = &blank;
    }
    Painter painter(now, pen, out);
    std::uint32_t changed = 0;
    for (int row = 0; row < screenRows; ++row) {
        const auto before = previous->row(row);
        const auto after = now.row(row);
        if (sameRow(before, after)) continue;
        changed |= std::uint32_t{1} << row;
        for (int column = 0; column < screenColumns; ++column) {
            const auto c = static_cast<std::size_t>(column);
            if (!looksAlike(before[c], after[c])) painter.draw(row, column);
        }
    }
    painter.finish();
    return changed;
}

}  // namespace

void appendSgr(std::string& out, std::uint8_t attr) {
    out += "\x1b[0";
    if (attr & blinkBit) out += ";5";
    const std::uint8_t colours = attr & ~blinkBit;
    if (colours == reverseColours) {
        out += ";7";
    } else if (colours != defaultColours) {
        out += ';';
        appendNumber(out, ((attr & brightBit) ? 90 : 30) + ansiColour[attr & 0x07]);
        out += ';';
        appendNumber(out, 40 + ansiColour[(attr >> 4) & 0x07]);
    }
    out += 'm';
}

void renderScreen(const ScreenBuffer* previous, const ScreenBuffer& now, std::string& out) {
    (void)renderChanges(previous, now, out);
}

void DrawnScreen::draw(const ScreenBuffer& now, std::string& out) {
    const std::uint32_t changed = renderChanges(known_ ? &shown_ : nullptr, now, out);
    if (!known_) {
        shown_ = now;
        known_ = true;
        return;
    }
    for (int row = 0; row < screenRows; ++row) {
        if ((changed & (std::uint32_t{1} << row)) == 0) continue;
        const auto cells = now.row(row);
        std::copy(cells.begin(), cells.end(), shown_.row(row).begin());
    }
    shown_.setCursor(now.cursor());
}

}  // namespace platform
