// Text shown with its control characters made visible, for SHOW KEY and
// SHOW MACROS.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace terminal {

// Writes `text` to the console (DOS 02h), each byte taken as its low seven
// bits: 20h-7Eh as it is; a CR directly followed by an LF as a line break
// (CR LF, both consumed); any other control character, DEL, and a CR not
// followed by an LF, as a backslash and three octal digits ("\033").
void showVisible(platform::Platform& platform, std::span<const std::uint8_t> text);

inline void showVisible(platform::Platform& platform, std::string_view text) {
    showVisible(platform,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace terminal
