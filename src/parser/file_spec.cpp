// COMND's file specification operation and its ESC completion.
#include <string>

#include "parser/comnd.h"
#include "platform/dos_files.h"

namespace parser {
namespace {

using platform::Fcb;
using platform::fcbNameLength;

constexpr std::size_t extensionStart = 8;
constexpr int longestCount = 12;  // the count after a full name and extension

// Characters below 30h or above 7Ah that file names may hold; DOS 1 also allows "|".
constexpr std::string_view extraNameChars = "$&#!%'()-{}~";

bool legalFileChar(std::uint8_t ch, bool dos1) {
    if (ch >= 0x30 && ch <= 0x7A) return true;
    if (extraNameChars.find(static_cast<char>(ch)) != std::string_view::npos) return true;
    return dos1 && ch == '|';
}

std::uint8_t storedFileChar(std::uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 32);
    if (ch == '`') return '@';
    return ch;
}

}  // namespace

// Where the next character of the file name goes in the 11-byte field:
// a "." moves it to the extension; without one the name runs on into it.
std::size_t Comnd::FileSpecState::fillIndex() const {
    return static_cast<std::size_t>(dotSeen ? count - 1 : count);
}

bool Comnd::fileError(std::string_view message) {
    if (!message.empty()) {
        platform_.displayString("\r\n");
        platform_.displayString(message);
    }
    flags.driveGiven = false;
    flags.nameGiven = false;
    flags.forbidWildcards = false;
    return false;
}

bool Comnd::fileSpec(Fcb& fcb, std::string_view help) {
    constexpr std::string_view illegal = "?Illegal input file spec";
    fcb.drive = 0;
    fcb.name = platform::blankFcbName;
    FileSpecState s;
    const bool dos1 = platform_.dosMajorVersion() == 0;
    for (;;) {
        const Item item = line_.nextItem();
        switch (item.kind) {
        case ItemKind::aborted: return fileError({});
        case ItemKind::question:
            platform_.displayString(help);
            line_.helpRedisplay();
        case ItemKind::escape: completeFileName(fcb, s);
        case ItemKind::blank:
        case ItemKind::carriageReturn:
        case ItemKind::lineFeed:
        case ItemKind::formFeed:
            if (s.count == 0) {
                if (!flags.allowEmpty) return fileError(illegal);
                fcb.name.fill('?');
                flags.wildcardPresent = true;
            }
            return true;
        case ItemKind::character: break;
        }
        const std::uint8_t ch = item.ch;
        if (ch == '.') {
            if (s.count == 0 || s.count > 8) return fileError(illegal);
            s.dotSeen = true;
            s.count = 9;
        } else if (ch == ':') {
            if (s.count != 1) return fileError(illegal);
            if (!acceptDrive(fcb)) return fileError("?Invalid drive specificaton");
            s = FileSpecState{};
            flags.driveGiven = true;
            flags.nameGiven = false;
        } else if (ch == '*' || ch == '=') {
            if (flags.forbidWildcards) return fileError("?Wildcard not allowed");
            flags.wildcardPresent = true;
            if (ch == '*') {
                const std::size_t end = s.count < 8 ? extensionStart : fcbNameLength;
                for (std::size_t i = s.fillIndex(); i < end; ++i) fcb.name[i] = '?';
                s.count = s.count < 8 ? 8 : longestCount;
                continue;
            }
            flags.nameGiven = true;
            if (!storeFileChar(fcb, s, '?')) return fileError(illegal);
        } else if (legalFileChar(ch, dos1)) {
            flags.nameGiven = true;
            if (!storeFileChar(fcb, s, storedFileChar(ch))) return fileError(illegal);
        } else {
            return fileError(illegal);
        }
    }
}

// A character with no place left in the 11-byte field makes the
// specification illegal (twelve characters without a ".", or four after it).
bool Comnd::storeFileChar(Fcb& fcb, FileSpecState& s, std::uint8_t ch) {
    const std::size_t index = s.fillIndex();
    if (index >= fcbNameLength) return false;
    fcb.name[index] = ch;
    ++s.count;
    return true;
}

// The letter before the ":" names a drive that DOS must accept.
bool Comnd::acceptDrive(Fcb& fcb) {
    const std::uint8_t letter = fcb.name[0];
    if (letter < 'A' || letter > 'Z') return false;
    const char text[2] = {static_cast<char>(letter), ':'};
    Fcb parsed;
    if (platform_.files().parseFileName(std::string_view(text, 2), 0, parsed).result == platform::parseBadDrive)
        return false;
    fcb.drive = static_cast<std::uint8_t>(letter - 0x40);
    fcb.name = platform::blankFcbName;
    return true;
}

// ESC in a file specification: the common beginning of the first two
// matching names in directory order is appended to the line, and the line
// is parsed again.
void Comnd::completeFileName(const Fcb& typed, const FileSpecState& s) {
    line_.removeLastAction();
    const std::size_t k = s.fillIndex();
    Fcb pattern = typed;
    for (std::size_t i = k; i < fcbNameLength; ++i) pattern.name[i] = '?';
    platform::DosFiles& files = platform_.files();
    Fcb first, second;
    if (files.fcbSearchFirst(pattern, first) != platform::fcbOk) {
        bell();
        line_.reparseLine();
    }
    if (files.fcbSearchNext(second) != platform::fcbOk) second = first;
    std::string completion;
    bool differed = false;
    for (std::size_t i = k; i < fcbNameLength; ++i) {
        if (i == extensionStart && !s.dotSeen) completion += '.';
        if (first.name[i] != second.name[i]) {
            differed = true;
            break;
        }
        if (first.name[i] != ' ') completion += static_cast<char>(first.name[i]);
    }
    line_.appendCompletion(completion);
    if (differed) bell();
    line_.reparseLine();
}

}  // namespace parser
