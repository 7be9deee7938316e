// The packet layer's seams over fuzz input: a line that gives the input's
// bytes and then nothing, pausing once at each of a few positions; a
// keyboard that presses each scheduled key once the line has given so many
// characters (the reader sees keys only while the line is quiet) and Return
// once the line has been used up for longer than the start-up timeout, so
// that a reader with the timer on times out and one without it comes back;
// a clock that moves on every idle wait; and a screen that only counts what
// it is asked to show.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/screen_buffer.h"
#include "protocol/packet_seams.h"

namespace fuzz {

class InputLine final : public protocol::PacketLine {
  public:
    static constexpr std::size_t maxPauses = 2;

    // With `showsRuns`, the characters up to the next pause are also shown
    // as one run (peekChars), as the serial driver shows its ring.
    explicit InputLine(std::span<const std::uint8_t> incoming, bool showsRuns = false)
        : incoming_(incoming), showsRuns_(showsRuns) {}

    // Once the line has given `position` characters, one read finds nothing.
    void pauseAt(std::size_t position) {
        if (pauseCount_ < pauses_.size()) pauses_[pauseCount_++] = position;
    }
    void flushInput() override { given_ = incoming_.size(); }
    bool writeChar(std::uint8_t) override {
        ++sent;
        return true;
    }
    std::optional<std::uint8_t> readChar() override {
        for (std::size_t i = 0; i < pauseCount_; ++i) {
            if (pauses_[i] != given_) continue;
            pauses_[i] = paused;
            return std::nullopt;
        }
        if (given_ >= incoming_.size()) return std::nullopt;
        return incoming_[given_++];
    }
    // A pause is taken by readChar, so that the reader finds nothing there.
    std::span<const std::uint8_t> peekChars() override {
        if (!showsRuns_) return {};
        std::size_t end = incoming_.size();
        for (std::size_t i = 0; i < pauseCount_; ++i)
            if (pauses_[i] != paused && pauses_[i] >= given_) end = std::min(end, pauses_[i]);
        return incoming_.subspan(given_, end - given_);
    }
    void consumeChars(std::size_t n) override { given_ = std::min(given_ + n, incoming_.size()); }
    [[nodiscard]] bool usedUp() const { return given_ >= incoming_.size(); }
    [[nodiscard]] std::size_t given() const { return given_; }

    std::size_t sent = 0;

  private:
    static constexpr std::size_t paused = static_cast<std::size_t>(-1);
    std::span<const std::uint8_t> incoming_;
    bool showsRuns_ = false;
    std::size_t given_ = 0;
    std::array<std::size_t, maxPauses> pauses_{};
    std::size_t pauseCount_ = 0;
};

struct ScheduledKey {
    std::size_t afterChars;  // pressed once the line has given this many characters
    std::uint8_t key;
};

class InputConsole final : public protocol::PacketConsole {
  public:
    static constexpr std::size_t maxKeys = 2;
    static constexpr std::uint8_t returnKey = 13;
    // An idle reader gives up long before this: a reader still waiting is stuck.
    static constexpr std::uint64_t stuckAfterMs = 1'000'000'000;

    explicit InputConsole(const InputLine& line) : line_(line) {}

    void schedule(ScheduledKey k) {
        if (count_ < keys_.size()) keys_[count_++] = k;
    }
    std::optional<std::uint8_t> pollKey() override {
        if (next_ < count_ && keys_[next_].afterChars <= line_.given()) return keys_[next_++].key;
        if (!line_.usedUp()) return std::nullopt;
        if (!usedUpAtMs_) usedUpAtMs_ = nowMs_;
        if (nowMs_ - *usedUpAtMs_ < returnAfterMs) return std::nullopt;
        return returnKey;
    }
    std::uint64_t waitForInput(int timeoutMs) override {
        const std::uint64_t step = timeoutMs >= 0 ? std::min<std::uint64_t>(stepMs, timeoutMs) : stepMs;
        nowMs_ += step;
        return step;
    }
    [[nodiscard]] bool stuck() const { return nowMs_ > stuckAfterMs; }

  private:
    static constexpr std::uint64_t stepMs = 5;
    static constexpr std::uint64_t returnAfterMs = 10'000;  // the start-up timeout is 8 s
    const InputLine& line_;
    std::optional<std::uint64_t> usedUpAtMs_;
    std::array<ScheduledKey, maxKeys> keys_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::uint64_t nowMs_ = 0;
};

class CountingScreen final : public protocol::PacketScreen {
  public:
    void showWarning(std::string_view) override { ++warnings; }
    void showDebugPacket(int, std::string_view, std::span<const std::uint8_t>) override {
        ++debugPackets;
    }
    void putDebugCell(int row, int column, std::uint8_t, std::uint8_t) override {
        ++cells;
        cellsInsideScreen = cellsInsideScreen && row >= 0 && row < platform::screenRows &&
                            column >= 0 && column < platform::screenColumns;
    }

    unsigned warnings = 0, debugPackets = 0, cells = 0;
    bool cellsInsideScreen = true;
};

}  // namespace fuzz
