// In-memory seams of the packet layer: a line and a keyboard whose input is
// scheduled on a stepped clock, and a screen that records what it was asked
// to show. Nothing sleeps: each idle wait moves the clock on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/packet_seams.h"

namespace protocol::testing {

struct Timed {
    std::uint64_t atMs;
    std::uint8_t value;
};

struct FakeClock {
    std::uint64_t nowMs = 0;
};

// Takes the front of `queue` once its time has come.
inline std::optional<std::uint8_t> takeDue(std::deque<Timed>& queue, const FakeClock& clock) {
    if (queue.empty() || queue.front().atMs > clock.nowMs) return std::nullopt;
    const std::uint8_t v = queue.front().value;
    queue.pop_front();
    return v;
}

class FakeLine final : public PacketLine {
  public:
    explicit FakeLine(const FakeClock& clock) : clock_(clock) {}

    void flushInput() override {
        while (takeDue(incoming, clock_)) {
        }
    }
    bool writeChar(std::uint8_t c) override {
        if (acceptLimit && sent.size() >= *acceptLimit) return false;
        sent.push_back(c);
        return true;
    }
    std::optional<std::uint8_t> readChar() override { return takeDue(incoming, clock_); }
    // With showsWaiting, the characters due are shown as one run, as the
    // serial driver shows its ring.
    std::span<const std::uint8_t> peekChars() override {
        shown_.clear();
        for (auto t = incoming.begin();
             showsWaiting && t != incoming.end() && t->atMs <= clock_.nowMs; ++t)
            shown_.push_back(t->value);
        return shown_;
    }
    void consumeChars(std::size_t n) override {
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(n, incoming.size())));
    }
    bool gone() override { return goneAtMs && clock_.nowMs >= *goneAtMs; }

    bool showsWaiting = false;
    std::deque<Timed> incoming;
    std::optional<std::uint64_t> goneAtMs;  // the line goes away then
    std::string sent;
    std::optional<std::size_t> acceptLimit;  // the port refuses characters beyond this many

  private:
    const FakeClock& clock_;
    std::vector<std::uint8_t> shown_;
};

class FakeConsole final : public PacketConsole {
  public:
    explicit FakeConsole(FakeClock& clock) : clock_(clock) {}

    std::optional<std::uint8_t> pollKey() override { return takeDue(keys, clock_); }
    // Moves the clock on by a step, or by the whole timeout when that is shorter.
    std::uint64_t waitForInput(int timeoutMs) override {
        const std::uint64_t step = timeoutMs >= 0 ? std::min<std::uint64_t>(stepMs, timeoutMs) : stepMs;
        clock_.nowMs += step;
        ++waits;
        // A reader that would wait for ever fails the test instead of hanging it.
        if (clock_.nowMs > giveUpMs) throw std::runtime_error("reader never returned");
        return step;
    }

    std::deque<Timed> keys;
    std::uint64_t stepMs = 5;
    unsigned waits = 0;
    std::uint64_t giveUpMs = 10'000'000;

  private:
    FakeClock& clock_;
};

struct Cell {
    int row, column;
    std::uint8_t ch, attr;
    bool operator==(const Cell&) const = default;
};

class FakeScreen final : public PacketScreen {
  public:
    void showWarning(std::string_view text) override { warnings.emplace_back(text); }
    void showDebugPacket(int row, std::string_view label,
                         std::span<const std::uint8_t> chars) override {
        debugPackets.push_back(std::to_string(row) + ":" + std::string(label) +
                               std::string(chars.begin(), chars.end()));
    }
    void putDebugCell(int row, int column, std::uint8_t ch, std::uint8_t attr) override {
        cells.push_back({row, column, ch, attr});
    }

    std::vector<std::string> warnings;
    std::vector<std::string> debugPackets;
    std::vector<Cell> cells;
};

}  // namespace protocol::testing
