// SET's options as descriptors: for each option its keyword, its line of
// the "?" help, how its value is parsed and where it is stored. The option
// keyword table and the help text are made from these rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"
#include "settings/field_ref.h"
#include "settings/settings_record.h"
#include "settings/value_tables.h"

namespace settings {

// Which side's field a SEND or RECEIVE parameter sets.
enum class Side : std::uint8_t { send, receive };

// A decimal parameter: accepted range, its two messages (each printed on a
// new line), and the field of each side.
struct NumberOption {
    std::string_view keyword;
    std::uint16_t lowest;
    std::uint16_t highest;
    std::string_view help;
    std::string_view error;
    FieldRef sendField;
    FieldRef receiveField;
    // PADCHAR: a number in range that is not a control character or DEL is
    // refused with `error` after it has been read.
    bool controlOrDelete = false;
};

// SEND and RECEIVE parameters, in lookup order.
inline constexpr std::array<NumberOption, 6> parameters{{
    {"PACKET-LENGTH", 20, 94, "Decimal number between 20 and 94", "Illegal packet length",
     &TransferParams::sendPacketLength, &TransferParams::receivePacketLength},
    {"PADCHAR", 0, 127, "Decimal number between 0 and 31 or 127", "Illegal pad character",
     &TransferParams::sendPadChar, &TransferParams::receivePadChar, true},
    {"PADDING", 0, 99, "Decimal number between 0 and 99", "Illegal number of pad characters",
     &TransferParams::sendPadding, &TransferParams::receivePadding},
    {"QUOTE", 33, 126, "Decimal number between 33 and 126", "Illegal control character prefix",
     &TransferParams::sendQuote, &TransferParams::receiveQuote},
    {"START-OF-PACKET", 0, 31, "Decimal number between 0 and 31",
     "Illegal start-of-packet character", &TransferParams::sendStartOfPacket,
     &TransferParams::receiveStartOfPacket},
    {"TIMEOUT", 0, 94, "Decimal number between 0 and 94", "Illegal timeout value",
     &TransferParams::sendTimeout, &TransferParams::receiveTimeout},
}};

// RECEIVE PACKET-LENGTH may go beyond 94: the longest packet offered to a
// partner that takes the extensions (receiveLongLength); the Send-Init's
// own field then says 94. Up to 94 no long packets are offered.
inline constexpr NumberOption longReceivePacketLength = {
    "PACKET-LENGTH", 20, 9024, "Decimal number between 20 and 9024", "Illegal packet length",
    &TransferParams::receivePacketLength, &TransferParams::receivePacketLength};

// END-OF-LINE has no side: it is the end-of-line character sent.
// clang-format off
inline constexpr NumberOption endOfLine = {
    "END-OF-LINE", 0, 31, "Decimal number between 0 and 31", "Illegal end-of-line character",
    &TransferParams::sendEol, &TransferParams::sendEol};
// clang-format on

enum class OptionKind : std::uint8_t {
    keyword,      // one keyword of a value table, then the end of the line
    number,       // END-OF-LINE
    parameter,    // SEND or RECEIVE: a parameter keyword, then its number
    escape,       // one literal character
    prompt,       // free text
    defaultDisk,  // a drive
    key,          // SET KEY: the terminal's key definitions
};

// How a keyword value is stored: into the descriptor's field, or with the
// side effects of one option.
enum class Store : std::uint8_t {
    field,
    parity,
    flowControl,
    handshake,
    blockCheck,
    destination,
    baud,
    port
};

struct OptionDescriptor {
    std::string_view keyword;
    std::string_view help;
    OptionKind kind;
    parser::KeywordTable values{};         // keyword kind
    Store store = Store::field;            // keyword kind
    FieldRef field{};                      // Store::field
    const NumberOption* number = nullptr;  // number kind
    Side side = Side::send;                // parameter kind
};

constexpr OptionDescriptor onOff(std::string_view keyword, std::string_view help, FieldRef field) {
    return {keyword, help, OptionKind::keyword, onOffTable, Store::field, field};
}
constexpr OptionDescriptor choice(std::string_view keyword, std::string_view help,
                                  parser::KeywordTable values, Store store, FieldRef field = {}) {
    return {keyword, help, OptionKind::keyword, values, store, field};
}
constexpr OptionDescriptor parsedAs(std::string_view keyword, std::string_view help,
                                    OptionKind kind) {
    return {keyword, help, kind};
}
constexpr OptionDescriptor number(std::string_view keyword, std::string_view help,
                                  const NumberOption& o) {
    return {keyword, help, OptionKind::number, {}, Store::field, {}, &o};
}
constexpr OptionDescriptor parameter(std::string_view keyword, std::string_view help, Side side) {
    return {keyword, help, OptionKind::parameter, {}, Store::field, {}, nullptr, side};
}

inline constexpr std::array<OptionDescriptor, 27> options{{
    choice("BAUD", "BAUD rate", speedTable, Store::baud),
    onOff("BELL", "BELL", &SettingsRecord::bell),
    choice("BLOCK-CHECK-TYPE", "BLOCK-CHECK-TYPE", blockCheckTable, Store::blockCheck),
    choice("CHARACTER-SET", "CHARACTER-SET of the host", characterSetTable,
           Store::field, &SettingsRecord::characterSet),
    onOff("DEBUG", "DEBUG", &SettingsRecord::debug),
    parsedAs("DEFAULT-DISK", "DEFAULT-DISK", OptionKind::defaultDisk),
    choice("DESTINATION", "DESTINATION", destinationTable, Store::destination),
    number("END-OF-LINE", "END-OF-LINE character", endOfLine),
    choice("EOF", "EOF CTRL-Z or NOCTRL-Z", eofTable, Store::field, &SettingsRecord::eofCtrlZ),
    parsedAs("ESCAPE", "ESCAPE character change", OptionKind::escape),
    onOff("EXTENSIONS", "EXTENSIONS of the transfer protocol", &TransferParams::extensions),
    choice("FLOW-CONTROL", "FLOW-CONTROL", flowControlTable, Store::flowControl),
    choice("HANDSHAKE", "HANDSHAKE", handshakeTable, Store::handshake),
    onOff("HEATH19-EMULATION", "HEATH-19", &SettingsRecord::heath19),
    choice("INCOMPLETE", "INCOMPLETE file", incompleteTable, Store::field,
           &SettingsRecord::discardIncomplete),
    parsedAs("KEY", "KEY", OptionKind::key),
    onOff("LOCAL-ECHO", "LOCAL-ECHO echoing (half-duplex)", &PortRecord::localEcho),
    onOff("MODE-LINE", "MODE-LINE in terminal mode", &PortRecord::modeLine),
    choice("PARITY", "PARITY type", parityTable, Store::parity),
    choice("PORT", "PORT for communication", portTable, Store::port),
    parsedAs("PROMPT", "PROMPT", OptionKind::prompt),
    parameter("RECEIVE", "RECEIVE parameter", Side::receive),
    onOff("REMOTE", "REMOTE on/off", &SettingsRecord::remote),
    parameter("SEND", "SEND parameter", Side::send),
    onOff("TAKE-ECHO", "TAKE-ECHO", &SettingsRecord::takeEcho),
    onOff("TIMER", "TIMER", &SettingsRecord::timer),
    onOff("WARNING", "WARNING", &SettingsRecord::warning),
}};

// A keyword table over descriptor rows: each keyword's value is its row's index.
template <class Row, std::size_t N>
constexpr std::array<parser::Keyword, N> keywordsOf(const std::array<Row, N>& rows) {
    std::array<parser::Keyword, N> table{};
    for (std::size_t i = 0; i < N; ++i) table[i] = {rows[i].keyword, static_cast<std::uint16_t>(i)};
    return table;
}

inline constexpr auto optionTable = keywordsOf(options);
static_assert(parser::sortedForLookup(optionTable));
inline constexpr auto parameterTable = keywordsOf(parameters);
static_assert(parser::sortedForLookup(parameterTable));

// SET's "?" help: each option's line, each after CR LF.
constexpr std::size_t optionHelpLength() {
    std::size_t n = 0;
    for (const OptionDescriptor& o : options) n += 2 + o.help.size();
    return n;
}
inline constexpr std::array<char, optionHelpLength()> optionHelpText = [] {
    std::array<char, optionHelpLength()> text{};
    std::size_t n = 0;
    for (const OptionDescriptor& o : options) {
        text[n++] = '\r';
        text[n++] = '\n';
        for (const char c : o.help) text[n++] = c;
    }
    return text;
}();

}  // namespace settings
