// The Program: owns all of the session's state (settings, command line, TAKE
// stack, loop state) over one Platform, starts up, runs the command loop and
// ends. Two Programs can live in one process, each on its own Platform.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/command_files.h"
#include "core/command_table.h"
#include "core/local_commands.h"
#include "core/macro_table.h"
#include "core/take_stack.h"
#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "protocol/transfer_commands.h"
#include "server/remote_commands.h"
#include "server/server_mode.h"
#include "settings/settings_commands.h"
#include "settings/settings_record.h"
#include "terminal/terminal_commands.h"

namespace core {

// State the command loop shares with the commands. interruptRequest and
// transferState are the packet layer's (transfers().layer()), and
// initAlreadyReceived the receive machine's: one copy of each.
struct LoopState {
    bool exitRequested = false;
};

// Facts noted once at start-up.
struct StartupFacts {
    std::uint8_t dosMajorVersion = 0;
    std::array<char, 100> pathValue{};     // at most 99 characters and a NUL
    std::array<char, 43> comspecValue{};   // at most 42 characters and a NUL
};

class Program final : private parser::LineSource {
public:
    explicit Program(platform::Platform& platform);

    // Starts up, runs `commandTail` (commands separated by commas, then EXIT)
    // if it holds anything but blanks, then commands from the keyboard, and
    // ends. Gives the exit status: 0, or 130 when Control-C under DEBUG ON
    // ended the program as DOS would.
    int run(std::string_view commandTail);

    settings::SettingsRecord& settings() { return settings_; }
    LoopState& loopState() { return state_; }
    const StartupFacts& startupFacts() const { return facts_; }
    TakeStack& takeStack() { return take_; }
    platform::SerialDriver& serial() { return serial_; }
    LocalCommands& localCommands() { return local_; }
    protocol::TransferCommands& transfers() { return transfers_; }
    terminal::TerminalCommands& terminal() { return terminal_; }

private:
    enum class Outcome : std::uint8_t { success, failure, interrupted };

    void startUp(std::string_view commandTail);
    void noteEnvironment();
    void pushCommandTail(std::string_view commandTail);
    [[nodiscard]] CommandFileSetup commandFileSetup() const;
    void commandLoop();
    Outcome readAndRunCommand();
    [[nodiscard]] bool runCommand(Command command);
    [[nodiscard]] bool inputGone();
    void endAsExitDoes();
    void exitPath();
    platform::ControlCAction controlCHandler();

    [[nodiscard]] bool helpCommand();
    [[nodiscard]] bool exitCommand();
    [[nodiscard]] bool showCommand();
    void closeLogWithNotice();

    // Where the command line's characters come from.
    bool fromTakeStack() override {
        if (take_.takeLevel() != 0) return true;
        take_.keyboardTakesOver();  // the line that follows is typed
        return false;
    }
    std::uint8_t readTakeChar() override { return take_.readTakeChar(settings_.takeEcho != 0); }
    bool takeEcho() override { return settings_.takeEcho != 0; }
    bool debugMode() override { return settings_.debug != 0; }
    void controlCTyped() override { transfers_.layer().interruptRequest = protocol::InterruptRequest::quit; }
    void abandonTakeStack() override { take_.abandonAll(); }

    platform::Platform& platform_;
    settings::SettingsRecord settings_;
    platform::SerialDriver serial_{platform_, settings_.ports, settings_.portNumber};
    protocol::TransferCommands transfers_{platform_, settings_, serial_};
    LoopState state_;
    StartupFacts facts_;
    TakeStack take_;
    MacroTable macros_;
    parser::CommandLine line_;
    parser::Comnd comnd_;
    settings::SettingsCommands settingsCommands_{platform_, line_, comnd_, settings_, serial_};
    LocalCommands local_{platform_, line_, comnd_, facts_};
    terminal::TerminalCommands terminal_{platform_, comnd_, settings_, serial_,
                                         [this] { (void)local_.runCommandInterpreter(); }};
    server::ServerMode server_{transfers_.engine(), transfers_.sender(), transfers_.receiver(),
                               comnd_};
    server::RemoteCommands remote_{transfers_.engine(), transfers_.receiver(), line_, comnd_};
    int exitStatus_ = 0;
};

}  // namespace core
