// The Send-Init negotiation on an arbitrary partner field: readSendInit from
// any starting settings SET can make, computeMaxData, and our own field built
// from the outcome read back by a partner that starts as we did.
//
// Input: the settings before the negotiation (send packet length, send and
// receive timeout, quote, 8-bit prefix, block check setting, repeat prefix on
// or off, each a byte), then the partner's data field (at most 91 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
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
    return p;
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
    check(p.maxDataLength - 1 + lastByte + 2 + p.blockCheckInUse <= p.sendPacketLength,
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
    check(p.sendTimeout != 0 || start.sendTimeout == 0, "a partner never turns our timeout off");

    // Our answer, read by a partner starting from our settings, agrees with us.
    protocol::Packet ours;
    ours.dataLength = protocol::buildSendInit(p, ours);
    check(ours.dataLength == protocol::sendInitLength, "our field has nine characters");
    check(std::all_of(ours.data.begin(), ours.data.begin() + ours.dataLength,
                      [](std::uint8_t c) { return c >= 32 && c <= 126; }),
          "our field is printable");
    settings::TransferParams other = start;
    protocol::readSendInit(other, ours);
    protocol::computeMaxData(other);
    checkOutcome(other);
    check(other.blockCheckInUse == p.blockCheckInUse, "both sides use the same check type");
    check(other.repeatPrefix == p.repeatPrefix, "both sides agree on the repeat prefix");
    return 0;
}
