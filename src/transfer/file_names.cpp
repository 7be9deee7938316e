/*
 * Converts names between the partner's form and the blank-padded FCB field, keeping no state and
 * touching no file. Incoming characters go one by one through storedChar, which also notes
 * replacements; stored names become text by appending to a bounded ShortName. The two text forms
 * treat blanks differently: the shown name stops at the first blank of the name part and keeps
 * those of the extension, while the announced name drops them wherever they stand.
 */
#include "transfer/file_names.h"

#include <algorithm>

#include "platform/dos_name.h"

namespace transfer {
namespace {

constexpr std::size_t extensionLength = platform::fcbNameLength - platform::fcbBaseLength;

// A stored name's character for one incoming character; notes a replacement.
std::uint8_t storedChar(std::uint8_t c, std::uint8_t dosMajorVersion, bool& replaced) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    if (keepsNameChar(c, dosMajorVersion)) return c;
    replaced = true;
    return replacementChar;
}

// The field's blank padding falls out here, a blank being below "!"; 7Fh still passes.
bool announced(std::uint8_t c) {
    return c >= '!' && c < 0x80;
}

// A character beyond the array's size is dropped silently; 8 + "." + 3 fills it exactly.
void append(ShortName& name, std::uint8_t c) {
    if (name.length < name.text.size()) name.text[name.length++] = c;
}

}  // namespace

bool keepsNameChar(std::uint8_t c, std::uint8_t dosMajorVersion) {
    const bool small = c >= 'a' && c <= 'z';
    return !small && platform::isDosNameChar(c, platform::nameCharactersOf(dosMajorVersion));
}

IncomingName convertIncomingName(std::span<const std::uint8_t> incoming,
                                 std::uint8_t dosMajorVersion) {
    IncomingName out;
    std::size_t at = 0;
    std::size_t stored = 0;
    // The loop runs on past the eighth character so that `at` ends on the first ".":
    // LONGFILENAME.TXT stores LONGFILE and still finds TXT.
    for (; at < incoming.size() && incoming[at] != '.'; ++at) {
        if (stored < platform::fcbBaseLength)
            out.name[stored++] = storedChar(incoming[at], dosMajorVersion, out.replaced);
    }
    if (stored == 0) {
        out.name[0] = replacementChar;
        out.replaced = true;
    }
    // Without a "." the extension keeps its blanks, and `at + 1` below would lie past the end.
    if (at == incoming.size()) return out;
    const auto extension = incoming.subspan(at + 1);
    for (std::size_t i = 0; i < std::min(extension.size(), extensionLength); ++i) {
        out.name[platform::fcbBaseLength + i] =
            storedChar(extension[i], dosMajorVersion, out.replaced);
    }
    return out;
}

std::size_t namePartLength(const platform::FcbName& name) {
    const auto base = std::span(name).first(platform::fcbBaseLength);
    return static_cast<std::size_t>(std::find(base.begin(), base.end(), ' ') - base.begin());
}

ShortName shownName(const platform::FcbName& name) {
    ShortName out;
    for (std::size_t i = 0; i < namePartLength(name); ++i) append(out, name[i]);
    const auto extension = std::span(name).subspan(platform::fcbBaseLength);
    if (std::all_of(extension.begin(), extension.end(), [](std::uint8_t c) { return c == ' '; }))
        return out;
    append(out, '.');
    for (const std::uint8_t c : extension) append(out, c);
    return out;
}

ShortName outgoingName(const platform::FcbName& name) {
    ShortName out;
    for (std::size_t i = 0; i < platform::fcbNameLength; ++i) {
        if (i == platform::fcbBaseLength) append(out, '.');
        if (announced(name[i])) append(out, name[i]);
    }
    return out;
}

}  // namespace transfer
