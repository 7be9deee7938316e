/*
 * Checks the parameter exchange of a transfer: the field buildSendInit writes from a
 * TransferParams, what readSendInit changes when a partner's field arrives, and the data length
 * computeMaxData then derives. Tables pair a starting state with a field and the state expected
 * afterwards; Outcome gathers the negotiated members so that one comparison covers them. The calls
 * hand results on through the TransferParams, which is edited in place, so the table cases work on
 * fresh copies. computeMaxData has to follow readSendInit, because it works from the agreed packet
 * length, prefixes and check type.
 */
#include "protocol/send_init.h"
#include "protocol/extensions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace protocol {
namespace {

using settings::TransferParams;

// The field has to fit in p.data, since nothing here bounds the copy. dataLength marks where the
// field ends, so a partner that stops after TIME is a packet with dataLength 2.
Packet packetWith(std::string_view field) {
    Packet p;
    std::copy(field.begin(), field.end(), p.data.begin());
    p.dataLength = static_cast<std::uint16_t>(field.size());
    return p;
}

// The fields the negotiation writes; the defaults are what an empty field leaves.
struct Outcome {
    std::uint8_t sendPacketLength = 80;
    std::uint8_t sendTimeout = 8;
    std::uint8_t sendPadding = 0;
    std::uint8_t sendPadChar = 0;
    std::uint8_t sendEol = 13;
    std::uint8_t receiveQuote = '#';
    // 'Y' is willingness without a prefix in force, 'N' rules prefixing out, and another character
    // is the prefix itself.
    std::uint8_t eightBitQuote = 'Y';
    std::uint8_t blockCheckInUse = 1;
    // 0 stands for no repeat prefix. TransferParams starts with '~' instead, so a field that stops
    // before REPT has to clear it.
    std::uint8_t repeatPrefix = 0;
    bool operator==(const Outcome&) const = default;
};

// Lets a failed comparison print readable values. The int{} conversions matter: a std::uint8_t
// would be streamed as a character, and 13 would come out as a carriage return.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{len " << int{o.sendPacketLength} << ", time " << int{o.sendTimeout} << ", npad "
              << int{o.sendPadding} << ", padc " << int{o.sendPadChar} << ", eol " << int{o.sendEol}
              << ", qctl " << int{o.receiveQuote} << ", qbin " << int{o.eightBitQuote} << ", chkt "
              << int{o.blockCheckInUse} << ", rept " << int{o.repeatPrefix} << "}";
}

// The initialiser is positional, so its order must follow the declaration order in Outcome; two
// swapped members of the same type would still compile.
Outcome outcomeOf(const TransferParams& p) {
    return {p.sendPacketLength, p.sendTimeout,   p.sendPadding,     p.sendPadChar, p.sendEol,
            p.receiveQuote,     p.eightBitQuote, p.blockCheckInUse, p.repeatPrefix};
}

// What a copy of this program with start-up values makes of the start-up field.
constexpr Outcome agreedWithACopy{94, 18, 0, 0, 13, '#', 'Y', 1, '~'};

TEST(BuildSendInit, AnnouncesTheCurrentValues) {
    struct Case {
        std::string_view name;
        TransferParams p;
        // Numbers travel as value plus 32 and PADC with bit 6 flipped: length 50 becomes 'R' (82),
        // timeout 20 becomes '4' (52), pad character 127 becomes '?' (63).
        std::string field;
    };
    // clang-format off
    const Case cases[] = {
        {"start-up values", {}, "~- @-#Y1~"},
        {"negotiated: 8-bit prefix, type 3, no repeat prefix",
         {.eightBitQuote = '&', .blockCheckInUse = 3, .repeatPrefix = 0}, "~- @-#&3 "},
        {"receive side set", {.receiveEol = 10, .sendQuote = '$', .receivePacketLength = 50,
          .receiveTimeout = 20, .receivePadding = 4, .receivePadChar = 127}, "R4$?*$Y1~"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Packet packet;
        // Our extension block follows the nine fields while extensions are on.
        ASSERT_EQ(buildSendInit(c.p, packet), sendInitLength + extensionBlockLength);
        EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + sendInitLength), c.field);
        TransferParams off = c.p;
        // Without extensions the packet gets shorter but the nine fields stay the same. The packet
        // is reused, so the returned length is what shows that the block is gone.
        off.extensions = 0;
        ASSERT_EQ(buildSendInit(off, packet), sendInitLength);
        EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + sendInitLength), c.field);
    }
}

struct NegotiationCase {
    std::string_view name;
    TransferParams before;
    std::string field;
    // Members left out of an initialiser take Outcome's defaults, which is how a case says that
    // absent fields fall back.
    Outcome after;
};

// Each value differs from its start-up value, so a test can tell "kept" from "restored". It stands
// above the table because the table copies it during initialisation.
const TransferParams allSet{.sendEol = 10,
                            .receiveQuote = '$',
                            .sendPacketLength = 50,
                            .sendTimeout = 20,
                            .sendPadding = 5,
                            .sendPadChar = 3,
                            .eightBitQuote = '&',
                            .blockCheckSetting = 3,
                            .blockCheckInUse = 3};

// clang-format off
const NegotiationCase negotiationCases[] = {
    {"two copies with start-up values", {}, "~- @-#Y1~", agreedWithACopy},
    {"fields after the ninth are ignored", {}, "~- @-#Y1~*extra", agreedWithACopy},
    {"an empty field restores every start-up value", allSet, "", {}},
    {"present fields keep what the user SET",
     allSet, "~- @-#&3~", {50, 20, 5, 3, 10, '$', '&', 3, '~'}},
    {"five fields: the last four take start-up values", allSet, "~- @-", {50, 20, 5, 3, 10}},
    // MAXL
    {"MAXL 1 is raised to 20", {}, "!", {.sendPacketLength = 20}},
    {"MAXL 21", {}, "5", {.sendPacketLength = 21}},
    {"MAXL below space is raised to 20", {}, "\x1F", {.sendPacketLength = 20}},
    {"MAXL DEL is lowered to 94", {}, "\x7F", {.sendPacketLength = 94}},
    {"MAXL of 80h is negative: 20", {}, "\x80", {.sendPacketLength = 20}},
    {"MAXL of FFh is negative: 20", {}, "\xFF", {.sendPacketLength = 20}},
    // TIME
    {"TIME equal to our receive timeout gets 5 more",
     {}, "~-", {.sendPacketLength = 94, .sendTimeout = 18}},
    {"TIME space asks for no timeout: ours stays", {}, "~ ", {.sendPacketLength = 94, .sendTimeout = 8}},
    {"TIME space leaves a timeout the user SET", {.sendTimeout = 20}, "~ ",
     {.sendPacketLength = 94, .sendTimeout = 20}},
    {"TIME 8", {}, "~(", {.sendPacketLength = 94, .sendTimeout = 8}},
    {"TIME below space wraps modulo 256",
     {}, "~\x1F", {.sendPacketLength = 94, .sendTimeout = 255}},
    // NPAD, PADC
    {"NPAD 3", {}, "~-#", {94, 18, 3, 0}},
    {"NPAD is kept when the user SET it", {.sendPadding = 5}, "~-#", {94, 18, 5, 0}},
    {"PADC ? is DEL", {}, "~- ?", {94, 18, 0, 127}},
    {"PADC A is Ctrl-A", {}, "~- A", {94, 18, 0, 1}},
    {"PADC giving a printable character is 0", {}, "~- a", {94, 18, 0, 0}},
    // EOL
    {"EOL 10", {}, "~- @*", {94, 18, 0, 0, 10}},
    {"EOL space is 0", {}, "~- @ ", {94, 18, 0, 0, 0}},
    {"EOL of 32 is refused: 13", {}, "~- @@", {94, 18, 0, 0, 13}},
    {"EOL with the high bit is refused: 13", {}, "~- @\x8A", {94, 18, 0, 0, 13}},
    // QCTL
    {"QCTL $", {}, "~- @-$", {94, 18, 0, 0, 13, '$'}},
    {"QCTL below space is #", {}, "~- @-\x1F", {94, 18, 0, 0, 13, '#'}},
    {"QCTL DEL is #", {}, "~- @-\x7F", {94, 18, 0, 0, 13, '#'}},
    {"QCTL is kept when the user SET it", {.receiveQuote = '%'}, "~- @-$", {94, 18, 0, 0, 13, '%'}},
    // CHKT
    {"CHKT 2 against setting 3 gives 1",
     {.blockCheckSetting = 3}, "~- @-#Y2", {94, 18, 0, 0, 13, '#', 'Y', 1}},
    {"CHKT 3 with setting 3 gives 3",
     {.blockCheckSetting = 3}, "~- @-#Y3", {94, 18, 0, 0, 13, '#', 'Y', 3}},
    {"CHKT 2 with setting 2 gives 2",
     {.blockCheckSetting = 2}, "~- @-#Y2", {94, 18, 0, 0, 13, '#', 'Y', 2}},
    {"CHKT 9 counts as 1", {.blockCheckSetting = 3}, "~- @-#Y9", {94, 18, 0, 0, 13, '#', 'Y', 1}},
    // REPT
    {"REPT * gives no repeat prefix", {}, "~- @-#Y1*", {94, 18, 0, 0, 13, '#', 'Y', 1, 0}},
    {"REPT ~ while our control prefix is ~",
     {.sendQuote = '~'}, "~- @-#Y1~", {94, 18, 0, 0, 13, '#', 'Y', 1, 0}},
    {"REPT ~ while the agreed 8-bit prefix is ~",
     {}, "~- @-#~1~", {94, 18, 0, 0, 13, '#', '~', 1, 0}},
    {"REPT ~ after a run without repeat prefix", {.repeatPrefix = 0}, "~- @-#Y1~", agreedWithACopy},
};
// clang-format on

TEST(ReadSendInit, PartnerFieldsSetTheSendSide) {
    for (const auto& c : negotiationCases) {
        SCOPED_TRACE(c.name);
        TransferParams p = c.before;
        // Traced for "~-": '~' is 126 - 32 = 94; '-' is 45 - 32 = 13, which equals our receive
        // timeout and so becomes 18. For PADC, 'a' (97) with bit 6 flipped is 33, a printable
        // character, hence 0. For EOL, '@' gives 64 - 32 = 32, which is no control character,
        // hence 13.
        readSendInit(p, packetWith(c.field));
        EXPECT_EQ(outcomeOf(p), c.after);
    }
}

// The result depends on both sides: an 'N' from either one ends prefixing, a 'Y' accepts the
// other's prefix, and two different prefixes cancel each other. The cases '>', '?', '@' and '`'
// (62, 63, 64 and 96) sit on the edges of the permitted prefix ranges.
TEST(ReadSendInit, EightBitAgreement) {
    struct Case {
        std::uint8_t ours;
        char theirs;
        std::uint8_t result;
        // Last and with a default, so that only the case about the partner's own control prefix
        // has to name it.
        std::string_view qctl = "#";
    };
    // clang-format off
    const Case cases[] = {
        {'N', '&', 'N'},
        {'Y', 'Y', 'Y'},
        {'Y', 'N', 'N'},
        {'Y', '&', '&'},
        {'Y', '>', '>'},
        {'Y', '`', '`'},
        {'Y', '#', 'N'},                // our control prefix
        {'Y', '$', 'N', "$"},           // the partner's control prefix, taken just before
        {'Y', ' ', 'Y'},                // not a prefix character
        {'Y', '?', 'Y'},
        {'Y', '@', 'Y'},
        {'&', 'Y', '&'},
        {'&', 'N', 'N'},
        {'&', '&', '&'},
        {'&', '*', 'N'},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The cast is needed because std::string's + accepts a char but not a std::uint8_t.
        SCOPED_TRACE(std::string("ours ") + char(c.ours) + ", theirs " + c.theirs);
        TransferParams p{.eightBitQuote = c.ours};
        // The field stops after QBIN. packetWith copies the characters, so the temporary string
        // may end with this statement.
        readSendInit(p, packetWith(std::string("~- @-") + std::string(c.qctl) + c.theirs));
        EXPECT_EQ(p.eightBitQuote, c.result);
    }
}

// A field value replaces a parameter only while that still has its start-up value. The first call
// turns 80 into 94; the second brings 'H' (72 - 32 = 40), but 94 now counts as set and stays.
TEST(ReadSendInit, AReplacedValueStaysForLaterTransfers) {
    TransferParams p;
    readSendInit(p, packetWith("~- @-#Y1~"));
    readSendInit(p, packetWith("H- @-#Y1~"));  // a partner announcing 40
    EXPECT_EQ(p.sendPacketLength, 94);
    EXPECT_EQ(p.sendTimeout, 18);
}

// The expected values follow from the packet length less 4, less 2 for a repeat prefix, less 1 for
// an 8-bit prefix, less 1 for each check character after the first. Start-up: 80 - 4 - 2 = 74.
// Shortest with type 3: 20 - 4 - 2 - 1 - 2 = 11, and 8 with the long check.
TEST(ComputeMaxData, LeavesRoomForTheCheckAndThePrefixes) {
    struct Case {
        std::string_view name;
        TransferParams p;
        std::uint8_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {"start-up values", {}, 74},
        {"longest packets, no prefixes",
         {.sendPacketLength = 94, .eightBitQuote = 'N', .repeatPrefix = 0}, 90},
        {"\"Y\" is no 8-bit prefixing", {.sendPacketLength = 94}, 88},
        {"8-bit prefix in force", {.sendPacketLength = 94, .eightBitQuote = '&'}, 87},
        {"shortest packets, type 3, both prefixes",
         {.sendPacketLength = 20, .eightBitQuote = '&', .blockCheckInUse = 3}, 11},
        {"type 3 as the long check: three characters less",
         {.sendPacketLength = 94, .eightBitQuote = '&', .blockCheckInUse = 3, .longCheck = 1}, 82},
        {"shortest packets, the long check, both prefixes",
         {.sendPacketLength = 20, .eightBitQuote = '&', .blockCheckInUse = 3, .longCheck = 1}, 8},
        {"the long check agreed, fallen back to type 1: as type 1",
         {.sendPacketLength = 94, .eightBitQuote = '&', .blockCheckInUse = 1, .longCheck = 1}, 87},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferParams p = c.p;
        computeMaxData(p);
        EXPECT_EQ(p.maxDataLength, c.expected);
    }
}

// Each side computes its own limit: 94 - 4 - 2 = 88 without an 8-bit prefix, one less with it.
// Skipping readSendInit would leave the start-up length of 80 and give 74 for the plain side.
TEST(ComputeMaxData, TwoCopiesAgreeOn88And87WithParityOnOneSide) {
    TransferParams plain;
    readSendInit(plain, packetWith("~- @-#Y1~"));
    computeMaxData(plain);
    EXPECT_EQ(plain.maxDataLength, 88);

    TransferParams parity{.eightBitQuote = '&'};
    // The partner's 'Y' accepts our '&', so the prefix stays in force.
    readSendInit(parity, packetWith("~- @-#Y1~"));
    computeMaxData(parity);
    EXPECT_EQ(parity.eightBitQuote, '&');
    EXPECT_EQ(parity.maxDataLength, 87);
}

}  // namespace
}  // namespace protocol
