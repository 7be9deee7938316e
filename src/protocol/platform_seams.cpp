#include "protocol/platform_seams.h"

namespace protocol {

std::optional<std::uint8_t> PlatformPacketConsole::pollKey() {
    const std::optional<std::uint8_t> key = platform_.directConsoleRead();
    if (key && *key == 0) (void)platform_.directConsoleRead();  // the extended key's scan code
    return key;
}

}  // namespace protocol
