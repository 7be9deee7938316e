#include "platform/serial_driver.h"

#include <algorithm>
#include <bit>

#include "platform/byte_scan.h"
#include "platform/pc_services.h"

namespace platform {
namespace {

constexpr std::uint8_t lcrEightBitsNoParity =
    0x03;  // 8 data bits, 1 stop bit, no parity, DLAB clear, no break
constexpr std::uint8_t ierReceiveOnly = 0x01;
constexpr std::uint8_t mcrDtrRtsOut2 = 0x0B;
constexpr std::uint8_t mcrDtrRts = 0x03;
constexpr std::uint16_t noUartDivisor = 0xFFFF;
// How many characters the handler takes from the FIFO at a time.
constexpr std::size_t receiveBurst = 256;
// Ringfuls of stale input a protocol command's start drops at the most.
constexpr int staleDropRounds = 16;

constexpr std::string_view unimplementedSpeed = "\r\nUnimplemented baud rate";
constexpr std::string_view unrecognizedSpeed = "\r\n?Warning: Unrecognized baud rate";
constexpr std::string_view refusedSpeed =
    "\r\n?The line does not take that baud rate; the speed stays as it was";

// What each parity does to bit 7 of a character sent.
enum class Bit7 : std::uint8_t { evenTotal, set, unchanged, oddTotal, clear };
constexpr std::array<Bit7, 5> parityRule{
    Bit7::evenTotal,  // 0 EVEN: total number of one bits even
    Bit7::set,        // 1 MARK
    Bit7::unchanged,  // 2 NONE: all eight bits as handed in
    Bit7::oddTotal,   // 3 ODD: total number of one bits odd
    Bit7::clear,      // 4 SPACE
};

}  // namespace

std::uint8_t withParity(std::uint8_t ch, std::uint8_t parity) {
    if (parity >= parityRule.size()) return ch;
    const std::uint8_t low = ch & 0x7F;
    const bool oddLow = (std::popcount(low) & 1) != 0;
    switch (parityRule[parity]) {
        case Bit7::evenTotal:
            return static_cast<std::uint8_t>(low | (oddLow ? 0x80 : 0));
        case Bit7::set:
            return static_cast<std::uint8_t>(low | 0x80);
        case Bit7::unchanged:
            return ch;
        case Bit7::oddTotal:
            return static_cast<std::uint8_t>(low | (oddLow ? 0 : 0x80));
        case Bit7::clear:
            return low;
    }
    return ch;
}

SerialDriver::SerialDriver(Platform& platform, std::array<PortRecord, 2>& ports,
                           std::uint8_t& portNumber)
    : SerialDriver(platform, platform.serialHardware(), ports, portNumber) {}

SerialDriver::SerialDriver(Platform& platform, SerialBus& bus, std::array<PortRecord, 2>& ports,
                           std::uint8_t& portNumber)
    : platform_(platform), bus_(bus), ports_(ports), portNumber_(portNumber) {}

// The handler must not outlive the driver in a vector a reader thread may call.
SerialDriver::~SerialDriver() {
    removeHandler();
}

// ---------------------------------------------------------------------------
// Reception.

// Once per UART interrupt, with interrupts disabled: every character waiting
// in the receive FIFO, then the end of interrupt.
void SerialDriver::interrupt() {
    const PortHardware& port = *installedPort_;
    std::array<std::uint8_t, receiveBurst> burst;
    // A burst shorter than asked for emptied the FIFO: nothing enters it
    // while the handler runs.
    for (std::size_t n = burst.size(); n == burst.size();) {
        n = bus_.inReceived(port.data, burst);
        storeReceived(std::span<const std::uint8_t>(burst.data(), n));
    }
    bus_.out(picCommandPort, port.endOfInterrupt);
}

// Whether a received character is data for the ring; the others are handled here.
bool SerialDriver::isData(std::uint8_t ch, FlowChars flow) {
    // NUL and DEL (with or without bit 7) are line noise and padding,
    // unless a transfer agreed to send them bare.
    if (!flow.keepPadding && (ch == 0x00 || (ch & 0x7F) == 0x7F)) return false;
    if (flow.on) {
        if (ch == flow.xoff) {
            xoffReceived_ = 1;
            return false;
        }
        if (ch == flow.xon) {
            xoffReceived_ = 0;
            return false;
        }
    }
    return true;
}

// The data is stored in order, and the count grows once for all of it: the
// main line sees the characters of a burst together. (Settings and the put
// position are kept in locals: every byte stored could alias them.)
void SerialDriver::storeReceived(std::span<const std::uint8_t> chars) {
    const PortRecord& port = current();
    const FlowChars flow{port.flowControl != 0, port.xoffChar, port.xonChar,
                         keepPadding_.load(std::memory_order_relaxed)};
    // What needs a look of its own: NUL and DEL, with or without bit 7
    // (unless kept), and the flow characters (NUL again when flow control
    // is off: looked at, and kept or not, like any).
    const std::uint8_t xoff = flow.on ? flow.xoff : 0;
    const std::uint8_t xon = flow.on ? flow.xon : 0;
    const std::uint8_t nul = flow.keepPadding ? xoff : 0x00;
    const std::uint8_t del = flow.keepPadding ? xoff : 0x7F;
    const std::uint8_t delTwin = flow.keepPadding ? xon : 0xFF;
    const std::array<std::uint8_t, 5> special{nul, del, delTwin, xoff, xon};
    // Only the handler adds to the count: this is the most that can be waiting.
    const std::uint16_t before = count_.load();
    std::uint16_t put = putPosition_;
    std::size_t stored = 0;
    // A character arriving when the ring is full (from a line that did not
    // wait for room) is dropped: the count never passes the ring's size, and
    // what is waiting stays as it was.
    const auto room = [&] { return receiveRingSize - before - stored; };
    std::size_t i = 0;
    while (i < chars.size()) {
        // A run of plain data, in at most two copies around the ring's end.
        const std::size_t run = lengthWithout(chars.subspan(i), special);
        const std::size_t fits = std::min(run, room());
        for (std::size_t done = 0; done < fits;) {
            const std::size_t part = std::min<std::size_t>(fits - done, receiveRingSize - put);
            std::copy_n(chars.begin() + static_cast<std::ptrdiff_t>(i + done), part,
                        ring_.begin() + put);
            put = static_cast<std::uint16_t>((put + part) % receiveRingSize);
            done += part;
        }
        stored += fits;
        i += run;  // what did not fit is dropped
        if (i == chars.size()) break;
        // Then one character the flow control or the noise rule looks at.
        const std::uint8_t ch = chars[i++];
        if (!isData(ch, flow) || room() == 0) continue;
        ring_[put] = ch;
        put = static_cast<std::uint16_t>((put + 1) % receiveRingSize);
        ++stored;
    }
    putPosition_ = put;
    if (stored == 0) return;
    const auto added = static_cast<std::uint16_t>(stored);
    const auto waiting = static_cast<std::uint16_t>(count_.fetch_add(added) + added);
    // Counted as sent only once it went out; the next burst tries again. A
    // line that holds its far side back by itself is held by not reading:
    // a flow character would reach the far side's program as a keystroke.
    if (flow.on && xoffSent_ == 0 && waiting > xoffThreshold &&
        !bus_.lineHoldsBack(installedPort_->data) && sendFlowChar(flow.xoff))
        xoffSent_ = 1;
}

// Asked by the machine before it takes characters from the line.
std::size_t SerialDriver::receiveRoom() {
    // Marked before the look: a read that makes room after the look sees the
    // mark and lets the line go on.
    lineHeldBack_ = true;
    const std::size_t room = receiveRingSize - count_.load();
    if (room < lineResumeRoom) return 0;
    lineHeldBack_ = false;
    return room;
}

std::optional<std::uint8_t> SerialDriver::portReadChar() {
    if (!readyToRead()) return std::nullopt;
    const std::uint8_t ch = ring_[getPosition_];
    getPosition_ = static_cast<std::uint16_t>((getPosition_ + 1) % receiveRingSize);
    taken(1);
    return ch;
}

std::size_t SerialDriver::portReadChars(std::span<std::uint8_t> into) {
    if (!readyToRead() || into.empty()) return 0;
    const std::size_t n = std::min<std::size_t>(count_.load(), into.size());
    const std::size_t first = std::min<std::size_t>(n, receiveRingSize - getPosition_);
    std::copy_n(ring_.begin() + getPosition_, first, into.begin());
    std::copy_n(ring_.begin(), n - first, into.begin() + static_cast<std::ptrdiff_t>(first));
    getPosition_ = static_cast<std::uint16_t>((getPosition_ + n) % receiveRingSize);
    taken(static_cast<std::uint16_t>(n));
    sendXonIfRoom();
    return n;
}

std::span<const std::uint8_t> SerialDriver::portPeekChars() {
    if (!readyToRead()) return {};
    // The handler only stores into free places: the run shown stays as it is.
    const std::size_t n = std::min<std::size_t>(count_.load(), receiveRingSize - getPosition_);
    return std::span<const std::uint8_t>(ring_.data() + getPosition_, n);
}

void SerialDriver::portConsumeChars(std::size_t n) {
    n = std::min<std::size_t>(n,
                              std::min<std::size_t>(count_.load(), receiveRingSize - getPosition_));
    if (n == 0) return;
    getPosition_ = static_cast<std::uint16_t>((getPosition_ + n) % receiveRingSize);
    taken(static_cast<std::uint16_t>(n));
    sendXonIfRoom();
}

// What each read does first: the queued output goes, and the XON when there
// is room; then whether anything waits (finding nothing asks for the wake-up).
bool SerialDriver::readyToRead() {
    if (queuedCount_ > 0) sendQueued();
    sendXonIfRoom();
    return count_.load() != 0 || !nothingWaiting();
}

// Also when nothing is waiting: the XON goes out as soon as there is room.
void SerialDriver::sendXonIfRoom() {
    const PortRecord& port = current();
    // An XON the transmitter could not take is tried again at the next read,
    // so that a host is never left stopped.
    if (port.flowControl != 0 && xoffSent_ == 1 && count_.load() < xoffThreshold &&
        sendFlowChar(port.xonChar))
        xoffSent_ = 0;
}

// XOFF and XON go out at once, ahead of the host's own XOFF, or not at all:
// the handler must never wait (its line would stop with it), and a line that
// cannot take one byte now is not reading what we send anyway.
bool SerialDriver::sendFlowChar(std::uint8_t ch) {
    const PortHardware& hw = hardware();
    if ((bus_.in(hw.lineStatus) & lsrTransmitEmpty) == 0) return false;
    bus_.out(hw.data, withParity(ch, current().parity));
    return true;
}

// The ring looked empty: the main line may be about to wait. Messages about
// the lines come now, after all that was received; then the wake-up is asked
// for and the ring looked at once more, so that a character counted in
// between is not left without one. True when it is still empty.
bool SerialDriver::nothingWaiting() {
    showLineNotices();
    bus_.wakeOnNextReceive();
    return count_.load() == 0;
}

// After the main line took `n` characters.
void SerialDriver::taken(std::uint16_t n) {
    const auto left = static_cast<std::uint16_t>(count_.fetch_sub(n) - n);
    if (lineHeldBack_.load() && receiveRingSize - left >= lineResumeRoom &&
        lineHeldBack_.exchange(false))
        bus_.receiveRoomMade();
}

bool SerialDriver::portLineGone() {
    if (!bus_.lineGone(hardware().data)) return !portHasLine();
    showLineNotices();
    return true;
}

bool SerialDriver::lineDead() {
    return bus_.lineGone(hardware().data) || !portHasLine();
}

// With interrupts disabled: a handler finding DLAB set would take nothing.
bool SerialDriver::portHasLine() {
    bus_.disableInterrupts();
    const UartSpeed inForce = uartSpeed();
    bus_.enableInterrupts();
    return inForce.divisor != noUartDivisor;
}

void SerialDriver::portFlushInput() {
    showLineNotices();
    // An empty ring stays so: what a handler stores now would have come just
    // after the flush.
    if (count_.load() == 0) return;
    bus_.disableInterrupts();
    emptyRing();
    bus_.enableInterrupts();
}

// Interrupts are disabled: no handler is between its store and its count.
void SerialDriver::emptyRing() {
    putPosition_ = getPosition_ = 0;
    count_ = 0;
}

// ---------------------------------------------------------------------------
// Output.

bool SerialDriver::portWriteChar(std::uint8_t ch) {
    showLineNotices();
    drainQueue();
    return writeChar(ch);
}

bool SerialDriver::portWriteChars(std::span<const std::uint8_t> chars) {
    showLineNotices();
    drainQueue();
    const std::uint8_t parity = current().parity;
    // Without parity the characters go as they are; with it, through a copy.
    std::array<std::uint8_t, transmitBlockSize> block;
    while (!chars.empty()) {
        awaitHostXon();
        const std::size_t n = std::min(chars.size(), block.size());
        std::span<const std::uint8_t> out = chars.first(n);
        if (parity != parityNone) {
            std::transform(out.begin(), out.end(), block.begin(),
                           [parity](std::uint8_t c) { return withParity(c, parity); });
            out = std::span(block).first(n);
        }
        if (!transmitAll(out)) return false;
        chars = chars.subspan(n);
    }
    return true;
}

// The host's XOFF holds output back until its XON, or until it has held it
// for xoffLapseMs: then it counts as cancelled, and output goes on until
// the next XOFF arrives. The lapse starts when output first finds it.
bool SerialDriver::hostXoffHolds() {
    if (current().flowControl == 0 || xoffReceived_ != 1) {
        xoffLapseEnd_.reset();
        return false;
    }
    const std::uint64_t now = bus_.clockMs();
    if (!xoffLapseEnd_) xoffLapseEnd_ = now + xoffLapseMs;
    if (now < *xoffLapseEnd_) return true;
    std::uint8_t held = 1;
    xoffReceived_.compare_exchange_strong(held, 0);  // an XOFF arriving now is a new one
    xoffLapseEnd_.reset();
    return false;
}

// The lines are read meanwhile (pause), so that the XON is seen when it comes.
void SerialDriver::awaitHostXon() {
    while (hostXoffHolds()) bus_.pause(static_cast<int>(*xoffLapseEnd_ - bus_.clockMs()));
}

bool SerialDriver::portQueueChar(std::uint8_t ch) {
    showLineNotices();
    if (bus_.lineGone(hardware().data)) return false;
    sendQueued();
    if (queuedCount_ == queued_.size()) return false;
    queued_[(queuedHead_ + queuedCount_) % queued_.size()] = withParity(ch, current().parity);
    ++queuedCount_;
    sendQueued();
    return true;
}

// As much of the queue as can go now, without waiting.
void SerialDriver::sendQueued() {
    while (queuedCount_ > 0 && !hostXoffHolds()) {
        const std::size_t run = std::min(queuedCount_, queued_.size() - queuedHead_);
        const std::size_t sent = bus_.outTransmit(
            hardware().data, std::span<const std::uint8_t>(queued_.data() + queuedHead_, run));
        if (sent > 0) {
            queuedHead_ = (queuedHead_ + sent) % queued_.size();
            queuedCount_ -= sent;
            busySince_.reset();
            continue;
        }
        const std::uint64_t now = bus_.clockMs();
        if (!busySince_) busySince_ = now;
        if (bus_.lineGone(hardware().data) || now - *busySince_ >= transmitterLimitMs) {
            queuedCount_ = 0;  // a transmitter that never got ready: those writes failed
            busySince_.reset();
        }
        return;
    }
}

// Before a write that waits: what was queued goes first.
void SerialDriver::drainQueue() {
    for (sendQueued(); queuedCount_ > 0; sendQueued()) {
        const int ms = queuedOutputWaitMs();
        bus_.pause(ms > 0 ? ms : 1);
    }
}

// How long a wait may last before the queue can move: -1 when it is empty.
int SerialDriver::queuedOutputWaitMs() {
    if (queuedCount_ == 0) return -1;
    if (xoffLapseEnd_) {
        const std::uint64_t now = bus_.clockMs();
        return now >= *xoffLapseEnd_ ? 0 : static_cast<int>(*xoffLapseEnd_ - now);
    }
    return busyTransmitterRetryMs;
}

// The clock is read only once the transmitter refuses: the wait for it
// starts at its first refusal since it last took something.
bool SerialDriver::transmitAll(std::span<const std::uint8_t> bytes) {
    const std::uint16_t data = hardware().data;
    std::optional<std::uint64_t> limit;
    while (!bytes.empty()) {
        if (const std::size_t sent = bus_.outTransmit(data, bytes); sent > 0) {
            bytes = bytes.subspan(sent);
            limit.reset();
            continue;
        }
        // A dead line never gets ready again; a busy one gets the full wait,
        // which ends as soon as it has room.
        if (lineDead()) return false;
        const std::uint64_t now = bus_.clockMs();
        if (!limit) limit = now + transmitterLimitMs;
        if (now >= *limit) return false;
        bus_.awaitTransmitRoom(data, static_cast<int>(*limit - now));
    }
    return true;
}

bool SerialDriver::writeChar(std::uint8_t ch) {
    // A port without a UART reads as a transmitter always empty.
    if (lineDead()) return false;
    const PortRecord& port = current();
    const PortHardware& hw = hardware();
    awaitHostXon();
    const std::uint8_t sent = withParity(ch, port.parity);
    const std::uint64_t limit = bus_.clockMs() + transmitterLimitMs;
    for (;;) {
        if ((bus_.in(hw.lineStatus) & lsrTransmitEmpty) != 0) {
            bus_.out(hw.data, sent);
            return true;
        }
        // A dead line never gets ready again; a busy one gets the full wait.
        if (lineDead() || bus_.clockMs() >= limit) return false;
        bus_.pause(1);
    }
}

void SerialDriver::portSendBreak() {
    showLineNotices();
    const auto held = static_cast<std::uint8_t>(bus_.in(breakRegister_) | lcrBreak);
    bus_.out(breakRegister_, held);
    delayUnits(platform_, breakUnits);
    bus_.out(breakRegister_, static_cast<std::uint8_t>(held ^ lcrBreak));
}

// ---------------------------------------------------------------------------
// Starting and stopping.

void SerialDriver::portStart() {
    portKeepPadding(false);  // until a transfer agrees otherwise
    const PortHardware& hw = hardware();
    // A line that closed before says so again whenever a command starts on
    // it; a port without a line says so whenever it is started from stopped
    // (its UART is looked for only then: a started one is not touched).
    const int com = portNumber_ == 1 ? 1 : 2;
    const bool quiet = showLineNotices() || noticesHeld_;
    if (!quiet && bus_.lineGone(hw.data))
        platform_.displayString("\r\n" + lineClosedNotice(com));
    if (interruptInstalled_) return;
    if (!quiet && !portHasLine()) platform_.displayString("\r\n" + noLineNotice(com));
    bus_.disableInterrupts();
    installedPort_ = &hw;
    savedVector_ = bus_.readVector(hw.vector);
    bus_.writeVector(hw.vector, this);
    interruptInstalled_ = true;
    emptyRing();
    bus_.out(picMaskPort, static_cast<std::uint8_t>(bus_.in(picMaskPort) & ~hw.picMaskBit));
    bus_.out(hw.lineControl, lcrEightBitsNoParity);  // the UART never adds parity itself
    bus_.out(hw.interruptEnable, ierReceiveOnly);
    bus_.out(hw.modemControl, withClockBit(hw, mcrDtrRtsOut2));
    bus_.enableInterrupts();
    // A character left in the receive buffer from before would hold its interrupt back.
    (void)bus_.in(hw.data);
}

void SerialDriver::portStartAfresh() {
    const bool wasStarted = interruptInstalled_;
    portStart();
    if (wasStarted || !interruptInstalled_) return;
    // Bounded, so that a far side that never stops sending cannot hold the start up.
    for (int round = 0; round < staleDropRounds; ++round) {
        bus_.collectReceived();
        bus_.disableInterrupts();
        const bool dropped = count_ > 0;
        emptyRing();
        bus_.enableInterrupts();
        if (!dropped) break;
    }
    // Reading the line may have found it closed: said now, at the start.
    showLineNotices();
}

// The MCR's `bits` with its clock select as it is: the speed stays.
std::uint8_t SerialDriver::withClockBit(const PortHardware& hw, std::uint8_t bits) {
    return static_cast<std::uint8_t>(bits | (bus_.in(hw.modemControl) & mcrFastClock));
}

void SerialDriver::portStop() {
    portKeepPadding(false);
    showLineNotices();
    removeHandler();
}

void SerialDriver::removeHandler() {
    if (!interruptInstalled_) return;
    const PortHardware& hw = *installedPort_;
    bus_.disableInterrupts();
    bus_.out(hw.modemControl, withClockBit(hw, mcrDtrRts));  // the line is not dropped
    bus_.out(picMaskPort, static_cast<std::uint8_t>(bus_.in(picMaskPort) | hw.picMaskBit));
    bus_.writeVector(hw.vector, savedVector_);
    interruptInstalled_ = false;
    bus_.enableInterrupts();
}

// ---------------------------------------------------------------------------
// Speed and port.

void SerialDriver::portSetSpeed(std::uint16_t previousIndex) {
    showLineNotices();
    PortRecord& port = current();
    const std::uint8_t index = port.baudIndex & 0xFF;
    // An index beyond the table has no divisor: treated as a speed not implemented.
    const UartSpeed speed =
        index < speedTable.size() ? speedTable[index] : UartSpeed{speedNotImplemented};
    if (speed.divisor == speedNotImplemented) {
        port.baudIndex = previousIndex;
        platform_.displayString(unimplementedSpeed);
        return;
    }
    const PortHardware& hw = hardware();
    const std::uint8_t mcr = bus_.in(hw.modemControl);
    bus_.out(hw.modemControl,
             static_cast<std::uint8_t>((mcr & ~mcrFastClock) | (speed.fastClock ? mcrFastClock : 0)));
    const std::uint8_t lcr = bus_.in(hw.lineControl);
    bus_.out(hw.lineControl, static_cast<std::uint8_t>(lcr | lcrDivisorLatch));
    bus_.out(hw.data, static_cast<std::uint8_t>(speed.divisor & 0xFF));
    bus_.out(hw.interruptEnable, static_cast<std::uint8_t>(speed.divisor >> 8));
    bus_.out(hw.lineControl, lcr);
    // The UART reads back the speed the line is at. (With no UART it reads FFFFh.)
    const UartSpeed inForce = uartSpeed();
    if (inForce.divisor != noUartDivisor &&
        (inForce.divisor != speed.divisor || inForce.fastClock != speed.fastClock)) {
        port.baudIndex = previousIndex;
        platform_.displayString(refusedSpeed);
    }
}

UartSpeed SerialDriver::uartSpeed() {
    const PortHardware& hw = hardware();
    const bool fastClock = (bus_.in(hw.modemControl) & mcrFastClock) != 0;
    const std::uint8_t lcr = bus_.in(hw.lineControl);
    bus_.out(hw.lineControl, static_cast<std::uint8_t>(lcr | lcrDivisorLatch));
    const std::uint8_t high = bus_.in(hw.interruptEnable);
    const std::uint8_t low = bus_.in(hw.data);
    bus_.out(hw.lineControl, lcr);
    return {static_cast<std::uint16_t>(high << 8 | low), fastClock};
}

void SerialDriver::portReadSpeed() {
    showLineNotices();
    const UartSpeed inForce = uartSpeed();
    if (inForce.divisor != noUartDivisor) {
        for (std::size_t i = 0; i < speedTable.size(); ++i) {
            // FFh marks a speed without a divisor; it is no divisor to match.
            const UartSpeed& s = speedTable[i];
            if (s.divisor == speedNotImplemented || s.divisor != inForce.divisor ||
                s.fastClock != inForce.fastClock)
                continue;
            current().baudIndex = static_cast<std::uint16_t>(i);
            return;
        }
    }
    platform_.displayString(unrecognizedSpeed);
}

void SerialDriver::portSelect(std::uint8_t n) {
    showLineNotices();
    portNumber_ = n == 1 ? 1 : 0;
    breakRegister_ = hardware().lineControl;
}

// ---------------------------------------------------------------------------
// Handing the line to a child process.

std::optional<LineDescriptors> SerialDriver::portHandOver() {
    showLineNotices();
    const std::optional<LineDescriptors> fds = bus_.handOverLine(hardware().data);
    if (fds && xoffSent_ == 1 && sendFlowChar(current().xonChar)) xoffSent_ = 0;
    return fds;
}

void SerialDriver::portTakeBack() { bus_.takeBackLine(hardware().data); }

// ---------------------------------------------------------------------------
// Waiting and messages.

void SerialDriver::waitForKeyOrLine(int timeoutMs) {
    showLineNotices();
    sendQueued();
    // Queued output ends the wait when it may go.
    if (const int queuedMs = queuedOutputWaitMs(); queuedMs >= 0)
        timeoutMs = timeoutMs < 0 ? queuedMs : std::min(timeoutMs, queuedMs);
    // The wake-up is asked for before the ring is looked at, so a character
    // counted after that wakes the poll below; a key already waiting ends
    // the host's wait at once.
    bus_.wakeOnNextReceive();
    if (count_.load() > 0) {
        platform_.host().present(platform_.screen());
        return;
    }
    platform_.host().waitForKeyOrLine(platform_.screen(), timeoutMs);
}

bool SerialDriver::showLineNotices() {
    if (noticesHeld_) return false;
    bool shown = false;
    while (std::optional<std::string> notice = bus_.takeLineNotice()) {
        platform_.displayString("\r\n" + *notice);
        shown = true;
    }
    return shown;
}

void SerialDriver::portHoldNotices() {
    noticesHeld_ = true;
}

void SerialDriver::portReleaseNotices() {
    if (!noticesHeld_) return;
    noticesHeld_ = false;
    std::string_view lineEnd;
    while (std::optional<std::string> notice = bus_.takeLineNotice()) {
        platform_.displayString(lineEnd);
        platform_.displayString(*notice);
        lineEnd = "\r\n";
    }
}

}  // namespace platform
