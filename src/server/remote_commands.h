// The commands that drive a server on the other side of the line: GET asks
// it for files and receives them, FINISH ends its server mode, LOGOUT ends
// its session, BYE does as LOGOUT and then ends this program, REMOTE sends
// a host command or a generic command and shows the answer on the screen.
// Each parses its fields through COMND first (GET's two prompts own their
// restart points), then talks to the server through the engine and the
// receive machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/command_line.h"
#include "parser/comnd.h"
#include "protocol/receive_machine.h"
#include "protocol/transfer_engine.h"
#include "server/command_data.h"
#include "server/remote_exchange.h"

namespace server {

inline constexpr std::string_view getNameHelp =
    " Remote file specification or confirm with carriage return ";
inline constexpr std::string_view remoteSourcePrompt = " Remote Source File: ";
inline constexpr std::string_view remoteSourceHelp = " Name of file on remote system ";
inline constexpr std::string_view localDestinationPrompt = " Local Destination File: ";
inline constexpr std::string_view localDestinationHelp = " File name to receive as";
inline constexpr std::string_view remoteTextHelp = " Enter text to be sent to remote server ";
inline constexpr std::string_view receiveInitFailedText = "?Unable to receive initiate";
inline constexpr std::string_view executeFailedText = "?Unable to tell host to execute command";

// GET's R packet is sent at most this many times (with our extensions on,
// as often as the Send-Init, since it is sent again on a NAK as well),
// REMOTE's command packet as often as genericExchange sends its G packet.
inline constexpr std::uint8_t mostRequestSends = 6;
inline constexpr std::uint8_t mostExtendedRequestSends = 16;

class RemoteCommands {
  public:
    RemoteCommands(protocol::TransferEngine& engine, protocol::ReceiveMachine& receiver,
                   parser::CommandLine& line, parser::Comnd& comnd)
        : e_(engine), receiver_(receiver), line_(line), comnd_(comnd), exchange_(engine) {}

    // The command handlers. Each reports failure when a field or the
    // confirmation does not parse (the loop then says "?Not confirmed"),
    // and success once its line is accepted, whatever the server does: the
    // outcome is on the screen.

    // LOGOUT and FINISH: the end of the line, then the generic command L or F.
    [[nodiscard]] bool logoutCommand();
    [[nodiscard]] bool finishCommand();
    // BYE: as LOGOUT; sets `exitRequested` only when the server acknowledged.
    [[nodiscard]] bool byeCommand(bool& exitRequested);
    // GET: the remote name, or with none the two prompts " Remote Source
    // File: " (asked again until a name is typed) and " Local Destination
    // File: " (a local name to store the first file under); then the
    // progress screen (remote off, destination not SCREEN), the parameter
    // exchange, the R packet, and the server's files through the receive
    // machine. Ctrl-C at a prompt ends the command without a message.
    [[nodiscard]] bool getCommand();
    // REMOTE: a subcommand and its text; for CWD with a directory, the
    // password, never shown. Then the parameter exchange, the command packet
    // (G, or C for HOST), and the answer on the screen: a short text in the
    // acknowledgment or an E packet, or a text or a file that follows
    // through the receive machine. The password is kept nowhere after the
    // command and never reaches the debug display.
    [[nodiscard]] bool remoteCommand();

    RemoteExchange& exchange() { return exchange_; }

  private:
    enum class Asked : std::uint8_t { ready, failed, cancelled };

    Asked askForNames(std::size_t& nameLength);
    bool requestFile(std::span<const std::uint8_t> name);
    bool unableToReceive();
    // The port stopped and blockCheckInUse as it was before the command packets; true.
    bool endRequest();
    // The data of the REMOTE command in the buffer; nullopt when the
    // password could not be read. `passwordAt` is where the password's
    // length character is, when there is a password.
    std::optional<std::size_t> buildCommandData(Subcommand sub, std::size_t typed,
                                                std::optional<std::size_t>& passwordAt);
    bool sendCommand(std::uint8_t type, std::size_t length, std::optional<std::size_t> passwordAt);
    void putCommandData(std::size_t length, std::optional<std::size_t> passwordAt);
    // What the answer now in the record asks for: done (true), or nullopt
    // when the command is to be sent again.
    std::optional<bool> takeAnswer();
    // The command had no answer: nothing sent is kept, "?Unable to tell host
    // to execute command" when `sayFailed`, the port stopped; true.
    bool noAnswer(bool sayFailed);
    bool answerToScreen(std::uint8_t type);
    void printPacketText();
    // Clears what is left of the command data outside the command buffer:
    // the record beyond the reply (all of it unless `keepReply`), the
    // encoder's output, the layer's frames; the debug mask ends.
    void forgetSentData(bool keepReply);

    protocol::TransferEngine& e_;
    protocol::ReceiveMachine& receiver_;
    parser::CommandLine& line_;
    parser::Comnd& comnd_;
    RemoteExchange exchange_;
    CommandBuffer buffer_;
};

}  // namespace server
