// The terminal proper: while it runs, what the host sends goes to the
// emulator and what the user types goes to the host as a VT102 keyboard
// sends it, until the user types the escape character. On entry it puts back
// the screen it saved when it was left, or, the first time on a port, runs
// the auto-dial script; on exit it saves the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "terminal/emulator.h"
#include "terminal/saved_screen.h"
#include "terminal/terminal_params.h"
#include "terminal/terminal_seam.h"

namespace terminal {

// How many received characters one pass of the loop shows before it looks
// at the keyboard again: a host that sends without pause neither starves
// the keys nor has to wait for the screen to be drawn between passes.
inline constexpr std::size_t lineCharsPerPass = 512;

// Why terminalRun returned.
enum class TerminalEnd : std::uint8_t {
    escapeTyped,  // the user typed the escape character
    inputEnded,   // no key can come any more: the session ends as escape and C would end it
};

class Terminal {
  public:
    // The emulator sends to the port and captures through `seam`.
    Terminal(platform::Platform& platform, platform::SerialDriver& serial, TerminalSeam& seam);

    // terminalRun: runs the terminal with `params` (the serial driver
    // started) until the escape character is typed or no key can come, and
    // writes the terminal flags back into `params`. A port other than the
    // one of the last entry starts afresh: the auto-dial script runs in
    // place of restoring the screen. Defined keys send their definitions.
    TerminalEnd terminalRun(TerminalParams& params);
    // A line shown on the terminal's screen once it is set up at the next
    // entry, for what the user must see there (the line closed before).
    void noteOnEntry(std::string text) { entryNote_ = std::move(text); }

    [[nodiscard]] Emulator& emulator() { return emulator_; }
    [[nodiscard]] bool screenSaved() const { return screenSaved_ != 0; }
    [[nodiscard]] const SavedScreen& savedScreen() const { return saved_; }

  private:
    void enter(const TerminalParams& params);
    void prepareCursor();
    TerminalEnd loop(std::uint8_t escapeChar);
    [[nodiscard]] std::size_t showReceived();
    void handleKey(platform::KeyEvent key);
    void leave(TerminalParams& params);

    platform::Platform& platform_;
    platform::SerialDriver& serial_;
    Emulator emulator_;
    SavedScreen saved_;
    std::uint8_t screenSaved_ = 0;
    std::uint8_t previousPort_ = 0;
    std::uint8_t helpShowing_ = 0;
    int screenWidth_ = lastColumn + 1;
    std::string entryNote_;
};

}  // namespace terminal
