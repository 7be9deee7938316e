/*
 * Converts names between three forms: host file names, the blank-padded upper-case FCB field, and
 * text typed by a user. Host names and fields are checked strictly against one character set in
 * both directions, so "ReadMe.TXT" becomes "README  TXT" and comes back as "readme.txt". Parsing
 * typed text is looser: it lets wildcards and other bytes into the field, and hostNameFromFcb
 * refuses them when a host name is wanted. The functions keep no state between calls.
 */
#include "platform/dos_name.h"

#include <algorithm>

namespace platform {
namespace {

// Where 29h ends a name or an extension (besides blanks and control characters).
constexpr std::string_view parseTerminators = ".\"/\\[]:|<>+=;,";
// Each of these is a terminator as well, so a leading one that isn't skipped ends the name at once
// and leaves the name part empty.
constexpr std::string_view parseSeparators = ":.;,=+";
constexpr std::size_t extensionLength = fcbNameLength - fcbBaseLength;

// Done by hand so that the locale has no say and bytes above 7Fh pass unchanged.
constexpr std::uint8_t asciiUpper(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

constexpr std::uint8_t asciiLower(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

constexpr bool isLetter(std::uint8_t c) {
    return asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsNamePart(char c) {
    // Without the unsigned cast, bytes from 80h up would be negative where char is signed and
    // would count as control characters.
    const auto u = static_cast<std::uint8_t>(c);
    return u <= ' ' || parseTerminators.find(c) != std::string_view::npos;
}

// Copies one part (name or extension) of the text into field[first, first+length).
// Returns whether any character was given for the part.
bool parsePart(std::string_view text, std::size_t& i, FcbName& field, std::size_t first,
               std::size_t length, bool keepIfAbsent) {
    // Works on a copy, so the field stays as it was if the part turns out to be absent and is to
    // be kept.
    FcbName part = field;
    std::fill_n(part.begin() + static_cast<std::ptrdiff_t>(first), length, ' ');
    std::size_t n = 0;
    bool given = false;
    for (; i < text.size() && !endsNamePart(text[i]); ++i) {
        given = true;
        if (text[i] == '*') {
            for (; n < length; ++n) part[first + n] = '?';
        } else if (n < length) {  // beyond the part's length characters are skipped
            part[first + n++] = asciiUpper(static_cast<std::uint8_t>(text[i]));
        }
    }
    if (given || !keepIfAbsent) field = part;
    return given;
}

}  // namespace

// Neither set holds a dot, a blank, "?" or "*", and the callers rely on that to refuse second
// dots, inner blanks and wildcards.
bool isDosNameChar(std::uint8_t c, NameCharacters set) {
    const std::string_view specials = set == NameCharacters::dos1 ? dos1NameChars : dos2NameChars;
    return isLetter(c) || (c >= '0' && c <= '9') ||
           (c != 0 && specials.find(static_cast<char>(c)) != std::string_view::npos);
}

bool fcbNameFromHost(std::string_view hostName, FcbName& name, NameCharacters set) {
    // Splits at the first dot: ".profile" then has an empty base and "foo." an empty extension,
    // and both are refused below. Without a dot, substr takes the whole name as the base.
    const std::size_t dot = hostName.find('.');
    const std::string_view base = hostName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
    if (base.empty() || base.size() > fcbBaseLength) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > extensionLength))
        return false;
    const auto legal = [set](char c) { return isDosNameChar(static_cast<std::uint8_t>(c), set); };
    if (!std::all_of(base.begin(), base.end(), legal) ||
        !std::all_of(extension.begin(), extension.end(), legal))
        return false;  // a second dot is caught here too
    FcbName result = blankFcbName;
    for (std::size_t i = 0; i < base.size(); ++i)
        result[i] = asciiUpper(static_cast<std::uint8_t>(base[i]));
    for (std::size_t i = 0; i < extension.size(); ++i)
        result[fcbBaseLength + i] = asciiUpper(static_cast<std::uint8_t>(extension[i]));
    name = result;
    return true;
}

bool fcbNameMatches(const FcbName& pattern, const FcbName& name) {
    for (std::size_t i = 0; i < fcbNameLength; ++i) {
        // The wildcard works on the pattern side only; a "?" in name is compared as an ordinary
        // byte.
        if (pattern[i] != '?' && asciiUpper(pattern[i]) != asciiUpper(name[i])) return false;
    }
    return true;
}

bool hostNameFromFcb(const FcbName& name, std::string& hostName, NameCharacters set) {
    std::string result;
    // Drops the blanks at the end of a part and requires each byte left to be legal, so "FOO     "
    // gives "foo" while "A B     " fails at its inner blank.
    const auto appendPart = [&](std::size_t first, std::size_t length) {
        std::size_t end = first + length;
        while (end > first && name[end - 1] == ' ') --end;  // padding
        for (std::size_t i = first; i < end; ++i) {
            if (!isDosNameChar(name[i], set)) return false;  // "?", an inner blank, anything illegal
            result += static_cast<char>(asciiLower(name[i]));
        }
        return true;
    };
    if (!appendPart(0, fcbBaseLength) || result.empty()) return false;
    const std::size_t baseEnd = result.size();
    result += '.';
    if (!appendPart(fcbBaseLength, extensionLength)) return false;
    // Only the dot was added after the base: "foo." has length 4, which is baseEnd 3 plus 1.
    if (result.size() == baseEnd + 1) result.pop_back();  // blank extension: no dot
    hostName = std::move(result);
    return true;
}

// Traced example: "  b:*.tx" skips two blanks, sets the drive byte to 2, fills the name with "?",
// sets the extension to "TX " and returns next = 8 with parseWildcards, or parseBadDrive if bit 1
// of mappedDrives is clear.
ParsedName parseFcbName(std::string_view text, std::uint8_t options, Fcb& fcb,
                        std::uint32_t mappedDrives) {
    ParsedName parsed;
    std::size_t i = 0;
    const auto skipped = [&](char c) {
        return isBlank(c) || ((options & parseSkipSeparators) != 0 &&
                              parseSeparators.find(c) != std::string_view::npos);
    };
    while (i < text.size() && skipped(text[i])) ++i;

    if (i + 1 < text.size() && text[i + 1] == ':' && isLetter(static_cast<std::uint8_t>(text[i]))) {
        // The index runs from 0 to 25, which keeps the shift below within 32 bits; the drive byte
        // is one higher because 0 means the default drive.
        const int index = asciiUpper(static_cast<std::uint8_t>(text[i])) - 'A';
        fcb.drive = static_cast<std::uint8_t>(index + 1);
        if ((mappedDrives & (std::uint32_t{1} << index)) == 0) parsed.result = parseBadDrive;
        i += 2;
    } else if ((options & parseKeepDrive) == 0) {
        fcb.drive = 0;
    }

    parsePart(text, i, fcb.name, 0, fcbBaseLength, (options & parseKeepName) != 0);
    if (i < text.size() && text[i] == '.') {
        ++i;
        // A dot counts as giving an extension even with nothing after it, so "FOO." blanks the
        // field's extension whatever parseKeepExtension says.
        parsePart(text, i, fcb.name, fcbBaseLength, extensionLength, false);
    } else if ((options & parseKeepExtension) == 0) {
        std::fill(fcb.name.begin() + fcbBaseLength, fcb.name.end(), ' ');
    }

    // Searches the whole field, so a "?" left from before by a keep option counts too. A bad drive
    // takes precedence over wildcards.
    if (parsed.result != parseBadDrive &&
        std::find(fcb.name.begin(), fcb.name.end(), '?') != fcb.name.end())
        parsed.result = parseWildcards;
    // The terminator itself isn't consumed: for "a.b c", next is 3, the index of the blank.
    parsed.next = i;
    return parsed;
}

}  // namespace platform
