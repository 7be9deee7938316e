// A line that sends no faster than the speed SET BAUD gives it, ten bits to
// a byte, as a real serial line would: for joining two programs through a
// pseudo-terminal, a program or a TCP connection and seeing how they do at
// 9600 baud. Everything but the pace is the wrapped line's.
//
// A byte reaches the wrapped line when its ten bits would have reached the
// far end, not before: a block handed over waits until its last byte has had
// its time, then goes out in one write. Blocks are cut to about 20 ms of line
// time, so that a send never holds the program up for longer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/line_device.h"

namespace platform {

// The time a paced line keeps: the steady clock, or a test's.
class PaceClock {
  public:
    using Duration = std::chrono::nanoseconds;
    virtual Duration now() = 0;
    virtual void sleepUntil(Duration when) = 0;

  protected:
    ~PaceClock() = default;
};

// The longest line time one send waits for.
inline constexpr std::chrono::milliseconds pacedBlockTime{20};

class PacedLine final : public LineDevice {
  public:
    // Paces `line`, starting at its own speed or, for a line without one,
    // 9600 baud, by `clock` (null: the steady clock).
    explicit PacedLine(std::unique_ptr<LineDevice> line, PaceClock* clock = nullptr);

    void startReceiving(LineReceiver& receiver) override { line_->startReceiving(receiver); }
    [[nodiscard]] int receiveFd() const override { return line_->receiveFd(); }
    void receiveReady(std::size_t room) override { line_->receiveReady(room); }
    [[nodiscard]] bool holdsBackByItself() const override { return line_->holdsBackByItself(); }
    [[nodiscard]] std::optional<LineDescriptors> handOver() override { return line_->handOver(); }
    void takeBack() override { line_->takeBack(); }
    [[nodiscard]] TransmitState transmitState() override { return line_->transmitState(); }
    // Waits one byte time, then sends the byte.
    [[nodiscard]] bool send(std::uint8_t byte) override;
    // Takes as many of `bytes` as fit in pacedBlockTime (at least one), waits
    // until the last of them has had its time on the line, and sends them in
    // one write; returns how many the wrapped line took.
    [[nodiscard]] std::size_t sendSome(std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] std::optional<double> speed() override { return speed_; }
    // The wrapped line gets the new speed; once it takes it, it paces from now on.
    [[nodiscard]] bool setSpeed(double bitsPerSecond) override;
    void setBreak(bool on) override { line_->setBreak(on); }
    [[nodiscard]] std::string_view name() const override { return line_->name(); }

  private:
    [[nodiscard]] PaceClock::Duration byteTime() const;

    std::unique_ptr<LineDevice> line_;
    PaceClock* clock_;
    double speed_;  // bits per second
    PaceClock::Duration nextFree_{};  // when the last byte sent has had its time
};

}  // namespace platform
