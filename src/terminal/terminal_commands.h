// terminal/: the terminal session. CONNECT with its escape commands, the
// capture file (LOG, CLOSE), the key definitions (SET KEY, SHOW KEY), the
// terminal loop, the VT102 emulator with its mode line, help screen and
// saved screen, and the auto-dial script. It works over the platform and
// its serial driver, reads the settings and the parser, and knows nothing
// of the packet protocol or of the command loop: what it needs of the
// command loop (the command processor of the "P" escape command) it is given.
//
// TerminalCommands owns the session's state that lives from start to exit:
// the key definitions, the capture file and the terminal with its emulator.
#pragma once

#include <cstdint>
#include <functional>

#include "parser/comnd.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "settings/settings_record.h"
#include "terminal/capture_file.h"
#include "terminal/key_commands.h"
#include "terminal/key_definitions.h"
#include "terminal/terminal_loop.h"
#include "terminal/terminal_params.h"
#include "terminal/terminal_seam.h"

namespace terminal {

class TerminalCommands {
  public:
    // `runCommandProcessor` runs the command processor as PUSH does. All
    // references must outlive the object.
    TerminalCommands(platform::Platform& platform, parser::Comnd& comnd,
                     settings::SettingsRecord& settings, platform::SerialDriver& serial,
                     std::function<void()> runCommandProcessor);
    TerminalCommands(const TerminalCommands&) = delete;
    TerminalCommands& operator=(const TerminalCommands&) = delete;

    // CONNECT and C: after the confirmation, the banner, then the terminal on
    // the current port and the escape commands, until the escape command C
    // (or the end of the input) ends the session. False when the line does
    // not end after the keyword; otherwise true.
    [[nodiscard]] bool connect();
    // LOG, CLOSE (capture_file.h) and SHOW KEY (key_commands.h).
    [[nodiscard]] bool logCommand() { return capture_.logCommand(); }
    [[nodiscard]] bool closeCommand() { return capture_.closeCommand(); }
    [[nodiscard]] bool showKey() { return keyCommands_.showKey(comnd_); }
    // captureClose: closes the capture file, if one is open, without a message.
    void captureClose() { capture_.captureClose(); }
    // The capture file's write failure, once, when one is not yet told.
    void reportCaptureFailure() { capture_.reportWriteFailure(); }
    // The start-up definition: the Backspace key sends DEL.
    void defineBackspace();

    // SET KEY, for settings::SettingsCommands::attachKeyDefiner.
    [[nodiscard]] settings::KeyDefiner& keyDefiner() { return keyCommands_; }

    [[nodiscard]] const KeyDefinitions& keyDefinitions() const { return keys_; }
    [[nodiscard]] Terminal& terminal() { return terminal_; }

  private:
    // What an escape command leads to.
    enum class Next : std::uint8_t { terminal, anotherCommand, close };
    using EscapeHandler = Next (TerminalCommands::*)(TerminalParams&);
    struct EscapeTable;

    // The port and the capture file, as the emulator reaches them.
    class Seam final : public TerminalSeam {
      public:
        Seam(platform::SerialDriver& serial, CaptureFile& capture)
            : serial_(serial), capture_(capture) {}
        void sendToPort(std::uint8_t ch) override { (void)serial_.portQueueChar(ch); }
        void capture(std::uint8_t ch) override { capture_.captureChar(ch); }

      private:
        platform::SerialDriver& serial_;
        CaptureFile& capture_;
    };

    void showBanner();
    [[nodiscard]] Next escapeCommand(TerminalParams& params);
    [[nodiscard]] Next runEscapeCommand(std::uint8_t c, TerminalParams& params);
    [[nodiscard]] Next waitForSpace();

    // The escape commands, each named after its character.
    Next resume(TerminalParams&) { return Next::terminal; }
    Next closeConnection(TerminalParams&) { return Next::close; }
    Next showStatus(TerminalParams& params);
    Next sendBreak(TerminalParams& params);
    Next toggleModeLine(TerminalParams& params);
    Next showEscapeHelp(TerminalParams& params);
    Next sendEscapeChar(TerminalParams& params);
    Next quitLogging(TerminalParams& params);
    Next resumeLogging(TerminalParams& params);
    Next sendNull(TerminalParams& params);
    Next pushToCommandProcessor(TerminalParams& params);
    Next unknownCommand(TerminalParams& params);

    platform::Platform& platform_;
    parser::Comnd& comnd_;
    settings::SettingsRecord& settings_;
    platform::SerialDriver& serial_;
    std::function<void()> runCommandProcessor_;
    KeyDefinitions keys_;
    KeyCommands keyCommands_{platform_, keys_};
    CaptureFile capture_;
    Seam seam_{serial_, capture_};
    Terminal terminal_{platform_, serial_, seam_};
};

}  // namespace terminal
