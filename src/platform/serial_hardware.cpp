#include "platform/serial_hardware.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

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
    ownThread_[i] = line && line->receiveFd() < 0;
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
    ownThread_[i] = false;
    {
        std::lock_guard lock(cpu_);
        uarts_[i].connect(nullptr);
    }
    // A reader thread waiting for room gives up, so that the device can end it.
    roomChanged_.notify_all();
    // Destroyed with no lock held: its reader thread may be waiting for the CPU.
    device.reset();
}

void PcSerialHardware::noteUnavailable(int com, std::string message) {
    if (com != 1 && com != 2) return;
    std::lock_guard lock(noticeMutex_);
    notices_[index(com)] = std::move(message);
    noticeWaiting_ = true;
}

std::size_t PcSerialHardware::descriptorsToWatch(std::span<int> into) {
    std::size_t n = 0;
    // The wake pipe speaks for a device with a thread of its own and for a
    // hang-up (one found by a write, say); a line read here otherwise says
    // by itself that it was ready.
    const bool threaded = std::find(ownThread_.begin(), ownThread_.end(), true) != ownThread_.end();
    if ((threaded || hangUpSeen_.load()) && wakeRead_ >= 0 && n < into.size())
        into[n++] = wakeRead_;
    for (std::size_t i = 0; i < devices_.size() && n < into.size(); ++i) {
        if (!devices_[i]) continue;
        const int fd = devices_[i]->receiveFd();
        if (fd >= 0 && roomNow(i) > 0) into[n++] = fd;
    }
    return n;
}

void PcSerialHardware::descriptorReady(int fd) {
    if (fd == wakeRead_) {
        std::array<std::uint8_t, 64> drain{};
        // A pipe gives all it holds up to the size asked: a shorter read emptied it.
        while (readSome(fd, drain.data(), drain.size()) == static_cast<ssize_t>(drain.size())) {
        }
        return;
    }
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i] && devices_[i]->receiveFd() == fd) readLine(i);
}

bool PcSerialHardware::serviceLines(int timeoutMs) {
    std::array<int, 1 + portCount> watched{};
    const std::size_t count = descriptorsToWatch(watched);
    std::array<pollfd, 1 + portCount> fds{};
    for (std::size_t i = 0; i < count; ++i) fds[i] = pollfd{watched[i], POLLIN, 0};
    if (poll(fds.data(), count, timeoutMs) <= 0) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (fds[i].revents) descriptorReady(fds[i].fd);
    return true;
}

// What the handler can store now; 0 while no handler would hear the port.
std::size_t PcSerialHardware::roomNow(std::size_t portIndex) {
    std::lock_guard cpu(cpu_);
    InterruptHandler* handler = receivingHandler(portIndex);
    return handler ? handler->receiveRoom() : 0;
}

// On the main line: the handler runs in deliver(), and nobody is to be woken.
void PcSerialHardware::readLine(std::size_t portIndex) {
    const std::size_t room = roomNow(portIndex);
    if (room == 0) return;
    readingOnMainLine_ = true;
    devices_[portIndex]->receiveReady(room);
    readingOnMainLine_ = false;
}

LineDevice* PcSerialHardware::lineAt(std::uint16_t base) {
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base == base) return devices_[i].get();
    return nullptr;
}

std::optional<LineDescriptors> PcSerialHardware::handOverLine(std::uint16_t base) {
    LineDevice* line = lineAt(base);
    return line ? line->handOver() : std::nullopt;
}

void PcSerialHardware::takeBackLine(std::uint16_t base) {
    if (LineDevice* line = lineAt(base)) line->takeBack();
}

bool PcSerialHardware::lineHoldsBack(std::uint16_t base) {
    const LineDevice* line = lineAt(base);
    return line && line->holdsBackByItself();
}

std::uint8_t PcSerialHardware::in(std::uint16_t port) {
    std::lock_guard cpu(cpu_);
    if (port == picMaskPort) return picMask_.load();
    for (std::size_t i = 0; i < wiring.size(); ++i) {
        const std::uint16_t base = wiring[i].base;
        if (port >= base && port < base + uartRegisterCount)
            return uarts_[i].read(static_cast<std::uint8_t>(port - base));
    }
    return nothingThere;
}

void PcSerialHardware::out(std::uint16_t port, std::uint8_t value) {
    std::lock_guard cpu(cpu_);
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

std::size_t PcSerialHardware::outTransmit(std::uint16_t dataPort,
                                          std::span<const std::uint8_t> bytes) {
    std::lock_guard cpu(cpu_);
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base + uartData == dataPort) return uarts_[i].transmitSome(bytes);
    return 0;
}

std::size_t PcSerialHardware::inReceived(std::uint16_t dataPort, std::span<std::uint8_t> into) {
    std::lock_guard cpu(cpu_);
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base + uartData == dataPort) return uarts_[i].takeReceived(into);
    return 0;
}

void PcSerialHardware::enableInterrupts() {
    cpu_.unlock();
    // The receive path may have been installed or emptied meanwhile; only a
    // device's own thread waits for that.
    if (std::find(ownThread_.begin(), ownThread_.end(), true) != ownThread_.end())
        roomChanged_.notify_all();
}

void PcSerialHardware::receiveRoomMade() {
    // Taken and given back, so that a reader thread between its look at the
    // room and its wait is waiting by the time of the notification.
    { std::lock_guard cpu(cpu_); }
    roomChanged_.notify_all();
}

std::uint64_t PcSerialHardware::clockMs() {
    if (clock_ == Clock::stepped) return steppedMs_.load();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The lines are read meanwhile, so that what the far side sends keeps coming
// in while the main line waits to send (a far side that is itself waiting to
// send to us is not left stuck), and the host's XON is seen when it comes.
void PcSerialHardware::pause(int ms) {
    if (ms <= 0) return;
    if (clock_ == Clock::stepped) {
        steppedMs_ += static_cast<std::uint64_t>(ms);
        return;
    }
    (void)serviceLines(ms);
}

// As pause, with the line's sending descriptor watched for room too: one
// wake-up when the far side has read, not one a millisecond meanwhile.
void PcSerialHardware::awaitTransmitRoom(std::uint16_t dataPort, int ms) {
    int sendFd = -1;
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base + uartData == dataPort && devices_[i]) sendFd = devices_[i]->sendFd();
    if (ms <= 0 || clock_ == Clock::stepped || sendFd < 0) return pause(1);
    std::array<int, 1 + portCount> watched{};
    const std::size_t count = descriptorsToWatch(watched);
    std::array<pollfd, 2 + portCount> fds{};
    for (std::size_t i = 0; i < count; ++i) fds[i] = pollfd{watched[i], POLLIN, 0};
    fds[count] = pollfd{sendFd, POLLOUT, 0};
    if (poll(fds.data(), count + 1, ms) <= 0) return;
    for (std::size_t i = 0; i < count; ++i)
        if (fds[i].revents) descriptorReady(fds[i].fd);
}

bool PcSerialHardware::lineGone(std::uint16_t base) {
    for (std::size_t i = 0; i < wiring.size(); ++i)
        if (wiring[i].base == base) return uarts_[i].gone();
    return false;
}

std::optional<std::string> PcSerialHardware::takeLineNotice() {
    // Asked by every operation of the driver: no lock while there is nothing.
    if (!noticeWaiting_.load()) return std::nullopt;
    std::lock_guard lock(noticeMutex_);
    std::optional<std::string> text;
    for (std::string& notice : notices_) {
        if (notice.empty()) continue;
        if (text) return text;  // more to come: the flag stays
        text = std::move(notice);
        notice.clear();
    }
    noticeWaiting_ = false;
    return text;
}

// The handler a byte received on the port would reach now, or null: the
// UART's received-data interrupt enabled with OUT2 on, its IRQ unmasked, a
// vector set. CPU lock held.
InterruptHandler* PcSerialHardware::receivingHandler(std::size_t portIndex) {
    const UartWiring& w = wiring[portIndex];
    if (!uarts_[portIndex].receiveInterruptEnabled()) return nullptr;
    if ((picMask_.load() & (1u << w.irq)) != 0) return nullptr;
    return vectors_[firstIrqVector + w.irq].load();
}

std::size_t PcSerialHardware::awaitRoom(int portIndex) {
    const auto i = static_cast<std::size_t>(portIndex);
    std::unique_lock cpu(cpu_);
    std::size_t room = 0;
    roomChanged_.wait(cpu, [&] {
        if (!sides_[i].active) return true;
        InterruptHandler* handler = receivingHandler(i);
        room = handler ? std::min(handler->receiveRoom(), receiveFifoSize) : 0;
        return room > 0;
    });
    return sides_[i].active ? room : 0;
}

// All under the CPU lock: the chunk goes into the receive FIFO a FIFO's worth
// at a time, each followed by the interrupt, whose handler empties it. Bytes
// no handler would hear stay with the line.
std::size_t PcSerialHardware::deliver(int portIndex, std::span<const std::uint8_t> bytes) {
    const auto i = static_cast<std::size_t>(portIndex);
    std::size_t taken = 0;
    {
        std::lock_guard cpu(cpu_);
        InterruptHandler* handler = receivingHandler(i);
        if (!handler) return 0;
        while (taken < bytes.size()) {
            const std::size_t n = uarts_[i].receive(bytes.subspan(taken));
            if (n == 0) break;  // a handler that leaves its FIFO full gets no more
            taken += n;
            handler->interrupt();
        }
    }
    if (!readingOnMainLine_ && wakeWanted_.exchange(false)) wake();
    return taken;
}

void PcSerialHardware::hungUp(int portIndex) {
    const auto i = static_cast<std::size_t>(portIndex);
    if (!sides_[i].active) return;  // a line being taken away says nothing
    // The notice first: whoever finds the line gone finds the notice too.
    {
        std::lock_guard lock(noticeMutex_);
        notices_[i] = lineClosedNotice(portIndex + 1);
        noticeWaiting_ = true;
    }
    uarts_[i].markGone();
    hangUpSeen_ = true;
    wake();
}

void PcSerialHardware::wake() {
    if (wakeWrite_ < 0) return;
    // A full pipe already wakes the host; nothing is lost by dropping this byte.
    [[maybe_unused]] const std::size_t written = writeAll(wakeWrite_, "w");
}

}  // namespace platform
