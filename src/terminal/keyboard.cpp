#include "terminal/keyboard.h"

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

constexpr std::uint8_t del = 0x7F;

// ESC, "[" or "O", and the key's final character. The scan code decides, so
// the keypad sends its sequences whether Num Lock is on or not.
void sendKeypadKey(Emulator& emulator, std::size_t entry) {
    const bool cursorKey = entry >= firstCursorEntry && entry <= lastCursorEntry;
    emulator.sendToHost(escapeCharacter);
    emulator.sendToHost(cursorKey && emulator.state().cursorKeyMode == 0 ? '[' : 'O');
    emulator.sendToHost(static_cast<std::uint8_t>(KeypadTable[entry]));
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
    if (key.scan >= firstKeypadScan && key.scan <= lastKeypadScan)
        return sendKeypadKey(emulator, key.scan - firstKeypadScan);
    if (key.scan == hKeyScan && (key.shift & platform::shiftAlt) != 0) {
        showHelpScreen(platform, savedScreen);
        helpShowing = 1;
        return;
    }
    emulator.sendToHost(key.ch);  // 00h for a key without a character
}

}  // namespace terminal
