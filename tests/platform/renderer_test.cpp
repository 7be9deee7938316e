/*
 * Checks the bytes that turn one screen into the next, both against exact strings and by playing
 * them into a model terminal. A null previous buffer asks for a full draw, while DrawnScreen
 * remembers the last draw itself and must give the same bytes as an explicit pair of buffers. The
 * model decodes the bytes into glyphs, attributes and a cursor, so a short but wrong move shows up
 * as a differing cell. It is kept from draw to draw, because a partial draw is right only on top
 * of what the earlier ones left.
 */
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

std::string render(const ScreenBuffer* previous, const ScreenBuffer& now) {
    std::string out;
    renderScreen(previous, now, out);
    return out;
}

void write(ScreenBuffer& s, int row, int column, std::string_view text, std::uint8_t attr = 0x07) {
    for (const char c : text) s.put(row, column++, Cell{static_cast<std::uint8_t>(c), attr});
}

// A terminal that understands just what the renderer may send (CUP, CUF, ED,
// SGR, CR, LF, UTF-8) and fails on anything else, on a write past the last
// column, and on a line feed that would scroll.
class ModelTerminal {
public:
    // The default attribute "stale" can never equal real SGR parameters, so a cell that the first
    // full draw failed to reach is found.
    struct ModelCell {
        char32_t glyph = 'Z';
        std::string sgr = "stale";
        bool operator==(const ModelCell&) const = default;
    };

    // Each step returns the index after what it used up, hence no increment here. Nothing partial
    // is kept between calls, so a feed must end on a whole character or sequence.
    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

    // The screen as the user sees it equals `s`, cursor included.
    void expectShows(const ScreenBuffer& s) const {
        for (int row = 0; row < screenRows; ++row)
            for (int column = 0; column < screenColumns; ++column) {
                const Cell c = s.at(row, column);
                const ModelCell expected{cp437Glyph(c.ch), sgrParameters(c.attr)};
                // The first wrong cell ends the comparison, rather than up to 2000 failures being
                // printed. An ASSERT leaves only this function, so the callers wrap the call in
                // ASSERT_NO_FATAL_FAILURE.
                ASSERT_EQ(cells_[index(row, column)], expected)
                    << "row " << row << " column " << column;
            }
        EXPECT_EQ(row_, s.cursor().row);
        EXPECT_EQ(column_, s.cursor().column);
    }

    // Uses the renderer's own appendSgr, so the model proves that the right attribute is in force
    // at each cell, not that its colours are right; PcColoursMapToTheAnsiOrder checks those. For
    // 1Eh it gives "0;93;44".
    static std::string sgrParameters(std::uint8_t attr) {
        std::string sgr;
        appendSgr(sgr, attr);
        return sgr.substr(2, sgr.size() - 3);  // between ESC [ and m
    }

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>(row * screenColumns + column);
    }

    std::size_t step(std::string_view b, std::size_t i) {
        const auto c = static_cast<std::uint8_t>(b[i]);
        if (c == 0x1b) return sequence(b, i);
        if (c == '\r') {
            column_ = 0;
            pendingWrap_ = false;
            return i + 1;
        }
        if (c == '\n') {
            EXPECT_LT(row_, screenRows - 1) << "line feed scrolls";
            ++row_;
            pendingWrap_ = false;
            return i + 1;
        }
        EXPECT_GE(c, 0x20) << "control character " << int(c);
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte. For E2 95 94 the length is 3 and the mask 0Fh,
        // leaving 2; adding six bits from each of the other two bytes gives 2554h.
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(b[i + k]) & 0x3F);
        put(cp);
        return i + length;
    }

    void put(char32_t cp) {
        EXPECT_FALSE(pendingWrap_) << "character written past the last column";
        cells_[index(row_, column_)] = ModelCell{cp, sgr_};
        // After a character in the last column the cursor stays there and the wrap is only
        // pending. A move, CR or LF clears it; another character would wrap, which put reports as
        // a failure.
        if (column_ == screenColumns - 1) {
            pendingWrap_ = true;
        } else {
            ++column_;
        }
    }

    // Reads one sequence from its ESC at i and returns the index after its final byte. For ESC
    // [4;80H the scan stops at H, params is "4;80", and the cursor goes to row 3, column 79.
    std::size_t sequence(std::string_view b, std::size_t i) {
        EXPECT_EQ(b.at(i + 1), '[');
        std::size_t j = i + 2;
        while (b.at(j) >= 0x20 && b.at(j) <= 0x3F) ++j;
        const std::string params(b.substr(i + 2, j - i - 2));
        const std::vector<int> n = numbers(params);
        switch (b.at(j)) {
        case 'H':  // CUP
            // Positions count from 1, and a missing or zero parameter means 1: ESC [H is the top
            // left corner and ESC [5H the start of row 4.
            row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
            column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
            pendingWrap_ = false;
            break;
        case 'C':  // CUF
            column_ = std::min(column_ + (n.empty() || n[0] == 0 ? 1 : n[0]), screenColumns - 1);
            pendingWrap_ = false;
            break;
        case 'J':  // ED
            EXPECT_EQ(params, "2");
            // Clearing fills with the attribute in force and leaves the cursor alone, so a full
            // draw has to reset the attribute before it clears.
            for (auto& cell : cells_) cell = ModelCell{' ', sgr_};
            break;
        // The new parameters replace the old ones instead of adding to them, which fits because
        // the renderer's sequences begin with the reset 0.
        case 'm': sgr_ = params.empty() ? "0" : params; break;  // SGR
        default: ADD_FAILURE() << "unexpected sequence " << b.substr(i + 1, j - i);
        }
        return j + 1;
    }

    // Splits at semicolons: "4;80" gives 4 and 80, an empty field gives 0, and an empty string
    // gives no numbers at all.
    static std::vector<int> numbers(const std::string& params) {
        std::vector<int> n;
        int v = 0;
        for (const char c : params) {
            if (c == ';') {
                n.push_back(v);
                v = 0;
            } else {
                v = v * 10 + (c - '0');
            }
        }
        if (!params.empty()) n.push_back(v);
        return n;
    }

    std::array<ModelCell, screenRows * screenColumns> cells_{};
    // A stray cursor and a stale attribute at the start make a full draw fail if it takes either
    // for granted.
    int row_ = 7;
    int column_ = 33;
    bool pendingWrap_ = false;
    std::string sgr_ = "stale";
};

struct DiffCase {
    std::string_view name;
    std::vector<Position> cells;  // each becomes 'X'
    Position cursor;
    std::string_view expected;
};

TEST(Renderer, WritesOnlyChangedCellsWithShortMoves) {
    // The shorter output wins. Two unchanged blanks cost two bytes against four for ESC [2C, so
    // they are written again; nine blanks cost more than the four bytes of ESC [9C, so they are
    // skipped.
    const DiffCase cases[] = {
        {"nothing changed", {}, {0, 0}, ""},
        {"only the cursor moved", {}, {4, 9}, "\x1b[5;10H"},
        {"one cell: one move and the character", {{10, 40}}, {0, 0}, "\x1b[11;41HX\x1b[H"},
        {"text where the cursor is", {{0, 0}, {0, 1}}, {0, 2}, "XX"},
        {"a short gap is written again", {{0, 0}, {0, 3}}, {0, 4}, "X  X"},
        {"a longer gap is skipped", {{0, 0}, {0, 10}}, {0, 11}, "X\x1b[9CX"},
        {"the next row's start", {{0, 5}, {1, 0}}, {1, 1}, "\x1b[5CX\r\nX"},
        {"after the last column a full move", {{3, 79}, {4, 0}}, {4, 1}, "\x1b[4;80HX\x1b[5HX"},
        {"back to column 0", {{2, 0}}, {2, 0}, "\x1b[3HX\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenBuffer before;
        ScreenBuffer after;
        for (const Position p : c.cells) after.put(p.row, p.column, Cell{'X', 0x07});
        after.setCursor(c.cursor);
        EXPECT_EQ(render(&before, after), c.expected);
    }
}

TEST(Renderer, FullDrawClearsAndSkipsBlanks) {
    ScreenBuffer s;
    EXPECT_EQ(render(nullptr, s), "\x1b[0m\x1b[H\x1b[2J");
    write(s, 2, 10, "Tolvex");
    s.setCursor({2, 16});
    // Row 2, column 10 is sent as 3;11. The text itself leaves the cursor at column 16, where it
    // belongs, so no last move follows.
    EXPECT_EQ(render(nullptr, s), "\x1b[0m\x1b[H\x1b[2J\x1b[3;11HTolvex");
}

TEST(Renderer, AttributesBecomeSgrAndAreResetAtTheEnd) {
    ScreenBuffer s;
    write(s, 0, 0, "ab", 0x1E);
    write(s, 0, 2, "c", 0x70);
    s.setCursor({0, 3});
    const ScreenBuffer blank;
    // One sequence serves the whole run "ab". The closing reset matters to the next draw, which
    // writes normal cells without sending any attribute first.
    EXPECT_EQ(render(&blank, s), "\x1b[0;93;44mab\x1b[0;7mc\x1b[0m");
}

TEST(Renderer, PcColoursMapToTheAnsiOrder) {
    struct SgrCase {
        std::uint8_t attr;
        std::string_view sgr;
    };
    // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so blue 1 becomes 34
    // and red 4 becomes 31. In 4Eh the foreground Eh is bright 6, which turns into 93, and the
    // background 4 into 41. Bit 7 is blink, sent as 5.
    constexpr SgrCase cases[] = {
        {0x07, "\x1b[0m"},          // normal: the terminal's defaults
        {0x70, "\x1b[0;7m"},        // reverse: the terminal's reverse video
        {0x01, "\x1b[0;34;40m"},    // blue
        {0x02, "\x1b[0;32;40m"},    // green
        {0x03, "\x1b[0;36;40m"},    // cyan
        {0x04, "\x1b[0;31;40m"},    // red
        {0x05, "\x1b[0;35;40m"},    // magenta
        {0x06, "\x1b[0;33;40m"},    // brown
        {0x0F, "\x1b[0;97;40m"},    // bright white
        {0x4E, "\x1b[0;93;41m"},    // yellow on red
        {0x87, "\x1b[0;5m"},        // blinking normal
        {0xF0, "\x1b[0;5;7m"},      // blinking reverse
        {0x9C, "\x1b[0;5;91;44m"},  // blinking light red on blue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        std::string out;
        appendSgr(out, c.attr);
        EXPECT_EQ(out, c.sgr);
    }
}

TEST(Renderer, Cp437GlyphsGoOutAsUtf8) {
    ScreenBuffer s;
    const std::uint8_t box[] = {0xC9, 0xCD, 0xBB, 0x01, 0x00};
    for (int i = 0; i < 5; ++i) s.put(0, i, Cell{box[i], 0x07});
    s.setCursor({0, 5});
    const ScreenBuffer blank;
    // The NUL cell looks like the blank before it, so it is written only to
    // step the cursor on, which is shorter than a move.
    EXPECT_EQ(render(&blank, s), "\u2554\u2550\u2557\u263A ");
}

// Random edits, drawn one after another into the model terminal as the host
// draws them: what the user sees must always be the screen buffer.
TEST(Renderer, ModelTerminalAlwaysShowsTheScreenBuffer) {
    // The fixed seed gives the same edits in each run, so a failing step can be repeated. The
    // plain remainder in pick keeps that true across standard libraries, whose distributions may
    // differ.
    std::mt19937 random(437);
    const auto pick = [&random](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    constexpr std::array<std::uint8_t, 7> attrs = {0x07, 0x07, 0x70, 0x1E, 0x0F, 0x87, 0x4F};
    ModelTerminal terminal;
    DrawnScreen drawn;
    ScreenBuffer now;
    write(now, 0, 0, "start");
    std::string bytes;
    drawn.draw(now, bytes);
    terminal.feed(bytes);
    ASSERT_NO_FATAL_FAILURE(terminal.expectShows(now));
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        // Every step ends in a draw, so this copy is also the screen that drawn last sent.
        const ScreenBuffer before = now;
        bool full = false;
        switch (pick(5)) {
        case 0:
            for (int k = pick(6); k >= 0; --k)
                now.put(pick(screenRows), pick(screenColumns),
                        Cell{static_cast<std::uint8_t>(pick(256)),
                             attrs[static_cast<std::size_t>(pick(7))]});
            break;
        case 1: {
            const int row = pick(screenRows);
            // Filling through to column 79 brings up the pending wrap, after which the renderer
            // may not simply write on.
            for (int column = pick(screenColumns); column < screenColumns; ++column)
                now.put(row, column, Cell{static_cast<std::uint8_t>('a' + pick(26)), attrs[0]});
            break;
        }
        case 2: now.scrollUp(1, attrs[static_cast<std::size_t>(pick(7))], wholeScreen); break;
        case 3:
            // One time in four the next draw is a full one over a terminal that still shows the
            // old screen; otherwise nothing changes and the draw must be empty.
            full = pick(4) == 0;
            if (full) drawn.forget();
            break;
        default: now.setCursor({pick(screenRows), pick(screenColumns)}); break;
        }
        bytes.clear();
        drawn.draw(now, bytes);
        // What it keeps of the last draw is exactly what was drawn.
        EXPECT_EQ(bytes, full ? render(nullptr, now) : render(&before, now));
        if (before == now && !full) {
            EXPECT_EQ(bytes, "");  // equal buffers draw nothing
        }
        terminal.feed(bytes);
        ASSERT_NO_FATAL_FAILURE(terminal.expectShows(now));
    }
}

}  // namespace
}  // namespace platform
