// The PC's serial hardware, emulated: COM1's and COM2's UARTs (at 3F8h and
// 2F8h, IRQ 4 and IRQ 3), the 8259's mask register (port 21h) and command
// port (20h), the interrupt vector table, the CPU's interrupt flag, and the
// line devices the UARTs are joined to.
//
// Lines. A line read in the host's poll (every real line: LineDevice::
// receiveFd) is watched there while its port's receive handler has room
// (InterruptHandler::receiveRoom; none while no handler would hear the port:
// its received-data interrupt or OUT2 off, its IRQ masked, no vector), and
// when it is readable it is read on the main line, once, no more than that
// room: the chunk enters its UART's receive FIFO and the handler runs at
// once, one interrupt per FIFO's worth: the emulated interrupt. What the
// line sent meanwhile waits in the kernel. Waits of the driver's own (for
// the transmitter, for the host's XON) read the lines too (pause()).
//
// A device with a thread of its own (the memory pair) hands what it receives
// over from that thread. Before it reads, it asks for room
// (LineReceiver::awaitRoom): at most a receive FIFO's worth, waiting on a
// condition variable while there is none, until interrupts are enabled again
// or the handler says it made room. Its chunk enters the FIFO and the handler
// runs on that thread. Both happen under one lock, the CPU:
// disableInterrupts() takes it and enableInterrupts() gives it back, so no
// handler runs between the two; and every IN and OUT takes it too, so a
// register access of the main line waits for a running handler to end, as
// on one CPU. The driver shares only what its design lets an interrupt share
// (an atomic count, one writer per position). After such a handler ran, and
// the main line had asked for it (wakeOnNextReceive: it found nothing to
// read), the machine makes wakeFd() readable, once, so that a host waiting
// in poll() returns; a busy main line is not woken.
//
// The host waits on what descriptorsToWatch() gives (LinuxHost::watchLines
// with this object) and calls descriptorReady() for what it found ready.
// Messages about the lines wait in takeLineNotice() until the driver shows
// them from the main line.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/line_device.h"
#include "platform/linux_host.h"
#include "platform/serial_bus.h"
#include "platform/uart.h"

namespace platform {

class PcSerialHardware final : public SerialBus, public ReadyHandler {
  public:
    static constexpr int portCount = 2;
    // The 8259's mask as the BIOS leaves it: both serial IRQs masked.
    static constexpr std::uint8_t startupPicMask = 0xB8;

    // real: clockMs() is the system's monotonic clock, and pause() waits
    // that long reading the lines meanwhile (it ends early when one
    // delivered). stepped (tests): the clock starts at 0 and moves only by
    // pause(), which reads nothing.
    enum class Clock : std::uint8_t { real, stepped };

    explicit PcSerialHardware(Clock clock = Clock::real);
    // Detaches both lines (their reader threads end) and closes the wake pipe.
    ~PcSerialHardware() override;
    PcSerialHardware(const PcSerialHardware&) = delete;
    PcSerialHardware& operator=(const PcSerialHardware&) = delete;

    // Joins COM`com` (1 or 2) to `device`, which starts receiving; a line
    // joined before is detached first. Any other `com` changes nothing.
    void attach(int com, std::unique_ptr<LineDevice> device);
    // Takes COM`com`'s line away and destroys it: the port has no UART again.
    void detach(int com);
    // COM`com`'s line could not be opened: the port stays without a UART and
    // `message` (one line, no CR LF) is shown once by the driver.
    void noteUnavailable(int com, std::string message);

    // Readable after a line hung up, and after a handler ran on a device's
    // thread once the main line asked for it (wakeOnNextReceive); -1 when
    // the pipe could not be made (waits then end only by their timeouts).
    [[nodiscard]] int wakeFd() const { return wakeRead_; }
    // ReadyHandler: the wake pipe while a device with a thread of its own
    // is attached, and each line read in the host's poll whose port has
    // room now.
    std::size_t descriptorsToWatch(std::span<int> into) override;
    // Empties the wake pipe, or reads the line behind `fd`.
    void descriptorReady(int fd) override;
    // Waits in one poll, at most `timeoutMs` (0: a look), for what
    // descriptorsToWatch() gives, and reads what is ready. True when
    // anything was. What a host's wait does, for callers without a host.
    bool serviceLines(int timeoutMs);


    // For tests and the machine's own use.
    [[nodiscard]] Uart& uart(int com) { return uarts_[index(com)]; }
    [[nodiscard]] std::uint8_t lastEndOfInterrupt() const { return lastEoi_.load(); }

    // SerialBus.
    [[nodiscard]] std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    [[nodiscard]] std::size_t outTransmit(std::uint16_t dataPort,
                                          std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] std::size_t inReceived(std::uint16_t dataPort,
                                         std::span<std::uint8_t> into) override;
    void disableInterrupts() override { cpu_.lock(); }
    void enableInterrupts() override;
    void receiveRoomMade() override;
    void wakeOnNextReceive() override { wakeWanted_.store(true); }
    [[nodiscard]] InterruptHandler* readVector(std::uint8_t number) override {
        return vectors_[number].load();
    }
    void writeVector(std::uint8_t number, InterruptHandler* handler) override {
        vectors_[number].store(handler);
    }
    [[nodiscard]] std::uint64_t clockMs() override;
    void pause(int ms) override;
    void awaitTransmitRoom(std::uint16_t dataPort, int ms) override;
    [[nodiscard]] bool lineGone(std::uint16_t base) override;
    void collectReceived() override { (void)serviceLines(0); }
    [[nodiscard]] std::optional<LineDescriptors> handOverLine(std::uint16_t base) override;
    void takeBackLine(std::uint16_t base) override;
    [[nodiscard]] bool lineHoldsBack(std::uint16_t base) override;
    [[nodiscard]] std::optional<std::string> takeLineNotice() override;

  private:
    // What one port's line device reports to, on the device's thread.
    class PortSide final : public LineReceiver {
      public:
        PortSide(PcSerialHardware& machine, int portIndex) : machine_(machine), index_(portIndex) {}
        std::size_t awaitRoom() override { return machine_.awaitRoom(index_); }
        std::size_t lineReceived(std::span<const std::uint8_t> bytes) override {
            return machine_.deliver(index_, bytes);
        }
        void lineHungUp() override { machine_.hungUp(index_); }
        std::atomic<bool> active{false};  // false: the line is being let go

      private:
        PcSerialHardware& machine_;
        int index_;
    };

    [[nodiscard]] static int index(int com) { return com == 2 ? 1 : 0; }
    // The line behind the UART at `base`, or null.
    [[nodiscard]] LineDevice* lineAt(std::uint16_t base);
    [[nodiscard]] std::size_t awaitRoom(int portIndex);
    [[nodiscard]] std::size_t roomNow(std::size_t portIndex);
    void readLine(std::size_t portIndex);
    [[nodiscard]] std::size_t deliver(int portIndex, std::span<const std::uint8_t> bytes);
    [[nodiscard]] InterruptHandler* receivingHandler(std::size_t portIndex);
    void hungUp(int portIndex);
    void wake();

    Clock clock_;
    std::atomic<std::uint64_t> steppedMs_{0};
    // Held: interrupts disabled, a handler running, or a register accessed.
    // Recursive, as a handler and the main line with interrupts disabled make
    // register accesses of their own.
    std::recursive_mutex cpu_;
    std::condition_variable_any roomChanged_;  // with cpu_: a line may have room
    std::atomic<bool> wakeWanted_{false};
    bool readingOnMainLine_ = false;  // a line is being read in receiveReady
    std::array<std::atomic<InterruptHandler*>, 256> vectors_{};
    std::atomic<std::uint8_t> picMask_{startupPicMask};
    std::atomic<std::uint8_t> lastEoi_{0};
    std::array<Uart, portCount> uarts_;
    std::array<PortSide, portCount> sides_{PortSide{*this, 0}, PortSide{*this, 1}};
    std::array<std::unique_ptr<LineDevice>, portCount> devices_;
    std::array<bool, portCount> ownThread_{};  // the device hands over from a thread
    std::atomic<bool> hangUpSeen_{false};
    std::mutex noticeMutex_;
    std::array<std::string, portCount> notices_;
    std::atomic<bool> noticeWaiting_{false};  // a notice is in notices_: worth the lock
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace platform
