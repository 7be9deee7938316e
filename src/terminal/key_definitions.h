// The key definitions of SET KEY: which keys of the PC keyboard send a
// string of the user's in place of what they send by themselves. Three
// fixed tables: the key codes in the order of their first definition, where
// each one's definition stands, and a buffer the definitions are appended to
// and never taken back from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace terminal {

// A key as SET KEY names it: the shift state (2 Shift, 4 Ctrl, 8 Alt) in the
// high byte, the BIOS scan code in the low byte. Unshifted F1 is 003Bh.
using KeyCode = std::uint16_t;

inline constexpr KeyCode backspaceKeyCode = 0x000E;
inline constexpr std::size_t keyTableSize = 200;
inline constexpr std::size_t definitionBufferSize = 400;
// A definition is stored behind a length byte.
inline constexpr std::size_t longestDefinition = 255;

[[nodiscard]] constexpr KeyCode keyCodeOf(std::uint8_t shiftState, std::uint8_t scan) {
    return static_cast<KeyCode>(shiftState << 8 | scan);
}

struct KeyDefinitions {
    std::uint16_t keyCount = 0;
    std::array<KeyCode, keyTableSize> keyTable{};
    // For each key of keyTable, where its definition's length byte stands.
    std::array<std::uint16_t, keyTableSize> definitionTable{};
    std::array<std::uint8_t, definitionBufferSize> definitionBuffer{};
    std::uint16_t nextFree = 0;
    std::int16_t freeCount = definitionBufferSize;

    // The bytes `key` is defined as, or nullopt when it has no definition.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> definition(KeyCode key) const;
};

// keyDefine: stores `text` as the definition of `key`, translating its
// backslash escapes: a backslash and one to three octal digits is the byte
// of that value (modulo 256); a backslash followed by anything else, or at
// the end, is a NUL, and what follows it is taken as it is. A key defined
// before gets the new definition; the old one's bytes stay used.
// Refusals, each printed on a new line and followed by CR LF:
// "?No room in definition buffer, definition ignored" when the free count is
// not greater than the text's length (nothing changes), and "?No room in
// scan table, definition ignored" when `key` is new and 200 keys are defined
// (the text's bytes stay used).
void keyDefine(platform::Platform& platform, KeyDefinitions& keys, KeyCode key,
               std::span<const std::uint8_t> text);

}  // namespace terminal
