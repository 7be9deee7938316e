// The adaptive length and window: what each kind of trouble takes away, the
// floors, and the run of clean acknowledgments that gives it back.
#include "protocol/packet_sizer.h"

#include <gtest/gtest.h>

namespace protocol {
namespace {

TEST(PacketSizer, DamageShortensThePacketsATimeoutAlsoNarrowsTheWindow) {
    const struct {
        std::string_view name;
        bool timeout;
        int troubles;
        std::size_t room;
        std::uint8_t window;
    } cases[] = {
        {"damage or a NAK", false, 1, 1000, 31},
        {"damage many times: the least room, the window kept", false, 10, 20, 31},
        {"a timeout", true, 1, 1000, 15},
        {"timeouts many times: the least of both", true, 10, 20, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSizer sizer;
        sizer.begin(2000, 2000, 31);
        for (int i = 0; i < c.troubles; ++i) sizer.trouble(c.timeout);
        EXPECT_EQ(sizer.room(), c.room);
        EXPECT_EQ(sizer.window(), c.window);
    }
}

TEST(PacketSizer, ARunOfCleanAcknowledgmentsGrowsBothBackUpToTheMost) {
    PacketSizer sizer;
    sizer.begin(1000, 90, 8);
    for (int i = 0; i < 3; ++i) sizer.trouble(true);
    ASSERT_EQ(sizer.window(), 4);
    ASSERT_EQ(sizer.room(), 20u);
    for (unsigned i = 0; i + 1 < PacketSizer::cleanRun; ++i) sizer.clean(20);
    sizer.trouble(false);  // breaks the run
    for (unsigned i = 0; i + 1 < PacketSizer::cleanRun; ++i) sizer.clean(20);
    EXPECT_EQ(sizer.room(), 20u);
    sizer.clean(20);
    EXPECT_EQ(sizer.room(), 40u);
    EXPECT_EQ(sizer.window(), 5);
    for (unsigned i = 0; i < 10 * PacketSizer::cleanRun; ++i) sizer.clean(sizer.room());
    EXPECT_EQ(sizer.room(), 1000u);
    EXPECT_EQ(sizer.window(), 8);
}

// With a window, the acknowledgments after the room grew are of the shorter
// packets already in flight: they must not grow it again, or long packets go
// out before any of their length got through (and a damaged one, sent again
// at its length, may never get through a noisy line).
TEST(PacketSizer, OnlyPacketsLongerThanHalfTheRoomCountTowardTheRun) {
    const struct {
        std::string_view name;
        std::size_t length;
        std::size_t room;
    } cases[] = {
        {"at the room", 200, 400},
        {"just over half the room", 101, 400},
        {"half the room: sent before it grew", 100, 200},
        {"a short last packet of a file", 7, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSizer sizer;
        sizer.begin(4000, 200, 31);
        for (unsigned i = 0; i < 3 * PacketSizer::cleanRun; ++i) sizer.clean(c.length);
        EXPECT_EQ(sizer.room(), c.room);
    }
}

}  // namespace
}  // namespace protocol
