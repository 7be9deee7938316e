// What the user's keys send to the host while the terminal runs, as a VT102
// keyboard sends it (and, for the editing keys a VT102 lacks, a VT220): the
// arrow keys and F5-F10 as cursor keys in either cursor key mode, F1-F4 as
// PF1-PF4, the numeric keypad as the VT102 keypad in either keypad mode,
// Backspace as DEL, Alt-H for the help screen.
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
// in the emulator's cursor key and keypad modes. While the help screen is
// showing (`helpShowing` 1), the key only puts `savedScreen` back and clears
// `helpShowing`. Alt-H shows the help screen over `savedScreen` and sets
// `helpShowing`; nothing is sent for it.
// - The grey cursor keys send ESC [ A-D, or ESC O A-D in cursor key
//   application mode; Home, Insert, Delete, End, PgUp and PgDn send
//   ESC [ 1 ~ to ESC [ 6 ~. Ctrl and Alt do not change what they send.
// - F1-F10 send what the keys with scan codes 3Bh-44h send by KeypadTable
//   (F5-F10 follow the cursor key mode); with Shift, Ctrl or Alt they are
//   other keys and send 00h.
// - A numeric keypad key (the scan code decides, not Num Lock) sends ESC O
//   and its KeypadTable character in keypad application mode, and in numeric
//   keypad mode what the VT102's key types: its digit, "-", "," (keypad +)
//   or ".".
// - Any other key sends its character, 00h for a key without one. With the
//   session's character set UTF-8, a character beyond ASCII goes as UTF-8.
void keyToHost(Emulator& emulator, SavedScreen& savedScreen, std::uint8_t& helpShowing,
               platform::KeyEvent key);

}  // namespace terminal
