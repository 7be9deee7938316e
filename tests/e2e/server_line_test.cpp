// Two executables on one line: the far side runs `--com1=stdio server` on
// the pseudo-terminal of the near side's `exec:` line, as it would over ssh,
// and the near side, in stream mode, drives it from a command file. Files
// are compared byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "protocol/frame.h"
#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace {

using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::tolvexExecutable;

std::string binaryContent(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);
    return s;
}

// The near side's --com1 option: `farSide` run in `directory` on the line.
std::string execLine(const std::string& directory, const std::string& farSide) {
    return shellQuoted("--com1=exec:cd " + shellQuoted(directory) + " && " + farSide);
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A timer on both sides: a first packet sent before the far side has
// started its port is sent again after the near side's short timeout.
constexpr std::string_view nearSetup = "set timer on\rset send timeout 2\r";

TEST(ServerOverALine, GetSendRemoteFinishAndBye) {
    TempDir root;
    root.mkdir("far");
    root.mkdir("near");
    const std::string b = binaryContent(20000, 1), c = binaryContent(3000, 2),
                      up = binaryContent(9000, 3);
    root.write("far/a.txt", "first line\r\nsecond line\r\n");
    root.write("far/b.dat", b);
    root.write("far/c.dat", c);
    root.write("near/up.bin", up);
    root.write("near/client.tak",
               std::string(nearSetup) +
                   "set debug on\r"
                   "remote cwd /home\r"  // the password comes from the keyboard
                   "set debug off\r"
                   "get a.txt\r"
                   "get *.dat\r"
                   "get none.txt\r"
                   "send up.bin\r"
                   "remote host rm -rf *\r"
                   "remote directory\r"
                   "finish\r"  // the far side then serves again
                   "bye\r"
                   "help\r");  // never run: BYE has ended the program
    const std::string farSide =
        shellQuoted(tolvexExecutable) + " --com1=stdio set timer on, server, server";
    // The run's own files (standard input and output) stay beside the two drives.
    const testing_support::StreamRun run = testing_support::runStream(
        root, "take client.tak\rsecret\r",
        shellQuoted("--drive=A:" + root.at("near")) + " " + execLine(root.at("far"), farSide));
    const std::string& out = run.output;

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(root.read("near/a.txt"), root.read("far/a.txt"));
    EXPECT_EQ(root.read("near/b.dat"), b);
    EXPECT_FALSE(root.exists("near/c.dat"));  // a wildcard brings the first match only
    EXPECT_FALSE(root.exists("near/none.txt"));
    EXPECT_EQ(root.read("far/up.bin"), up);
    EXPECT_TRUE(contains(out, "Tolvex-MS: File not found"));
    EXPECT_TRUE(contains(out, "\r\nTolvex-MS: Unknown server command"));
    EXPECT_TRUE(contains(out, "\r\nTolvex-MS: Unknown generic command"));
    EXPECT_FALSE(contains(out, "secret"));
    // The debug display shows the directory and hides the password (its
    // length character, its six characters and the check).
    EXPECT_TRUE(contains(out, "GC%/home********"));
    EXPECT_FALSE(contains(out, "STATUS\t\tTAKE"));  // the command list of HELP
    EXPECT_FALSE(contains(out, "?Unable"));
    EXPECT_TRUE(root.exists("far/c.dat"));  // the host command ran nowhere
}

// A client and a server of which one has its extensions off: GET, SEND
// and REMOTE go in the plain protocol both ways, and files of many packets
// arrive whole. The debug display shows the client's packets:
// no long packet (LEN "!") goes or comes.
TEST(ServerOverALine, EitherSideWithoutExtensionsServesAndIsServed) {
    const std::string big = binaryContent(60000, 4), up = binaryContent(30000, 5);
    const struct {
        std::string_view name;
        std::string_view client, server;  // settings of each side
    } cases[] = {
        {"the client off", "set extensions off\r", ""},
        {"the server off", "", "set extensions off,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        root.mkdir("far");
        root.mkdir("near");
        root.write("far/big.dat", big);
        root.write("near/up.bin", up);
        root.write("near/client.tak", std::string(nearSetup) + std::string(c.client) +
                                          "set debug on\r"
                                          "get big.dat\r"
                                          "send up.bin\r"
                                          "remote directory\r"
                                          "set debug off\r"
                                          "bye\r");
        const std::string farSide = shellQuoted(tolvexExecutable) + " --com1=stdio " +
                                    shellQuoted("set timer on," + std::string(c.server) + "server");
        const testing_support::StreamRun run = testing_support::runStream(
            root, "take client.tak\r",
            shellQuoted("--drive=A:" + root.at("near")) + " " + execLine(root.at("far"), farSide));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(root.read("near/big.dat"), big);
        EXPECT_EQ(root.read("far/up.bin"), up);
        // The server takes no REMOTE DIRECTORY: its answer came all the same.
        EXPECT_TRUE(contains(run.output, "\r\nTolvex-MS: Unknown generic command"));
        EXPECT_FALSE(contains(run.output, "?Unable"));
        EXPECT_FALSE(contains(run.output, "\x01!")) << "a long packet went or came";
    }
}

TEST(ServerOverALine, ByeThatTheServerRefusesLeavesTheProgramRunning) {
    TempDir root;
    std::array<std::uint8_t, protocol::frameCapacity> refusal{};
    constexpr std::string_view text = "Not logged in";
    const std::size_t n =
        protocol::buildFrame(std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             0, 'E', protocol::OutgoingFraming{}, refusal);
    root.write("refusal",
               std::string(refusal.begin(), refusal.begin() + static_cast<std::ptrdiff_t>(n)));
    root.write("client.tak", std::string(nearSetup) + "bye\rhelp\r");
    // The far side answers whatever comes first with the E packet.
    const std::string farSide = "head -c 1 > /dev/null; cat refusal; cat > /dev/null";
    const testing_support::StreamRun run =
        testing_support::runStream(root, "take client.tak\r", execLine(root.path(), farSide));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.output, "\r\nNot logged in")) << run.output;
    EXPECT_TRUE(contains(run.output, "STATUS\t\tTAKE"));  // HELP ran after the refused BYE
}

TEST(ServerOverALine, AServerWhoseLineHangsUpEnds) {
    // Standard input at its end: the line has hung up before the first
    // packet. The server notices at its first timeout and the program ends.
    TempDir root;
    const int status = testing_support::shell(
        "cd " + shellQuoted(root.path()) + " && timeout 60 " + shellQuoted(tolvexExecutable) +
        " --com1=stdio set timer on, set send timeout 1, server < /dev/null > line.out");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(root.read("line.out"), "");  // nothing could be sent: no NAK
}

}  // namespace
