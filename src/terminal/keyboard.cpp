#include "terminal/keyboard.h"

#include <string>

#include "platform/cp437.h"
#include "terminal/help_screen.h"

namespace terminal {
namespace {

constexpr std::uint8_t backspaceScan = 0x0E;
constexpr std::uint8_t hKeyScan = 0x23;
constexpr std::uint8_t firstKeypadScan = 0x3B;  // F1
constexpr std::uint8_t lastKeypadScan = 0x53;   // keypad .
static_assert(KeypadTable.size() == lastKeypadScan - firstKeypadScan + 1);

// F5 to F10 are the cursor keys, which follow the cursor key mode.
constexpr std::size_t firstCursorEntry = 4;
constexpr std::size_t lastCursorEntry = 9;

// From keypad 7 on, the entries are the numeric keypad, which follows the
// keypad mode; in numeric mode it types these, keypad + being the comma.
constexpr std::size_t firstNumericEntry = 12;
constexpr std::string_view numericKeypad = "789-456,1230.";
static_assert(firstNumericEntry + numericKeypad.size() == KeypadTable.size());

constexpr std::uint8_t del = 0x7F;
// Return sends CR, and CR LF in newline mode.
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;

// The separate cursor and editing keys, by the scan codes the BIOS gives
// them unshifted (Shift leaves them), with Ctrl and with Alt; what they send
// in cursor key mode 0 and 1.
struct GreyKey {
    std::uint8_t plain, withCtrl, withAlt;
    std::string_view mode0, mode1;
};

constexpr GreyKey greyKeys[] = {
    {0x48, 0x8D, 0x98, "\x1b[A", "\x1bOA"},    // Up
    {0x50, 0x91, 0xA0, "\x1b[B", "\x1bOB"},    // Down
    {0x4D, 0x74, 0x9D, "\x1b[C", "\x1bOC"},    // Right
    {0x4B, 0x73, 0x9B, "\x1b[D", "\x1bOD"},    // Left
    {0x47, 0x77, 0x97, "\x1b[1~", "\x1b[1~"},  // Home
    {0x52, 0x92, 0xA2, "\x1b[2~", "\x1b[2~"},  // Insert
    {0x53, 0x93, 0xA3, "\x1b[3~", "\x1b[3~"},  // Delete
    {0x4F, 0x75, 0x9F, "\x1b[4~", "\x1b[4~"},  // End
    {0x49, 0x84, 0x99, "\x1b[5~", "\x1b[5~"},  // Page Up
    {0x51, 0x76, 0xA1, "\x1b[6~", "\x1b[6~"},  // Page Down
};

const GreyKey* findGreyKey(platform::KeyEvent key) {
    if (!key.greyKey) return nullptr;
    for (const GreyKey& k : greyKeys)
        if (key.scan == k.plain || key.scan == k.withCtrl || key.scan == k.withAlt) return &k;
    return nullptr;
}

void sendText(Emulator& emulator, std::string_view text) {
    for (const char c : text) emulator.sendToHost(static_cast<std::uint8_t>(c));
}

// ESC, "[" or "O", and the key's final character; or, for the numeric
// keypad in numeric mode, the character the key types.
void sendKeypadKey(Emulator& emulator, std::size_t entry) {
    const EmulatorState& state = emulator.state();
    if (entry >= firstNumericEntry && state.keypadApplicationMode == 0)
        return emulator.sendToHost(static_cast<std::uint8_t>(numericKeypad[entry - firstNumericEntry]));
    const bool cursorKey = entry >= firstCursorEntry && entry <= lastCursorEntry;
    emulator.sendToHost(escapeCharacter);
    emulator.sendToHost(cursorKey && state.cursorKeyMode == 0 ? '[' : 'O');
    emulator.sendToHost(static_cast<std::uint8_t>(KeypadTable[entry]));
}

// A character beyond ASCII as the host reads it: its UTF-8 bytes when the
// session's character set is UTF-8 (the character typed, or the glyph of a
// code page 437 byte typed otherwise); else the code page 437 byte, and
// nothing for a character code page 437 lacks.
void sendCharacter(Emulator& emulator, platform::KeyEvent key) {
    const bool beyondAscii = key.ch >= 0x80 || key.unicode >= 0x80;
    if (beyondAscii && emulator.terminal().characterSet == settings::characterSetUtf8) {
        std::string utf8;
        platform::appendUtf8(utf8, key.unicode != 0 ? key.unicode : platform::cp437Glyph(key.ch));
        return sendText(emulator, utf8);
    }
    if (key.ch == 0 && key.unicode != 0) return;  // code page 437 lacks it
    emulator.sendToHost(key.ch);                  // 00h for a key without a character
    if (key.ch == carriageReturn && emulator.state().newLineMode) emulator.sendToHost(lineFeed);
}

}  // namespace

void keyToHost(Emulator& emulator, SavedScreen& savedScreen, std::uint8_t& helpShowing,
               platform::KeyEvent key) {
    platform::Platform& platform = emulator.platform();
    if (helpShowing == 1) {
        restoreScreen(platform, savedScreen);
        helpShowing = 0;
        return;
    }
    if (key.scan == backspaceScan) return emulator.sendToHost(del);  // whatever the shift state
    if (const GreyKey* grey = findGreyKey(key))
        return sendText(emulator, emulator.state().cursorKeyMode == 0 ? grey->mode0 : grey->mode1);
    if (key.scan >= firstKeypadScan && key.scan <= lastKeypadScan)
        return sendKeypadKey(emulator, key.scan - firstKeypadScan);
    if (key.scan == hKeyScan && (key.shift & platform::shiftAlt) != 0) {
        showHelpScreen(platform, savedScreen);
        helpShowing = 1;
        return;
    }
    sendCharacter(emulator, key);
}

}  // namespace terminal
