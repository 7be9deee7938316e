#include "protocol/platform_seams.h"

namespace protocol {

std::optional<std::uint8_t> PlatformPacketConsole::pollKey() {
    // A termination signal (SIGTERM, or SIGHUP when the far side of the line
    // closes it) ends the wait as Control-C would, so the program can end.
    if (platform_.host().endRequested()) return std::uint8_t{0x03};
    const std::optional<std::uint8_t> key = platform_.directConsoleRead();
    if (key && *key == 0) (void)platform_.directConsoleRead();  // the extended key's scan code
    return key;
}

std::uint64_t PlatformPacketConsole::waitForInput(int timeoutMs) {
    if (timeoutMs == noTimeLimit) {
        driver_.waitForKeyOrLine(timeoutMs);
        return 0;
    }
    const std::uint64_t start = platform_.monotonicMs();
    driver_.waitForKeyOrLine(timeoutMs);
    return platform_.monotonicMs() - start;
}

}  // namespace protocol
