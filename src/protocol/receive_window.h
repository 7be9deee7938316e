// The data of a file received with a window: D packets may come in any
// order within the window; each is acknowledged on its own and kept until
// those before it are in, then written in order. A gap is asked for at once
// with a NAK for each packet missing before the one that came; a failed read
// asks for the oldest missing one. A packet of the window before (its
// acknowledgment was lost) is acknowledged again; a number outside both is
// not answered. With fewer than half the 64 numbers in a window, the two
// windows never share a number.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/packet.h"
#include "protocol/transfer_engine.h"

namespace protocol {

class ReceiveWindow {
  public:
    explicit ReceiveWindow(TransferEngine& engine) : e_(engine) {}

    // Starts the file's data: the next packet expected is currentSeq.
    void begin();

    // What a D packet in the record did.
    enum class Taken : std::uint8_t { stored, repeated, outside };
    // Keeps or acknowledges again the D packet in the record (not decoded),
    // answers it, and writes what is now in order; `written` false means
    // the output failed.
    Taken take(bool& written);
    // Whether the packet numbered `seq` (not a D) is of the window before.
    [[nodiscard]] bool ofWindowBefore(std::uint16_t seq) const;
    // True when nothing is held out of order: an end of file numbered
    // currentSeq may be taken.
    [[nodiscard]] bool empty() const { return held_ == 0; }
    // Sends a NAK for the oldest packet missing; when `again` is false,
    // only if none has gone for it, or the copy asked for is overdue.
    void nakOldest(bool again = true);

  private:
    struct Slot {
        std::vector<std::uint8_t> data;
        bool held = false;
        bool asked = false;  // a NAK has gone for it since the window reached it
    };
    [[nodiscard]] std::uint16_t offset(std::uint16_t seq) const;
    Slot& slot(std::uint16_t seq) { return slots_[seq % sequenceModulus]; }
    bool deliver();
    void askGapBefore(std::uint16_t seq);
    [[nodiscard]] unsigned spanHeld() const;
    void acknowledge(std::uint16_t seq);
    void nak(std::uint16_t seq);

    TransferEngine& e_;
    std::array<Slot, sequenceModulus> slots_{};
    unsigned held_ = 0;
    unsigned readsSinceAsked_ = 0;  // packets read since the oldest missing was asked for
};

}  // namespace protocol
