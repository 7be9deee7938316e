// What the user's keys send to the host while the terminal runs, as a VT102
// keyboard sends it: function and keypad keys as ESC sequences in either
// cursor key mode, Backspace as DEL, Alt-H for the help screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "terminal/emulator.h"
#include "terminal/saved_screen.h"

namespace terminal {

// The final characters for the keys with scan codes 3Bh to 53h, in scan
// code order: F1-F10, Num Lock, Scroll Lock, then the numeric keypad.
inline constexpr std::string_view KeypadTable = "PQRSAADCBBCMwxymtuvlqrspn";

// keyToHost: sends what `key` stands for through the emulator's sendToHost,
// in the emulator's cursor key mode. While the help screen is showing
// (`helpShowing` 1), the key only puts `savedScreen` back and clears
// `helpShowing`. Alt-H shows the help screen over `savedScreen` and sets
// `helpShowing`; nothing is sent for it.
void keyToHost(Emulator& emulator, SavedScreen& savedScreen, std::uint8_t& helpShowing,
               platform::KeyEvent key);

}  // namespace terminal
