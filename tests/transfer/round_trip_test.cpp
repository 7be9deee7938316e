// Random files through the encoder, packet by packet, and back through the
// decoder, for every combination of prefixes, check types and packet lengths.
#include <gtest/gtest.h>

#include <random>

#include "protocol/extensions.h"
#include "protocol/frame.h"
#include "protocol/send_init.h"
#include "transfer/decoder.h"
#include "transfer/encoder.h"
#include "transfer/fake_streams.h"

namespace transfer {
namespace {

using testing::Bytes;

// Data that exercises the encoder: runs of every length, control characters,
// the prefix characters and bytes with the eighth bit.
Bytes randomData(std::mt19937& rng, std::size_t size) {
    constexpr std::uint8_t interesting[] = {'#',  '&',  '~',  '!',  '>',  0x00, 0x01, 0x0D, 0x1A,
                                            0x7F, 0x80, 0x81, 0xA3, 0xA6, 0xFE, 0xFF, 'x'};
    std::uniform_int_distribution<int> pick(0, 3), anyByte(0, 255), runLength(1, 200),
        special(0, static_cast<int>(std::size(interesting)) - 1);
    Bytes data;
    while (data.size() < size) {
        // Three bytes in four come from the table, so prefixes and control characters are dense;
        // the fourth draw may be any byte value.
        const auto b =
            static_cast<std::uint8_t>(pick(rng) == 0 ? anyByte(rng) : interesting[special(rng)]);
        // One draw in four becomes a run of 1 to 200 bytes, the rest are single bytes, so runs and
        // lone bytes are mixed in one file.
        const int run = pick(rng) == 0 ? runLength(rng) : 1;
        data.insert(data.end(), static_cast<std::size_t>(run), b);
    }
    // The last run may go past the size asked for. With 2990 bytes held and a run of 50, the data
    // grows to 3040 and is cut back to 3000.
    data.resize(size);
    return data;
}

struct Prefixes {
    std::uint8_t quote, eightBit, repeat;
    bool extensions = false;  // agreed with a partner like us: bare controls and twins
};

TEST(RoundTrip, EveryPacketDecodesOnItsOwnAndTheFileComesBackWhole) {
    constexpr Prefixes prefixSets[] = {
        {'#', 'Y', 0},   {'#', 'Y', '~'}, {'#', '&', 0},
        {'#', '&', '~'}, {'!', '>', '~'}, {'`', 'N', '~'},
        {'#', 'Y', '~', true}, {'!', '&', '~', true}, {'~', 'Y', 0, true},
    };
    constexpr std::uint8_t packetLengths[] = {20, 37, 80, 94};
    // A fixed seed makes a failure repeatable. The generator runs on through all 108 combinations,
    // so the data of each depends on the draws before it; leaving out a prefix set changes the
    // files of those after it.
    std::mt19937 rng(20240611);
    for (const auto& q : prefixSets) {
        for (std::uint8_t check = 1; check <= 3; ++check) {
            for (std::uint8_t length : packetLengths) {
                SCOPED_TRACE("quote " + std::string(1, char(q.quote)) + " 8-bit " +
                             char(q.eightBit) + " repeat " + std::to_string(q.repeat) + " check " +
                             std::to_string(check) + " length " + std::to_string(length) +
                             (q.extensions ? " extensions" : ""));
                settings::SettingsRecord s;
                s.transfer.sendQuote = s.transfer.receiveQuote = q.quote;
                s.transfer.eightBitQuote = q.eightBit;
                s.transfer.repeatPrefix = q.repeat;
                s.transfer.blockCheckInUse = check;
                s.transfer.sendPacketLength = length;
                // Works on the record just filled in, so it has to come after the prefixes, the
                // check type and the packet length are set.
                protocol::computeMaxData(s.transfer);
                // The record is given its own offer as if a partner had sent it, which stands for
                // two equal ends agreeing.
                if (q.extensions)
                    protocol::agreeExtensions(s.transfer, protocol::ourOffer(s.transfer));

                const Bytes original = randomData(rng, 3000);
                testing::FakeFile file(testing::recordsOf(original));
                Encoder encoder;
                testing::FakeSink sink(128);
                for (;;) {
                    // One encoder serves the whole file, because input it has read but not yet
                    // sent must carry over to the next packet.
                    const EncodedData d = nextFileData(encoder, s, file);
                    if (d.status != DataStatus::data) break;
                    // The 2 below stands for the sequence number and the type, which the packet
                    // length counts along with the check. With length 20 and check type 3, at most
                    // 15 data bytes are left.
                    ASSERT_GE(d.length, 1);
                    // The encoded field always fits the packet length announced.
                    ASSERT_LE(d.length + 2u + check, length);
                    ASSERT_TRUE(protocol::fitsInFrame(d.length, check));
                    ASSERT_TRUE(
                        decodeData(s.transfer, std::span(encoder.output).first(d.length), sink));
                }
                // The loop above ends on any status but data, a failed read included; this
                // comparison is what shows that the file was not cut short.
                ASSERT_EQ(sink.all(), original);
            }
        }
    }
}

TEST(RoundTrip, TextsComeBackAsFarAsTheyFit) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> size(1, protocol::decodedTextCapacity);
    settings::SettingsRecord s;
    s.transfer.eightBitQuote = '&';
    protocol::computeMaxData(s.transfer);
    for (int i = 0; i < 200; ++i) {
        const Bytes original = randomData(rng, size(rng));
        protocol::Packet packet;
        std::copy(original.begin(), original.end(), packet.data.begin());
        Encoder encoder;
        // The text goes in through the packet's own data field, with its length passed apart, and
        // the encoded form is read back from the same packet.
        encodeText(encoder, s, packet, original.size());
        ASSERT_GE(packet.dataLength, 1);
        decodePacketInPlace(s.transfer, packet);
        const Bytes back(packet.data.begin(), packet.data.begin() + packet.dataLength);
        // Prefixes make the text longer, so its end may not fit in the packet. What comes back
        // must be a leading part of the text, and this length check also keeps the comparison
        // below within its bounds.
        ASSERT_LE(back.size(), original.size());
        ASSERT_TRUE(std::equal(back.begin(), back.end(), original.begin()));
    }
}

TEST(RoundTrip, RandomDataNeverOverrunsTheDecoder) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> anyByte(0, 255);
    // Both ends of the range count: an empty field and one filled to the last byte.
    std::uniform_int_distribution<std::size_t> size(0, protocol::maxDataField);
    for (int i = 0; i < 2000; ++i) {
        protocol::Packet packet;
        packet.dataLength = static_cast<std::uint16_t>(size(rng));
        for (std::size_t k = 0; k < packet.dataLength; ++k)
            packet.data[k] = static_cast<std::uint8_t>(anyByte(rng));
        decodePacketInPlace({.eightBitQuote = '&'}, packet);
        ASSERT_LE(packet.dataLength, protocol::decodedTextCapacity);
        // The decoded text is followed by a zero byte, even when it is empty.
        ASSERT_EQ(packet.data[packet.dataLength], 0);
    }
}

}  // namespace
}  // namespace transfer
