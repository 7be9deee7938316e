// An emulated 8250 UART: the registers the serial driver programs (receive
// buffer and transmit holding register, divisor latch, interrupt enable, line
// control, modem control, line status) over a line device.
//
// Received bytes land in the one-byte receive buffer, as on the 8250: a byte
// not read before the next one arrives is lost (overrun). The UART asks for
// an interrupt when a byte arrives while the received-data interrupt is
// enabled and OUT2 is on; the machine (PcSerialHardware) delivers it.
// The transmitter is ready when the device can take a byte without waiting.
// The divisor reaches the device when DLAB is cleared after a divisor byte
// was written, and the break bit of the LCR holds the device's line in break.
//
// Each register access is indivisible, as a bus cycle is: any thread may call
// these, and the device is called with no lock held.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/line_device.h"
#include "platform/serial_bus.h"

namespace platform {

// The divisor a UART over a line without a speed starts with: 9600 bit/s.
inline constexpr std::uint16_t nominalDivisor = 12;

class Uart {
  public:
    // Joins the UART to `device`, or removes it (null: no UART, every register
    // reads FFh and writes are lost). Resets the registers; the divisor latch
    // starts at the device's speed, or at nominalDivisor for a line without one.
    void connect(LineDevice* device);
    [[nodiscard]] bool present() const;

    // IN and OUT of register `reg` (0-7, UartRegister).
    [[nodiscard]] std::uint8_t read(std::uint8_t reg);
    void write(std::uint8_t reg, std::uint8_t value);

    // A byte from the line enters the receive buffer. Does nothing without a line.
    void receive(std::uint8_t byte);
    // True when the UART drives its interrupt line: a received byte waits,
    // the received-data interrupt is enabled and OUT2 is on.
    [[nodiscard]] bool interruptRequested() const;

    // The line has failed or hung up; from then on the transmitter is never ready.
    void markGone();
    [[nodiscard]] bool gone() const;

  private:
    [[nodiscard]] std::uint16_t divisorLocked() const {
        return static_cast<std::uint16_t>(dlm_ << 8 | dll_);
    }
    [[nodiscard]] bool dlabLocked() const { return (lcr_ & lcrDivisorLatch) != 0; }
    void writeLineControl(std::uint8_t value);
    void transmit(std::uint8_t value);

    mutable std::mutex m_;
    LineDevice* device_ = nullptr;
    bool gone_ = false;
    std::uint8_t rbr_ = 0;
    bool dataReady_ = false;
    bool overrun_ = false;
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = 0;
    std::uint8_t mcr_ = 0;
    std::uint8_t scratch_ = 0;
    std::uint8_t dll_ = 0;
    std::uint8_t dlm_ = 0;
    bool divisorWritten_ = false;  // since DLAB was last cleared
};

}  // namespace platform
