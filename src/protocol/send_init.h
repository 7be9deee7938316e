// The Send-Init parameter field and its negotiation: what we announce, how the
// partner's announcement changes the send-side parameters, the 8-bit prefix,
// the block check type and the repeat prefix, and the room left for data in
// an outgoing packet. The negotiation never fails: every field is taken,
// clamped, replaced or ignored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/packet.h"
#include "settings/settings_record.h"

namespace protocol {

// MAXL, TIME, NPAD, PADC, EOL, QCTL, QBIN, CHKT, REPT.
inline constexpr std::size_t sendInitLength = 9;

// The largest maxDataLength: a packet of the largest LEN with a one-character
// check, less SEQ, TYPE and one control prefix the encoder may add past its room.
inline constexpr std::uint8_t maxDataRoom = maxLenValue - 2 - 1 - 1;

// 8-bit prefixing is in force when eightBitQuote is neither "Y" nor "N".
constexpr bool eightBitPrefixInForce(const settings::TransferParams& p) {
    return p.eightBitQuote != 'Y' && p.eightBitQuote != 'N';
}

// A character that may serve as a prefix: "!" to ">" or grave accent to "~".
constexpr bool isValidPrefix(std::uint8_t c) {
    return (c >= 0x21 && c <= 0x3E) || (c >= 0x60 && c <= 0x7E);
}

// Who builds the field: the side that opens the exchange (S, I), or the one
// that answers it.
enum class SendInitRole : std::uint8_t { opening, answer };

// Writes our nine-character field at the start of packet.data from the
// current values (so after a negotiation QBIN, CHKT and REPT show its outcome)
// and returns its length for the caller to store in packet.dataLength: 9, or,
// with the extension block behind it, more. The block is written while
// `extensions` is on, in an answer only when the partner announced one too,
// so a partner without extensions sees nine fields from us except in our own
// S or I packet. Nothing else of the packet changes.
std::uint8_t buildSendInit(const settings::TransferParams& p, Packet& packet,
                           SendInitRole role = SendInitRole::opening);

// Applies the partner's field, the first packet.dataLength characters of
// packet.data (fields after the ninth ignored), to `p`: a field left out puts
// its value back to the start-up value (no repeat prefix for REPT), even one
// the user had SET; a field present replaces a send-side value only while that
// still holds its start-up value, except a TIME of 0 (no timeout), which
// leaves ours; then the 8-bit, block check and repeat agreements, and the
// extensions (extensions.h): agreed only when the partner's field carries a
// valid block after field 9 and ours are on. maxDataLength is not touched
// (see computeMaxData).
void readSendInit(settings::TransferParams& p, const Packet& packet);

// Sets maxDataLength: sendPacketLength - 3 - the length of the check in
// force (blockCheckInUse, 6 for the long check), less 1 while
// 8-bit prefixing is in force and 2 while a repeat prefix is, so that the
// encoder's overrun still fits in the packet.
void computeMaxData(settings::TransferParams& p);

}  // namespace protocol
