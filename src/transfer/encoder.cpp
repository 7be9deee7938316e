#include "transfer/encoder.h"

#include <algorithm>
#include <cassert>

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

}  // namespace

void Encoder::begin(std::uint8_t repeatPrefix) {
    activeRepeatPrefix = repeatPrefix;
    fileRepeatPrefix = repeatPrefix;
    runCount = 1;
}

EncodedData Encoder::encodeData(const settings::SettingsRecord& s, ByteSource& source) {
    return encodeData(s, source, plainRoom(s.transfer));
}

EncodedData Encoder::encodeData(const settings::SettingsRecord& s, ByteSource& source,
                                std::size_t budget) {
    const settings::TransferParams& t = s.transfer;
    const bool eightBit = protocol::eightBitPrefixInForce(t);
    // A signed budget: prefixes may take it below zero once a byte is started.
    int room = static_cast<int>(std::clamp<std::size_t>(budget, 1, maxRoom));
    length_ = 0;
    for (;;) {
        if (--room < 0) break;
        if (source.ended()) break;
        if (source.available() == 0) {
            const Refill refill = source.refill();
            if (refill == Refill::failed) return {DataStatus::readFailure, 0};
            if (refill == Refill::exhausted || source.available() == 0) break;
        }
        const std::uint8_t b = source.take();
        if (s.eofCtrlZ && b == ctrlZ) {
            source.end();
            break;
        }
        if (activeRepeatPrefix != 0) {
            // Count the run while its next byte is in this buffer; nothing is output yet.
            if (runCount != maxRunLength && source.nextIs(b)) {
                ++runCount;
                ++room;
                continue;
            }
            // A pair costs no more as two bytes: send them again one by one.
            if (runCount == 2) {
                source.putBack(2);
                ++room;
                activeRepeatPrefix = 0;
                continue;
            }
            if (runCount >= 3) {
                put(activeRepeatPrefix);
                put(protocol::tochar(runCount));
                room -= 2;
                runCount = 1;
            }
        }
        room -= appendByte(b, t, eightBit);
        // runCount 2 only while a pair is re-sent: its second byte ends it.
        if (runCount == 1) {
            activeRepeatPrefix = fileRepeatPrefix;
        } else {
            --runCount;
        }
    }
    if (length_ == 0) return {DataStatus::noData, 0};
    return {DataStatus::data, static_cast<std::uint16_t>(length_)};
}

// Appends one byte with its 8-bit and control prefixes; returns the number of prefixes.
int Encoder::appendByte(std::uint8_t b, const settings::TransferParams& t, bool eightBit) {
    int prefixes = 0;
    if (eightBit && (b & eighthBit) != 0) {
        put(t.eightBitQuote);
        ++prefixes;
        b = static_cast<std::uint8_t>(b & ~eighthBit);
    }
    const auto high = static_cast<std::uint8_t>(b & eighthBit);  // set only without 8-bit prefixing
    const auto c = static_cast<std::uint8_t>(b & ~eighthBit);
    if (isControl(c) && (t.unprefixedControls & protocol::controlBit(c)) == 0) {
        put(t.sendQuote);
        put(static_cast<std::uint8_t>(protocol::ctl(c) | high));
        return prefixes + 1;
    }
    const bool isPrefix = c == t.sendQuote || (eightBit && c == t.eightBitQuote) ||
                          (fileRepeatPrefix != 0 && c == fileRepeatPrefix);
    if (isPrefix) {
        put(t.sendQuote);
        ++prefixes;
    }
    put(static_cast<std::uint8_t>(c | high));
    return prefixes;
}

void Encoder::put(std::uint8_t c) {
    // The room computation bounds the output far below the buffer's end.
    assert(length_ < output.size());
    if (length_ < output.size()) output[length_++] = c;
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
