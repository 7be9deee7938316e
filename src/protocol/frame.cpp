#include "protocol/frame.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "platform/byte_scan.h"
#include "protocol/block_check.h"

namespace protocol {

// ---- Outgoing ----

bool fitsInFrame(std::size_t dataLength, std::uint8_t checkType) {
    return checkType >= 1 && checkType <= longCheckType &&
           dataLength + 2 + checkLength(checkType) <= maxLenValue;
}

namespace {

// LEN, SEQ, TYPE and, in a long packet, its length digits and header check.
std::size_t putHeader(std::size_t dataLength, std::uint8_t seq, std::uint8_t type,
                      std::uint8_t checkType, bool isLong, std::span<std::uint8_t> out) {
    std::size_t n = 0;
    if (!isLong) {
        out[n++] = tochar(static_cast<std::uint8_t>(dataLength + 2 + checkLength(checkType)));
        out[n++] = tochar(seq);
        out[n++] = type;
        return n;
    }
    const std::size_t length = dataLength + checkLength(checkType);
    out[n++] = tochar(longLenValue);
    out[n++] = tochar(seq);
    out[n++] = type;
    out[n++] = tochar(static_cast<std::uint8_t>(length / longLengthBase));
    out[n++] = tochar(static_cast<std::uint8_t>(length % longLengthBase));
    out[n] = tochar(checksum1(out.first(n)));
    return n + 1;
}

// How many characters follow a long packet's header check, as its header
// says: `line` from the mark, holding at least the header (MARK through the
// header check). nullopt when the header check does not match or a length
// digit is out of range: the length is trusted only once the check vouches
// for it.
std::optional<std::size_t> longPacketCount(std::span<const std::uint8_t> line) {
    const auto header = line.subspan(1, longHeaderLength - 2);  // LEN through the second digit
    if (unchar(line[longHeaderLength - 1]) != checksum1(header)) return std::nullopt;
    const int high = unchar(line[4]);
    const int low = unchar(line[5]);
    if (high < 0 || low < 0 || high >= static_cast<int>(longLengthBase) ||
        low >= static_cast<int>(longLengthBase))
        return std::nullopt;
    return static_cast<std::size_t>(high) * longLengthBase + static_cast<std::size_t>(low);
}

}  // namespace

bool fitsInLongFrame(std::size_t dataLength, std::uint16_t longLength, std::uint8_t checkType) {
    return dataLength + checkLength(checkType) <= std::min<std::size_t>(longLength, maxLongPacket);
}

std::size_t buildFrame(std::span<const std::uint8_t> data, std::uint8_t seq, std::uint8_t type,
                       const OutgoingFraming& framing, std::span<std::uint8_t, frameCapacity> out) {
    const bool holdsEol = framing.countedLong &&
                          std::find(data.begin(), data.end(), framing.eol) != data.end();
    const std::uint8_t plainCheck = checkTypeInForce(framing.checkType, framing.longCheck);
    const std::uint8_t longCheck = longPacketCheckType(framing.longCheck);
    const bool plain = fitsInFrame(data.size(), plainCheck) && !holdsEol;
    if (!plain && !fitsInLongFrame(data.size(), framing.longLength, longCheck)) return 0;
    assert(seq < sequenceModulus);
    const std::uint8_t checkType = plain ? plainCheck : longCheck;
    std::size_t n = 0;
    out[n++] = framing.mark;
    n += putHeader(data.size(), seq, type, checkType, !plain, std::span<std::uint8_t>(out).subspan(n));
    n = static_cast<std::size_t>(std::copy(data.begin(), data.end(), out.begin() + n) -
                                 out.begin());
    // The check covers LEN through the last data character: the mark is left out.
    const CheckChars check =
        blockCheck(std::span<const std::uint8_t>(out).subspan(1, n - 1), checkType);
    for (std::size_t i = 0; i < check.length; ++i) out[n++] = check.chars[i];
    out[n++] = framing.eol;
    return n;
}

// ---- Incoming: the line ----

void LineCollector::reset(const IncomingFraming& framing) {
    framing_ = framing;
    phase_ = Phase::seekMark;
    length_ = 0;
    counted_ = 0;
}

void LineCollector::restartAt(std::uint8_t c) {
    buffer_[0] = c;
    length_ = 1;
    counted_ = 0;
    phase_ = Phase::collect;
}

// The length of the whole line (mark through EOL) a long packet's header
// gives, once its check matches and the length is one the line can hold; 0
// otherwise, and the EOL then ends the line as in any other packet.
std::size_t LineCollector::countedLength() const {
    if (unchar(buffer_[1]) != longLenValue) return 0;
    const auto count = longPacketCount(buffer_);
    if (!count) return 0;
    const std::size_t line = longHeaderLength + *count + 1;
    return line <= buffer_.size() ? line : 0;
}

bool LineCollector::push(std::uint8_t c) {
    switch (phase_) {
        case Phase::seekMark:
            if (c == framing_.mark) restartAt(c);
            return false;
        case Phase::collect:
            return pushCollect(c);
        case Phase::awaitHandshake:
            if (c == framing_.handshakeChar) {
                phase_ = Phase::complete;
                return true;
            }
            if (c == framing_.mark) restartAt(c);
            return false;
        case Phase::complete:
            return true;
    }
    return false;
}

bool LineCollector::pushCollect(std::uint8_t c) {
    if (c == framing_.mark) {
        restartAt(c);
        return false;
    }
    buffer_[length_++] = c;
    if (framing_.counted && length_ == longHeaderLength) counted_ = countedLength();
    // Inside a counted long packet an EOL is data; at its end the line ends
    // with it, or, when another character stands there, at the next EOL.
    if (length_ == counted_) counted_ = 0;
    if (c == framing_.eol && counted_ == 0) {
        phase_ = framing_.handshake ? Phase::awaitHandshake : Phase::complete;
        return phase_ == Phase::complete;
    }
    // Overflow: drop what was collected; the line goes on from this character
    // and, holding no mark, is rejected unless a mark restarts it.
    if (counted_ == 0 && length_ >= std::min(framing_.limit, buffer_.size())) restartAt(c);
    return false;
}

std::size_t LineCollector::take(std::span<const std::uint8_t> chars, std::uint8_t mask) {
    std::size_t used = 0;
    while (used < chars.size() && phase_ != Phase::complete) {
        if (phase_ == Phase::collect) used += copyRun(chars.subspan(used), mask);
        if (used < chars.size()) push(static_cast<std::uint8_t>(chars[used++] & mask));
    }
    return used;
}

// The characters of a line up to the next mark or EOL, stopping one place
// short of each length at which pushCollect decides something: the limit
// (its overflow rule) and, with counted long packets, the end of the long
// header and the counted end.
std::size_t LineCollector::copyRun(std::span<const std::uint8_t> chars, std::uint8_t mask) {
    std::size_t end = std::min(framing_.limit, buffer_.size());
    if (framing_.counted && length_ < longHeaderLength) end = std::min(end, longHeaderLength);
    // A counted line may run past the limit, up to its counted end.
    if (counted_ > length_) end = counted_;
    if (length_ + 1 >= end) return 0;
    const std::size_t most = std::min(chars.size(), end - 1 - length_);
    std::size_t n = 0;
    if (mask == 0xFF) {
        n = platform::lengthWithout(chars.first(most), std::array{framing_.mark, framing_.eol});
        std::copy_n(chars.begin(), n, buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
    } else {
        for (; n < most; ++n) {
            const auto c = static_cast<std::uint8_t>(chars[n] & mask);
            if (c == framing_.mark || c == framing_.eol) break;
            buffer_[length_ + n] = c;
        }
    }
    length_ += n;
    return n;
}

// ---- Incoming: parsing ----

namespace {

// Positions in the line.
constexpr std::size_t lenAt = 1;
constexpr std::size_t seqAt = 2;
constexpr std::size_t typeAt = 3;
constexpr std::size_t dataAt = 4;
// In a long packet: the two length digits and the header check follow TYPE
// (read by longPacketCount).
constexpr std::size_t headerCheckAt = 6;
constexpr std::size_t longDataAt = 7;

// The check type a plain packet of `type` with `remainder` characters after
// TYPE uses, or nullopt when it cannot be checked at all.
std::optional<std::uint8_t> checkTypeFor(std::uint8_t type, int remainder, std::uint8_t inUse,
                                         bool longCheck) {
    assert(inUse >= 1 && inUse <= maxCheckLength);  // blockCheckInUse is always 1..3
    if (inUse < 1 || inUse > maxCheckLength) return std::nullopt;
    std::uint8_t check = checkTypeInForce(inUse, longCheck);
    if (type == 'S') check = 1;
    // A NAK carries no data: its whole remainder is the check.
    if (type == 'N') {
        if (longCheck && remainder == longCheckLength) {
            check = longCheckType;
        } else if (remainder < 1 || remainder > static_cast<int>(maxCheckLength)) {
            return std::nullopt;
        } else {
            check = static_cast<std::uint8_t>(remainder);
        }
    }
    if (remainder < checkLength(check)) return std::nullopt;
    return check;
}

}  // namespace

LineVerdict parsePacketLine(std::span<const std::uint8_t> line, const ParseContext& context,
                            std::uint8_t& blockCheckInUse, Packet& packet) {
    if (line.empty() || line[0] != context.mark) return LineVerdict::noMark;
    // Fields must end before the EOL, the line's last character.
    const std::size_t eolAt = line.size() - 1;

    if (eolAt <= lenAt) return LineVerdict::incomplete;
    const int lenValue = unchar(line[lenAt]);
    const bool isLong = lenValue == longLenValue && context.longLength != 0;
    if (!isLong && (lenValue < 2 || lenValue > static_cast<int>(maxLenValue)))
        return LineVerdict::badLength;
    int remainder = lenValue - 2;  // characters after TYPE

    if (eolAt <= seqAt) return LineVerdict::incomplete;
    const int seq = unchar(line[seqAt]);
    if (seq < 0 || seq >= sequenceModulus) return LineVerdict::badSequence;
    packet.seq = static_cast<std::uint16_t>(seq);

    if (eolAt <= typeAt) return LineVerdict::incomplete;
    packet.type = line[typeAt];
    if (!context.localEcho && packet.type == context.lastSentType) return LineVerdict::echo;

    std::size_t dataStart = dataAt;
    std::optional<std::uint8_t> checkType;
    if (isLong) {
        // The length is trusted only once the header check has vouched for it.
        if (eolAt <= headerCheckAt) return LineVerdict::incomplete;
        const auto count = longPacketCount(line);
        if (!count) return LineVerdict::badLength;
        remainder = static_cast<int>(*count);
        checkType = longPacketCheckType(context.longCheck);
        if (remainder < checkLength(*checkType) || remainder > static_cast<int>(context.longLength))
            return LineVerdict::badLength;
        dataStart = longDataAt;
    } else {
        checkType = checkTypeFor(packet.type, remainder, blockCheckInUse, context.longCheck);
        if (!checkType) return LineVerdict::badLength;
    }
    const std::size_t checkSize = checkLength(*checkType);
    if (eolAt < dataStart + static_cast<std::size_t>(remainder)) return LineVerdict::incomplete;
    if (context.exactEnd && eolAt != dataStart + static_cast<std::size_t>(remainder))
        return LineVerdict::badLength;

    const std::size_t dataLength = static_cast<std::size_t>(remainder) - checkSize;
    const auto data = line.subspan(dataStart, dataLength);
    std::copy(data.begin(), data.end(), packet.data.begin());
    packet.data[dataLength] = 0;
    packet.dataLength = static_cast<std::uint16_t>(dataLength);

    const auto covered = line.subspan(lenAt, dataStart - lenAt + dataLength);
    const auto received = checkValue(line.subspan(dataStart + dataLength, checkSize), *checkType);
    if (!received || *received != blockCheckValue(covered, *checkType))
        return LineVerdict::badCheck;
    if (isLong) return LineVerdict::packet;  // its CRC names no check for the transfer
    // A NAK's length names the check its sender is using; follow it (the
    // long check is type 3 while it is agreed). An S
    // packet's type 1 is for that packet alone: the check agreed for the
    // transfer stays, whether the S repeats one already answered or is a
    // damaged packet whose type happens to read S.
    if (packet.type == 'N') blockCheckInUse = *checkType == longCheckType ? 3 : *checkType;
    return LineVerdict::packet;
}

}  // namespace protocol
