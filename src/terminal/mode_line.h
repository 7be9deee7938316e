// The mode line: one reverse-video line on row 24 with the session's
// escape character, port, speed, parity and echo, and how to get help.
#pragma once

#include <array>
#include <cstddef>

#include "platform/platform.h"
#include "terminal/terminal_params.h"

namespace terminal {

inline constexpr int modeLineRow = 24;
inline constexpr std::size_t modeLineLength = 77;

using ModeLineText = std::array<char, modeLineLength>;

// The 77 characters of the line for `params`, with echo taken from
// `terminalFlags` (the flags in force while the terminal runs).
[[nodiscard]] ModeLineText modeLineText(const TerminalParams& params, std::uint8_t terminalFlags);

// paintModeLine: writes the line on row 24 in reverse video through the
// console, whatever attributes are in force. The host's rows and cursor stay
// as they were; the console's attributes are normal afterwards.
void paintModeLine(platform::Platform& platform, const TerminalParams& params,
                   std::uint8_t terminalFlags);

// Puts the same cells on row 24 straight into the screen, for the repaints
// while the host draws: the console, its output and the cursor are not touched.
void putModeLineCells(platform::ScreenBuffer& screen, const TerminalParams& params,
                      std::uint8_t terminalFlags);

}  // namespace terminal
