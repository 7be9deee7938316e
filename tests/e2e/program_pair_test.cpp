// Two whole Programs in one process, each on its own thread with its own
// drive A:, joined by a memory line: SEND on the near one, RECEIVE on the
// far one, typed as a user types them. Files must arrive byte for byte, and
// each key the packet reader acts on must leave both sides as a user expects.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings_record.h"
#include "support/live_host.h"
#include "support/random_bytes.h"
#include "transfer/progress_screen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::LiveHost;
using testing_support::LivePair;
using testing_support::LiveProgram;
using testing_support::randomBytes;

// Generous: a sanitizer build on a busy machine is many times slower than
// a plain one, and a bound only has to tell a stuck exchange from a slow one.
constexpr auto transferBound = 180s;
constexpr auto startBound = 60s;

// A silent line fails a character wait after one second, so a side whose
// partner has gone gives up soon instead of waiting forever.
constexpr std::string_view bothSides = "set send timeout 1\rset timer on\r";

std::string allByteValues() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Long runs of plain, control, 8-bit and prefix characters, and runs just
// around the shortest one worth a repeat count.
std::string runHeavy() {
    std::string bytes;
    for (const char c : {'a', '\0', '\xff', '~', '#', '&', '\r', '\x8d'}) {
        bytes += std::string(3000, c);
        bytes += std::string(3, c) + "x" + std::string(4, c) + "y";
    }
    return bytes;
}

// The last of the transfer's outcomes the console has shown, or "" for none.
std::string lastStatus(const std::string& console) {
    std::string last;
    std::size_t at = 0;
    for (const std::string_view status : {"Completed", "Interrupted", "Failed"}) {
        const std::size_t found = console.rfind(status);
        if (found != std::string::npos && (last.empty() || found > at)) {
            last = status;
            at = found;
        }
    }
    return last;
}

// `texts` appear in the console in this order.
::testing::AssertionResult showsInOrder(const std::string& console,
                                        std::initializer_list<std::string_view> texts) {
    std::size_t from = 0;
    for (const std::string_view text : texts) {
        const std::size_t found = console.find(text, from);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << text << "\" not shown (in order)";
        from = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// The number in the "Number of packets:" field of a program that has ended
// (the screen may have scrolled since), or -1 when no row shows the field.
int shownPacketCount(const LiveProgram& side) {
    constexpr std::string_view label = "Number of packets:";
    for (int row = 0; row < platform::screenRows; ++row) {
        const std::string text = side.platform.screen().rowText(row);
        const std::size_t at = text.find(label);
        if (at != std::string::npos) return std::atoi(text.c_str() + at + label.size());
    }
    return -1;
}

// Types RECEIVE on the far side and SEND `what` on the near one, after the
// settings both use and `setup`, and starts both programs. Neither gets
// another key.
void startTransfer(LivePair& pair, std::string_view what, std::string_view setup = "") {
    pair.far.host.type(std::string(bothSides) + std::string(setup) + "receive\r");
    pair.near.host.type(std::string(bothSides) + std::string(setup) + "send " + std::string(what) +
                        "\r");
    pair.far.host.endInput();
    pair.near.host.endInput();
    pair.far.start();
    pair.near.start();
}

// Files are compared by size and then as a whole, so that a mismatch does
// not print a megabyte.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got.size() != expected.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes instead of " << expected.size();
    if (got != expected) return ::testing::AssertionFailure() << "same size, other bytes";
    return ::testing::AssertionSuccess();
}

struct FileCase {
    std::string_view name;
    std::string content;
    std::string_view setup;  // typed on both sides
};

TEST(ProgramPair, EachKindOfFileArrivesByteForByte) {
    const std::vector<FileCase> cases = {
        {"empty.dat", "", ""},
        {"small.txt", "A short line of text.\r\n", ""},
        {"one.rec", randomBytes(128, 1), ""},
        {"two.rec", randomBytes(256, 2), ""},
        {"odd.bin", randomBytes(300, 3), ""},
        {"bytes.bin", allByteValues(), ""},
        {"bytes8.bin", allByteValues(), "set parity even\r"},
        {"runs.bin", runHeavy(), ""},
        {"runs8.bin", runHeavy(), "set parity even\r"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        LivePair pair;
        pair.near.drive.write(c.name, c.content);
        startTransfer(pair, c.name, c.setup);
        ASSERT_TRUE(pair.waitForEnd(transferBound));
        EXPECT_EQ(pair.near.exitStatus(), 0);
        EXPECT_EQ(pair.far.exitStatus(), 0);
        EXPECT_EQ(lastStatus(pair.near.host.consoleText()), "Completed");
        EXPECT_EQ(lastStatus(pair.far.host.consoleText()), "Completed");
        ASSERT_TRUE(pair.far.drive.exists(c.name));
        EXPECT_TRUE(sameBytes(pair.far.drive.read(c.name), c.content));
        // Parity takes bit 7 off the line: each 8-bit byte went with the "&" prefix.
        const std::uint8_t quote = c.setup.empty() ? 'Y' : '&';
        EXPECT_EQ(pair.near.program.settings().transfer.eightBitQuote, quote);
        EXPECT_EQ(pair.far.program.settings().transfer.eightBitQuote, quote);
    }
}

TEST(ProgramPair, AMegabyteWrapsThePacketNumbersManyTimes) {
    LivePair pair;
    const std::string content = randomBytes(1 << 20, 4);
    pair.near.drive.write("big.bin", content);
    // Plain packets, so that a megabyte takes thousands of them; with the window.
    startTransfer(pair, "big.bin", "set receive packet-length 94\r");
    ASSERT_TRUE(pair.waitForEnd(transferBound));
    EXPECT_EQ(lastStatus(pair.near.host.consoleText()), "Completed");
    EXPECT_EQ(lastStatus(pair.far.host.consoleText()), "Completed");
    EXPECT_TRUE(sameBytes(pair.far.drive.read("big.bin"), content));
    // Each side counted every packet once, far past one round of 64 numbers.
    const int shown = shownPacketCount(pair.near);
    EXPECT_GT(shown, 100 * 64);
    EXPECT_EQ(shownPacketCount(pair.far), shown);
}

// A copy whose extensions are off gets nine fields and the plain protocol,
// whichever side it is on; two copies with them on agree on all of them,
// the 32-bit CRC where both ask for the CRC.
TEST(ProgramPair, ACopyWithoutExtensionsGetsThePlainProtocol) {
    const std::string content = randomBytes(200000, 9);
    const struct {
        std::string_view name;
        std::string_view nearSetup, farSetup;
        std::uint8_t window;
        std::uint16_t longLength;
        std::uint8_t longCheck = 0;
    } cases[] = {
        {"both on", "", "", 31, 4096},
        {"the receiver off", "", "set extensions off\r", 1, 0},
        {"the sender off", "set extensions off\r", "", 1, 0},
        {"both on, the CRC", "set block-check-type 3\r", "set block-check-type 3\r", 31, 4096, 1},
        {"the receiver off, the CRC", "set block-check-type 3\r",
         "set block-check-type 3\rset extensions off\r", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LivePair pair;
        pair.near.drive.write("big.bin", content);
        pair.far.host.type(std::string(bothSides) + std::string(c.farSetup) + "receive\r");
        pair.near.host.type(std::string(bothSides) + std::string(c.nearSetup) + "send big.bin\r");
        pair.far.host.endInput();
        pair.near.host.endInput();
        pair.far.start();
        pair.near.start();
        ASSERT_TRUE(pair.waitForEnd(transferBound));
        EXPECT_EQ(lastStatus(pair.near.host.consoleText()), "Completed");
        EXPECT_EQ(lastStatus(pair.far.host.consoleText()), "Completed");
        EXPECT_TRUE(sameBytes(pair.far.drive.read("big.bin"), content));
        for (LiveProgram* side : {&pair.near, &pair.far}) {
            const settings::TransferParams& t = side->program.settings().transfer;
            EXPECT_EQ(t.windowSize, c.window);
            EXPECT_EQ(t.longPacketLength, c.longLength);
            EXPECT_EQ(t.unprefixedControls != 0, c.window != 1);
            EXPECT_EQ(t.longCheck, c.longCheck);
        }
    }
}

TEST(ProgramPair, AWildcardGroupSendsEveryMatchingFileAndNoOther) {
    LivePair pair;
    const std::vector<std::pair<std::string, std::string>> group = {
        {"a.bin", randomBytes(5000, 5)}, {"b.bin", ""}, {"c.bin", randomBytes(300, 6)}};
    for (const auto& [name, content] : group) pair.near.drive.write(name, content);
    pair.near.drive.write("other.txt", "not part of the group");
    // Both ways of giving commands: typed keys, and the command tail.
    pair.near.host.type(std::string(bothSides) + "send *.bin\r");
    pair.near.host.endInput();
    pair.far.host.endInput();
    pair.far.start("set send timeout 1,set timer on,receive");
    pair.near.start();
    ASSERT_TRUE(pair.waitForEnd(transferBound));
    EXPECT_EQ(lastStatus(pair.near.host.consoleText()), "Completed");
    EXPECT_TRUE(
        showsInOrder(pair.far.host.consoleText(), {"A.BIN", "B.BIN", "C.BIN", "Completed"}));
    for (const auto& [name, content] : group) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pair.far.drive.exists(name));
        EXPECT_TRUE(sameBytes(pair.far.drive.read(name), content));
    }
    EXPECT_FALSE(pair.far.drive.exists("other.txt"));
}

// ---------------------------------------------------------------------------
// The keys the packet reader acts on, typed while the first file of a group
// of two is on its way.

enum class Keyer : std::uint8_t { sender, receiver };
// What the receiver has of a file at the end.
enum class Left : std::uint8_t { nothing, prefix, whole };

struct KeyCase {
    std::string_view name;
    Keyer keyer;
    char key;
    bool keep;                    // SET INCOMPLETE KEEP on the receiver
    std::string_view keyerShows;  // before its outcome
    std::string_view keyerStatus;
    std::string_view otherShows;  // before its outcome
    std::string_view otherStatus;
    Left first;   // the file the key was typed during
    Left second;  // the file after it
};

// The group ends when the batch is cancelled, the protocol aborted or the
// user quits; a cancelled file is followed by the next one, whose own
// success makes the outcome "Completed". A file cut short is gone unless
// incomplete files are kept, and a kept one holds what came before the cut.
// Ctrl-C tells the other side nothing; the program that quit then ends, and
// its line with it, which the other side says at once.
constexpr std::array<KeyCase, 12> keyCases{{
    {"Ctrl-X on the sender", Keyer::sender, '\x18', false, "File interrupt", "Completed", "B.BIN",
     "Completed", Left::nothing, Left::whole},
    {"Ctrl-X on the sender, kept", Keyer::sender, '\x18', true, "File interrupt", "Completed",
     "B.BIN", "Completed", Left::prefix, Left::whole},
    {"Ctrl-X on the receiver", Keyer::receiver, '\x18', false, "File interrupt", "Completed",
     "B.BIN", "Completed", Left::nothing, Left::whole},
    {"Ctrl-X on the receiver, kept", Keyer::receiver, '\x18', true, "File interrupt", "Completed",
     "B.BIN", "Completed", Left::prefix, Left::whole},
    {"Ctrl-Z on the sender", Keyer::sender, '\x1a', false, "File group interrupt", "Interrupted",
     "", "Completed", Left::nothing, Left::nothing},
    {"Ctrl-Z on the receiver, kept", Keyer::receiver, '\x1a', true, "File group interrupt",
     "Interrupted", "", "Interrupted", Left::prefix, Left::nothing},
    {"Ctrl-E on the sender", Keyer::sender, '\x05', false, "", "Failed", "User intervention",
     "Failed", Left::nothing, Left::nothing},
    {"Ctrl-E on the receiver, kept", Keyer::receiver, '\x05', true, "", "Failed",
     "User intervention", "Failed", Left::prefix, Left::nothing},
    {"Ctrl-C on the sender, kept", Keyer::sender, '\x03', true, "", "Failed", "", "Failed",
     Left::prefix, Left::nothing},
    {"Ctrl-C on the receiver", Keyer::receiver, '\x03', false, "", "Failed",
     "?Communications line closed on COM1", "Failed", Left::nothing, Left::nothing},
    {"Return on the sender", Keyer::sender, '\r', false, "", "Completed", "", "Completed",
     Left::whole, Left::whole},
    {"Return on the receiver", Keyer::receiver, '\r', false, "", "Completed", "", "Completed",
     Left::whole, Left::whole},
}};

// Blocks until the sender has painted its percentage a second time: the
// first paint comes as the file starts, the next one paintIntervalMs later,
// some way into a file of 8 MB (long packets and a window move 1 MB in less).
::testing::AssertionResult waitForSecondPercentage(const LiveProgram& sender) {
    const LiveHost& host = sender.host;
    if (!host.waitForConsole(transfer::percentLabel, startBound))
        return ::testing::AssertionFailure() << "no percentage label";
    const std::size_t label = host.consoleText().find(transfer::percentLabel);
    if (!host.waitForConsole("%", startBound, label))
        return ::testing::AssertionFailure() << "no percentage shown";
    const std::size_t first = host.consoleText().find('%', label);
    if (!host.waitForConsole("%", startBound, first + 1))
        return ::testing::AssertionFailure() << "no second percentage";
    return ::testing::AssertionSuccess();
}

void expectLeft(const LiveProgram& receiver, std::string_view name, const std::string& original,
                Left left) {
    SCOPED_TRACE(name);
    const bool exists = receiver.drive.exists(name);
    const std::string got = exists ? receiver.drive.read(name) : std::string();
    switch (left) {
        case Left::nothing:
            EXPECT_FALSE(exists);
            break;
        case Left::prefix:
            ASSERT_TRUE(exists);
            EXPECT_LT(got.size(), original.size());
            EXPECT_TRUE(sameBytes(got, original.substr(0, got.size())));
            break;
        case Left::whole:
            ASSERT_TRUE(exists);
            EXPECT_TRUE(sameBytes(got, original));
            break;
    }
}

TEST(ProgramPair, EachInterruptKeyLeavesBothSidesAsTheUserAsked) {
    const std::string first = randomBytes(1 << 23, 7);
    const std::string second = randomBytes(3000, 8);
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        LivePair pair;
        pair.near.drive.write("a.bin", first);
        pair.near.drive.write("b.bin", second);
        LiveProgram& keyer = c.keyer == Keyer::sender ? pair.near : pair.far;
        LiveProgram& other = c.keyer == Keyer::sender ? pair.far : pair.near;
        pair.far.host.type(c.keep ? "set incomplete keep\r" : "");
        pair.far.host.type(std::string(bothSides) + "receive\r");
        pair.near.host.type(std::string(bothSides) + "send *.bin\r");
        pair.far.start();
        pair.near.start();
        ASSERT_TRUE(waitForSecondPercentage(pair.near));
        const std::size_t typedAt = keyer.host.consoleText().size();
        keyer.host.type(std::string_view(&c.key, 1));
        pair.near.host.endInput();
        pair.far.host.endInput();
        ASSERT_TRUE(pair.waitForEnd(transferBound));

        const std::string keyerConsole = keyer.host.consoleText().substr(typedAt);
        const std::string otherConsole = other.host.consoleText();
        EXPECT_TRUE(
            showsInOrder(keyerConsole, {c.keyerShows, c.keyerStatus, settings::builtinPrompt}));
        EXPECT_EQ(lastStatus(keyerConsole), c.keyerStatus);
        EXPECT_TRUE(showsInOrder(otherConsole, {"A.BIN", c.otherShows, c.otherStatus}));
        EXPECT_EQ(lastStatus(otherConsole), c.otherStatus);
        EXPECT_EQ(keyer.exitStatus(), 0);
        EXPECT_EQ(other.exitStatus(), 0);
        expectLeft(pair.far, "a.bin", first, c.first);
        expectLeft(pair.far, "b.bin", second, c.second);
        if (c.key == '\r') {
            EXPECT_GT(keyer.program.transfers().engine().counters.retryCount, 0);
        }
    }
}

}  // namespace
