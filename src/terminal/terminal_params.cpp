/*
 * Copies the current port's and the general settings by value into a fresh record; only the key
 * definitions stay shared, by pointer, and must outlive the record's use.
 */
#include "terminal/terminal_params.h"

namespace terminal {

TerminalParams makeTerminalParams(const settings::SettingsRecord& settings,
                                  const KeyDefinitions* keyDefinitions) {
    const platform::PortRecord& port = settings.currentPort();
    TerminalParams params;
    params.flags = flagAlwaysSet;
    if (port.localEcho != 0) params.flags |= flagLocalEcho;
    // Local echo on, modeLine 0 and the rest off give 0x10 | 0x01 | 0x04 = 0x15.
    if (port.modeLine != 1) params.flags |= flagModeLineOff;
    if (settings.debug != 0) params.flags |= flagDebug;
    if (settings.heath19 != 0) params.flags |= flagHeath19;
    if (settings.sessionLogging != 0) params.flags |= flagLogging;
    params.port = settings.portNumber;
    params.keyDefinitions = keyDefinitions;
    params.escapeChar = settings.escapeChar;
    // Only the low byte fits: 0xFFFF becomes 0xFF.
    params.speed = static_cast<std::uint8_t>(port.baudIndex & 0xFF);
    params.parity = port.parity;
    params.characterSet = settings.characterSet;
    return params;
}

}  // namespace terminal
