/*
 * Drives the packet layer through its two calls, Spack to send a frame and Rpack to read one, with
 * the line, keyboard and screen replaced by in-memory fakes. A test schedules characters and key
 * presses on a stepped clock, makes the call, then checks the bytes sent, the packet left in the
 * layer, the notices recorded and sometimes the time that passed. Time moves on as the reader
 * waits, so the schedule decides what comes first. Two small tests at the end check the debug
 * echo's position and cell functions directly.
 */
#include "protocol/packet_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/packet_fakes.h"

namespace protocol {
namespace {

using testing::Cell;

constexpr std::uint8_t ctrlC = 3, ctrlE = 5, ctrlX = 24, ctrlZ = 26, returnKey = 13;

// The character after the mark is a count plus 32 of what follows up to the end of line: ',' is
// 44, so 12 characters, namely number, type, nine of data and one check. The number is also sent
// plus 32, which makes 0 a space.
const std::string sendInitFrame = "\x01,\x20S~- @-#Y1~\"\r";
// The type 1 check by hand: '#' 35 + '!' 33 + 'N' 78 = 146. Its two top bits, worth 2, are added
// to give 148; the low six bits are 20, and 20 + 32 = 52 is '4'.
const std::string nakFrame = "\x01#!N4\r";            // N 1, type 1
const std::string helloFrame = "\x01*\"DHello$T]\r";  // D 2 "Hello", type 3
const std::string ackFrame = "\x01# Y>\r";            // Y 0, type 1

// The order of the members matters: line and console keep a reference to clock, and layer is built
// from everything above it, so each must be declared after what it uses.
struct PacketLayerFixture {
    settings::SettingsRecord s;
    testing::FakeClock clock;
    testing::FakeLine line{clock};
    testing::FakeConsole console{clock};
    testing::FakeScreen screen;
    PacketLayer layer{s, line, console, screen};

    // Characters arriving from `atMs` on, `gapMs` apart.
    void arrive(std::string_view chars, std::uint64_t atMs = 1, std::uint64_t gapMs = 0) {
        // The fakes look at the front of their queue only, so calls must be made in order of time:
        // an earlier character queued behind a later one would be held up by it. With a gap of 0
        // the whole string comes due at once.
        for (char c : chars) {
            line.incoming.push_back({atMs, static_cast<std::uint8_t>(c)});
            atMs += gapMs;
        }
    }
    void press(std::uint8_t key, std::uint64_t atMs) { console.keys.push_back({atMs, key}); }
    void setData(std::string_view data) {
        // Data beyond the new length stays from the packet before; dataLength alone says where the
        // data ends. The text must fit the packet's data array.
        std::copy(data.begin(), data.end(), layer.packet.data.begin());
        layer.packet.dataLength = static_cast<std::uint16_t>(data.size());
    }
    std::string received() const {
        return std::string(layer.packet.data.begin(),
                           layer.packet.data.begin() + layer.packet.dataLength);
    }
};

// Each test twice: a line that gives one character at a time, and one that
// shows what waits as a run.
struct PacketLayerTest : ::testing::TestWithParam<bool>, PacketLayerFixture {
    // GetParam can be used here because TestWithParam is the first base and so is built before the
    // fixture.
    PacketLayerTest() { line.showsWaiting = GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(OneAtATimeAndInRuns, PacketLayerTest, ::testing::Bool());

// ---- Spack ----

TEST_P(PacketLayerTest, SpackSendsPaddingThenTheFrame) {
    // The NUL pads are built with a count, since a string literal converted to std::string would
    // end at the first NUL.
    struct Case {
        std::string_view name;
        std::uint8_t padding, padChar;
        std::string pads;
    };
    // clang-format off
    const Case cases[] = {
        {"no padding", 0, 0, ""},
        {"three NULs", 3, 0, std::string(3, '\0')},
        {"99 DELs", 99, 127, std::string(99, '\x7F')},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        s.transfer.sendPadding = c.padding;
        s.transfer.sendPadChar = c.padChar;
        setData("~- @-#Y1~");
        layer.packet.seq = 0;
        ASSERT_TRUE(layer.Spack('S'));
        EXPECT_EQ(line.sent, c.pads + sendInitFrame);
        EXPECT_EQ(layer.lastSentType, 'S');
    }
}

TEST_P(PacketLayerTest, SpackDropsInputAlreadyReceived) {
    // The clock starts at 0, so these characters are due when Spack flushes the line, while the
    // frame due at 50 ms is not yet there to be dropped.
    arrive("stale", 0);
    arrive(nakFrame, 50);
    ASSERT_TRUE(layer.Spack('Y'));
    // The stale characters are gone; the packet still to come is read.
    ASSERT_TRUE(layer.Rpack());
    EXPECT_EQ(layer.packet.type, 'N');
}

TEST_P(PacketLayerTest, SpackReportsARefusedCharacter) {
    line.acceptLimit = 4;
    setData("Hello");
    EXPECT_FALSE(layer.Spack('D'));
    EXPECT_EQ(line.sent.size(), 4U);
}

TEST_P(PacketLayerTest, NonAsciiDataWarnsOnceUntilTheFlagIsCleared) {
    // 0xC1 has bit 7 set and 0x41 has not, so one character of the two is enough for the warning.
    setData("\xC1\x41");
    ASSERT_TRUE(layer.Spack('D'));
    ASSERT_TRUE(layer.Spack('D'));
    EXPECT_EQ(screen.warnings, std::vector<std::string>{"Warning - Non Ascii char"});
    layer.nonAsciiWarned = false;
    s.remote = 1;
    ASSERT_TRUE(layer.Spack('D'));
    EXPECT_EQ(screen.warnings.size(), 1U);  // not shown while remote, but noted
    EXPECT_TRUE(layer.nonAsciiWarned);
}

// ---- Rpack: lines and packets ----

TEST_P(PacketLayerTest, RpackReturnsThePacketAfterTheLastMark) {
    // The check type must be set to match the frame, as the layer can't tell from the frame itself
    // how many of its last characters are the check: here "$T]" and not data.
    s.transfer.blockCheckInUse = 3;
    arrive("noise\x01garbage" + helloFrame);
    ASSERT_TRUE(layer.Rpack());
    EXPECT_EQ(layer.packet.type, 'D');
    EXPECT_EQ(layer.packet.seq, 2);
    EXPECT_EQ(received(), "Hello");
}

// What follows a line's EOL stays on the line for the next read.
TEST_P(PacketLayerTest, PacketsArrivingTogetherAreReadOneAfterTheOther) {
    s.transfer.blockCheckInUse = 3;
    arrive(helloFrame + nakFrame.substr(0, 3));
    ASSERT_TRUE(layer.Rpack());
    EXPECT_EQ(received(), "Hello");
    // The three left are the mark, '#' and '!' of the second frame; its other half arrives below
    // and must join up with them.
    EXPECT_EQ(line.incoming.size(), 3u);
    s.transfer.blockCheckInUse = 1;
    arrive(nakFrame.substr(3), clock.nowMs);
    ASSERT_TRUE(layer.Rpack());
    EXPECT_EQ(layer.packet.type, 'N');
}

TEST_P(PacketLayerTest, RpackSkipsAnEchoOfOurOwnPacketUnlessLocalEchoIsOn) {
    struct Case {
        std::string_view name;
        std::uint8_t localEcho;
        char type;
    };
    const Case cases[] = {{"local echo off: the echo is skipped", 0, 'Y'},
                          {"local echo on: it is taken", 1, 'N'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.currentPort().localEcho = c.localEcho;
        layer.packet.seq = 1;
        layer.packet.dataLength = 0;
        // With number 1 and no data this writes the same bytes as nakFrame, which are then fed
        // back in front of the real answer.
        ASSERT_TRUE(layer.Spack('N'));
        arrive(line.sent + ackFrame, clock.nowMs + 1);
        ASSERT_TRUE(layer.Rpack());
        EXPECT_EQ(layer.packet.type, c.type);
        // With local echo on, the answer is still unread at this point. Both buffers are emptied
        // so that the next case echoes its own frame alone.
        line.incoming.clear();
        line.sent.clear();
    }
}

TEST_P(PacketLayerTest, RpackFailsQuietlyOnABadPacket) {
    // The right check character for this frame is '4', as in nakFrame.
    arrive("\x01#!N5\r");  // wrong check
    EXPECT_FALSE(layer.Rpack());
    EXPECT_TRUE(line.sent.empty());
    EXPECT_TRUE(screen.warnings.empty());
    EXPECT_EQ(layer.transferState, TransferState::none);
}

TEST_P(PacketLayerTest, ParityClearsTheEighthBitBeforeTheCheck) {
    std::string marked;
    // Bit 7 is set on every character, the mark and the end of line included. That is not true
    // even parity: 'N' is 0x4E with four bits set and would go out unchanged. The case that
    // accepts it therefore shows that the bit is stripped, not verified.
    for (char c : nakFrame) marked.push_back(static_cast<char>(c | 0x80));
    struct Case {
        std::string_view name;
        std::uint8_t parity;
        bool accepted;
    };
    const Case cases[] = {{"parity even", platform::parityEven, true},
                          {"parity none", platform::parityNone, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.currentPort().parity = c.parity;
        // The first case has its packet long before its Return comes due, so that key is still
        // queued here.
        console.keys.clear();
        arrive(marked, clock.nowMs + 1);
        press(returnKey, clock.nowMs + 1000);  // ends the wait where no packet comes
        EXPECT_EQ(layer.Rpack(), c.accepted);
        line.incoming.clear();
    }
}

// ---- readPacketChar: timeouts ----

// A line read after a gap of half the timeout or more came after a pause
// (measured with the timer on only).
TEST_P(PacketLayerTest, TimeoutLimitsTheGapBetweenTwoCharacters) {
    // The timeout is in seconds and starts afresh with each character: the six characters of
    // nakFrame at 1500 ms apart take 9000 ms and are still read with a timeout of 2. Half of that
    // timeout is 1000 ms, so 900 is no pause and 1500 is one. The two cases without limit move the
    // clock on 3,600,000 ms each, which together stays below the console's giveUpMs of 10,000,000;
    // longer gaps would need a higher limit.
    struct Case {
        std::string_view name;
        std::uint8_t timer, timeout;
        std::uint64_t gapMs;
        bool read, paused;
    };
    // clang-format off
    const Case cases[] = {
        {"short gaps", 1, 2, 900, true, false},
        {"gaps within the timeout", 1, 2, 1500, true, true},
        {"a gap beyond the timeout", 1, 2, 2500, false, true},
        {"timer off waits without limit", 0, 2, 600'000, true, false},
        {"timeout 0 waits without limit", 1, 0, 600'000, true, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.timer = c.timer;
        s.transfer.sendTimeout = c.timeout;
        // A case that times out leaves its characters unread, and they would come due during the
        // next one.
        line.incoming.clear();
        arrive(nakFrame, clock.nowMs + c.gapMs, c.gapMs);
        EXPECT_EQ(layer.Rpack(), c.read);
        EXPECT_EQ(layer.cameAfterPause, c.paused);
    }
}

// The wait is one poll with the deadline as its timeout, not a tick: a
// silent line costs one wait, however long the timeout, and characters that
// are there already cost none.
TEST_P(PacketLayerTest, WaitsAreAsLongAsTheTimeLeft) {
    s.timer = 1;
    s.transfer.sendTimeout = 2;
    console.stepMs = 1'000'000;  // a wait lasts as long as it is allowed to
    arrive(nakFrame, 0);
    EXPECT_TRUE(layer.Rpack());
    EXPECT_EQ(console.waits, 0u);
    EXPECT_FALSE(layer.Rpack());
    EXPECT_EQ(console.waits, 1u);
    EXPECT_EQ(clock.nowMs, 2000u);
    // A wait cut short by a discarded key leaves the rest of the timeout.
    press('a', 2500);
    // From 2000 ms the waits end at 2500, where the key is thrown away, then at 3000, 3500 and
    // 4000. Had the key started the timeout again, the end would be 4500.
    console.stepMs = 500;
    EXPECT_FALSE(layer.Rpack());
    EXPECT_EQ(clock.nowMs, 4000u);
}

TEST_P(PacketLayerTest, ALineThatGoesAwayEndsTheWaitEvenWithoutATimer) {
    struct Case {
        std::string_view name;
        std::string arrives;  // from 1 ms on, 5 ms apart; the line goes at 50 ms
        bool read;
    };
    const Case cases[] = {
        {"what arrived before is still read", ackFrame, true},
        {"a packet cut off by the loss", ackFrame.substr(0, 3), false},
        {"nothing at all", "", false},
    };
    s.timer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // goneAtMs is a point on the clock, not a delay, so each case starts again from 0. The six
        // characters of ackFrame arrive from 1 to 26 ms, all before the loss.
        clock.nowMs = 0;
        line.incoming.clear();
        line.goneAtMs = 50;
        arrive(c.arrives, 1, 5);
        console.giveUpMs = 60'000;  // a reader that went on waiting fails the test
        EXPECT_EQ(layer.Rpack(), c.read);
    }
}

// ---- readPacketChar and Rpack: the interrupt keys ----

struct KeyCase {
    std::string_view name;
    std::uint8_t key;
    bool packetComes;  // a whole packet arrives after the key
    bool result;
    InterruptRequest request;
    TransferState state;
    std::vector<std::string> warnings;
    std::string sent;  // what went out on the line
};

// The mark is a string of its own because '4' is a hex digit: written straight after \x01 it would
// become part of the escape. '4' is 52, so 20 characters follow: number, type, 17 of data and one
// check.
const std::string userIntervention =
    std::string(1, '\x01') + "4#EUser intervention\"\r";  // E 3, type 1

// clang-format off
const std::vector<KeyCase> keyCases = {
    {"Return retries at once", returnKey, false, false, InterruptRequest::none, TransferState::none, {}, ""},
    {"Ctrl-C quits without telling the other side", ctrlC, true, false, InterruptRequest::quit,
     TransferState::abort, {}, ""},
    {"Ctrl-X is noted when the packet is in", ctrlX, true, true, InterruptRequest::cancelFile,
     TransferState::none, {"File interrupt"}, ""},
    {"Ctrl-Z is noted when the packet is in", ctrlZ, true, true, InterruptRequest::cancelBatch,
     TransferState::none, {"File group interrupt"}, ""},
    {"Ctrl-X is noted when the wait times out", ctrlX, false, false, InterruptRequest::cancelFile,
     TransferState::none, {"File interrupt"}, ""},
    {"Ctrl-E sends an error packet once the packet is in", ctrlE, true, false,
     InterruptRequest::abortProtocol, TransferState::abort, {}, userIntervention},
    {"Ctrl-E sends an error packet when the wait times out", ctrlE, false, false,
     InterruptRequest::abortProtocol, TransferState::abort, {}, userIntervention},
    {"another key is discarded", 'a', true, true, InterruptRequest::none, TransferState::none, {}, ""},
};
// clang-format on

TEST(PacketLayerKeys, InterruptKeysDuringAWait) {
    for (const bool runs : {false, true})
        for (const auto& c : keyCases) {
            SCOPED_TRACE(std::string(c.name) + (runs ? ", in runs" : ""));
            // A fresh fixture for each case, since a pending interrupt request, the transfer state
            // and the clock would otherwise carry over.
            PacketLayerFixture f;
            f.line.showsWaiting = runs;
            f.s.timer = 1;
            f.s.transfer.sendTimeout = 5;
            // The error packet must go out with this number, 3, sent as '#' (35). That holds also
            // in the case where the packet read just before it is N 1.
            f.layer.packet.seq = 3;
            f.press(c.key, 100);
            // The key comes due at 100 ms and the packet takes from 200 to 250 ms, so the reader
            // sees the key first, well within the 5 seconds.
            if (c.packetComes) f.arrive(nakFrame, 200, 10);
            EXPECT_EQ(f.layer.Rpack(), c.result);
            EXPECT_EQ(f.layer.interruptRequest, c.request);
            EXPECT_EQ(f.layer.transferState, c.state);
            EXPECT_EQ(f.screen.warnings, c.warnings);
            EXPECT_EQ(f.line.sent, c.sent);
        }
}

TEST_P(PacketLayerTest, InterruptNoticesAreNotShownWhileReceivingToTheScreen) {
    s.receiveToScreen = 1;
    press(ctrlX, 100);
    arrive(nakFrame, 200);
    ASSERT_TRUE(layer.Rpack());
    EXPECT_EQ(layer.interruptRequest, InterruptRequest::cancelFile);
    EXPECT_TRUE(screen.warnings.empty());
}

TEST_P(PacketLayerTest, AnInterruptAlreadyPendingIsNotShownAgain) {
    // No key is pressed here: the request stands from before the read, and a notice belongs to the
    // read in which the key came.
    layer.interruptRequest = InterruptRequest::cancelFile;
    arrive(nakFrame);
    ASSERT_TRUE(layer.Rpack());
    EXPECT_TRUE(screen.warnings.empty());
}

// ---- Debug display ----

TEST_P(PacketLayerTest, DebugModeShowsBothFramesAndEchoesEachCharacter) {
    s.debug = 1;
    setData("");
    layer.packet.seq = 1;
    ASSERT_TRUE(layer.Spack('N'));
    arrive(ackFrame, clock.nowMs + 1);
    ASSERT_TRUE(layer.Rpack());
    // The frame sent is shown without its end of line, the one received with it.
    EXPECT_EQ(screen.debugPackets,
              (std::vector<std::string>{"10:Spack:  \x01#!N4", "12:Rpack:  " + ackFrame}));
    // Two cells are written per character: the character itself and a blank in the row below it,
    // which marks where the echo has got to. The mark 0x01 shows as 'A' in reverse video.
    const std::vector<Cell> firstTwo = {
        {15, 0, 'A', 0x70}, {16, 0, ' ', 0x07}, {15, 1, '#', 0x07}, {16, 1, ' ', 0x07}};
    ASSERT_GE(screen.cells.size(), firstTwo.size());
    EXPECT_EQ(std::vector<Cell>(screen.cells.begin(), screen.cells.begin() + 4), firstTwo);
    // Six characters came in, so the echo stands at column 6; the frame sent did not move it.
    EXPECT_EQ(layer.debugEcho, (platform::Position{15, 6}));
}

TEST(DebugEcho, PositionWrapsInsideRows15To22) {
    struct Case {
        platform::Position at, next;
        int markerRow;
    };
    // The marker is one row below the echo, and from row 22 it goes back to 15. The position
    // changes row only after column 79, and from the last cell, 22,79, it returns to 15,0.
    const Case cases[] = {
        {{15, 0}, {15, 1}, 16},
        {{15, 79}, {16, 0}, 16},
        {{22, 5}, {22, 6}, 15},
        {{22, 79}, {15, 0}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.column));
        EXPECT_EQ(nextEchoPosition(c.at), c.next);
        EXPECT_EQ(echoMarkerRow(c.at), c.markerRow);
    }
}

TEST(DebugEcho, ControlCharactersShowInReverseVideo) {
    struct Case {
        std::uint8_t in;
        platform::Cell shown;
    };
    // Bit 7 is dropped first, then a control character is shown as itself plus 64: 0x8D becomes
    // 0x0D and then 0x4D, 'M', in reverse video (0x70). 0xC1 becomes 0x41, a plain 'A', so it
    // keeps the normal 0x07.
    const Case cases[] = {
        {0x01, {'A', 0x70}}, {0x0D, {'M', 0x70}}, {0x8D, {'M', 0x70}},
        {'~', {'~', 0x07}},  {0xC1, {'A', 0x07}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.in});
        EXPECT_EQ(echoCell(c.in), c.shown);
    }
}

}  // namespace
}  // namespace protocol
