// CONNECT and its escape commands over a whole Program, a scripted host on
// COM1 and keys typed in turns.
#include <gtest/gtest.h>

#include <sstream>

#include "settings/status_text.h"
#include "terminal/session_fixture.h"

namespace terminal {
namespace {

// Drives CONNECT from the command line into the terminal and back, and checks what the host heard,
// what the screen held and what the console was left with. Keys, host bytes and callbacks are
// queued as turns on the fixture, and run() plays them until the input ends. A look at the live
// screen therefore has to be a then() turn between the others, since leaving the terminal clears
// the screen; after run() just the saved screen can be read. None of these tests has a dial
// script, so row 0 carries that notice and the host's text begins on row 1.
const std::string prompt = "\r\nTolvex-MS>";
const std::string banner =
    "\r\n\r\n[Connecting to host, type Control-] C to return to PC]\r\n\r\n\r\n";
const std::string noScript = "No Auto dialup script file found. \r\n";

TEST(Connect, ShowsTheHostAndSendsTheKeysUntilEscapeAndC) {
    SessionFixture f;
    f.type("connect\r")
        .hostSends("Hello, \x1b[1mworld\x1b[0m\r\n")
        .type("ab")
        .press(f1Key)
        .press(backspaceKey);
    f.hostSends("\xc1\xc2").type(std::string{escape, 'c'});
    const std::string shown = f.run();
    // F1 goes out as ESC O P and backspace as DEL, 0x7F.
    EXPECT_EQ(f.peer->heard, "ab\x1bOP\x7f");
    // What the terminal leaves is its screen, saved, and a cleared screen.
    EXPECT_TRUE(shown.starts_with(prompt + "connect\r" + banner + "\x1b[2J" + noScript)) << shown;
    EXPECT_TRUE(shown.ends_with("\x1b[2J" + prompt)) << shown;
    const SavedScreen& saved = f.program.terminal().terminal().savedScreen();
    EXPECT_EQ(saved.cells.rowText(0), "No Auto dialup script file found.");
    EXPECT_EQ(saved.cells.rowText(1), "Hello, world");
    EXPECT_EQ(saved.cells.rowText(2), "AB");  // bit 7 cleared
    // Column 7 is the w of world, the first character after the sequence for bold.
    EXPECT_EQ(saved.cells.at(1, 7).attr, 0x0F);
    // Rows and columns count from 0: the cursor stands behind the AB on row 2.
    EXPECT_EQ(saved.cursor, (platform::Position{2, 2}));
}

// SET CHARACTER-SET UTF-8 reaches the terminal: the host's UTF-8 shows as
// the PC's glyphs; without it the same bytes lose bit 7.
TEST(Connect, ShowsAUtf8HostWithTheCharacterSetSetSo) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
        SessionFixture f;
        f.type(utf8 ? "set character-set utf-8\rconnect\r" : "connect\r")
            .hostSends("\xe2\x94\x80 caf\xc3\xa9\r\n")
            .type(std::string{escape, 'c'});
        f.run();
        const SavedScreen& saved = f.program.terminal().terminal().savedScreen();
        // As UTF-8 the line character becomes 0xC4 and the accented e 0x82. Otherwise each byte
        // loses bit 7: 0xE2 is b, 0x94 and 0x80 become control codes that show nothing, and 0xC3
        // 0xA9 become C and a closing parenthesis.
        EXPECT_EQ(saved.cells.rowText(1), utf8 ? "\xc4 caf\x82" : "b cafC)");
    }
}

// A line that closed before CONNECT, and a port without a line, say so on
// the terminal's own screen, where the user looks, and not only on the
// screen CONNECT clears.
TEST(Connect, ALineClosedOrMissingSaysSoInTheSession) {
    struct Case {
        std::string_view setup;  // typed before CONNECT; empty: COM1's line hangs up
        std::string_view notice;
    };
    const Case cases[] = {
        {"", "?Communications line closed on COM1"},
        {"set port 2\r", "?There is no line on COM2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        SessionFixture f;
        int shownInSession = 0;
        if (c.setup.empty())
            f.then([&] { f.peer->hangUp(); });
        else
            f.type(c.setup);
        f.type("connect\r")
            .then([&] {
                // Counts the rows that hold exactly the notice, leaving out row 24, where the mode
                // line is. The expected 1 rules out a missing notice as well as a repeated one.
                for (int r = 0; r <= 23; ++r) shownInSession += f.row(r) == c.notice ? 1 : 0;
            })
            .type(std::string{escape, 'c'});
        f.run();
        EXPECT_EQ(shownInSession, 1);
    }
}

// Joins key lists inside the case table; the left one is taken by value and extended, so the
// shared escapeC is not changed.
std::vector<platform::KeyEvent> operator+(std::vector<platform::KeyEvent> a,
                                          const std::vector<platform::KeyEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<platform::KeyEvent> escapeC = keysOf(escapeThen("c"));

struct EscapeCase {
    std::string_view name;
    std::string_view setup;                // commands before CONNECT
    std::vector<platform::KeyEvent> keys;  // in the terminal; the last command ends CONNECT
    std::string heard;                     // what the host got
    int bells;
    // The break condition as it is switched: one break is true, then false.
    std::vector<bool> breaks;
};

// Command keys fold case and control codes, so c, C and Ctrl-C (0x03) are the same command. The
// fold is applied before the test for a repeated escape character: 0x02 twice is B and sends a
// break, while 0x1d twice folds to no command and is sent. An unknown key costs one beep and ends
// the command, so in xa the a reaches the host. The literals with \x02 are split because a
// following a or c would be read as another hex digit.
const EscapeCase escapeCases[] = {
    {"c ends the session", "", keysOf(escapeThen("c")), "", 0, {}},
    {"C ends it", "", keysOf(escapeThen("C")), "", 0, {}},
    {"Ctrl-C ends it", "", keysOf(escapeThen("\x03")), "", 0, {}},
    {"a space goes back to the terminal", "", keysOf(escapeThen(" a")) + escapeC, "a", 0, {}},
    {"B sends a break", "", keysOf(escapeThen("b")) + escapeC, "", 0, {true, false}},
    {"0 sends a NUL", "", keysOf(escapeThen("0")) + escapeC, std::string(1, '\0'), 0, {}},
    {"the escape character again is sent", "", keysOf(escapeThen("\x1d")) + escapeC, "\x1d", 0, {}},
    {"an escape character that folds to B, typed twice, sends a break",
     "set escape \x02\r",
     keysOf("\x02\x02"
            "a\x02"
            "c"),
     "a",
     0,
     {true, false}},
    {"an escape character that folds to C, typed twice, ends the session",
     "set escape c\r",
     keysOf("cc"),
     "",
     0,
     {}},
    {"Q without logging beeps", "", keysOf(escapeThen("q")) + escapeC, "", 1, {}},
    {"R without a capture file beeps", "", keysOf(escapeThen("r")) + escapeC, "", 1, {}},
    {"an unknown command beeps", "", keysOf(escapeThen("xa")) + escapeC, "a", 1, {}},
    {"an extended key is one unknown command",
     "",
     keysOf(escapeThen("")) + std::vector{f1Key} + escapeC,
     "",
     1,
     {}},
    {"? waits for the next command", "", keysOf(escapeThen("?c")), "", 0, {}},
    {"? then a space goes back to the terminal",
     "",
     keysOf(escapeThen("? a")) + escapeC,
     "a",
     0,
     {}},
};

TEST(Connect, EscapeCommands) {
    for (const EscapeCase& c : escapeCases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.type(std::string(c.setup) + "connect\r");
        // Given as key events, since a case may hold F1, which has no place in a string of
        // characters.
        f.host.addTurn({nullptr, c.keys});
        // Must be left over for the prompt: a session that ended too late would take it, and one
        // that never ended would send it to the host.
        f.type("x");
        const std::string shown = f.run();
        EXPECT_EQ(f.peer->heard, c.heard);
        EXPECT_EQ(f.host.bells(), c.bells);
        EXPECT_EQ(f.peer->breaks, c.breaks);
        // After the session the next key is the command line's.
        EXPECT_TRUE(shown.ends_with(prompt + "x")) << shown;
    }
}

TEST(Connect, HelpBoxStaysForTheNextCommand) {
    SessionFixture f;
    std::vector<std::string> box;
    f.type("connect\r").hostSends("host text").type(escapeThen("?")).then([&] {
        // The box is read while it is up: twelve rows from the top, then row 24, where the prompt
        // for the command stands in place of the mode line.
        for (int r = 0; r <= 11; ++r) box.push_back(f.row(r));
        box.push_back(f.row(24));
    });
    f.type(" ").type(escapeThen("c"));
    f.run();
    const std::vector<std::string> expected = {
        "",
        " ?  This message",
        " C  Close the connection",
        " S  Status of the connection",
        " B  Send a break",
        " M  Toggle mode line",
        " Q  Quit logging",
        " R  Resume logging",
        " 0  Send a null",
        " P  Push to a new command parser",
        " Typing the escape character will send it to the host",
        "",
        "Command>"};
    EXPECT_EQ(box, expected);
    // The space went back to the host's screen, which is what was saved at the end.
    EXPECT_EQ(f.program.terminal().terminal().savedScreen().cells.rowText(1), "host text");
}

TEST(Connect, StatusShowsTheStatusTextUntilASpace) {
    SessionFixture f;
    std::vector<std::string> rows;
    std::vector<std::string> status;
    f.type("connect\r").type(escapeThen("s")).then([&] {
        // The expected text is built in the same turn as the rows are read, from the settings and
        // serial state of the open session.
        std::istringstream lines(std::string(
            settings::buildStatusText(f.program.settings(), f.program.serial()).text()));
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with('\r')) line.pop_back();
            // For a line of nothing but blanks the search gives npos, and npos + 1 is 0, so the
            // whole line is erased.
            line.erase(line.find_last_not_of(' ') + 1);
            status.push_back(line);
            // One row is added for each line, so the size before the push is the screen row that
            // belongs to this line.
            rows.push_back(f.row(static_cast<int>(rows.size())));
        }
        rows.push_back(f.row(24));
    });
    // The box drops x and a, the space closes it, and b is the first key to reach the host.
    f.type("xa").type(" b").type(escapeThen("c"));
    f.run();
    status.push_back("Type space to continue");
    EXPECT_EQ(rows, status);
    EXPECT_EQ(f.peer->heard, "b");  // the keys before the space were the status box's
}

// Looks at row 24 five times: on at the start, off after one M, on after the second, then off
// twice after the third, once at the command line and once in a new session. The last look shows
// that the switch outlives the session, because it is kept in the port's settings.
TEST(Connect, ModeLineCommandSwitchesTheLineAndThePortsSetting) {
    SessionFixture f;
    std::vector<std::string> modeLines;
    const auto look = [&] { modeLines.push_back(f.row(24)); };
    f.type("connect\r")
        .then(look)
        .type(escapeThen("m"))
        .then(look)
        .type(escapeThen("m"))
        .then(look);
    f.type(escapeThen("m"))
        .type(escapeThen("c"))
        .then(look)
        .type("connect\r")
        .then(look)
        .type(escapeThen("c"));
    f.run();
    const std::string line =
        "Esc chr: ^], Port: 1, Speed: 9600, Parity: None, Echo: Rem, Type ^]? for Help";
    EXPECT_EQ(modeLines, (std::vector<std::string>{line, "", line, "", ""}));
    EXPECT_EQ(f.program.settings().currentPort().modeLine, 0);
}

TEST(Connect, PushRunsTheCommandProcessorThenWaitsForASpace) {
    // Declared before the fixture, so it is destroyed after it and the script is there for as long
    // as the program may run it.
    testing_support::TempDir tools;
    tools.write("shell.sh", "#!/bin/sh\necho ran > ran.out\n");
    // COMSPEC carries an argument after the program name. The script writes to a relative path and
    // the result is looked for on drive A, so the command processor has to start in that drive's
    // directory.
    SessionFixture f(platform::PlatformConfig{3, {"COMSPEC=/bin/sh " + tools.at("shell.sh")}, {}});
    // After the command processor returns, x is dropped, the space goes back to the terminal and a
    // is sent.
    f.type("connect\r").type(escapeThen("p")).type("x a").type(escapeThen("c"));
    const std::string shown = f.run();
    EXPECT_EQ(f.host.suspends(), 1);
    EXPECT_EQ(f.driveA.read("ran.out"), "ran\n");
    EXPECT_NE(shown.find("Type space to continue"), std::string::npos);
    EXPECT_EQ(f.peer->heard, "a");
}

// No escape command is typed: the input runs out inside the session, which must still clear the
// screen, return to the prompt and end with status 0.
TEST(Connect, EndOfInputEndsTheSessionAndTheProgram) {
    SessionFixture f;
    f.type("connect\ra");
    const std::string shown = f.run();
    EXPECT_EQ(f.peer->heard, "a");
    EXPECT_TRUE(shown.ends_with("\x1b[2J" + prompt)) << shown;
    EXPECT_EQ(f.exitStatus, 0);
}

TEST(Connect, MoreOnTheLineIsNotConfirmed) {
    SessionFixture f;
    f.type("connect now\r");
    // The whole output is compared, so neither the connecting banner nor a cleared screen may
    // appear: the line is refused before a session opens.
    EXPECT_EQ(f.run(), prompt + "connect now\r\r\n?Not confirmed" + prompt);
}

}  // namespace
}  // namespace terminal
