// The mode line: one reverse-video line on row 24 with the session's
// escape character, port, speed, parity and echo, and how to get help.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "terminal/terminal_params.h"

namespace terminal {

inline constexpr int modeLineRow = 24;
// The line's length with a speed of four characters (1200, " 110"); a
// speed of 19200 and above takes the room its digits need, up to two more.
inline constexpr std::size_t modeLineLength = 77;
inline constexpr std::size_t modeLineCapacity = modeLineLength + 2;

class ModeLineText {
  public:
    [[nodiscard]] const char* data() const { return chars_.data(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const char* begin() const { return chars_.data(); }
    [[nodiscard]] const char* end() const { return chars_.data() + size_; }
    void append(std::string_view text);

  private:
    std::array<char, modeLineCapacity> chars_{};
    std::size_t size_ = 0;
};

// The line for `params`, with echo taken from `terminalFlags` (the flags in
// force while the terminal runs).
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
