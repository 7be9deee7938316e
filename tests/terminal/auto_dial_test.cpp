// The auto-dial script "&PHONE.SPT", run by the first CONNECT, over a whole
// Program with a scripted host.
#include <gtest/gtest.h>

#include <optional>

#include "terminal/session_fixture.h"

namespace terminal {
namespace {

using Reply = std::pair<std::string, std::string>;

// One turn while the script runs (it waits), or after it.
struct Step {
    bool fromHost;
    std::string bytes;
};

struct DialCase {
    std::string_view name;
    // An empty string is a file of no bytes, which still starts the script; nullopt leaves the
    // drive without one.
    std::optional<std::string> script;  // none: no file
    std::vector<Reply> replies;         // the host's answers to what it hears
    std::vector<Step> steps;
    std::string heard;  // what the host got
    std::string shown;  // what the console showed before the mode line
    // One entry for each pause the script makes, so a single D gives {100}.
    std::vector<int> pauses;
};

const std::string started = "Start Auto Dial-up...\r\n";
const std::string noScript = "No Auto dialup script file found. \r\n";

// In the dial case [ goes out as CR, the host hears AT and CR and answers OK; the K ends the wait,
// so the script's output stops at OK and the D pauses once. W takes the character right after its
// quote and needs no closing one. The byte 0xCB without bit 7 is 0x4B, K. The last two cases sit
// on the size limit: 998 spaces and D make 999 bytes and run, one space more makes 1000 and counts
// as no file.
const DialCase dialCases[] = {
    {"no script", std::nullopt, {}, {}, "", noScript, {}},
    {"an empty script", "", {}, {}, "", started, {}},
    {"dial, wait for the modem's K, pause",
     R"(O "AT[" W "K D)",
     {{"AT\r", "OK\r\n"}},
     {},
     "AT\r",
     started + "AT\rWAIT FOR CHAR: K\r\nOK",
     {100}},
    {"] sends LF and @ Ctrl-E",
     R"(O "x]y@")",
     {},
     {},
     "x\ny\x05",
     started + "x\ny",
     {}},  // Ctrl-E (ENQ) is not shown
    {"D in a word pauses and O in a word sends",
     R"(Dial Only "hi")",
     {},
     {},
     "hi",
     started + "hi",
     {100}},
    {"lower-case letters are no commands", R"(o "x" d w "y)", {}, {}, "", started, {}},
    {"W without a quote ends the script", R"(O "a" W)", {}, {}, "a", started + "a", {}},
    {"an unfinished text is sent to the end", R"(O "abc)", {}, {}, "abc", started + "abc", {}},
    {"the character after the awaited one is read on",
     R"(W "K"O "z")",
     {},
     {{true, "abK"}},
     "z",
     started + "WAIT FOR CHAR: K\r\nabKz",
     {}},
    {"received bit 7 is cleared before the comparison",
     R"(W "K O "z")",
     {},
     {{true, "\xcb"}},
     "z",
     started + "WAIT FOR CHAR: K\r\nKz",
     {}},
    {"the awaited character typed ends the wait and is not sent",
     R"(W "K O "z")",
     {},
     {{false, "K"}},
     "z",
     started + "WAIT FOR CHAR: K\r\nz",
     {}},
    {"other keys and the escape character are taken and do nothing",
     R"(W "K O "z")",
     {},
     {{false, escapeThen("c")}, {false, "x"}, {true, "K"}},
     "z",
     started + "WAIT FOR CHAR: K\r\nKz",
     {}},
    {"a script of 999 bytes runs", std::string(998, ' ') + "D", {}, {}, "", started, {100}},
    {"a script of 1000 bytes is no script", std::string(999, ' ') + "D", {}, {}, "", noScript, {}},
};

// Cuts out what was shown between the first clearing of the screen and the drawing of the mode
// line, which begins with a cursor save and reverse video. A clear at 10 and a mode line at 40
// give the 26 characters from 14 on, the 4 of the clear being skipped. If either mark is missing
// the result is a text that no case expects.
std::string dialPart(const std::string& console) {
    const std::size_t from = console.find("\x1b[2J");
    const std::size_t to = console.find("\x1b[s\x1b[0;7m", from);
    if (from == std::string::npos || to == std::string::npos) return "(no dial)";
    return console.substr(from + 4, to - from - 4);
}

TEST(AutoDial, RunsTheScriptOfTheFirstConnect) {
    for (const DialCase& c : dialCases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        // Lower case here and upper case in the tests below: the script is found under both
        // spellings.
        if (c.script) f.driveA.write("&phone.spt", *c.script);
        f.peer->replies = c.replies;
        f.type("connect\r");
        for (const Step& s : c.steps) {
            if (s.fromHost) {
                f.hostSends(s.bytes);
            } else {
                f.type(s.bytes);
            }
        }
        // Ends the session, which the script itself does not do.
        f.type(escapeThen("c"));
        f.run();
        EXPECT_EQ(f.peer->heard, c.heard);
        EXPECT_EQ(dialPart(f.host.consoleText()), c.shown);
        EXPECT_EQ(f.host.sleeps(), c.pauses);
    }
}

// Both directories hold a script with a different text, so what the host hears tells which one was
// run.
TEST(AutoDial, TheScriptIsInTheCurrentDirectoryOfTheDefaultDrive) {
    SessionFixture f;
    f.driveA.write("&PHONE.SPT", R"(O "root")");
    f.driveA.write("sub/&phone.spt", R"(O "sub")");
    ASSERT_TRUE(f.platform.files().changeDirectory("sub"));
    f.type("connect\r").type(escapeThen("c"));
    f.run();
    EXPECT_EQ(f.peer->heard, "sub");
}

// The script shows each character it sends, and local echo shows it once more right after, hence
// aabb and not abab. The host still gets each character once.
TEST(AutoDial, EchoShowsWhatIsSentTwice) {
    SessionFixture f;
    f.driveA.write("&PHONE.SPT", R"(O "ab")");
    f.type("set local-echo on\rconnect\r").type(escapeThen("c"));
    f.run();
    EXPECT_EQ(f.peer->heard, "ab");
    EXPECT_EQ(dialPart(f.host.consoleText()), started + "aabb");
}

}  // namespace
}  // namespace terminal
