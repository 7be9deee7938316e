// The auto-dial script: "&PHONE.SPT" in the current directory of the default
// drive, run when the terminal starts without a saved screen, to dial a
// modem or log in. At most 999 bytes, no line structure; three capital
// letters are commands and every other byte outside a quoted text is
// ignored:
//   O "text"  sends the text; "[" sends CR, "]" LF and "@" Ctrl-E
//   W "c      waits until the host sends c
//   D         pauses a tenth of a second
// What the host sends meanwhile is shown through the emulator.
#pragma once

#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "terminal/emulator.h"

namespace terminal {

inline constexpr std::size_t dialScriptCapacity = 1000;  // a script must be shorter
inline constexpr int dialPauseMs = 100;

// autoDial: runs the script with the port started, sending through the
// emulator's sendToHost and showing what is sent and received through its
// hostChar. Prints "No Auto dialup script file found. " when the script
// cannot be opened (for reading and writing) or has 1000 bytes or more, and
// "Start Auto Dial-up..." before it runs. The escape character has no effect
// while it runs: a key pressed during a wait is taken, and ends the wait
// only when it is the awaited character. A wait ends early only when the
// program is told to end.
void autoDial(platform::Platform& platform, Emulator& emulator, platform::SerialDriver& serial);

}  // namespace terminal
