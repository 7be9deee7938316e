// The decoder: the data field of one received packet back into bytes, with
// the control prefix (receiveQuote), the 8-bit prefix (eightBitQuote while
// 8-bit prefixing is in force) and the repeat prefix (repeatPrefix, 0: none).
//
// Malformed data from the line never stop it or make it read or write past a
// buffer: a prefix sequence cut off by the end of the data stores nothing and
// ends decoding; a repeat count character outside tochar(0..94) stands for one
// copy, as counts 0 and 1 do.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/packet.h"
#include "settings/settings_record.h"
#include "transfer/byte_stream.h"

namespace transfer {

// Decodes `data` into `sink`, flushing a full buffer before each byte it must
// store. Returns false when a flush failed; what was stored since the last
// flush stays in the sink.
[[nodiscard]] bool decodeData(const settings::TransferParams& p, std::span<const std::uint8_t> data,
                              ByteSink& sink);

// Decodes packet.data (its first packet.dataLength characters) in place:
// packet.data := the decoded text and a zero byte, packet.dataLength := its
// length. A text that would exceed 128 bytes becomes the empty text. A
// dataLength of 0 leaves the packet untouched.
void decodePacketInPlace(const settings::TransferParams& p, protocol::Packet& packet);

}  // namespace transfer
