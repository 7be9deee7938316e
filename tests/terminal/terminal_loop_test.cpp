// The terminal loop over a whole Program: entering afresh or with the saved
// screen, the port it runs on, and how it shares its time between the line
// and the keyboard.
#include <gtest/gtest.h>

#include "platform/serial_bus.h"
#include "terminal/session_fixture.h"

namespace terminal {
namespace {

const std::string noScript = "No Auto dialup script file found.";
const std::string modeLine1 =
    "Esc chr: ^], Port: 1, Speed: 9600, Parity: None, Echo: Rem, Type ^]? for Help";

struct Look {
    std::string row0, row1, row24;
    platform::Position cursor;
    bool operator==(const Look&) const = default;
};

void PrintTo(const Look& l, std::ostream* os) {
    *os << "{" << l.row0 << " | " << l.row1 << " | " << l.row24 << " | " << l.cursor.row << ","
        << l.cursor.column << "}";
}

// Turns that also note the screen as it is when the program next waits.
struct LookingFixture : SessionFixture {
    std::vector<Look> looks;
    LookingFixture& look() {
        then([this] { looks.push_back({row(0), row(1), row(24), platform.videoReadCursor()}); });
        return *this;
    }
    LookingFixture& type(std::string_view keys) {
        SessionFixture::type(keys);
        return *this;
    }
    LookingFixture& hostSends(std::string bytes) {
        SessionFixture::hostSends(std::move(bytes));
        return *this;
    }
    LookingFixture& press(platform::KeyEvent key) {
        SessionFixture::press(key);
        return *this;
    }
};

TEST(TerminalLoop, TheSecondConnectShowsTheScreenAsItWasLeft) {
    LookingFixture f;
    f.type("connect\r").hostSends("abc").look().type(escapeThen("c"));
    f.type("connect\r").look().hostSends("d").look().type(escapeThen("c"));
    f.run();
    const std::vector<Look> expected = {
        {noScript, "abc", modeLine1, {1, 3}},
        {noScript, "abc", modeLine1, {1, 3}},
        {noScript, "abcd", modeLine1, {1, 4}},
    };
    EXPECT_EQ(f.looks, expected);
}

TEST(TerminalLoop, AnotherPortStartsAfreshWithTheDialScript) {
    LookingFixture f;
    f.type("connect\r").hostSends("abc").type(escapeThen("c"));
    f.type("set port 2\rconnect\r").look().type(escapeThen("c"));
    f.type("connect\r").look().type(escapeThen("c"));
    f.type("set port 1\rconnect\r").look().type(escapeThen("c"));
    f.run();
    // COM2 has no line, so no speed is known for it.
    const std::string modeLine2 =
        "Esc chr: ^], Port: 2, Speed: Unk , Parity: None, Echo: Rem, Type ^]? for Help";
    // Each entry on COM2 says so on a row of its own: the cursor ends the notice.
    const int noticeEnd = static_cast<int>(platform::noLineNotice(2).size());
    const std::vector<Look> expected = {
        {noScript, "", modeLine2, {2, noticeEnd}},
        {noScript, "", modeLine2, {3, noticeEnd}},  // the same port again: restored
        {noScript, "", modeLine1, {1, 0}},          // back on COM1 is a change too
    };
    EXPECT_EQ(f.looks, expected);
}

TEST(TerminalLoop, ThePortsOwnSettingsFollowIt) {
    LookingFixture f;
    f.type("set port 2\rset local-echo on\rset mode-line off\rset port 1\rconnect\r").look();
    f.type(escapeThen("cset port 2\rconnect\r")).look().type("a" + escapeThen("c"));
    f.run();
    EXPECT_EQ(f.looks.at(0).row24, modeLine1);
    EXPECT_EQ(f.looks.at(1).row24, "");  // COM2's mode line is off
    EXPECT_EQ(f.row(24), "");
    // COM2 echoes locally, after the notice that it has no line; nothing
    // reaches the host of COM1.
    EXPECT_EQ(f.program.terminal().terminal().savedScreen().cells.rowText(2),
              platform::noLineNotice(2) + "a");
    EXPECT_EQ(f.peer->heard, "");
}

TEST(TerminalLoop, AFastHostIsShownBeforeTheLoopWaitsAndKeysGoInBetween) {
    SessionFixture f;
    f.type("set local-echo on\rlog cap.txt\rconnect\r");
    // 1500 characters wait in the ring when the key is typed.
    f.host.addTurn({[&f] { f.peer->sendToProgram(std::string(1500, 'x')); }, keysOf("k")});
    f.type(escapeThen("cclose\r"));
    f.run();
    EXPECT_EQ(f.driveA.read("cap.txt"), std::string(lineCharsPerPass, 'x') + "k" +
                                            std::string(1500 - lineCharsPerPass, 'x') + "\x1a");
    EXPECT_EQ(f.peer->heard, "k");
}

TEST(TerminalLoop, TheEscapeCharacterLeavesWhileTheHelpScreenShows) {
    LookingFixture f;
    f.type("connect\r")
        .hostSends("abc")
        .press(platform::KeyEvent{0, 0x23, platform::shiftAlt})
        .look();
    f.type(escapeThen("cconnect\r")).look().type("x").look().type("y" + escapeThen("c"));
    f.run();
    ASSERT_EQ(f.looks.size(), 3u);
    EXPECT_EQ(f.looks[0].row0, "                     ZELK VT102 Emulator HELP Screen");
    // The help screen was what got saved; the first key puts it back again.
    EXPECT_EQ(f.looks[1].row0, f.looks[0].row0);
    EXPECT_EQ(f.looks[2].row0, f.looks[0].row0);
    EXPECT_EQ(f.peer->heard, "y");
}

}  // namespace
}  // namespace terminal
