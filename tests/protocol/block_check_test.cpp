/*
 * Holds the protocol's sums and CRCs, and the printable characters that carry them, to fixed
 * vectors and to slow reference CRCs worked out one bit at a time. One table runs bytes all the
 * way to check characters for each check type; later tests take the raw CRCs, the nibble tables
 * and the conversion of values to characters and back on their own, so a failure shows which stage
 * broke. No test shares state that another changes.
 */
#include "protocol/block_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace protocol {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
std::string text(const CheckChars& c) {
    // Only the first length entries of chars belong to the check, so the rest must stay out of the
    // comparison.
    return std::string(c.chars.begin(), c.chars.begin() + c.length);
}

// Vectors computed apart from this code, with bit-by-bit CRCs and plain sums.
struct CheckCase {
    std::string_view name;
    std::vector<std::uint8_t> chars;
    std::string type1, type2, type3, longCheck;
};

// clang-format off
const std::vector<CheckCase> checkCases = {
    {"nine digits", bytes("123456789"), "@", "'=", "\"&)", "#+]#DF"},
    {"default Send-Init, LEN through data", bytes(",\x20S~- @-#Y1~"), "\"", ",\"", "/6!",
     "\"Q_1MI"},
    {"bytes of 80h and more fold into the sum", {0xFF, 0x80, 0x7F, 0xC0}, " ", "*^", "'P^",
     " MMV7D"},
    {"sum beyond 12 bits keeps its low 12", std::vector<std::uint8_t>(100, 0x7E), "X", "$X", "!):",
     "\"1G6JP"},
    {"nothing", {}, " ", "  ", "   ", "      "},
};
// clang-format on

TEST(BlockCheck, MatchesIndependentVectors) {
    for (const auto& c : checkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(blockCheck(c.chars, 1)), c.type1);
        EXPECT_EQ(text(blockCheck(c.chars, 2)), c.type2);
        EXPECT_EQ(text(blockCheck(c.chars, 3)), c.type3);
        EXPECT_EQ(text(blockCheck(c.chars, longCheckType)), c.longCheck);
    }
}

TEST(BlockCheck, CrcsOfTheNineDigits) {
    EXPECT_EQ(crc16(bytes("123456789")), 0x2189);
    EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926);
}

// Every length, so that each of the eight-byte steps' tables and the
// bytes left after them are exercised, against the CRCs taken bit by bit.
TEST(BlockCheck, CrcOfEveryLengthMatchesTheBitByBitCrc) {
    const auto bitByBit = [](std::span<const std::uint8_t> chars) {
        std::uint16_t crc = 0;
        for (std::uint8_t c : chars) {
            // Bits are taken lowest first, so the byte enters at the low end and the CRC shifts
            // right.
            crc ^= c;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                                : static_cast<std::uint16_t>(crc >> 1);
        }
        return crc;
    };
    const auto bitByBit32 = [](std::span<const std::uint8_t> chars) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::uint8_t c : chars) {
            crc ^= c;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
        // The 32-bit CRC starts at all ones and is complemented at the end, so no bytes at all
        // give 0; the 16-bit one does neither.
        return ~crc;
    };
    std::vector<std::uint8_t> chars(4100);
    // The second term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 32 *
    // 7 = 224.
    for (std::size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<std::uint8_t>(i * 151 + (i >> 3) * 7);
    for (std::size_t n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 63, 64, 65, 4099, 4100}) {
        SCOPED_TRACE(n);
        const auto part = std::span<const std::uint8_t>(chars).first(n);
        EXPECT_EQ(crc16(part), bitByBit(part));
        // Starting a third of the way in varies the start address as well as the length: for n =
        // 23 it skips 7 bytes and leaves 16.
        EXPECT_EQ(crc16(part.subspan(n / 3)), bitByBit(part.subspan(n / 3)));
        EXPECT_EQ(crc32(part), bitByBit32(part));
        EXPECT_EQ(crc32(part.subspan(n / 3)), bitByBit32(part.subspan(n / 3)));
    }
}

TEST(BlockCheck, NibbleTablesHoldTheCrcOfOneByte) {
    // Indexed by a byte's low four bits, the other table by its high four; XORing the two entries
    // gives the byte's CRC. For 31h that is 1189h ^ 3183h = 200Ah.
    constexpr std::array<std::uint16_t, 16> low{0x0000, 0x1189, 0x2312, 0x329B, 0x4624, 0x57AD,
                                                0x6536, 0x74BF, 0x8C48, 0x9DC1, 0xAF5A, 0xBED3,
                                                0xCA6C, 0xDBE5, 0xE97E, 0xF8F7};
    constexpr std::array<std::uint16_t, 16> high{0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285,
                                                 0x6306, 0x7387, 0x8408, 0x9489, 0xA50A, 0xB58B,
                                                 0xC60C, 0xD68D, 0xE70E, 0xF78F};
    EXPECT_EQ(crcLowTable, low);
    EXPECT_EQ(crcHighTable, high);
}

TEST(BlockCheck, CheckCharactersConvertBothWays) {
    struct Case {
        std::uint32_t value;
        std::uint8_t type;
        std::string chars;
    };
    // Each character carries six bits plus 32, highest bits first, and the first takes what
    // remains: 2189h splits into 2, 6 and 9, giving the characters 34, 38 and 41.
    const Case cases[] = {{0x22 - 32, 1, "\""},
                          {0x0FFF, 2, "__"},
                          {0xFFFF, 3, "/__"},
                          {0x2189, 3, "\"&)"},
                          {0xFFFFFFFF, longCheckType, "#_____"},
                          {0xCBF43926, longCheckType, "#+]#DF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        EXPECT_EQ(text(checkChars(c.value, c.type)), c.chars);
        EXPECT_EQ(checkValue(bytes(c.chars), c.type), c.value);
    }
}

TEST(BlockCheck, CheckCharactersOutsideTheirRangeStandForNoValue) {
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> chars;
        std::uint8_t type;
    };
    // Each case breaks one rule. A2h would be a valid 22h without its high bit, so that bit must
    // not be stripped; '0' stands for 16, which needs five bits, and '$' for 4, which needs three.
    const Case cases[] = {
        {"below space", {0x1F}, 1},
        {"beyond tochar(63)", {0x60}, 1},
        {"high bit", {0xA2}, 1},
        {"CRC first character beyond 4 bits", bytes("0__"), 3},
        {"long check's first character beyond 2 bits", bytes("$_____"), longCheckType},
        {"too few characters", bytes("!"), 2},
        {"too many characters", bytes("!!!"), 2},
        {"a CRC's three for the long check", bytes("\"&)"), longCheckType},
        {"no such type", bytes("!"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkValue(c.chars, c.type), std::nullopt);
    }
}

}  // namespace
}  // namespace protocol
