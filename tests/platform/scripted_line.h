// A line device driven by the test itself: what "arrives" is handed to the
// UART at once on the test's thread, and what is sent is recorded. It is the
// line that cannot wait: it never asks for room, and what the receiver does
// not take (a stopped port) is lost, as on a wire.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_device.h"

namespace testing_support {

class ScriptedLine final : public platform::LineDevice {
  public:
    explicit ScriptedLine(std::optional<double> speed = std::nullopt) : speed_(speed) {}

    void startReceiving(platform::LineReceiver& receiver) override { receiver_ = &receiver; }
    platform::TransmitState transmitState() override { return state; }
    bool send(std::uint8_t byte) override {
        if (state != platform::TransmitState::ready) return false;
        sent += static_cast<char>(byte);
        return true;
    }
    // Takes a block as one write, and notes its size.
    std::size_t sendSome(std::span<const std::uint8_t> bytes) override {
        if (state != platform::TransmitState::ready) return 0;
        sent.append(bytes.begin(), bytes.end());
        writes.push_back(bytes.size());
        return bytes.size();
    }
    std::optional<double> speed() override { return speed_; }
    // Takes a speed up to `fastestTaken`, and notes it to the bit per second.
    bool setSpeed(double bitsPerSecond) override {
        if (bitsPerSecond > fastestTaken) return false;
        speedsSet.push_back(std::lround(bitsPerSecond));
        speed_ = bitsPerSecond;
        return true;
    }
    void setBreak(bool on) override { breaks.push_back(on); }
    std::string_view name() const override { return "scripted"; }

    // The far side sends `bytes`; returns how many the receiver took.
    std::size_t arrive(std::string_view bytes) {
        return receiver_->lineReceived(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    void hangUp() {
        state = platform::TransmitState::gone;
        receiver_->lineHungUp();
    }

    platform::TransmitState state = platform::TransmitState::ready;
    std::string sent;
    std::vector<std::size_t> writes;  // the size of each block taken by sendSome
    std::vector<long> speedsSet;
    double fastestTaken = 1e9;
    std::vector<bool> breaks;

  private:
    std::optional<double> speed_;
    platform::LineReceiver* receiver_ = nullptr;
};

}  // namespace testing_support
