/*
 * Runs one session from banner to shutdown. Start-up stacks the first command sources, a loop then
 * parses and carries out one command at a time, and a closing step ends the log, the port and the
 * change of drive. The init file, the arguments and typed lines all pass through the same parser
 * and dispatch, because the parser draws its characters from the TAKE stack until that is empty.
 * Handlers return whether they succeeded, and the loop turns a failure into a message. Control-C
 * reaches the loop through the packet layer's interrupt state, which is reset before each command.
 */
#include "core/program.h"

#include <algorithm>
#include <string>

#include "core/banner.h"
#include "protocol/send_init.h"
#include "core/macro_commands.h"
#include "core/xfer_command.h"

namespace core {
namespace {

constexpr std::string_view builtinComspec = "\\command.com";
// 128 + 2, the status shells give for a program ended by SIGINT.
constexpr int controlCExitStatus = 130;

// Copies the value of the first environment string that begins with exactly
// `name` (which ends in "="), if there is one, into `destination` with a NUL.
// A value too long for it is cut at the last ";" that fits, so that a list of
// directories keeps only whole directories; a value without one is not copied.
template <std::size_t N>
void copyEnvironmentValue(const std::vector<std::string>& environment, std::string_view name,
                          std::array<char, N>& destination) {
    for (const std::string& entry : environment) {
        if (!entry.starts_with(name)) continue;
        std::string_view value = std::string_view(entry).substr(name.size());
        if (value.size() > N - 1) {
            // Searches N characters, one more than fit, because a ";" at index N - 1 still leaves
            // a value that fits: with N = 100, a ";" at index 99 keeps 99 characters and the NUL.
            const std::size_t cut = value.substr(0, N).rfind(';');
            if (cut == std::string_view::npos) return;
            value = value.substr(0, cut);
        }
        // Clears the old value first: without this, "C:\X.COM" copied over the built-in
        // "\command.com" would read "C:\X.COM.com".
        std::fill(destination.begin(), destination.end(), '\0');
        std::copy(value.begin(), value.end(), destination.begin());
        return;
    }
}

}  // namespace

Program::Program(platform::Platform& platform)
    : platform_(platform), take_(platform), line_(platform, *this), comnd_(platform, line_) {
    // Done in the body because terminal_ is declared after settingsCommands_ and so is constructed
    // later.
    settingsCommands_.attachKeyDefiner(&terminal_.keyDefiner());
}

int Program::run(std::string_view commandTail) {
    startUp(commandTail);
    commandLoop();
    exitPath();
    return exitStatus_;
}

void Program::startUp(std::string_view commandTail) {
    platform_.displayString(machineName);
    platform_.displayString(banner);
    serial_.portReadSpeed();
    if ((platform_.equipmentList() & 0x0001) == 0)
        platform_.displayString("\r\n?Warning: System has no disk drives");
    platform_.setControlCHandler([this] { return controlCHandler(); });
    // The settings count drives one higher than the platform does: current disk 2 is kept as 3,
    // and exitPath takes the 1 off again.
    settings_.startupDisk = settings_.defaultDisk = static_cast<std::uint8_t>(platform_.currentDisk() + 1);
    // Must come before commandFileSetup, which hands on the DOS version and path noted here.
    noteEnvironment();
    terminal_.defineBackspace();
    pushCommandTail(commandTail);
    pushInitFile(platform_, take_, commandFileSetup());  // above the arguments: read first
    protocol::computeMaxData(settings_.transfer);
}

CommandFileSetup Program::commandFileSetup() const {
    return {facts_.dosMajorVersion, facts_.pathValue.data(), settings_.takeEcho != 0,
            platform_.userConfigFile(initFileName)};
}

void Program::noteEnvironment() {
    facts_.dosMajorVersion = platform_.dosMajorVersion();
    // No NUL is copied: the array starts zeroed, and 12 characters leave room in its 43.
    std::copy(builtinComspec.begin(), builtinComspec.end(), facts_.comspecValue.begin());
    // DOS 1 reports major version 0 and has no environment, so the path stays empty and the
    // built-in value stands.
    if (facts_.dosMajorVersion == 0) return;
    copyEnvironmentValue(platform_.environment(), "PATH=", facts_.pathValue);
    copyEnvironmentValue(platform_.environment(), "COMSPEC=", facts_.comspecValue);
}

// Turns "  send a.txt,bye" into the lines "send a.txt", "bye" and "exit". Every comma splits, even
// one inside a command's arguments. A blank tail pushes nothing, not even the "exit", so the
// session goes on to the keyboard.
void Program::pushCommandTail(std::string_view commandTail) {
    const std::size_t first = commandTail.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    std::string text(commandTail.substr(first));
    std::replace(text.begin(), text.end(), ',', '\r');
    text += "\rexit\r";
    (void)take_.pushText(text);  // main refuses a tail too long for a frame
}

void Program::commandLoop() {
    while (!state_.exitRequested) {
        const Outcome outcome = line_.parse(settings_.prompt(), [this] { return readAndRunCommand(); });
        // Tested before the outcome, so that lost input ends the loop instead of being reported as
        // a bad command.
        if (inputGone()) {
            endAsExitDoes();
            return;
        }
        // A failure after Control-C gets no message, since the user asked for it.
        if (outcome != Outcome::failure ||
            transfers_.layer().interruptRequest == protocol::InterruptRequest::quit)
            continue;
        platform_.displayString("\r\n?Not confirmed");
        comnd_.flags.driveGiven = false;
        comnd_.flags.nameGiven = false;
        transfers_.receiver().initAlreadyReceived = false;
    }
}

Program::Outcome Program::readAndRunCommand() {
    transfers_.layer().transferState = protocol::TransferState::none;
    // A quit left from the last command would silence "Not confirmed" for this one.
    transfers_.layer().interruptRequest = protocol::InterruptRequest::none;
    settings_.transfer.blockCheckInUse = settings_.transfer.blockCheckSetting;
    comnd_.flags.allowEmpty = true;
    const std::optional<std::uint16_t> command = comnd_.keyword(commandTable, commandList);
    if (!command) return Outcome::interrupted;
    // An empty line is allowed only at the command word, so the handler's own parsing starts
    // without the flag.
    comnd_.flags.allowEmpty = false;
    return runCommand(static_cast<Command>(*command)) ? Outcome::success : Outcome::failure;
}

bool Program::inputGone() {
    // The end of input counts only once a line was aborted, so commands still waiting on the TAKE
    // stack can run after it.
    return platform_.terminationRequested() || (line_.aborted() && platform_.inputEnded());
}

bool Program::runCommand(Command command) {
    switch (command) {
    case Command::exit: return exitCommand();
    case Command::help: return helpCommand();
    case Command::show: return showCommand();
    // The setup is built anew for each TAKE, so a changed echo setting takes effect.
    case Command::take: return takeCommand(platform_, comnd_, take_, commandFileSetup());
    case Command::define: return defineCommand(platform_, comnd_, macros_);
    case Command::doMacro: return doCommand(platform_, comnd_, macros_, take_);
    case Command::set: return settingsCommands_.setCommand();
    case Command::status: return settingsCommands_.statusCommand();
    case Command::local: return local_.local();
    case Command::deleteFiles: return local_.deleteFiles();
    case Command::directory: return local_.directory();
    case Command::space: return local_.space();
    case Command::run: return local_.run();
    case Command::push: return local_.push();
    case Command::send: return transfers_.send(comnd_);
    case Command::receive: return transfers_.receive(comnd_);
    case Command::connect: return terminal_.connect();
    case Command::log: return terminal_.logCommand();
    case Command::close: return terminal_.closeCommand();
    case Command::bye: return remote_.byeCommand(state_.exitRequested);
    case Command::finish: return remote_.finishCommand();
    case Command::get: return remote_.getCommand();
    case Command::logout: return remote_.logoutCommand();
    case Command::remote: return remote_.remoteCommand();
    case Command::server: return server_.serverCommand();
    // False here means only that the text did not parse; a missing or failing program shows its
    // own message and counts as success.
    case Command::xfer: return xferCommand(platform_, comnd_, serial_, settings_.portNumber);
    }
    return false;
}

bool Program::helpCommand() {
    if (!comnd_.confirm()) return false;
    platform_.displayString(commandList);
    return true;
}

bool Program::exitCommand() {
    if (!comnd_.confirm()) return false;
    closeLogWithNotice();
    // Only asks for the end: the loop stops at its next test, and exitPath then does the closing.
    state_.exitRequested = true;
    return true;
}

void Program::closeLogWithNotice() {
    if (settings_.sessionLogging == 0) return;
    platform_.displayString("\r\n[closing log file]\r\n");
    terminal_.captureClose();
    terminal_.reportCaptureFailure();
}

bool Program::showCommand() {
    const std::optional<std::uint16_t> what = comnd_.keyword(showTable);
    if (!what) return false;
    switch (static_cast<ShowWhat>(*what)) {
    case ShowWhat::macros: return showMacrosCommand(platform_, comnd_, macros_);
    case ShowWhat::key: return terminal_.showKey();
    }
    return false;
}

// No key can come any more: the program ends as EXIT would have ended it.
void Program::endAsExitDoes() {
    closeLogWithNotice();
    state_.exitRequested = true;
    // Input that merely ran out leaves the status at 0.
    if (platform_.terminationRequested() && exitStatus_ == 0) exitStatus_ = controlCExitStatus;
}

void Program::exitPath() {
    // A log still open (BYE, or a signal that ended the program) is closed
    // without a word: it keeps what was logged.
    terminal_.captureClose();
    // Comes after the log is closed; the drive current at start-up is then selected again,
    // whatever the session changed it to.
    serial_.portStop();
    (void)platform_.selectDisk(static_cast<std::uint8_t>(settings_.startupDisk - 1));
}

platform::ControlCAction Program::controlCHandler() {
    // DEBUG ON leaves Control-C to the system, which ends the program.
    if (settings_.debug != 0) return platform::ControlCAction::terminate;
    // Only marks the state and resumes: the abort is for a running transfer to notice, and the
    // quit keeps commandLoop from adding "Not confirmed".
    transfers_.layer().interruptRequest = protocol::InterruptRequest::quit;
    transfers_.layer().transferState = protocol::TransferState::abort;
    return platform::ControlCAction::resume;
}

}  // namespace core
