/*
 * Pulls items from the CommandLine one at a time and turns them into a field's result: a table
 * value, a yes or no for the end of the line, or stored bytes. Two ways out exist besides
 * returning: errors empty the line, help keeps it, and both throw LineRestart, as an editing key
 * does from inside nextItem. The owner then parses from the line's start, so earlier fields run
 * again and work done before the last field must bear repeating.
 */
#include "parser/comnd.h"

#include <algorithm>
#include <string>

#include "platform/pc_services.h"

namespace parser {
namespace {

// Folds the typed side alone, so table names must be in upper case to match.
std::uint8_t upper(std::uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 32) : ch; }

// The break items that end an abbreviation: LF and FF do not, they count as a mismatch.
bool endsAbbreviation(ItemKind kind) {
    return kind == ItemKind::blank || kind == ItemKind::escape || kind == ItemKind::question ||
           kind == ItemKind::carriageReturn;
}

bool beginsWith(std::string_view keyword, std::string_view typed) {
    return keyword.substr(0, typed.size()) == typed;
}

}  // namespace

void Comnd::bell() { platform_.displayChar(0x07); }

// restartLine throws, which is why callers go on to no return or break after this.
void Comnd::invalid(std::string_view message) {
    platform_.displayString("\r\n");
    platform_.displayString(message);
    line_.restartLine();
}

// Stops at the first row without the prefix, so rows that share a beginning must be adjacent. With
// `typed` 0 the prefix is empty and the list runs to the table's end.
void Comnd::listKeywords(KeywordTable table, std::size_t first, std::size_t typed) {
    platform_.displayString(" One of the following:\r\n");
    const std::string_view prefix = table[first].name.substr(0, typed);
    for (std::size_t i = first; i < table.size() && beginsWith(table[i].name, prefix); ++i) {
        platform_.displayChar('\t');
        platform_.displayString(table[i].name);
    }
}

std::optional<std::uint16_t> Comnd::keyword(KeywordTable table, std::string_view help) {
    const CommandLine::Mark wordStart = line_.mark();
    for (std::size_t entry = 0; entry < table.size(); ++entry) {
        line_.rewind(wordStart);
        const std::string_view name = table[entry].name;
        Item item = line_.nextItem();
        if (item.kind == ItemKind::aborted) return std::nullopt;
        if (item.isBreak()) {
            // Nothing typed yet.
            switch (item.kind) {
            case ItemKind::question:
                if (!help.empty()) platform_.displayString(help);
                else listKeywords(table, 0, 0);
                line_.helpRedisplay();
            case ItemKind::escape:
                bell();
                line_.removeLastAction();
                // The loop's ++entry wraps this to 0, so matching starts over at the first row.
                entry = static_cast<std::size_t>(-1);  // this field again, with what is typed next
                continue;
            case ItemKind::blank:
            case ItemKind::carriageReturn:
                if (flags.allowEmpty) line_.restartLine();
                invalid("?Invalid command or operand");
            default: invalid("?Invalid command");
            }
        }
        const std::uint8_t first = upper(item.ch);
        if (first > static_cast<std::uint8_t>(name[0])) continue;
        // Rows must ascend by first letter: once a row's letter is past the typed one, no later
        // row can match.
        if (first < static_cast<std::uint8_t>(name[0])) invalid("?Invalid command");

        std::size_t matched = 1;
        bool mismatch = false;
        while (matched < name.size()) {
            item = line_.nextItem();
            if (item.kind == ItemKind::aborted) return std::nullopt;
            if (endsAbbreviation(item.kind)) {
                // Looking one row ahead is enough because the table is ordered. With SEND before
                // SET, "SE" is ambiguous at SEND and "SEN" is not. A name that begins another must
                // come first, as SET before SETUP, or typing it in full would be refused.
                const bool ambiguous = entry + 1 < table.size() &&
                                       beginsWith(table[entry + 1].name, name.substr(0, matched));
                if (!ambiguous) {
                    if (item.kind == ItemKind::escape) {
                        line_.removeLastAction();
                        line_.appendCompletion(std::string(name.substr(matched)) + ' ');
                    }
                    // After a "?" or CR the read position still stands on it, so the next field
                    // answers it.
                    return table[entry].value;
                }
                switch (item.kind) {
                case ItemKind::escape:
                    bell();
                    line_.removeLastAction();
                    // Continues the inner loop with `matched` unchanged; the removed ESC makes
                    // nextItem wait for more input.
                    continue;  // go on matching this row with what is typed next
                case ItemKind::question:
                    listKeywords(table, entry, matched);
                    line_.helpRedisplay();
                default: invalid("?Invalid command");
                }
            }
            // LF and FF land here, so "SEN" ended by LF fails where CR would select SEND.
            if (item.isBreak() || upper(item.ch) != static_cast<std::uint8_t>(name[matched])) {
                mismatch = true;
                break;
            }
            ++matched;
        }
        if (mismatch) continue;
        item = line_.nextItem();
        if (item.kind == ItemKind::aborted) return std::nullopt;
        if (!item.isBreak()) continue;  // the typed word goes on: a later row may match
        if (item.kind == ItemKind::escape) {
            // The name is already complete, so the ESC just becomes the separating blank, and
            // further blanks before the next field are skipped.
            line_.escapeToBlank();
            line_.setSkipBlanks(true);
        }
        return table[entry].value;
    }
    invalid("?Invalid command");
}

bool Comnd::confirm() {
    for (;;) {
        const Item item = line_.nextItem();
        switch (item.kind) {
        case ItemKind::aborted:
        case ItemKind::character: return false;
        case ItemKind::escape:
            bell();
            line_.removeLastAction();
            continue;
        case ItemKind::question:
            platform_.displayString(" Confirm with carriage return");
            line_.helpRedisplay();
        case ItemKind::formFeed:
            platform::clearScreen(platform_);
            return true;
        case ItemKind::blank:
        case ItemKind::carriageReturn:
        case ItemKind::lineFeed: return true;
        }
    }
}

// `n` counts past the end of `destination`: "HELLO" into 4 bytes stores "HELL", reaches 5 and
// returns 4.
std::optional<std::size_t> Comnd::text(std::span<std::uint8_t> destination, std::string_view help) {
    std::size_t n = 0;
    for (;;) {
        // Repeated each round because nextItem turns skipping back on after a blank.
        line_.setSkipBlanks(false);  // every blank of the text is kept
        const Item item = line_.nextItem();
        switch (item.kind) {
        case ItemKind::aborted: return std::nullopt;
        case ItemKind::character:
        case ItemKind::blank:
            if (n < destination.size()) destination[n] = item.ch;
            ++n;
            continue;
        case ItemKind::escape:
            bell();
            line_.removeLastAction();
            continue;
        case ItemKind::question:
            if (n == 0) {
                // Nothing is stored yet, so help is given in place without a reparse, and earlier
                // fields do not run again.
                line_.removeLastAction();
                platform_.displayString(help);
                line_.redisplay();
                continue;
            }
            // A "?" inside the text is text; reading goes on after it.
            if (n < destination.size()) destination[n] = '?';
            ++n;
            // nextItem leaves the read position on the "?", so without this step the same one
            // would come back endlessly.
            line_.consumeQuestion();
            continue;
        case ItemKind::formFeed: platform::clearScreen(platform_); [[fallthrough]];
        case ItemKind::carriageReturn:
        case ItemKind::lineFeed: return std::min(n, destination.size());
        }
    }
}

}  // namespace parser
