// What the fault relay does to the bytes of one direction, without any I/O:
// FaultInjector drops, corrupts and repeats single bytes and whole packets
// with a seeded generator, and LinePacer says how many bytes a line of a
// given speed has carried by a given time. Both are plain values, so that a
// test can push bytes and times in and look at what comes out.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/block_check.h"

namespace fault_relay {

enum class Fault : std::size_t {
    byteDrop,
    byteCorrupt,
    byteDuplicate,
    packetDrop,
    packetDuplicate,
};
inline constexpr std::size_t faultKinds = 5;

// The names the relay's log and options use.
constexpr std::string_view faultName(Fault f) {
    // clang-format off
    switch (f) {
        case Fault::byteDrop: return "byte-drop";
        case Fault::byteCorrupt: return "byte-corrupt";
        case Fault::byteDuplicate: return "byte-duplicate";
        case Fault::packetDrop: return "packet-drop";
        case Fault::packetDuplicate: return "packet-duplicate";
    }
    // clang-format on
    return "";
}

// Chances per byte (the first three) and per packet (the last two), each
// 0..1, indexed by Fault. The byte chances together and the packet chances
// together are at most 1: one draw decides among them.
using FaultRates = std::array<double, faultKinds>;

struct FaultCounts {
    std::uint64_t bytesIn = 0;
    std::uint64_t packets = 0;  // packets seen in the input, whatever was done to them
    // Acknowledgments without data under the one-character check (mark, LEN
    // "#", SEQ, "Y", check, end of line), as they came: they show that a
    // side answered under that check.
    std::uint64_t oneCharCheckAcks = 0;
    // The same under the 16-bit CRC (LEN "%") and under the 32-bit one (LEN
    // "("), whose checks match: a packet of a shorter check with as many
    // data characters has the same LEN.
    std::uint64_t crc16Acks = 0;
    std::uint64_t crc32Acks = 0;
    std::array<std::uint64_t, faultKinds> made{};

    [[nodiscard]] std::uint64_t total() const {
        std::uint64_t sum = 0;
        for (const std::uint64_t n : made) sum += n;
        return sum;
    }
};

// The generator, and the two draws made of it. Written out rather than taken
// from the standard distributions, whose results differ between libraries:
// a seed gives the same faults wherever the relay is built.
class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    // Uniform in [0, 1), from the top 53 bits of one draw.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // Uniform enough in [0, n), n > 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }

  private:
    std::mt19937_64 engine_;
};

// One direction of the line. A packet runs from the start-of-packet
// character to the end-of-line character, both compared on their low seven
// bits so that a parity bit does not hide them (inside a packet every other
// character is printable, so no data byte looks like either). Whole-packet
// faults are decided at the mark, on the bytes as they came; the byte faults
// then act on every byte that goes out, the second copy of a repeated packet
// included.
class FaultInjector {
  public:
    // A packet that has not ended after this many bytes ends there: bytes
    // that merely contain a mark are not held back for ever.
    static constexpr std::size_t longestPacket = 256;

    // The first `sparedPackets` packets, and what comes before the first
    // mark, pass untouched: a clean parameter exchange.
    FaultInjector(const FaultRates& rates, std::uint8_t mark, std::uint8_t eol, std::uint64_t seed,
                  std::uint64_t sparedPackets = 0)
        : rates_(rates),
          mark_(mark & 0x7F),
          eol_(eol & 0x7F),
          spared_(sparedPackets),
          random_(seed) {}

    // Appends to `out` what the line delivers for `in`. A packet to repeat is
    // held until it is complete, across calls.
    void pass(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
        for (const std::uint8_t b : in) take(b, out);
    }

    [[nodiscard]] const FaultCounts& counts() const { return counts_; }

  private:
    enum class Fate : std::uint8_t { none, spare, pass, drop, repeat };

    void take(std::uint8_t b, std::vector<std::uint8_t>& out) {
        ++counts_.bytesIn;
        if ((b & 0x7F) == mark_) {
            endPacket(out);
            startPacket();
        }
        // clang-format off
        switch (fate_) {
            case Fate::none: outsidePacket(b, out); return;
            case Fate::spare: out.push_back(b); break;
            case Fate::pass: emit(b, out); break;
            case Fate::drop: break;
            case Fate::repeat: held_.push_back(b); break;
        }
        // clang-format on
        noteAck(b);
        if (++packetLength_ == longestPacket || (b & 0x7F) == eol_) endPacket(out);
    }

    // A byte outside any packet: untouched until the spared packets have passed.
    void outsidePacket(std::uint8_t b, std::vector<std::uint8_t>& out) {
        if (spared_ > 0) {
            out.push_back(b);
        } else {
            emit(b, out);
        }
    }

    // Looks at the packet's characters as they came, by position.
    void noteAck(std::uint8_t b) {
        constexpr std::array<char, 6> pattern = {0, '#', 0, 'Y', 0, 0};  // 0: any
        const std::uint8_t c = b & 0x7F;
        if (packetLength_ < pattern.size() && pattern[packetLength_] != 0 &&
            c != pattern[packetLength_])
            bareAck_ = false;
        if (packetLength_ == pattern.size() - 1 && bareAck_ && c == eol_)
            ++counts_.oneCharCheckAcks;
        noteCrcAck(c);
    }

    // A bare acknowledgment under either CRC: MARK, LEN, SEQ, "Y", the
    // check of LEN through "Y", EOL where LEN puts it.
    void noteCrcAck(std::uint8_t c) {
        if (c == eol_ && packetLength_ > ackHeader) {
            countCrcAck(packetLength_ - ackHeader);
        } else if (packetLength_ < ack_.size()) {
            ack_[packetLength_] = c;
        }
    }

    void countCrcAck(std::size_t checkLength) {
        std::uint8_t type = 0;
        if (checkLength == 3) type = 3;
        if (checkLength == protocol::longCheckLength) type = protocol::longCheckType;
        if (type == 0 || ack_[3] != 'Y' ||
            ack_[1] != protocol::tochar(static_cast<std::uint8_t>(2 + checkLength)))
            return;
        const std::span<const std::uint8_t> a(ack_);
        if (protocol::checkValue(a.subspan(ackHeader, checkLength), type) !=
            protocol::blockCheckValue(a.subspan(1, ackHeader - 1), type))
            return;
        ++(type == 3 ? counts_.crc16Acks : counts_.crc32Acks);
    }

    void startPacket() {
        ++counts_.packets;
        packetLength_ = 0;
        bareAck_ = true;
        if (spared_ > 0) {
            --spared_;
            fate_ = Fate::spare;
            return;
        }
        const double r = random_.unit();
        if (r < rate(Fault::packetDrop)) {
            fate_ = Fate::drop;
        } else if (r < rate(Fault::packetDrop) + rate(Fault::packetDuplicate)) {
            fate_ = Fate::repeat;
        } else {
            fate_ = Fate::pass;
        }
    }

    void endPacket(std::vector<std::uint8_t>& out) {
        if (fate_ == Fate::drop) count(Fault::packetDrop);
        if (fate_ == Fate::repeat) {
            count(Fault::packetDuplicate);
            for (int copy = 0; copy < 2; ++copy)
                for (const std::uint8_t b : held_) emit(b, out);
            held_.clear();
        }
        fate_ = Fate::none;
    }

    // One byte onto the line, through the byte faults.
    void emit(std::uint8_t b, std::vector<std::uint8_t>& out) {
        const double r = random_.unit();
        double bound = rate(Fault::byteDrop);
        if (r < bound) {
            count(Fault::byteDrop);
            return;
        }
        if (r < (bound += rate(Fault::byteCorrupt))) {
            count(Fault::byteCorrupt);
            out.push_back(corrupted(b));
            return;
        }
        out.push_back(b);
        if (r < bound + rate(Fault::byteDuplicate)) {
            count(Fault::byteDuplicate);
            out.push_back(b);
        }
    }

    // Half the time one bit flipped, else any other byte.
    std::uint8_t corrupted(std::uint8_t b) {
        const std::uint32_t change =
            random_.below(2) == 0 ? 1u << random_.below(8) : 1 + random_.below(255);
        return static_cast<std::uint8_t>(b ^ change);
    }

    double rate(Fault f) const { return rates_[static_cast<std::size_t>(f)]; }
    void count(Fault f) { ++counts_.made[static_cast<std::size_t>(f)]; }

    FaultRates rates_;
    std::uint8_t mark_;
    std::uint8_t eol_;
    std::uint64_t spared_;
    SeededRandom random_;
    FaultCounts counts_;
    Fate fate_ = Fate::none;
    std::size_t packetLength_ = 0;
    bool bareAck_ = false;
    // The first characters of the packet, up to a bare acknowledgment's
    // longest (MARK, LEN, SEQ, TYPE and six check characters).
    static constexpr std::size_t ackHeader = 4;
    std::array<std::uint8_t, ackHeader + protocol::longCheckLength> ack_{};
    std::vector<std::uint8_t> held_;
};

// A line of `bitsPerSecond` (ten bits a byte; 0: unpaced) carrying bytes back
// to back. A byte is released when its last bit has arrived. A line that
// fell idle gives no credit for the idle time: bytes arriving at an idle
// line start at their arrival. Times are durations since any fixed start.
class LinePacer {
  public:
    using Duration = std::chrono::nanoseconds;

    explicit LinePacer(std::uint32_t bitsPerSecond)
        : byteTime_(bitsPerSecond == 0 ? Duration::zero()
                                       : Duration(std::chrono::seconds(10)) / bitsPerSecond) {}

    [[nodiscard]] bool paced() const { return byteTime_ > Duration::zero(); }

    // Bytes arrive at `now` while none is waiting.
    void arrived(Duration now) { nextStart_ = std::max(nextStart_, now); }

    // How many of `waiting` bytes the line has carried by `now`.
    [[nodiscard]] std::size_t allowance(Duration now, std::size_t waiting) const {
        if (!paced()) return waiting;
        if (now < nextStart_ + byteTime_) return 0;
        const auto done = static_cast<std::size_t>((now - nextStart_) / byteTime_);
        return std::min(done, waiting);
    }

    // `n` bytes were released.
    void sent(std::size_t n) { nextStart_ += timeFor(n); }

    // How long the line takes to carry `n` bytes.
    [[nodiscard]] Duration timeFor(std::size_t n) const {
        return byteTime_ * static_cast<Duration::rep>(n);
    }

    // How long from `now` until the next byte has arrived; zero when it has.
    [[nodiscard]] Duration untilNext(Duration now) const {
        const Duration due = nextStart_ + byteTime_;
        return due > now ? due - now : Duration::zero();
    }

  private:
    Duration byteTime_;
    Duration nextStart_{};
};

// One way of a line that takes `delay` to cross: a byte that came in at t is
// due at t + delay, in the order the bytes came. Counts are of the bytes
// not yet taken, oldest first.
class LineDelay {
  public:
    using Duration = std::chrono::nanoseconds;

    explicit LineDelay(Duration delay) : delay_(delay) {}

    [[nodiscard]] Duration delay() const { return delay_; }

    // `n` bytes came in at `now`.
    void arrived(Duration now, std::size_t n) {
        if (n == 0) return;
        received_ += n;
        arrivals_.push_back({received_, now});
    }

    // How many bytes are due by `now`.
    [[nodiscard]] std::size_t due(Duration now) const {
        std::uint64_t dueEnd = taken_;
        for (const Arrival& a : arrivals_) {
            if (a.at + delay_ > now) break;
            dueEnd = a.end;
        }
        return static_cast<std::size_t>(dueEnd - taken_);
    }

    // `n` due bytes were taken.
    void taken(std::size_t n) {
        taken_ += n;
        while (!arrivals_.empty() && arrivals_.front().end <= taken_) arrivals_.pop_front();
    }

    // How long from `now` until the next byte not yet due is; nullopt when none waits.
    [[nodiscard]] std::optional<Duration> untilDue(Duration now) const {
        for (const Arrival& a : arrivals_)
            if (a.at + delay_ > now) return a.at + delay_ - now;
        return std::nullopt;
    }

  private:
    struct Arrival {
        std::uint64_t end;  // the count of bytes received with this arrival's last
        Duration at;
    };
    Duration delay_;
    std::deque<Arrival> arrivals_;
    std::uint64_t received_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace fault_relay
