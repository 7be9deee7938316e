// CONNECT in a real terminal, to a host program on a pseudo-terminal: what a
// person sees of the host's output, and what the host gets of the keys.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/run_executable.h"

namespace {

using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::TmuxSession;

// The host: after the first byte it receives, text, colours, a cursor
// move and a line-drawing box; then each byte it receives, in hex.
constexpr std::string_view hostScript = R"(#!/bin/sh
stty raw -echo
dd bs=1 count=1 2>/dev/null >/dev/null
printf '\033[H\033[JHello from the host\r\n'
printf '\033[1;31mRED\033[0m plain \033[7mREV\033[0m\r\n'
printf '\033[6;10Hat row 6 col 10'
printf '\033[8;1H\033(0lqqk\r\nx  x\r\nmqqj\033(B\r\n'
printf 'keys:'
while :; do
  b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ -n "$b" ] || exit 0
  printf '<%s>' "$b"
done
)";

std::vector<std::string> lines(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

TEST(TerminalSession, AHostProgramOnTheLineAsAPersonSeesIt) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.write("host.sh", hostScript);
    TmuxSession tmux("cd " + shellQuoted(dir.path()) + " && " +
                         shellQuoted(testing_support::tolvexExecutable) +
                         " --com1='exec:sh host.sh'; echo EXITED $?; sleep 5",
                     100, 30);
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>"));
    tmux.sendKeys("connect");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor("Esc chr: ^], Port: 1"));
    tmux.sendKeys("g");
    ASSERT_TRUE(tmux.waitFor("keys:"));

    const std::vector<std::string> screen = lines(tmux.capture());
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[0], "Hello from the host");
    EXPECT_EQ(screen[1], "RED plain REV");
    EXPECT_EQ(screen[5], "         at row 6 col 10");
    EXPECT_EQ(screen[7], "┌──┐");
    EXPECT_EQ(screen[8], "│  │");
    EXPECT_EQ(screen[9], "└──┘");
    EXPECT_EQ(screen[24],
              "Esc chr: ^], Port: 1, Speed: 9600, Parity: None, Echo: Rem, Type ^]? for Help");
    // Bold red is the PC's bright red; reverse video is reverse video.
    const std::string colours = lines(tmux.capture(true)).at(1);
    EXPECT_NE(colours.find("\x1b[91m"), std::string::npos) << colours;
    EXPECT_NE(colours.find("\x1b[7mREV"), std::string::npos) << colours;

    // Letters as they are, F1 as the VT102's PF1, Backspace as DEL.
    tmux.sendKeys("ab");
    tmux.sendKey("F1");
    tmux.sendKey("BSpace");
    EXPECT_TRUE(tmux.waitFor("keys:<61><62><1b><4f><50><7f>"));

    tmux.sendKey("C-]");
    tmux.sendKeys("c");
    ASSERT_TRUE(tmux.waitFor("\nTolvex-MS>"));
    EXPECT_EQ(lines(tmux.capture()).at(1), "Tolvex-MS>");
    tmux.sendKeys("exit");
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitFor("EXITED 0"));
}

// A termination signal in the middle of a session: the program ends, and a
// capture file open then keeps what was logged.
struct SignalCase {
    std::string_view name;
    std::string_view dialScript;  // empty: none
    std::string_view logged;
};

constexpr SignalCase signalCases[] = {
    {"in the terminal", "", "logged"},
    {"in a dial script's wait for a character that never comes", "O \"]\" W \"Z", "\nlogged"},
};

TEST(TerminalSession, ATerminationSignalEndsTheSessionAndKeepsTheLog) {
    for (const SignalCase& c : signalCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.dialScript.empty()) dir.write("&phone.spt", c.dialScript);
        // The host sends once a line feed reached it (typed, or sent by the
        // dial script), so that nothing is sent before CONNECT listens.
        const std::string run =
            "exec 2>/dev/null; cd " + shellQuoted(dir.path()) +
            " && mkfifo keys ready && exec 3<>keys && { " +
            shellQuoted(testing_support::tolvexExecutable) +
            " --com1='exec:stty -echo; echo > ready; read go; printf logged; sleep 30' < keys > out 2>&1 & pid=$!; } "
            "&& read _ < ready "  // the host's terminal echoes nothing from here on
            "&& printf 'log cap.txt\\rconnect\\r\\n' >&3 "
            "&& for i in $(seq 200); do grep -q logged out && break; sleep 0.05; done "
            "&& kill -TERM $pid; wait $pid; echo $? > status";
        testing_support::shell(run);
        EXPECT_EQ(dir.read("cap.txt"), std::string(c.logged) + "\x1a");
        EXPECT_EQ(dir.read("status"), "143\n");  // ended by the signal, as it was sent
    }
}

}  // namespace
