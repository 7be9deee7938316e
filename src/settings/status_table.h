// The entries of the STATUS text, in the order they are shown: each with
// its kind of formatting, its label (or first text), a second text or a
// value table, and the setting it shows. The size of the longest text these
// entries can make is worked out here, so that its buffer is fixed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"
#include "settings/field_ref.h"
#include "settings/settings_record.h"
#include "settings/value_tables.h"

namespace settings {

enum class StatusKind : std::uint8_t {
    onOff,      // label, "On" or "Off"
    character,  // label, the character; a control character as "^" and the character + 64
    number,     // label, the value in decimal
    twoTexts,   // the label when the value is 0, else the second text
    keyword,    // label, the keyword of the value table with that value
    disk,       // label, the drive letter and ":"
    handshake,  // label, "none" or "^" and the handshake character + 64
    eightBit,   // the label for "Y", else the second text and the prefix character
    speed,      // label, the speed of the current port's baudIndex, or "unknown"
    receiveLength,  // label, the receive packet length, or the long one when set above 94
};

struct StatusEntry {
    StatusKind kind;
    std::string_view label;
    std::string_view second{};
    parser::KeywordTable values{};
    FieldRef field{};
};

inline constexpr std::string_view unrecognizedValue = "?Unrecognized value";
inline constexpr std::string_view unknownSpeed = "unknown";
// The right column starts here: one blank, then the left entry padded to this width.
inline constexpr std::size_t leftColumnWidth = 40;

constexpr StatusEntry shown(StatusKind kind, std::string_view label, FieldRef field) {
    return {kind, label, {}, {}, field};
}
constexpr StatusEntry eitherOf(std::string_view whenZero, std::string_view otherwise,
                               FieldRef field) {
    return {StatusKind::twoTexts, whenZero, otherwise, {}, field};
}
constexpr StatusEntry named(std::string_view label, parser::KeywordTable values, FieldRef field) {
    return {StatusKind::keyword, label, {}, values, field};
}

// clang-format off
inline constexpr std::array<StatusEntry, 33> statusTable{{
    shown(StatusKind::onOff, "HEATH-19 emulation ", &SettingsRecord::heath19),
    shown(StatusKind::onOff, "Local echo ", &PortRecord::localEcho),
    shown(StatusKind::onOff, "Mode line ", &PortRecord::modeLine),
    {StatusKind::speed, "Baud rate is "},
    named("Parity ", parityTable, &PortRecord::parity),
    shown(StatusKind::character, "Escape character: ", &SettingsRecord::escapeChar),
    shown(StatusKind::onOff, "Session logging ", &SettingsRecord::sessionLogging),
    eitherOf("No flow control used", "Flow control: XON/XOFF ", &PortRecord::flowControl),
    shown(StatusKind::handshake, "Handshake used: ", &PortRecord::handshake),
    named("File destination: ", destinationTable, &SettingsRecord::destination),
    shown(StatusKind::disk, "Default disk: ", &SettingsRecord::defaultDisk),
    shown(StatusKind::onOff, "Warning ", &SettingsRecord::warning),
    eitherOf("No bell after transfer", "Ring bell after transfer", &SettingsRecord::bell),
    eitherOf("Keep incomplete file", "Discard incomplete file", &SettingsRecord::discardIncomplete),
    named("EOF mode: ", eofTable, &SettingsRecord::eofCtrlZ),
    shown(StatusKind::character, "Send cntrl char prefix: ", &TransferParams::sendQuote),
    shown(StatusKind::character, "Receive cntrl char prefix: ", &TransferParams::receiveQuote),
    shown(StatusKind::character, "Receive start-of-packet char: ",
          &TransferParams::receiveStartOfPacket),
    shown(StatusKind::character, "Send start-of-packet char: ", &TransferParams::sendStartOfPacket),
    shown(StatusKind::number, "Receive timeout (seconds): ", &TransferParams::receiveTimeout),
    shown(StatusKind::number, "Send timeout (seconds): ", &TransferParams::sendTimeout),
    {StatusKind::receiveLength, "Receive packet size: "},
    shown(StatusKind::number, "Send packet size: ", &TransferParams::sendPacketLength),
    shown(StatusKind::number, "# of send pad chars: ", &TransferParams::sendPadding),
    shown(StatusKind::number, "# of receive pad chars: ", &TransferParams::receivePadding),
    shown(StatusKind::onOff, "Timer ", &SettingsRecord::timer),
    {StatusKind::eightBit, "8-bit quoting done only on request",
     "8-bit quoting will be done with: ", {}, &TransferParams::eightBitQuote},
    shown(StatusKind::character, "End-of-line character: ", &TransferParams::sendEol),
    named("Block check used: ", blockCheckTable, &TransferParams::blockCheckInUse),
    eitherOf("Communications port: 2", "Communications port: 1", &SettingsRecord::portNumber),
    shown(StatusKind::onOff, "Debug mode ", &SettingsRecord::debug),
    named("Character set: ", characterSetTable, &SettingsRecord::characterSet),
    shown(StatusKind::onOff, "Extensions ", &TransferParams::extensions),
}};
// clang-format on

constexpr std::size_t widestKeyword(parser::KeywordTable table) {
    std::size_t n = 0;
    for (const parser::Keyword& k : table) n = std::max(n, k.name.size());
    return n;
}

// The most characters an entry's output can have, whatever the settings hold.
constexpr std::size_t widestOutput(const StatusEntry& e) {
    switch (e.kind) {
        case StatusKind::onOff:
            return e.label.size() + 3;  // "Off"
        case StatusKind::character:
            return e.label.size() + 2;  // "^M"
        case StatusKind::number:
            return e.label.size() + 3;  // "255"
        case StatusKind::twoTexts:
            return std::max(e.label.size(), e.second.size());
        case StatusKind::keyword:
            return e.label.size() + std::max(widestKeyword(e.values), unrecognizedValue.size());
        case StatusKind::disk:
            return e.label.size() + 2;  // "A:"
        case StatusKind::handshake:
            return e.label.size() + 4;  // "none"
        case StatusKind::eightBit:
            return std::max(e.label.size(), e.second.size() + 1);
        case StatusKind::speed:
            return e.label.size() + std::max(widestKeyword(speedTable), unknownSpeed.size());
        case StatusKind::receiveLength:
            return e.label.size() + 5;  // a 16-bit number
    }
    return 0;
}

// The leading blank, each left entry padded to its column (or longer), each
// right entry with CR LF and the next line's blank, and the zero byte.
inline constexpr std::size_t statusTextCapacity = [] {
    std::size_t n = 1;
    for (std::size_t i = 0; i < statusTable.size(); ++i) {
        const std::size_t w = widestOutput(statusTable[i]);
        n += i % 2 == 0 ? std::max(w, leftColumnWidth) : w + 3;
    }
    return n + 1;
}();

}  // namespace settings
