#include "platform/uart.h"

namespace platform {
namespace {

constexpr std::uint8_t absent = 0xFF;  // a port with nothing behind it floats high
// DCD, DSR and CTS: the modem lines are never looked at, but a line is there.
constexpr std::uint8_t modemLinesUp = 0xB0;
constexpr std::uint8_t noInterruptPending = 0x01;
constexpr std::uint8_t receivedDataPending = 0x04;

}  // namespace

void Uart::connect(LineDevice* device) {
    const std::optional<std::uint16_t> speed = device ? device->divisor() : std::nullopt;
    const std::uint16_t divisor = speed.value_or(nominalDivisor);
    std::lock_guard lock(m_);
    device_ = device;
    gone_ = false;
    dataReady_ = overrun_ = divisorWritten_ = false;
    rbr_ = ier_ = lcr_ = mcr_ = scratch_ = 0;
    dll_ = static_cast<std::uint8_t>(divisor & 0xFF);
    dlm_ = static_cast<std::uint8_t>(divisor >> 8);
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
                dataReady_ = false;
                return rbr_;
            case uartInterruptEnable:
                return dlabLocked() ? dlm_ : ier_;
            case uartInterruptId:
                return dataReady_ && (ier_ & ierReceivedData) ? receivedDataPending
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
                lsr = static_cast<std::uint8_t>((dataReady_ ? lsrDataReady : 0) |
                                                (overrun_ ? lsrOverrun : 0));
                overrun_ = false;  // reading the LSR clears its error bits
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
            mcr_ = value & 0x1F;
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
    std::uint16_t divisor = 0;
    {
        std::lock_guard lock(m_);
        if (!device_) return;
        device = device_;
        breakChanged = ((lcr_ ^ value) & lcrBreak) != 0;
        // The device's speed changes once the whole divisor is written, when
        // DLAB is cleared again; a divisor only read back changes nothing.
        applyDivisor = dlabLocked() && (value & lcrDivisorLatch) == 0 && divisorWritten_;
        if ((value & lcrDivisorLatch) == 0) divisorWritten_ = false;
        divisor = divisorLocked();
        lcr_ = value;
    }
    if (applyDivisor) device->setDivisor(divisor);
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

void Uart::receive(std::uint8_t byte) {
    std::lock_guard lock(m_);
    if (!device_) return;
    if (dataReady_) overrun_ = true;
    rbr_ = byte;
    dataReady_ = true;
}

bool Uart::interruptRequested() const {
    std::lock_guard lock(m_);
    return device_ && dataReady_ && (ier_ & ierReceivedData) != 0 && (mcr_ & mcrOut2) != 0;
}

void Uart::markGone() {
    std::lock_guard lock(m_);
    gone_ = true;
}

bool Uart::gone() const {
    std::lock_guard lock(m_);
    return gone_;
}

}  // namespace platform
