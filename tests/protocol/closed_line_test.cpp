// A transfer on a line that has closed, through the whole program and its
// serial driver: the transfer screen says why it failed and keeps its rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/session_fixture.h"

namespace protocol {
namespace {

using terminal::SessionFixture;

TEST(ClosedLine, ATransferSaysSoOnItsScreenWithEveryRowInPlace) {
    for (const std::string_view command : {"send a.txt\r", "receive\r", "get a.txt\r"}) {
        SCOPED_TRACE(command);
        SessionFixture f;
        f.driveA.write("a.txt", "hi");
        std::vector<std::string> rows;
        f.then([&] { f.peer->hangUp(); })
            .type(command)
            .then([&] {
                for (int r = 0; r <= 24; ++r) rows.push_back(f.row(r));
            });
        f.run();
        ASSERT_EQ(rows.size(), 25u);
        // The prompt's line end moved the screen up one row, as after every transfer.
        EXPECT_EQ(rows[0].substr(0, 21), "           File name:");
        EXPECT_EQ(rows[7], "          Last error: ?Communications line closed on COM1");
        EXPECT_EQ(rows[8], "        Last warning: None");
        EXPECT_EQ(rows[23], "");
        EXPECT_EQ(rows[24], "Tolvex-MS>");
    }
}

}  // namespace
}  // namespace protocol
