#include "protocol/send_window.h"

#include <algorithm>

#include "transfer/decoder.h"

namespace protocol {

void SendWindow::begin(std::uint16_t firstLength) {
    base_ = e_.counters.currentSeq;
    next_ = base_;
    noMoreData_ = false;
    silences_ = 0;
    pending_ = firstLength;
    startMs_ = e_.platform.monotonicMs();
    deliveredChars_ = 0;
    leastRoundTripMs_.reset();
    for (Slot& s : slots_) {
        s.acknowledged = false;
        s.sends = 0;
    }
}

std::uint16_t SendWindow::inFlight() const {
    return static_cast<std::uint16_t>((next_ + sequenceModulus - base_) % sequenceModulus);
}

std::uint16_t SendWindow::offset(std::uint16_t seq) const {
    return static_cast<std::uint16_t>((seq + sequenceModulus - base_) % sequenceModulus);
}

SendWindow::Outcome SendWindow::step() {
    if (e_.layer.pollKeys()) {
        // Return: the oldest packet not acknowledged goes again, as on a timeout.
        e_.countRetry();
        if (inFlight() != 0 && !send(base_)) e_.countRetry();
    }
    if (e_.layer.transferState == TransferState::abort) return Outcome::abort;
    // Ctrl-X or Ctrl-Z (here, or asked by the receiver): no new packets; those in flight end.
    if (e_.layer.interruptRequest != InterruptRequest::none) noMoreData_ = true;
    if (!fill()) return Outcome::abort;
    if (inFlight() == 0 && noMoreData_) return Outcome::endOfFile;
    if (const auto outcome = answer()) return *outcome;
    slide();
    return Outcome::going;
}

// Queues and sends new packets while the window has room.
bool SendWindow::fill() {
    while (!noMoreData_ && inFlight() < sizer_.window() && !flightFull()) {
        if (!pending_) {
            const transfer::EncodedData next =
                transfer::nextFileData(e_.encoder, e_.settings, e_.file, sizer_.room());
            if (next.status == transfer::DataStatus::readFailure) return false;
            if (next.status == transfer::DataStatus::noData) {
                noMoreData_ = true;
                break;
            }
            pending_ = next.length;
        }
        queue(*pending_);
        pending_.reset();
        const std::uint16_t seq = next_;
        next_ = nextSeq(next_);
        if (!send(seq)) e_.countRetry();  // a refused character: sent again on a timeout
        if (e_.layer.transferState == TransferState::abort) return true;
    }
    return true;
}

bool SendWindow::flightFull() {
    if (!sizer_.growing() || !leastRoundTripMs_) return false;
    const std::uint64_t elapsedMs = std::max<std::uint64_t>(1, e_.platform.monotonicMs() - startMs_);
    const std::uint64_t perRoundTrip = deliveredChars_ * *leastRoundTripMs_ / elapsedMs;
    return charsInFlight() >= std::max<std::uint64_t>(2 * sizer_.room(), 4 * perRoundTrip);
}

std::size_t SendWindow::charsInFlight() const {
    std::size_t chars = 0;
    for (std::uint16_t s = base_; s != next_; s = nextSeq(s)) {
        const Slot& sent = slots_[s % sequenceModulus];
        if (!sent.acknowledged) chars += sent.data.size();
    }
    return chars;
}

void SendWindow::queue(std::uint16_t length) {
    Slot& s = slot(next_);
    s.data.assign(e_.encoder.output.begin(), e_.encoder.output.begin() + length);
    s.acknowledged = false;
    s.sends = 0;
}

bool SendWindow::send(std::uint16_t seq) {
    Slot& s = slot(seq);
    ++s.sends;
    s.sentAt = ++sendings_;
    if (s.sends == 1) s.firstSentMs = e_.platform.monotonicMs();
    Packet& p = e_.layer.packet;
    std::copy(s.data.begin(), s.data.end(), p.data.begin());
    p.data[s.data.size()] = 0;
    p.dataLength = static_cast<std::uint16_t>(s.data.size());
    p.seq = seq;
    return e_.layer.Spack('D');
}

std::optional<SendWindow::Outcome> SendWindow::answer() {
    Packet& p = e_.layer.packet;
    std::uint16_t again = base_;  // what a timeout or damage sends again
    bool read = e_.layer.Rpack();
    silences_ = e_.layer.nothingCame ? static_cast<std::uint8_t>(silences_ + 1) : 0;
    // Another type than an answer's is a damaged packet that passed the
    // one-character check an S is read with: taken as damage.
    if (read && p.type != 'Y' && p.type != 'N' && p.type != 'E') read = false;
    if (!read && e_.clientBeganAfresh()) return Outcome::abort;
    if (read) {
        transfer::decodePacketInPlace(e_.settings.transfer, p);
        switch (p.type) {
            case 'Y':
                if (offset(p.seq) < inFlight()) {
                    acknowledge(p.seq);
                    if (!sendOvertaken(p.seq)) return Outcome::limit;
                }
                // The receiver asks to stop this file ("X") or the batch ("Z").
                if (p.dataLength == 1 && (p.data[0] == 'X' || p.data[0] == 'Z')) {
                    e_.layer.interruptRequest = static_cast<InterruptRequest>(p.data[0]);
                    noMoreData_ = true;
                }
                return std::nullopt;
            case 'N':
                e_.addRetry();
                sizer_.trouble(false);
                // A NAK for the number after the window: everything in it arrived.
                if (p.seq == next_) {
                    for (std::uint16_t s = base_; s != next_; s = nextSeq(s)) acknowledge(s);
                    return std::nullopt;
                }
                if (offset(p.seq) >= inFlight() || slot(p.seq).acknowledged) return std::nullopt;
                again = p.seq;
                break;
            default:  // E
                return Outcome::partnerError;
        }
    } else {
        if (e_.layer.transferState == TransferState::abort) return Outcome::abort;
        e_.countRetry();
        sizer_.trouble(e_.layer.nothingCame);
        if (silences_ >= windowMostSilences) return Outcome::limit;
        if (inFlight() == 0) return std::nullopt;
    }
    if (slot(again).sends >= windowMostSends) return Outcome::limit;
    if (!send(again)) e_.countRetry();
    return std::nullopt;
}

void SendWindow::acknowledge(std::uint16_t seq) {
    Slot& s = slot(seq);
    if (s.acknowledged) return;
    s.acknowledged = true;
    deliveredChars_ += s.data.size();
    if (s.sends != 1) return;
    sizer_.clean(s.data.size());
    const std::uint64_t roundTripMs = e_.platform.monotonicMs() - s.firstSentMs;
    leastRoundTripMs_ = std::min(leastRoundTripMs_.value_or(roundTripMs), roundTripMs);
}

// Sends again each packet before `seq` not acknowledged whose last sending
// came before that of `seq`. False when one has reached its most sends.
bool SendWindow::sendOvertaken(std::uint16_t seq) {
    const std::uint32_t answeredAt = slot(seq).sentAt;
    for (std::uint16_t s = base_; s != seq; s = nextSeq(s)) {
        Slot& earlier = slot(s);
        if (earlier.acknowledged || earlier.sentAt > answeredAt) continue;
        if (earlier.sends >= windowMostSends) return false;
        e_.countRetry();
        if (!send(s)) e_.countRetry();
    }
    return true;
}

void SendWindow::slide() {
    TransferCounters& c = e_.counters;
    while (inFlight() != 0 && slot(base_).acknowledged) {
        base_ = nextSeq(base_);
        ++c.packetCount;
    }
    c.currentSeq = base_;
    c.tries = 0;
}

}  // namespace protocol
