#include "terminal/terminal_commands.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/pc_services.h"
#include "platform/serial_bus.h"
#include "settings/status_text.h"

namespace terminal {
namespace {

constexpr std::string_view escapeHelp =
    "\r\n ?  This message"
    "\r\n C  Close the connection"
    "\r\n S  Status of the connection"
    "\r\n B  Send a break"
    "\r\n M  Toggle mode line"
    "\r\n Q  Quit logging"
    "\r\n R  Resume logging"
    "\r\n 0  Send a null"
    "\r\n P  Push to a new command parser"
    "\r\n Typing the escape character will send it to the host";
constexpr std::string_view commandPrompt = "Command>";
constexpr std::string_view typeSpace = "Type space to continue";

constexpr std::uint8_t del = 0x7F;

// "c", "C" and Ctrl-C all fold to "C": bit 5 cleared, bit 6 set.
constexpr std::uint8_t folded(std::uint8_t c) {
    return static_cast<std::uint8_t>((c & ~0x20) | 0x40);
}

}  // namespace

// The escape commands in the order they are tried; the first that matches
// the command character wins. So an escape character that folds to C, S, B
// or M, typed twice, runs that command rather than being sent.
struct TerminalCommands::EscapeTable {
    enum class Match : std::uint8_t {
        exact,          // the character itself
        folded,         // the character folded, so any case or the control character
        sessionEscape,  // the session's escape character
    };
    struct Row {
        Match match;
        std::uint8_t ch;
        EscapeHandler handler;
    };
    static constexpr Row rows[] = {
        {Match::exact, ' ', &TerminalCommands::resume},
        {Match::folded, 'C', &TerminalCommands::closeConnection},
        {Match::folded, 'S', &TerminalCommands::showStatus},
        {Match::folded, 'B', &TerminalCommands::sendBreak},
        {Match::folded, 'M', &TerminalCommands::toggleModeLine},
        {Match::exact, '?', &TerminalCommands::showEscapeHelp},
        {Match::sessionEscape, 0, &TerminalCommands::sendEscapeChar},
        {Match::folded, 'Q', &TerminalCommands::quitLogging},
        {Match::folded, 'R', &TerminalCommands::resumeLogging},
        {Match::exact, '0', &TerminalCommands::sendNull},
        {Match::folded, 'P', &TerminalCommands::pushToCommandProcessor},
    };

    static bool matches(const Row& row, std::uint8_t c, std::uint8_t escapeChar) {
        switch (row.match) {
            case Match::exact:
                return c == row.ch;
            case Match::folded:
                return folded(c) == row.ch;
            case Match::sessionEscape:
                return c == escapeChar;
        }
        return false;
    }
};

TerminalCommands::TerminalCommands(platform::Platform& platform, parser::Comnd& comnd,
                                   settings::SettingsRecord& settings,
                                   platform::SerialDriver& serial,
                                   std::function<void()> runCommandProcessor)
    : platform_(platform),
      comnd_(comnd),
      settings_(settings),
      serial_(serial),
      runCommandProcessor_(std::move(runCommandProcessor)),
      capture_(platform, comnd, settings) {}

void TerminalCommands::defineBackspace() {
    keyDefine(platform_, keys_, backspaceKeyCode, std::array<std::uint8_t, 1>{del});
}

bool TerminalCommands::connect() {
    if (!comnd_.confirm()) return false;
    showBanner();
    TerminalParams params = makeTerminalParams(settings_, &keys_);
    serial_.portStart();
    // The notice portStart gave is on the screen the terminal clears; a
    // port without a line gave none, and would show a blank session.
    const int com = settings_.portNumber == 1 ? 1 : 2;
    if (!serial_.portHasLine())
        terminal_.noteOnEntry(platform::noLineNotice(com));
    else if (serial_.portLineGone())
        terminal_.noteOnEntry(platform::lineClosedNotice(com));
    Next next = Next::terminal;
    while (next != Next::close) {
        if (terminal_.terminalRun(params) == TerminalEnd::inputEnded) break;
        do next = escapeCommand(params);
        while (next == Next::anotherCommand);
    }
    serial_.portStop();
    capture_.reportWriteFailure();  // where the user looks next: before the prompt
    return true;
}

void TerminalCommands::showBanner() {
    platform_.displayString("\r\n\r\n[Connecting to host, type ");
    settings::showEscapeChar(platform_, settings_);
    platform_.displayString(" C to return to PC]\r\n\r\n\r\n");
}

// One command character, read without an echo. An extended key is one
// character too: its scan code is taken with it, and it matches no command.
// No key can come any more: the session ends as C ends it.
TerminalCommands::Next TerminalCommands::escapeCommand(TerminalParams& params) {
    const std::optional<std::uint8_t> c = platform_.readKeyNoEcho();
    if (!c) return Next::close;
    if (*c == 0) (void)platform_.directConsoleRead();
    return runEscapeCommand(*c, params);
}

TerminalCommands::Next TerminalCommands::runEscapeCommand(std::uint8_t c, TerminalParams& params) {
    for (const EscapeTable::Row& row : EscapeTable::rows)
        if (EscapeTable::matches(row, c, params.escapeChar)) return (this->*row.handler)(params);
    return unknownCommand(params);
}

// Keys are read until a space; no key can come any more: the session ends.
TerminalCommands::Next TerminalCommands::waitForSpace() {
    for (;;) {
        const std::optional<std::uint8_t> c = platform_.readKeyNoEcho();
        if (!c) return Next::close;
        if (*c == ' ') return Next::terminal;
    }
}

// S: the status text of STATUS in the box at the top of the screen.
TerminalCommands::Next TerminalCommands::showStatus(TerminalParams&) {
    const settings::StatusText status = settings::buildStatusText(settings_, serial_);
    platform::showTextBox(platform_, status.text());
    platform_.displayString(typeSpace);
    return waitForSpace();
}

// B
TerminalCommands::Next TerminalCommands::sendBreak(TerminalParams&) {
    serial_.portSendBreak();
    return Next::terminal;
}

// M: for this session and for the port's later ones.
TerminalCommands::Next TerminalCommands::toggleModeLine(TerminalParams& params) {
    params.flags ^= flagModeLineOff;
    settings_.currentPort().modeLine ^= 1;
    return Next::terminal;
}

// ?: the box stays up while the next command character is read.
TerminalCommands::Next TerminalCommands::showEscapeHelp(TerminalParams&) {
    platform::showTextBox(platform_, escapeHelp);
    platform_.displayString(commandPrompt);
    return Next::anotherCommand;
}

// The escape character itself goes to the host, unechoed.
TerminalCommands::Next TerminalCommands::sendEscapeChar(TerminalParams& params) {
    (void)serial_.portQueueChar(params.escapeChar);
    return Next::terminal;
}

// Q: logging suspended for the rest of this CONNECT.
TerminalCommands::Next TerminalCommands::quitLogging(TerminalParams& params) {
    if ((params.flags & flagLogging) != 0) {
        params.flags &= static_cast<std::uint8_t>(~flagLogging);
    } else {
        platform_.beep();
    }
    return Next::terminal;
}

// R
TerminalCommands::Next TerminalCommands::resumeLogging(TerminalParams& params) {
    if (capture_.isOpen() && (params.flags & flagLogging) == 0) {
        params.flags |= flagLogging;
    } else {
        platform_.beep();
    }
    return Next::terminal;
}

// 0
TerminalCommands::Next TerminalCommands::sendNull(TerminalParams&) {
    (void)serial_.portQueueChar(0);
    return Next::terminal;
}

// P: whatever the command processor's outcome, the user gets back here.
TerminalCommands::Next TerminalCommands::pushToCommandProcessor(TerminalParams&) {
    if (runCommandProcessor_) runCommandProcessor_();
    platform_.displayString(typeSpace);
    return waitForSpace();
}

TerminalCommands::Next TerminalCommands::unknownCommand(TerminalParams&) {
    platform_.beep();
    return Next::terminal;
}

}  // namespace terminal
