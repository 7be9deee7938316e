// The built executable as its users meet it: in a pipeline (stream mode) and
// in a real terminal.
#include <gtest/gtest.h>

#include "support/run_executable.h"

namespace {

using testing_support::TempDir;

// Neither typed line can end the program, since "exit" with a word after it is refused. The run
// therefore stops only when the input runs out, and that counts as success.
TEST(Executable, StreamModeRunsTypedCommandsAndEndsAtTheEndOfInput) {
    TempDir dir;
    const auto run = testing_support::runStream(dir, "exit now\rhelp x\r");
    EXPECT_EQ(run.status, 0);
    // Code page 437 box drawing reaches standard output as UTF-8.
    EXPECT_NE(run.output.find("IBM-PC Tolvex-MS V2.27\r\n\x1b[0;1m\u2554\u2550\u2550"), std::string::npos);
    // The doubled \r is the echo of the typed one followed by the \r\n that opens the message.
    EXPECT_NE(run.output.find("\r\nTolvex-MS>exit now\r\r\n?Not confirmed\r\nTolvex-MS>help x\r\r\n?Not confirmed\r\nTolvex-MS>"),
              std::string::npos);
    EXPECT_TRUE(run.output.ends_with("\r\nTolvex-MS>"));
}

TEST(Executable, CommandTailRunsBeforeTheProgramEnds) {
    TempDir dir;
    const auto run = testing_support::runStream(dir, "", "help");
    // Standard input is empty here, so the help text can only come from the command given as an
    // argument.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("STATUS\t\tTAKE"), std::string::npos);
}

// Nothing can interrupt a pipeline's input: a macro that runs itself must
// end by itself.
TEST(Executable, AMacroThatRunsItselfEndsInStreamMode) {
    TempDir dir;
    // The body of m is "do m", so each expansion asks for another until the take stack is full.
    // The line "help" comes after it to show that input is still read once the macro has been
    // stopped.
    dir.write(".stdin", "define m do m\rdo m\rhelp\r");
    // timeout turns an endless run into status 124 after 20 seconds, so a loop fails the test
    // instead of blocking it.
    const int status = testing_support::shell("cd " + testing_support::shellQuoted(dir.path()) +
                                              " && timeout 20 " +
                                              testing_support::shellQuoted(testing_support::tolvexExecutable) +
                                              " < .stdin > .stdout");
    EXPECT_EQ(status, 0) << "124: it ran on";
    const std::string output = dir.read(".stdout");
    EXPECT_NE(output.find("Tolvex-MS>do m\r\r\n?No room in take stack to expand macro\r\nTolvex-MS>help\r"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("STATUS\t\tTAKE"), std::string::npos);
}

TEST(Executable, BadOptionsAreNamedWithStatusTwo) {
    TempDir dir;
    EXPECT_EQ(testing_support::runStream(dir, "", "--bogus").status, 2);
    // The run leaves its standard error in the directory, so this read has to come after it.
    EXPECT_EQ(dir.read(".stderr"), "tolvex: unknown option '--bogus' (try --help)\n");
}

TEST(Executable, BannerAndPromptInARealTerminal) {
    if (!testing_support::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // The echo puts the exit status on the screen, where waitFor can find it, and the sleep keeps
    // the pane open long enough to be read.
    testing_support::TmuxSession tmux("cd " + testing_support::shellQuoted(dir.path()) + " && " +
                                          testing_support::shellQuoted(testing_support::tolvexExecutable) +
                                          "; echo EXITED $?; sleep 5",
                                      100, 30);
    // The prompt comes after the banner, so waiting for it keeps the capture from catching a
    // half-drawn screen.
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>"));
    const std::string screen = tmux.capture();
    // If the help line were absent, find would give npos and the whole screen would be compared,
    // which fails too.
    EXPECT_EQ(screen.substr(0, screen.find("Type ? for help")),
              "IBM-PC Tolvex-MS V2.27\n"
              "╔═════════════════════════════════════════╗\n"
              "║                                         ║\n"
              "║  Marlow Fenn College  Computing Center  ║\n"
              "║     VT100 Emulator     Version 1.13     ║\n"
              "║                                         ║\n"
              "╚═════════════════════════════════════════╝\n"
              "\n");
    tmux.sendKeys("clo");
    tmux.sendKey("Escape");
    EXPECT_TRUE(tmux.waitFor("Tolvex-MS>cloSE"));
    // Clears the completed "cloSE", so that "exit" is typed on an empty line.
    tmux.sendKey("C-u");
    tmux.sendKeys("exit");
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitFor("EXITED 0"));
}

TEST(Executable, ASmallTerminalGetsAMessage) {
    if (!testing_support::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // 60 x 20 is too small in both width and height.
    testing_support::TmuxSession tmux("cd " + testing_support::shellQuoted(dir.path()) + " && " +
                                          testing_support::shellQuoted(testing_support::tolvexExecutable),
                                      60, 20);
    EXPECT_TRUE(tmux.waitFor("Tolvex-MS needs a terminal of at least 80 x 25; this one is"));
}

}  // namespace
