/*
 * Checks packet framing in both directions, mostly from tables of exact bytes. buildFrame turns
 * data, a number, a type and a framing into a frame. LineCollector picks one line, from mark to
 * EOL, out of incoming characters, and parsePacketLine judges that line and fills a Packet. The
 * check type in use goes into the parser by reference and may come back changed, so the parsing
 * tests look at it after good and bad lines alike. The last part repeats build and parse with the
 * six-character CRC agreed between two copies.
 */
#include "protocol/frame.h"

#include "protocol/block_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
// A literal passed here is measured up to its first zero character, so a line containing a zero
// byte has to be written as a Bytes list instead. Characters above 7Fh keep their bit pattern:
// \xC1 becomes C1h whether or not char is signed.
Bytes bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Gives back the characters buildFrame reports as written, without the unused rest of the buffer.
// A frame that does not fit has length 0 and comes back empty, which the test of the longest data
// field relies on.
Bytes frameOf(std::string_view data, std::uint8_t seq, std::uint8_t type, OutgoingFraming framing) {
    std::array<std::uint8_t, frameCapacity> out{};
    const auto d = bytes(data);
    const std::size_t n = buildFrame(d, seq, type, framing, out);
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// ---- Outgoing ----

// Frames worked by hand and by a separate computation, byte for byte.
struct FrameCase {
    std::string_view name;
    std::string_view data;
    // Goes on the line as the number plus 32, so the highest one in the table, 63, appears as 5Fh.
    std::uint8_t seq;
    std::uint8_t type;
    // The first three values are the mark, the EOL and the check type; {0x1E, 0x0A, 2} gives a
    // frame from 1Eh to 0Ah with two check characters.
    OutgoingFraming framing;
    // The NAK with type 1 worked through: LEN counts SEQ, TYPE and one check character, 3 + 32 =
    // 23h; SEQ is 1 + 32 = 21h; TYPE is 4Eh. Their sum is 146, whose two top bits (146 / 64 = 2)
    // are added back to give 148; the low six bits are 20, and 20 + 32 = 34h. Mark and EOL are not
    // in the sum.
    Bytes expected;
};

// clang-format off
const std::vector<FrameCase> frameCases = {
    {"default Send-Init", "~- @-#Y1~", 0, 'S', {1, 13, 1},
     {0x01, 0x2C, 0x20, 0x53, 0x7E, 0x2D, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x31, 0x7E, 0x22, 0x0D}},
    {"NAK with type 1", "", 1, 'N', {1, 13, 1}, {0x01, 0x23, 0x21, 0x4E, 0x34, 0x0D}},
    {"NAK with type 2", "", 1, 'N', {1, 13, 2}, {0x01, 0x24, 0x21, 0x4E, 0x22, 0x33, 0x0D}},
    {"NAK with type 3", "", 1, 'N', {1, 13, 3}, {0x01, 0x25, 0x21, 0x4E, 0x2A, 0x4C, 0x37, 0x0D}},
    {"data with type 3", "Hello", 2, 'D', {1, 13, 3},
     {0x01, 0x2A, 0x22, 0x44, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x24, 0x54, 0x5D, 0x0D}},
    {"own mark and EOL stay out of the check", "ab", 5, 'Y', {0x1E, 0x0A, 2},
     {0x1E, 0x26, 0x25, 0x59, 0x61, 0x62, 0x25, 0x47, 0x0A}},
    {"8-bit data as stored",
     "\xC1\x41", 63, 'D', {1, 13, 1}, {0x01, 0x25, 0x5F, 0x44, 0xC1, 0x41, 0x2D, 0x0D}},
};
// clang-format on

TEST(Frame, OutgoingFramesAreExact) {
    for (const auto& c : frameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameOf(c.data, c.seq, c.type, c.framing), c.expected);
    }
}

TEST(Frame, LongestDataFieldFillsLenToTilde) {
    for (std::uint8_t type = 1; type <= 3; ++type) {
        // Converted to int because a uint8_t would be printed as a control character.
        SCOPED_TRACE(int{type});
        // LEN also counts SEQ, TYPE and the check, so a longer check takes its room from the data:
        // 91 + 2 + 1, 90 + 2 + 2 and 89 + 2 + 3 all make 94, which is sent as 94 + 32 = 126, the
        // tilde.
        const std::size_t longest = maxDataField + 1 - type;  // 91, 90, 89
        const Bytes full = frameOf(std::string(longest, 'x'), 0, 'D', {1, 13, type});
        // The mark, LEN itself and the EOL are not counted by LEN. This has to be an ASSERT, since
        // a refused frame is empty and has no full[1] to look at.
        ASSERT_EQ(full.size(), 1 + 1 + maxLenValue + 1);
        EXPECT_EQ(full[1], '~');
        // One character more would push LEN past the tilde; the builder then writes no frame at
        // all rather than a shortened one.
        EXPECT_TRUE(frameOf(std::string(longest + 1, 'x'), 0, 'D', {1, 13, type}).empty());
    }
}

// ---- Incoming: collecting the line ----

std::optional<Bytes> collect(const Bytes& in, IncomingFraming framing = {}) {
    // Feeds characters until the first line is complete and ignores what follows it. Input that
    // runs out first gives nullopt, which keeps "no line" apart from a line with wrong contents.
    LineCollector collector(framing);
    for (std::uint8_t c : in) {
        if (collector.push(c)) {
            const auto line = collector.line();
            return Bytes(line.begin(), line.end());
        }
    }
    return std::nullopt;
}

TEST(LineCollector, ResynchronisesOnTheMark) {
    struct Case {
        std::string_view name;
        Bytes in;
        IncomingFraming framing;
        std::optional<Bytes> line;
    };
    // The third value makes the line wait after its EOL for the character in the fourth, 17 (11h).
    // What comes in between is not part of the line.
    const IncomingFraming handshake{1, 13, true, 17};
    // clang-format off
    const Case cases[] = {
        {"noise before the mark is dropped", bytes("xy\r\x01#!N4\r"), {}, bytes("\x01#!N4\r")},
        {"a second mark restarts the line", bytes("\x01zz\x01#!N4\r"), {}, bytes("\x01#!N4\r")},
        {"no mark, no line", bytes("#!N4\r"), {}, std::nullopt},
        {"own mark and EOL", bytes("\x01\x02#!N4\n"), {2, '\n', false, 17}, bytes("\x02#!N4\n")},
        {"handshake: the line waits for its character", bytes("\x01#!N4\rzz\x11"), handshake,
         bytes("\x01#!N4\r")},
        {"handshake: no character, no line", bytes("\x01#!N4\rzz"), handshake, std::nullopt},
        {"handshake: a mark during the wait restarts the line",
         bytes("\x01#!N4\rz\x01#!N5\r\x11"), handshake, bytes("\x01#!N5\r")},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(c.in, c.framing), c.line);
    }
}

// Taking runs of characters gives what pushing them one by one gives, and
// takes none past the end of the line, however the characters are split.
TEST(LineCollector, TakingRunsMatchesPushingOneByOne) {
    // Some literals in the rows are split, as in "\x01" "abc", because a hex escape takes every
    // hex digit after it and would swallow the a, b and c.
    struct Case {
        std::string_view name;
        Bytes in;
        IncomingFraming framing;
        // Applied before a character is compared with the mark or the EOL. With 7Fh, 81h counts as
        // the mark 01h and 8Dh as the EOL 0Dh; with FFh, 8Dh is ordinary data.
        std::uint8_t mask = 0xFF;
    };
    const IncomingFraming handshake{1, 13, true, 17};
    // The fifth value lowers the line limit to 8, so a short row can overflow. The line after the
    // overflow, mark to EOL, is 6 characters and still fits.
    const IncomingFraming shortLimit{1, 13, false, 17, 8};
    // clang-format off
    const Case cases[] = {
        {"a line and what follows", bytes("xy\x01#!Dabcdefgh\rzz\x01#!N4\r"), {}},
        {"a mark inside restarts", bytes("\x01" "abc\x01#!N4\rq"), {}},
        {"handshake after the EOL", bytes("\x01#!N4\rzz\x01#!N5\rz\x11tail"), handshake},
        {"overflow past the limit, then a line", bytes("\x01" "abcdefghijklmnop\x01#!N4\r."),
         shortLimit},
        {"overflow with no mark after", bytes("\x01" "abcdefghijklmnopqrstuvwxyz\r"), shortLimit},
        {"parity: bit 7 cleared, a mark and an EOL with it",
         Bytes{0xC1, 0x81, '#', 0xA1, 'N', '4', 0x8D, 'x'}, {}, 0x7F},
        {"no parity: bit 7 kept", Bytes{0x01, 0xA3, '!', 'D', 0x8D, 'x', '\r', 'y'}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // push gets characters that are already masked, while take is handed the mask and applies
        // it itself; the two must end up with the same line.
        LineCollector reference(c.framing);
        std::size_t referenceUsed = 0;
        while (referenceUsed < c.in.size() &&
               !reference.push(static_cast<std::uint8_t>(c.in[referenceUsed] & c.mask)))
            ++referenceUsed;
        // The loop stops on the index of the character that ended the line, so that one is still
        // to be counted. In the parity row the EOL is at index 6, which makes 7 characters used
        // and leaves the x. Input that ran out has been counted in full already.
        if (reference.complete()) ++referenceUsed;
        const Bytes line(reference.line().begin(), reference.line().end());
        // Small pieces put the mark, the EOL and the overflow at different places within a run;
        // the last size hands over the whole input at once.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, c.in.size()}) {
            SCOPED_TRACE(chunk);
            LineCollector collector(c.framing);
            std::size_t used = 0;
            while (used < c.in.size() && !collector.complete()) {
                const std::size_t n = std::min(chunk, c.in.size() - used);
                const std::size_t took = collector.take(std::span(c.in).subspan(used, n), c.mask);
                // Taking fewer characters than offered is allowed for one reason, that the line
                // ended inside the run.
                EXPECT_TRUE(took == n || collector.complete());
                used += took;
            }
            EXPECT_EQ(collector.complete(), reference.complete());
            // The characters after the line must be left for the caller, as they may begin the
            // next packet.
            EXPECT_EQ(used, referenceUsed);
            EXPECT_EQ(Bytes(collector.line().begin(), collector.line().end()), line);
        }
    }
}

// ---- Incoming: parsing ----

struct ParseCase {
    std::string_view name;
    Bytes line;
    // The check type in use before the line is read, and checkAfter the one expected afterwards.
    // An accepted N may change it: everything after TYPE is check there, so LEN "%" (37 - 32 = 5,
    // less SEQ and TYPE) means type 3. An S is checked with one character and leaves it alone, and
    // so does a rejected line.
    std::uint8_t checkBefore = 1;
    LineVerdict verdict = LineVerdict::packet;
    std::uint8_t checkAfter = 1;
    std::string data = "";
    // In order: the mark; our own type, by which an echo is recognised; whether local echo is on,
    // which turns that recognition off; a value left at 0 here; and whether the line must end
    // exactly at its check. A sixth value, used further down, turns on the long check.
    ParseContext context = {};
};

// LEN is 2Ch - 32 = 12: SEQ, TYPE, nine data characters and one check character.
const Bytes sendInitLine = {0x01, 0x2C, 0x20, 0x53, 0x7E, 0x2D, 0x20, 0x40,
                            0x2D, 0x23, 0x59, 0x31, 0x7E, 0x22, 0x0D};
// LEN is 2Ah - 32 = 10: SEQ, TYPE, "Hello" and three check characters. Read with type 1, the same
// line would have seven data characters and a check of one, which does not match.
const Bytes helloLine = {0x01, 0x2A, 0x22, 0x44, 0x48, 0x65, 0x6C,
                         0x6C, 0x6F, 0x24, 0x54, 0x5D, 0x0D};

// clang-format off
const std::vector<ParseCase> parseCases = {
    {"S is checked with one character and leaves the type in use", sendInitLine, 3,
     LineVerdict::packet, 3, "~- @-#Y1~"},
    {"a damaged S leaves the type in use", bytes("\x01$!Sab1\r"), 3, LineVerdict::badCheck, 3},
    {"N with LEN % is checked as type 3", bytes("\x01%!N*L7\r"), 1, LineVerdict::packet, 3},
    {"N with LEN $ is checked as type 2", bytes("\x01$!N\"3\r"), 1, LineVerdict::packet, 2},
    {"N with LEN # is checked as type 1", bytes("\x01#!N4\r"), 3, LineVerdict::packet, 1},
    {"D is checked with the type in use", helloLine, 3, LineVerdict::packet, 3, "Hello"},
    {"D read with the wrong type in use fails its check", helloLine, 1, LineVerdict::badCheck, 1},
    {"characters after the check are ignored", bytes("\x01#!N4xyz\r"), 1, LineVerdict::packet, 1},
    {"between two copies nothing may follow the check", bytes("\x01#!N4x\r"), 1,
     LineVerdict::badLength, 1, "", ParseContext{1, 0, false, 0, true}},
    {"between two copies a line one character longer than its LEN is damage",
     bytes("\x01*\"DHello$T]]\r"), 3, LineVerdict::badLength, 3, "", ParseContext{1, 0, false, 0, true}},
    {"between two copies a line that ends at its check is taken", helloLine, 3,
     LineVerdict::packet, 3, "Hello", ParseContext{1, 0, false, 0, true}},
    {"data with the high bit, parity NONE",
     bytes("\x01%_D\xC1\x41-\r"), 1, LineVerdict::packet, 1, "\xC1\x41"},
    {"no mark first", bytes("#!N4\r"), 2, LineVerdict::noMark, 2},
    {"only the mark", bytes("\x01\r"), 2, LineVerdict::incomplete, 2},
    {"EOL where SEQ belongs", bytes("\x01#\r"), 2, LineVerdict::incomplete, 2},
    {"EOL where TYPE belongs", bytes("\x01#!\r"), 2, LineVerdict::incomplete, 2},
    {"EOL inside the check", bytes("\x01%!N*L\r"), 2, LineVerdict::incomplete, 2},
    {"LEN shorter than SEQ and TYPE", bytes("\x01!!D\r"), 2, LineVerdict::badLength, 2},
    {"LEN below space", bytes("\x01\x1F!D\r"), 2, LineVerdict::badLength, 2},
    {"LEN beyond tilde", Bytes{0x01, 0x7F, 0x21, 'D', 'x', '\r'}, 2, LineVerdict::badLength, 2},
    {"LEN with the high bit",
     Bytes{0x01, 0xA5, 0x21, 'D', 'x', '\r'}, 2, LineVerdict::badLength, 2},
    {"LEN leaving no room for the check", bytes("\x01\"!D\r"), 1, LineVerdict::badLength, 1},
    {"LEN leaving less than a type 3 check", bytes("\x01$!Dab\r"), 3, LineVerdict::badLength, 3},
    {"S with nothing after TYPE", bytes("\x01\"!S\r"), 2, LineVerdict::badLength, 2},
    {"N with no check at all", bytes("\x01\"!N\r"), 2, LineVerdict::badLength, 2},
    {"N with four characters after TYPE", bytes("\x01&!Nabcd\r"), 2, LineVerdict::badLength, 2},
    {"SEQ below space", bytes("\x01#\x1FN4\r"), 1, LineVerdict::badSequence, 1},
    {"SEQ beyond 63", bytes("\x01#`N4\r"), 1, LineVerdict::badSequence, 1},
    {"wrong check character", bytes("\x01#!N5\r"), 1, LineVerdict::badCheck, 1},
    {"a damaged N leaves the type in use", bytes("\x01#!N5\r"), 3, LineVerdict::badCheck, 3},
    {"check character with the high bit", bytes("\x01#!N\xB4\r"), 1, LineVerdict::badCheck, 1},
    {"our own type with local echo off is an echo",
     bytes("\x01#!N4\r"), 1, LineVerdict::echo, 1, "",
     {1, 'N', false}},
    {"our own type with local echo on is a packet",
     bytes("\x01#!N4\r"), 1, LineVerdict::packet, 1, "",
     {1, 'N', true}},
    {"own mark", bytes("\x1E#!N4\r"), 1, LineVerdict::packet, 1, "", {0x1E, 0, false}},
};
// clang-format on

TEST(ParsePacketLine, AcceptsGoodPacketsAndRejectsTheRest) {
    for (const auto& c : parseCases) {
        SCOPED_TRACE(c.name);
        Packet packet;
        // Filled with a value other than zero, so that the zero expected after the data must have
        // been written by the parser.
        packet.data.fill(0xEE);
        std::uint8_t check = c.checkBefore;
        EXPECT_EQ(parsePacketLine(c.line, c.context, check, packet), c.verdict);
        // Compared before the verdict is looked at, because a rejected line must not change the
        // type that later packets are checked with.
        EXPECT_EQ(check, c.checkAfter);
        if (c.verdict != LineVerdict::packet) continue;
        EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + packet.dataLength),
                  c.data);
        EXPECT_EQ(packet.data[packet.dataLength], 0);
        EXPECT_EQ(packet.type, c.line[3]);
        EXPECT_EQ(packet.seq, c.line[2] - 32);
    }
}

// A good packet padded out with ignored characters before its EOL.
Bytes paddedLine(std::size_t total) {
    // Starts from the longest type 1 frame, 97 characters, drops its EOL, pads with p and puts the
    // EOL back. The total must therefore be at least 97; anything less would cut into the packet
    // itself.
    std::array<std::uint8_t, frameCapacity> out{};
    const std::string data(maxDataField, 'd');
    const std::size_t n = buildFrame(bytes(data), 7, 'D', {1, 13, 1}, out);
    Bytes line(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n - 1));
    line.resize(total - 1, 'p');
    line.push_back('\r');
    return line;
}

// At 121 characters the packet is followed by 24 ignored p's and the EOL, and is still read in
// full.
TEST(ParsePacketLine, LineLimitIs121CharactersWithMarkAndEol) {
    Packet packet;
    std::uint8_t check = 1;
    const auto exact = collect(paddedLine(lineCapacity));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(parsePacketLine(*exact, {}, check, packet), LineVerdict::packet);
    EXPECT_EQ(packet.dataLength, maxDataField);

    // With one character more, the 121st is a p where the EOL would have had to be. What had been
    // collected goes, mark included, so a line that began with a good packet ends up as one
    // without a mark.
    const auto over = collect(paddedLine(lineCapacity + 1));
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(*over, bytes("p\r"));  // what was collected is dropped
    EXPECT_EQ(parsePacketLine(*over, {}, check, packet), LineVerdict::noMark);
}

// The z's contain no EOL, so no line can end before the tail arrives, however often the limit is
// passed. The mark in the tail then starts a clean line.
TEST(ParsePacketLine, AnAbsurdlyLongLineNeverOverrunsAndAMarkStillRecovers) {
    Bytes in(10000, 'z');
    in[0] = 0x01;
    const Bytes tail = bytes("\x01#!N4\r");
    in.insert(in.end(), tail.begin(), tail.end());
    EXPECT_EQ(collect(in), tail);
}

// ---- The 32-bit CRC between two copies ----

const OutgoingFraming longCheckFraming{1, 13, 3, 0, false, true};
// The parser's counterpart of longCheckFraming: the fifth value requires the line to end at its
// check, the sixth reads that check as six characters. Both sides must agree on it, since LEN does
// not say which check it covers.
const ParseContext longCheckContext{1, 0, false, 0, true, true};

// LEN "(" is 8: SEQ, TYPE and six check characters. The 32 bits are split into the top two and
// then five groups of six, each plus 32: 0, 51, 22, 63, 31, 61 give blank, S, 6, _, ? and ]. The
// leading blank belongs to the check and must not be trimmed.
TEST(Frame, BareAcknowledgmentUnderTheLongCheck) {
    // The CRC of "(%Y" is 335BF7FDh: six characters, the first a blank.
    EXPECT_EQ(frameOf("", 5, 'Y', longCheckFraming), bytes("\x01(%Y S6_?]\r"));
}

// Every kind of packet the two copies exchange once the check is agreed is
// read back as built, and no single dropped, doubled or changed character
// (between the mark and the EOL) passes: the end is checked exactly.
TEST(ParsePacketLine, EveryKindUnderTheLongCheckReadsBackAndNoSingleFaultPasses) {
    struct Kind {
        std::uint8_t type;
        std::string data;
    };
    const std::vector<Kind> kinds = {{'F', "T.TXT"},   {'D', std::string(85, 'd')},
                                     {'D', "abc"},     {'Y', ""},
                                     {'Y', "X"},       {'N', ""},
                                     {'Z', ""},        {'E', "Unable to send data"},
                                     {'B', ""}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string(1, static_cast<char>(k.type)) + " of " +
                     std::to_string(k.data.size()));
        const Bytes line = frameOf(k.data, 9, k.type, longCheckFraming);
        // Four characters before the data (mark, LEN, SEQ, TYPE), and the EOL after the check.
        ASSERT_EQ(line.size(), 4 + k.data.size() + longCheckLength + 1);
        Packet packet;
        // The type in use stays 3 throughout, even though the check on the line has six
        // characters.
        std::uint8_t check = 3;
        ASSERT_EQ(parsePacketLine(line, longCheckContext, check, packet), LineVerdict::packet);
        EXPECT_EQ(check, 3);
        EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + packet.dataLength),
                  k.data);
        // Runs from LEN to the last check character; the mark and the EOL stay whole, as they
        // decide where the line begins and ends.
        for (std::size_t at = 1; at + 1 < line.size(); ++at) {
            Bytes dropped, doubled;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (i != at) dropped.push_back(line[i]);
                doubled.push_back(line[i]);
                if (i == at) doubled.push_back(line[i]);
            }
            Bytes changed = line;
            // Flipping one bit always gives a different character. It turns the type F into B,
            // another kind in the list, so the type alone would not give the fault away.
            changed[at] ^= 0x04;
            for (const Bytes* faulty : {&dropped, &doubled, &changed}) {
                // Set again for each fault, so that a change made by one cannot be blamed on the
                // next.
                check = 3;
                // Any verdict but packet will do: depending on its place, a fault may show in the
                // length, the number or the check.
                EXPECT_NE(parsePacketLine(*faulty, longCheckContext, check, packet),
                          LineVerdict::packet)
                    << "fault at " << at;
                EXPECT_EQ(check, 3);
            }
        }
    }
}

// Under the long check a LEN of "(" is a packet of no data and the 32-bit
// CRC, never one of three data characters and the 16-bit CRC; a NAK of
// three check characters is still read (and keeps type 3), and one of six
// is damage where the long check is not agreed.
TEST(ParsePacketLine, CheckLengthsUnderAndWithoutTheLongCheck) {
    // "abc" with a 16-bit CRC has LEN 2 + 3 + 3 = 8, the same as no data with the long check.
    // Under the long check the six characters after TYPE are all taken as the CRC, and the
    // comparison fails.
    const OutgoingFraming crc16{1, 13, 3};
    const ParseContext plain{1, 0, false, 0, true};
    struct Case {
        std::string_view name;
        Bytes line;
        ParseContext context;
        LineVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"three data characters under the 16-bit CRC", frameOf("abc", 4, 'D', crc16),
         longCheckContext, LineVerdict::badCheck},
        {"the same without the long check", frameOf("abc", 4, 'D', crc16), plain,
         LineVerdict::packet},
        {"a NAK of the 16-bit CRC", frameOf("", 4, 'N', crc16), longCheckContext,
         LineVerdict::packet},
        {"a NAK of the 32-bit CRC", frameOf("", 4, 'N', longCheckFraming), longCheckContext,
         LineVerdict::packet},
        {"a NAK of the 32-bit CRC, not agreed", frameOf("", 4, 'N', longCheckFraming), plain,
         LineVerdict::badLength},
        {"an S goes with type 1 whatever is agreed", frameOf("~- @-#Y1~", 0, 'S', {1, 13, 1}),
         longCheckContext, LineVerdict::packet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packet packet;
        std::uint8_t check = 3;
        EXPECT_EQ(parsePacketLine(c.line, c.context, check, packet), c.verdict);
        // Holds for every row, including the S checked with one character and the NAK with six.
        EXPECT_EQ(check, 3);
    }
}

}  // namespace
}  // namespace protocol
