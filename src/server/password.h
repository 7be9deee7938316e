// Reading the password of REMOTE CWD: keys straight from the keyboard, never
// shown, never echoed, kept only in the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace server {

inline constexpr std::string_view passwordPrompt = " Password: ";

// Reads keys one at a time without showing them (DOS 07h) into `buffer`
// until Enter, and gives how many it kept. Backspace, Delete, and the Left
// arrow and Del keys take back the last character (BEL when there is none);
// Ctrl-U discards all of them and writes the prompt again on a cleared
// line; other extended keys are ignored; any other key is kept, and refused
// with BEL once the buffer is full. nullopt when no key can come any more:
// what was typed is wiped then.
std::optional<std::size_t> readPassword(platform::Platform& platform,
                                        std::span<std::uint8_t> buffer);

}  // namespace server
