// The serial port driver: reception into a ring, output of single
// characters with software parity and XON/XOFF flow control, the break
// signal, the line speed, and the choice of the current port (COM1 or COM2).
// All operations act on the current port, whose settings are the PortRecord
// of the current port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/port_record.h"

namespace platform {

class SerialDriver {
public:
    // `ports` holds COM1's and COM2's records; `portNumber` is 1 for COM1, 0 for COM2.
    SerialDriver(Platform& platform, std::array<PortRecord, 2>& ports, std::uint8_t& portNumber);

    // Installs reception and programs the line; does nothing when started.
    void portStart();
    // Removes reception; does nothing when not started.
    void portStop();
    // The next received character (8 bits, as received), or nullopt when none is waiting.
    std::optional<std::uint8_t> portReadChar();
    // Sends one character with the port's parity; false when the transmitter never became ready.
    bool portWriteChar(std::uint8_t ch);
    // Empties the receive ring.
    void portFlushInput();
    // Holds the line in the break state for about 275 ms.
    void portSendBreak();
    // Programs the speed now in the current record's baudIndex; for a speed
    // not implemented, puts `previousIndex` back and prints "Unimplemented baud rate".
    void portSetSpeed(std::uint16_t previousIndex);
    // Reads the line's speed back into the current record's baudIndex; an
    // unknown divisor (or no UART) prints "?Warning: Unrecognized baud rate"
    // and leaves baudIndex as it was.
    void portReadSpeed();
    // Makes COM1 (n = 1) or COM2 (any other n) the current port.
    void portSelect(std::uint8_t n);

private:
    [[nodiscard]] PortRecord& current() { return ports_[portNumber_ == 1 ? 0 : 1]; }

    Platform& platform_;
    std::array<PortRecord, 2>& ports_;
    std::uint8_t& portNumber_;
};

}  // namespace platform
