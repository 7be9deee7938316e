// Block checks of a packet: the one-character checksum (type 1), the
// two-character checksum (type 2), the three-character CRC (type 3) and,
// where two copies agreed it, the six-character 32-bit CRC in place of
// type 3 (longCheckType), over the characters from LEN through the last
// data character, each taken as its 8-bit value as stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/packet.h"

namespace protocol {

// The 32-bit CRC in six characters: not a type the Send-Init names, but
// what type 3 becomes (and what a long packet carries) while the long check
// is agreed.
inline constexpr std::uint8_t longCheckType = 4;
inline constexpr std::uint8_t longCheckLength = 6;

// How many characters the check of `type` (1..3, longCheckType) takes.
constexpr std::uint8_t checkLength(std::uint8_t type) {
    return type == longCheckType ? longCheckLength : type;
}
// The check a packet carries: the type in use, type 3 upgraded to the long
// check while that is agreed.
constexpr std::uint8_t checkTypeInForce(std::uint8_t inUse, bool longCheck) {
    return inUse == 3 && longCheck ? longCheckType : inUse;
}
// The check of a long packet: the CRC, 32 bits while the long check is agreed.
constexpr std::uint8_t longPacketCheckType(bool longCheck) {
    return longCheck ? longCheckType : 3;
}

// The check characters of one packet: `length` (1..6) characters in `chars`.
struct CheckChars {
    std::array<std::uint8_t, longCheckLength> chars{};
    std::uint8_t length = 0;
    bool operator==(const CheckChars&) const = default;
};

// Type 1: the 8-bit sum with its top two bits folded in, as a 6-bit value 0..63.
std::uint8_t checksum1(std::span<const std::uint8_t> chars);
// Type 2: the low 12 bits of the sum, 0..4095.
std::uint16_t checksum2(std::span<const std::uint8_t> chars);
// Type 3: CRC with generator x^16 + x^12 + x^5 + 1, least significant bit first,
// starting at 0, no final inversion ("123456789" gives 2189h). Works eight
// bytes at a time with tables built from the two nibble tables below.
std::uint16_t crc16(std::span<const std::uint8_t> chars);
// The long check: CRC with generator 04C11DB7h, least significant bit
// first (EDB88320h reversed), starting at FFFFFFFFh and inverted at the end
// ("123456789" gives CBF43926h). Eight bytes at a time, as crc16.
std::uint32_t crc32(std::span<const std::uint8_t> chars);

// The CRC of the single byte n, and of the single byte 16 * n (n = 0..15).
extern const std::array<std::uint16_t, 16> crcLowTable;
extern const std::array<std::uint16_t, 16> crcHighTable;

// The value of check `type` (1, 2, 3 or longCheckType) as its check
// characters, six bits each, high bits first (the first character of type 3
// carries 4 bits, of the long check 2). A `type` outside these is a broken
// invariant of the caller (asserted); it gives no characters.
CheckChars checkChars(std::uint32_t value, std::uint8_t type);
// The value the check characters of `type` stand for; nullopt when their count
// does not match the type or a character is outside the range tochar gives for
// its position (so that a wrong character never matches).
std::optional<std::uint32_t> checkValue(std::span<const std::uint8_t> chars, std::uint8_t type);

// The check of `type` computed over `chars` (LEN through the last data character).
std::uint32_t blockCheckValue(std::span<const std::uint8_t> chars, std::uint8_t type);
// The same as its check characters.
CheckChars blockCheck(std::span<const std::uint8_t> chars, std::uint8_t type);

}  // namespace protocol
