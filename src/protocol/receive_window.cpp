#include "protocol/receive_window.h"

#include <algorithm>

#include "transfer/decoder.h"
#include "transfer/encoder.h"

namespace protocol {

void ReceiveWindow::begin() {
    for (Slot& s : slots_) {
        s.held = false;
        s.asked = false;
    }
    held_ = 0;
    readsSinceAsked_ = 0;
}

std::uint16_t ReceiveWindow::offset(std::uint16_t seq) const {
    return static_cast<std::uint16_t>((seq + sequenceModulus - e_.counters.currentSeq) %
                                      sequenceModulus);
}

bool ReceiveWindow::ofWindowBefore(std::uint16_t seq) const {
    const std::uint16_t behind = static_cast<std::uint16_t>(sequenceModulus - offset(seq));
    return behind >= 1 && behind <= e_.settings.transfer.windowSize;
}

ReceiveWindow::Taken ReceiveWindow::take(bool& written) {
    written = true;
    const Packet& p = e_.layer.packet;
    const std::uint16_t seq = p.seq;
    if (offset(seq) >= e_.settings.transfer.windowSize) {
        if (!ofWindowBefore(seq)) return Taken::outside;
        // Its acknowledgment was lost: acknowledged again.
        acknowledge(seq);
        return Taken::repeated;
    }
    ++readsSinceAsked_;
    Slot& s = slot(seq);
    const bool fresh = !s.held;
    if (fresh) {
        const auto data = packetData(p);
        s.data.assign(data.begin(), data.end());
        s.held = true;
        ++held_;
    }
    acknowledge(seq);
    askGapBefore(seq);
    written = deliver();
    return fresh ? Taken::stored : Taken::repeated;
}

// Writes the packets now in order at the start of the window and moves it on.
bool ReceiveWindow::deliver() {
    TransferCounters& c = e_.counters;
    const settings::SettingsRecord& settings = e_.settings;
    while (slot(c.currentSeq).held) {
        Slot& s = slot(c.currentSeq);
        // A cancelled file is not written on while incomplete files are discarded.
        const bool keep =
            e_.layer.interruptRequest == InterruptRequest::none || !settings.discardIncomplete;
        if (keep && !transfer::decodeData(settings.transfer, s.data, e_.file)) return false;
        s.held = false;
        s.asked = false;
        readsSinceAsked_ = 0;
        --held_;
        c.currentSeq = nextSeq(c.currentSeq);
        ++c.packetCount;
        c.previousTries = 0;
        c.tries = 0;
    }
    return true;
}

// A NAK for each packet missing before `seq` that has not been asked for yet.
void ReceiveWindow::askGapBefore(std::uint16_t seq) {
    for (std::uint16_t s = e_.counters.currentSeq; s != seq; s = nextSeq(s)) {
        Slot& missing = slot(s);
        if (missing.held || missing.asked) continue;
        missing.asked = true;
        nak(s);
    }
}

void ReceiveWindow::nakOldest(bool again) {
    Slot& oldest = slot(e_.counters.currentSeq);
    // The copy asked for comes behind the packets already in flight: until
    // as many have been read, it may still be on its way.
    if (oldest.asked && !again && ++readsSinceAsked_ < std::max(2U, spanHeld())) return;
    oldest.asked = true;
    readsSinceAsked_ = 0;
    nak(e_.counters.currentSeq);
}

// The packets from the next expected to the furthest one kept.
unsigned ReceiveWindow::spanHeld() const {
    unsigned span = 0;
    for (std::uint16_t at = 0; at < e_.settings.transfer.windowSize; ++at)
        if (slots_[(e_.counters.currentSeq + at) % sequenceModulus].held) span = at + 1U;
    return span;
}

// An answer that cannot be sent does not end the transfer here: the packets
// already on the line are read on, since an E packet may be among them,
// and a line that has gone ends it by its silence.
void ReceiveWindow::acknowledge(std::uint16_t seq) {
    Packet& p = e_.layer.packet;
    const InterruptRequest request = e_.layer.interruptRequest;
    // The answer asks the sender to stop the file ("X") or the batch ("Z").
    if (request == InterruptRequest::cancelFile || request == InterruptRequest::cancelBatch) {
        const auto letter = static_cast<std::uint8_t>(request);
        e_.putEncodedText(std::span<const std::uint8_t>(&letter, 1));
    } else {
        p.dataLength = 0;
        p.data[0] = 0;
    }
    p.seq = seq;
    static_cast<void>(e_.layer.Spack('Y'));
}

void ReceiveWindow::nak(std::uint16_t seq) {
    Packet& p = e_.layer.packet;
    p.seq = seq;
    p.dataLength = 0;
    p.data[0] = 0;
    static_cast<void>(e_.layer.Spack('N'));
}

}  // namespace protocol
