// XFER: sz and rz on an exec: line against a second sz or rz on the far
// side, a program stopped with Control-C, and what each outcome says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/run_executable.h"
#include "support/spawned_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::SpawnedProgram;
using testing_support::TempDir;

// Both tools must be there, since each transfer runs one of them near and the other far. The
// shell's status is 0 only when both lookups succeed.
bool lrzszInstalled() {
    return testing_support::shell("command -v sz >/dev/null && command -v rz >/dev/null") == 0;
}

// The near program in `near`, its COM1 a shell command run in `far`, the
// commands given as arguments.
std::vector<std::string> nearArguments(const TempDir& far, const std::string& farCommand,
                                       const std::string& commands) {
    // The cd is part of the exec: line, so only the far command runs in `far`; the near program's
    // own directory is given to SpawnedProgram. The commands stay one argument, with commas
    // between them.
    return {"--com1=exec:cd " + testing_support::shellQuoted(far.path()) + " && " + farCommand,
            commands};
}

TEST(Xfer, SzAndRzMoveAFileEitherWay) {
    if (!lrzszInstalled()) GTEST_SKIP() << "needs lrzsz";
    struct Case {
        const char* name;
        std::string farCommand, commands;
        bool fromNear;  // the file starts on the near side
    };
    const Case cases[] = {
        {"XFER sz, rz far", "rz -b", "xfer sz -b data.bin", true},
        {"XFER rz, sz far", "sz -b data.bin", "xfer rz -b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir near, far;
        // The file is written on the sending side only and read back from the other, so a match
        // can't come from the source file itself.
        const std::string data = testing_support::randomBytes(150'000, 16);
        (c.fromNear ? near : far).write("data.bin", data);
        SpawnedProgram program(near.path(), nearArguments(far, c.farCommand, c.commands));
        const SpawnedProgram::Ending ending = program.finish();
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
        EXPECT_EQ((c.fromNear ? far : near).read("data.bin"), data) << program.output();
        // XFER's complaints start on a new line with "?", as the table in EachOutcomeIsSaid shows;
        // a good transfer must print none.
        EXPECT_EQ(program.output().find("\r\n?"), std::string::npos) << program.output();
    }
}

// A program that never ends by itself: Control-C stops it, even one that
// ignores SIGTERM, and the line is back for the next XFER.
TEST(Xfer, ControlCStopsAProgramThatNeverEndsAndTheLineComesBack) {
    if (!lrzszInstalled()) GTEST_SKIP() << "needs lrzsz";
    // With exec, sleep takes the shell's place and dies of a plain SIGTERM. The second shell
    // ignores SIGTERM and its sleeps inherit that, so it takes something stronger to end it.
    for (const char* body : {"exec sleep 100", "trap '' TERM; while :; do sleep 1; done"}) {
        SCOPED_TRACE(body);
        TempDir near, far;
        // The word goes to standard error because that reaches the console, where waitForOutput
        // looks for it.
        near.write("wait.sh", std::string("#!/bin/sh\necho waiting >&2\n") + body + "\n");
        ASSERT_EQ(chmod(near.at("wait.sh").c_str(), 0755), 0);
        near.write("data.bin", "after the stop\n");
        // Both XFERs are queued in one argument, so the sz starts only once the first program is
        // gone. The far rz serves that second one.
        SpawnedProgram program(
            near.path(), nearArguments(far, "rz -b", "xfer " + near.at("wait.sh") + ",xfer sz -b data.bin"));
        // Control-C is typed only once the script is known to run, so that it stops the script and
        // not something earlier.
        ASSERT_TRUE(program.waitForOutput("waiting")) << program.output();
        program.type("\x03");
        ASSERT_TRUE(program.waitForOutput("\r\n?" + near.at("wait.sh") + " stopped by Control-C"))
            << program.output();
        program.finish();
        EXPECT_EQ(far.read("data.bin"), "after the stop\n") << program.output();
    }
}

TEST(Xfer, ASignalThatEndsTolvexStopsTheProgramFirst) {
    TempDir dir;
    // exec keeps the process id, so the number in the pid file is that of the sleep. It is written
    // before "waiting", so the file is complete once that word is seen.
    dir.write("wait.sh", "#!/bin/sh\necho $$ > pid\necho waiting >&2\nexec sleep 100\n");
    ASSERT_EQ(chmod(dir.at("wait.sh").c_str(), 0755), 0);
    SpawnedProgram program(dir.path(), {"--com1=exec:cat", "xfer " + dir.at("wait.sh")});
    ASSERT_TRUE(program.waitForOutput("waiting")) << program.output();
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    program.finish();
    EXPECT_NE(program.output().find("stopped: Tolvex-MS is ending"), std::string::npos)
        << program.output();
    const pid_t child = std::stoi(dir.read("pid"));
    // Signal 0 only asks whether the process exists. An ended child that nobody waited for would
    // still count, so a failure here shows it was reaped too.
    EXPECT_NE(kill(child, 0), 0);  // gone, and waited for
}

TEST(Xfer, EachOutcomeIsSaid) {
    struct Case {
        const char* name;
        std::string line, commands, said;
    };
    // "kill -KILL 0" signals the sender's whole process group. The exit status 0 and the later
    // "status" output expected below hold only if the near program is outside that group.
    const Case cases[] = {
        {"no line", "none", "xfer true", "\r\n?There is no line on COM1 to hand to a program"},
        {"a program that is nowhere", "exec:cat", "xfer no-such-program",
         "\r\n?Program not found: no-such-program"},
        {"no program", "exec:cat", "xfer", "\r\n?XFER needs a program to run, as in: XFER sz -b FILE"},
        {"a failure and its standard error", "exec:cat", "xfer ls /no/such/dir",
         "No such file or directory\r\n?ls ended with exit status 2"},
        {"a program that cannot be run", "exec:cat", "xfer /dev/null",
         "\r\n?Program not found: /dev/null"},
        {"a signal", "exec:cat", "xfer kill -KILL 0", "\r\n?kill ended by signal 9 (Killed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A "status" command follows each XFER; its "Baud rate is" shows that the command after a
        // failed one still runs.
        SpawnedProgram program(dir.path(), {"--com1=" + c.line, c.commands + ",status"});
        const SpawnedProgram::Ending ending = program.finish();
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
        EXPECT_NE(program.output().find(c.said), std::string::npos) << program.output();
        // The program goes on: the next command runs.
        EXPECT_NE(program.output().find("Baud rate is"), std::string::npos) << program.output();
    }
    TempDir dir;  // a program that ends well says nothing
    SpawnedProgram program(dir.path(), {"--com1=exec:cat", "xfer true"});
    program.finish();
    EXPECT_EQ(program.output().find("\r\n?"), std::string::npos) << program.output();
}

}  // namespace
