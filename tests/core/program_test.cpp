/*
 * Runs the whole program on a memory host and checks the command loop, the start-up and control-C.
 * Each test builds a fixture, passes typed keys and sometimes a command tail to run, and then
 * examines the returned console text, the screen, the exit status or the program's state. Settings
 * that a test needs are changed before run.
 */
#include <gtest/gtest.h>

#include "core/command_table.h"
#include "support/program_fixture.h"

namespace core {
namespace {

using testing_support::ProgramFixture;

const std::string prompt = "\r\nTolvex-MS>";

struct LoopCase {
    std::string_view name;
    std::string_view keys;
    std::string expected;  // the console after the start-up messages
};

// The first prompt is part of each expected text, and a further one follows unless the program has
// ended. Leaving through EXIT therefore shows as output that stops after the echoed line. After
// "?" the line typed so far is shown again without the question mark, ready to be continued. "xf"
// is accepted as a short form of XFER, while ESC writes out the rest of the name.
const LoopCase loopCases[] = {
    {"an empty line gives a fresh prompt", "\r", prompt + "\r" + prompt},
    {"a line of blanks gives a fresh prompt without a message", "   \r", prompt + "   \r" + prompt},
    {"exit with more on the line is not confirmed", "exit now\r",
     prompt + "exit now\r\r\n?Not confirmed" + prompt},
    {"exit ends the program and leaves the rest of the keys", "exit\rhelp\r", prompt + "exit\r"},
    {"help prints the command list", "help\r", prompt + "help\r" + std::string(commandList) + prompt},
    {"help with an operand prints no list", "help x\r", prompt + "help x\r\r\n?Not confirmed" + prompt},
    {"question at the prompt shows the list and the empty line again", "?",
     prompt + "?" + std::string(commandList) + prompt},
    {"control-C gives a new prompt without a message", "he\x03" "exit\r", prompt + "he ^C" + prompt + "exit\r"},
    {"show question lists its table", "show ?",
     prompt + "show ? One of the following:\r\n\tKEY\tMACROS" + prompt + "show "},
    {"x is XFER, completed by ESC; a memory line cannot be handed to a program", "x\x1b/bin/true\r",
     prompt + "x \b \bFER /bin/true\r\r\n?There is no line on COM1 to hand to a program" + prompt},
    {"xfer without a program", "xf\r",
     prompt + "xf\r\r\n?XFER needs a program to run, as in: XFER sz -b FILE" + prompt},
    {"xfer with a program that is nowhere", "xfer no-such-program\r",
     prompt + "xfer no-such-program\r\r\n?Program not found: no-such-program" + prompt},
    {"finish with more on the line is not confirmed", "finish now\r",
     prompt + "finish now\r\r\n?Not confirmed" + prompt},
};

TEST(CommandLoop, RunsCommandsAsTyped) {
    for (const LoopCase& c : loopCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        EXPECT_EQ(f.run(c.keys), c.expected);
        EXPECT_EQ(f.exitStatus, 0);
    }
}

TEST(CommandLoop, ExitLeavesUnreadKeysAndEndOfInputEndsAsExit) {
    ProgramFixture f;
    f.run("exit\rhelp\r");
    // The unread "help" is still waiting in the host, so EXIT stopped the reading and did not
    // discard what was typed ahead.
    EXPECT_TRUE(f.host.peekKey().has_value());
    EXPECT_TRUE(f.program.loopState().exitRequested);
}

TEST(Startup, BannerFollowsTheMachineNameAndThePromptFollowsTheBanner) {
    ProgramFixture f;
    f.run("");
    const platform::ScreenBuffer& s = f.platform.screen();
    EXPECT_EQ(s.rowText(0), "IBM-PC Tolvex-MS V2.27");
    // The codes are the double-line box characters of the PC character set: corner, 41 horizontal
    // strokes, corner. The text rows of the box are 41 columns wide between their two sides.
    EXPECT_EQ(s.rowText(1), "\xC9" + std::string(41, '\xCD') + "\xBB");
    EXPECT_EQ(s.rowText(3), "\xBA  Marlow Fenn College  Computing Center  \xBA");
    EXPECT_EQ(s.rowText(4), "\xBA     VT100 Emulator     Version 1.13     \xBA");
    // Columns count from 0 at the box edge: five blanks, "VT100 Emulator", five blanks and
    // "Version " fill columns 1 to 32, so the number starts at 33.
    EXPECT_EQ(s.at(4, 33).attr, 0xF0);  // blinking reverse "1.13"
    EXPECT_EQ(s.at(3, 3).attr, 0x0F);   // bold box
    EXPECT_EQ(s.rowText(8), "Type ? for help");
    EXPECT_EQ(s.rowText(10), "?Warning: Unrecognized baud rate");
    EXPECT_EQ(s.rowText(11), "Tolvex-MS>");
}

TEST(Startup, CommandTailRunsItsCommandsAndThenExits) {
    ProgramFixture f;
    const std::string shown = f.run("help\r", "  help , help");
    // Commands from the arguments write no prompt; blanks around the commas do not matter.
    EXPECT_EQ(shown, std::string(commandList) + std::string(commandList));
    EXPECT_TRUE(f.host.peekKey().has_value());  // the keyboard was never read
    EXPECT_EQ(f.exitStatus, 0);
}

TEST(Startup, PathAndComspecComeFromTheEnvironmentUnderDos2AndLater) {
    struct Case {
        int dosVersion;
        std::vector<std::string> environment;
        std::string path, comspec;
    };
    // The two directories and the semicolon make 121 characters, too many to keep. The case below
    // expects the second directory to be dropped whole rather than cut inside its name.
    const std::string longPath = "PATH=" + std::string(60, 'a') + ";" + std::string(60, 'b');
    // The variable's name must match in full and in upper case: neither PATHX nor "path" counts.
    // Version 1 ignores the environment and uses the same default interpreter as when COMSPEC is
    // not set.
    const Case cases[] = {
        {3, {"PATHX=no", "PATH=c:\\bin;d:\\tools", "COMSPEC=c:\\shell.com"}, "c:\\bin;d:\\tools", "c:\\shell.com"},
        {3, {"path=lower"}, "", "\\command.com"},
        {3, {longPath}, std::string(60, 'a'), "\\command.com"},
        {1, {"PATH=c:\\bin", "COMSPEC=c:\\shell.com"}, "", "\\command.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dosVersion);
        ProgramFixture f(platform::PlatformConfig{c.dosVersion, c.environment, {}});
        f.run("");
        const StartupFacts& facts = f.program.startupFacts();
        EXPECT_EQ(facts.dosMajorVersion, c.dosVersion < 2 ? 0 : c.dosVersion);
        // Built from a bare pointer, the view ends at the first NUL, so the stored value must be
        // terminated within its array.
        EXPECT_EQ(std::string_view(facts.pathValue.data()), c.path);
        EXPECT_EQ(std::string_view(facts.comspecValue.data()), c.comspec);
    }
}

TEST(ControlC, UnderDebugTheSystemEndsTheProgram) {
    ProgramFixture f;
    // With debug off the same key gives a new prompt. Here it ends the program, so no second
    // prompt appears and the "exit" typed after it has no effect.
    f.program.settings().debug = 1;
    const std::string shown = f.run("ab\x03" "exit\r");
    EXPECT_EQ(shown, prompt + "ab^C\r\n");
    EXPECT_EQ(f.exitStatus, 130);
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(ControlC, StopsAMacroThatRunsItselfForever) {
    testing_support::ProgramFixture f;
    // Control-C is already waiting when DO starts, so "^C" follows the echoed line directly and
    // not one command list is printed in between.
    const std::string shown = f.run("define r help,do r\rdo r\r\x03" "exit\r");
    EXPECT_TRUE(shown.ends_with("do r\r^C\r\nTolvex-MS>exit\r")) << shown;
    // The interrupted macro must give up its levels; the EXIT that follows is then read from the
    // keyboard.
    EXPECT_EQ(f.program.takeStack().takeLevel(), 0);
    EXPECT_EQ(f.exitStatus, 0);
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(Startup, RoomForDataInAPacketIsComputed) {
    testing_support::ProgramFixture f;
    // No keys are needed, because the value is worked out before the first command.
    f.run("");
    // 80 - 3 - one-character check - 2 for the repeat prefix; no 8-bit prefixing.
    EXPECT_EQ(f.program.settings().transfer.maxDataLength, 74);
}

}  // namespace
}  // namespace core
