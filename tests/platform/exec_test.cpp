// EXEC: what program names stand for, how a tail becomes arguments, the
// DIR line, and starting host processes.
#include "platform/exec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "platform/provided_programs.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(SplitCommandTail, BlanksAndTabsSeparateWordsAndNothingElseIsDone) {
    struct Case {
        std::string_view tail;
        std::vector<std::string> words;
    };
    // The tail is not read as a shell would read it: quotes stay in the words and do not join
    // them, so "a b" in double quotes becomes two words, each with one quote mark. Runs of blanks
    // give no empty words.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {" /x", {"/x"}},
        {" a  b\tc ", {"a", "b", "c"}},
        {" \"a b\" 'c' $HOME * ;|>", {"\"a", "b\"", "'c'", "$HOME", "*", ";|>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(splitCommandTail(c.tail), c.words);
    }
}

// Members are built in the order declared, and platform's initializer uses host and the paths of
// driveA and bin, so those three must stay above it, and programs below it. PATHS stands before
// PATH to catch a lookup that compares only the first letters of a variable's name. The search
// path starts with a directory that does not exist, which must be passed over.
struct RunnerFixture {
    TempDir driveA;
    TempDir bin;
    MemoryHost host;
    Platform platform{
        host, {3, {"PATHS=no", "PATH=/nonexistent;" + bin.path() + "/;/bin"}, driveA.path()}};
    ProgramRunner& programs = platform.programs();
};

TEST(ProgramRunner, TheCommandInterpreterAndChkdskAreKnownByTheirLastComponent) {
    RunnerFixture f;
    struct Case {
        std::string_view name;
        std::optional<ProgramKind> kind;
    };
    // A backslash, a slash or a drive's colon ends the part of the name that is ignored, and case
    // does not count. The extension is part of the match: "chkdsk" without .com and "command.comx"
    // are both unknown.
    const Case cases[] = {
        {"\\command.com", ProgramKind::commandInterpreter},
        {"C:\\DOS\\COMMAND.COM", ProgramKind::commandInterpreter},
        {"a:Command.Com", ProgramKind::commandInterpreter},
        {"chkdsk.com", ProgramKind::chkdsk},
        {"/usr/lib/CHKDSK.COM", ProgramKind::chkdsk},
        {"chkdsk", std::nullopt},
        {"command.comx", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProgramRef> found = f.programs.providedProgram(c.name);
        // Stops the test on a mismatch, so that c.kind holds a value whenever found does below.
        ASSERT_EQ(found.has_value(), c.kind.has_value());
        if (found) {
            EXPECT_EQ(found->kind, *c.kind);
        }
    }
}

TEST(ProgramRunner, HostProgramsByAbsolutePathOrAlongPath) {
    RunnerFixture f;
    // Three entries of the same directory differ in one respect each: tool is a file with execute
    // permission, plain lacks the permission, and folder is a directory, which may have execute
    // permission without being a program.
    f.bin.write("tool", "#!/bin/sh\n");
    fs::permissions(f.bin.at("tool"), fs::perms::owner_all);
    f.bin.write("plain", "not executable");
    f.bin.mkdir("folder");
    struct Case {
        std::string name;
        std::optional<std::string> hostPath;
    };
    const Case cases[] = {
        {"tool", f.bin.path() + "/tool"},  // "dir/" gets no second "/"
        {"sh", "/bin/sh"},
        {"/bin/sh", "/bin/sh"},
        {f.bin.at("plain"), std::nullopt},
        {"plain", std::nullopt},
        {"folder", std::nullopt},
        {"/bin", std::nullopt},
        {"bin/sh", std::nullopt},  // a relative path is looked for on the drives
        {"a:sh", std::nullopt},    // DOS names are not the host's
        {"\\bin\\sh", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProgramRef> found = f.programs.programOnHostPath(c.name);
        ASSERT_EQ(found.has_value(), c.hostPath.has_value());
        if (found) {
            EXPECT_EQ(found->kind, ProgramKind::hostFile);
            EXPECT_EQ(found->hostPath, *c.hostPath);
        }
    }
}

TEST(ProgramRunner, ExecuteReportsWhatCouldNotRun) {
    RunnerFixture f;
    f.driveA.write("data.txt", "");
    const ExecParameters none{"x", "", {}, {}};
    // /bin/false exits with status 1, yet the result is ran: it tells whether the program started,
    // not whether it succeeded.
    EXPECT_EQ(f.programs.execute(ProgramRef{ProgramKind::hostFile, "/bin/false"}, none),
              ExecResult::ran);
    EXPECT_EQ(f.programs.execute(ProgramRef{ProgramKind::hostFile, f.driveA.at("data.txt")}, none),
              ExecResult::failed);
    EXPECT_EQ(f.programs.execute(ProgramRef{ProgramKind::hostFile, f.driveA.at("missing")}, none),
              ExecResult::failed);
    // Only the one that started had the terminal.
    EXPECT_EQ(f.host.suspends(), 1);
    EXPECT_EQ(f.host.resumes(), 1);
}

TEST(ProgramRunner, TheShellIsSlashBinShWithoutShell) {
    TempDir driveA;
    MemoryHost host;
    // The environment list is empty, so there is neither SHELL nor PATH to find a shell by.
    Platform platform{host, {3, {}, driveA.path()}};
    // The tail keeps its leading blank, and /c must be taken off before the rest goes to the
    // shell. The redirection is the shell's work, and since made.txt is a relative name, finding
    // it in driveA also proves that the command ran in that drive's directory.
    const ExecParameters command{"command.com", " /c echo made > made.txt", {}, {}};
    EXPECT_EQ(platform.programs().execute(ProgramRef{ProgramKind::commandInterpreter, {}}, command),
              ExecResult::ran);
    EXPECT_EQ(driveA.read("made.txt"), "made\n");
}

TEST(HostProcess, AProgramThatCannotStartIsReportedAndOneThatFailsRan) {
    TempDir dir;
    struct Case {
        std::string_view name;
        HostCommand command;
        ExecResult result;
    };
    MemoryHost host;
    // Each case spoils one thing at most: the program, its directory or its argument list. A start
    // that fails after the terminal was handed over must still take it back, which is why the two
    // counts at the end have to agree.
    const Case cases[] = {
        {"exit status 1 is still a run", {"/bin/false", {"false"}, dir.path()}, ExecResult::ran},
        {"no such file", {dir.at("none"), {"none"}, dir.path()}, ExecResult::failed},
        {"no such directory", {"/bin/true", {"true"}, dir.at("gone")}, ExecResult::failed},
        {"no argv[0]", {"/bin/true", {}, dir.path()}, ExecResult::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runForeground(c.command, host), c.result);
    }
    // The terminal was handed over and taken back for each that got as far as starting.
    EXPECT_EQ(host.suspends(), 3);
    EXPECT_EQ(host.resumes(), 3);
}

TEST(HostProcess, WithoutATerminalTheInputIsEmptyAndTheDirectoryIsTheOneGiven) {
    TempDir dir;
    MemoryHost host;  // no terminal: the program's input is empty
    // cat copies its input until the end, so it would hang here if the input were left open with
    // nothing to read. pwd -P prints the directory with symbolic links resolved, hence the
    // comparison with the canonical path.
    const HostCommand command{
        "/bin/sh", {"sh", "-c", "cat > input.out; pwd -P > where.out"}, dir.path()};
    EXPECT_EQ(runForeground(command, host), ExecResult::ran);
    EXPECT_EQ(dir.read("input.out"), "");
    EXPECT_EQ(dir.read("where.out"), fs::canonical(dir.path()).string() + "\n");
}

// --- The DIR line -------------------------------------------------------------

Fcb entry(std::string_view name11, std::uint32_t size, int year, int month, int day, int hour,
          int minute) {
    // Packs the date and time as DOS does: the year since 1980 from bit 9, the month from bit 5
    // and the day below it; the hour from bit 11 and the minute from bit 5, with the seconds left
    // at 0. 1984-3-05 is 4 << 9 | 3 << 5 | 5 = 0x0865, and 14:07 is 0x70E0. name11 is the
    // blank-padded name and extension without a dot; std::copy does not check that it fits.
    Fcb fcb;
    std::copy(name11.begin(), name11.end(), fcb.name.begin());
    fcb.fileSize = size;
    fcb.date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
    fcb.time = static_cast<std::uint16_t>(hour << 11 | minute << 5);
    return fcb;
}

TEST(DirectoryListingLine, ColumnsAsDirPrintedThem) {
    struct Case {
        Fcb fcb;
        std::string_view line;
    };
    // The size is right-aligned in eight places after a blank, and a longer one pushes the rest of
    // the line to the right instead of being cut, as with the nine and ten digits here. Hour 0 is
    // shown as 12 with "a", hour 12 as 12 with "p", and 14 as 2 with "p". Month and hour are
    // padded with a blank, day and minute with a zero.
    const Case cases[] = {
        {entry("TEST    COM", 1234, 1984, 3, 5, 14, 7), "TEST     COM     1234   3-05-84   2:07p"},
        {entry("README     ", 0, 2001, 12, 31, 0, 5), "README              0  12-31-01  12:05a"},
        {entry("NOON    TXT", 999999999, 1999, 10, 9, 12, 0),
         "NOON     TXT 999999999  10-09-99  12:00p"},
        {entry("LATE    TXT", 1, 2000, 1, 1, 23, 59), "LATE     TXT        1   1-01-00  11:59p"},
        {entry("MORNING TXT", 1, 1980, 2, 29, 11, 30), "MORNING  TXT        1   2-29-80  11:30a"},
        {entry("BIG     DAT", 1234567890, 2010, 6, 1, 1, 0),
         "BIG      DAT 1234567890   6-01-10   1:00a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(directoryListingLine(c.fcb), c.line);
    }
}

}  // namespace
}  // namespace platform
