// A line that sends no faster than the speed SET BAUD gives it, ten bits to
// a byte, as a real serial line would: for joining two programs through a
// pseudo-terminal, a program or a TCP connection and seeing how they do at
// 9600 baud. Everything but the pace is the wrapped line's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/line_device.h"

namespace platform {

class PacedLine final : public LineDevice {
public:
    // Paces `line`, starting at its own speed or, for a line without one, 9600 baud.
    explicit PacedLine(std::unique_ptr<LineDevice> line);

    void startReceiving(LineReceiver& receiver) override { line_->startReceiving(receiver); }
    // Busy until the last byte sent has had its time on the line.
    [[nodiscard]] TransmitState transmitState() override;
    [[nodiscard]] bool send(std::uint8_t byte) override;
    [[nodiscard]] std::optional<std::uint16_t> divisor() override { return divisor_; }
    // The new speed paces from now on; the wrapped line gets it too.
    void setDivisor(std::uint16_t divisor) override;
    void setBreak(bool on) override { line_->setBreak(on); }
    [[nodiscard]] std::string_view name() const override { return line_->name(); }

private:
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<LineDevice> line_;
    std::uint16_t divisor_;
    Clock::time_point nextFree_{};
};

}  // namespace platform
