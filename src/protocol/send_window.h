// The data of a file sent with a window: up to the agreed number of D
// packets in flight, each acknowledged on its own. A NAK names the one
// packet to send again; a timeout sends the oldest one not acknowledged
// again, and so does an acknowledgment for a packet sent after one still
// unacknowledged (that one, or its answer, was lost: no need to wait). Answers for numbers outside the window are ignored, so a late or
// forged acknowledgment never counts for a packet it does not name. The
// window slides over the acknowledged packets at its start: those are the
// packets counted as sent.
//
// While the room grows at the start of a transfer on a line that has shown
// no trouble, the characters in flight are held to what keeps the line
// busy: twice the room, or four times what the line delivers in its
// shortest round trip. More would only wait in the line's queue (on a slow
// line nearly all of a window does), and the room grows on the
// acknowledgments of what was sent: with a queue of short packets ahead,
// the longer ones the grown room allows wait behind them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/packet.h"
#include "protocol/packet_sizer.h"
#include "protocol/transfer_engine.h"

namespace protocol {

// A packet in flight is sent at most this many times; and this many waits
// in a row that bring nothing at all end the transfer, as the partner has gone.
inline constexpr std::uint8_t windowMostSends = 20;
inline constexpr std::uint8_t windowMostSilences = 5;

class SendWindow {
  public:
    SendWindow(TransferEngine& engine, PacketSizer& sizer) : e_(engine), sizer_(sizer) {}

    // What the data phase asks of the machine after a step.
    enum class Outcome : std::uint8_t {
        going,        // more to send or to be acknowledged
        endOfFile,    // every packet acknowledged and no more data (or the file interrupted)
        limit,        // a packet reached its most sends
        abort,        // a read failure, an answer of another type, or a client begun afresh
        partnerError  // an E packet, in the record
    };

    // Starts the file's data at currentSeq with the first data field waiting
    // in the encoder's output (`firstLength` characters).
    void begin(std::uint16_t firstLength);

    // Sends what the window has room for, then reads and handles one answer.
    Outcome step();

  private:
    struct Slot {
        std::vector<std::uint8_t> data;
        bool acknowledged = false;
        std::uint8_t sends = 0;
        std::uint32_t sentAt = 0;  // the order of its last sending among all sendings
        std::uint64_t firstSentMs = 0;
    };

    [[nodiscard]] std::uint16_t inFlight() const;
    // The distance of `seq` from the window's start; inside the window when below inFlight.
    [[nodiscard]] std::uint16_t offset(std::uint16_t seq) const;
    Slot& slot(std::uint16_t seq) { return slots_[seq % sequenceModulus]; }
    bool fill();
    [[nodiscard]] bool flightFull();
    [[nodiscard]] std::size_t charsInFlight() const;
    void queue(std::uint16_t length);
    bool send(std::uint16_t seq);
    std::optional<Outcome> answer();
    void acknowledge(std::uint16_t seq);
    bool sendOvertaken(std::uint16_t seq);
    void slide();

    TransferEngine& e_;
    PacketSizer& sizer_;
    std::array<Slot, sequenceModulus> slots_{};
    std::uint16_t base_ = 0;   // the oldest packet not yet acknowledged
    std::uint16_t next_ = 0;   // the number the next new packet gets
    bool noMoreData_ = false;  // the file is exhausted, or the sender stops it
    std::uint8_t silences_ = 0;
    std::uint32_t sendings_ = 0;
    std::optional<std::uint16_t> pending_;  // a data field encoded and not yet queued
    std::uint64_t startMs_ = 0;               // when the file's data began
    std::uint64_t deliveredChars_ = 0;        // the data acknowledged since then
    std::optional<std::uint64_t> leastRoundTripMs_;  // of packets answered at their first sending
};

}  // namespace protocol
