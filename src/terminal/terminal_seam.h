// What the terminal reaches outside the screen: the serial port and the
// capture file. Both are built elsewhere; the terminal knows only these two
// operations, and tests record them.
#pragma once

#include <cstdint>

namespace terminal {

class TerminalSeam {
  public:
    virtual ~TerminalSeam() = default;
    // Sends one character to the host (portQueueChar: it never waits); the
    // outcome is not looked at.
    virtual void sendToPort(std::uint8_t ch) = 0;
    // Stores one character in the capture file (captureChar).
    virtual void capture(std::uint8_t ch) = 0;
};

}  // namespace terminal
