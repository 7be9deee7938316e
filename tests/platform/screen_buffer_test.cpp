/*
 * Checks how ScreenBuffer scrolls windows, blanks the rows it frees, and keeps the cursor on the
 * screen. The scroll tests fill a row with a single letter, so the letter found afterwards tells
 * where the row came from. A blank row reads as an empty string, and its attribute has to be
 * checked through at().
 */
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

void writeRow(ScreenBuffer& s, int row, char ch) {
    for (int column = 0; column < screenColumns; ++column) s.put(row, column, Cell{static_cast<std::uint8_t>(ch), 0x07});
}

TEST(ScreenBuffer, ScrollUpMovesRowsAndBlanksWithTheGivenAttribute) {
    ScreenBuffer s;
    for (int row = 0; row < screenRows; ++row) writeRow(s, row, static_cast<char>('A' + row));
    // Both corners belong to the window, so rows 1 to 4 hold B to E. Two rows up puts D and E on
    // rows 1 and 2 and blanks rows 3 and 4.
    s.scrollUp(2, 0x70, Window{{1, 0}, {4, 79}});
    EXPECT_EQ(s.rowText(0), std::string(80, 'A'));
    EXPECT_EQ(s.rowText(1), std::string(80, 'D'));
    EXPECT_EQ(s.rowText(2), std::string(80, 'E'));
    EXPECT_EQ(s.rowText(3), "");
    EXPECT_EQ(s.at(4, 0).attr, 0x70);
    EXPECT_EQ(s.rowText(5), std::string(80, 'F'));
}

TEST(ScreenBuffer, ScrollDownAndBlankingStayInsideTheScreen) {
    ScreenBuffer s;
    writeRow(s, 0, 'X');
    s.scrollDown(1, 0x07, Window{{0, 0}, {99, 200}});  // window reaching past the screen
    EXPECT_EQ(s.rowText(0), "");
    EXPECT_EQ(s.rowText(1), std::string(80, 'X'));
    // A count of 0 blanks the whole window, as in the PC BIOS, rather than moving nothing.
    s.scrollUp(0, 0x07, wholeScreen);
    for (int row = 0; row < screenRows; ++row) EXPECT_EQ(s.rowText(row), "");
}

// A window narrower than the screen moves only its columns.
TEST(ScreenBuffer, ScrollingANarrowWindowLeavesTheColumnsBesideIt) {
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        ScreenBuffer s;
        for (int row = 0; row < 4; ++row) writeRow(s, row, static_cast<char>('A' + row));
        // Columns 10 to 12, three wide: 10 letters before them and 67 after make up the 80.
        const Window w{{0, 10}, {3, 12}};
        if (up) {
            s.scrollUp(1, 0x70, w);
        } else {
            s.scrollDown(1, 0x70, w);
        }
        const std::string a(10, 'A'), d(10, 'D'), tail(67, 'A');
        EXPECT_EQ(s.rowText(0), up ? a + "BBB" + tail : a + "   " + tail);
        EXPECT_EQ(s.rowText(3).substr(0, 14), up ? d + "   D" : d + "CCCD");
        EXPECT_EQ(s.at(up ? 3 : 0, 11).attr, 0x70);
        EXPECT_EQ(s.at(up ? 3 : 0, 13).attr, 0x07);
    }
}

TEST(ScreenBuffer, TeletypeWrapsAndScrollsAtTheBottom) {
    ScreenBuffer s;
    s.setCursor({24, 79});
    s.teletype('Z');
    EXPECT_EQ(s.cursor(), (Position{24, 0}));
    // The wrap past the last column scrolled the screen, taking the Z from row 24 to row 23.
    EXPECT_EQ(s.at(23, 79).ch, 'Z');
    EXPECT_TRUE(s.teletype(0x07));
    // Positions off the screen are brought to the nearest edge: 99 becomes 24 and -5 becomes 0.
    s.setCursor({99, -5});
    EXPECT_EQ(s.cursor(), (Position{24, 0}));
}

}  // namespace
}  // namespace platform
