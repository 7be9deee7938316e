// What an emulated UART is joined to: a line device. A serial device, a
// program on a pseudo-terminal, a TCP connection, standard input and output,
// or one end of an in-memory pair. The device moves bytes; the UART above it
// keeps the registers, and the serial driver above that the ring and the
// flow control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The side of the UART that hears from the device. Called from the main line
// for a line read in the host's poll (receiveFd), from the device's own
// thread for one that has a thread (the memory pair), or, for a test device,
// from whoever feeds it.
//
// A line can wait: what the far side sent and the program has no room for
// stays in the kernel (a serial device's or pseudo-terminal's buffer, a
// socket's window, a pipe) or in the device's own buffer, and the sender is
// slowed down. So a device asks for room before it reads and hands over no
// more than that; nothing it sends is lost to a full buffer, and while the
// port is stopped (room 0) nothing is read at all.
class LineReceiver {
  public:
    // For a device with a thread of its own: blocks, using no CPU, until the
    // receiver can take bytes, and returns how many it can take now (at least
    // 1). Returns 0 when the receiver is letting the device go (before the
    // device is destroyed): the device then reads no more.
    [[nodiscard]] virtual std::size_t awaitRoom() = 0;
    // Bytes that arrived on the line, in order. Returns how many were taken.
    // Bytes handed over within what awaitRoom() said are all taken, unless
    // the port stopped in between: then none are, and the device keeps them
    // and hands them over first after its next awaitRoom(). A device that
    // cannot wait (that hands over whatever comes) loses what is not taken.
    [[nodiscard]] virtual std::size_t lineReceived(std::span<const std::uint8_t> bytes) = 0;
    // The line failed or hung up (end of file, EIO, a reset connection, the
    // program on the line ended). Called at most once per device; nothing
    // arrives after it.
    virtual void lineHungUp() = 0;

  protected:
    ~LineReceiver() = default;
};

// The descriptors of a line handed to a child process for its standard
// input and output.
struct LineDescriptors {
    int input = -1;   // what the far side sends is read here
    int output = -1;  // what goes to the far side is written here
};

// Whether the transmitter could take one byte now.
enum class TransmitState : std::uint8_t {
    ready,  // a byte sent now goes out without waiting
    busy,   // the device is full for the moment (its reader is slow)
    gone,   // the line has failed or hung up: nothing can be sent any more
};

class LineDevice {
  public:
    // Stops the device's thread, if any, and closes the line; what the device
    // changed (terminal settings, a lock file, a child process) is put back
    // or cleaned up.
    virtual ~LineDevice() = default;

    // Starts handing what arrives to `receiver`: for a line read in the
    // host's poll, whenever receiveReady() is called; for a device with a
    // thread of its own, from that thread, until the device is destroyed or
    // awaitRoom() returns 0. Called once.
    virtual void startReceiving(LineReceiver& receiver) = 0;

    // A line read in the host's one poll has a descriptor to watch for input:
    // this one. -1 for a device with a thread of its own, and while the line
    // has hung up or is handed over (nothing is to be read from it then).
    [[nodiscard]] virtual int receiveFd() const { return -1; }
    // receiveFd() was found readable or hung up: reads once, no more than
    // `room` bytes (at least 1), and hands them to the receiver, or reports
    // the hang-up. Main line only.
    virtual void receiveReady(std::size_t /*room*/) {}

    // True for a line whose far side waits by itself while the program reads
    // nothing (a pseudo-terminal's, a socket's or a pipe's buffer fills and
    // the writer is held; the memory pair): a full ring is held by not
    // reading, and no XOFF or XON goes out on the program's own account. A
    // serial device's far side does not wait: false.
    [[nodiscard]] virtual bool holdsBackByItself() const { return false; }

    // Hands the line to a child process: from now on nothing is read from it
    // (the receiver gets nothing more), and the descriptors returned are for
    // the child's standard input and output; the device still owns them.
    // nullopt, changing nothing, for a line that has no descriptors (the
    // memory pair) or has hung up. takeBack() starts reading again.
    [[nodiscard]] virtual std::optional<LineDescriptors> handOver() { return std::nullopt; }
    virtual void takeBack() {}

    // Whether one byte can be sent now. Never blocks.
    [[nodiscard]] virtual TransmitState transmitState() = 0;
    // A descriptor that polls writable once sendSome can take more; -1 for
    // a line without one (a wait for room then lasts its full time).
    [[nodiscard]] virtual int sendFd() const { return -1; }
    // Sends one byte. False, with nothing sent, when the device cannot take
    // it; a line found failed on the way is reported to the receiver.
    [[nodiscard]] virtual bool send(std::uint8_t byte) = 0;
    // Sends as many of `bytes`, in order, as the device takes now without
    // waiting; returns how many (0 when it is busy or gone). A device that
    // can take a block at once (one write) does; the others go byte by byte.
    [[nodiscard]] virtual std::size_t sendSome(std::span<const std::uint8_t> bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size() && transmitState() == TransmitState::ready && send(bytes[sent]))
            ++sent;
        return sent;
    }

    // The line's speed in bits per second, for a line that has one (a serial
    // device); nullopt for the others.
    [[nodiscard]] virtual std::optional<double> speed() { return std::nullopt; }
    // Sets the line's speed. False when the device refuses it: it then keeps
    // the speed it had. A line without a speed takes any and changes nothing.
    [[nodiscard]] virtual bool setSpeed(double /*bitsPerSecond*/) { return true; }
    // Holds the line in the break state (on) or ends the break (off).
    virtual void setBreak(bool /*on*/) {}

    // The line as the user named it ("/dev/ttyUSB0", "exec:cat"), for messages.
    [[nodiscard]] virtual std::string_view name() const = 0;
};

}  // namespace platform
