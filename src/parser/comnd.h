// COMND: the parse operations, one field of the command line at a time: a
// keyword from a table, a file specification, free text to the end of the
// line, or the confirmation that the line ends. Every field gives help on
// "?" and completion on ESC. Besides the results below, an operation may
// restart or reparse the line (after an error message, a help text, a
// completion or an edit); neither returns, control goes back to the owner of
// the line's restart point. Every operation fails when the user types
// Control-C, or when no input can come any more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/command_line.h"
#include "parser/keyword_table.h"
#include "platform/fcb.h"
#include "platform/platform.h"

namespace parser {

// Options set by callers before a parse, and the results of the file specification.
struct ParseFlags {
    // Keyword: an empty field restarts the line without a message.
    // File specification: an empty one is accepted and means all files.
    bool allowEmpty = false;
    // File specification: "*" and "=" are refused. Cleared on a file error.
    bool forbidWildcards = false;
    // The file name began with a drive. Set, never cleared by a successful parse.
    bool driveGiven = false;
    // A name or extension character (or "=") followed the drive.
    bool nameGiven = false;
    // "*" or "=" was used, or an empty specification meant all files. Only ever set here.
    bool wildcardPresent = false;
};

class Comnd {
public:
    Comnd(platform::Platform& platform, CommandLine& line) : platform_(platform), line_(line) {}

    ParseFlags flags;

    // Keyword operation: the value of the row the typed word selects. `help`
    // is shown for "?" in an empty field; when it is empty the table's
    // keywords are listed instead. Fails only on Control-C.
    std::optional<std::uint16_t> keyword(KeywordTable table, std::string_view help = {});
    // Confirm operation: true when the line ends here (blank, CR, LF, or FF,
    // which also clears the screen); false when an ordinary character follows
    // (nothing is printed) or on Control-C.
    bool confirm();
    // Text operation: the characters up to the end of the line, blanks kept,
    // stored into `destination` (at most its size; the rest is read and
    // dropped). Gives the number stored. The CR stays in the line. Fails only
    // on Control-C.
    std::optional<std::size_t> text(std::span<std::uint8_t> destination, std::string_view help);
    // File specification operation: a drive, an 8.3 name and wildcards into
    // the FCB's drive byte (0 = default) and name field ("?" for wildcards),
    // setting the result flags. No directory path. Fails after printing
    // "?Illegal input file spec", "?Wildcard not allowed" or "?Invalid drive
    // specificaton" (and on Control-C); every failure clears driveGiven,
    // nameGiven and forbidWildcards.
    bool fileSpec(platform::Fcb& fcb, std::string_view help);

private:
    struct FileSpecState {
        int count = 0;         // 0-8 in the name, 9 for the ".", then the extension
        bool dotSeen = false;  // the extension was begun by a "."
        [[nodiscard]] std::size_t fillIndex() const;
    };
    bool fileError(std::string_view message);
    bool storeFileChar(platform::Fcb& fcb, FileSpecState& s, std::uint8_t ch);
    bool acceptDrive(platform::Fcb& fcb);
    [[noreturn]] void completeFileName(const platform::Fcb& typed, const FileSpecState& s);
    [[noreturn]] void invalid(std::string_view message);
    void listKeywords(KeywordTable table, std::size_t first, std::size_t typed);
    void bell();

    platform::Platform& platform_;
    CommandLine& line_;
};

}  // namespace parser
