#include "platform/paced_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class RecordingLine final : public LineDevice {
  public:
    std::string sent;
    std::vector<std::size_t> writes;
    std::optional<double> ownSpeed;
    double lastSpeed = 0;
    bool takesSpeeds = true;
    TransmitState state = TransmitState::ready;

    void startReceiving(LineReceiver&) override {}
    TransmitState transmitState() override { return state; }
    bool send(std::uint8_t byte) override { return sendSome(std::span(&byte, 1)) == 1; }
    std::size_t sendSome(std::span<const std::uint8_t> bytes) override {
        sent.append(bytes.begin(), bytes.end());
        writes.push_back(bytes.size());
        return bytes.size();
    }
    std::optional<double> speed() override { return ownSpeed; }
    bool setSpeed(double bitsPerSecond) override {
        if (takesSpeeds) lastSpeed = bitsPerSecond;
        return takesSpeeds;
    }
    std::string_view name() const override { return "exec:test"; }
};

// Time passes only by the line's own waits, or when the test says.
class FakeClock final : public PaceClock {
  public:
    Duration at{1s};
    std::vector<Duration> wokenAt;  // the end of each wait, from the start
    Duration now() override { return at; }
    void sleepUntil(Duration when) override {
        at = std::max(at, when);
        wokenAt.push_back(at - 1s);
    }
};

struct Paced {
    FakeClock clock;
    RecordingLine* line = nullptr;
    std::unique_ptr<PacedLine> paced;
    explicit Paced(std::optional<double> speed = std::nullopt) {
        auto inner = std::make_unique<RecordingLine>();
        inner->ownSpeed = speed;
        line = inner.get();
        paced = std::make_unique<PacedLine>(std::move(inner), &clock);
    }
    // Sends `text` as the driver would: block after block until all is taken.
    void sendAll(std::string_view text) {
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        while (!bytes.empty()) bytes = bytes.subspan(paced->sendSome(bytes));
    }
};

constexpr auto byteAt9600 = 10 * 12 * 1'000'000'000LL / 115200;  // ns, rounded down

TEST(PacedLine, EachBlockGoesOutWhenItsLastByteHasHadItsTime) {
    Paced p;
    EXPECT_EQ(p.paced->speed(), 9600);  // a line without a speed starts at 9600
    p.sendAll(std::string(45, 'x'));
    // 20 ms of line time hold 19 bytes at 9600 baud.
    EXPECT_EQ(p.line->writes, (std::vector<std::size_t>{19, 19, 7}));
    ASSERT_EQ(p.clock.wokenAt.size(), 3u);
    for (const auto& [i, bytes] : {std::pair{0, 19}, std::pair{1, 38}, std::pair{2, 45}})
        EXPECT_NEAR(static_cast<double>(p.clock.wokenAt[i].count()), bytes * byteAt9600, bytes);
}

TEST(PacedLine, TheBlockAndItsTimeFollowTheSpeed) {
    // 20 ms of line time at ten bits a byte.
    for (const auto& [speed, block] : {std::pair{19200.0, 38u}, std::pair{115200.0, 230u},
                                       std::pair{921600.0, 1843u}}) {
        SCOPED_TRACE(speed);
        Paced p;
        ASSERT_TRUE(p.paced->setSpeed(speed));
        p.sendAll(std::string(block + 1, 'x'));
        EXPECT_EQ(p.line->writes, (std::vector<std::size_t>{block, 1}));
        EXPECT_NEAR(static_cast<double>(p.clock.wokenAt[0].count()), block * 10 / speed * 1e9,
                    block);
    }
}

TEST(PacedLine, AnIdleLineStartsAfreshAndALateSenderCatchesUp) {
    Paced p;
    p.sendAll("a");
    p.clock.at += 10s;  // idle: no credit for the time
    p.sendAll("b");
    EXPECT_NEAR(static_cast<double>(p.clock.wokenAt[1].count()), 10e9 + 2 * byteAt9600, 2);
    p.clock.at += 3ms;  // woken late while sending: the byte goes at once
    const auto late = p.clock.at - 1s;
    p.sendAll("c");
    EXPECT_EQ(p.clock.wokenAt[2], late);
    p.sendAll(std::string(19, 'd'));  // and the pace goes on from where it should have been
    EXPECT_NEAR(static_cast<double>(p.clock.wokenAt[3].count()), 10e9 + 22 * byteAt9600, 22);
}

TEST(PacedLine, SlowSpeedsSendAByteAtATimeAndTheSpeedReachesTheLine) {
    Paced p(1200);  // a line of its own speed
    EXPECT_EQ(p.paced->speed(), 1200);
    p.line->takesSpeeds = false;  // a speed the line refuses does not pace either
    EXPECT_FALSE(p.paced->setSpeed(921600));
    EXPECT_EQ(p.paced->speed(), 1200);
    p.line->takesSpeeds = true;
    EXPECT_TRUE(p.paced->setSpeed(300));  // a byte takes a third of a second
    EXPECT_EQ(p.line->lastSpeed, 300);
    EXPECT_EQ(p.paced->speed(), 300);
    p.sendAll("ab");
    EXPECT_EQ(p.line->writes, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(p.line->sent, "ab");
    p.line->state = TransmitState::gone;
    EXPECT_FALSE(p.paced->send('c'));
    EXPECT_EQ(p.line->sent, "ab");
}

}  // namespace
}  // namespace platform
