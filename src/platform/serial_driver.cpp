#include "platform/serial_driver.h"

namespace platform {

// Until the line devices are joined in, neither port has a UART: the
// divisor latch reads FFFFh and nothing is ever sent or received.
SerialDriver::SerialDriver(Platform& platform, std::array<PortRecord, 2>& ports, std::uint8_t& portNumber)
    : platform_(platform), ports_(ports), portNumber_(portNumber) {}

void SerialDriver::portStart() {}
void SerialDriver::portStop() {}
std::optional<std::uint8_t> SerialDriver::portReadChar() { return std::nullopt; }
bool SerialDriver::portWriteChar(std::uint8_t) { return false; }
void SerialDriver::portFlushInput() {}
void SerialDriver::portSendBreak() {}
void SerialDriver::portSetSpeed(std::uint16_t) {}

void SerialDriver::portReadSpeed() { platform_.displayString("\r\n?Warning: Unrecognized baud rate"); }

void SerialDriver::portSelect(std::uint8_t n) { portNumber_ = n == 1 ? 1 : 0; }

}  // namespace platform
