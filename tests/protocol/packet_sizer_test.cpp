// The adaptive length and window: what each kind of trouble takes away, the
// floors, and the run of clean acknowledgments that gives it back.
#include "protocol/packet_sizer.h"

#include <gtest/gtest.h>

#include <vector>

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
    // Damage: what the run carried counts no more for the room; the
    // window's run goes on.
    sizer.trouble(false);
    sizer.clean(20);
    EXPECT_EQ(sizer.window(), 5);
    for (unsigned i = 0; i + 1 < PacketSizer::cleanRun; ++i) sizer.clean(20);
    EXPECT_EQ(sizer.room(), 20u);  // 160 characters carried: not yet 8 times more than 20
    sizer.clean(20);
    EXPECT_EQ(sizer.room(), 22u);
    ASSERT_EQ(sizer.window(), 6);
    // A timeout starts the window's run again.
    for (int i = 0; i < 3; ++i) sizer.clean(20);
    sizer.trouble(true);
    for (unsigned i = 0; i + 1 < PacketSizer::cleanRun; ++i) sizer.clean(20);
    EXPECT_EQ(sizer.window(), 4);
    sizer.clean(20);
    EXPECT_EQ(sizer.window(), 5);
    for (unsigned i = 0; i < 10 * PacketSizer::cleanRun; ++i) sizer.clean(sizer.room());
    EXPECT_EQ(sizer.room(), 1000u);
    EXPECT_EQ(sizer.window(), 8);
}

// A packet already sent keeps its length: none goes out before eight times
// its length came through clean since the last trouble. With a window the
// acknowledgments after the room grew are of the shorter packets sent
// before; they count for the characters they carried, no more.
TEST(PacketSizer, TheRoomGrowsToAnEighthOfWhatTheCleanRunCarried) {
    const struct {
        std::string_view name;
        unsigned acks;
        std::size_t length;
        std::size_t room;
    } cases[] = {
        {"a run at the room", 24, 200, 600},
        {"the shorter packets sent before it grew", 24, 100, 300},
        {"short last packets of files", 24, 7, 200},
        {"a long clean run: the most, no more", 1000, 200, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSizer sizer;
        sizer.begin(4000, 200, 31);
        for (unsigned i = 0; i < c.acks; ++i) sizer.clean(c.length);
        EXPECT_EQ(sizer.room(), c.room);
    }
}

// The line as a window sees it: each packet sent at the room of its moment,
// its answer 31 packets later, a fault now and then. Whatever the order,
// a packet is never longer than an eighth of the clean run behind it, unless
// it is no longer than the room the last trouble left.
TEST(PacketSizer, UnderALaggingWindowNoPacketOutgrowsTheRunBehindIt) {
    PacketSizer sizer;
    sizer.begin(4000, 90, 31);
    std::size_t run = 0;
    std::size_t afterTrouble = 90;
    std::vector<std::size_t> inFlight;
    unsigned seed = 12345;
    for (int step = 0; step < 5000; ++step) {
        const std::size_t length = sizer.room();
        EXPECT_LE(length, std::max(afterTrouble, run / PacketSizer::evidence)) << "step " << step;
        inFlight.push_back(length);
        if (inFlight.size() < 31) continue;
        seed = seed * 1103515245U + 12345U;
        if ((seed >> 16) % 23 == 0) {
            sizer.trouble((seed >> 8) % 2 == 0);
            run = 0;
            afterTrouble = sizer.room();
        } else {
            sizer.clean(inFlight.front());
            run += inFlight.front();
        }
        inFlight.erase(inFlight.begin());
    }
    EXPECT_GT(afterTrouble, 20u);  // it did grow between the faults
}

}  // namespace
}  // namespace protocol
