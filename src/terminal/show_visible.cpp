/*
 * Turns bytes into console output in one pass, looking ahead one byte only at a CR.
 */
#include "terminal/show_visible.h"

namespace terminal {
namespace {

constexpr std::uint8_t carriageReturn = '\r';
constexpr std::uint8_t lineFeed = '\n';

// Three bits a digit, high bits first: 7Fh gives 1, 7, 7.
void showOctal(platform::Platform& platform, std::uint8_t ch) {
    platform.displayChar('\\');
    platform.displayChar(static_cast<std::uint8_t>('0' + ((ch >> 6) & 7)));
    platform.displayChar(static_cast<std::uint8_t>('0' + ((ch >> 3) & 7)));
    platform.displayChar(static_cast<std::uint8_t>('0' + (ch & 7)));
}

}  // namespace

void showVisible(platform::Platform& platform, std::span<const std::uint8_t> text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Masked before the tests, so 8Dh followed by 8Ah is a line break too.
        const std::uint8_t ch = text[i] & 0x7F;
        if (ch >= 0x20 && ch <= 0x7E) {
            platform.displayChar(ch);
        } else if (ch == carriageReturn && i + 1 < text.size() &&
                   (text[i + 1] & 0x7F) == lineFeed) {
            platform.displayString("\r\n");
            // Skips the LF, which would otherwise show as \012 after the break.
            ++i;
        } else {
            showOctal(platform, ch);
        }
    }
}

}  // namespace terminal
