// A transfer on a line that has closed, or on a port without one, through
// the whole program and its serial driver: the transfer screen says why it
// failed and keeps its rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/session_fixture.h"

namespace protocol {
namespace {

using terminal::SessionFixture;

// A line that has closed, and a port that has none: a transfer says why it
// failed on the error line at once, and keeps its rows.
TEST(ClosedLine, ATransferSaysSoOnItsScreenWithEveryRowInPlace) {
    struct Case {
        std::string_view setup;  // typed before the command; empty: COM1's line hangs up
        std::string_view error;
    };
    const Case cases[] = {
        {"", "?Communications line closed on COM1"},
        {"set port 2\r", "?There is no line on COM2"},
    };
    for (const Case& c : cases) {
        for (const std::string_view command : {"send a.txt\r", "receive\r", "get a.txt\r"}) {
            SCOPED_TRACE(std::string(c.error) + ", " + std::string(command));
            SessionFixture f;
            f.driveA.write("a.txt", "hi");
            std::vector<std::string> rows;
            if (c.setup.empty())
                f.then([&] { f.peer->hangUp(); });
            else
                f.type(c.setup);
            f.type(command).then([&] {
                for (int r = 0; r <= 24; ++r) rows.push_back(f.row(r));
            });
            f.run();
            ASSERT_EQ(rows.size(), 25u);
            // The prompt's line end moved the screen up one row, as after every transfer.
            EXPECT_EQ(rows[0].substr(0, 21), "           File name:");
            EXPECT_EQ(rows[7], "          Last error: " + std::string(c.error));
            EXPECT_EQ(rows[8], "        Last warning: None");
            EXPECT_EQ(rows[23], "");
            EXPECT_EQ(rows[24], "Tolvex-MS>");
            EXPECT_EQ(f.peer->heard, "");  // nothing went out on COM1 either
        }
    }
}

}  // namespace
}  // namespace protocol
