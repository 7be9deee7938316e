// The serial port driver: reception into a ring, output of single
// characters with software parity and XON/XOFF flow control, the break
// signal, the line speed, and the choice of the current port (COM1 or COM2).
// All operations act on the current port, whose settings are the PortRecord
// of the current port.
//
// The driver is the PC program's own logic over the PC's hardware as a
// SerialBus: UART registers, the 8259's mask and command ports, the interrupt
// vector, the interrupt flag. The receive handler is an InterruptHandler; on
// the emulated machine it runs on a line's reader thread (see
// serial_hardware.h), a FIFO's worth of characters per interrupt, so what it
// shares with the main line is what an interrupt shared on the PC: the count
// of the ring (atomic), the put position (the handler's alone) and the get
// position (the reader's alone), the two flow-control flags (atomic), and one
// more flag, set when the line was held back for want of room. Emptying the
// ring, installing and removing the handler run with interrupts disabled.
// Taking characters locks nothing.
//
// A full ring holds the line back: the handler says how much room it has, the
// line hands over no more, and keeps the rest until the main line has taken
// enough (lineResumeRoom places free). The XOFF the driver sends when the
// ring fills goes only to a line whose far side does not wait by itself (a
// serial device); a program on a pseudo-terminal, a TCP peer or a pipe is
// held by not reading, and would read a flow character as a keystroke. So no character is lost to the ring
// from a line that can wait, and every line device can; a character arriving
// with the ring full (from a line that cannot wait) is dropped. A stopped
// port has no handler, so the line is not read while it is stopped, and what
// the far side sent meanwhile comes in after portStart.
//
// The PC's counted polling loops are bounded in time here: the host's XOFF
// lapses after xoffLapseMs (then it is ignored until the next XOFF comes),
// and a transmitter not ready within transmitterLimitMs is reported as
// failed. The terminal's output does not wait at all (portQueueChar): what
// cannot go out yet waits in a small queue while the screen and the keys go
// on. A line that has failed or hung up
// fails every write at once. The driver's own XOFF and XON never wait: each
// goes out when the transmitter can take it at once, or is tried again (the
// XOFF with the next burst, the XON at the next read), so a host that does
// not read what it is sent cannot stall the receive handler.
//
// Messages about the lines (one that could not be opened at start-up, one
// that closed) are shown once, on a new line, by the next operation of the
// main line; by the reads only once nothing more is waiting, so that they
// follow what the line sent before it closed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"
#include "platform/port_record.h"
#include "platform/serial_bus.h"

namespace platform {

// The ring's size, and the count above which the driver asks the host to stop.
inline constexpr std::uint16_t receiveRingSize = 2048;
inline constexpr std::uint16_t xoffThreshold = 1536;
// How many places must be free before the line, once held back, hands over
// more: a chunk worth a wake-up of its reader, rather than a byte at a time.
inline constexpr std::uint16_t lineResumeRoom = 512;
// How long the host's XOFF holds output back, and how long a transmitter may
// stay busy before a write fails.
inline constexpr int xoffLapseMs = 500;
inline constexpr int transmitterLimitMs = 2000;
// How many characters go to the transmitter at once in portWriteChars: a
// whole packet, the longest long packet included. The host's XOFF is
// looked at before each block; it could not
// stop a packet more precisely anyway, since what was written before waits in
// the kernel's output buffer and goes out regardless. One write a packet
// also means one wake-up for the far side's reader instead of several.
inline constexpr std::size_t transmitBlockSize = 9216;
// How many characters of the terminal's output can wait to go out.
inline constexpr std::size_t outputQueueSize = 256;
// How often a wait looks again at a transmitter that was busy.
inline constexpr int busyTransmitterRetryMs = 10;
// How long a break lasts, in delay units (about a millisecond each).
inline constexpr int breakUnits = 275;

// The UART settings of the speeds by baudIndex: the divisor (115200 /
// speed, or 921600 / speed with the fast clock of MCR bit 7, above 115200).
// Divisor FFh: a speed SET BAUD accepts but the driver does not implement.
struct UartSpeed {
    std::uint16_t divisor;
    bool fastClock = false;
};
inline constexpr std::uint16_t speedNotImplemented = 0xFF;
inline constexpr std::array<UartSpeed, 21> speedTable{{
    {speedNotImplemented},  // 0: 45.5
    {2304},                 // 1: 50
    {1536},                 // 2: 75
    {1047},                 // 3: 110
    {857},                  // 4: 134.5
    {768},                  // 5: 150
    {384},                  // 6: 300
    {192},                  // 7: 600
    {96},                   // 8: 1200
    {64},                   // 9: 1800
    {58},                   // 10: 2000
    {48},                   // 11: 2400
    {24},                   // 12: 4800
    {12},                   // 13: 9600
    {6},                    // 14: 19200
    {3},                    // 15: 38400
    {2},                    // 16: 57600
    {1},                    // 17: 115200
    {4, true},              // 18: 230400
    {2, true},              // 19: 460800
    {1, true},              // 20: 921600
}};

// The character as sent with `parity` (Parity; any other value sends it unchanged).
[[nodiscard]] std::uint8_t withParity(std::uint8_t ch, std::uint8_t parity);

class SerialDriver final : private InterruptHandler {
  public:
    // `ports` holds COM1's and COM2's records; `portNumber` is 1 for COM1, 0
    // for COM2. The hardware is the platform's (Platform::serialHardware());
    // the break register starts at COM1's LCR.
    SerialDriver(Platform& platform, std::array<PortRecord, 2>& ports, std::uint8_t& portNumber);
    // The same over other hardware (tests).
    SerialDriver(Platform& platform, SerialBus& bus, std::array<PortRecord, 2>& ports,
                 std::uint8_t& portNumber);
    // Removes the receive handler if it is still installed, without a message.
    ~SerialDriver();
    SerialDriver(const SerialDriver&) = delete;
    SerialDriver& operator=(const SerialDriver&) = delete;

    // Installs reception and programs the line (8 data bits, 1 stop bit, no
    // parity; DTR, RTS and OUT2 on) and empties the ring; does nothing when
    // started. A port whose line has closed says so first, at every start; one
    // that has no line, at every start from stopped: each command that uses
    // the line tells the user why it will fail.
    void portStart();
    // Starts the port as portStart does, for a protocol command that speaks
    // first, and when it was stopped also drops what the line received
    // meanwhile (a server's timeout NAKs sent while the user sat at the
    // prompt, say): nothing that came before our first packet can answer it,
    // and a stale answer read as one ends the exchange. CONNECT and the
    // commands that wait for their partner's first packet keep portStart.
    // That the reading found the line closed is said before it returns.
    void portStartAfresh();
    // Removes reception (OUT2 off; DTR and RTS stay on); does nothing when not started.
    void portStop();
    // The next received character (8 bits, as received), or nullopt when none
    // is waiting. With flow control on, first sends XON if the driver had sent
    // XOFF and fewer than 1536 characters wait. Finding none, it shows the
    // line messages and asks to be woken by the next character (see
    // waitForKeyOrLine).
    std::optional<std::uint8_t> portReadChar();
    // The received characters waiting, as many as fit into `into`, in order,
    // as that many calls of portReadChar would give them; returns how many (0
    // when none is waiting). The XON goes out before and after the taking.
    std::size_t portReadChars(std::span<std::uint8_t> into);
    // The received characters waiting, in order, left in the ring: as many
    // as lie together there (what lies past the ring's end comes at the
    // next call), as portReadChar would give them. They stay until
    // portConsumeChars takes them, or the ring is emptied. Otherwise as
    // portReadChar: the XON first; finding none (an empty span), the line
    // messages and the wake-up.
    [[nodiscard]] std::span<const std::uint8_t> portPeekChars();
    // Takes the first `n` characters portPeekChars showed (no more than
    // it showed); then the XON if there is room.
    void portConsumeChars(std::size_t n);
    // Sends one character with the port's parity, after waiting out the host's
    // XOFF (at most xoffLapseMs); false, with nothing sent, when the
    // transmitter did not become ready within transmitterLimitMs or the line is gone.
    bool portWriteChar(std::uint8_t ch);
    // Sends `chars` with the port's parity, as portWriteChar would one by
    // one, but handing the transmitter up to transmitBlockSize at a time (one
    // write to the line), the host's XOFF looked at before each. False when
    // the transmitter took nothing for transmitterLimitMs or the line is
    // gone; what went out before then stays sent.
    bool portWriteChars(std::span<const std::uint8_t> chars);
    // Sends `ch` as portWriteChar would, but never waits: what the host's
    // XOFF or a busy transmitter holds back waits in a queue of
    // outputQueueSize and goes out, in order, at the driver's next read or
    // wait that finds the way clear (a wait ends in time for it), or before
    // the next portWriteChar or portWriteChars. Characters that waited
    // transmitterLimitMs for a transmitter that stayed busy are dropped, as
    // a failed portWriteChar's would be. False, with nothing queued, when
    // the queue is full or the line is gone.
    bool portQueueChar(std::uint8_t ch);
    // Empties the receive ring. What the line holds and has not handed over
    // yet arrives afterwards: an answer that crossed a packet being sent
    // again is not lost with the stale characters before it.
    void portFlushInput();
    // Whether the current port has no line to talk on: its line has gone for
    // good (hung up, closed, its program ended), or it never had one. Nothing
    // more arrives and nothing can be sent, so a wait for either can stop at
    // once. When the line has gone, the line messages are shown first, so
    // that the user learns why.
    [[nodiscard]] bool portLineGone();
    // Whether a line is joined to the current port: without one there is no
    // UART, and its divisor latch reads FFFFh. Changes nothing.
    [[nodiscard]] bool portHasLine();
    // While a screen that must keep its rows is up (a transfer's), the line
    // messages wait instead of being written at the cursor. When the hold
    // ends, those that waited are written from the cursor, which the caller
    // has put at the start of an empty row, one a row; then they are shown
    // as they come again.
    // While on, NUL and DEL (with or without bit 7) are data, not padding:
    // set while a transfer agreed to send them bare. Off again at portStop.
    void portKeepPadding(bool on) { keepPadding_.store(on, std::memory_order_relaxed); }
    void portHoldNotices();
    void portReleaseNotices();
    // Holds the line in the break state for about 275 ms.
    void portSendBreak();
    // Programs the speed now in the current record's baudIndex; for a speed
    // not implemented, puts `previousIndex` back and prints "Unimplemented
    // baud rate", the UART keeping its divisor. A speed the line refuses
    // (the divisor read back is another) puts `previousIndex` back too and
    // says so.
    void portSetSpeed(std::uint16_t previousIndex);
    // Reads the line's speed back into the current record's baudIndex; an
    // unknown divisor (or no UART) prints "?Warning: Unrecognized baud rate"
    // and leaves baudIndex as it was.
    void portReadSpeed();
    // Makes COM1 (n = 1) or COM2 (any other n) the current port; the break
    // register follows. A started port is not stopped.
    void portSelect(std::uint8_t n);

    // Hands the current port's line to a child process (XFER runs one with
    // its standard input and output joined to the line): from now on nothing
    // more is read from the line into the ring, so that all the far side
    // sends goes to the child; an XOFF the driver had sent is taken back
    // first with an XON. The descriptors are the line's own, made blocking
    // for the child: give the child duplicates and close none of them.
    // What the ring held stays (portFlushInput drops it). nullopt, changing
    // nothing, for a line that cannot be handed over: none, the memory
    // pair, a line that has gone or is handed over already.
    [[nodiscard]] std::optional<LineDescriptors> portHandOver();
    // After the child has ended: the line is read into the ring again.
    void portTakeBack();

    // Shows the screen, then blocks until a key or a received character may
    // be waiting, or `timeoutMs` has passed (negative: no limit), in the
    // host's one poll. Returns early when nothing was waiting for certain, so
    // callers check and call again; on the memory host it does not block.
    // (A loop of its own that waits on the machine's wake descriptor instead
    // must have found the ring empty with portReadChar or portReadChars just
    // before: that is what asks for the wake-up.)
    void waitForKeyOrLine(int timeoutMs);

  private:
    // The fixed facts of a port, switched together with its record.
    struct PortHardware {
        std::uint16_t data;             // receive buffer / transmit holding; divisor low byte
        std::uint16_t interruptEnable;  // divisor high byte
        std::uint16_t lineControl;
        std::uint16_t modemControl;
        std::uint16_t lineStatus;
        std::uint8_t vector;
        std::uint8_t picMaskBit;
        std::uint8_t endOfInterrupt;  // specific EOI for the port's IRQ
    };
    static constexpr std::array<PortHardware, 2> portHardware{{
        {0x3F8, 0x3F9, 0x3FB, 0x3FC, 0x3FD, 0x0C, 0x10, 0x64},  // COM1, IRQ 4
        {0x2F8, 0x2F9, 0x2FB, 0x2FC, 0x2FD, 0x0B, 0x08, 0x63},  // COM2, IRQ 3
    }};

    [[nodiscard]] PortRecord& current() { return ports_[portNumber_ == 1 ? 0 : 1]; }
    [[nodiscard]] const PortHardware& hardware() const {
        return portHardware[portNumber_ == 1 ? 0 : 1];
    }

    void interrupt() override;
    std::size_t receiveRoom() override;
    // The flow-control settings the handler applies to a burst.
    struct FlowChars {
        bool on;
        std::uint8_t xoff;
        std::uint8_t xon;
        bool keepPadding;
    };
    [[nodiscard]] bool isData(std::uint8_t ch, FlowChars flow);
    void storeReceived(std::span<const std::uint8_t> chars);
    void sendXonIfRoom();
    [[nodiscard]] bool readyToRead();
    [[nodiscard]] bool nothingWaiting();
    void taken(std::uint16_t n);
    bool writeChar(std::uint8_t ch);
    [[nodiscard]] bool sendFlowChar(std::uint8_t ch);
    void awaitHostXon();
    [[nodiscard]] bool hostXoffHolds();
    void sendQueued();
    void drainQueue();
    [[nodiscard]] int queuedOutputWaitMs();
    [[nodiscard]] bool transmitAll(std::span<const std::uint8_t> bytes);
    void emptyRing();
    void removeHandler();
    // The divisor latch and the clock select, as the UART reads them.
    [[nodiscard]] UartSpeed uartSpeed();
    [[nodiscard]] std::uint8_t withClockBit(const PortHardware& hw, std::uint8_t bits);
    // Shows the messages still to be shown; true when there was any. Shows
    // none while they are held.
    bool showLineNotices();
    // The current port's line has gone, or the port has none: its
    // transmitter will never take a character.
    [[nodiscard]] bool lineDead();

    Platform& platform_;
    SerialBus& bus_;
    std::array<PortRecord, 2>& ports_;
    std::uint8_t& portNumber_;

    // What the handler's thread writes, what the main line writes, and what
    // both do, each on a cache line of its own: one thread's writes then do
    // not slow down the other's reads.
    static constexpr std::size_t cacheLine = 64;
    std::array<std::uint8_t, receiveRingSize> ring_{};
    alignas(cacheLine) std::uint16_t putPosition_ = 0;  // the handler's
    alignas(cacheLine) std::uint16_t getPosition_ = 0;  // portReadChar's
    alignas(cacheLine) std::atomic<std::uint16_t> count_{0};
    std::atomic<bool> lineHeldBack_{false};  // receiveRoom found too little room
    std::atomic<std::uint8_t> xoffReceived_{0};
    std::atomic<std::uint8_t> xoffSent_{0};
    // The host's XOFF: when its lapse ends (none under way: not set).
    std::optional<std::uint64_t> xoffLapseEnd_;
    // The terminal's output waiting to go out, parity applied, and since
    // when the transmitter has been found busy.
    std::array<std::uint8_t, outputQueueSize> queued_{};
    std::size_t queuedHead_ = 0;
    std::size_t queuedCount_ = 0;
    std::optional<std::uint64_t> busySince_;
    bool interruptInstalled_ = false;
    bool noticesHeld_ = false;
    std::atomic<bool> keepPadding_{false};  // read by the handler
    // The port whose vector holds the handler, and what that vector held before.
    const PortHardware* installedPort_ = &portHardware[0];
    InterruptHandler* savedVector_ = nullptr;
    std::uint16_t breakRegister_ = portHardware[0].lineControl;
};

}  // namespace platform
