// The Send-Init negotiation on an arbitrary partner field: readSendInit from
// any starting settings SET can make, computeMaxData, and our own field built
// from the outcome read back by a partner that starts as we did.
//
// Input: the settings before the negotiation (send packet length, send and
// receive timeout, quote, 8-bit prefix, block check setting, repeat prefix on
// or off, extensions on or off, each a byte; RECEIVE PACKET-LENGTH, two
// bytes), then the partner's data field (at most 91 bytes), whose
// characters after the ninth may hold an extension block, whole, damaged or
// forged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_input.h"
#include "protocol/block_check.h"
#include "protocol/extensions.h"
#include "protocol/packet.h"
#include "protocol/send_init.h"
#include "settings/settings_record.h"

namespace {

using fuzz::check;

// An 8-bit prefix setting SET can make: Y, N or a valid prefix character.
std::uint8_t eightBitSetting(std::uint8_t b) {
    if (protocol::isValidPrefix(b)) return b;
    return (b & 1) != 0 ? 'Y' : 'N';
}

settings::TransferParams startingParams(fuzz::FuzzInput& in) {
    settings::TransferParams p;
    p.sendPacketLength = static_cast<std::uint8_t>(20 + in.choice(75));  // 20..94
    p.sendTimeout = in.choice(95);
    p.receiveTimeout = in.choice(95);
    p.sendQuote = static_cast<std::uint8_t>(33 + in.choice(94));  // 33..126
    p.receiveQuote = p.sendQuote;
    p.eightBitQuote = eightBitSetting(in.byte());
    p.blockCheckSetting = static_cast<std::uint8_t>(1 + in.choice(3));
    p.repeatPrefix = (in.byte() & 1) != 0 ? '~' : 0;
    p.extensions = (in.byte() & 1) != 0 ? 1 : 0;
    p.lineFlowControl = in.byte() & 1;
    p.lineParity = static_cast<std::uint8_t>(in.choice(5));
    const unsigned length = in.byte() * 256U + in.byte();
    p.receiveLongLength = static_cast<std::uint16_t>(20 + length % (protocol::maxLongPacket - 19));
    return p;
}

// What any agreement on the extensions must be: within both offers, and
// never a control character unprefixed that a line or a packet needs.
void checkExtensions(const settings::TransferParams& p,
                     std::span<const std::uint8_t> partnerField) {
    const auto theirs = partnerField.size() > protocol::sendInitLength
                            ? protocol::readExtensionBlock(
                                  partnerField.subspan(protocol::sendInitLength))
                            : std::nullopt;
    const protocol::ExtensionOffer ours = protocol::ourOffer(p);
    check((p.extensionsAgreed != 0) == (p.extensions != 0 && theirs.has_value()),
          "agreed when both sides announced a block");
    check(p.windowSize >= 1 && p.windowSize <= protocol::maxWindow, "window 1..31");
    check(p.windowSize == 1 || (p.windowSize <= ours.window && p.windowSize <= theirs->window),
          "the window within both offers");
    check(p.longPacketLength == 0 ||
              (p.longPacketLength > protocol::maxLenValue &&
               p.longPacketLength <= protocol::maxLongPacket &&
               p.longPacketLength <= ours.longLength && p.longPacketLength <= theirs->longLength),
          "long packets within both offers");
    check(p.longPacketLength == 0 || (protocol::longDataRoom(p) > 0 &&
                                      protocol::longDataRoom(p) < p.longPacketLength),
          "room for data in a long packet");
    const std::uint64_t framing =
        protocol::controlBit(p.sendStartOfPacket) | protocol::controlBit(p.sendEol) |
        protocol::controlBit(p.receiveStartOfPacket) | protocol::controlBit(p.receiveEol);
    std::uint64_t forbidden = framing;
    if (p.lineFlowControl != 0) forbidden |= protocol::controlBit(17) | protocol::controlBit(19);
    check((p.unprefixedControls & forbidden) == 0,
          "no mark, EOL, nor XON or XOFF with flow control, bare");
    check(p.unprefixedControls == 0 ||
              (theirs && (p.unprefixedControls & ~(theirs->unprefixed & ours.unprefixed)) == 0),
          "the controls within both offers");
    check(p.lineParity == platform::parityNone ||
              (p.unprefixedTwins & (protocol::controlBit(p.receiveStartOfPacket) |
                                    protocol::controlBit(p.receiveEol))) == 0,
          "no twin of our mark or EOL bare with parity");
    check(p.twinsAgreed == 0 || (theirs && theirs->twins && ours.twins &&
                                 (p.unprefixedTwins & ~(*theirs->twins & *ours.twins)) == 0),
          "the twins within both offers");
    check((p.longCheck != 0) == (p.extensionsAgreed != 0 && theirs->longCheck &&
                                 ours.longCheck && p.blockCheckInUse == 3),
          "the 32-bit CRC where both take it and the CRC is agreed");
    check(p.extensionsAgreed != 0 || (p.windowSize == 1 && p.longPacketLength == 0 &&
                                      p.unprefixedControls == 0 && p.twinsAgreed == 0 &&
                                      p.unprefixedTwins == 0 && p.longCheck == 0),
          "nothing agreed without a block");
}

// What any outcome of the negotiation must be, whatever the partner sent.
void checkOutcome(const settings::TransferParams& p) {
    check(p.sendPacketLength >= 20 && p.sendPacketLength <= 94, "packet length 20..94");
    check(p.sendEol < 32, "EOL a control character");
    check(p.sendPadChar < 32 || p.sendPadChar == 127, "pad character a control character");
    check(p.receiveQuote >= 32 && p.receiveQuote <= 126, "control prefix printable");
    check(p.blockCheckInUse >= 1 && p.blockCheckInUse <= 3, "check type 1..3");
    check(p.blockCheckInUse == 1 || p.blockCheckInUse == p.blockCheckSetting,
          "check type the user's or 1");
    const bool eightBitValid =
        !protocol::eightBitPrefixInForce(p) ||
        (protocol::isValidPrefix(p.eightBitQuote) && p.eightBitQuote != p.sendQuote &&
         p.eightBitQuote != p.receiveQuote);
    check(eightBitValid, "8-bit prefix off, or a prefix no other prefix uses");
    check(
        p.repeatPrefix == 0 || (p.repeatPrefix == '~' && p.repeatPrefix != p.receiveQuote &&
                                p.repeatPrefix != p.sendQuote && p.repeatPrefix != p.eightBitQuote),
        "repeat prefix off, or a ~ no other prefix uses");
    check(p.maxDataLength >= 1 && p.maxDataLength <= protocol::maxDataRoom, "data room in range");
    // The encoder starts a byte while room is left; that byte's prefixes and
    // character must still fit in a packet of the partner's length.
    const int lastByte =
        2 + (protocol::eightBitPrefixInForce(p) ? 1 : 0) + (p.repeatPrefix != 0 ? 2 : 0);
    const int checkLength =
        protocol::checkLength(protocol::checkTypeInForce(p.blockCheckInUse, p.longCheck != 0));
    check(p.maxDataLength - 1 + lastByte + 2 + checkLength <= p.sendPacketLength,
          "the encoder's overrun fits in the partner's packet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const settings::TransferParams start = startingParams(in);
    protocol::Packet partner;
    const auto field = in.rest().first(std::min(in.left(), protocol::maxDataField));
    std::copy(field.begin(), field.end(), partner.data.begin());
    partner.dataLength = static_cast<std::uint16_t>(field.size());

    settings::TransferParams p = start;
    protocol::readSendInit(p, partner);
    protocol::computeMaxData(p);
    checkOutcome(p);
    checkExtensions(p, field);
    check(p.sendTimeout != 0 || start.sendTimeout == 0, "a partner never turns our timeout off");

    // Our answer carries our block only to a partner that sent one.
    protocol::Packet answer;
    answer.dataLength = protocol::buildSendInit(p, answer, protocol::SendInitRole::answer);
    check(answer.dataLength == protocol::sendInitLength +
                                   (p.extensionsAgreed != 0 ? protocol::extensionBlockLength : 0),
          "the answer's block only where agreed");
    if (p.extensionsAgreed != 0) {
        const auto back = protocol::readExtensionBlock(
            std::span<const std::uint8_t>(answer.data).subspan(protocol::sendInitLength,
                                                               protocol::extensionBlockLength));
        check(back == protocol::ourOffer(p), "our block reads back as our offer");
    }

    // Our opening field, read by a partner starting from our settings, agrees with us.
    protocol::Packet ours;
    ours.dataLength = protocol::buildSendInit(p, ours);
    check(ours.dataLength == protocol::sendInitLength +
                                 (p.extensions != 0 ? protocol::extensionBlockLength : 0),
          "our field: nine characters and, with extensions on, the block");
    check(std::all_of(ours.data.begin(), ours.data.begin() + ours.dataLength,
                      [](std::uint8_t c) { return c >= 32 && c <= 126; }),
          "our field is printable");
    settings::TransferParams other = start;
    protocol::readSendInit(other, ours);
    protocol::computeMaxData(other);
    checkOutcome(other);
    check(other.blockCheckInUse == p.blockCheckInUse, "both sides use the same check type");
    check((other.longCheck != 0) == (start.extensions != 0 && other.blockCheckInUse == 3),
          "two copies with the CRC agree on its 32-bit form");
    check(other.repeatPrefix == p.repeatPrefix, "both sides agree on the repeat prefix");
    checkExtensions(other, std::span<const std::uint8_t>(ours.data).first(ours.dataLength));
    check(other.windowSize == (start.extensions != 0 ? protocol::offeredWindow : 1),
          "two copies agree on the window offered");
    return 0;
}
