#include "platform/serial_hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/terminal_mode.h"

namespace platform {
namespace {

// How each UART is wired: its I/O base and its interrupt request line.
struct UartWiring {
    std::uint16_t base;
    std::uint8_t irq;
};
constexpr std::array<UartWiring, PcSerialHardware::portCount> wiring{{
    {com1Base, 4},  // COM1
    {com2Base, 3},  // COM2
}};
constexpr std::uint8_t firstIrqVector = 0x08;  // IRQ 0 is vector 08h
constexpr std::uint16_t uartRegisterCount = 8;
constexpr std::uint8_t nothingThere = 0xFF;

}  // namespace

PcSerialHardware::PcSerialHardware(Clock clock) : clock_(clock) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

PcSerialHardware::~PcSerialHardware() {
    detach(1);
    detach(2);
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

void PcSerialHardware::attach(int com, std::unique_ptr<LineDevice> device) {
    if (com != 1 && com != 2) return;
    detach(com);
    const int i = index(com);
    LineDevice* line = device.get();
    devices_[i] = std::move(device);
    {
        std::lock_guard lock(cpu_);
        uarts_[i].connect(line);
    }
    if (!line) return;
    sides_[i].active = true;
    line->startReceiving(sides_[i]);
}

void PcSerialHardware::detach(int com) {
    if (com != 1 && com != 2) return;
    const int i = index(com);
    sides_[i].active = false;
    std::unique_ptr<LineDevice> device = std::move(devices_[i]);
    {
        std::lock_guard lock(cpu_);
        uarts_[i].connect(nullptr);
    }
    // Destroyed with no lock held: its reader thread may be waiting for the CPU.
    device.reset();
}

void PcSerialHardware::noteUnavailable(int com, std::string message) {
    if (com != 1 && com != 2) return;
    std::lock_guard lock(noticeMutex_);
    notices_[index(com)] = std::move(message);
}

void PcSerialHardware::descriptorReady(int fd) {
    std::array<std::uint8_t, 64> drain{};
    while (readSome(fd, drain.data(), drain.size()) > 0) {
    }
}

std::uint8_t PcSerialHardware::in(std::uint16_t port) {
    if (port == picMaskPort) return picMask_.load();
    for (std::size_t i = 0; i < wiring.size(); ++i) {
        const std::uint16_t base = wiring[i].base;
        if (port >= base && port < base + uartRegisterCount)
            return uarts_[i].read(static_cast<std::uint8_t>(port - base));
    }
    return nothingThere;
}

void PcSerialHardware::out(std::uint16_t port, std::uint8_t value) {
    if (port == picMaskPort) {
        picMask_.store(value);
        return;
    }
    if (port == picCommandPort) {
        // An end of interrupt; the CPU lock already keeps handlers from nesting.
        lastEoi_.store(value);
        return;
    }
    for (std::size_t i = 0; i < wiring.size(); ++i) {
        const std::uint16_t base = wiring[i].base;
        if (port >= base && port < base + uartRegisterCount)
            uarts_[i].write(static_cast<std::uint8_t>(port - base), value);
    }
}

std::uint64_t PcSerialHardware::clockMs() {
    if (clock_ == Clock::stepped) return steppedMs_.load();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PcSerialHardware::pause(int ms) {
    if (ms <= 0) return;
    if (clock_ == Clock::stepped) {
        steppedMs_ += static_cast<std::uint64_t>(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool PcSerialHardware::lineGone(std::uint16_t base) {
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base == base) return uarts_[i].gone();
    return false;
}

std::optional<std::string> PcSerialHardware::takeLineNotice() {
    std::lock_guard lock(noticeMutex_);
    for (std::string& notice : notices_) {
        if (notice.empty()) continue;
        std::string text = std::move(notice);
        notice.clear();
        return text;
    }
    return std::nullopt;
}

// One byte at a time, as the 8250 without a FIFO takes them: each byte and
// the interrupt it raises happen under the CPU lock, so the handler that runs
// sees exactly that byte in the receive buffer.
void PcSerialHardware::deliver(int portIndex, std::span<const std::uint8_t> bytes) {
    const UartWiring& w = wiring[static_cast<std::size_t>(portIndex)];
    const auto maskBit = static_cast<std::uint8_t>(1u << w.irq);
    bool handled = false;
    for (const std::uint8_t byte : bytes) {
        std::lock_guard lock(cpu_);
        Uart& uart = uarts_[static_cast<std::size_t>(portIndex)];
        uart.receive(byte);
        if (!uart.interruptRequested() || (picMask_.load() & maskBit) != 0) continue;
        InterruptHandler* handler = vectors_[firstIrqVector + w.irq].load();
        if (!handler) continue;
        handler->interrupt();
        handled = true;
    }
    if (handled) wake();
}

void PcSerialHardware::hungUp(int portIndex) {
    const auto i = static_cast<std::size_t>(portIndex);
    if (!sides_[i].active) return;  // a line being taken away says nothing
    uarts_[i].markGone();
    {
        std::lock_guard lock(noticeMutex_);
        notices_[i] = "?Communications line closed on COM" + std::to_string(portIndex + 1);
    }
    wake();
}

void PcSerialHardware::wake() {
    if (wakeWrite_ < 0) return;
    // A full pipe already wakes the host; nothing is lost by dropping this byte.
    [[maybe_unused]] const std::size_t written = writeAll(wakeWrite_, "w");
}

}  // namespace platform
