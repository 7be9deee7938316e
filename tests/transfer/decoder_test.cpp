/*
 * Decodes the same table of data fields in two ways. decodePacketInPlace replaces a packet's data
 * and length with the decoded text, while decodeData hands the bytes to a sink that is flushed
 * when its buffer is full. Rows whose text passes 128 bytes apply to the first way only. The
 * remaining tests cover an empty packet, the moment of a flush and a flush that fails.
 */
#include "transfer/decoder.h"

#include <gtest/gtest.h>

#include "transfer/fake_streams.h"

namespace transfer {
namespace {

using testing::bytes;
using testing::FakeSink;

// An eightBit of 'Y' leaves 8-bit prefixing off, so & is plain data; a repeat of 0 does the same
// for ~.
settings::TransferParams params(std::uint8_t eightBit = 'Y', std::uint8_t repeat = '~') {
    return {.eightBitQuote = eightBit, .repeatPrefix = repeat};
}

// The 0xEE filling shows what the decoder wrote: a zero behind the text must come from it, and a
// packet it left alone still holds 0xEE.
protocol::Packet packetWith(std::string_view data) {
    protocol::Packet p;
    p.data.fill(0xEE);
    std::copy(data.begin(), data.end(), p.data.begin());
    p.dataLength = static_cast<std::uint16_t>(data.size());
    return p;
}

std::string decoded(std::string_view data, const settings::TransferParams& p) {
    auto packet = packetWith(data);
    decodePacketInPlace(p, packet);
    EXPECT_EQ(packet.data[packet.dataLength], 0);
    return std::string(packet.data.begin(), packet.data.begin() + packet.dataLength);
}

// A repeat count is sent as the count plus 32: '#' is 35, so "~#x" is three x. "~~x~Bx" is 94 + 34
// = 128 bytes, and one byte more gives the empty text.
struct DecodeCase {
    std::string_view name;
    std::string in;
    std::string out;
    settings::TransferParams p = params();
};

// clang-format off
const std::vector<DecodeCase> decodeCases = {
    {"CR LF", "#M#J", "\r\n"},
    {"run of three", "~#x", "xxx"},
    {"run of 8-bit controls", "~#&#A", "\x81\x81\x81", params('&')},
    {"quoted prefixes stand for themselves", "###~#&", "#~&", params('&')},
    {"& is no prefix without 8-bit prefixing", "#&", "f"},
    {"~ is no prefix without a repeat prefix", "~%x", "~%x", params('Y', 0)},
    {"quoted byte with its high bit", "#\xC1", "\x81"},
    {"raw high byte", "\xC1", "\xC1"},
    {"8-bit prefix and a quoted high byte", "&#\xC1", "\x81", params('&')},
    {"DEL", "#?", "\x7F"},
    {"count 0 is one copy", "~ x", "x"},
    {"count 1 is one copy", "~!x", "x"},
    {"count 94", "~~~", std::string(94, '~')},
    {"exactly 128 bytes fit", "~~x~Bx", std::string(128, 'x')},
    // Hostile data: never past a buffer, never stalled.
    {"control prefix at the end", "ab#", "ab"},
    {"8-bit prefix at the end", "ab&", "ab", params('&')},
    {"8-bit and control prefix at the end", "ab&#", "ab", params('&')},
    {"repeat prefix at the end", "ab~", "ab"},
    {"repeat count at the end", "ab~%", "ab"},
    {"repeat and control prefix at the end", "ab~%#", "ab"},
    {"count below space is one copy", "~\x1Fx", "x"},
    {"count DEL is one copy", "~\x7Fx", "x"},
    {"count with the high bit is one copy", "~\xFFx", "x"},
    {"more than 128 bytes give the empty text", "~~x~~x", ""},
    {"129 bytes give the empty text", "~~x~Bxy", ""},
};
// clang-format on

TEST(DecodePacketInPlace, WorkedAndHostileData) {
    for (const auto& c : decodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.in, c.p), c.out);
    }
}

// The same bytes, whatever the buffer's size: runs and repeats are split
// at its end and nothing is stored past it.
TEST(DecodeData, ASmallBufferGetsTheSameBytes) {
    for (const auto& c : decodeCases) {
        // An empty result here stands for the in-place limit of 128 bytes, not for what a sink
        // would get.
        if (c.out.empty()) continue;
        SCOPED_TRACE(c.name);
        // With one byte of room each further byte needs a flush; with three, runs are split in the
        // middle.
        for (const std::size_t size : {std::size_t{1}, std::size_t{3}}) {
            FakeSink sink(size);
            ASSERT_TRUE(decodeData(c.p, bytes(c.in), sink));
            EXPECT_EQ(testing::text(sink.all()), c.out);
            EXPECT_LE(sink.stored().size(), size);
        }
    }
}

// Not even the closing zero is written, unlike with any decoded text.
TEST(DecodePacketInPlace, EmptyDataLeavesThePacketAlone) {
    auto packet = packetWith("");
    decodePacketInPlace(params(), packet);
    EXPECT_EQ(packet.dataLength, 0);
    EXPECT_EQ(packet.data[0], 0xEE);
}

// '%' is 37, so five x follow "abcd". The first x flushes "abcd", the fifth flushes "xxxx", and
// "xij" stays stored: decodeData leaves the last part for its caller to flush.
TEST(DecodeData, FlushesAFullBufferBeforeTheNextByte) {
    FakeSink sink(4);
    ASSERT_TRUE(decodeData(params(), bytes("abcd~%xij"), sink));
    EXPECT_EQ(sink.flushes, 2);
    EXPECT_EQ(testing::text(sink.written), "abcdxxxx");
    EXPECT_EQ(testing::text(sink.stored()), "xij");
}

// The fifth byte needs the flush. When that fails, "e" is not stored and "abcd" stays in the
// buffer.
TEST(DecodeData, AFailedFlushStopsDecoding) {
    FakeSink sink(4);
    sink.failFlush = true;
    EXPECT_FALSE(decodeData(params(), bytes("abcdef"), sink));
    EXPECT_EQ(testing::text(sink.stored()), "abcd");
}

}  // namespace
}  // namespace transfer
