// Keyword tables: every command and option table of the program. Rows are
// sorted by their keyword bytes in ascending order, a keyword that begins
// another before the longer one; the lookup in COMND stops at the first
// keyword that sorts after the typed word and judges an abbreviation unique
// by looking at the next row only, so the order is part of the behaviour.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace parser {

struct Keyword {
    std::string_view name;  // upper case
    std::uint16_t value;    // a command for command tables, a constant for option tables
};

using KeywordTable = std::span<const Keyword>;

// True when the rows are in the order the lookup needs (for static_assert).
constexpr bool sortedForLookup(KeywordTable table) {
    for (std::size_t i = 1; i < table.size(); ++i)
        if (!(table[i - 1].name < table[i].name)) return false;
    return true;
}

}  // namespace parser
