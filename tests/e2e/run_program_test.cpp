// RUN in the built executable: in a real terminal the program gets the
// terminal in its normal mode and screen, its output stays until Enter, and
// the Tolvex-MS screen comes back afterwards, also after a Control-C for the
// program; in stream mode its output joins standard output.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_executable.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(RunProgram, InStreamModeTheOutputGoesToStandardOutputAndTheInputStaysTheProgramsOwn) {
    TempDir dir;
    const auto run = testing_support::runStream(dir, "run echo hello  there\rrun cat\rhelp x\r");
    EXPECT_EQ(run.status, 0);
    // "cat" finds its input empty, so the next command is still read by Tolvex-MS.
    EXPECT_NE(
        run.output.find("Tolvex-MS>run echo hello  there\rhello there\n\r\nTolvex-MS>run cat\r"
                        "\r\nTolvex-MS>help x\r\r\n?Not confirmed"),
        std::string::npos)
        << run.output;
}

TEST(RunProgram, InATerminalTheProgramHasTheNormalTerminalAndTheScreenComesBack) {
    if (!testing_support::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.write("show.sh",
              "#!/bin/sh\n"
              "echo CHILD RUNNING\n"
              "if stty -a | grep -q -- -icanon; then echo MODE RAW; else echo MODE COOKED; fi\n"
              "read line\n"
              "echo \"$line\" > got.txt\n");
    dir.write("wait.sh", "#!/bin/sh\necho SLEEPING\nexec sleep 600\n");
    for (const char* script : {"show.sh", "wait.sh"})
        fs::permissions(dir.at(script), fs::perms::owner_all);
    testing_support::TmuxSession tmux(
        "cd " + testing_support::shellQuoted(dir.path()) + " && " +
            testing_support::shellQuoted(testing_support::tolvexExecutable) +
            "; echo EXITED $?; sleep 5",
        100, 30);
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>"));
    tmux.sendKeys("run show.sh");
    tmux.sendKey("Enter");

    ASSERT_TRUE(tmux.waitFor("MODE COOKED"));
    const std::string whileRunning = tmux.capture();
    EXPECT_NE(whileRunning.find("CHILD RUNNING"), std::string::npos);
    EXPECT_EQ(whileRunning.find("Tolvex-MS>"),
              std::string::npos);  // the normal screen, not the program's
    tmux.sendKeys("hello");
    EXPECT_TRUE(tmux.waitFor("hello"));  // the terminal itself echoes: line mode
    tmux.sendKey("Enter");

    // Its output stays on the screen until the user is done reading it.
    ASSERT_TRUE(tmux.waitFor("[Press Enter to return to Tolvex-MS]"));
    EXPECT_NE(tmux.capture().find("CHILD RUNNING"), std::string::npos);
    EXPECT_EQ(dir.read("got.txt"), "hello\n");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>run show.sh\nTolvex-MS>"));
    const std::string after = tmux.capture();
    EXPECT_TRUE(after.starts_with("IBM-PC Tolvex-MS V2.27\n")) << after;
    EXPECT_EQ(after.find("CHILD RUNNING"), std::string::npos);

    // A Control-C for the program ends the program, not Tolvex-MS.
    tmux.sendKeys("run wait.sh");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor("SLEEPING"));
    tmux.sendKey("C-c");
    ASSERT_TRUE(tmux.waitFor("[Press Enter to return to Tolvex-MS]"));
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>run wait.sh\nTolvex-MS>"));

    tmux.sendKeys("exit");
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitFor("EXITED 0"));
}

}  // namespace
