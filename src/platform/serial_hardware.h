// The PC's serial hardware, emulated: COM1's and COM2's UARTs (at 3F8h and
// 2F8h, IRQ 4 and IRQ 3), the 8259's mask register (port 21h) and command
// port (20h), the interrupt vector table, the CPU's interrupt flag, and the
// line devices the UARTs are joined to.
//
// Threads. Each line device hands what it receives to this machine from a
// reader thread of its own, a chunk at a time. Before it reads, it asks for
// room (LineReceiver::awaitRoom): as much as the receive handler says it can
// store (InterruptHandler::receiveRoom), at most a receive FIFO's worth, and
// none while no handler would hear the port (its received-data interrupt or
// OUT2 off, its IRQ masked, no vector). With no room it waits on a condition
// variable until interrupts are enabled again or the handler says it made
// room; the line keeps what was sent meanwhile. (A FIFO's worth, not all the
// room: a reader that filled the ring at once would then sleep until the main
// line had emptied it, and the two would take turns instead of running side
// by side.) A chunk enters its UART's receive FIFO and the handler runs at
// once on the reader thread, one interrupt per chunk: the emulated interrupt.
// Both happen under one lock, the CPU: disableInterrupts() takes it and
// enableInterrupts() gives it back, so no handler runs between the two; and
// every IN and OUT takes it too, so a register access of the main line waits
// for a running handler to end, as on one CPU (portStart's read of the data
// register never takes a byte meant for the handler). The main line and the
// handler otherwise run side by side; the driver shares only what its design
// lets an interrupt share (an atomic count, one writer per position).
//
// After a handler ran, and the main line had asked for it (wakeOnNextReceive:
// it found nothing to read), the machine makes wakeFd() readable, once, so
// that a host waiting in poll() (LinuxHost::watchDescriptor with this object)
// returns and the main line finds the received characters. A busy main line
// is not woken. That is the only thing the reader threads tell the main line;
// messages about the lines wait in takeLineNotice() until the driver shows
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

    // real: clockMs() and pause() are the system's monotonic clock and a
    // sleep. stepped (tests): the clock starts at 0 and moves only by pause().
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

    // Readable after a line hung up, and after an interrupt handler ran once
    // the main line asked for it (wakeOnNextReceive); -1 when the pipe could
    // not be made (waits then end only by their timeouts).
    [[nodiscard]] int wakeFd() const { return wakeRead_; }
    // Empties the wake pipe (ReadyHandler, for LinuxHost::watchDescriptor).
    void descriptorReady(int fd) override;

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
    [[nodiscard]] bool lineGone(std::uint16_t base) override;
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
    [[nodiscard]] std::size_t awaitRoom(int portIndex);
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
    std::array<std::atomic<InterruptHandler*>, 256> vectors_{};
    std::atomic<std::uint8_t> picMask_{startupPicMask};
    std::atomic<std::uint8_t> lastEoi_{0};
    std::array<Uart, portCount> uarts_;
    std::array<PortSide, portCount> sides_{PortSide{*this, 0}, PortSide{*this, 1}};
    std::array<std::unique_ptr<LineDevice>, portCount> devices_;
    std::mutex noticeMutex_;
    std::array<std::string, portCount> notices_;
    std::atomic<bool> noticeWaiting_{false};  // a notice is in notices_: worth the lock
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace platform
