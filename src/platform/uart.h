// An emulated 8250 UART: the registers the serial driver programs (receive
// buffer and transmit holding register, divisor latch, interrupt enable, line
// control, modem control, line status) over a line device.
//
// Received bytes wait in a receive FIFO (a 16550's, deeper) until the handler
// reads them: one interrupt takes a whole chunk of what the line delivered,
// where the 8250 raised one per byte. The FIFO takes no more than it has room
// for; the machine (PcSerialHardware) gives it a line's bytes only when its
// received-data interrupt can reach a handler, and raises the interrupt.
// The transmitter is ready when the device can take a byte without waiting.
// The divisor, counting the clock MCR bit 7 selects, reaches the device as a
// speed when DLAB is cleared after a divisor byte was written; a speed the
// device refuses leaves the latch (and that bit) holding the speed in force,
// so that reading it back tells. The break bit of the LCR holds the device's
// line in break.
//
// Each register access is indivisible, as a bus cycle is: any thread may call
// these, and the device is called with no lock held.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/line_device.h"
#include "platform/serial_bus.h"

namespace platform {

// The speed a UART over a line without a speed starts with.
inline constexpr double nominalSpeed = 9600;
// How many received bytes wait in the UART for one interrupt: half the
// driver's ring, so that a chunk read while the main line empties the ring
// still finds room.
inline constexpr std::size_t receiveFifoSize = 1024;

class Uart {
  public:
    // Joins the UART to `device`, or removes it (null: no UART, every register
    // reads FFh and writes are lost). Resets the registers; the divisor latch
    // starts at the device's speed, or at nominalSpeed for a line without one.
    void connect(LineDevice* device);
    [[nodiscard]] bool present() const;

    // IN and OUT of register `reg` (0-7, UartRegister). Reading the data
    // register takes the oldest byte from the receive FIFO; with none there it
    // gives the last byte taken again.
    [[nodiscard]] std::uint8_t read(std::uint8_t reg);
    void write(std::uint8_t reg, std::uint8_t value);
    // Takes up to into.size() bytes from the receive FIFO, as reads of the
    // data register while LSR bit 0 is set would; returns how many (0 while
    // DLAB is set).
    [[nodiscard]] std::size_t takeReceived(std::span<std::uint8_t> into);
    // Sends up to bytes.size() bytes, as writes of the data register while
    // LSR bit 5 is set would; returns how many (0 while DLAB is set).
    [[nodiscard]] std::size_t transmitSome(std::span<const std::uint8_t> bytes);

    // Bytes from the line enter the receive FIFO, as many as it has room
    // for; returns how many. Takes none without a line.
    [[nodiscard]] std::size_t receive(std::span<const std::uint8_t> bytes);
    // True when a received byte raises the UART's interrupt: the received-data
    // interrupt is enabled and OUT2 is on.
    [[nodiscard]] bool receiveInterruptEnabled() const;

    // The line has failed or hung up; from then on the transmitter is never ready.
    void markGone();
    [[nodiscard]] bool gone() const;

  private:
    [[nodiscard]] std::uint16_t divisorLocked() const {
        return static_cast<std::uint16_t>(dlm_ << 8 | dll_);
    }
    [[nodiscard]] bool dlabLocked() const { return (lcr_ & lcrDivisorLatch) != 0; }
    void writeLineControl(std::uint8_t value);
    // The divisor latch and MCR bit 7 for `bitsPerSecond`.
    void loadSpeedLocked(double bitsPerSecond);
    void transmit(std::uint8_t value);

    mutable std::mutex m_;
    LineDevice* device_ = nullptr;
    std::atomic<bool> gone_{false};  // read without the lock: it only ever becomes true
    std::array<std::uint8_t, receiveFifoSize> fifo_{};
    std::size_t fifoHead_ = 0;
    std::size_t fifoCount_ = 0;
    std::uint8_t rbr_ = 0;  // the byte read last
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = 0;
    std::uint8_t mcr_ = 0;
    std::uint8_t scratch_ = 0;
    std::uint8_t dll_ = 0;
    std::uint8_t dlm_ = 0;
    bool divisorWritten_ = false;  // since DLAB was last cleared
};

}  // namespace platform
