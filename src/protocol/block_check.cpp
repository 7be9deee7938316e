#include "protocol/block_check.h"

#include <cassert>

namespace protocol {
namespace {

constexpr std::uint16_t crcPolynomialReversed = 0x8408;

// The CRC of one byte, bit by bit; only used to fill the nibble tables.
constexpr std::uint16_t crcOfByte(std::uint8_t byte) {
    std::uint16_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ crcPolynomialReversed)
                        : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

constexpr std::array<std::uint16_t, 16> makeTable(int step) {
    std::array<std::uint16_t, 16> table{};
    for (int n = 0; n < 16; ++n) table[n] = crcOfByte(static_cast<std::uint8_t>(n * step));
    return table;
}

constexpr auto lowTable = makeTable(1);
constexpr auto highTable = makeTable(16);
static_assert(lowTable[1] == 0x1189 && lowTable[3] == 0x329B);
static_assert(highTable[1] == 0x1081 && highTable[3] == 0x3183);

// tables[k][v]: the CRC of byte v followed by k zero bytes, so that eight
// bytes can be taken in one step (each table the one before shifted on by a
// zero byte); tables[0] is the byte's CRC.
constexpr std::size_t crcStride = 8;
template <typename Crc>
using CrcTables = std::array<std::array<Crc, 256>, crcStride>;

template <typename Crc, typename ByteCrc>
constexpr CrcTables<Crc> makeCrcTables(ByteCrc byteCrc) {
    CrcTables<Crc> tables{};
    for (unsigned v = 0; v < 256; ++v) tables[0][v] = byteCrc(v);
    for (std::size_t k = 1; k < crcStride; ++k) {
        for (unsigned v = 0; v < 256; ++v) {
            const Crc before = tables[k - 1][v];
            tables[k][v] = static_cast<Crc>((before >> 8) ^ tables[0][before & 255]);
        }
    }
    return tables;
}

// The 16-bit CRC's byte table from its two nibble tables.
constexpr auto crcTables = makeCrcTables<std::uint16_t>([](unsigned v) {
    return static_cast<std::uint16_t>(lowTable[v & 15] ^ highTable[v >> 4]);
});
static_assert(crcTables[0][0x31] == crcOfByte(0x31) && crcTables[0][0xFF] == crcOfByte(0xFF));

constexpr std::uint32_t crc32PolynomialReversed = 0xEDB88320;
constexpr auto crc32Tables = makeCrcTables<std::uint32_t>([](unsigned v) {
    std::uint32_t crc = v;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? (crc >> 1) ^ crc32PolynomialReversed : crc >> 1;
    return crc;
});
static_assert(crc32Tables[0][1] == 0x77073096 && crc32Tables[0][255] == 0x2D02EF8D);

unsigned sumOf(std::span<const std::uint8_t> chars) {
    unsigned s = 0;
    for (std::uint8_t c : chars) s += c;
    return s;
}

// Largest value each check character carries: the first character of the
// CRC holds 4 bits, of the long check 2.
constexpr std::uint8_t maxCharValue(std::uint8_t type, std::size_t position) {
    if (position != 0) return 63;
    return type == 3 ? 15 : type == longCheckType ? 3 : 63;
}

}  // namespace

const std::array<std::uint16_t, 16> crcLowTable = lowTable;
const std::array<std::uint16_t, 16> crcHighTable = highTable;

std::uint8_t checksum1(std::span<const std::uint8_t> chars) {
    const unsigned s8 = sumOf(chars) & 255;
    return static_cast<std::uint8_t>((s8 + ((s8 & 192) / 64)) & 63);
}

std::uint16_t checksum2(std::span<const std::uint8_t> chars) {
    return static_cast<std::uint16_t>(sumOf(chars) & 0x0FFF);
}

std::uint16_t crc16(std::span<const std::uint8_t> chars) {
    const auto& t = crcTables;
    unsigned crc = 0;
    const std::uint8_t* p = chars.data();
    std::size_t n = chars.size();
    // Eight bytes a step: the first two meet the CRC, the other six are
    // taken as they are, each by the table of the bytes that follow it.
    for (; n >= crcStride; n -= crcStride, p += crcStride) {
        const unsigned x = crc ^ p[0] ^ (unsigned{p[1]} << 8);
        crc = t[7][x & 255] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
              t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 255];
    return static_cast<std::uint16_t>(crc);
}

std::uint32_t crc32(std::span<const std::uint8_t> chars) {
    const auto& t = crc32Tables;
    std::uint32_t crc = 0xFFFFFFFF;
    const std::uint8_t* p = chars.data();
    std::size_t n = chars.size();
    // Eight bytes a step: the first four meet the CRC, the other four are
    // taken as they are.
    for (; n >= crcStride; n -= crcStride, p += crcStride) {
        const std::uint32_t x = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                       std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        crc = t[7][x & 255] ^ t[6][(x >> 8) & 255] ^ t[5][(x >> 16) & 255] ^ t[4][x >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 255];
    return ~crc;
}

CheckChars checkChars(std::uint32_t value, std::uint8_t type) {
    switch (type) {
        case 1:
            return {{tochar(value & 63)}, 1};
        case 2:
            return {{tochar((value / 64) & 63), tochar(value & 63)}, 2};
        case 3:
            return {{tochar((value / 4096) & 15), tochar((value / 64) & 63), tochar(value & 63)},
                    3};
        case longCheckType: {
            CheckChars c{{}, longCheckLength};
            for (std::size_t i = 0; i < longCheckLength; ++i)
                c.chars[i] = tochar((value >> (6 * (longCheckLength - 1 - i))) & 63);
            return c;
        }
    }
    assert(!"block check type outside 1..4");
    return {};
}

std::optional<std::uint32_t> checkValue(std::span<const std::uint8_t> chars, std::uint8_t type) {
    if (type < 1 || type > longCheckType || chars.size() != checkLength(type)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int v = unchar(chars[i]);
        if (v < 0 || v > maxCharValue(type, i)) return std::nullopt;
        value = value * 64 + static_cast<std::uint32_t>(v);
    }
    return value;
}

std::uint32_t blockCheckValue(std::span<const std::uint8_t> chars, std::uint8_t type) {
    switch (type) {
        case 1:
            return checksum1(chars);
        case 2:
            return checksum2(chars);
        case 3:
            return crc16(chars);
        case longCheckType:
            return crc32(chars);
    }
    assert(!"block check type outside 1..4");
    return 0;
}

CheckChars blockCheck(std::span<const std::uint8_t> chars, std::uint8_t type) {
    return checkChars(blockCheckValue(chars, type), type);
}

}  // namespace protocol
