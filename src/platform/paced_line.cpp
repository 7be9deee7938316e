#include "platform/paced_line.h"

namespace platform {
namespace {

constexpr std::uint16_t divisor9600 = 12;
constexpr int bitsPerByte = 10;  // start bit, eight data bits, stop bit
constexpr double uartClock = 115200.0;
// A sender woken late by the scheduler in the middle of sending may catch up
// this much, so that the pace holds on average instead of losing every late
// wake-up; a sender that was idle longer gets no credit for the idle time.
constexpr std::chrono::milliseconds catchUp{5};

}  // namespace

PacedLine::PacedLine(std::unique_ptr<LineDevice> line)
    : line_(std::move(line)), divisor_(line_->divisor().value_or(divisor9600)) {}

TransmitState PacedLine::transmitState() {
    const TransmitState state = line_->transmitState();
    if (state != TransmitState::ready) return state;
    return Clock::now() < nextFree_ ? TransmitState::busy : TransmitState::ready;
}

bool PacedLine::send(std::uint8_t byte) {
    if (!line_->send(byte)) return false;
    const auto byteTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bitsPerByte * divisor_ / uartClock));
    // A sender that was idle (waiting for an answer) starts afresh: only a
    // late wake-up in the middle of sending may be caught up.
    const Clock::time_point now = Clock::now();
    if (now - nextFree_ > catchUp) nextFree_ = now;
    nextFree_ += byteTime;
    return true;
}

void PacedLine::setDivisor(std::uint16_t divisor) {
    if (divisor == 0) return;
    divisor_ = divisor;
    line_->setDivisor(divisor);
}

}  // namespace platform
