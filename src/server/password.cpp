/*
 * Reads a password into the caller's buffer one unechoed key at a time, with kept as both the
 * count and the next free place. Editing keys lower kept and zero the bytes they give up, so no
 * typed character is left past it. Enter hands back the count and leaves the text for the caller
 * to wipe, while running out of keys wipes it here.
 */
#include "server/password.h"

#include "platform/pc_services.h"

namespace server {
namespace {

constexpr std::uint8_t enterKey = 13;
constexpr std::uint8_t backspaceKey = 8;
constexpr std::uint8_t deleteKey = 127;
constexpr std::uint8_t ctrlU = 21;
constexpr std::uint8_t bellChar = 7;
// Scan codes of the extended keys that take back a character.
constexpr std::uint8_t leftArrowScan = 75;
constexpr std::uint8_t delScan = 83;

void wipe(std::span<std::uint8_t> typed) {
    // Writes through volatile must be carried out even when nothing reads the bytes again.
    volatile std::uint8_t* p = typed.data();
    for (std::size_t i = 0; i < typed.size(); ++i) p[i] = 0;
}

}  // namespace

std::optional<std::size_t> readPassword(platform::Platform& platform,
                                        std::span<std::uint8_t> buffer) {
    std::size_t kept = 0;
    const auto takeBack = [&] {
        if (kept == 0) {
            platform.displayChar(bellChar);
            return;
        }
        buffer[--kept] = 0;
    };
    for (;;) {
        const std::optional<std::uint8_t> key = platform.readKeyNoEcho();
        if (!key) break;
        if (*key == 0) {  // an extended key: its scan code follows
            // Read here so that the scan code is not taken for a character: Left arrow's 75 would
            // be kept as 'K'.
            const std::optional<std::uint8_t> scan = platform.readKeyNoEcho();
            if (!scan) break;
            if (*scan == leftArrowScan || *scan == delScan) takeBack();
            continue;
        }
        switch (*key) {
            case enterKey:
                return kept;
            case backspaceKey:
            case deleteKey:
                takeBack();
                break;
            case ctrlU:
                wipe(buffer.first(kept));
                kept = 0;
                platform.displayString("\r");
                platform.displayString(passwordPrompt);
                platform::clearToEndOfLine(platform);
                break;
            default:
                if (kept < buffer.size()) {
                    buffer[kept++] = *key;
                } else {
                    platform.displayChar(bellChar);
                }
                break;
        }
    }
    wipe(buffer.first(kept));
    return std::nullopt;
}

}  // namespace server
