#include "platform/serial_driver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "platform/scripted_line.h"
#include "platform/serial_hardware.h"

namespace platform {
namespace {

using testing_support::ScriptedLine;

constexpr char xoff = 0x13;
constexpr char xon = 0x11;
const std::string xoffThenXon{xoff, xon};

// The driver over the emulated PC with scripted lines: bytes arrive on the
// test's thread, the receive handler runs at once, the clock steps. A
// scripted line cannot wait (see scripted_line.h): these tests show what the
// driver does with what comes; line_devices_test shows lines that wait.
struct DriverFixture {
    MemoryHost host;
    Platform platform{host, {}};
    PcSerialHardware hardware{PcSerialHardware::Clock::stepped};
    std::array<PortRecord, 2> ports{};
    std::uint8_t portNumber = 1;
    SerialDriver driver{platform, hardware, ports, portNumber};
    ScriptedLine* com1 = attach(1, nominalSpeed);

    ScriptedLine* attach(int com, std::optional<double> speed) {
        auto line = std::make_unique<ScriptedLine>(speed);
        ScriptedLine* kept = line.get();
        hardware.attach(com, std::move(line));
        return kept;
    }
    std::string readAll() {
        std::string text;
        while (const std::optional<std::uint8_t> ch = driver.portReadChar())
            text += static_cast<char>(*ch);
        return text;
    }
    void flowControl(bool on) {
        ports[0].flowControl = on ? 1 : 0;
        ports[0].xoffChar = on ? xoff : 0;
        ports[0].xonChar = on ? xon : 0;
    }
};

std::string repeated(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

TEST(SerialDriver, ReceivedCharactersReachTheRingAsTheFlowSettingsSay) {
    struct Case {
        const char* name;
        std::uint8_t flowControl, xoffChar, xonChar;
        std::string arriving, delivered;
    };
    const Case cases[] = {
        {"NUL and DEL, with or without bit 7, never arrive", 1, xoff, xon,
         std::string("a\0b\x7f"
                     "c\xff"
                     "d",
                     7),
         "abcd"},
        {"bit 7 of other characters is kept", 1, xoff, xon, "\xc1\x80", "\xc1\x80"},
        {"with flow control on, XOFF and XON are the driver's", 1, xoff, xon,
         "a\x13"
         "b\x11"
         "c",
         "abc"},
        {"with it off they are data", 0, xoff, xon,
         "a\x13"
         "b\x11"
         "c",
         "a\x13"
         "b\x11"
         "c"},
        {"after FLOW-CONTROL NONE nothing is recognised", 0, 0, 0, std::string("\x13\x11\0x", 4),
         "\x13\x11x"},
    };
    // Alone, and inside long runs of plain data.
    for (const std::string& pad : {std::string(), repeated(37)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pad.empty() ? "" : ", padded"));
            DriverFixture f;
            f.ports[0].flowControl = c.flowControl;
            f.ports[0].xoffChar = c.xoffChar;
            f.ports[0].xonChar = c.xonChar;
            f.driver.portStart();
            f.com1->arrive(pad + c.arriving + pad + c.arriving);
            EXPECT_EQ(f.readAll(), pad + c.delivered + pad + c.delivered);
            EXPECT_EQ(f.com1->sent, "");
        }
}

// While a transfer has agreed to send them bare, NUL, DEL and FFh are data
// (the flow characters stay the driver's); a stop or a new start ends that.
TEST(SerialDriver, KeptPaddingIsDataUntilThePortStopsOrStartsAgain) {
    const std::string padding("a\0b\x7f" "c\xff" "d", 7);
    for (const bool flow : {true, false}) {
        SCOPED_TRACE(flow ? "flow control on" : "flow control off");
        DriverFixture f;
        f.flowControl(flow);
        f.driver.portStart();
        f.driver.portKeepPadding(true);
        f.com1->arrive(repeated(37) + padding + xoffThenXon);
        EXPECT_EQ(f.readAll(), repeated(37) + padding + (flow ? "" : xoffThenXon));
        f.driver.portStop();
        f.driver.portStart();
        f.com1->arrive(padding);
        EXPECT_EQ(f.readAll(), "abcd");
        f.driver.portKeepPadding(true);
        f.driver.portStart();  // a command's start on a started port
        f.com1->arrive(padding);
        EXPECT_EQ(f.readAll(), "abcd");
    }
}

TEST(SerialDriver, AStoppedPortTakesNothingFromTheLine) {
    DriverFixture f;
    EXPECT_EQ(f.com1->arrive("before"), 0u);
    f.driver.portStart();
    EXPECT_EQ(f.readAll(), "");
    EXPECT_EQ(f.com1->arrive("during"), 6u);
    f.driver.portStop();
    EXPECT_EQ(f.com1->arrive("after"), 0u);
    EXPECT_EQ(f.readAll(), "during");
}

TEST(SerialDriver, OneXoffAboveTheThresholdAndOneXonOnTheFirstReadBelowIt) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    f.com1->arrive(repeated(xoffThreshold));
    EXPECT_EQ(f.com1->sent, "");
    f.com1->arrive("x");  // the 1537th
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    f.com1->arrive(repeated(100));
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));

    // 1637 waiting: 101 reads leave 1536, one more read leaves 1535, and the
    // read after that is the first to find fewer than 1536.
    for (int i = 0; i < 102; ++i) ASSERT_TRUE(f.driver.portReadChar());
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    ASSERT_TRUE(f.driver.portReadChar());
    EXPECT_EQ(f.com1->sent, xoffThenXon);
    EXPECT_EQ(f.readAll().size(), 1534u);
    EXPECT_EQ(f.com1->sent, xoffThenXon);
}

TEST(SerialDriver, TheXonGoesOutEvenFromAReadThatFindsNothing) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    f.com1->arrive(repeated(xoffThreshold + 1));
    f.driver.portFlushInput();
    EXPECT_FALSE(f.driver.portReadChar());
    EXPECT_EQ(f.com1->sent, xoffThenXon);
}

// The handler never waits for the transmitter: a host that is not reading
// what we send must not stop what it sends us.
TEST(SerialDriver, FlowCharactersThatCannotGoOutNowAreTriedAgainLater) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    f.com1->state = TransmitState::busy;
    f.com1->arrive(repeated(xoffThreshold + 1));
    f.com1->state = TransmitState::ready;
    EXPECT_EQ(f.com1->sent, "");
    f.com1->arrive("y");  // the next burst
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    f.com1->state = TransmitState::busy;
    f.driver.portFlushInput();
    EXPECT_FALSE(f.driver.portReadChar());
    f.com1->state = TransmitState::ready;
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    EXPECT_FALSE(f.driver.portReadChar());  // the next read
    EXPECT_EQ(f.com1->sent, xoffThenXon);
}

// Only a line that cannot wait brings more than the room the driver offers.
TEST(SerialDriver, WithoutFlowControlAFullRingSendsNothingAndDropsWhatComesNext) {
    DriverFixture f;
    f.flowControl(false);
    f.driver.portStart();
    const std::string filling = repeated(receiveRingSize);
    f.com1->arrive(filling);
    f.com1->arrive("XYZ");
    EXPECT_EQ(f.com1->sent, "");
    EXPECT_EQ(f.readAll(), filling);
    // The positions wrapped back to the start and the ring goes on.
    f.com1->arrive("more");
    EXPECT_EQ(f.readAll(), "more");
}

// What the machine may take from a line that waits: the ring's free places,
// and nothing once fewer than lineResumeRoom are free, until reading frees them.
TEST(SerialDriver, TheLineIsOfferedTheFreePlacesInChunks) {
    DriverFixture f;
    EXPECT_EQ(f.hardware.readVector(0x0C), nullptr);
    f.driver.portStart();
    InterruptHandler& handler = *f.hardware.readVector(0x0C);
    EXPECT_EQ(handler.receiveRoom(), receiveRingSize);
    const std::size_t filled = receiveRingSize - lineResumeRoom;
    f.com1->arrive(repeated(filled));
    EXPECT_EQ(handler.receiveRoom(), lineResumeRoom);
    f.com1->arrive("x");
    EXPECT_EQ(handler.receiveRoom(), 0u);
    ASSERT_TRUE(f.driver.portReadChar());
    EXPECT_EQ(handler.receiveRoom(), lineResumeRoom);
    f.driver.portFlushInput();
    EXPECT_EQ(handler.receiveRoom(), receiveRingSize);
}

TEST(SerialDriver, ReadingManyAtOnceGivesWhatReadingOneAtATimeWould) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{receiveRingSize}}) {
        SCOPED_TRACE(chunk);
        DriverFixture f;
        f.driver.portStart();
        // Positions near the end of the ring, so that what follows wraps.
        f.com1->arrive(repeated(receiveRingSize - 5));
        EXPECT_EQ(f.readAll().size(), receiveRingSize - 5u);
        const std::string sent = repeated(receiveRingSize);
        f.com1->arrive(sent);
        std::string got;
        std::vector<std::uint8_t> buffer(chunk);
        while (const std::size_t n = f.driver.portReadChars(buffer))
            got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(got, sent);
        EXPECT_EQ(f.driver.portReadChars({}), 0u);
    }
}

TEST(SerialDriver, PeekingAndConsumingGivesWhatReadingOneAtATimeWould) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{receiveRingSize}}) {
        SCOPED_TRACE(chunk);
        DriverFixture f;
        f.driver.portStart();
        f.com1->arrive(repeated(receiveRingSize - 5));  // what follows wraps
        EXPECT_EQ(f.readAll().size(), receiveRingSize - 5u);
        const std::string sent = repeated(receiveRingSize);
        f.com1->arrive(sent);
        std::string got;
        for (auto shown = f.driver.portPeekChars(); !shown.empty();
             shown = f.driver.portPeekChars()) {
            const std::size_t n = std::min(chunk, shown.size());
            got.append(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(n));
            f.driver.portConsumeChars(n);
        }
        EXPECT_EQ(got, sent);
    }
}

// What is only looked at stays in the ring: it holds the line back, answers
// no XOFF, and goes with a flush.
TEST(SerialDriver, PeekedCharactersStayUntilConsumed) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    InterruptHandler& handler = *f.hardware.readVector(0x0C);
    const std::string sent = repeated(receiveRingSize);
    f.com1->arrive(sent);
    EXPECT_EQ(handler.receiveRoom(), 0u);
    for (int look = 0; look < 2; ++look) {
        const auto shown = f.driver.portPeekChars();
        EXPECT_EQ(std::string(shown.begin(), shown.end()), sent);
    }
    EXPECT_EQ(handler.receiveRoom(), 0u);
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    f.driver.portConsumeChars(receiveRingSize - xoffThreshold);
    EXPECT_EQ(handler.receiveRoom(), lineResumeRoom);
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));  // not yet below the threshold
    f.driver.portConsumeChars(1);
    EXPECT_EQ(f.com1->sent, xoffThenXon);
    const auto rest = f.driver.portPeekChars();
    EXPECT_EQ(std::string(rest.begin(), rest.end()),
              sent.substr(receiveRingSize - xoffThreshold + 1));
    f.driver.portFlushInput();
    EXPECT_TRUE(f.driver.portPeekChars().empty());
}

TEST(SerialDriver, ReadingManyAtOnceSendsTheXonOnceBelowTheThreshold) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    f.com1->arrive(repeated(xoffThreshold + 1));
    EXPECT_EQ(f.com1->sent, std::string(1, xoff));
    std::array<std::uint8_t, 10> buffer{};
    EXPECT_EQ(f.driver.portReadChars(buffer), buffer.size());
    EXPECT_EQ(f.com1->sent, xoffThenXon);
    EXPECT_EQ(f.driver.portReadChars(buffer), buffer.size());
    EXPECT_EQ(f.com1->sent, xoffThenXon);
}

// A lost wake-up would leave a waiting program deaf to the line; a wake-up per
// chunk would cost a busy one a system call each time.
TEST(SerialDriver, TheMainLineIsWokenOnlyAfterItFoundNothingToRead) {
    DriverFixture f;
    const auto woken = [&] {
        pollfd p{f.hardware.wakeFd(), POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
        f.hardware.descriptorReady(p.fd);
        return true;
    };
    f.driver.portStart();
    f.com1->arrive("a");
    EXPECT_FALSE(woken());
    EXPECT_EQ(f.readAll(), "a");  // the last read finds nothing
    f.com1->arrive("b");
    EXPECT_TRUE(woken());
    f.com1->arrive("c");
    EXPECT_FALSE(woken());  // once
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(f.driver.portReadChars(buffer), 2u);
    EXPECT_EQ(f.driver.portReadChars(buffer), 0u);
    f.com1->arrive("d");
    EXPECT_TRUE(woken());
    f.com1->hangUp();
    EXPECT_TRUE(woken());  // a hang-up always wakes
}

TEST(SerialDriver, ParityIsAppliedToBit7OfWhatIsSent) {
    struct Case {
        const char* name;
        std::uint8_t parity, in, out;
    };
    const Case cases[] = {
        {"EVEN A", parityEven, 0x41, 0x41},     {"ODD A", parityOdd, 0x41, 0xC1},
        {"MARK A", parityMark, 0x41, 0xC1},     {"SPACE A", paritySpace, 0x41, 0x41},
        {"NONE A", parityNone, 0x41, 0x41},     {"NONE C1h", parityNone, 0xC1, 0xC1},
        {"EVEN C1h", parityEven, 0xC1, 0x41},   {"ODD 03h", parityOdd, 0x03, 0x83},
        {"SPACE C1h", paritySpace, 0xC1, 0x41}, {"unknown parity sends as is", 9, 0xC1, 0xC1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.ports[0].parity = c.parity;
        EXPECT_TRUE(f.driver.portWriteChar(c.in));
        EXPECT_EQ(f.com1->sent, std::string(1, static_cast<char>(c.out)));
    }
}

TEST(SerialDriver, AWriteGoesOutInTransmitBlocksWithParity) {
    for (const std::uint8_t parity : {parityMark, parityNone}) {
        SCOPED_TRACE(int{parity});
        DriverFixture f;
        f.ports[0].parity = parity;
        std::string block = repeated(2 * transmitBlockSize + 5);
        block[7] = '\xC1';
        EXPECT_TRUE(f.driver.portWriteChars(
            std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size())));
        std::string expected = block;
        if (parity == parityMark)
            for (char& c : expected) c = static_cast<char>(c | 0x80);
        EXPECT_EQ(f.com1->sent, expected);
        EXPECT_EQ(f.com1->writes,
                  (std::vector<std::size_t>{transmitBlockSize, transmitBlockSize, 5}));
        f.com1->state = TransmitState::gone;
        EXPECT_FALSE(f.driver.portWriteChars(
            std::span(reinterpret_cast<const std::uint8_t*>(block.data()), 1)));
    }
}

// A host's XOFF that no XON follows is waited out once; after that it is
// ignored, and only the next XOFF holds output again. The clock steps only
// while the driver waits.
TEST(SerialDriver, TheHostsXoffHoldsOutputOnlyUntilItLapses) {
    DriverFixture f;
    f.flowControl(true);
    f.driver.portStart();
    f.com1->arrive(std::string(1, xoff));
    std::uint64_t before = f.hardware.clockMs();
    EXPECT_TRUE(f.driver.portWriteChar('a'));
    EXPECT_GE(f.hardware.clockMs() - before, static_cast<std::uint64_t>(xoffLapseMs));
    before = f.hardware.clockMs();
    EXPECT_TRUE(f.driver.portWriteChar('b'));
    EXPECT_TRUE(f.driver.portWriteChars(std::vector<std::uint8_t>{'c', 'd'}));
    EXPECT_EQ(f.hardware.clockMs(), before);  // no second wait
    f.com1->arrive(std::string(1, xoff));
    EXPECT_TRUE(f.driver.portWriteChar('e'));
    EXPECT_GT(f.hardware.clockMs(), before);  // a new XOFF is waited out again
    EXPECT_EQ(f.com1->sent, "abcde");
    EXPECT_EQ(f.readAll(), "");
}

// What the terminal sends never holds it up: held back by the host's XOFF
// it waits in the queue, while what arrives is read, and goes out in order
// when an XON comes, or when the XOFF has lapsed, or before a write that waits.
TEST(SerialDriver, QueuedOutputWaitsWithoutHoldingTheCaller) {
    struct Case {
        const char* name;
        std::string meanwhile;  // arrives while the characters wait
        int laterMs;            // then the clock moves on this much
        std::string sentAtTheNextRead;
    };
    const Case cases[] = {
        {"an XON lets them go", std::string(1, xon) + "z", 0, "ab"},
        {"still held before the lapse", "z", xoffLapseMs - 1, ""},
        {"the lapse lets them go", "z", xoffLapseMs, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.flowControl(true);
        f.driver.portStart();
        f.com1->arrive(std::string(1, xoff));
        const std::uint64_t before = f.hardware.clockMs();
        EXPECT_TRUE(f.driver.portQueueChar('a'));
        EXPECT_TRUE(f.driver.portQueueChar('b'));
        EXPECT_EQ(f.hardware.clockMs(), before);  // the caller did not wait
        EXPECT_EQ(f.com1->sent, "");
        f.com1->arrive(c.meanwhile);
        f.hardware.pause(c.laterMs);
        EXPECT_EQ(f.readAll(), "z");
        EXPECT_EQ(f.com1->sent, c.sentAtTheNextRead);
        EXPECT_TRUE(f.driver.portWriteChar('c'));  // after what was queued
        EXPECT_EQ(f.com1->sent, "abc");
    }
}

TEST(SerialDriver, QueuedOutputToATransmitterThatNeverGetsReadyIsDropped) {
    DriverFixture f;
    f.driver.portStart();
    f.com1->state = TransmitState::busy;
    EXPECT_TRUE(f.driver.portQueueChar('a'));
    f.hardware.pause(transmitterLimitMs);
    EXPECT_EQ(f.readAll(), "");  // the queue is looked at, and given up
    f.com1->state = TransmitState::ready;
    EXPECT_TRUE(f.driver.portQueueChar('b'));
    EXPECT_EQ(f.com1->sent, "b");
    f.com1->state = TransmitState::busy;
    std::size_t queued = 0;
    while (f.driver.portQueueChar('x')) ++queued;
    EXPECT_EQ(queued, outputQueueSize);  // full: refused, nothing waits for room
}

TEST(SerialDriver, ATransmitterThatNeverGetsReadyFailsTheWrite) {
    for (const TransmitState state : {TransmitState::busy, TransmitState::gone}) {
        SCOPED_TRACE(static_cast<int>(state));
        DriverFixture f;
        f.com1->state = state;
        EXPECT_FALSE(f.driver.portWriteChar('a'));
        EXPECT_EQ(f.com1->sent, "");
    }
}

TEST(SerialDriver, SetSpeedProgramsTheDivisorOrKeepsTheOldSpeed) {
    constexpr std::string_view refused =
        "\r\n?The line does not take that baud rate; the speed stays as it was";
    struct Case {
        const char* name;
        std::uint16_t newIndex;
        std::uint16_t afterSet;  // baudIndex after portSetSpeed(13)
        std::string_view console;
        std::vector<long> speeds;  // what reached the line
        double fastestTaken = 1e9;
    };
    const Case cases[] = {
        {"1200", 8, 8, "", {1200}},
        {"50", 1, 1, "", {50}},
        {"2000 is what divisor 58 gives", 10, 10, "", {1986}},
        {"19200", 14, 14, "", {19200}},
        {"38400", 15, 15, "", {38400}},
        {"115200, divisor 1", 17, 17, "", {115200}},
        {"230400 on the fast clock", 18, 18, "", {230400}},
        {"921600 on the fast clock", 20, 20, "", {921600}},
        {"a speed the line refuses", 19, 13, refused, {}, 115200},
        {"45.5 is not implemented", 0, 13, "\r\nUnimplemented baud rate", {}},
        {"an index beyond the table", 0x0FFF, 13, "\r\nUnimplemented baud rate", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;  // the line runs at 9600
        f.com1->fastestTaken = c.fastestTaken;
        f.ports[0].baudIndex = c.newIndex;
        f.driver.portSetSpeed(13);
        EXPECT_EQ(f.ports[0].baudIndex, c.afterSet);
        EXPECT_EQ(f.host.consoleText(), c.console);
        EXPECT_EQ(f.com1->speedsSet, c.speeds);
        // The UART holds the speed in force, through a start and a stop of
        // the port: reading it back gives the same index.
        f.driver.portStart();
        f.driver.portStop();
        f.ports[0].baudIndex = baudUnknown;
        f.driver.portReadSpeed();
        EXPECT_EQ(f.ports[0].baudIndex, c.afterSet);
    }
}

TEST(SerialDriver, ReadSpeedKnowsOnlyTheTablesSpeeds) {
    constexpr std::string_view warning = "\r\n?Warning: Unrecognized baud rate";
    struct Case {
        const char* name;
        std::optional<double> speed;  // nullopt: no UART
        std::uint16_t baudIndex;
        std::string_view console;
    };
    const Case cases[] = {
        {"9600", 9600, 13, ""},
        {"2000", 2000, 10, ""},
        {"50", 50, 1, ""},
        {"134.5, divisor 857", 134.5, 4, ""},
        {"38400, as a pseudo-terminal starts", 38400, 15, ""},
        {"115200", 115200, 17, ""},
        {"460800", 460800, 19, ""},
        {"200 is none of the table's", 200, baudUnknown, warning},
        {"faster than the fast clock", 2e6, baudUnknown, warning},
        {"no UART reads FFFFh", std::nullopt, baudUnknown, warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        if (c.speed)
            f.attach(1, *c.speed);
        else
            f.hardware.detach(1);
        f.driver.portReadSpeed();
        EXPECT_EQ(f.ports[0].baudIndex, c.baudIndex);
        EXPECT_EQ(f.host.consoleText(), c.console);
    }
}

// Records what the driver does to the hardware, and passes it on.
class RecordingBus final : public SerialBus {
  public:
    explicit RecordingBus(PcSerialHardware& hardware) : hw_(hardware) {}
    std::vector<std::string> log;

    std::uint8_t in(std::uint16_t port) override {
        note("in %03X", port);
        return hw_.in(port);
    }
    void out(std::uint16_t port, std::uint8_t value) override {
        note("out %03X %02X", port, value);
        hw_.out(port, value);
    }
    std::size_t outTransmit(std::uint16_t port, std::span<const std::uint8_t> bytes) override {
        note("outsb %03X %u", port, static_cast<unsigned>(bytes.size()));
        return hw_.outTransmit(port, bytes);
    }
    std::size_t inReceived(std::uint16_t port, std::span<std::uint8_t> into) override {
        note("insb %03X", port);
        return hw_.inReceived(port, into);
    }
    void disableInterrupts() override {
        log.emplace_back("cli");
        hw_.disableInterrupts();
    }
    void enableInterrupts() override {
        log.emplace_back("sti");
        hw_.enableInterrupts();
    }
    void receiveRoomMade() override { hw_.receiveRoomMade(); }
    void wakeOnNextReceive() override { hw_.wakeOnNextReceive(); }
    InterruptHandler* readVector(std::uint8_t number) override {
        note("get vector %02X", number);
        return hw_.readVector(number);
    }
    void writeVector(std::uint8_t number, InterruptHandler* handler) override {
        note("set vector %02X", number);
        hw_.writeVector(number, handler);
    }
    std::uint64_t clockMs() override { return hw_.clockMs(); }
    void pause(int ms) override { hw_.pause(ms); }
    bool lineGone(std::uint16_t base) override { return hw_.lineGone(base); }
    std::optional<std::string> takeLineNotice() override { return hw_.takeLineNotice(); }

  private:
    void note(const char* format, unsigned a, unsigned b = 0) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), format, a, b);
        log.emplace_back(text.data());
    }
    PcSerialHardware& hw_;
};

struct Sentinel final : InterruptHandler {
    void interrupt() override {}
    std::size_t receiveRoom() override { return 0; }
};

struct RecordedFixture : DriverFixture {
    RecordingBus bus{hardware};
    SerialDriver recorded{platform, bus, ports, portNumber};
};

TEST(SerialDriver, StartAndStopProgramTheHardwareInOrder) {
    RecordedFixture f;
    f.recorded.portStart();
    // The divisor latch is read first, to tell a port without a UART (and so
    // without a line); the MCR is read for its clock select (bit 7), which it
    // keeps.
    const std::vector<std::string> start{
        "cli",        "in 3FC",        "in 3FB",        "out 3FB 80", "in 3F9",     "in 3F8",
        "out 3FB 00", "sti",           "cli",           "get vector 0C", "set vector 0C",
        "in 021",     "out 021 A8",    "out 3FB 03",    "out 3F9 01", "in 3FC",     "out 3FC 0B",
        "sti",        "in 3F8",
    };
    EXPECT_EQ(f.bus.log, start);
    f.bus.log.clear();
    f.recorded.portStop();
    const std::vector<std::string> stop{"cli",    "in 3FC",     "out 3FC 03",
                                        "in 021", "out 021 B8", "set vector 0C", "sti"};
    EXPECT_EQ(f.bus.log, stop);
}

TEST(SerialDriver, StartTwiceThenStopOncePutsTheFirstVectorBack) {
    RecordedFixture f;
    Sentinel before;
    f.hardware.writeVector(0x0C, &before);
    f.recorded.portStart();
    f.com1->arrive("ab");
    f.bus.log.clear();
    f.recorded.portStart();
    EXPECT_TRUE(f.bus.log.empty());  // already started: nothing touched, the ring kept
    f.recorded.portStop();
    EXPECT_EQ(f.hardware.readVector(0x0C), &before);
    EXPECT_EQ(f.hardware.in(picMaskPort), PcSerialHardware::startupPicMask);
    EXPECT_EQ(f.hardware.in(0x3FC), 0x03);  // DTR and RTS stay on
    std::string kept;
    while (const std::optional<std::uint8_t> ch = f.recorded.portReadChar())
        kept += static_cast<char>(*ch);
    EXPECT_EQ(kept, "ab");
}

TEST(SerialDriver, StopWithoutStartChangesNothing) {
    RecordedFixture f;
    f.recorded.portStop();
    EXPECT_TRUE(f.bus.log.empty());
    EXPECT_EQ(f.hardware.in(picMaskPort), PcSerialHardware::startupPicMask);
}

TEST(SerialDriver, BreakHoldsTheLineAndPutsTheLineControlBack) {
    DriverFixture f;
    f.driver.portStart();
    const std::uint8_t lcr = f.hardware.in(0x3FB);
    f.driver.portSendBreak();
    EXPECT_EQ(f.com1->breaks, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.hardware.in(0x3FB), lcr);
}

TEST(SerialDriver, SelectMakesTheOtherPortsRecordAndHardwareCurrent) {
    DriverFixture f;
    ScriptedLine* com2 = f.attach(2, nominalSpeed);
    f.ports[1].parity = parityMark;
    f.driver.portSelect(0);
    EXPECT_EQ(f.portNumber, 0);
    f.driver.portStart();
    f.com1->arrive("q");
    com2->arrive("z");
    EXPECT_EQ(f.hardware.lastEndOfInterrupt(), 0x63);
    EXPECT_EQ(f.readAll(), "z");
    EXPECT_TRUE(f.driver.portWriteChar('A'));
    EXPECT_EQ(com2->sent, "\xC1");
    f.driver.portSendBreak();
    EXPECT_EQ(com2->breaks.size(), 2u);
    EXPECT_TRUE(f.com1->breaks.empty());
    f.driver.portStop();

    f.driver.portSelect(1);
    EXPECT_EQ(f.portNumber, 1);
    f.driver.portStart();
    f.com1->arrive("q");
    EXPECT_EQ(f.hardware.lastEndOfInterrupt(), 0x64);
    EXPECT_EQ(f.readAll(), "q");
    f.driver.portSendBreak();
    EXPECT_EQ(f.com1->breaks.size(), 2u);
}

TEST(SerialDriver, LineMessagesAreShownOnceAndAClosedLineAgainAtEachStart) {
    DriverFixture f;
    f.hardware.noteUnavailable(2, "?Cannot open /dev/ttyS1: Permission denied");
    f.driver.portReadSpeed();
    EXPECT_EQ(f.host.consoleText(), "\r\n?Cannot open /dev/ttyS1: Permission denied");

    f.host.clearConsoleText();
    f.driver.portStart();
    f.com1->hangUp();
    EXPECT_FALSE(f.driver.portReadChar());
    EXPECT_EQ(f.host.consoleText(), "\r\n?Communications line closed on COM1");
    EXPECT_FALSE(f.driver.portWriteChar('x'));
    EXPECT_FALSE(f.driver.portReadChar());
    f.driver.portStop();
    EXPECT_EQ(f.host.consoleText(), "\r\n?Communications line closed on COM1");

    // The next command on the closed line (a second CONNECT) hears it again.
    f.host.clearConsoleText();
    f.driver.portStart();
    EXPECT_EQ(f.host.consoleText(), "\r\n?Communications line closed on COM1");
    f.driver.portStop();
}

// While held (a transfer screen is up) the line messages wait, and a start
// on the closed line says nothing either; released, they come from the
// cursor, one a row, no line end before the first.
TEST(SerialDriver, HeldLineMessagesComeFromTheCursorOnceReleased) {
    DriverFixture f;
    f.driver.portHoldNotices();
    f.hardware.noteUnavailable(2, "?Cannot open /dev/ttyS1: Permission denied");
    f.driver.portStart();
    f.com1->hangUp();
    EXPECT_FALSE(f.driver.portReadChar());
    EXPECT_TRUE(f.driver.portLineGone());
    f.driver.portStop();
    f.driver.portStart();
    EXPECT_EQ(f.host.consoleText(), "");
    f.driver.portReleaseNotices();
    EXPECT_EQ(f.host.consoleText(),
              "?Communications line closed on COM1\r\n?Cannot open /dev/ttyS1: Permission denied");
    f.host.clearConsoleText();
    f.driver.portReleaseNotices();  // not held: nothing
    f.driver.portStop();
    f.driver.portStart();  // shown as they come again
    EXPECT_EQ(f.host.consoleText(), "\r\n?Communications line closed on COM1");
}

// A port no line was joined to counts as gone, takes nothing, and says so
// at each start from stopped (a start of a started port touches nothing).
TEST(SerialDriver, APortWithoutALineSaysSoAtEachStartAndTakesNothing) {
    DriverFixture f;  // COM2 has none
    f.driver.portSelect(2);
    const std::string notice = "\r\n?There is no line on COM2";
    f.driver.portStart();
    f.driver.portStart();
    EXPECT_EQ(f.host.consoleText(), notice);
    EXPECT_TRUE(f.driver.portLineGone());
    EXPECT_FALSE(f.driver.portWriteChar('x'));
    const std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
    EXPECT_FALSE(f.driver.portWriteChars(abc));
    f.driver.portStop();
    f.driver.portStart();
    EXPECT_EQ(f.host.consoleText(), notice + notice);
    f.driver.portSelect(1);
    EXPECT_FALSE(f.driver.portLineGone());
}

}  // namespace
}  // namespace platform
