#include "protocol/extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/block_check.h"
#include "protocol/frame.h"
#include "protocol/send_init.h"

namespace protocol {
namespace {

using settings::TransferParams;

// A partner's field: the nine start-up fields (CHKT `chkt`), then `after`.
Packet partnerField(const std::string& after, char chkt = '1') {
    Packet p;
    const std::string field = std::string("~- @-#Y") + chkt + "~" + after;
    std::copy(field.begin(), field.end(), p.data.begin());
    p.dataLength = static_cast<std::uint16_t>(field.size());
    return p;
}

std::string blockOf(const ExtensionOffer& offer) {
    std::array<std::uint8_t, extensionBlockLength> out{};
    const std::size_t n = writeExtensionBlock(offer, out);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

const ExtensionOffer copyOffer = ourOffer(TransferParams{});
constexpr std::uint64_t bit(int c) {
    return std::uint64_t{1} << c;
}
constexpr std::uint64_t all33 = bit(33) - 1;
// What two copies with start-up settings take unprefixed: every control
// character but the mark, CR and, with flow control on, XON and XOFF; every
// twin. NUL, DEL and FFh too: the driver keeps them while they are agreed.
constexpr std::uint64_t copyControls = all33 & ~(bit(1) | bit(13) | bit(17) | bit(19));
constexpr std::uint64_t copyTwins = all33;
// The same from a copy whose driver always dropped NUL, DEL and FFh.
constexpr std::uint64_t paddingBits = bit(0) | bit(32);
constexpr std::uint64_t olderControls = copyControls & ~paddingBits;
constexpr std::uint64_t olderTwins = copyTwins & ~bit(32);

struct Agreement {
    std::uint8_t agreed = 0;
    std::uint16_t longLength = 0;
    std::uint8_t window = 1;
    std::uint64_t controls = 0;
    std::uint8_t twinsAgreed = 0;
    std::uint64_t twins = 0;
    std::uint8_t counted = 0;
    std::uint8_t longCheck = 0;
    bool operator==(const Agreement&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Agreement& a) {
    return o << "agreed " << int{a.agreed} << ", long " << a.longLength << ", window "
             << int{a.window} << ", controls " << std::hex << a.controls << ", twins "
             << int{a.twinsAgreed} << " " << a.twins << ", counted " << int{a.counted}
             << ", long check " << int{a.longCheck};
}

struct NegotiationCase {
    std::string_view name;
    TransferParams ours;
    std::string after;  // what the partner sends after its ninth field
    Agreement expected;
    char chkt = '1';  // the partner's CHKT
};

std::string damagedAt(std::string block, std::size_t at) {
    block[at] = static_cast<char>(block[at] + 1);
    return block;
}

// A block with a new check after its characters were changed.
std::string rechecked(std::string block) {
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(block.data()),
                                             block.size() - 1);
    block.back() = static_cast<char>(tochar(checksum1(body)));
    return block;
}

TEST(Extensions, NegotiationTable) {
    const std::string copy = blockOf(copyOffer);
    // A copy of the first version: no twin set, XLEN 11.
    const std::string first = blockOf({4096, 31, copyControls, std::nullopt, false});
    ExtensionOffer noLongCheck = copyOffer;
    noLongCheck.longCheck = false;
    // A later version's block: more characters before its check.
    std::string later = copy;
    later.insert(later.size() - 1, "abc");
    later[1] = static_cast<char>(tochar(static_cast<std::uint8_t>(later.size() - 2)));
    std::string claimsTwins = first;  // FEAT says twins, XLEN has no room for them
    claimsTwins[2] = static_cast<char>(claimsTwins[2] + featureTwins);
    const Agreement withACopy{1, 4096, maxWindow, copyControls, 1, copyTwins, 1};
    const Agreement withAFirst{1, 4096, maxWindow, copyControls, 0, 0};
    Agreement withACopyAndTheCrc = withACopy;
    withACopyAndTheCrc.longCheck = 1;
    const TransferParams crc{.blockCheckSetting = 3};
    const std::uint64_t flowBits = bit(17) | bit(19);
    // clang-format off
    const NegotiationCase cases[] = {
        {"nine fields: none", {}, "", {}},
        {"something else after the ninth: none", {}, "*extra", {}},
        {"two copies at start-up", {}, copy, withACopy},
        {"a copy of the first version: its twins as before", {}, first, withAFirst},
        {"a later version's longer block", {}, rechecked(later), withACopy},
        {"FEAT claims twins the block has no room for", {}, rechecked(claimsTwins), withAFirst},
        {"ours off: none, whatever the partner says", {.extensions = 0}, copy, {}},
        {"our RECEIVE PACKET-LENGTH 94: no long packets, none counted",
         {.receiveLongLength = 94}, copy, {1, 0, maxWindow, copyControls, 1, copyTwins, 0}},
        {"the smaller length wins", {.receiveLongLength = 9024},
         blockOf({1000, 31, copyControls, copyTwins, true}),
         {1, 1000, maxWindow, copyControls, 1, copyTwins, 1}},
        {"the smaller window wins", {}, blockOf({4096, 5, copyControls, copyTwins, true}),
         {1, 4096, 5, copyControls, 1, copyTwins, 1}},
        {"a forged window of 94 is brought to 31", {}, blockOf({4096, 94, 0, 0, false}),
         {1, 4096, maxWindow, 0, 1, 0, 0}},
        {"a forged set with the mark and CR: neither unprefixed", {},
         blockOf({4096, 31, all33, all33, true}), withACopy},
        {"a copy that drops NUL, DEL and FFh: they stay prefixed", {},
         blockOf({4096, 31, olderControls, olderTwins, true}),
         {1, 4096, maxWindow, olderControls, 1, olderTwins, 1}},
        {"no flow control on either side: XON and XOFF bare", {.lineFlowControl = 0},
         blockOf({4096, 31, copyControls | flowBits, copyTwins, true}),
         {1, 4096, maxWindow, copyControls | flowBits, 1, copyTwins, 1}},
        {"a partner that does not count long packets", {},
         blockOf({4096, 31, copyControls, copyTwins, false}),
         {1, 4096, maxWindow, copyControls, 1, copyTwins, 0}},
        {"counting claimed without long packets means nothing", {},
         blockOf({0, 31, copyControls, copyTwins, true}),
         {1, 0, maxWindow, copyControls, 1, copyTwins, 0}},
        {"flow control on the partner's side only: prefixed", {.lineFlowControl = 0}, copy,
         withACopy},
        {"parity on our line: the twins of our mark and CR prefixed",
         {.lineParity = platform::parityEven}, copy,
         {1, 4096, maxWindow, copyControls, 1, copyTwins & ~(bit(1) | bit(13)), 1}},
        {"the partner's mark and end of line never go bare",
         {.sendEol = 10, .sendStartOfPacket = 2}, copy,
         {1, 4096, maxWindow, copyControls & ~(bit(2) | bit(10)), 1, copyTwins, 1}},
        {"a length of 94 or less is no long packet", {},
         blockOf({94, 31, 0, std::nullopt, false}), {1, 0, maxWindow, 0, 0, 0, 0}},
        {"damaged check character", {}, damagedAt(copy, copy.size() - 1), {}},
        {"damaged window", {}, damagedAt(copy, 5), {}},
        {"a twin character outside its range", {},
         rechecked(copy.substr(0, 17) + "\x7F" + copy.substr(18)), {}},
        {"truncated", {}, copy.substr(0, copy.size() - 1), {}},
        {"XLEN beyond what came", {}, damagedAt(copy, 1), {}},
        {"XLEN too short for the first version", {},
         rechecked(copy.substr(0, 2) + copy.substr(8)), {}},
        {"wrong mark", {}, "-" + copy.substr(1), {}},
        {"both take the long check, the CRC agreed: the long check", crc, copy,
         withACopyAndTheCrc, '3'},
        {"both take it, the one-character check: none", {}, copy, withACopy, '1'},
        {"both take it, type 2 agreed: none", {.blockCheckSetting = 2}, copy, withACopy, '2'},
        {"we ask for the CRC, the partner for type 1: none", crc, copy, withACopy, '1'},
        {"the partner asks for the CRC, we for type 1: none", {}, copy, withACopy, '3'},
        {"the CRC, a partner without the long check: none", crc, blockOf(noLongCheck), withACopy,
         '3'},
        {"the CRC, a first version's block: none", crc, first, withAFirst, '3'},
        {"the CRC, ours off: none", {.blockCheckSetting = 3, .extensions = 0}, copy, {}, '3'},
        {"the CRC, no block: none", crc, "", {}, '3'},
    };
    // clang-format on
    for (const NegotiationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransferParams t = c.ours;
        readSendInit(t, partnerField(c.after, c.chkt));
        EXPECT_EQ((Agreement{t.extensionsAgreed, t.longPacketLength, t.windowSize,
                             t.unprefixedControls, t.twinsAgreed, t.unprefixedTwins,
                             t.countedLong, t.longCheck}),
                  c.expected);
        // The nine fields are agreed as without extensions.
        EXPECT_EQ(t.sendPacketLength, 94);
        EXPECT_EQ(t.repeatPrefix, '~');
    }
}

// The port's flow control and parity at the exchange's start decide our offer.
TEST(Extensions, TheExchangeNotesThePortForOurOffer) {
    settings::SettingsRecord s;
    s.portNumber = 0;  // COM2
    s.ports[1].flowControl = 0;
    s.ports[1].parity = platform::parityOdd;
    s.transfer.unprefixedControls = 1;
    clearAgreement(s);
    EXPECT_EQ(s.transfer.unprefixedControls, 0U);
    const ExtensionOffer offer = ourOffer(s.transfer);
    EXPECT_EQ(offer.unprefixed, all33 & ~(bit(1) | bit(13)));
    EXPECT_EQ(offer.twins, all33 & ~(bit(1) | bit(13)));
}

// The start-up block as EXTENSIONS.md shows it, character for character.
TEST(Extensions, TheStartUpBlockIsTheDocumentedOne) {
    EXPECT_EQ(blockOf(copyOffer), "+1_K+?]_=]_'_____'/");
}

TEST(Extensions, OurAnswerCarriesTheBlockOnlyToAPartnerThatSentOne) {
    const struct {
        std::string_view name;
        std::string after;
        std::size_t answerLength;
    } cases[] = {
        {"nine fields", "", sendInitLength},
        {"a block", blockOf(copyOffer), sendInitLength + extensionBlockLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferParams t;
        Packet p = partnerField(c.after);
        readSendInit(t, p);
        EXPECT_EQ(buildSendInit(t, p, SendInitRole::answer), c.answerLength);
        // Our own S or I always carries it while extensions are on.
        EXPECT_EQ(buildSendInit(t, p), sendInitLength + extensionBlockLength);
    }
}

TEST(Extensions, TheBlockReadsBackAsWritten) {
    const ExtensionOffer offers[] = {copyOffer, {9024, 2, 1, std::nullopt, false, true},
                                     {95, 31, std::uint64_t{1} << 32, 5, true, false}};
    for (const ExtensionOffer& o : offers) {
        const std::string block = blockOf(o);
        EXPECT_EQ(readExtensionBlock(std::span<const std::uint8_t>(
                      reinterpret_cast<const std::uint8_t*>(block.data()), block.size())),
                  o);
    }
}

// ---- long packets ----

std::vector<std::uint8_t> longFrame(std::size_t dataLength, std::uint16_t agreed) {
    std::vector<std::uint8_t> data(dataLength);
    for (std::size_t i = 0; i < dataLength; ++i) data[i] = static_cast<std::uint8_t>(' ' + i % 95);
    std::array<std::uint8_t, frameCapacity> out{};
    const std::size_t n = buildFrame(data, 5, 'D', {1, 13, 1, agreed}, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(Extensions, LongPacketsAreFramedAndCheckedWhole) {
    // A plain packet as long as one can be stays plain; one character more goes long.
    EXPECT_EQ(longFrame(91, 4096)[1], '~');
    const std::vector<std::uint8_t> frame = longFrame(3000, 4096);
    ASSERT_EQ(frame.size(), longHeaderLength + 3000 + 3 + 1);
    EXPECT_EQ(frame[1], tochar(longLenValue));
    EXPECT_TRUE(longFrame(4094, 4096).empty()) << "data and CRC beyond the agreed length";

    const struct {
        std::string_view name;
        std::size_t damagedAt;  // 0: none
        std::uint16_t weTake;
        LineVerdict verdict;
    } cases[] = {
        {"whole", 0, 4096, LineVerdict::packet},
        {"not agreed: no long packet is taken", 0, 0, LineVerdict::badLength},
        {"longer than we take", 0, 2000, LineVerdict::badLength},
        {"a damaged length digit fails the header check", 4, 4096, LineVerdict::badLength},
        {"a damaged header check", 6, 4096, LineVerdict::badLength},
        {"damaged data fail the CRC", 100, 4096, LineVerdict::badCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> line = frame;
        if (c.damagedAt != 0) line[c.damagedAt] = static_cast<std::uint8_t>(line[c.damagedAt] ^ 1);
        Packet p;
        std::uint8_t check = 1;
        const LineVerdict v = parsePacketLine(line, {1, 0, false, c.weTake}, check, p);
        EXPECT_EQ(v, c.verdict);
        EXPECT_EQ(check, 1) << "a long packet's CRC names no check for the transfer";
        if (v == LineVerdict::packet) {
            EXPECT_EQ(p.dataLength, 3000);
            EXPECT_EQ(p.seq, 5);
            EXPECT_TRUE(std::equal(p.data.begin(), p.data.begin() + 3000, frame.begin() + 7));
        }
    }
}

// With counting agreed the sender leaves the EOL bare and frames data holding
// it long; the collector ends such a packet by its length, not at the EOL.
TEST(Extensions, CountedLongPacketsCarryTheEolAsData) {
    const auto frame = [](std::string_view data, bool counted) {
        std::array<std::uint8_t, frameCapacity> out{};
        const std::size_t n =
            buildFrame(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                       5, 'D', {1, 13, 1, 4096, counted}, out);
        return std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    };
    EXPECT_EQ(frame("ab\rc", true)[1], tochar(longLenValue)) << "short data with a bare EOL go long";
    EXPECT_EQ(frame("abc", true)[1], tochar(3 + 3)) << "without one they stay plain";
    EXPECT_EQ(frame("ab\rc", false)[1], tochar(4 + 3)) << "not agreed: framing as before";

    const auto collect = [](const std::vector<std::uint8_t>& in, bool counted) {
        LineCollector collector({1, 13, false, 17, longHeaderLength + 4096 + 1, counted});
        for (std::uint8_t c : in) {
            if (collector.push(c)) {
                const auto line = collector.line();
                return std::string(line.begin(), line.end());
            }
        }
        return std::string("(none)");
    };
    const std::vector<std::uint8_t> whole = frame("a\rb\r\rc", true);
    const std::string wholeText(whole.begin(), whole.end());
    const auto with = [&whole](std::size_t at, std::uint8_t c) {
        std::vector<std::uint8_t> v = whole;
        v[at] = c;
        return v;
    };
    std::vector<std::uint8_t> thenMore = with(whole.size() - 1, 'x');
    for (char c : std::string_view("yz\r")) thenMore.push_back(static_cast<std::uint8_t>(c));
    std::vector<std::uint8_t> remarked = whole;
    remarked.insert(remarked.begin() + 9, {1, '#', ' ', 'N', '3', '\r'});
    const struct {
        std::string_view name;
        std::vector<std::uint8_t> in;
        bool counted;
        std::string line;
    } cases[] = {
        {"counted: the line ends at its length", whole, true, wholeText},
        {"not counted: at the first EOL", whole, false, wholeText.substr(0, 9)},
        {"a header whose check fails is not counted", with(6, whole[6] ^ 1), true,
         wholeText.substr(0, 6) + char(whole[6] ^ 1) + wholeText.substr(7, 2)},
        {"another character at the counted end: the next EOL ends it", thenMore, true,
         std::string(thenMore.begin(), thenMore.end())},
        {"a mark inside restarts the line", remarked, true, "\x01# N3\r"},
    };
    // Taken in runs, as the packet reader takes what waits in the ring.
    const auto collectInRuns = [](const std::vector<std::uint8_t>& in, bool counted,
                                  std::size_t chunk) {
        LineCollector collector({1, 13, false, 17, longHeaderLength + 4096 + 1, counted});
        for (std::size_t used = 0; used < in.size() && !collector.complete();)
            used += collector.take(std::span(in).subspan(used, std::min(chunk, in.size() - used)));
        const auto line = collector.line();
        return collector.complete() ? std::string(line.begin(), line.end()) : std::string("(none)");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(c.in, c.counted), c.line);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, c.in.size()})
            EXPECT_EQ(collectInRuns(c.in, c.counted, chunk), c.line) << chunk;
    }
    Packet p;
    std::uint8_t check = 1;
    ASSERT_EQ(parsePacketLine(whole, {1, 0, false, 4096}, check, p), LineVerdict::packet);
    EXPECT_EQ(std::string(p.data.begin(), p.data.begin() + p.dataLength), "a\rb\r\rc");
}

// What an aborted counted transfer left on the line must still read as whole
// packets at the next exchange's start: the collector counts until an
// agreement without counting, while the sender's counting ends with the exchange.
TEST(Extensions, TheCollectorCountsUntilTheNextAgreement) {
    settings::SettingsRecord s;
    readSendInit(s.transfer, partnerField(blockOf(copyOffer)));
    ASSERT_EQ(s.transfer.countedLong, 1);
    clearAgreement(s);
    EXPECT_EQ(s.transfer.countedLong, 0);
    EXPECT_EQ(s.transfer.countedLines, 1);
    readSendInit(s.transfer, partnerField(""));
    EXPECT_EQ(s.transfer.countedLines, 0);

    // Counted, a long packet is one line even beyond the plain limit.
    std::array<std::uint8_t, frameCapacity> out{};
    const std::string data(1000, '\r');
    const std::size_t n = buildFrame(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 9, 'D',
        {1, 13, 1, 4096, true}, out);
    LineCollector collector({1, 13, false, 17, lineCapacity, true});
    std::size_t taken = 0;
    while (taken < n && !collector.push(out[taken])) ++taken;
    EXPECT_EQ(taken + 1, n);
    EXPECT_EQ(collector.line().size(), n);
    // The same taken as one run, as the packet reader takes what waits.
    collector.reset({1, 13, false, 17, lineCapacity, true});
    EXPECT_EQ(collector.take(std::span(out).first(n)), n);
    EXPECT_TRUE(collector.complete());
    EXPECT_EQ(collector.line().size(), n);
}

// A damaged length is never trusted, whatever it says: no byte of the line
// changed to any value makes the reader take more than the line holds.
TEST(Extensions, NoDamagedLengthIsTrusted) {
    const std::vector<std::uint8_t> frame = longFrame(500, 4096);
    for (std::size_t at = 1; at < longHeaderLength; ++at) {
        for (int v = 0; v < 256; ++v) {
            std::vector<std::uint8_t> line = frame;
            if (line[at] == v) continue;
            line[at] = static_cast<std::uint8_t>(v);
            Packet p;
            std::uint8_t check = 1;
            const LineVerdict verdict = parsePacketLine(line, {1, 0, false, 4096}, check, p);
            if (verdict == LineVerdict::packet) {
                EXPECT_LE(p.dataLength, line.size());
            }
            if (at >= 4) {
                EXPECT_NE(verdict, LineVerdict::packet) << at << " " << v;
            }
        }
    }
}

// ---- the long check ----

std::vector<std::uint8_t> frameOf(std::string_view data, std::uint8_t type,
                                  const OutgoingFraming& framing) {
    std::array<std::uint8_t, frameCapacity> out{};
    const std::size_t n = buildFrame(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 5, type,
        framing, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string dataOf(const Packet& p) {
    return std::string(p.data.begin(), p.data.begin() + p.dataLength);
}

// A packet that lost a character and doubled the one seven places on, as a
// line at 1 % byte errors makes a few hundred times a run: the length stays,
// the 16-bit CRC of these data still matches, the 32-bit one does not.
TEST(Extensions, TheLongCheckCatchesDamageThe16BitCrcLetsThrough) {
    const std::string data = "File data: p3o8p10z and the rest of the line.";
    const auto damaged = [](std::vector<std::uint8_t> frame) {
        const std::size_t at = 4 + 11;  // MARK, LEN, SEQ, TYPE, then "File data: "
        frame.erase(frame.begin() + at);
        frame.insert(frame.begin() + at + 7, frame[at + 6]);
        return frame;
    };
    Packet p;
    std::uint8_t check = 3;
    const ParseContext crc{1, 0, false, 0, true};
    ASSERT_EQ(parsePacketLine(damaged(frameOf(data, 'D', {1, 13, 3})), crc, check, p),
              LineVerdict::packet);
    EXPECT_EQ(dataOf(p), "File data: 3o8p10zz and the rest of the line.") << "changed, yet passed";

    const OutgoingFraming withLongCheck{1, 13, 3, 0, false, true};
    const ParseContext longCheck{1, 0, false, 0, true, true};
    EXPECT_EQ(parsePacketLine(damaged(frameOf(data, 'D', withLongCheck)), longCheck, check, p),
              LineVerdict::badCheck);
    ASSERT_EQ(parsePacketLine(frameOf(data, 'D', withLongCheck), longCheck, check, p),
              LineVerdict::packet);
    EXPECT_EQ(dataOf(p), data);
}

// Type 3 and long packets carry six check characters while the long check
// is agreed; types 1 and 2 read the same either way, the CRCs not.
TEST(Extensions, TheLongCheckReplacesTheCrcOnly) {
    const std::string longData = std::string(150, 'x') + "\r" + std::string(49, 'y');
    const struct {
        std::string_view name;
        std::uint8_t checkType;
        bool longCheck;
        std::string data;
        std::size_t checkChars;
    } cases[] = {
        {"type 3, the long check agreed", 3, true, "abc", 6},
        {"type 3 alone", 3, false, "abc", 3},
        {"type 1 whatever is agreed", 1, true, "abc", 1},
        {"type 2 whatever is agreed", 2, true, "abc", 2},
        {"a long packet with the long check", 3, true, longData, 6},
        {"a long packet with the CRC", 3, false, longData, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool isLong = c.data.size() > 3;
        const auto frame = frameOf(c.data, 'D', {1, 13, c.checkType, 4096, true, c.longCheck});
        const std::size_t header = isLong ? longHeaderLength : 4;
        ASSERT_EQ(frame.size(), header + c.data.size() + c.checkChars + 1);
        const auto len = static_cast<std::uint8_t>(isLong ? longLenValue : 2 + 3 + c.checkChars);
        EXPECT_EQ(frame[1], tochar(len));
        // The counted length takes the check's characters in: the bare CR
        // inside is data, the line ends at its last character.
        LineCollector collector({1, 13, false, 17, lineCapacity, true});
        EXPECT_EQ(collector.take(frame), frame.size());
        EXPECT_TRUE(collector.complete());

        const auto read = [&](bool longCheck) {
            Packet p;
            std::uint8_t check = c.checkType;
            const LineVerdict v =
                parsePacketLine(frame, {1, 0, false, 4096, true, longCheck}, check, p);
            return v == LineVerdict::packet && dataOf(p) == c.data;
        };
        EXPECT_TRUE(read(c.longCheck));
        EXPECT_EQ(read(!c.longCheck), c.checkType != 3);
    }
}

// An N's remainder is its check: six characters are the long check where it
// is agreed (the transfer's type becomes 3), nothing otherwise; an S is read
// with type 1 whatever is agreed; another packet carries the check in force.
TEST(Extensions, ShortPacketsUnderTheLongCheck) {
    const OutgoingFraming crc{1, 13, 3};
    const OutgoingFraming longCheck{1, 13, 3, 0, false, true};
    const struct {
        std::string_view name;
        std::uint8_t type;
        OutgoingFraming sent;
        bool agreedHere;
        std::uint8_t inUse;
        LineVerdict verdict;
        std::uint8_t inUseAfter;
    } cases[] = {
        {"an N with the long check", 'N', longCheck, true, 1, LineVerdict::packet, 3},
        {"an N with the long check, not agreed here", 'N', longCheck, false, 1,
         LineVerdict::badLength, 1},
        {"an N with the CRC, the long check agreed", 'N', crc, true, 1, LineVerdict::packet, 3},
        {"an N with type 1 falls back as before", 'N', {1, 13, 1}, true, 3, LineVerdict::packet, 1},
        {"an S with type 1", 'S', {1, 13, 1}, true, 3, LineVerdict::packet, 3},
        {"a Y with the long check", 'Y', longCheck, true, 3, LineVerdict::packet, 3},
        {"a Y with the CRC where the long check is agreed", 'Y', crc, true, 3,
         LineVerdict::badLength, 3},
    };
    const auto ack = frameOf("", 'Y', longCheck);
    EXPECT_EQ(std::string(ack.begin(), ack.end()), "\x01(%Y S6_?]\r") << "as EXTENSIONS.md has it";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Packet p;
        std::uint8_t check = c.inUse;
        const auto frame = frameOf(c.type == 'S' ? "~- @-#Y1~" : "", c.type, c.sent);
        EXPECT_EQ(parsePacketLine(frame, {1, 0, false, 0, true, c.agreedHere}, check, p),
                  c.verdict);
        EXPECT_EQ(check, c.inUseAfter);
    }
}

}  // namespace
}  // namespace protocol
