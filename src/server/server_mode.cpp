#include "server/server_mode.h"

#include <span>

#include "platform/dos_name.h"
#include "platform/pc_services.h"
#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "transfer/decoder.h"

namespace server {

using protocol::InterruptRequest;
using protocol::TransferState;

bool ServerMode::serverCommand() {
    if (!comnd_.confirm()) return false;
    const std::uint8_t savedRemote = e_.settings.remote;
    e_.settings.remote = 1;  // the transfers draw no progress screen
    platform::clearScreen(e_.platform);
    e_.platform.displayString(enteringServerMode);
    e_.platform.displayString("\r\n");
    e_.port.holdStarted(true);  // the port stays started for the whole of server mode
    ownSendTimeout_ = e_.settings.transfer.sendTimeout;
    while (serveOne()) {
    }
    e_.settings.transfer.sendTimeout = ownSendTimeout_;
    e_.settings.remote = savedRemote;
    e_.port.holdStarted(false);
    e_.port.stop();
    return true;
}

bool ServerMode::serveOne() {
    protocol::PacketLayer& layer = e_.layer;
    // Ctrl-C typed during a transfer served ends server mode as well; the
    // other keys of a transfer do not carry over into the next command.
    if (layer.interruptRequest == InterruptRequest::quit) return false;
    layer.interruptRequest = InterruptRequest::none;
    e_.port.start();
    // Each command starts afresh: packet number 0, one-character check, and
    // our own timeout, not one the last client announced.
    e_.settings.transfer.blockCheckInUse = 1;
    e_.settings.transfer.sendTimeout = ownSendTimeout_;
    protocol::clearAgreement(e_.settings);
    e_.counters.currentSeq = 0;
    e_.counters.tries = 0;
    if (layer.Rpack()) return serve();
    if (layer.interruptRequest == InterruptRequest::quit) return false;
    // A line that has hung up, or none, can bring no further command.
    if (e_.showLineMissing()) return false;
    receiver_.nakExpected();
    return true;
}

bool ServerMode::serve() {
    // Every answer goes out with the number of the packet it answers,
    // whatever that number is: the record's seq as received.
    switch (e_.layer.packet.type) {
        // A transfer served that ended with its line ends server mode with it.
        case 'S':  // Send-Init: the client sends files
            if (answerParameters()) receiveFromClient();
            return !e_.showLineMissing();
        case 'R':  // receive-init: the client asks for a file
            sendToClient();
            return !e_.showLineMissing();
        case 'G':
            return genericCommand();
        case 'I':  // parameters only
            (void)answerParameters();
            return true;
        case 'E':  // not answered
            return true;
        default:
            e_.file.sendErrorPacket(unknownServerText);
            return true;
    }
}

bool ServerMode::answerParameters() {
    settings::TransferParams& t = e_.settings.transfer;
    protocol::Packet& p = e_.layer.packet;
    protocol::readSendInit(t, p);
    protocol::computeMaxData(t);
    p.dataLength = protocol::buildSendInit(t, p, protocol::SendInitRole::answer);
    // The answer travels with the one-character check; the agreed type is kept.
    e_.counters.savedBlockCheck = t.blockCheckInUse;
    t.blockCheckInUse = 1;
    const bool sent = e_.layer.Spack('Y');
    t.blockCheckInUse = e_.counters.savedBlockCheck;
    return sent;
}

void ServerMode::receiveFromClient() {
    e_.resetTransferCounters();
    e_.counters.currentSeq = 1;
    e_.layer.transferState = TransferState::fileHeader;
    // The names in the client's file headers decide the names here.
    e_.file.driveGiven = false;
    e_.file.localNameGiven = false;
    (void)receiver_.receiveLoop();
}

void ServerMode::sendToClient() {
    // The name comes encoded as any packet data (runs, prefixes), and is
    // parsed as DOS parses a file name into a control block: a drive and an
    // 8.3 name, nothing of a path.
    transfer::decodePacketInPlace(e_.settings.transfer, e_.layer.packet);
    const std::span<const std::uint8_t> data = protocol::packetData(e_.layer.packet);
    const std::string_view name(reinterpret_cast<const char*>(data.data()), data.size());
    platform::Fcb requested;
    const platform::ParsedName parsed =
        e_.platform.files().parseFileName(name, platform::parseSkipSeparators, requested);
    if (parsed.result == platform::parseBadDrive) {
        e_.file.sendErrorPacket(illegalFileNameText);
        return;
    }
    e_.layer.transferState = TransferState::receiveInit;
    // The Send-Init for the file announces the user's block check, as SEND's
    // does; the wait for the command had set the one-character check.
    settings::TransferParams& t = e_.settings.transfer;
    t.blockCheckInUse = t.blockCheckSetting;
    // Not a wildcard group: a name with wildcards sends the first file that
    // matches, under its own name.
    (void)sender_.sendFiles(requested, false, {});
}

bool ServerMode::genericCommand() {
    protocol::Packet& p = e_.layer.packet;
    const std::uint8_t what = p.dataLength != 0 ? p.data[0] : 0;
    if (what == 'F' || what == 'L') {  // finish, logout
        p.dataLength = 0;
        p.data[0] = 0;
        // Server mode ends whether or not the acknowledgment went out.
        (void)e_.layer.Spack('Y');
        return false;
    }
    e_.file.sendErrorPacket(unknownGenericText);
    return true;
}

}  // namespace server
