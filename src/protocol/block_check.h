// Block checks of a packet: the one-character checksum (type 1), the
// two-character checksum (type 2) and the three-character CRC (type 3), over
// the characters from LEN through the last data character, each taken as its
// 8-bit value as stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/packet.h"

namespace protocol {

// The check characters of one packet: `length` (1..3) characters in `chars`.
struct CheckChars {
    std::array<std::uint8_t, maxCheckLength> chars{};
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

// The CRC of the single byte n, and of the single byte 16 * n (n = 0..15).
extern const std::array<std::uint16_t, 16> crcLowTable;
extern const std::array<std::uint16_t, 16> crcHighTable;

// The value of check `type` (1, 2 or 3) as its check characters. A `type`
// outside 1..3 is a broken invariant of the caller (asserted); it gives no characters.
CheckChars checkChars(std::uint16_t value, std::uint8_t type);
// The value the check characters of `type` stand for; nullopt when their count
// does not match the type or a character is outside the range tochar gives for
// its position (so that a wrong character never matches).
std::optional<std::uint16_t> checkValue(std::span<const std::uint8_t> chars, std::uint8_t type);

// The check of `type` computed over `chars` (LEN through the last data character).
std::uint16_t blockCheckValue(std::span<const std::uint8_t> chars, std::uint8_t type);
// The same as its check characters.
CheckChars blockCheck(std::span<const std::uint8_t> chars, std::uint8_t type);

}  // namespace protocol
