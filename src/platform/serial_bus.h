// The PC hardware as the serial driver reaches it: I/O port reads and writes
// (the two UARTs, the 8259's mask and command ports), the interrupt vector
// table, the CPU's interrupt flag, and a clock for the driver's bounded polls.
// PcSerialHardware (serial_hardware.h) is the emulation the program runs on;
// tests can put a recording layer between the driver and it.
//
// Two things go beyond the PC, because the lines behind the UARTs are not
// wires: a line can wait. The receive handler says how many characters it can
// store (InterruptHandler::receiveRoom), and the machine takes no more than
// that from a line; and the main line says when it is about to wait
// (wakeOnNextReceive), so that receive interrupts wake it only then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/line_device.h"

namespace platform {

// I/O ports of the 8259 interrupt controller.
inline constexpr std::uint16_t picCommandPort = 0x20;
inline constexpr std::uint16_t picMaskPort = 0x21;

// I/O bases of the UARTs; the registers follow at these offsets.
inline constexpr std::uint16_t com1Base = 0x3F8;
inline constexpr std::uint16_t com2Base = 0x2F8;
enum UartRegister : std::uint8_t {
    uartData = 0,             // receive buffer / transmit holding; divisor low byte while DLAB
    uartInterruptEnable = 1,  // divisor high byte while DLAB
    uartInterruptId = 2,
    uartLineControl = 3,
    uartModemControl = 4,
    uartLineStatus = 5,
    uartModemStatus = 6,
    uartScratch = 7,
};

// Register bits.
inline constexpr std::uint8_t lsrDataReady = 0x01;
inline constexpr std::uint8_t lsrOverrun = 0x02;
inline constexpr std::uint8_t lsrTransmitEmpty = 0x20;  // transmit holding register empty
inline constexpr std::uint8_t lsrTransmitterIdle = 0x40;
inline constexpr std::uint8_t lcrBreak = 0x40;
inline constexpr std::uint8_t lcrDivisorLatch = 0x80;  // DLAB
inline constexpr std::uint8_t ierReceivedData = 0x01;
inline constexpr std::uint8_t mcrOut2 = 0x08;  // gates the UART's interrupt onto the bus
// Unused on the 8250: here it selects a clock eight times the PC's (divisors
// of 921600 in place of 115200), for the speeds above 115200 bit/s that
// high-speed serial cards reach.
inline constexpr std::uint8_t mcrFastClock = 0x80;
inline constexpr double uartClock = 115200.0;
inline constexpr double fastUartClock = 921600.0;

// What an interrupt vector points at.
class InterruptHandler {
  public:
    // Runs with interrupts disabled, as the CPU enters an interrupt handler.
    virtual void interrupt() = 0;
    // How many received characters the handler can store now. The machine
    // hands a line's bytes to the UART only while this is above 0, and no
    // more than it says; the line keeps the rest. A handler that answers 0
    // calls SerialBus::receiveRoomMade() once it has room again (emptying its
    // buffer with interrupts disabled needs no call). Asked with interrupts
    // disabled, from a line's thread.
    [[nodiscard]] virtual std::size_t receiveRoom() = 0;

  protected:
    ~InterruptHandler() = default;
};

class SerialBus {
  public:
    virtual ~SerialBus() = default;

    // IN and OUT. A port with nothing behind it reads FFh and ignores writes.
    [[nodiscard]] virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // What IN from the data register `dataPort` gives, again and again while
    // LSR bit 0 is set: the characters waiting in that UART's receive FIFO,
    // at most into.size() of them, in order. Returns how many; 0 when none
    // wait, while DLAB is set, or when no UART is there.
    [[nodiscard]] virtual std::size_t inReceived(std::uint16_t dataPort,
                                                 std::span<std::uint8_t> into) = 0;
    // What OUT to the data register `dataPort` does, again and again while
    // LSR bit 5 is set: sends as many of `bytes`, in order, as the
    // transmitter takes now. Returns how many; 0 when it is busy, while DLAB
    // is set, or when no UART is there.
    [[nodiscard]] virtual std::size_t outTransmit(std::uint16_t dataPort,
                                                  std::span<const std::uint8_t> bytes) = 0;

    // CLI and STI: between them no interrupt handler runs. Not nested; the
    // main line only, never from inside a handler. A line waiting for room
    // looks again at STI (the driver installs, removes and empties its
    // receive path only with interrupts disabled).
    virtual void disableInterrupts() = 0;
    virtual void enableInterrupts() = 0;

    // The receive handler, having answered that it had no room, has room
    // again: a line waiting for it goes on. Main line, interrupts enabled.
    virtual void receiveRoomMade() = 0;
    // The main line found nothing to read and may be about to wait: the next
    // receive interrupt makes the machine's wake-up signal (see
    // PcSerialHardware::wakeFd) ready, once. Receive interrupts that come
    // while the main line is busy wake no one. A hang-up always wakes.
    virtual void wakeOnNextReceive() = 0;

    // The interrupt vector table entry `number`; null is the entry found at
    // start, which handles nothing.
    [[nodiscard]] virtual InterruptHandler* readVector(std::uint8_t number) = 0;
    virtual void writeVector(std::uint8_t number, InterruptHandler* handler) = 0;

    // Milliseconds from an arbitrary start, and a pause of about `ms`: what
    // the driver's counted polling loops become. Safe from any thread.
    [[nodiscard]] virtual std::uint64_t clockMs() = 0;
    virtual void pause(int ms) = 0;
    // After the transmitter of the port at data register `dataPort` took
    // nothing: a pause of up to `ms` that ends as soon as it may take more
    // (its line's descriptor writable); where that cannot be watched, a
    // pause of 1 ms, after which the caller looks again.
    virtual void awaitTransmitRoom(std::uint16_t /*dataPort*/, int /*ms*/) { pause(1); }

    // True once the line behind the UART at `base` has failed or hung up: its
    // transmitter will never become ready again, so a poll for it can stop.
    [[nodiscard]] virtual bool lineGone(std::uint16_t base) = 0;

    // What the lines hold and nobody has read yet is read now, without
    // waiting, as far as the receive handlers have room for it. Main line
    // only. Lines that deliver by themselves (the tests' lines) need nothing.
    virtual void collectReceived() {}

    // The line behind the UART at `base`, handed to a child process and
    // taken back (LineDevice::handOver, takeBack): nullopt, changing
    // nothing, for no line or one that cannot be handed over.
    [[nodiscard]] virtual std::optional<LineDescriptors> handOverLine(std::uint16_t /*base*/) {
        return std::nullopt;
    }
    virtual void takeBackLine(std::uint16_t /*base*/) {}
    // Whether the line behind the UART at `base` holds its far side back by
    // itself (LineDevice::holdsBackByItself); false for no line.
    [[nodiscard]] virtual bool lineHoldsBack(std::uint16_t /*base*/) { return false; }

    // The next message about the lines that is still to be shown (a line that
    // could not be opened, a line that closed), each given once; nullopt when
    // there is none. Main line only.
    [[nodiscard]] virtual std::optional<std::string> takeLineNotice() = 0;
};

// The message for a line that has closed, COM1 or COM2.
inline std::string lineClosedNotice(int comNumber) {
    return "?Communications line closed on COM" + std::to_string(comNumber);
}
// The message for a port that no line was joined to, COM1 or COM2.
inline std::string noLineNotice(int comNumber) {
    return "?There is no line on COM" + std::to_string(comNumber);
}

}  // namespace platform
