// The program's own small screen, keyboard and speaker services over the
// BIOS: clearing parts of the screen, placing the cursor, writing a
// character with a chosen attribute, a box of text or a message on the
// bottom line, the shift state, the beep and the delay. All on page 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

inline constexpr int bottomRow = screenRows - 1;

// Blanks the whole screen with attribute 07h; the cursor stays.
void clearScreen(Platform& p);
// Puts the cursor at row 0, column 0.
void cursorHome(Platform& p);
// Puts the cursor at (row, column), clamped to the screen.
void setCursor(Platform& p, int row, int column);
// Blanks from the cursor to column 79 of its row with attribute 07h; the cursor stays.
void clearToEndOfLine(Platform& p);
// Writes the character at the cursor with attribute 07h (70h); the cursor stays.
void writeCharNormal(Platform& p, std::uint8_t ch);
void writeCharReverse(Platform& p, std::uint8_t ch);
// Blanks row 24 with attribute 07h.
void blankBottomLine(Platform& p);
// Blanks row 24 in reverse video and prints the message at its start through
// the console, in reverse video too; the console's attribute is kept.
void showBottomMessage(Platform& p, std::string_view message);
// Blanks rows 0 to (number of LFs in the text) + 1 in reverse video, writes
// the text there by teletype (stopping at a zero byte), and leaves the
// cursor at row 24, column 0 for the caller's prompt.
void showTextBox(Platform& p, std::string_view text);
// BS, blank, BS: removes the character left of the cursor.
void eraseLastChar(Platform& p);
// CR, then clearToEndOfLine.
void returnAndClearLine(Platform& p);
// The shift state as a key code's high byte: 2 Shift (either), 4 Ctrl, 8 Alt.
[[nodiscard]] std::uint8_t readShiftState(Platform& p);
// Waits about n milliseconds.
void delayUnits(Platform& p, int n);

}  // namespace platform
