// CONNECT to full-screen programs and vttest on an exec: line, each beside
// the same program in a reference terminal (tmux, 80x24, TERM=vt102): at
// every step of a session the host's 24 rows and the cursor are the same. And what the host receives
// from the keys, in each cursor key and keypad mode, with no flow control
// characters among them while the host floods the line.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "support/run_executable.h"
#include "terminal/emulator_state.h"

namespace {

using testing_support::shell;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::TmuxSession;

constexpr int hostRows = 24;
constexpr int stepLimitMs = 3000;

bool installed(const std::string& program) {
    return shell("command -v " + program + " > /dev/null 2>&1") == 0;
}

// The first 24 rows of a capture, without trailing blanks.
std::vector<std::string> hostRowsOf(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string row; rows.size() < hostRows && std::getline(in, row);)
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    rows.resize(hostRows);
    return rows;
}

// A capture with attributes as plain text, the line-drawing characters
// (which tmux keeps as the letters, between SO and SI) drawn as our
// program draws the special graphics set.
std::string withLineDrawing(const std::string& screen) {
    const auto& graphics = terminal::charsetCells(terminal::Charset::specialGraphics);
    std::string text;
    bool shifted = false;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(screen[i]);
        if (c == 0x1B) {  // an SGR sequence: ESC [ ... m
            while (i < screen.size() && screen[i] != 'm') ++i;
        } else if (c == 0x0E || c == 0x0F) {
            shifted = c == 0x0E;
        } else if (shifted && c < 0x80 && c != '\n') {
            platform::appendCellUtf8(text, graphics[c]);
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

std::string numbered(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i < 9 ? " " : "") + std::to_string(i + 1) + "|" + rows[i] + "\n";
    return text;
}

// The shell command both terminals run; the program on the line of ours.
// It clears the screen first, so that both start from the same one (ours
// has just said that it found no dial script).
std::string hostCommand(std::string_view program) {
    return "stty sane; export TERM=vt102; printf '\\033[H\\033[J'; " + std::string(program) +
           "; echo ENDED; sleep 60";
}

// One step of a session: text typed, then keys by their tmux names, then
// what the reference screen shows once the program has answered them (for
// a compared step that sent something, it must look different from before
// as well). Some steps are only taken, where the reference is no VT102
// (132 columns, say).
struct Step {
    std::string_view what;
    std::string_view text;
    std::vector<std::string_view> keys;
    std::string_view shows;
    bool compared = true;
};

class ScreenPair {
  public:
    ScreenPair(const TempDir& dir, std::string_view program)
        : ours_("cd " + shellQuoted(dir.path()) + " && exec " +
                    shellQuoted(testing_support::tolvexExecutable) + " --com1=" +
                    shellQuoted("exec:" + hostCommand(program)) + " connect",
                80, hostRows + 1),
          reference_("cd " + shellQuoted(dir.path()) + " && " + hostCommand(program), 80, hostRows) {}

    void run(const Step& step) {
        SCOPED_TRACE(step.what);
        const Screen before = look(reference_);
        for (TmuxSession* t : {&ours_, &reference_}) {
            if (!step.text.empty()) t->sendKeys(step.text);
            for (const std::string_view key : step.keys) t->sendKey(key);
        }
        ASSERT_TRUE(TmuxSession::pollUntil([&] {
            const Screen now = look(reference_);
            const bool answered =
                now != before || !step.compared || (step.text.empty() && step.keys.empty());
            return answered && joined(now.rows).find(step.shows) != std::string::npos;
        })) << numbered(look(reference_).rows);
        const Screen expected = settled(reference_);
        if (!step.compared) return;
        Screen seen;
        const bool same = ours_.waitUntil(
            [&](const std::string& text) {
                seen = {hostRowsOf(text), ours_.cursor()};
                return seen == expected;
            },
            stepLimitMs);
        // Later steps would only show the same difference again.
        ASSERT_TRUE(same) << "reference, cursor at " << expected.cursor << numbered(expected.rows)
                          << "ours, cursor at " << seen.cursor << numbered(seen.rows);
    }

  private:
    // The host's rows, and the cursor as "column,row".
    struct Screen {
        std::vector<std::string> rows;
        std::string cursor;
        bool operator==(const Screen&) const = default;
    };

    static Screen look(TmuxSession& reference) {
        return {hostRowsOf(withLineDrawing(reference.capture(true))), reference.cursor()};
    }

    // The reference's screen once two looks in a row agree.
    static Screen settled(TmuxSession& reference) {
        Screen last = look(reference);
        (void)TmuxSession::pollUntil([&] {
            Screen now = look(reference);
            const bool stable = now == last;
            last = std::move(now);
            return stable;
        });
        return last;
    }

    TmuxSession ours_;
    TmuxSession reference_;
};

// Numbered lines, a long one that wraps, a tab, and a word to search for.
std::string sampleFile() {
    std::string text;
    for (int i = 1; i <= 120; ++i) {
        text += "line " + std::to_string(i);
        if (i == 3) text += " is long: " + std::string(60, 'x') + " and goes on past the edge";
        if (i == 5) text += "\twith\ta tab";
        if (i == 70) text += " holds the needle";
        text += "\n";
    }
    return text;
}

// Runs `command`, which starts `program`, in both terminals, and compares
// them after each step.
void runSession(const std::string& program, std::string_view command, const std::vector<Step>& steps) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    TempDir dir;
    dir.write("sample.txt", sampleFile());
    ScreenPair pair(dir, command);
    for (const Step& step : steps) {
        pair.run(step);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Each step's text shows on the reference screen only once the step is done.
TEST(TerminalCompare, VimLooksAsInTheReferenceTerminal) {
    runSession("vim", "vim -u NONE -i NONE -N -n sample.txt",
               {
                   {"open a file", "", {}, "120L"},
                   {"a page down", "", {"C-f"}, "line 43\n"},
                   {"search", "/needle", {"Enter"}, "holds the needle"},
                   {"open a line and type", "oinserted text", {"Escape"}, "inserted text"},
                   {"cursor keys move, x deletes", "", {"Up", "Up", "Left", "x"}, "line 9\n"},
                   {"a page back up", "", {"C-b"}, "line 38\n"},
                   {"quit without writing", ":q!", {"Enter"}, "ENDED"},
               });
}

TEST(TerminalCompare, LessLooksAsInTheReferenceTerminal) {
    runSession("less", "less sample.txt",
               {
                   {"open a file", "", {}, "sample.txt"},
                   {"a page down", " ", {}, "line 45\n"},
                   {"search", "/needle", {"Enter"}, "holds the needle"},
                   {"back to the top", "g", {}, "line 1\n"},
                   {"a line down with the Down arrow", "", {"Down"}, "line 23\n"},
                   {"quit", "q", {}, "ENDED"},
               });
}

TEST(TerminalCompare, BashLooksAsInTheReferenceTerminal) {
    const std::string longLine = "echo " + std::string(90, 'w');
    runSession("bash", "HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile -i",
               {
                   {"a prompt", "", {}, "$"},
                   {"a command", "echo one", {"Enter"}, "one\n$"},
                   {"blank lines kept", "printf 'a\\n\\nb\\n'", {"Enter"}, "b\n$"},
                   {"history with Up", "", {"Up", "Up"}, "b\n$ echo one"},
                   {"typed into the line after Left, Home and Right", "", {"Left", "Left", "Home", "Right", "X"},
                    "$ eXcho one"},
                   {"and run", "", {"Enter"}, "eXcho: command not found"},
                   {"a long line wraps and runs", longLine, {"Enter"}, "wwwww\n$"},
                   {"leave", "exit", {"Enter"}, "ENDED"},
               });
}

// The pages of vttest's menus of cursor movements, screen features and VT102
// features, at 80 columns. Not compared: the pages vttest draws for 132
// columns (neither terminal has them), and the origin mode page, which the
// reference draws otherwise than a VT102 does (vttest says where its lines go).
TEST(TerminalCompare, VttestPagesLookAsInTheReferenceTerminal) {
    constexpr bool only = false;  // taken, not compared
    runSession("vttest", "vttest",
               {
                   {"the main menu", "", {}, "Enter choice number"},
                   {"1: the frame", "1", {"Enter"}, "unbroken bor"},
                   {"1: the frame at 132 columns", "", {"Enter"}, "The screen should be cleared", only},
                   {"1: autowrap", "", {"Enter"}, "Test of autowrap"},
                   {"1: autowrap at 132 columns", "", {"Enter"}, "Test of autowrap", only},
                   {"1: controls inside sequences", "", {"Enter"}, "cursor-control characters"},
                   {"1: leading zeros", "", {"Enter"}, "leading zeros"},
                   {"2: wrap-around", "", {"Enter", "2", "Enter"}, "three identical lines"},
                   {"2: tab stops", "", {"Enter"}, "TAB setting/resetting"},
                   {"2: 132 columns, light", "", {"Enter"}, "132 column mode, light", only},
                   {"2: 80 columns, light", "", {"Enter"}, "80 column mode, light"},
                   {"2: 132 columns, dark", "", {"Enter"}, "132 column mode, dark", only},
                   {"2: 80 columns, dark", "", {"Enter"}, "80 column mode, dark"},
                   {"2: soft scroll in a region", "", {"Enter"}, "Soft scroll down region [12..13]"},
                   {"2: soft scroll", "", {"Enter"}, "Soft scroll down region [1..24]"},
                   {"2: jump scroll in a region", "", {"Enter"}, "Jump scroll down region [12..13]"},
                   {"2: jump scroll", "", {"Enter"}, "Jump scroll down region [1..24]"},
                   {"2: origin mode in a region", "", {"Enter"}, "one above the bottom", only},
                   {"2: origin mode", "", {"Enter"}, "at the top of the screen"},
                   {"2: renditions, dark", "", {"Enter"}, "Dark background"},
                   {"2: renditions, light", "", {"Enter"}, "Light background"},
                   {"2: save and restore the cursor", "", {"Enter"}, "stars:"},
                   {"8: insert and delete line", "", {"Enter", "8", "Enter"}, "Screen accordion"},
                   {"8: the lines left", "", {"Enter"}, "Top line: A's"},
                   {"8: insert mode", "", {"Enter"}, "'Insert Mode'"},
                   {"8: delete character", "", {"Enter"}, "'Delete Character'"},
                   {"8: staggered by insert", "", {"Enter"}, "staggered"},
                   {"8: staggered by delete", "", {"Enter"}, "staggered"},
                   {"8: insert character", "", {"Enter"}, "'Insert Character'"},
                   {"8 at 132 columns: insert and delete line", "", {"Enter"}, "Screen accordion", only},
                   {"8 at 132 columns: the lines left", "", {"Enter"}, "Top line: A's", only},
                   {"8 at 132 columns: insert mode", "", {"Enter"}, "'Insert Mode'", only},
                   {"8 at 132 columns: delete character", "", {"Enter"}, "'Delete Character'", only},
                   {"8 at 132 columns: staggered by insert", "", {"Enter"}, "staggered", only},
                   {"8 at 132 columns: staggered by delete", "", {"Enter"}, "staggered", only},
                   {"8 at 132 columns: insert character", "", {"Enter"}, "'Insert Character'", only},
                   {"back to the menu", "", {"Enter"}, "Enter choice number"},
               });
}

// The host: records each byte it receives, in hex, into a file until a "z"
// comes; first in the VT102's start-up modes, then in cursor key and keypad
// application mode, then while it floods the line.
constexpr std::string_view recorderScript = R"(#!/bin/sh
stty raw -echo opost onlcr
record() {
  : > "$1.part"
  while :; do
    b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
    [ -n "$b" ] || exit 0
    [ "$b" = 7a ] && break
    printf '%s ' "$b" >> "$1.part"
  done
  mv "$1.part" "$1"
}
printf '\033[H\033[Jnumeric\n'
record numeric.txt
printf '\033[?1h\033=application\n'
record application.txt
printf '\033[?1l\033>flood\n'
dd bs=1 count=1 2>/dev/null >/dev/null
seq 1 50000
printf 'flooded\n'
record flood.txt
sleep 60
)";

struct KeyRecording {
    TempDir dir;
    TmuxSession ours;

    // `commands`: what the program does first, ending in CONNECT.
    explicit KeyRecording(std::string_view commands = "connect")
        : ours((dir.write("recorder.sh", recorderScript),
                "cd " + shellQuoted(dir.path()) + " && exec " +
                    shellQuoted(testing_support::tolvexExecutable) + " --com1='exec:sh recorder.sh' " +
                    shellQuoted(commands)),
               80, hostRows + 1) {}

    // Types `keys` (tmux names) and the "z" that ends a recording; gives
    // what the host recorded into `file`.
    std::string record(const std::vector<std::string_view>& keys, std::string_view file) {
        for (const std::string_view key : keys) ours.sendKey(key);
        ours.sendKeys("z");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(dir.at(file)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return dir.read(file);
    }
};

TEST(TerminalKeys, TheHostReceivesWhatAVt102SendsInEachMode) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    KeyRecording r;
    ASSERT_TRUE(r.ours.waitFor("numeric"));
    // Cursor keys reset, numeric keypad: the keypad types its characters.
    EXPECT_EQ(r.record({"Up", "Down", "Right", "Left", "C-Up", "Home", "End", "IC", "DC", "PPage",
                        "NPage", "F1", "F4", "F5", "F9", "BSpace", "Enter", "KP7", "KP+", "KP."},
                       "numeric.txt"),
              "1b 5b 41 1b 5b 42 1b 5b 43 1b 5b 44 1b 5b 41 "
              "1b 5b 31 7e 1b 5b 34 7e 1b 5b 32 7e 1b 5b 33 7e 1b 5b 35 7e 1b 5b 36 7e "
              "1b 4f 50 1b 4f 53 1b 5b 41 1b 5b 42 7f 0d 37 2c 2e ");
    ASSERT_TRUE(r.ours.waitFor("application"));
    // Cursor key and keypad application mode: ESC O for the cursor keys and
    // the keypad, the editing keys unchanged.
    EXPECT_EQ(r.record({"Up", "Down", "Right", "Left", "Home", "DC", "F1", "F5", "KP7", "KP0",
                        "KP-", "KP+", "KP.", "BSpace"},
                       "application.txt"),
              "1b 4f 41 1b 4f 42 1b 4f 43 1b 4f 44 1b 5b 31 7e 1b 5b 33 7e 1b 4f 50 1b 4f 41 "
              "1b 4f 77 1b 4f 70 1b 4f 6d 1b 4f 6c 1b 4f 6e 7f ");
}

// Characters typed beyond ASCII (the user's terminal sends UTF-8): as code
// page 437 by default, where a character it lacks is lost; as UTF-8 when
// the host is said to read UTF-8.
TEST(TerminalKeys, TypedCharactersBeyondAsciiGoAsUtf8WithThatCharacterSet) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        std::string_view commands, received;
    };
    for (const Case c : {Case{"connect", "82 61 "},
                         Case{"set character-set utf-8,connect", "c3 a9 e2 82 ac 61 "}}) {
        SCOPED_TRACE(c.commands);
        KeyRecording r(c.commands);
        ASSERT_TRUE(r.ours.waitFor("numeric"));
        r.ours.sendKeys("\u00e9\u20ac" "a");
        EXPECT_EQ(r.record({}, "numeric.txt"), c.received);
    }
}

// A program that floods an exec: line is held back by the line itself: no
// XOFF or XON reaches it, and keys typed meanwhile reach it as they were.
TEST(TerminalKeys, NoFlowControlCharacterReachesAProgramThatFloodsTheLine) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    KeyRecording r;
    ASSERT_TRUE(r.ours.waitFor("numeric"));
    (void)r.record({}, "numeric.txt");
    ASSERT_TRUE(r.ours.waitFor("application"));
    (void)r.record({}, "application.txt");
    ASSERT_TRUE(r.ours.waitFor("flood"));
    r.ours.sendKeys("g");
    r.ours.sendKeys("abc");
    ASSERT_TRUE(r.ours.waitUntil(
        [](const std::string& screen) { return screen.find("flooded") != std::string::npos; }, 30000));
    std::istringstream received(r.record({}, "flood.txt"));
    std::string keys;
    int flowCharacters = 0;
    for (std::string byte; received >> byte;) {
        if (byte == "11" || byte == "13") ++flowCharacters;
        else keys += byte + " ";
    }
    EXPECT_EQ(flowCharacters, 0);
    EXPECT_EQ(keys, "61 62 63 ");
}

}  // namespace
