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

unsigned sumOf(std::span<const std::uint8_t> chars) {
    unsigned s = 0;
    for (std::uint8_t c : chars) s += c;
    return s;
}

// Largest value each check character carries: the CRC's first character holds 4 bits.
constexpr std::uint8_t maxCharValue(std::uint8_t type, std::size_t position) {
    return (type == 3 && position == 0) ? 15 : 63;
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
    std::uint16_t crc = 0;
    for (std::uint8_t c : chars) {
        const unsigned x = c ^ (crc & 255);
        crc = static_cast<std::uint16_t>((crc >> 8) ^ lowTable[x & 15] ^ highTable[x >> 4]);
    }
    return crc;
}

CheckChars checkChars(std::uint16_t value, std::uint8_t type) {
    switch (type) {
        case 1:
            return {{tochar(value & 63)}, 1};
        case 2:
            return {{tochar((value / 64) & 63), tochar(value & 63)}, 2};
        case 3:
            return {{tochar((value / 4096) & 15), tochar((value / 64) & 63), tochar(value & 63)},
                    3};
    }
    assert(!"block check type outside 1..3");
    return {};
}

std::optional<std::uint16_t> checkValue(std::span<const std::uint8_t> chars, std::uint8_t type) {
    if (type < 1 || type > maxCheckLength || chars.size() != type) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int v = unchar(chars[i]);
        if (v < 0 || v > maxCharValue(type, i)) return std::nullopt;
        value = value * 64 + static_cast<unsigned>(v);
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t blockCheckValue(std::span<const std::uint8_t> chars, std::uint8_t type) {
    switch (type) {
        case 1:
            return checksum1(chars);
        case 2:
            return checksum2(chars);
        case 3:
            return crc16(chars);
    }
    assert(!"block check type outside 1..3");
    return 0;
}

CheckChars blockCheck(std::span<const std::uint8_t> chars, std::uint8_t type) {
    return checkChars(blockCheckValue(chars, type), type);
}

}  // namespace protocol
