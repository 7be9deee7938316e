#include "platform/paced_line.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

constexpr double speed9600 = 9600;
constexpr int bitsPerByte = 10;  // start bit, eight data bits, stop bit
// A sender woken late by the scheduler in the middle of sending may catch up
// this much, so that the pace holds on average instead of losing every late
// wake-up; a sender that was idle longer gets no credit for the idle time.
constexpr std::chrono::milliseconds catchUp{5};

class SteadyPaceClock final : public PaceClock {
  public:
    Duration now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
    void sleepUntil(Duration when) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(when));
    }
};

PaceClock& steadyClock() {
    static SteadyPaceClock clock;
    return clock;
}

}  // namespace

PacedLine::PacedLine(std::unique_ptr<LineDevice> line, PaceClock* clock)
    : line_(std::move(line)),
      clock_(clock != nullptr ? clock : &steadyClock()),
      speed_(line_->speed().value_or(speed9600)) {}

PaceClock::Duration PacedLine::byteTime() const {
    return std::chrono::duration_cast<PaceClock::Duration>(
        std::chrono::duration<double>(bitsPerByte / speed_));
}

bool PacedLine::send(std::uint8_t byte) {
    return sendSome(std::span(&byte, 1)) == 1;
}

std::size_t PacedLine::sendSome(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || line_->transmitState() != TransmitState::ready) return 0;
    const PaceClock::Duration perByte = byteTime();
    const auto fitting = static_cast<std::size_t>(pacedBlockTime / perByte);
    const std::size_t n = std::min(bytes.size(), std::max<std::size_t>(fitting, 1));
    // A sender that was idle (waiting for an answer) starts afresh: only a
    // late wake-up in the middle of sending may be caught up.
    const PaceClock::Duration now = clock_->now();
    const PaceClock::Duration start = now - nextFree_ > catchUp ? now : nextFree_;
    clock_->sleepUntil(start + static_cast<PaceClock::Duration::rep>(n) * perByte);
    const std::size_t sent = line_->sendSome(bytes.first(n));
    nextFree_ = start + static_cast<PaceClock::Duration::rep>(sent) * perByte;
    return sent;
}

bool PacedLine::setSpeed(double bitsPerSecond) {
    if (bitsPerSecond <= 0 || !line_->setSpeed(bitsPerSecond)) return false;
    speed_ = bitsPerSecond;
    return true;
}

}  // namespace platform
