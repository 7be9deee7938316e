// The settings of one serial port, as the serial driver and the terminal
// read them. The settings record holds two, one per port.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t baudUnknown = 0x0FFF;

enum Parity : std::uint8_t { parityEven = 0, parityMark = 1, parityNone = 2, parityOdd = 3, paritySpace = 4 };

struct PortRecord {
    std::uint16_t baudIndex = baudUnknown;  // 0..15 into the speed table; any other value: not known
    std::uint8_t localEcho = 0;
    std::uint8_t parity = parityNone;
    std::uint8_t flowControl = 1;  // XON/XOFF in force
    std::uint8_t handshake = 0;
    std::uint8_t handshakeChar = 17;  // XON
    std::uint8_t xoffChar = 19;       // 0 after FLOW-CONTROL NONE
    std::uint8_t xonChar = 17;        // 0 after FLOW-CONTROL NONE
    std::uint8_t modeLine = 1;
};

}  // namespace platform
