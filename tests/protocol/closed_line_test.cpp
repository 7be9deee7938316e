// A transfer on a line that has closed, or on a port without one, through
// the whole program and its serial driver: the transfer screen says why it
// failed and keeps its rows. The commands without a transfer screen end at
// once and say why on lines of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/machine_fixture.h"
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

constexpr std::string_view closedNotice = "?Communications line closed on COM1";

// A line that closes while the transfer waits for its partner: the transfer
// ends at once and names it on the error line; the notice that the line
// closed is written on no row of the screen, but below it once it is left.
TEST(ClosedLine, ALineThatClosesDuringATransferIsNamedOnItsErrorLineAndBelowTheScreen) {
    struct Case {
        std::string_view command;
        std::string_view state;  // the status row
    };
    const Case cases[] = {
        {"send a.txt\r", "             Sending: Failed"},
        {"receive\r", "           Receiving: Failed"},
        {"get a.txt\r", ""},  // failed before it began: no status
    };
    // The labels' rows as the prompt's line end leaves them, one row up.
    const std::pair<int, std::string_view> labels[] = {
        {0, "           File name:"},
        {1, "  KBytes transferred:"},
        {5, "   Number of packets:"},
        {6, "   Number of retries:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command));
        SessionFixture f;
        f.driveA.write("a.txt", "hi");
        std::vector<std::string> rows;
        f.type(c.command).then([&] { f.peer->hangUp(); }).then([&] {
            for (int r = 0; r <= 24; ++r) rows.push_back(f.row(r));
        });
        f.run();
        ASSERT_EQ(rows.size(), 25u);
        for (const auto& [r, label] : labels) EXPECT_TRUE(rows[r].starts_with(label)) << rows[r];
        EXPECT_EQ(rows[3], c.state);
        EXPECT_EQ(rows[7], "          Last error: " + std::string(closedNotice));
        EXPECT_EQ(rows[8], "        Last warning: None");
        EXPECT_EQ(rows[23], closedNotice);
        EXPECT_EQ(rows[24], "Tolvex-MS>");
    }
}

// The rows of the screen that are not blank, top to bottom.
std::vector<std::string> shownRows(const SessionFixture& f) {
    std::vector<std::string> rows;
    for (int r = 0; r <= 24; ++r)
        if (!f.row(r).empty()) rows.push_back(f.row(r));
    return rows;
}

// RECEIVE to the screen, the server and the commands to a server, on a line
// that closed before, one that closes while they wait, and a port without a
// line: each ends at once (were one still waiting, the look after it would
// find no prompt, and the Ctrl-C typed next would end it), says why, and
// then what the command itself says when its packet cannot go.
TEST(ClosedLine, CommandsWithoutATransferScreenEndAtOnceAndSayWhy) {
    enum class Line : std::uint8_t { closedBefore, closesWhileWaiting, none };
    struct State {
        std::string_view name;
        Line line;
        std::string_view notice;
    };
    const State states[] = {
        {"closed before", Line::closedBefore, closedNotice},
        {"closes while waiting", Line::closesWhileWaiting, closedNotice},
        {"no line", Line::none, "?There is no line on COM2"},
    };
    struct Command {
        std::string_view typed;
        std::string_view first;  // the row before the notice
        std::string_view failure;  // after the notice; empty: none
    };
    const Command commands[] = {
        {"set destination screen\rreceive\r", "Tolvex-MS>receive", ""},
        {"set timer off\rserver\r", "Entering server mode", ""},
        {"finish\r", "Tolvex-MS>finish", "?Unable to tell host that session is finished"},
        {"bye\r", "Tolvex-MS>bye", "?Unable to tell host to logout"},
        {"remote directory\r", "Tolvex-MS>remote directory",
         "?Unable to tell host to execute command"},
    };
    for (const State& s : states) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(s.name) + ", " + std::string(c.typed));
            SessionFixture f;
            if (s.line == Line::closedBefore) f.then([&] { f.peer->hangUp(); });
            if (s.line == Line::none) f.type("set port 2\r");
            f.type(c.typed);
            if (s.line == Line::closesWhileWaiting) f.then([&] { f.peer->hangUp(); });
            std::vector<std::string> rows;
            f.then([&] { rows = shownRows(f); }).type("\x03");
            f.run();
            std::vector<std::string> expected{std::string(c.first), std::string(s.notice)};
            if (!c.failure.empty()) expected.emplace_back(c.failure);
            expected.emplace_back("Tolvex-MS>");
            ASSERT_GE(rows.size(), expected.size());
            EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                               rows.end()),
                      expected);
        }
    }
}

// A line that closes during a transfer the server serves ends server mode
// there, saying so once: not again for a next command awaited on it. (Were
// it still serving, the look would find no prompt.)
TEST(ClosedLine, ALineThatClosesDuringAServedTransferEndsServerModeSayingSoOnce) {
    SessionFixture f;
    f.type("server\r")
        .hostSends(testing::frame('S', 0, testing::initField))
        .hostSends(testing::frame('F', 1, "A.TXT"))
        .then([&] { f.peer->hangUp(); });
    std::vector<std::string> rows;
    f.then([&] { rows = shownRows(f); }).type("\x03");
    f.run();
    // The screen is cleared with the cursor where it was, and a retry is
    // counted on it as in any transfer: the rows' order is not the point.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(closedNotice)), 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Tolvex-MS>"), 1);
    EXPECT_FALSE(f.driveA.exists("a.txt"));  // the incomplete file is discarded
}

}  // namespace
}  // namespace protocol
