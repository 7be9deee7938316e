// SEND and RECEIVE as commands: their fields through COMND, then the
// machines; and in the whole program, over the serial port that has no
// UART yet, what the command loop makes of them.
#include "protocol/transfer_commands.h"

#include <gtest/gtest.h>

#include "parser/command_line.h"
#include "protocol/machine_fixture.h"
#include "support/keyboard_line_source.h"
#include "support/program_fixture.h"

namespace protocol {
namespace {

using testing::acknowledgeAll;
using testing::frame;
using testing::Station;

constexpr int fileNameRow = 1, stateRow = 4;

// A command line on the station's platform, read from typed keys.
struct CommandStation : Station, private testing_support::KeyboardLineSource {
    parser::CommandLine line{platform, *this};
    parser::Comnd comnd{platform, line};

    // Types `typed` and parses one command's fields with `handler`.
    template <class Handler>
    bool run(std::string_view typed, Handler handler) {
        host.typeText(typed);
        return line.parse("P>", [&] { return handler(comnd); });
    }
};

TEST(SendCommand, TheFieldsChooseTheFilesAndTheAnnouncedName) {
    struct Case {
        std::string_view name, keys;
        bool result;
        std::vector<std::string> headers;  // the F packets sent
    };
    const Case cases[] = {
        {"one file under its own name", "hi.txt\r", true, {"F1:HI.TXT"}},
        {"one file under another name", "hi.txt other.name\r", true, {"F1:OTHER.NAME"}},
        {"a wildcard group", "*.txt\r", true, {"F1:HI.TXT", "F4:LO.TXT"}},
        {"a wildcard group takes no other name", "*.txt other\r", false, {}},
        {"no such file", "none.txt\r", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandStation s;
        s.dir.write("a/HI.TXT", "hi");
        s.dir.write("a/LO.TXT", "lo");
        s.peer = acknowledgeAll;
        EXPECT_EQ(
            s.run(c.keys, [&s](parser::Comnd& comnd) { return sendCommand(comnd, s.sender); }),
            c.result);
        std::vector<std::string> headers;
        for (const auto& f : s.frames)
            if (f.type == 'F') headers.push_back(testing::summary(f));
        EXPECT_EQ(headers, c.headers);
    }
}

TEST(ReceiveCommand, ALocalNameOrDriveIsUsedForTheIncomingFile) {
    struct Case {
        std::string_view name, keys;
        bool result;
        std::vector<std::string> files;
        std::string_view shownName;
    };
    const Case cases[] = {
        {"a local name", "keep.me\r", true, {"keep.me"}, "hello.txt AS KEEP.ME"},
        {"a drive only", "a:\r", true, {"hello.txt"}, "A:HELLO.TXT"},
        {"no wildcards", "*.txt\r", false, {}, ""},
        {"something after the name", "a.b c\r", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandStation s;
        testing::script(s, {frame('S', 0, testing::initField), frame('F', 1, "hello.txt"),
                            frame('D', 2, "hi"), frame('Z', 3, ""), frame('B', 4, "")});
        EXPECT_EQ(
            s.run(c.keys, [&s](parser::Comnd& comnd) { return receiveCommand(comnd, s.receiver); }),
            c.result);
        EXPECT_EQ(s.files(), c.files);
        EXPECT_EQ(s.field(fileNameRow), c.shownName);
        if (c.result) {
            EXPECT_EQ(s.field(stateRow), "Completed");
        }
    }
}

// (An empty specification, the name then coming from the header, is in the
// program test below: a line of nothing but CR is no command.)

// ---- In the whole program (the serial port has no UART: nothing goes out) ----

TEST(TransferCommandsInTheProgram, OnlyAMissingFileIsAFailureOfTheCommand) {
    struct Case {
        std::string_view name, keys;
        bool notConfirmed;
        bool failedShown;  // "Failed" in the state field
    };
    const Case cases[] = {
        {"SEND of a file that does not exist", "send none.txt\r", true, false},
        {"SEND whose first packet cannot go out", "send hi.txt\r", false, true},
        {"RECEIVE whose NAK cannot go out", "receive\r", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ProgramFixture f;
        f.driveA.write("HI.TXT", "hi");
        f.program.settings().timer = 1;  // a silent line times out
        const std::string shown = f.run(c.keys);
        EXPECT_EQ(shown.find("?Not confirmed") != std::string::npos, c.notConfirmed) << shown;
        if (c.notConfirmed) {
            EXPECT_NE(shown.find("\r\n?Unable to find file\r\n?Not confirmed"), std::string::npos);
        }
        EXPECT_EQ(shown.find("Failed") != std::string::npos, c.failedShown);
    }
}

TEST(TransferCommandsInTheProgram, TheLoopResetsThePacketLayersStateBeforeEachCommand) {
    // RECEIVE ends aborted; the next line's reset (the input then ends) must
    // reach the packet layer's own state.
    testing_support::ProgramFixture f;
    f.program.settings().timer = 1;
    f.run("receive\r");
    EXPECT_EQ(f.program.transfers().layer().transferState, TransferState::none);
    EXPECT_EQ(f.program.transfers().layer().interruptRequest, InterruptRequest::none);
}

}  // namespace
}  // namespace protocol
