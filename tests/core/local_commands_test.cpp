// The local commands over a whole Program on the memory host, with drive A:
// in a temporary directory. Programs that RUN and PUSH start are real host
// processes: a small script records its arguments and directory in the
// file "ran.out" of the directory it runs in.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "support/program_fixture.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramFixture;
using testing_support::TempDir;

// The prompt brings its own CR LF, so the messages in these tables carry none at their end. The CR
// that ends a typed line is echoed as a bare "\r", which is why "\r\r\n" stands wherever a message
// follows a command.
const std::string prompt = "\r\nTolvex-MS>";

// The first ">" empties ran.out, so the file tells of the last run alone. pwd -P prints the
// directory with symbolic links resolved, and the brackets show exactly where one argument ends
// and the next begins, blanks included.
constexpr std::string_view recorderScript =
    "#!/bin/sh\n"
    "pwd -P > ran.out\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> ran.out; done\n";

// fs::permissions replaces the whole mode here, so the owner may run the file whatever mode the
// write gave it. The file must exist first, hence the write before the change of mode.
void makeExecutable(const TempDir& dir, std::string_view name, std::string_view content) {
    dir.write(name, content);
    fs::permissions(dir.at(name),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Gives a file its last change at a local date and time, as DOS shows it.
void setLocalTime(const std::string& path, int year, int month, int day, int hour, int minute) {
    // std::tm counts years from 1900 and months from 0, so 5 March 1984 is stored as 84, 2, 5.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime work out whether daylight saving held on that date. With a fixed 0, the July
    // time 12:30 would come out an hour off in a zone that has summer time.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    fs::last_write_time(
        path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

// Byte counts change as the disk does: each number before " bytes", with
// the blanks that align it, becomes "#".
std::string withoutByteCounts(std::string text) {
    // The scan walks back from " bytes" over digits and blanks alike: "File(s)    5000 bytes free"
    // becomes "File(s)# bytes free". File sizes in a listing stay as they are, because " bytes"
    // does not follow them.
    for (std::size_t at = text.find(" bytes"); at != std::string::npos;
         at = text.find(" bytes", at + 1)) {
        std::size_t start = at;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == ' '))
            --start;
        // With nothing to replace, the text must be left alone. Otherwise "#" would be inserted
        // before the same " bytes", which the next search would find one place further on, without
        // end.
        if (start == at) continue;
        text.replace(start, at - start, "#");
        // The replacement can shorten the text, so the position moves back to the "#". The next
        // search meets the same " bytes" again, finds "#" before it, and goes on from there.
        at = start;
    }
    return text;
}

// --- DELETE ------------------------------------------------------------------

struct DeleteCase {
    std::string_view name;
    std::string_view keys;
    // Commands given as the program's arguments, separated by commas. They run without prompt or
    // echo, so a case that uses this field expects the bare messages.
    std::string_view commandTail;
    std::string expected;
    // Whether a.txt and b.bak are still on the drive after the run; both are written before it.
    bool txtLeft, bakLeft;
};

const std::string reallyErase = "\r\nReally erase *.*? ";

// The expected text is the whole console output, so an extra or missing message fails the case. In
// the ESC case "y" is followed by " \b \b", which wipes one column, and then by the completed "ES
// ". The control-C case splits its literal after \x03 because a hex escape takes every hex digit
// that follows, and the "e" of "exit" is one.
const DeleteCase deleteCases[] = {
    {"all files, answered no: nothing deleted", "delete *.*\rno\r", "",
     prompt + "delete *.*\r" + reallyErase + "no\r" + prompt, true, true},
    {"all files, answered yes", "delete *.*\ryes\r", "",
     prompt + "delete *.*\r" + reallyErase + "yes\r\r\nFile(s) erased" + prompt, false, false},
    {"y and ESC complete to YES", "delete *.*\ry\x1b\r", "",
     prompt + "delete *.*\r" + reallyErase + "y \b \bES \r\r\nFile(s) erased" + prompt, false,
     false},
    {"a wrong answer asks the question again", "delete *.*\rmaybe\rno\r", "",
     prompt + "delete *.*\r" + reallyErase + "maybe\r\r\n?Invalid command" + reallyErase + "no\r" +
         prompt,
     true, true},
    {"control-C at the question: nothing deleted, no message",
     "delete *.*\r\x03"
     "exit\r",
     "", prompt + "delete *.*\r" + reallyErase + " ^C" + prompt + "exit\r", true, true},
    {"a wildcard group is deleted without a question", "delete *.bak\r", "",
     prompt + "delete *.bak\r\r\nFile(s) erased" + prompt, true, false},
    {"no such file", "delete foo.bak\r", "",
     prompt + "delete foo.bak\r\r\nFile(s) not found" + prompt, true, true},
    {"no file specification", "delete\r", "",
     prompt + "delete\r\r\n?Illegal input file spec\r\n?Not confirmed" + prompt, true, true},
    {"under LOCAL only the parser's message", "local delete\r", "",
     prompt + "local delete\r\r\n?Illegal input file spec" + prompt, true, true},
    {"more after the name is not confirmed", "delete a.txt b\r", "",
     prompt + "delete a.txt b\r\r\n?Not confirmed" + prompt, true, true},
    {"a command file answers with its next line", "", "delete *.*,yes", "\r\nFile(s) erased", false,
     false},
};

TEST(Delete, AsksBeforeErasingEverythingAndReportsWhatItDid) {
    for (const DeleteCase& c : deleteCases) {
        SCOPED_TRACE(c.name);
        // A new program and drive for each case, since the deletions of one would otherwise change
        // what the next one finds.
        ProgramFixture f;
        f.driveA.write("a.txt", "text");
        f.driveA.write("b.bak", "backup");
        EXPECT_EQ(f.run(c.keys, c.commandTail), c.expected);
        EXPECT_EQ(f.driveA.exists("a.txt"), c.txtLeft);
        EXPECT_EQ(f.driveA.exists("b.bak"), c.bakLeft);
    }
}

// --- DIRECTORY ---------------------------------------------------------------

// Drive A: for the listings, with a file of a name no FCB can hold, a
// subdirectory and a drive B:.
struct ListingFixture {
    // The SHELL value needs just the path of the script, so it can be set before the script is
    // written in the body. What matters is that the file is there before a command runs.
    explicit ListingFixture(int dosVersion)
        : f(platform::PlatformConfig{dosVersion, {"SHELL=" + tools.at("shell")}, {}}) {
        makeExecutable(tools, "shell", recorderScript);
        f.driveA.write("foo.txt", "hello");
        // Set after the write, because writing the file would give it the present time again.
        setLocalTime(f.driveA.at("foo.txt"), 1984, 3, 5, 14, 7);
        f.driveA.write("readme", std::string(1234, 'r'));
        setLocalTime(f.driveA.at("readme"), 2001, 12, 31, 0, 5);
        f.driveA.write("bar.txt", "abc");
        setLocalTime(f.driveA.at("bar.txt"), 1984, 3, 5, 14, 7);
        f.driveA.write("a long name.text", "");
        f.driveA.write("sub/inner.dat", "x");
        setLocalTime(f.driveA.at("sub/inner.dat"), 1999, 7, 4, 12, 30);
        driveB.write("other.doc", "");
        setLocalTime(driveB.at("other.doc"), 1980, 1, 1, 23, 59);
        // Drive number 1 is B: here, as the listings of "directory b:" show. The mapping must be
        // in place before the program runs.
        platform::DriveOption b;
        b.drive = 1;
        b.directory = fs::canonical(driveB.path()).string();
        f.platform.files().mapDrive(b);
    }
    // tools must come before f, whose initializer takes the shell's path from it. Members are
    // destroyed in reverse order, so the program is also gone before the directories it uses.
    TempDir tools;
    TempDir driveB;
    ProgramFixture f;
};

struct ListingCase {
    std::string_view name;
    std::string_view keys;
    std::string expected;
};

const std::string volumeA = "\r\n Volume in drive A has no label\r\n";
const std::string rootOfA = volumeA + " Directory of A:\\\r\n\r\n";
// The name is padded to eight columns and the extension to three; the size is right-aligned in the
// next nine. The hour is shown on a twelve-hour clock, so the 14:07 set in the fixture appears as
// 2:07p.
const std::string barLine = "BAR      TXT        3   3-05-84   2:07p\r\n";
const std::string fooLine = "FOO      TXT        5   3-05-84   2:07p\r\n";
// Covers the edges of the format: an empty extension leaves three blanks, 2001 is cut to 01, and
// five minutes past midnight is 12:05a, not 0:05a.
const std::string readmeLine = "README           1234  12-31-01  12:05a\r\n";
const std::string innerLine = "INNER    DAT        1   7-04-99  12:30p\r\n";

// The files are expected in name order, BAR, FOO, README, though the fixture writes foo.txt first
// and bar.txt last. The subdirectory and the file with the long name are neither listed nor
// counted, hence "3 File(s)". "directory foo" acts like foo.*, and a name that is a directory
// lists the files in it. /w leaves the long form of the lines unchanged. An unknown drive is
// refused before the volume line is printed, but an unknown directory only after it.
const ListingCase dos2ListingCases[] = {
    {"every file the FCB services see", "directory\r",
     prompt + "directory\r" + rootOfA + barLine + fooLine + readmeLine +
         "        3 File(s)# bytes free\r\n" + prompt},
    {"a wildcard", "directory *.txt\r",
     prompt + "directory *.txt\r" + rootOfA + barLine + fooLine +
         "        2 File(s)# bytes free\r\n" + prompt},
    {"a name without extension matches every extension", "directory foo\r",
     prompt + "directory foo\r" + rootOfA + fooLine + "        1 File(s)# bytes free\r\n" + prompt},
    {"a directory lists its files", "directory sub\r",
     prompt + "directory sub\r" + volumeA + " Directory of A:\\sub\r\n\r\n" + innerLine +
         "        1 File(s)# bytes free\r\n" + prompt},
    {"a path and a name", "directory \\sub\\*.dat /w\r",
     prompt + "directory \\sub\\*.dat /w\r" + volumeA + " Directory of A:\\sub\r\n\r\n" +
         innerLine + "        1 File(s)# bytes free\r\n" + prompt},
    {"another drive", "directory b:\r",
     prompt + "directory b:\r\r\n Volume in drive B has no label\r\n Directory of B:\\\r\n\r\n" +
         "OTHER    DOC        0   1-01-80  11:59p\r\n" + "        1 File(s)# bytes free\r\n" +
         prompt},
    {"nothing matches", "directory x.y\r",
     prompt + "directory x.y\r" + rootOfA + "File not found\r\n" + prompt},
    {"no such directory", "directory nowhere\\x\r",
     prompt + "directory nowhere\\x\r" + volumeA + "Path not found\r\n" + prompt},
    {"no such drive", "directory q:\r",
     prompt + "directory q:\r\r\nInvalid drive specification\r\n" + prompt},
};

TEST(Directory, UnderDos2TheCommandInterpreterListsInTheFormOfDir) {
    for (const ListingCase& c : dos2ListingCases) {
        SCOPED_TRACE(c.name);
        // Version 3 stands for DOS 2 and later in these tests; version 1 selects the older
        // behaviour.
        ListingFixture l(3);
        EXPECT_EQ(withoutByteCounts(l.f.run(c.keys)), c.expected);
        // Starts as "?" so that the empty string expected below can only have come from the call.
        std::string current = "?";
        ASSERT_TRUE(l.f.platform.files().getCurrentDirectory(1, current));
        EXPECT_EQ(current, "");                      // where it was before the listing
        EXPECT_FALSE(l.f.driveA.exists("ran.out"));  // no shell saw the user's text
        // The listing is made without handing the terminal to a host process.
        EXPECT_EQ(l.f.host.suspends(), 0);
    }
}

// This form has no heading and no closing count. CR LF comes before each entry instead of after
// it, and tabs part the columns. The second case runs two commands in one program, so wildcard
// state left over from the first would show up as extra files in the second listing.
const ListingCase dos1ListingCases[] = {
    {"every file, one line each", "directory\r",
     prompt + "directory\r" + "\r\nBAR      TXT\t 3\t  3-05-84\t 2:07p" +
         "\r\nFOO      TXT\t 5\t  3-05-84\t 2:07p" + "\r\nREADME      \t 1234\t 12-31-01\t12:05a" +
         prompt},
    {"one name lists one file, though the last command used a wildcard",
     "directory *.txt\rdirectory foo.txt\r",
     prompt + "directory *.txt\r" + "\r\nBAR      TXT\t 3\t  3-05-84\t 2:07p" +
         "\r\nFOO      TXT\t 5\t  3-05-84\t 2:07p" + prompt + "directory foo.txt\r" +
         "\r\nFOO      TXT\t 5\t  3-05-84\t 2:07p" + prompt},
    {"another drive", "directory b:\r",
     prompt + "directory b:\r" + "\r\nOTHER    DOC\t 0\t  1-01-80\t11:59p" + prompt},
    {"nothing matches", "directory x.y\r",
     prompt + "directory x.y\r\r\nFile(s) not found" + prompt},
    {"more after the file name", "directory foo.txt now\r",
     prompt + "directory foo.txt now\r\r\n?Not confirmed" + prompt},
};

TEST(Directory, UnderDos1TheProgramListsMatchingFilesItself) {
    for (const ListingCase& c : dos1ListingCases) {
        SCOPED_TRACE(c.name);
        ListingFixture l(1);
        // Compared without masking, since free space is not reported in this form.
        EXPECT_EQ(l.f.run(c.keys), c.expected);
    }
}

// --- SPACE -------------------------------------------------------------------

TEST(Space, ChkdskReportsTheDefaultDrive) {
    struct Case {
        std::string_view name;
        int dosVersion;
        bool chkdskOnDisk;
    };
    const Case cases[] = {{"DOS 2: found as the program provided", 3, false},
                          {"DOS 1: loaded from the disk", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f(platform::PlatformConfig{c.dosVersion, {}, {}});
        // Under DOS 1 the presence of this file decides between the report and the "not found"
        // message that the next test expects. Its content is plain text and does not affect the
        // report.
        if (c.chkdskOnDisk) f.driveA.write("CHKDSK.COM", "not for this machine");
        const std::string shown = f.run("space\r");
        EXPECT_EQ(withoutByteCounts(shown),
                  prompt + "space\r\r\n# bytes total disk space\r\n# bytes available on disk\r\n" +
                      prompt);
        // The number takes ten columns at least.
        EXPECT_GE(shown.find(" bytes total"),
                  prompt.size() + std::string_view("space\r\r\n").size() + 10);
        EXPECT_EQ(f.host.suspends(), 0);
    }
}

TEST(Space, FailuresAndDos1WithoutChkdsk) {
    // In both cases no report is printed. Under LOCAL the refusal is silent too: the next prompt
    // follows the echoed line directly.
    const ListingCase cases[] = {
        {"more on the line", "space now\r", prompt + "space now\r\r\n?Not confirmed" + prompt},
        {"more on the line under LOCAL", "local space now\r",
         prompt + "local space now\r" + prompt},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        EXPECT_EQ(f.run(c.keys), c.expected);
    }
    // Drive A: is left empty here, which makes the same command fail that succeeds above with
    // CHKDSK.COM on the disk.
    ProgramFixture dos1(platform::PlatformConfig{1, {}, {}});
    EXPECT_EQ(dos1.run("space\r"),
              prompt + "space\r\r\nCHKDSK program not found on current disk" + prompt);
}

// --- RUN and PUSH ------------------------------------------------------------

struct RunCase {
    std::string_view name;
    int dosVersion;
    std::string_view keys;
    std::string expectedConsole;
    std::string_view recorded;  // the lines of ran.out after the directory; empty: "" (none) or "-"
                                // (run with no arguments)
    int suspends;
};

const std::string onlyDos2 = "\r\nThis command works only for DOS 2.0 and above";
const std::string unable = "\r\nUnable to execute program";

// One blank after RUN is skipped and the name ends at the next, so a second blank leaves an empty
// name. No extension is added: "run foo" fails although foo.exe exists. Blanks and tabs split the
// tail, while quotes, $HOME and * reach the program untouched. For command.com the text after /c
// becomes a single argument, giving "-c" and "echo hi". touch succeeds but writes no ran.out, so
// its case has one suspend and an empty record. Under DOS 1 the version is checked first, so "push
// now" gets no "?Not confirmed".
const RunCase runCases[] = {
    {"nothing to run", 3, "run\r", prompt + "run\r\r\nMust specify program name" + prompt, "", 0},
    {"the name is looked for as written", 3, "run foo\r", prompt + "run foo\r" + unable + prompt,
     "", 0},
    {"a program of the drive with its tail", 3, "run foo.exe /x\r",
     prompt + "run foo.exe /x\r" + prompt, "[/x]\n", 1},
    {"the tail is split at blanks and nothing else is done to it", 3,
     "run foo.exe  one\ttwo 'a b' $HOME *\r",
     prompt + "run foo.exe  one\ttwo 'a b' $HOME *\r" + prompt,
     "[one]\n[two]\n['a]\n[b']\n[$HOME]\n[*]\n", 1},
    {"a host program along PATH", 3, "run touch made.txt\r",
     prompt + "run touch made.txt\r" + prompt, "", 1},
    {"a host program by its absolute path", 3, "run /bin/sh foo.exe abs\r",
     prompt + "run /bin/sh foo.exe abs\r" + prompt, "[abs]\n", 1},
    {"a file that is not executable", 3, "run data.txt\r",
     prompt + "run data.txt\r" + unable + prompt, "", 0},
    {"no such program", 3, "run nosuchprogram\r", prompt + "run nosuchprogram\r" + unable + prompt,
     "", 0},
    {"a program name too long to hold", 3, "run a2345678901234567890\r",
     prompt + "run a2345678901234567890\r" + unable + prompt, "", 0},
    {"two blanks leave the program name empty", 3, "run  foo.exe\r",
     prompt + "run  foo.exe\r" + unable + prompt, "", 0},
    {"the command interpreter runs a command in the shell", 3, "run command.com /c echo hi\r",
     prompt + "run command.com /c echo hi\r" + prompt, "[-c]\n[echo hi]\n", 1},
    {"RUN under DOS 1", 1, "run foo.exe\r", prompt + "run foo.exe\r" + onlyDos2 + prompt, "", 0},
    {"PUSH starts the shell", 3, "push\r", prompt + "push\r" + prompt, "-", 1},
    {"PUSH under LOCAL", 3, "local push\r", prompt + "local push\r" + prompt, "-", 1},
    {"PUSH with more on the line", 3, "push now\r",
     prompt + "push now\r\r\n?Not confirmed" + prompt, "", 0},
    {"PUSH under DOS 1, before any confirmation", 1, "push now\r",
     prompt + "push now\r" + onlyDos2 + prompt, "", 0},
};

TEST(RunAndPush, RunHostProgramsWithTheTerminalHandedOver) {
    for (const RunCase& c : runCases) {
        SCOPED_TRACE(c.name);
        TempDir tools;
        makeExecutable(tools, "shell", recorderScript);
        // PATH is written with DOS semicolons but names host directories, which is how "run touch"
        // finds its program.
        ProgramFixture f(platform::PlatformConfig{
            c.dosVersion, {"PATH=/usr/bin;/bin", "SHELL=" + tools.at("shell")}, {}});
        makeExecutable(f.driveA, "foo.exe", recorderScript);
        // The file exists and may be executed, so the refusal of this twenty-character name comes
        // from its length and not from a failed search.
        makeExecutable(f.driveA, "a2345678901234567890", recorderScript);
        // The same script as foo.exe but without execute permission, so the permission is the one
        // thing that can make RUN refuse it.
        f.driveA.write("data.txt", recorderScript);
        EXPECT_EQ(f.run(c.keys), c.expectedConsole);
        // Made canonical because the script reports its directory through pwd -P; a temporary
        // directory reached through a symbolic link would otherwise compare unequal.
        const std::string directory = fs::canonical(f.driveA.path()).string() + "\n";
        // An empty record means the script must not have run at all. "-" means it ran without
        // arguments, so the file holds the directory line alone.
        if (c.recorded.empty()) {
            EXPECT_FALSE(f.driveA.exists("ran.out"));
        } else {
            EXPECT_EQ(f.driveA.read("ran.out"),
                      directory + std::string(c.recorded == "-" ? "" : c.recorded));
        }
        EXPECT_EQ(f.host.suspends(), c.suspends);
        // Every suspend needs its resume, or the program would go on without getting the terminal
        // back.
        EXPECT_EQ(f.host.resumes(), c.suspends);
    }
}

TEST(RunAndPush, AHostProgramRunsInTheDefaultDrivesCurrentDirectory) {
    ProgramFixture f(platform::PlatformConfig{3, {"PATH=/usr/bin;/bin"}, {}});
    f.driveA.mkdir("work");
    // made.txt is a relative name, so it ends up in work only if touch is started in that
    // directory.
    ASSERT_TRUE(f.platform.files().changeDirectory("work"));
    f.run("run touch made.txt\r");
    EXPECT_TRUE(f.driveA.exists("work/made.txt"));
}

TEST(RunAndPush, PushRunsTheProgramComspecNames) {
    // COMSPEC names a file on drive A: and no SHELL is given. The record then proves that PUSH
    // took the program from COMSPEC, and its single line that no arguments were passed.
    ProgramFixture f(platform::PlatformConfig{3, {"COMSPEC=foo.exe"}, {}});
    makeExecutable(f.driveA, "foo.exe", recorderScript);
    EXPECT_EQ(f.run("push\r"), prompt + "push\r" + prompt);
    EXPECT_EQ(f.driveA.read("ran.out"), fs::canonical(f.driveA.path()).string() + "\n");
}

// --- LOCAL -------------------------------------------------------------------

TEST(Local, HelpListsTheLocalCommands) {
    ProgramFixture f;
    // "?" acts at once, without a CR. Afterwards the line is shown again without it, so the output
    // ends in "local " and waits for the rest of the command.
    EXPECT_EQ(f.run("local ?"),
              prompt + "local ?" +
                  "\r\nDELETE file\r\nDIRECTORY [filespec]\r\nSPACE remaining on current disk"
                  "\r\nRUN program\r\nPUSH to command interpreter" +
                  prompt + "local ");
}

}  // namespace
}  // namespace core
