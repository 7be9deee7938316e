// The decoder on arbitrary packet data with arbitrary prefixes: decoding in
// place and into a sink of any record size; and, for prefixes a negotiation
// can agree on, the encoder's output of the same bytes decoded back.
//
// Input: control prefix, 8-bit prefix, repeat prefix, sink size (1 + value %
// 128), then the data (the first 91 bytes are the packet's data field).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "protocol/packet.h"
#include "protocol/send_init.h"
#include "settings/settings_record.h"
#include "transfer/decoder.h"
#include "transfer/encoder.h"

namespace {

using fuzz::check;

// A sink of `size`-byte records that keeps everything flushed.
class RecordSink final : public transfer::ByteSink {
  public:
    explicit RecordSink(std::size_t size) : record_(size) { setBuffer(record_); }
    bool flush() override {
        const auto s = stored();
        kept.insert(kept.end(), s.begin(), s.end());
        empty();
        return true;
    }
    std::vector<std::uint8_t> kept;

  private:
    std::vector<std::uint8_t> record_;
};

std::vector<std::uint8_t> decodeWhole(const settings::TransferParams& p,
                                      std::span<const std::uint8_t> data, std::size_t recordSize) {
    RecordSink sink(recordSize);
    check(transfer::decodeData(p, data, sink), "a sink that never fails takes everything");
    check(sink.flush(), "final flush");
    return sink.kept;
}

void decodeInPlace(const settings::TransferParams& p, std::span<const std::uint8_t> data) {
    protocol::Packet packet;
    const std::size_t n = std::min(data.size(), protocol::maxDataField);
    std::copy_n(data.begin(), n, packet.data.begin());
    packet.dataLength = static_cast<std::uint16_t>(n);
    transfer::decodePacketInPlace(p, packet);
    check(packet.dataLength <= protocol::decodedTextCapacity, "decoded text within 128 bytes");
    check(packet.data[packet.dataLength] == 0, "decoded text zero terminated");
    if (n == 0) return;
    // In place gives what a sink gives, or the empty text when that is over 128 bytes.
    const auto whole = decodeWhole(p, data.first(n), protocol::decodedTextCapacity);
    const bool fits = whole.size() <= protocol::decodedTextCapacity;
    check(packet.dataLength == (fits ? whole.size() : 0), "in-place length");
    check(!fits || std::equal(whole.begin(), whole.end(), packet.data.begin()), "in-place text");
}

// True when a negotiation can end with these prefixes: a valid control prefix,
// 8-bit prefixing off or a different valid prefix, no repeat prefix or "~"
// apart from both.
bool negotiable(const settings::TransferParams& p) {
    if (!protocol::isValidPrefix(p.receiveQuote)) return false;
    if (protocol::eightBitPrefixInForce(p) &&
        (!protocol::isValidPrefix(p.eightBitQuote) || p.eightBitQuote == p.receiveQuote))
        return false;
    if (p.repeatPrefix == 0) return true;
    return p.repeatPrefix == '~' && p.repeatPrefix != p.receiveQuote &&
           p.repeatPrefix != p.eightBitQuote;
}

// The encoder's packets of `data` decode back to `data`. Without 8-bit
// prefixing bytes of 80h and more go as they are, which this line carries.
void roundTrip(settings::SettingsRecord& s, std::span<const std::uint8_t> data) {
    s.transfer.sendQuote = s.transfer.receiveQuote;
    protocol::computeMaxData(s.transfer);
    transfer::TextSource source(data);
    transfer::Encoder encoder;
    encoder.begin(s.transfer.repeatPrefix);
    RecordSink sink(protocol::decodedTextCapacity);
    for (;;) {
        const transfer::EncodedData encoded = encoder.encodeData(s, source);
        if (encoded.status != transfer::DataStatus::data) break;
        check(encoded.length <= s.transfer.maxDataLength + 4, "encoder stays within its overrun");
        const std::span<const std::uint8_t> field(encoder.output.data(), encoded.length);
        check(transfer::decodeData(s.transfer, field, sink), "decoding the encoder's packet");
    }
    check(sink.flush(), "final flush");
    check(
        sink.kept.size() == data.size() && std::equal(data.begin(), data.end(), sink.kept.begin()),
        "the bytes come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    settings::SettingsRecord s;
    s.transfer.receiveQuote = in.byte();
    s.transfer.eightBitQuote = in.byte();
    s.transfer.repeatPrefix = in.byte();
    const std::size_t recordSize = 1 + in.choice(128);
    const auto rest = in.rest();

    decodeInPlace(s.transfer, rest);
    // Where records end does not change what is decoded.
    const auto inRecords = decodeWhole(s.transfer, rest, recordSize);
    check(inRecords == decodeWhole(s.transfer, rest, protocol::decodedTextCapacity),
          "record size does not change the bytes");
    if (negotiable(s.transfer)) roundTrip(s, rest);
    return 0;
}
