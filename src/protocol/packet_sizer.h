// The length of the data packets a sender makes, and the number it keeps in
// flight, adapted to the line: the length halved after damage, a NAK or a
// timeout, the number after a timeout, and both grown again over a run of
// clean acknowledgments. A sender may always send less than the partner
// takes, so this serves every partner. Plain packets start at their full
// length, so a clean line sees every one at it; long packets start at the
// plain length and grow to theirs.
//
// A packet already sent keeps its length when it is sent again, and has a
// limited number of sendings: it must not be much longer than what the line
// lately carried whole. So the room grows only to an eighth of the
// characters the run of clean acknowledgments carried since the last
// trouble: a packet of n characters goes out only after 8n came through
// without a fault. Every clean packet counts by its length: with a window,
// the acknowledgments right after the room grew are of the shorter packets
// sent before, and they count for what they carried, no more. Counting
// characters rather than packets lets a clean line reach the full length
// after a few times its characters, while on a noisy one the room stays
// near what a run between two faults carries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace protocol {

class PacketSizer {
  public:
    // A packet goes out only after this many times its length came through clean in a row.
    static constexpr std::size_t evidence = 8;
    // Clean acknowledgments, with no timeout between, after which the window grows by one.
    static constexpr unsigned cleanRun = 8;
    // The room is never halved below this (or the most, when that is less).
    static constexpr std::size_t leastRoom = 20;
    // Nor the window below this: with a few packets in flight a lost one is
    // noticed by the gap when the next arrives, not by a timeout.
    static constexpr std::uint8_t leastWindow = 4;

    // A new transfer: the full window, and the room at `startRoom` (at most the full room).
    void begin(std::size_t mostRoom, std::size_t startRoom, std::uint8_t mostWindow) {
        mostRoom_ = std::max<std::size_t>(mostRoom, 1);
        mostWindow_ = std::max<std::uint8_t>(mostWindow, 1);
        room_ = std::clamp<std::size_t>(startRoom, 1, mostRoom_);
        window_ = mostWindow_;
        cleanAcks_ = 0;
        cleanChars_ = 0;
        troubleSeen_ = false;
    }
    // Damage, a NAK or a timeout: shorter packets. A timeout (nothing came
    // at all) halves the window too, and its run of clean acknowledgments
    // starts again. Damage does neither: on a noisy line the packets sent
    // after one that was lost are what bring its loss to light (their
    // acknowledgments), so a small window would stall on each loss until
    // the timeout; and were damage to break the window's run, a line a
    // little noisier would keep it small for the rest of the transfer.
    void trouble(bool timeout) {
        room_ = std::max(std::min(leastRoom, mostRoom_), room_ / 2);
        if (timeout) {
            window_ = std::max(std::min(leastWindow, mostWindow_),
                               static_cast<std::uint8_t>(window_ / 2));
            cleanAcks_ = 0;
        }
        cleanChars_ = 0;
        troubleSeen_ = true;
    }
    // A packet of `length` characters acknowledged at its first sending.
    void clean(std::size_t length) {
        cleanChars_ += length;
        room_ = std::max(room_, std::min(mostRoom_, cleanChars_ / evidence));
        if (++cleanAcks_ < cleanRun) return;
        cleanAcks_ = 0;
        window_ = std::min<std::uint8_t>(mostWindow_, static_cast<std::uint8_t>(window_ + 1));
    }

    [[nodiscard]] std::size_t room() const { return room_; }
    [[nodiscard]] std::uint8_t window() const { return window_; }
    // The start of a transfer on a line that has shown no trouble yet, the
    // room not yet at its most.
    [[nodiscard]] bool growing() const { return !troubleSeen_ && room_ < mostRoom_; }

  private:
    std::size_t mostRoom_ = 1;
    std::size_t room_ = 1;
    std::uint8_t mostWindow_ = 1;
    std::uint8_t window_ = 1;
    unsigned cleanAcks_ = 0;  // since the window last grew or the last timeout
    std::size_t cleanChars_ = 0;  // carried by the clean acknowledgments since the last trouble
    bool troubleSeen_ = false;
};

}  // namespace protocol
