// The keyword tables of the values SET accepts. SET parses a value with
// them; STATUS shows a setting as the keyword whose value it holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parser/keyword_table.h"
#include "settings/settings_record.h"

namespace settings {

using parser::Keyword;

inline constexpr std::array<Keyword, 2> onOffTable{{{"OFF", 0}, {"ON", 1}}};
static_assert(parser::sortedForLookup(onOffTable));

inline constexpr std::array<Keyword, 2> eofTable{{{"CTRL-Z", 1}, {"NOCTRL-Z", 0}}};
static_assert(parser::sortedForLookup(eofTable));

inline constexpr std::array<Keyword, 2> characterSetTable{{
    {"CP437", characterSetCp437},
    {"UTF-8", characterSetUtf8},
}};
static_assert(parser::sortedForLookup(characterSetTable));

inline constexpr std::array<Keyword, 3> destinationTable{{
    {"DISK", destinationDisk},
    {"PRINTER", destinationPrinter},
    {"SCREEN", destinationScreen},
}};
static_assert(parser::sortedForLookup(destinationTable));

inline constexpr std::array<Keyword, 3> blockCheckTable{{
    {"1-CHARACTER-CHECKSUM", 1},
    {"2-CHARACTER-CHECKSUM", 2},
    {"3-CHARACTER-CRC-CCITT", 3},
}};
static_assert(parser::sortedForLookup(blockCheckTable));

inline constexpr std::array<Keyword, 2> incompleteTable{{{"DISCARD", 1}, {"KEEP", 0}}};
static_assert(parser::sortedForLookup(incompleteTable));

inline constexpr std::array<Keyword, 5> parityTable{{
    {"EVEN", platform::parityEven},
    {"MARK", platform::parityMark},
    {"NONE", platform::parityNone},
    {"ODD", platform::parityOdd},
    {"SPACE", platform::paritySpace},
}};
static_assert(parser::sortedForLookup(parityTable));

// XOFF in the low byte, XON in the high byte: the two characters as one word.
inline constexpr std::uint16_t xonXoffPair = 0x1113;
inline constexpr std::array<Keyword, 2> flowControlTable{{{"NONE", 0}, {"XON/XOFF", xonXoffPair}}};
static_assert(parser::sortedForLookup(flowControlTable));

// The line-turnaround character, by name.
inline constexpr std::array<Keyword, 7> handshakeTable{{
    {"BELL", 7},
    {"CR", 13},
    {"ESC", 27},
    {"LF", 10},
    {"NONE", 0},
    {"XOFF", 19},
    {"XON", 17},
}};
static_assert(parser::sortedForLookup(handshakeTable));

// Line speeds by name; the value is the port record's baudIndex. Sorted as
// text, so "110" comes before "1200".
inline constexpr std::array<Keyword, 21> speedTable{{
    {"110", 3},    {"115200", 17}, {"1200", 8},    {"134.5", 4},  {"150", 5},
    {"1800", 9},   {"19200", 14},  {"2000", 10},   {"230400", 18}, {"2400", 11},
    {"300", 6},    {"38400", 15},  {"45.5", 0},    {"460800", 19}, {"4800", 12},
    {"50", 1},     {"57600", 16},  {"600", 7},     {"75", 2},     {"921600", 20},
    {"9600", 13},
}};
static_assert(parser::sortedForLookup(speedTable));

// The port's number as SET PORT takes it and portSelect wants it: 1 = COM1, 0 = COM2.
inline constexpr std::array<Keyword, 4> portTable{{{"1", 1}, {"2", 0}, {"COM1", 1}, {"COM2", 0}}};
static_assert(parser::sortedForLookup(portTable));

// The keyword of `table` whose value is `value`; nullopt when none has it.
constexpr std::optional<std::string_view> keywordFor(parser::KeywordTable table,
                                                     std::uint16_t value) {
    for (const Keyword& k : table)
        if (k.value == value) return k.name;
    return std::nullopt;
}

}  // namespace settings
