/*
 * Checks how file records and packet texts are turned into prefixed data fields. Most tests load a
 * FakeFile with records, call nextFileData until it gives no more data, and compare the packets or
 * their joined text with worked examples. A slow encoder kept here as a reference is run beside
 * the real one on random files, with both given the same room for each packet. The last tests
 * encode a text within its own packet.
 */
#include "transfer/encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "transfer/fake_streams.h"

namespace transfer {
namespace {

using testing::Bytes;
using testing::bytes;
using testing::FakeFile;
using testing::recordsOf;
using testing::text;

// Kept apart from the text around it: in "\x1ACD" the C and D would be read as more digits of the
// escape.
const std::string ctrlZ = "\x1A";

// The data fields one file gives, packet by packet, until it has no more.
std::vector<std::string> packetsOf(const settings::SettingsRecord& s, FakeFile& file) {
    // One Encoder serves the whole file, and its output is copied after each call because the next
    // packet is read from the same place.
    Encoder encoder;
    std::vector<std::string> packets;
    for (;;) {
        const EncodedData d = nextFileData(encoder, s, file);
        // A read failure ends the loop just as the end of the file does, so tests that must tell
        // them apart call nextFileData themselves.
        if (d.status != DataStatus::data) break;
        packets.emplace_back(encoder.output.begin(), encoder.output.begin() + d.length);
    }
    return packets;
}

// Joining the packets hides where they were cut; tests of the cuts use packetsOf.
std::string encodedFile(const settings::SettingsRecord& s, const std::vector<Bytes>& records) {
    FakeFile file(records);
    std::string all;
    for (const auto& p : packetsOf(s, file)) all += p;
    return all;
}

// The maximum is computed once the prefixes are in place. A test that wants shorter packets sets
// maxDataLength after this call.
settings::SettingsRecord withPrefixes(std::uint8_t eightBit, std::uint8_t repeat) {
    settings::SettingsRecord s;
    s.transfer.eightBitQuote = eightBit;
    s.transfer.repeatPrefix = repeat;
    protocol::computeMaxData(s.transfer);
    return s;
}

// A run is written as the repeat prefix, the count plus 32, then the byte with its own prefixes:
// five 81h bytes become "~%&#A", '%' being 37. A control is sent with bit 6 flipped, so 01h is
// "#A" and 7Fh is "#?". Counts stop at 94, since 94 + 32 is '~', the last printable character.
struct EncodeCase {
    std::string_view name;
    std::uint8_t eightBit, repeat;
    std::string in, out;
};

// clang-format off
const std::vector<EncodeCase> encodeCases = {
    {"control and prefix characters", 'Y', '~', "A\x01#~B", "A#A###~B"},
    {"run of 10", 'Y', '~', std::string(10, 'x'), "~*x"},
    {"run of 3", 'Y', '~', "xxx", "~#x"},
    {"run of 2 goes as two bytes", 'Y', '~', "xxy", "xxy"},
    {"a pair of prefix characters, each quoted", 'Y', '~', "##", "####"},
    {"run of 94", 'Y', '~', std::string(94, 'x'), "~~x"},
    {"run of 95 leaves one", 'Y', '~', std::string(95, 'x'), "~~xx"},
    {"run of 96 leaves a pair", 'Y', '~', std::string(96, 'x'), "~~xxx"},
    {"run of 100 is 94 and 6", 'Y', '~', std::string(100, 'x'), "~~x~&x"},
    {"run of Ctrl-A", 'Y', '~', std::string(5, '\x01'), "~%#A"},
    {"run of the repeat prefix", 'Y', '~', std::string(5, '~'), "~%#~"},
    {"8-bit prefix: high letter", '&', '~', "\xC1", "&A"},
    {"8-bit prefix: high control", '&', '~', "\x81", "&#A"},
    {"8-bit prefix: the prefix itself", '&', '~', "&", "#&"},
    {"8-bit prefix: high prefix character", '&', '~', "\xA6", "&#&"},
    {"8-bit prefix: a run of high controls", '&', '~', std::string(5, '\x81'), "~%&#A"},
    {"no 8-bit prefix: high letter as it is", 'Y', '~', "\xC1", "\xC1"},
    {"no 8-bit prefix: high control", 'Y', '~', "\x81", "#\xC1"},
    {"no 8-bit prefix: & is plain", 'Y', '~', "&", "&"},
    {"no repeat prefix: ~ is plain, runs are not counted", 'Y', 0, "~xxxx", "~xxxx"},
    {"DEL", 'Y', '~', "\x7F", "#?"},
};
// clang-format on

TEST(Encoder, WorkedExamples) {
    for (const auto& c : encodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodedFile(withPrefixes(c.eightBit, c.repeat), {bytes(c.in)}), c.out);
    }
}

// A run is counted within one record only. Two x on each side of a record's end go out as two
// pairs, four plain bytes, where four in one record give "~$x".
TEST(Encoder, RunsEndAtTheEndOfARecord) {
    const auto s = withPrefixes('Y', '~');
    EXPECT_EQ(encodedFile(s, {bytes("axxxxb")}), "a~$xb");
    EXPECT_EQ(encodedFile(s, {bytes("axx"), bytes("xxb")}), "axxxxb");
    EXPECT_EQ(encodedFile(s, {bytes("xxxxx"), bytes("x")}), "~%xx");
}

TEST(Encoder, FillsEachPacketToItsRoomAndGoesOnWhereItStopped) {
    auto s = withPrefixes('&', '~');
    s.transfer.maxDataLength = 5;
    FakeFile file({bytes("abcdefgh")});
    EXPECT_EQ(packetsOf(s, file), (std::vector<std::string>{"abcde", "fgh"}));
}

// Room is checked when a byte or run is started, not when it is finished. This packet therefore
// has 9 characters with a maximum of 5, and the output buffer needs space beyond the maximum.
TEST(Encoder, AByteStartedOnTheLastPositionTakesItsPrefixesAlong) {
    auto s = withPrefixes('&', '~');
    s.transfer.maxDataLength = 5;
    FakeFile file({bytes("abcd\x81\x81\x81z")});
    // Positions 1..4, then a run started on position 5: repeat, count, 8-bit and control prefixes.
    EXPECT_EQ(packetsOf(s, file), (std::vector<std::string>{"abcd~#&#A", "z"}));
}

TEST(Encoder, APairInterruptedByTheEndOfAPacketIsFinishedInTheNext) {
    auto s = withPrefixes('Y', '~');
    s.transfer.maxDataLength = 3;
    FakeFile file({bytes("abxxc")});
    EXPECT_EQ(packetsOf(s, file), (std::vector<std::string>{"abx", "xc"}));
}

// Neither the Ctrl-Z nor anything behind it is sent. With the setting off it goes as any control
// does, 26 becoming "#Z".
TEST(Encoder, CtrlZEndsTheFileWhenEofCtrlZIsOn) {
    struct Case {
        std::string_view name;
        std::uint8_t eofCtrlZ;
        std::vector<Bytes> records;
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"on: nothing from the Ctrl-Z on", 1, {bytes("AB" + ctrlZ + "CD")}, "AB"},
        {"on: later records are not read", 1, {bytes("AB"), bytes(ctrlZ + "CD"), bytes("EF")}, "AB"},
        {"off: the Ctrl-Z is data", 0, {bytes("AB" + ctrlZ + "CD")}, "AB#ZCD"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = withPrefixes('Y', '~');
        s.eofCtrlZ = c.eofCtrlZ;
        EXPECT_EQ(encodedFile(s, c.records), c.out);
    }
}

TEST(NextFileData, FirstReadAndTheEndOfTheFile) {
    const auto s = withPrefixes('Y', '~');
    Encoder encoder;

    FakeFile empty({});
    EXPECT_EQ(nextFileData(encoder, s, empty), (EncodedData{DataStatus::noData, 0}));

    // The first record fits the packet, so the failing second read comes while it is being filled.
    // The length is still 0: what was encoded before the failure is not handed out as a short
    // packet.
    FakeFile failing({bytes("abc"), bytes("def")});
    failing.failAtRecord = 1;
    EXPECT_EQ(nextFileData(encoder, s, failing), (EncodedData{DataStatus::readFailure, 0}));
    failing.open();
    failing.failAtRecord = 0;
    EXPECT_EQ(nextFileData(encoder, s, failing), (EncodedData{DataStatus::readFailure, 0}));
}

// The new Encoder below still gets noData, so it is the file that remembers its end. Only open()
// lets it be read again.
TEST(NextFileData, AFileOpenedAgainStartsFromAFreshState) {
    auto s = withPrefixes('Y', '~');
    s.eofCtrlZ = 1;
    FakeFile file({bytes("ab" + ctrlZ + "cd")});
    EXPECT_EQ(packetsOf(s, file), std::vector<std::string>{"ab"});
    const int refills = file.refills;
    Encoder encoder;
    EXPECT_EQ(nextFileData(encoder, s, file).status, DataStatus::noData);
    EXPECT_EQ(file.refills, refills);  // an ended file is not read on
    file.open();
    EXPECT_EQ(packetsOf(s, file), std::vector<std::string>{"ab"});
}

// ---- the table against the byte-at-a-time encoder it replaced ----

// The encoder as first written, one byte and one decision at a time (without
// the twin rules, which came later): the table must give what it gave.
class ReferenceEncoder {
  public:
    explicit ReferenceEncoder(std::uint8_t repeat) : active_(repeat), file_(repeat) {}

    // The caller holds record, at and ended, so the place in the file lasts from one packet to the
    // next. budget is the packet's room.
    std::string encode(const settings::SettingsRecord& s, std::vector<Bytes>& records,
                       std::size_t& record, std::size_t& at, bool& ended, std::size_t budget) {
        const settings::TransferParams& t = s.transfer;
        const bool eightBit = protocol::eightBitPrefixInForce(t);
        std::string out;
        int room = static_cast<int>(budget);
        for (;;) {
            // Each pass pays for one character in advance; a pass that writes nothing gives it
            // back with ++room.
            if (--room < 0 || ended) break;
            if (record < records.size() && at == records[record].size()) {
                ++record;
                at = 0;
            }
            // An empty record counts as the end of the file.
            if (record >= records.size() || records[record].empty()) break;
            const Bytes& r = records[record];
            const std::uint8_t b = r[at++];
            // Tested before runs are counted and on the whole byte, so 9Ah does not end the file.
            if (s.eofCtrlZ && b == 26) {
                ended = true;
                break;
            }
            if (active_ != 0) {
                // `at` is already past b, so this looks at the next byte, and never beyond the
                // record.
                if (count_ != 94 && at < r.size() && r[at] == b) {
                    ++count_;
                    ++room;
                    continue;
                }
                // A pair is shorter without a count. Both bytes are taken back and run counting is
                // switched off, while count_ stays 2 to number the bytes still to go out singly.
                // As these are members, a packet may end between the two.
                if (count_ == 2) {
                    at -= 2;
                    ++room;
                    active_ = 0;
                    continue;
                }
                // room may fall below zero here; the byte is still finished, and the next pass
                // ends the packet.
                if (count_ >= 3) {
                    out += static_cast<char>(active_);
                    out += static_cast<char>(protocol::tochar(count_));
                    room -= 2;
                    count_ = 1;
                }
            }
            room -= append(out, b, t, eightBit);
            // After the last byte of a pair, counting is switched on again. For "xx", count_ goes
            // from 2 to 1 at the first x and active_ returns at the second.
            if (count_ == 1) {
                active_ = file_;
            } else {
                --count_;
            }
        }
        return out;
    }

  private:
    // Returns the characters written beyond the first, which encode has paid for already: 81h
    // gives "&#A" and 2 with 8-bit prefixing, "#\xC1" and 1 without.
    int append(std::string& out, std::uint8_t b, const settings::TransferParams& t, bool eightBit) {
        int prefixes = 0;
        if (eightBit && (b & 0x80) != 0) {
            out += static_cast<char>(t.eightBitQuote);
            ++prefixes;
            b &= 0x7F;
        }
        const std::uint8_t high = b & 0x80;
        const std::uint8_t c = b & 0x7F;
        if ((c < 32 || c == 127) && (t.unprefixedControls & protocol::controlBit(c)) == 0) {
            out += static_cast<char>(t.sendQuote);
            out += static_cast<char>(protocol::ctl(c) | high);
            return prefixes + 1;
        }
        // This asks file_, not active_: a ~ within a pair must be quoted although counting is off
        // at that moment, or the receiver would take it for a repeat prefix.
        if (c == t.sendQuote || (eightBit && c == t.eightBitQuote) || (file_ != 0 && c == file_)) {
            out += static_cast<char>(t.sendQuote);
            ++prefixes;
        }
        out += static_cast<char>(c | high);
        return prefixes;
    }

    // file_ is the repeat prefix agreed for the file, 0 for none; active_ is the same or, during a
    // pair, 0.
    std::uint8_t active_, file_, count_ = 1;
};

// Random files rich in runs, prefixes, controls and their twins, cut into
// records of random sizes, under random settings and rooms.
TEST(Encoder, GivesWhatTheByteAtATimeEncoderGave) {
    // The fixed seed lets a failing trial be met again.
    std::mt19937 random(15);
    const Bytes alphabet = bytes("axx#&~\x01\x0D\x1A\x7F\x80\x81\xA3\xA6\xFE\xFF");
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        auto s = withPrefixes(random() % 2 ? '&' : 'Y', random() % 3 ? '~' : 0);
        s.eofCtrlZ = random() % 4 == 0;
        // 33 bits, for the controls 0 to 31 and DEL. The shift is done in 64 bits so that the top
        // one is kept.
        s.transfer.unprefixedControls = random() % 2 ? 0 : (std::uint64_t{random()} << 1 | 1);
        Bytes data(random() % 600);
        for (auto& b : data) b = random() % 3 ? alphabet[random() % alphabet.size()] : random();
        // Long runs too.
        if (random() % 2) data.insert(data.begin() + random() % (data.size() + 1), 200, 'r');
        // Records have 1 to 130 bytes, so an inserted run of 200 crosses the end of at least one.
        std::vector<Bytes> records = recordsOf(data, 1 + random() % 130);
        FakeFile file(records);
        Encoder encoder;
        ReferenceEncoder reference(s.transfer.repeatPrefix);
        std::size_t record = 0, at = 0;
        bool ended = false;
        // The data is at most 799 bytes and a packet with room takes at least one, so only an
        // encoder that never ends could reach this bound.
        for (int packet = 0; packet < 10000; ++packet) {
            // Half of the rooms are at most 90, to cut often within runs and pairs; the others go
            // up to 3000.
            const std::size_t room = 1 + random() % (random() % 2 ? 90 : 3000);
            const EncodedData d = nextFileData(encoder, s, file, room);
            const std::string expected = reference.encode(s, records, record, at, ended, room);
            // Without data the reference must have nothing left either, so both have to end at the
            // same packet.
            ASSERT_EQ(d.status == DataStatus::data ? text({encoder.output.data(), d.length}) : "",
                      expected)
                << "packet " << packet << ", room " << room;
            if (d.status != DataStatus::data) break;
        }
    }
}

// Once the partner reads bytes whole, an 8-bit twin goes by its own set and a
// prefix character's twin goes bare; without the agreement, as before.
TEST(Encoder, TwinsGoByTheirOwnSetOnceAgreed) {
    // A twin is a character with bit 7 set, as 81h is to 01h. controls and twins are sets of bits
    // naming what goes bare; until agreed is set, controls decides for both.
    struct Case {
        std::string_view name;
        std::uint8_t agreed;
        std::uint64_t controls, twins;
        std::string in, out;
    };
    const std::uint64_t ctrlA = protocol::controlBit(1);
    // clang-format off
    const Case cases[] = {
        {"not agreed: a twin goes as its control, prefixed", 0, 0, ctrlA, "\x81", "#\xC1"},
        {"not agreed: a twin goes as its control, bare", 0, ctrlA, 0, "\x81", "\x81"},
        {"not agreed: prefix twins are prefixed", 0, 0, 0, "\xA3\xFE", "#\xA3#\xFE"},
        {"agreed: the twin set decides, bare", 1, 0, ctrlA, "\x01\x81", "#A\x81"},
        {"agreed: the twin set decides, prefixed", 1, ctrlA, 0, "\x01\x81", "\x01#\xC1"},
        {"agreed: FFh by bit 32 of the twins", 1, 0, 0, "\xFF", "#\xBF"},
        {"agreed: prefix twins bare, the prefixes not", 1, 0, 0, "\xA3#\xFE~", "\xA3##\xFE#~"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = withPrefixes('Y', '~');
        s.transfer.twinsAgreed = c.agreed;
        s.transfer.unprefixedControls = c.controls;
        s.transfer.unprefixedTwins = c.twins;
        EXPECT_EQ(encodedFile(s, {bytes(c.in)}), c.out);
    }
    // With 8-bit prefixing in force no twin reaches the line: the agreement changes nothing.
    auto s = withPrefixes('&', '~');
    // Bit 7 goes into the & prefix first, so 81h is then judged as 01h and A3h as '#'.
    s.transfer.twinsAgreed = 1;
    EXPECT_EQ(encodedFile(s, {bytes("\x81\xA3")}), "&#A&##");
}

// A partner that counts long packets takes its EOL bare; its mark stays prefixed.
TEST(Encoder, TheEolGoesBareToAPartnerThatCounts) {
    // The EOL is LF here, so the CR is an ordinary control and stays prefixed in both passes.
    for (const std::uint8_t counted : {0, 1}) {
        SCOPED_TRACE(int{counted});
        auto s = withPrefixes('Y', '~');
        s.transfer.sendEol = 10;
        s.transfer.countedLong = counted;
        EXPECT_EQ(encodedFile(s, {bytes("a\n\r\x01")}), counted ? "a\n#M#A" : "a#J#M#A");
    }
}

// ---- encodeText ----

protocol::Packet packetWith(std::string_view data, std::uint16_t length) {
    protocol::Packet p;
    std::copy(data.begin(), data.end(), p.data.begin());
    p.dataLength = length;
    return p;
}

// The row of 120 has no repeat prefix, as the text would otherwise shrink to two runs and fit.
// What does not fit is dropped, with no second packet.
TEST(EncodeText, EncodesPacketDataInPlace) {
    struct Case {
        std::string_view name;
        std::uint8_t repeat, eofCtrlZ;
        std::string in, out;
    };
    // clang-format off
    const Case cases[] = {
        {"a file name", '~', 0, "FOO.BAR", "FOO.BAR"},
        {"prefixes, a pair and a run", '~', 0, "a~#\r\rzzzz", "a#~###M#M~$z"},
        {"only what fits in one packet: 76 of 120", 0, 0, std::string(120, 'a'), std::string(76, 'a')},
        {"a text beginning with Ctrl-Z leaves nothing", '~', 1, "\x1AX", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = withPrefixes('Y', c.repeat);
        s.eofCtrlZ = c.eofCtrlZ;
        // 99 is no row's result, so a length left unset would show.
        auto packet = packetWith(c.in, 99);
        Encoder encoder;
        // The text's length comes from the argument, not from dataLength. The result can outgrow
        // its source in the same packet: the second row makes 12 characters out of 9.
        encodeText(encoder, s, packet, c.in.size());
        EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + packet.dataLength), c.out);
        EXPECT_EQ(packet.data[packet.dataLength], 0);
    }
}

// A length of 0 keeps the old data and dataLength, whereas a text that starts with Ctrl-Z sets
// dataLength to 0.
TEST(EncodeText, LengthZeroLeavesThePacketAlone) {
    const auto s = withPrefixes('Y', '~');
    auto packet = packetWith("\x01\x02", 2);
    Encoder encoder;
    encodeText(encoder, s, packet, 0);
    EXPECT_EQ(packet.dataLength, 2);
    EXPECT_EQ(packet.data[0], 0x01);
}

}  // namespace
}  // namespace transfer
