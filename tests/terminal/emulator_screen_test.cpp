// The screen operations on their own: each changes only the cells it
// names, moves whole rows or row spans, and blanks with the attribute given.
#include "terminal/emulator_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/emulator_state.h"

namespace terminal {
namespace {

using platform::Cell;
using platform::ScreenBuffer;

// Row r holds the letter 'A' + r in every column, and row 24 "mode".
ScreenBuffer lettered() {
    ScreenBuffer s;
    for (int r = 0; r <= lastHostRow; ++r)
        for (Cell& c : s.row(r)) c = {static_cast<std::uint8_t>('A' + r), 0x07};
    for (int c = 0; c < 4; ++c) s.row(24)[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>("mode"[c]), 0x70};
    return s;
}

std::string column0(const ScreenBuffer& s) {
    std::string letters;
    for (int r = 0; r <= lastHostRow; ++r) letters += static_cast<char>(s.at(r, 0).ch == ' ' ? '.' : s.at(r, 0).ch);
    return letters;
}

TEST(ScreenOperations, ScrollsMoveRowsInsideTheirBoundsOnly) {
    ScreenBuffer s = lettered();
    screen_ops::scrollUp(s, 2, 5, 1, 0x17);
    EXPECT_EQ(column0(s), "ABDEF.GHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(s.at(5, 79), (Cell{' ', 0x17}));
    screen_ops::scrollDown(s, 0, 23, 2, 0x07);
    EXPECT_EQ(column0(s), "..ABDEF.GHIJKLMNOPQRSTUV");
    screen_ops::scrollUp(s, 20, 23, 99, 0x07);  // more than the rows: all blank
    EXPECT_EQ(column0(s), "..ABDEF.GHIJKLMNOPQR....");
    EXPECT_EQ(s.rowText(24), "mode");
}

TEST(ScreenOperations, CharactersMoveWithinTheirRow) {
    ScreenBuffer s;
    for (int c = 0; c < 80; ++c) s.row(3)[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>('0' + c % 10), 0x07};
    screen_ops::insertCells(s, {3, 2}, 3, 0x70);
    EXPECT_EQ(s.rowText(3).substr(0, 10), "01   23456");
    EXPECT_EQ(s.at(3, 79).ch, '6');  // 7, 8, 9 of the last ten went out
    EXPECT_EQ(s.at(3, 2).attr, 0x70);
    screen_ops::deleteCells(s, {3, 1}, 4, 0x07);
    EXPECT_EQ(s.rowText(3).substr(0, 6), "023456");
    EXPECT_EQ(s.at(3, 76).ch, ' ');
    screen_ops::insertCells(s, {3, 78}, 999, 0x07);
    screen_ops::deleteCells(s, {3, 0}, 999, 0x07);
    EXPECT_EQ(s.rowText(3), "");
    EXPECT_EQ(s.rowText(2), "");
    EXPECT_EQ(s.rowText(4), "");
}

TEST(ScreenOperations, ErasesAndTheWholeScreenChanges) {
    ScreenBuffer s = lettered();
    screen_ops::eraseInRow(s, 1, 3, 5, 0x07);
    EXPECT_EQ(s.rowText(1).substr(0, 7), "BBB   B");
    screen_ops::eraseRows(s, 4, 3, 0x07);  // none
    EXPECT_EQ(s.at(3, 0).ch, 'D');
    screen_ops::eraseRows(s, 22, 23, 0x07);
    EXPECT_EQ(column0(s), "ABCDEFGHIJKLMNOPQRSTUV..");
    screen_ops::swapHostColours(s);
    EXPECT_EQ(s.at(0, 0).attr, 0x70);
    EXPECT_EQ(s.at(24, 0).attr, 0x70);  // the mode line as it was
    screen_ops::fillHostRows(s, {'E', 0x07});
    EXPECT_EQ(column0(s), std::string(24, 'E'));
    EXPECT_EQ(s.rowText(24), "mode");
}

}  // namespace
}  // namespace terminal
