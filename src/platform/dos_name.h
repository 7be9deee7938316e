// DOS 8.3 names: which host names the FCB services can see, the 11-byte
// name field they become, wildcard matching, the host name a created file
// gets, and DOS function 29h (parse file name). Pure functions: no file
// system access here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fcb.h"

namespace platform {

// The characters a file name may hold besides letters and digits: DOS 1
// allows four that later versions do not (each a byte a host name can hold).
enum class NameCharacters : std::uint8_t { dos1, dos2 };
inline constexpr std::string_view dos1NameChars = "$&#!%'()-<>{}_\\^~|@`";
inline constexpr std::string_view dos2NameChars = "$&#!%'()-{}_^~@`";
static_assert(dos1NameChars.size() == 20 && dos2NameChars.size() == 16);

// The set of a DOS major version (0 is DOS 1).
[[nodiscard]] constexpr NameCharacters nameCharactersOf(std::uint8_t dosMajorVersion) {
    return dosMajorVersion == 0 ? NameCharacters::dos1 : NameCharacters::dos2;
}

// A letter, a digit, or one of the characters of `set`. Lower-case letters count.
[[nodiscard]] bool isDosNameChar(std::uint8_t c, NameCharacters set = NameCharacters::dos2);

// Whether a host directory entry's name fits 8.3: 1 to 8 name characters,
// optionally "." and 1 to 3 extension characters, all isDosNameChar of
// `set`, no second dot. On success `name` holds the upper-cased, blank-padded
// field; on failure it is unchanged.
[[nodiscard]] bool fcbNameFromHost(std::string_view hostName, FcbName& name,
                                   NameCharacters set = NameCharacters::dos2);

// Whether `name` matches `pattern` byte for byte, "?" in the pattern
// matching any byte (a padding blank too); letters compare case-insensitively.
[[nodiscard]] bool fcbNameMatches(const FcbName& pattern, const FcbName& name);

// The host name a file created under `name` gets: the name part, "." and the
// extension when it is not blank, in lower case ("FOO     TXT" -> "foo.txt").
// Fails (leaving `hostName` unchanged) when the name part is empty or the
// field holds a "?", a blank inside a part, or a character that is not
// isDosNameChar of `set`.
[[nodiscard]] bool hostNameFromFcb(const FcbName& name, std::string& hostName,
                                   NameCharacters set = NameCharacters::dos2);

// Option bits of DOS function 29h.
inline constexpr std::uint8_t parseSkipSeparators =
    0x01;                                             // skip leading ":.;,=+" as well as blanks
inline constexpr std::uint8_t parseKeepDrive = 0x02;  // no drive in the text: drive byte unchanged
inline constexpr std::uint8_t parseKeepName = 0x04;   // no name in the text: name part unchanged
inline constexpr std::uint8_t parseKeepExtension = 0x08;  // no extension: extension unchanged

// Results of DOS function 29h.
inline constexpr std::uint8_t parseNoWildcards = 0x00;
inline constexpr std::uint8_t parseWildcards = 0x01;  // the field holds "?" (typed, or from "*")
inline constexpr std::uint8_t parseBadDrive = 0xFF;   // a drive letter was given that is not mapped

struct ParsedName {
    std::uint8_t result = parseNoWildcards;
    std::size_t next = 0;  // index in the text just after what was parsed
};

// DOS function 29h: parses [d:]name[.ext] from the start of `text` into the
// FCB's drive byte and name field. Blanks and TABs before the name are always
// skipped. The name ends at a blank, a control character or one of
// . " / \ [ ] : | < > + = ; , (the extension at the same, "." included);
// characters beyond 8 (3) are skipped up to that end; letters are
// upper-cased; "*" fills the rest of its part with "?". `mappedDrives` has
// bit n set when drive n (0 = A) is mapped; an unmapped drive letter gives
// parseBadDrive, and parsing goes on as DOS did. Only the drive byte and the
// name field of `fcb` are written.
[[nodiscard]] ParsedName parseFcbName(std::string_view text, std::uint8_t options, Fcb& fcb,
                                      std::uint32_t mappedDrives);

}  // namespace platform
