// The program stopped and continued by job control while a CONNECT session
// runs in a real terminal: the terminal as the program found it while it is
// stopped, its own mode and its whole screen back when it goes on, and the
// session still there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/terminal_job.h"

namespace {

using testing_support::TempDir;
using testing_support::TerminalJob;

// The host shows each byte it receives, in hex.
constexpr std::string_view hostScript = R"(#!/bin/sh
stty raw -echo
printf 'host ready\r\n'
while :; do
  b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ -n "$b" ] || exit 0
  printf '<%s>' "$b"
done
)";

bool isRaw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0 &&
           (t.c_oflag & OPOST) == 0;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// Waits, for about ten seconds at most, until the terminal is in raw mode
// (`raw`) or not; whether it came to that.
bool waitForMode(const TerminalJob& job, bool raw) {
    for (int step = 0; step < 200; ++step) {
        if (isRaw(job.modes()) == raw) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(JobControl, StoppedAndContinuedDuringConnect) {
    TempDir dir;
    dir.write("host.sh", hostScript);
    TerminalJob job(dir.path(), {"--com1=exec:sh host.sh"});
    ASSERT_GT(job.pid(), 0);
    const termios before = job.modes();
    ASSERT_FALSE(isRaw(before));
    ASSERT_TRUE(job.waitForOutput("Tolvex-MS>"));
    job.type("connect\r");
    ASSERT_TRUE(job.waitForOutput("host ready"));
    ASSERT_TRUE(job.waitForOutput("Esc chr:"));
    EXPECT_TRUE(isRaw(job.modes()));

    {
        SCOPED_TRACE("a stop asked for, as the shell's job control or kill -TSTP asks");
        std::size_t mark = job.output().size();
        ::kill(job.pid(), SIGTSTP);
        ASSERT_TRUE(job.waitUntilStopped(true));
        EXPECT_TRUE(job.waitForOutput("\x1b[?1049l", mark));  // the normal screen
        EXPECT_TRUE(sameModes(job.modes(), before));
        // fg
        mark = job.output().size();
        ::kill(job.pid(), SIGCONT);
        ASSERT_TRUE(job.waitUntilStopped(false));
        EXPECT_TRUE(job.waitForOutput("\x1b[?1049h", mark));
        EXPECT_TRUE(job.waitForOutput("host ready", mark)) << "not drawn whole";
        EXPECT_TRUE(job.waitForOutput("Esc chr:", mark));
        EXPECT_TRUE(isRaw(job.modes()));
        job.type("ab");  // no Enter needed: the keys go to the host as typed
        EXPECT_TRUE(job.waitForOutput("<61><62>", mark));
    }
    {
        SCOPED_TRACE("a stop that could not be seen coming, the modes changed meanwhile");
        ::kill(job.pid(), SIGSTOP);
        ASSERT_TRUE(job.waitUntilStopped(true));
        termios lineMode = before;
        lineMode.c_lflag ^= ECHOCTL;  // not quite as before: restoring must not take these
        job.setModes(lineMode);
        const std::size_t mark = job.output().size();
        ::kill(job.pid(), SIGCONT);
        ASSERT_TRUE(job.waitUntilStopped(false));
        EXPECT_TRUE(job.waitForOutput("Esc chr:", mark));
        EXPECT_TRUE(isRaw(job.modes()));
        job.type("\x1d");  // the escape character, then C: back to the prompt
        job.type("c");
        EXPECT_TRUE(job.waitForOutput("Tolvex-MS>", mark));
    }
    job.type("exit\r");
    const int status = job.waitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(sameModes(job.modes(), before));
}

// Control-Z typed while RUN has handed the terminal to a program: the job,
// the program and this one, stops as a whole, as the shell waits for.
TEST(JobControl, AStopWhileAProgramRunsStopsTheJob) {
    TempDir dir;
    TerminalJob job(dir.path(), {});
    ASSERT_GT(job.pid(), 0);
    ASSERT_TRUE(job.waitForOutput("Tolvex-MS>"));
    job.type("run cat\r");
    ASSERT_TRUE(waitForMode(job, false));  // handed over
    job.type("\x1a");  // the terminal's suspend key
    ASSERT_TRUE(job.waitUntilStopped(true));
    ::kill(-job.pid(), SIGCONT);  // fg: the job's group goes on
    ASSERT_TRUE(job.waitUntilStopped(false));
    const std::size_t mark = job.output().size();
    job.type("\x04");  // the end of cat's input
    EXPECT_TRUE(job.waitForOutput("[Press Enter to return to Tolvex-MS]", mark));
    job.type("\r");
    EXPECT_TRUE(job.waitForOutput("Tolvex-MS>", mark));
    EXPECT_TRUE(waitForMode(job, true));
    job.type("exit\r");
    const int status = job.waitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
