#include "platform/paced_line.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

class RecordingLine final : public LineDevice {
public:
    std::string sent;
    std::optional<std::uint16_t> speed;
    std::uint16_t lastDivisor = 0;

    void startReceiving(LineReceiver&) override {}
    TransmitState transmitState() override { return TransmitState::ready; }
    bool send(std::uint8_t byte) override {
        sent += static_cast<char>(byte);
        return true;
    }
    std::optional<std::uint16_t> divisor() override { return speed; }
    void setDivisor(std::uint16_t divisor) override { lastDivisor = divisor; }
    std::string_view name() const override { return "exec:test"; }
};

TEST(PacedLine, HoldsTheTransmitterBusyForAByteTimeAfterEachByte) {
    auto inner = std::make_unique<RecordingLine>();
    RecordingLine& line = *inner;
    PacedLine paced(std::move(inner));
    EXPECT_EQ(paced.divisor(), 12);  // a line without a speed starts at 9600
    paced.setDivisor(384);           // 300 baud: a byte takes a third of a second
    EXPECT_EQ(line.lastDivisor, 384);
    EXPECT_EQ(paced.divisor(), 384);
    EXPECT_EQ(paced.transmitState(), TransmitState::ready);
    ASSERT_TRUE(paced.send('A'));
    EXPECT_EQ(paced.transmitState(), TransmitState::busy);
    EXPECT_EQ(line.sent, "A");
}

TEST(PacedLine, KeepsTheSpeedOfALineThatHasOne) {
    auto inner = std::make_unique<RecordingLine>();
    inner->speed = 96;  // 1200 baud
    PacedLine paced(std::move(inner));
    EXPECT_EQ(paced.divisor(), 96);
}

}  // namespace
}  // namespace platform
