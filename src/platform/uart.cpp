#include "platform/uart.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr std::uint8_t absent = 0xFF;  // a port with nothing behind it floats high
// DCD, DSR and CTS: the modem lines are never looked at, but a line is there.
constexpr std::uint8_t modemLinesUp = 0xB0;
constexpr std::uint8_t noInterruptPending = 0x01;
constexpr std::uint8_t receivedDataPending = 0x04;
constexpr std::uint8_t modemControlBits = 0x1F | mcrFastClock;

// The divisor latch and clock that give `bitsPerSecond`: the PC's clock up
// to 115200 bit/s, the fast one above.
struct SpeedSetting {
    std::uint16_t divisor;
    bool fastClock;
};
SpeedSetting settingFor(double bitsPerSecond) {
    const bool fast = bitsPerSecond > uartClock * 1.01;
    const double divisor = std::round((fast ? fastUartClock : uartClock) / bitsPerSecond);
    // Faster than the fast clock itself: divisor 0, no speed the table knows.
    return {static_cast<std::uint16_t>(std::clamp(divisor, 0.0, 65535.0)), fast};
}

}  // namespace

void Uart::loadSpeedLocked(double bitsPerSecond) {
    const SpeedSetting setting = settingFor(bitsPerSecond);
    dll_ = static_cast<std::uint8_t>(setting.divisor & 0xFF);
    dlm_ = static_cast<std::uint8_t>(setting.divisor >> 8);
    mcr_ = static_cast<std::uint8_t>((mcr_ & ~mcrFastClock) | (setting.fastClock ? mcrFastClock : 0));
}

namespace {

}  // namespace

void Uart::connect(LineDevice* device) {
    const std::optional<double> speed = device ? device->speed() : std::nullopt;
    std::lock_guard lock(m_);
    device_ = device;
    gone_ = false;
    fifoHead_ = fifoCount_ = 0;
    divisorWritten_ = false;
    rbr_ = ier_ = lcr_ = mcr_ = scratch_ = 0;
    loadSpeedLocked(speed.value_or(nominalSpeed));
}

bool Uart::present() const {
    std::lock_guard lock(m_);
    return device_ != nullptr;
}

std::uint8_t Uart::read(std::uint8_t reg) {
    LineDevice* device = nullptr;
    std::uint8_t lsr = 0;
    {
        std::lock_guard lock(m_);
        if (!device_) return absent;
        switch (reg) {
            case uartData:
                if (dlabLocked()) return dll_;
                if (fifoCount_ > 0) {
                    rbr_ = fifo_[fifoHead_];
                    fifoHead_ = (fifoHead_ + 1) % fifo_.size();
                    --fifoCount_;
                }
                return rbr_;
            case uartInterruptEnable:
                return dlabLocked() ? dlm_ : ier_;
            case uartInterruptId:
                return fifoCount_ > 0 && (ier_ & ierReceivedData) ? receivedDataPending
                                                                  : noInterruptPending;
            case uartLineControl:
                return lcr_;
            case uartModemControl:
                return mcr_;
            case uartModemStatus:
                return modemLinesUp;
            case uartScratch:
                return scratch_;
            case uartLineStatus:
                // No overrun: the FIFO is given no more than it holds.
                lsr = fifoCount_ > 0 ? lsrDataReady : 0;
                if (gone_) return lsr;
                device = device_;
                break;
            default:
                return absent;
        }
    }
    // Asked outside the lock: the device may take its own.
    if (device->transmitState() == TransmitState::ready)
        lsr |= lsrTransmitEmpty | lsrTransmitterIdle;
    return lsr;
}

void Uart::write(std::uint8_t reg, std::uint8_t value) {
    std::unique_lock lock(m_);
    if (!device_) return;
    switch (reg) {
        case uartData:
            if (dlabLocked()) {
                dll_ = value;
                divisorWritten_ = true;
                return;
            }
            lock.unlock();
            transmit(value);
            return;
        case uartInterruptEnable:
            if (dlabLocked()) {
                dlm_ = value;
                divisorWritten_ = true;
            } else {
                ier_ = value & 0x0F;
            }
            return;
        case uartLineControl:
            lock.unlock();
            writeLineControl(value);
            return;
        case uartModemControl:
            mcr_ = value & modemControlBits;
            return;
        case uartScratch:
            scratch_ = value;
            return;
        default:
            return;  // the interrupt identification and status registers are read-only
    }
}

void Uart::writeLineControl(std::uint8_t value) {
    LineDevice* device = nullptr;
    bool breakChanged = false;
    bool applyDivisor = false;
    double speed = 0;
    {
        std::lock_guard lock(m_);
        if (!device_) return;
        device = device_;
        breakChanged = ((lcr_ ^ value) & lcrBreak) != 0;
        // The device's speed changes once the whole divisor is written, when
        // DLAB is cleared again; a divisor only read back changes nothing.
        applyDivisor = dlabLocked() && (value & lcrDivisorLatch) == 0 && divisorWritten_;
        if ((value & lcrDivisorLatch) == 0) divisorWritten_ = false;
        const std::uint16_t divisor = divisorLocked();
        if (divisor == 0) applyDivisor = false;  // no speed at all
        else speed = ((mcr_ & mcrFastClock) != 0 ? fastUartClock : uartClock) / divisor;
        lcr_ = value;
    }
    // A speed the device refuses leaves the latch holding the speed in force.
    if (applyDivisor && !device->setSpeed(speed)) {
        const std::optional<double> inForce = device->speed();
        std::lock_guard lock(m_);
        if (inForce && device_ == device) loadSpeedLocked(*inForce);
    }
    if (breakChanged) device->setBreak((value & lcrBreak) != 0);
}

void Uart::transmit(std::uint8_t value) {
    LineDevice* device = nullptr;
    {
        std::lock_guard lock(m_);
        if (!device_ || gone_) return;
        device = device_;
    }
    // A byte written while the transmitter is not ready is lost, as on the 8250.
    (void)device->send(value);
}

std::size_t Uart::transmitSome(std::span<const std::uint8_t> bytes) {
    LineDevice* device = nullptr;
    {
        std::lock_guard lock(m_);
        if (!device_ || gone_ || dlabLocked()) return 0;
        device = device_;
    }
    return device->sendSome(bytes);
}

std::size_t Uart::takeReceived(std::span<std::uint8_t> into) {
    std::lock_guard lock(m_);
    if (!device_ || dlabLocked()) return 0;
    const std::size_t n = std::min(into.size(), fifoCount_);
    // In at most two runs: up to the FIFO's end, then from its start.
    const std::size_t first = std::min(n, fifo_.size() - fifoHead_);
    const auto head = fifo_.begin() + static_cast<std::ptrdiff_t>(fifoHead_);
    std::copy_n(head, first, into.begin());
    std::copy_n(fifo_.begin(), n - first, into.begin() + static_cast<std::ptrdiff_t>(first));
    if (n > 0) rbr_ = into[n - 1];
    fifoHead_ = (fifoHead_ + n) % fifo_.size();
    fifoCount_ -= n;
    return n;
}

std::size_t Uart::receive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_);
    if (!device_) return 0;
    const std::size_t n = std::min(bytes.size(), fifo_.size() - fifoCount_);
    const std::size_t tail = (fifoHead_ + fifoCount_) % fifo_.size();
    const std::size_t first = std::min(n, fifo_.size() - tail);
    std::copy_n(bytes.begin(), first, fifo_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), n - first, fifo_.begin());
    fifoCount_ += n;
    return n;
}

bool Uart::receiveInterruptEnabled() const {
    std::lock_guard lock(m_);
    return device_ && (ier_ & ierReceivedData) != 0 && (mcr_ & mcrOut2) != 0;
}

void Uart::markGone() {
    std::lock_guard lock(m_);
    gone_ = true;
}

bool Uart::gone() const {
    return gone_.load();
}

}  // namespace platform
