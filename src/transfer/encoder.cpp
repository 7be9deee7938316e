#include "transfer/encoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "protocol/extensions.h"
#include "protocol/send_init.h"

namespace transfer {
namespace {

constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t eighthBit = 0x80;

bool isControl(std::uint8_t c) {
    return c < 32 || c == 127;
}

// The largest room: the data of the longest long packet, less the prefixes
// that may follow the last byte started.
constexpr std::size_t maxRoom = protocol::maxLongData - 4;

// maxDataLength, capped at the largest room a plain packet has.
std::size_t plainRoom(const settings::TransferParams& t) {
    return std::clamp<std::size_t>(t.maxDataLength, 1, protocol::maxDataRoom);
}

Encoder::FormRules rulesOf(const settings::TransferParams& t, std::uint8_t repeatPrefix) {
    return {
        .quote = t.sendQuote,
        .eightBitQuote = protocol::eightBitPrefixInForce(t) ? t.eightBitQuote : std::uint8_t{0},
        .repeatPrefix = repeatPrefix,
        .twinsAgreed = t.twinsAgreed,
        // A partner that counts a long packet's characters takes its EOL bare.
        .unprefixedControls =
            t.unprefixedControls | (t.countedLong != 0 ? protocol::controlBit(t.sendEol) : 0),
        .unprefixedTwins = t.twinsAgreed != 0 ? t.unprefixedTwins : 0,
    };
}

// One byte with its 8-bit and control prefixes.
Encoder::Form formOf(std::uint8_t b, const Encoder::FormRules& r) {
    Encoder::Form f;
    const auto put = [&f](std::uint8_t c) { f.chars[f.length++] = c; };
    if (r.eightBitQuote != 0 && (b & eighthBit) != 0) {
        put(r.eightBitQuote);
        b = static_cast<std::uint8_t>(b & ~eighthBit);
    }
    const auto high = static_cast<std::uint8_t>(b & eighthBit);  // set only without 8-bit prefixing
    const auto c = static_cast<std::uint8_t>(b & ~eighthBit);
    // A twin goes by its own set once the partner reads bytes whole, else as its control does.
    const bool twinRule = high != 0 && r.twinsAgreed != 0;
    if (isControl(c)) {
        const std::uint64_t bare = twinRule ? r.unprefixedTwins : r.unprefixedControls;
        if ((bare & protocol::controlBit(c)) == 0) {
            put(r.quote);
            put(static_cast<std::uint8_t>(protocol::ctl(c) | high));
            return f;
        }
    } else {
        const bool isPrefix = c == r.quote || (r.eightBitQuote != 0 && c == r.eightBitQuote) ||
                              (r.repeatPrefix != 0 && c == r.repeatPrefix);
        if (isPrefix && !twinRule) put(r.quote);
    }
    put(b);
    return f;
}

}  // namespace

void Encoder::begin(std::uint8_t prefix) {
    repeatPrefix = prefix;
}

void Encoder::useRules(const FormRules& rules) {
    if (rules_ == rules) return;
    rules_ = rules;
    for (int b = 0; b < 256; ++b) forms_[b] = formOf(static_cast<std::uint8_t>(b), rules);
}

EncodedData Encoder::encodeData(const settings::SettingsRecord& s, ByteSource& source) {
    return encodeData(s, source, plainRoom(s.transfer));
}

EncodedData Encoder::encodeData(const settings::SettingsRecord& s, ByteSource& source,
                                std::size_t budget) {
    useRules(rulesOf(s.transfer, repeatPrefix));
    const std::size_t room = std::clamp<std::size_t>(budget, 1, maxRoom);
    length_ = 0;
    while (length_ < room && !source.ended()) {
        if (source.available() == 0) {
            const Refill refill = source.refill();
            if (refill == Refill::failed) return {DataStatus::readFailure, 0};
            if (refill == Refill::exhausted || source.available() == 0) break;
        }
        if (!encodeBuffer(source, room, s.eofCtrlZ != 0)) break;
    }
    if (length_ == 0) return {DataStatus::noData, 0};
    return {DataStatus::data, static_cast<std::uint16_t>(length_)};
}

// A byte is started while the output is shorter than the room. With a repeat
// prefix, the bytes equal to it that follow in this buffer make its run: 3 to
// 94 go as the prefix, the count and the byte; a pair as two bytes, each on
// its own (the second cannot start a run, so it may go in the next packet).
// The bytes go in batches that cannot overrun the room, at most five
// characters a byte (repeat prefix, count, 8-bit and control prefixes, the
// character), so that within a batch only the input's end is looked at; a
// Ctrl-Z that ends the data ends the input first. (The output position is
// kept in a local: every character stored could alias a member.)
bool Encoder::encodeBuffer(ByteSource& source, std::size_t room, bool ctrlZEnds) {
    constexpr std::size_t mostPerByte = 5;
    const std::span<const std::uint8_t> in = source.rest();
    std::size_t n = in.size();
    const std::uint8_t* const ctrlZAt =
        ctrlZEnds ? static_cast<const std::uint8_t*>(std::memchr(in.data(), ctrlZ, n)) : nullptr;
    if (ctrlZAt != nullptr) n = static_cast<std::size_t>(ctrlZAt - in.data());
    const std::uint8_t prefix = repeatPrefix;
    const Form* const forms = forms_.data();
    std::uint8_t* const out = output.data();
    std::size_t length = length_;
    std::size_t i = 0;
    while (i < n && length < room) {
        const std::size_t stop =
            std::min(n, i + std::max<std::size_t>(1, (room - length) / mostPerByte));
        while (i < stop) {
            const std::uint8_t b = in[i];
            std::size_t run = 1;
            if (prefix != 0 && i + 1 < n && in[i + 1] == b) {
                while (run < maxRunLength && i + run < n && in[i + run] == b) ++run;
                if (run >= 3) {
                    out[length++] = prefix;
                    out[length++] = protocol::tochar(static_cast<std::uint8_t>(run));
                } else {
                    run = 1;
                }
            }
            // One four-character store: the fourth is the length, overwritten next.
            std::memcpy(out + length, &forms[b], sizeof(Form));
            length += forms[b].length;
            i += run;
        }
    }
    length_ = length;
    // The Ctrl-Z is reached, and would be started: the data end here.
    if (ctrlZAt != nullptr && i == n && length < room) {
        source.skip(i + 1);
        source.end();
        return false;
    }
    source.skip(i);
    return true;
}

EncodedData nextFileData(Encoder& encoder, const settings::SettingsRecord& s, FileSource& file) {
    return nextFileData(encoder, s, file, plainRoom(s.transfer));
}

EncodedData nextFileData(Encoder& encoder, const settings::SettingsRecord& s, FileSource& file,
                         std::size_t room) {
    if (file.firstReadPending()) {
        encoder.begin(s.transfer.repeatPrefix);
        const Refill first = file.refill();
        if (first == Refill::failed) return {DataStatus::readFailure, 0};
        if (first == Refill::exhausted) return {DataStatus::noData, 0};
    }
    return encoder.encodeData(s, file, room);
}

void encodeText(Encoder& encoder, const settings::SettingsRecord& s, protocol::Packet& packet,
                std::size_t length) {
    if (length == 0) return;
    encoder.begin(s.transfer.repeatPrefix);
    TextSource text(
        std::span<const std::uint8_t>(packet.data).first(std::min(length, packet.data.size())));
    const EncodedData encoded = encoder.encodeData(s, text);
    const std::size_t n = encoded.status == DataStatus::data ? encoded.length : 0;
    std::copy_n(encoder.output.begin(), n, packet.data.begin());
    packet.data[n] = 0;
    packet.dataLength = static_cast<std::uint16_t>(n);
}

}  // namespace transfer
