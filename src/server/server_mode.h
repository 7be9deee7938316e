// server/: server mode, and the commands that drive a server on the other
// side of the line (remote_commands.h). Both reuse the protocol's machines
// through its engine; nothing here frames, checks or encodes a packet of
// its own, and nothing here reaches a file but through the transfer file's
// FCB services, which keep every name inside its drive's directory.
//
// Server mode: SERVER makes the program a file server for a client at the
// other end of the line. It waits for a command packet, serves it, and
// waits again: S (the client sends files: received as RECEIVE would), R
// (the client asks for a file: sent as SEND would), I (parameters only),
// G with F or L (server mode ends), E (ignored). Everything else, host
// commands (C) and other generic commands included, is refused with an
// error packet: a server runs nothing a client sends.
#pragma once

#include <cstdint>
#include <string_view>

#include "parser/comnd.h"
#include "platform/platform.h"
#include "protocol/receive_machine.h"
#include "protocol/send_machine.h"
#include "protocol/transfer_engine.h"
#include "settings/settings_record.h"

namespace server {

inline constexpr std::string_view enteringServerMode = "Entering server mode";
inline constexpr std::string_view illegalFileNameText = "Tolvex-MS: Illegal file name";
inline constexpr std::string_view unknownGenericText = "Tolvex-MS: Unknown generic command";
inline constexpr std::string_view unknownServerText = "Tolvex-MS: Unknown server command";

class ServerMode {
  public:
    ServerMode(protocol::TransferEngine& engine, protocol::SendMachine& sender,
               protocol::ReceiveMachine& receiver, parser::Comnd& comnd)
        : e_(engine), sender_(sender), receiver_(receiver), comnd_(comnd) {}

    // SERVER: the end of the line, then server mode with remote forced on
    // (no progress screen), after "Entering server mode" on a cleared
    // screen. Serves packets until a G packet with F or L, Ctrl-C (while
    // waiting, or during a transfer it served), or no line to wait on (it
    // has hung up, or the port has none); then remote as it was, the port
    // stopped, true. False, with nothing done, when the line does not end
    // there.
    [[nodiscard]] bool serverCommand();

  private:
    // One wait for a command and its serving; false when server mode ends.
    bool serveOne();
    // Serves the packet in the record by its type; false when server mode ends.
    bool serve();
    // S and I: the client's parameters read, ours answered with the
    // one-character check. False when the answer could not be sent.
    bool answerParameters();
    void receiveFromClient();
    void sendToClient();
    bool genericCommand();

    protocol::TransferEngine& e_;
    protocol::SendMachine& sender_;
    protocol::ReceiveMachine& receiver_;
    parser::Comnd& comnd_;
    // The send timeout as server mode began; a client's lasts for its command.
    std::uint8_t ownSendTimeout_ = 0;
};

}  // namespace server
