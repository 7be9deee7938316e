#include "terminal/key_definitions.h"

#include <cassert>
#include <string_view>

namespace terminal {
namespace {

constexpr std::string_view noRoomInBuffer =
    "\r\n?No room in definition buffer, definition ignored\r\n";
constexpr std::string_view noRoomInTable = "\r\n?No room in scan table, definition ignored\r\n";

constexpr std::size_t mostOctalDigits = 3;

constexpr bool isOctalDigit(std::uint8_t c) {
    return c >= '0' && c <= '7';
}

// Copies `text` into `out` with its escapes translated; gives the number of
// bytes stored, which is never more than the text's length.
std::size_t translate(std::span<const std::uint8_t> text, std::uint8_t* out) {
    std::size_t stored = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t c = text[i++];
        if (c != '\\') {
            out[stored++] = c;
            continue;
        }
        unsigned value = 0;
        for (std::size_t digits = 0;
             digits < mostOctalDigits && i < text.size() && isOctalDigit(text[i]); ++digits)
            value = value * 8 + (text[i++] - '0');
        out[stored++] = static_cast<std::uint8_t>(value & 0xFF);  // no digits: a NUL
    }
    return stored;
}

std::optional<std::size_t> find(const KeyDefinitions& keys, KeyCode key) {
    for (std::size_t i = 0; i < keys.keyCount; ++i)
        if (keys.keyTable[i] == key) return i;
    return std::nullopt;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> KeyDefinitions::definition(KeyCode key) const {
    const std::optional<std::size_t> entry = find(*this, key);
    if (!entry) return std::nullopt;
    const std::size_t at = definitionTable[*entry];
    assert(at + 1 + definitionBuffer[at] <= definitionBuffer.size());
    return std::span(definitionBuffer).subspan(at + 1, definitionBuffer[at]);
}

void keyDefine(platform::Platform& platform, KeyDefinitions& keys, KeyCode key,
               std::span<const std::uint8_t> text) {
    assert(keys.nextFree + keys.freeCount == definitionBufferSize);
    // The free count must exceed the text's length: the length byte needs one
    // more. A text too long for its length byte is refused the same way.
    if (keys.freeCount <= 0 || static_cast<std::size_t>(keys.freeCount) <= text.size() ||
        text.size() > longestDefinition) {
        platform.displayString(noRoomInBuffer);
        return;
    }
    const std::uint16_t at = keys.nextFree;
    const std::size_t stored = translate(text, &keys.definitionBuffer[at + 1]);
    keys.definitionBuffer[at] = static_cast<std::uint8_t>(stored);
    keys.nextFree = static_cast<std::uint16_t>(at + stored + 1);
    keys.freeCount = static_cast<std::int16_t>(keys.freeCount - static_cast<int>(stored + 1));

    if (const std::optional<std::size_t> entry = find(keys, key)) {
        keys.definitionTable[*entry] = at;  // the old definition's bytes are not reused
        return;
    }
    if (keys.keyCount == keyTableSize) {
        platform.displayString(noRoomInTable);
        return;
    }
    keys.keyTable[keys.keyCount] = key;
    keys.definitionTable[keys.keyCount] = at;
    ++keys.keyCount;
}

}  // namespace terminal
