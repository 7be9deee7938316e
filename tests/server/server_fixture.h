// Server mode and the remote-server commands on the machines' station: an
// in-memory platform whose line's far end is a scripted peer, with a command
// line of its own (keys typed on the memory host) for the commands' fields
// and the password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/command_table.h"
#include "parser/command_line.h"
#include "parser/comnd.h"
#include "protocol/machine_fixture.h"
#include "server/remote_commands.h"
#include "server/server_mode.h"
#include "support/keyboard_line_source.h"

namespace server::testing {

using protocol::testing::frame;
using protocol::testing::initField;
using protocol::testing::script;
using protocol::testing::SentFrame;
using protocol::testing::Station;

class ServerStation : public Station, private testing_support::KeyboardLineSource {
  public:
    // Types `typed` on the keyboard and runs the command it names as the
    // command loop does: the protocol state reset, its keyword, then its
    // handler, on a line of its own.
    // What the handler reports; false for a command not served here.
    bool run(std::string_view typed) {
        host.typeText(typed);
        return line.parse("P>", [this] {
            engine.layer.transferState = protocol::TransferState::none;
            engine.layer.interruptRequest = protocol::InterruptRequest::none;
            settings.transfer.blockCheckInUse = settings.transfer.blockCheckSetting;
            const std::optional<std::uint16_t> command = comnd.keyword(core::commandTable);
            if (!command) return false;
            switch (static_cast<core::Command>(*command)) {
                case core::Command::server:
                    return server.serverCommand();
                case core::Command::get:
                    return remote.getCommand();
                case core::Command::remote:
                    return remote.remoteCommand();
                case core::Command::bye:
                    return remote.byeCommand(exitRequested);
                case core::Command::finish:
                    return remote.finishCommand();
                case core::Command::logout:
                    return remote.logoutCommand();
                default:
                    return false;
            }
        });
    }
    bool serve() { return run("server\r"); }

    // What the console showed, in order, escapes and all.
    [[nodiscard]] const std::string& console() const { return host.consoleText(); }

    parser::CommandLine line{platform, *this};
    parser::Comnd comnd{platform, line};
    ServerMode server{engine, sender, receiver, comnd};
    RemoteCommands remote{engine, receiver, line, comnd};
    // The port as the last start or stop left it.
    void start() override {
        Station::start();
        portStarted = true;
    }
    void stop() override {
        Station::stop();
        portStarted = false;
    }

    bool portStarted = false;
    bool exitRequested = false;

  private:
    void controlCTyped() override {
        engine.layer.interruptRequest = protocol::InterruptRequest::quit;
    }
};

}  // namespace server::testing
