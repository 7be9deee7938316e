/*
 * Runs the program on scripted keys and compares its console text, to fix how command files and
 * the init file are found, read, nested and closed. Every case builds a fresh ProgramFixture,
 * writes files to its drive A, calls run with the keys and expects an exact match. The files hold
 * short commands whose outputs differ, so the text shows which file was opened and in what order
 * its lines ran. The DOS version in the configuration selects the way files are reached.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/command_table.h"
#include "support/program_fixture.h"

namespace core {
namespace {

using testing_support::ProgramFixture;

// The leading CR LF belongs to the prompt; a "\r\n" that a row puts before it is one more line
// break. These strings must stay above the tables that join them, because objects in one source
// file are constructed in order of definition.
const std::string prompt = "\r\nTolvex-MS>";
// What an accepted "help" prints, held as a std::string so that the tables can join it with +.
const std::string list(commandList);
// The answer to "help x" and "exit now": the extra word gets the command refused and the program
// goes on. A file holding "exit now" can therefore be told from one holding "help" without ending
// the run.
const std::string notConfirmed = "\r\n?Not confirmed";
const std::string notFound = "\r\nTake file not found";
const std::string tooDeep = "\r\nPassed maximum nesting level for TAKE command";
const std::string invalid = "\r\n?Invalid command";

// Each environment entry is a whole NAME=value string; the configuration's last member stays
// empty.
platform::PlatformConfig dos(int version, std::vector<std::string> environment = {}) {
    return platform::PlatformConfig{version, std::move(environment), {}};
}

std::string times(int n, const std::string& s) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

// Each line is 5 bytes, so 60 of them make 300 and some lines are split between blocks. With
// 128-byte blocks, for example, the 26th line would begin at byte 125 and end in the second block.
std::string repeatedHelp(int n) {
    return times(n, "help\r");
}

// What one command file does, read through a handle (DOS 3) and through a
// control block (DOS 1): the console after 'take cmd.tak' CR was echoed.
struct FileCase {
    std::string_view name;
    std::string content;
    bool takeEcho;
    // Ends with the prompt that follows the used-up file, unless the file ended the program.
    std::string expected;
};

// Without TAKE-ECHO the file's lines bring no prompts, so one prompt ends the text. With it a
// prompt comes before each line read, and one more when the file is used up: "help\r\nhelp\r\n"
// shows two lines and then the second line's LF after a third prompt, followed by the keyboard's
// prompt. In a new row, mind that a \x escape takes in every hex digit after it: "\x1Ahelp" works
// because h is not one, while "\x1Aecho" would not give a Control-Z.
const FileCase fileCases[] = {
    {"the last line needs no CR", "help", false, list + prompt},
    {"a Control-Z in the middle ends the file", "help\r\x1Ahelp x\r", false, list + prompt},
    {"a Control-Z inside a line ends the line too", "help\rhelp x\x1A\r", false,
     list + notConfirmed + prompt},
    {"a comment ends where its line ends", "help ; not a field\rhelp;x\r", false,
     list + list + prompt},
    {"a comment runs to the end of the file", "help ; no line end", false, list + prompt},
    {"an empty file gives an empty line and a prompt", "", false, prompt},
    {"LF-only lines run together without TAKE-ECHO", "help\nhelp\n", false, invalid + prompt},
    {"CR LF lines without TAKE-ECHO", "help\r\nhelp\r\n", false, list + list + prompt},
    {"LF-only lines with TAKE-ECHO", "help\nhelp\n", true,
     "\r\n" + prompt + "help\n" + list + prompt + "help\n" + list + prompt + prompt},
    {"CR LF lines with TAKE-ECHO show each line after a prompt", "help\r\nhelp\r\n", true,
     "\r\n" + prompt + "help\r" + list + prompt + "\nhelp\r" + list + prompt + "\n" + prompt},
    {"TAKE-ECHO shows a comment's text but not its semicolon", "help ;note\r", true,
     "\r\n" + prompt + "help note\r" + list + prompt + prompt},
    {"lines across many blocks", repeatedHelp(60), false, times(60, list) + prompt},
    {"a comment across a block boundary", "; " + std::string(300, 'c') + "\rhelp\r", false,
     list + prompt},
    {"a line too long for the command line is refused, the next runs",
     std::string(200, 'x') + "\rhelp\r", false, "\r\n?Command line too long" + list + prompt},
    {"a byte with bit 7 set is not reduced to a line end", "help\x8D\rhelp\r", false,
     invalid + list + prompt},
    {"a byte with bit 7 set is not reduced to a Control-Z", "help\r\x9A\rhelp\r", false,
     list + invalid + list + prompt},
    {"EXIT in a file ends the program", "exit\rhelp\r", false, ""},
};

// Both ways of reading must give the same text, so a row has one expected string for the two
// versions.
TEST(TakeFile, ReadsItsLinesAsCommands) {
    for (const int version : {3, 1}) {
        for (const FileCase& c : fileCases) {
            SCOPED_TRACE(std::string(c.name) + (version == 1 ? " (DOS 1)" : " (DOS 3)"));
            ProgramFixture f(dos(version));
            f.driveA.write("cmd.tak", c.content);
            // The setting belongs to this fixture's program and must be set before run, which
            // reads the file.
            f.program.settings().takeEcho = c.takeEcho ? 1 : 0;
            EXPECT_EQ(f.run("take cmd.tak\r"), prompt + "take cmd.tak\r" + c.expected);
            // The status is 0 even in the rows where a line of the file was refused.
            EXPECT_EQ(f.exitStatus, 0);
        }
    }
}

// TAKE under DOS 2 and later: the name is a DOS path, found along PATH.
struct NameCase {
    std::string_view name;
    // Holds its own separating blank, so that a row can type none or two.
    std::string typed;  // after "take"
    // Only what comes between the echoed line and the last prompt; the test adds both.
    std::string expected;
};

const NameCase nameCases[] = {
    {"drive and backslashes", " a:\\cmd\\setup.cmd", list},
    {"forward slashes", " cmd/setup.cmd", list},
    {"case does not matter", " A:\\CMD\\SETUP.CMD", list},
    {"from the root", " \\cmd\\setup.cmd", list},
    {"'..' at the root stays there", " ..\\..\\cmd\\setup.cmd", list},
    {"'..' inside a path", " a:\\cmd\\..\\cmd\\setup.cmd", list},
    {"a name longer than 8.3", " cmd/a-long-command-file.commands", list},
    {"a bare name found in the first PATH directory that holds it", " both.cmd", list},
    {"a bare name found further along PATH", " only.cmd", notConfirmed},
    {"a bare name found in a later PATH directory", " setup.cmd", list},
    {"a relative path is also tried along PATH", " sub\\deep.cmd", list},
    {"two blanks: the name begins with a blank", "  here.cmd", notFound + notConfirmed},
    {"no name", "", notFound + notConfirmed},
    {"no such file", " nosuch.cmd", notFound + notConfirmed},
    {"a directory does not open", " cmd", notFound + notConfirmed},
    {"a drive that is not there", " q:\\cmd\\setup.cmd", notFound + notConfirmed},
    {"the name runs to the end of the line", " here.cmd extra", notFound + notConfirmed},
};

// The contents are markers: "help" gives the command list, "exit now" gives "?Not confirmed". For
// " both.cmd" the list proves that \bin was searched before \etc, and for " only.cmd" the refusal
// proves that the search went on to \etc.
TEST(TakeCommand, OpensDosPathsAndSearchesPath) {
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f(dos(3, {"PATH=\\bin;\\etc;\\cmd"}));
        // This file exists so that two rows can fail for the right reason: if the second blank
        // were skipped, or the name cut at the blank before "extra", it would open and print the
        // list.
        f.driveA.write("here.cmd", "help\r");
        f.driveA.write("cmd/setup.cmd", "help\r");
        f.driveA.write("cmd/a-long-command-file.commands", "help\r");
        f.driveA.write("bin/both.cmd", "help\r");
        f.driveA.write("etc/both.cmd", "exit now\r");
        f.driveA.write("etc/only.cmd", "exit now\r");
        f.driveA.write("bin/sub/deep.cmd", "help\r");
        const std::string keys = "take" + c.typed + "\r";
        EXPECT_EQ(f.run(keys), prompt + keys + c.expected + prompt);
    }
}

// t1 to t4 each take the next file, which makes t5 the fifth level and its "take t6.tak" the
// refused one.
TEST(TakeCommand, FiveLevelsNestAndTheSixthIsRefused) {
    for (const int version : {3, 1}) {
        SCOPED_TRACE(version);
        ProgramFixture f(dos(version));
        for (int i = 1; i <= 4; ++i)
            f.driveA.write("t" + std::to_string(i) + ".tak",
                           "take t" + std::to_string(i + 1) + ".tak\r");
        f.driveA.write("t5.tak", "help\rtake t6.tak\rhelp\r");
        // An "exit" that ran would end the program, so the list and prompt expected after the
        // refusal also prove that this file was not opened.
        f.driveA.write("t6.tak", "exit\r");
        // The fifth file goes on after the refusal; then the levels run out one by one.
        EXPECT_EQ(f.run("take t1.tak\r"),
                  prompt + "take t1.tak\r" + list + tooDeep + notConfirmed + list + prompt);
        // Each file that ended must have given its level back, or later TAKE commands would meet
        // the limit too early.
        EXPECT_EQ(f.program.takeStack().takeLevel(), 0);
    }
}

// The inner file's refusal has to come before the outer file's list; the opposite order would mean
// that the outer file was read on before the inner one was used up.
TEST(TakeCommand, AnOuterFileGoesOnAfterTheInnerOne) {
    ProgramFixture f;
    f.driveA.write("outer.tak", "take inner.tak\rhelp\r");
    f.driveA.write("inner.tak", "exit now\r");
    EXPECT_EQ(f.run("take outer.tak\r"),
              prompt + "take outer.tak\r" + notConfirmed + list + prompt);
}

TEST(TakeCommand, EveryFinishedFileIsClosed) {
    // More files than DOS has handles: each must be closed when it is used up
    // or ended by a Control-Z.
    for (const int version : {3, 1}) {
        SCOPED_TRACE(version);
        ProgramFixture f(dos(version));
        // The two files end in different ways: a.tak runs out of bytes in an unfinished line,
        // while z.tak stops at its Control-Z with "more" still unread.
        f.driveA.write("a.tak", "help");
        f.driveA.write("z.tak", "help\r\x1Amore\r");
        // Two files in each of 15 rounds make 30 opened in one run of the program.
        const std::string keys = times(15, "take a.tak\rtake z.tak\r");
        const std::string shown = f.run(keys);
        // Checked apart from the full text, so that a file that failed to open shows up as such
        // and not only as a difference between two long strings.
        EXPECT_EQ(shown.find("not found"), std::string::npos);
        EXPECT_EQ(shown, prompt + times(15, "take a.tak\r" + list + prompt + "take z.tak\r" + list +
                                                prompt));
    }
}

// TAKE under DOS 1: a file specification without a path.
struct Dos1Case {
    std::string_view name;
    std::string typed;
    std::string expected;
};

// A missing file gives only the message here, while under DOS 3 the same " nosuch.cmd" also gives
// "?Not confirmed". That second line appears here only after an illegal specification.
const Dos1Case dos1Cases[] = {
    {"a name", " setup.cmd", list},
    {"a drive and a name, any case", " A:SeTuP.CmD", list},
    {"not found: the message, and success", " nosuch.cmd", notFound},
    {"a path is no file specification there", " \\cmd\\setup.cmd",
     "\r\n?Illegal input file spec" + notConfirmed},
    {"an illegal specification", " foo+bar", "\r\n?Illegal input file spec" + notConfirmed},
    {"an empty specification", "", "\r\n?Illegal input file spec" + notConfirmed},
    {"a wildcard opens the first match", " setup.*", list},
};

TEST(TakeCommand, UnderDos1TakesAFileSpecification) {
    for (const Dos1Case& c : dos1Cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f(dos(1));
        f.driveA.write("setup.cmd", "help\r");
        // Holds a different command from the file in the root, so that opening this one by mistake
        // would show "?Not confirmed" where the list is expected.
        f.driveA.write("cmd/setup.cmd", "exit now\r");
        const std::string keys = "take" + c.typed + "\r";
        EXPECT_EQ(f.run(keys), prompt + keys + c.expected + prompt);
    }
}

// The init file, pushed at start-up above the arguments' frame.
struct InitCase {
    std::string_view name;
    int version;
    std::vector<std::string> environment;
    std::string hostName;  // where the init file is, under drive A
    // Commands separated by commas, run after the init file.
    std::string commandTail;
    std::string expected;  // everything after the banner and warnings
};

// Rows with arguments expect no prompt, since the program ends after the last one: "help x,help"
// gives the init file's list, a refusal and a second list. The name "MSTOLVEX.INI/x" puts a file x
// in a directory called MSTOLVEX.INI.
const InitCase initCases[] = {
    {"run before the first prompt", 3, {}, "MSTOLVEX.INI", "", list + prompt},
    {"found in any case", 3, {}, "mstolvex.ini", "", list + prompt},
    {"run before the arguments", 3, {}, "MSTOLVEX.INI", "help x,help", list + notConfirmed + list},
    {"found along PATH", 3, {"PATH=\\etc"}, "etc/MSTOLVEX.INI", "", list + prompt},
    {"not there: the first prompt follows the banner", 3, {}, "other.ini", "", prompt},
    {"a directory of that name is silently passed over", 3, {}, "MSTOLVEX.INI/x", "", prompt},
    {"DOS 1: on the default drive", 1, {}, "MSTOLVEX.INI", "", list + prompt},
    {"DOS 1: before the arguments", 1, {}, "mstolvex.ini", "help", list + list},
    {"DOS 1: no PATH search", 1, {"PATH=\\etc"}, "etc/MSTOLVEX.INI", "", prompt},
};

TEST(InitFile, RunsAtStartUp) {
    for (const InitCase& c : initCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f(dos(c.version, c.environment));
        f.driveA.write(c.hostName, "help\r");
        // With no keys typed, any output before the prompt comes from the init file or the
        // arguments.
        EXPECT_EQ(f.run("", c.commandTail), c.expected);
        EXPECT_EQ(f.exitStatus, 0);
    }
}

// Where none is found on the drives, the user's own: $XDG_CONFIG_HOME/tolvex,
// or ~/.config/tolvex.
TEST(InitFile, TheUsersOwnWhenTheDrivesHaveNone) {
    struct Case {
        std::string_view name;
        int version;
        std::vector<std::string> variables;  // NAME= for the user's directory
        std::string userFile;                // under that directory
        bool onDriveA;                       // an init file (of "help x") on drive A too
        std::string expected;
    };
    const Case cases[] = {
        {"in XDG_CONFIG_HOME", 3, {"XDG_CONFIG_HOME="}, "tolvex/MSTOLVEX.INI", false, list + prompt},
        {"in ~/.config without XDG_CONFIG_HOME", 3, {"HOME="}, ".config/tolvex/MSTOLVEX.INI", false,
         list + prompt},
        {"a relative XDG_CONFIG_HOME is passed over for ~/.config", 3,
         {"HOME=", "XDG_CONFIG_HOME=rel"}, ".config/tolvex/MSTOLVEX.INI", false, list + prompt},
        {"drive A's comes first", 3, {"XDG_CONFIG_HOME="}, "tolvex/MSTOLVEX.INI", true,
         notConfirmed + prompt},
        {"DOS 1 takes it too", 1, {"XDG_CONFIG_HOME="}, "tolvex/MSTOLVEX.INI", false, list + prompt},
        {"neither variable: none", 3, {}, "tolvex/MSTOLVEX.INI", false, prompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture, so it is destroyed after it and the user's directory lasts
        // for the whole run.
        testing_support::TempDir user;
        std::vector<std::string> environment;
        // An entry ending in "=" gets the temporary directory's path, which is known only now;
        // "XDG_CONFIG_HOME=rel" has its value already and is passed as it stands.
        for (const std::string& v : c.variables)
            environment.push_back(v.ends_with('=') ? v + user.path() : v);
        ProgramFixture f(dos(c.version, environment));
        user.write(c.userFile, "help\r");
        // "help x" is refused where the user's file would print the list, so the expected text
        // also shows that the user's file is not run in addition.
        if (c.onDriveA) f.driveA.write("MSTOLVEX.INI", "help x\r");
        EXPECT_EQ(f.run(""), c.expected);
    }
}

// The list from more.tak must come before the refusal of "exit now", and the typed "help" is
// echoed only after both, once the first prompt is shown.
TEST(InitFile, ItsTakeRunsBeforeItsNextLine) {
    ProgramFixture f;
    f.driveA.write("MSTOLVEX.INI", "take more.tak\rexit now\r");
    f.driveA.write("more.tak", "help\r");
    EXPECT_EQ(f.run("help\r"), list + notConfirmed + prompt + "help\r" + list + prompt);
}

}  // namespace
}  // namespace core
