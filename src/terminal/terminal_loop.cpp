#include "terminal/terminal_loop.h"

#include <algorithm>
#include <utility>

#include "platform/pc_services.h"
#include "terminal/auto_dial.h"
#include "terminal/key_definitions.h"
#include "terminal/keyboard.h"
#include "terminal/mode_line.h"

namespace terminal {
namespace {

constexpr std::string_view clearDisplay = "\x1b[2J";
// Bits 1 and 7 of the flags mean nothing to the terminal and are cleared on entry.
constexpr std::uint8_t unusedFlags = 0x82;

}  // namespace

Terminal::Terminal(platform::Platform& platform, platform::SerialDriver& serial, TerminalSeam& seam)
    : platform_(platform), serial_(serial), emulator_(platform, seam) {}

TerminalEnd Terminal::terminalRun(TerminalParams& params) {
    enter(params);
    const TerminalEnd end = loop(params.escapeChar);
    leave(params);
    return end;
}

void Terminal::enter(const TerminalParams& params) {
    TerminalParams session = params;
    session.flags &= static_cast<std::uint8_t>(~unusedFlags);
    emulator_.setTerminal(session);
    // Characters code page 437 lacks are keys only for a UTF-8 host.
    platform_.setKeysBeyondCodePage(session.characterSet == settings::characterSetUtf8);
    if (params.port != previousPort_) screenSaved_ = 0;
    previousPort_ = params.port;
    screenWidth_ = std::min<int>(params.columns, platform_.videoGetMode().columns);
    prepareCursor();
    platform_.displayString(clearDisplay);
    if (screenSaved_ != 0) {
        restoreScreen(platform_, saved_);
    } else {
        autoDial(platform_, emulator_, serial_);
    }
    screenSaved_ = 1;
    if (!entryNote_.empty()) platform_.displayString("\r\n" + std::exchange(entryNote_, {}));
    platform::blankBottomLine(platform_);
    if ((session.flags & flagModeLineOff) == 0) paintModeLine(platform_, session, session.flags);
}

// A screen saved before goes back with its cursor; the first time, the
// cursor is kept inside the host's rows and the screen's width.
void Terminal::prepareCursor() {
    if (screenSaved_ != 0) {
        platform_.videoSetCursor(saved_.cursor);
        return;
    }
    platform::Position p = platform_.videoReadCursor();
    p.row = std::min(p.row, lastHostRow);
    p.column = std::min(p.column, screenWidth_ - 1);
    saved_.cursor = p;
    platform_.videoSetCursor(p);
}

// Each pass shows what the ring holds (up to lineCharsPerPass), then takes
// every waiting key. Only when the ring was emptied and no key waits does it
// wait, for the line and the keyboard together; the screen is drawn then,
// so a host that keeps sending is not held up by the drawing.
TerminalEnd Terminal::loop(std::uint8_t escapeChar) {
    for (;;) {
        const std::size_t shown = showReceived();
        while (platform_.keyStatus()) {
            const std::optional<platform::KeyEvent> key = platform_.keyRead();
            if (!key) break;
            if (key->ch == escapeChar) return TerminalEnd::escapeTyped;
            handleKey(*key);
        }
        if (platform_.inputEnded()) return TerminalEnd::inputEnded;
        if (shown < lineCharsPerPass)
            serial_.waitForKeyOrLine(-1);  // else more may wait in the ring
    }
}

std::size_t Terminal::showReceived() {
    std::size_t shown = 0;
    while (shown < lineCharsPerPass) {
        const std::optional<std::uint8_t> c = serial_.portReadChar();
        if (!c) break;
        emulator_.hostChar(*c);  // bit 7 is the emulator's to clear or to decode
        ++shown;
    }
    return shown;
}

// A defined key sends its definition; the help screen still takes the first
// key that follows it away.
void Terminal::handleKey(platform::KeyEvent key) {
    const KeyDefinitions* keys = emulator_.terminal().keyDefinitions;
    if (helpShowing_ == 0 && keys != nullptr) {
        const KeyCode code = keyCodeOf(platform::readShiftState(platform_), key.scan);
        if (const auto definition = keys->definition(code)) {
            for (const std::uint8_t c : *definition) emulator_.sendToHost(c);
            return;
        }
    }
    keyToHost(emulator_, saved_, helpShowing_, key);
}

void Terminal::leave(TerminalParams& params) {
    platform_.setKeysBeyondCodePage(false);
    platform::blankBottomLine(platform_);
    saveScreen(platform_, saved_);
    platform_.displayString(clearDisplay);
    params.flags = emulator_.terminal().flags;
}

}  // namespace terminal
