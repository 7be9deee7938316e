// The record CONNECT hands to the terminal, and its flag bits. CONNECT builds
// it anew for every session; the terminal works on a copy of the flags and
// writes them back when it returns.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

namespace terminal {

// Flag bits. Only local echo, mode line off and logging change what the
// terminal does; debug and heath19 are carried for STATUS and bit 4 is always set.
inline constexpr std::uint8_t flagLocalEcho = 0x01;    // bit 0
inline constexpr std::uint8_t flagModeLineOff = 0x04;  // bit 2
inline constexpr std::uint8_t flagDebug = 0x08;        // bit 3
inline constexpr std::uint8_t flagAlwaysSet = 0x10;    // bit 4
inline constexpr std::uint8_t flagHeath19 = 0x20;      // bit 5
inline constexpr std::uint8_t flagLogging = 0x40;      // bit 6

inline constexpr std::uint8_t portCom1 = 1;  // any other port number is COM2

// The key definition tables of SET KEY (key_definitions.h): a defined key
// sends its definition in place of what it sends by itself.
struct KeyDefinitions;

// The capture operation of the record is TerminalSeam::capture, which the
// terminal calls for each character while flagLogging is set.
struct TerminalParams {
    std::uint8_t flags = flagAlwaysSet;
    std::uint8_t port = portCom1;
    std::uint8_t columns = 80;
    std::uint8_t rows = 24;  // the rows that belong to the host
    const KeyDefinitions* keyDefinitions = nullptr;
    std::uint8_t escapeChar = 0x1D;  // Ctrl-]
    std::uint8_t speed = 0xFF;       // the low 8 bits of baudIndex
    std::uint8_t parity = platform::parityNone;
    // settings::characterSetCp437 or characterSetUtf8: how host bytes are
    // shown and how typed characters beyond ASCII are sent.
    std::uint8_t characterSet = settings::characterSetCp437;
};

// The record for the current port of `settings`, as CONNECT builds it: local
// echo from the port record, the mode line off unless its modeLine is 1,
// logging while a capture file is open, debug and heath19 carried along.
[[nodiscard]] TerminalParams makeTerminalParams(const settings::SettingsRecord& settings,
                                                const KeyDefinitions* keyDefinitions = nullptr);

}  // namespace terminal
