// The names of a transfer, as pure functions over the 11-byte FCB name field:
// a name announced by the partner made into a DOS 8.3 name, the name shown
// for a stored name, and the name announced for a file being sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fcb.h"

namespace transfer {

// What a character that may not stay becomes; it also fills an empty name part.
inline constexpr std::uint8_t replacementChar = 'X';
// The character that makes a colliding name free.
inline constexpr std::uint8_t collisionChar = '&';

// Whether `c` may stand in a stored name as it is: a digit, a capital
// letter, or one of the version's characters (platform::isDosNameChar) for
// DOS major version `dosMajorVersion` (0 is DOS 1).
[[nodiscard]] bool keepsNameChar(std::uint8_t c, std::uint8_t dosMajorVersion);

struct IncomingName {
    platform::FcbName name = platform::blankFcbName;
    bool replaced = false;  // a character became "X", or the empty name part was filled
};

// The 8.3 name for `incoming` (the whole of it is the name; the caller cuts
// it at its terminator): up to 8 characters before the first "." into the
// name part (the rest before the "." skipped), up to 3 after it into the
// extension (a further "." is a character like any other). Small letters
// become capitals; any other character that may not stay, every byte of 80h
// or more included, becomes "X". A name part left empty (a name such as
// ".profile", or none at all) becomes "X", so a stored name is never empty,
// "." or "..".
[[nodiscard]] IncomingName convertIncomingName(std::span<const std::uint8_t> incoming,
                                               std::uint8_t dosMajorVersion);

// The number of characters of the name part before its first blank (0..8).
[[nodiscard]] std::size_t namePartLength(const platform::FcbName& name);

// A name as text: at most 8 + "." + 3 characters.
struct ShortName {
    std::array<std::uint8_t, platform::fcbNameLength + 1> text{};
    std::size_t length = 0;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return std::span<const std::uint8_t>(text).first(length);
    }
    [[nodiscard]] std::string_view view() const {
        return {reinterpret_cast<const char*>(text.data()), length};
    }
};

// The stored name as the file-name field shows it: the name part up to its
// first blank and, when the extension is not blank, "." and the three
// extension characters ("A       BXC" -> "A.BXC", "B  " -> "A.B  ").
[[nodiscard]] ShortName shownName(const platform::FcbName& name);

// The name announced for a file being sent: the name part, ".", the
// extension, every character below "!" or of 80h or more left out; the "."
// is always there ("README     " -> "README.").
[[nodiscard]] ShortName outgoingName(const platform::FcbName& name);

}  // namespace transfer
