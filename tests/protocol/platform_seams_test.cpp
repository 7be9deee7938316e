// The packet reader's keyboard over the DOS direct console read.
#include "protocol/platform_seams.h"

#include <gtest/gtest.h>

#include "platform/memory_host.h"
#include "platform/port_record.h"

namespace protocol {
namespace {

// Runs the packet console over an in-memory host, once with typed keystrokes to fix what a poll
// returns for keys with and without a character, and once to count the screen presents of an idle
// wait.
TEST(PlatformPacketConsole, AnExtendedKeyIsOneKeyWithoutACharacter) {
    platform::MemoryHost host;
    platform::Platform platform(host, {});
    std::array<platform::PortRecord, 2> ports{};
    std::uint8_t portNumber = 1;
    platform::SerialDriver driver(platform, ports, portNumber);
    PlatformPacketConsole console(platform, driver);
    host.typeKey({0, 3, platform::shiftCtrl});     // Ctrl-2: no character, scan code 3
    host.typeKey({0, 0x3B, 0});                    // F1
    host.typeKey({3, 0x2E, platform::shiftCtrl});  // Ctrl-C
    // Zero is a key without a character and must stay apart from nullopt, the empty queue. Were
    // the scan code returned instead, Ctrl-2 would read as Ctrl-C.
    EXPECT_EQ(console.pollKey(), std::optional<std::uint8_t>(0));
    EXPECT_EQ(console.pollKey(), std::optional<std::uint8_t>(0));
    EXPECT_EQ(console.pollKey(), std::optional<std::uint8_t>(3));
    EXPECT_EQ(console.pollKey(), std::nullopt);
}

TEST(PlatformPacketConsole, TheIdleWaitShowsTheScreen) {
    platform::MemoryHost host;
    platform::Platform platform(host, {});
    std::array<platform::PortRecord, 2> ports{};
    std::uint8_t portNumber = 1;
    platform::SerialDriver driver(platform, ports, portNumber);
    PlatformPacketConsole console(platform, driver);
    // Taken after the setup, so presents made while building the console do not count.
    const int presents = host.presents();
    static_cast<void>(console.waitForInput(0));
    EXPECT_EQ(host.presents(), presents + 1);
}

}  // namespace
}  // namespace protocol
