// SEND and RECEIVE, the command handlers: each parses its fields through
// COMND and only then runs its machine. And TransferCommands, the program's
// protocol unit: the packet line and console over the serial driver and the
// platform, the engine, and both machines, ready for the commands here and
// for server mode and the remote-server commands.
#pragma once

#include "parser/comnd.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "protocol/platform_seams.h"
#include "protocol/receive_machine.h"
#include "protocol/send_machine.h"
#include "protocol/transfer_engine.h"
#include "settings/settings_record.h"

namespace protocol {

inline constexpr std::string_view sendFileHelp = " Input file spec (possibly wild) ";
inline constexpr std::string_view sendNameHelp =
    " File name to use on target system or confirm with a carriage return ";
inline constexpr std::string_view receiveNameHelp =
    " Confirm with carriage return or specify name  to use for incoming file ";

// SEND: a file specification (wildcards allowed), then for a single file an
// optional name to announce instead of its own, or for a wildcard group the
// end of the line; then sends. False when a field fails to parse or no file
// matches ("?Unable to find file" printed); true after any transfer, aborted
// ones included.
[[nodiscard]] bool sendCommand(parser::Comnd& comnd, SendMachine& sender);

// RECEIVE: an optional drive and name for the incoming file (no wildcards),
// the end of the line, the progress screen (remote off, destination not
// SCREEN), then receives. False when a field fails to parse; true after any
// transfer, aborted ones included.
[[nodiscard]] bool receiveCommand(parser::Comnd& comnd, ReceiveMachine& receiver);

class TransferCommands {
  public:
    TransferCommands(platform::Platform& platform, settings::SettingsRecord& settings,
                     platform::SerialDriver& driver)
        : line_(driver), console_(platform, driver), engine_(platform, settings, line_, line_, console_) {}
    TransferCommands(const TransferCommands&) = delete;
    TransferCommands& operator=(const TransferCommands&) = delete;

    [[nodiscard]] bool send(parser::Comnd& comnd) { return sendCommand(comnd, sender_); }
    [[nodiscard]] bool receive(parser::Comnd& comnd) { return receiveCommand(comnd, receiver_); }

    TransferEngine& engine() { return engine_; }
    SendMachine& sender() { return sender_; }
    ReceiveMachine& receiver() { return receiver_; }
    // The one interruptRequest and transferState of the program: the packet layer's.
    PacketLayer& layer() { return engine_.layer; }

  private:
    SerialPacketLine line_;
    PlatformPacketConsole console_;
    TransferEngine engine_;
    SendMachine sender_{engine_};
    ReceiveMachine receiver_{engine_};
};

}  // namespace protocol
