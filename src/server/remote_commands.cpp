#include "server/remote_commands.h"

#include <algorithm>

#include "platform/pc_services.h"
#include "server/password.h"
#include "transfer/decoder.h"
#include "transfer/encoder.h"

namespace server {
namespace {

using protocol::InterruptRequest;
using protocol::TransferState;

constexpr bool answersRequest(std::uint8_t type) {
    return type == 'S' || type == 'E';
}

}  // namespace

// ---- LOGOUT, FINISH, BYE ----

bool RemoteCommands::logoutCommand() {
    if (!comnd_.confirm()) return false;
    (void)exchange_.genericExchange('L', logoutFailedText);
    return true;
}

bool RemoteCommands::finishCommand() {
    if (!comnd_.confirm()) return false;
    (void)exchange_.genericExchange('F', finishFailedText);
    return true;
}

bool RemoteCommands::byeCommand(bool& exitRequested) {
    if (!comnd_.confirm()) return false;
    // The program ends only when the server has acknowledged the logout.
    if (exchange_.genericExchange('L', logoutFailedText)) exitRequested = true;
    return true;
}

// ---- GET ----

bool RemoteCommands::getCommand() {
    transfer::TransferFile& file = e_.file;
    comnd_.flags.driveGiven = false;
    file.driveGiven = false;
    file.localNameGiven = false;
    e_.layer.interruptRequest = InterruptRequest::none;
    const std::optional<std::size_t> typed = comnd_.text(buffer_.all(), getNameHelp);
    if (!typed) return false;
    std::size_t nameLength = *typed;
    if (nameLength == 0) {
        switch (askForNames(nameLength)) {
            case Asked::failed:
                return false;
            case Asked::cancelled:
                return true;
            case Asked::ready:
                break;
        }
    }
    const bool done = requestFile(buffer_.first(nameLength));
    buffer_.wipe();
    return done;
}

RemoteCommands::Asked RemoteCommands::askForNames(std::size_t& nameLength) {
    const auto quit = [this] { return e_.layer.interruptRequest == InterruptRequest::quit; };
    for (;;) {
        // A parse error comes back to this prompt, not to the command's.
        const std::optional<std::size_t> typed = line_.parse(
            remoteSourcePrompt, [this] { return comnd_.text(buffer_.all(), remoteSourceHelp); });
        if (!typed) return Asked::failed;
        if (quit()) return Asked::cancelled;
        if (*typed != 0) {
            nameLength = *typed;
            break;
        }
    }
    platform::Fcb local;
    const bool parsed = line_.parse(localDestinationPrompt, [&] {
        return comnd_.fileSpec(local, localDestinationHelp) && comnd_.confirm();
    });
    if (!parsed) return Asked::failed;
    if (quit()) return Asked::cancelled;
    // The first file the server sends is stored under this name.
    transfer::TransferFile& file = e_.file;
    file.fcb.drive = local.drive;
    file.fcb.name = local.name;
    file.driveGiven = comnd_.flags.driveGiven;
    file.localNameGiven = true;
    return Asked::ready;
}

bool RemoteCommands::requestFile(std::span<const std::uint8_t> name) {
    const settings::SettingsRecord& s = e_.settings;
    const bool onScreen = !s.remote && s.destination != settings::destinationScreen;
    if (onScreen) {
        e_.port.startAfresh();  // what it says about the line goes under the screen
        e_.showScreen();
        if (e_.showLineMissing()) {
            e_.port.stop();
            e_.leaveScreen();
            return true;
        }
    }
    if (!exchange_.sendInitialize()) return unableToReceive();

    protocol::TransferCounters& c = e_.counters;
    protocol::PacketLayer& layer = e_.layer;
    settings::TransferParams& t = e_.settings.transfer;
    if (onScreen) {
        e_.screen.moveTo(transfer::Field::fileName);
        e_.screen.print(name);
    }
    e_.file.resetRecordBuffer();
    c.tries = 0;
    c.retryCount = 0;
    layer.transferState = TransferState::receiveInit;
    c.savedBlockCheck = t.blockCheckInUse;
    t.blockCheckInUse = 1;
    const bool extended = t.extensions != 0;
    const std::uint8_t most = extended ? mostExtendedRequestSends : mostRequestSends;
    for (;;) {
        if (layer.transferState == TransferState::abort) return endRequest();
        if (c.tries >= most) return unableToReceive();
        ++c.tries;
        // Encoded again for every send: a failed read may have written over the record.
        e_.putEncodedText(name);
        layer.packet.seq = 0;
        if (!layer.Spack('R')) return unableToReceive();
        if (!layer.Rpack()) continue;
        // With our extensions on, only a Send-Init or an error answers the
        // request. A NAK (the server found the R damaged, or waited past
        // it) or a late answer to a repeated I packet means the R was not
        // taken: it goes again. Handed to the receive machine, such a packet
        // would be NAKed, and a server awaiting a command waits on.
        if (extended && !answersRequest(layer.packet.type)) continue;
        t.blockCheckInUse = c.savedBlockCheck;
        // Whatever came is the receive machine's first packet (normally the Send-Init).
        receiver_.initPacketType = layer.packet.type;
        receiver_.initAlreadyReceived = true;
        (void)receiver_.receiveFiles();
        return true;
    }
}

bool RemoteCommands::unableToReceive() {
    if (!e_.settings.remote && !e_.showLineMissing())
        e_.screen.showText(transfer::Field::errorLine, receiveInitFailedText);
    return endRequest();
}

bool RemoteCommands::endRequest() {
    e_.port.stop();
    // GET's transfer screen ends as a transfer's does: the prompt comes on
    // the bottom row, in place of the key legend, not over the warning line.
    // A REMOTE command's answer stays where it was written.
    if (e_.screenUp()) e_.leaveScreen();
    e_.settings.transfer.blockCheckInUse = e_.counters.savedBlockCheck;
    return true;
}

// ---- REMOTE ----

bool RemoteCommands::remoteCommand() {
    const std::optional<std::uint16_t> chosen = comnd_.keyword(remoteTable, remoteHelp);
    if (!chosen || *chosen >= subcommandSends.size()) return false;
    const auto sub = static_cast<Subcommand>(*chosen);
    const SubcommandSends& sends = subcommandSends[*chosen];
    const bool generic = sends.packetType == 'G';
    // A generic command's text goes after its letter and length character.
    const std::span<std::uint8_t> room =
        generic ? buffer_.all().subspan(argumentOffset, longestField) : buffer_.all();
    const std::optional<std::size_t> typed = comnd_.text(room, remoteTextHelp);
    if (!typed) {
        buffer_.wipe();
        return false;
    }
    std::optional<std::size_t> passwordAt;
    const std::optional<std::size_t> length =
        generic ? buildCommandData(sub, *typed, passwordAt) : typed;
    const bool done = length && sendCommand(sends.packetType, *length, passwordAt);
    buffer_.wipe();
    return done;
}

std::optional<std::size_t> RemoteCommands::buildCommandData(
    Subcommand sub, std::size_t typed, std::optional<std::size_t>& passwordAt) {
    const std::size_t length =
        placeGenericCommand(buffer_, subcommandSends[value(sub)].letter, typed);
    if (sub != Subcommand::cwd || typed == 0) return length;
    platform::Platform& platform = e_.platform;
    platform.displayString("\n\r");
    platform.displayString(passwordPrompt);
    const std::optional<std::size_t> password =
        readPassword(platform, passwordRoom(buffer_, typed));
    if (!password) return std::nullopt;
    if (*password == 0) return length;
    passwordAt = argumentOffset + typed;
    platform::returnAndClearLine(platform);
    return placePassword(buffer_, typed, *password);
}

bool RemoteCommands::sendCommand(std::uint8_t type, std::size_t length,
                                 std::optional<std::size_t> passwordAt) {
    protocol::TransferCounters& c = e_.counters;
    protocol::PacketLayer& layer = e_.layer;
    settings::TransferParams& t = e_.settings.transfer;
    c.tries = 0;
    if (!exchange_.sendInitialize()) return noAnswer(true);
    c.savedBlockCheck = t.blockCheckInUse;
    c.retryCount = 0;
    for (;;) {
        if (layer.transferState == TransferState::abort) return noAnswer(false);
        if (c.tries >= mostGenericSends) return noAnswer(true);
        putCommandData(length, passwordAt);
        ++c.tries;
        t.blockCheckInUse = 1;
        layer.packet.seq = 0;
        if (!layer.Spack(type)) return noAnswer(true);
        if (!layer.Rpack()) continue;
        t.blockCheckInUse = c.savedBlockCheck;
        if (const std::optional<bool> done = takeAnswer()) return *done;
    }
}

std::optional<bool> RemoteCommands::takeAnswer() {
    protocol::Packet& p = e_.layer.packet;
    const settings::TransferParams& t = e_.settings.transfer;
    switch (p.type) {
        case 'Y':  // a short answer in the acknowledgment, if any
            forgetSentData(true);
            if (p.dataLength != 0) {
                transfer::decodePacketInPlace(t, p);
                printPacketText();
            }
            return endRequest();
        case 'E':
            forgetSentData(true);
            transfer::decodePacketInPlace(t, p);
            printPacketText();
            return endRequest();
        case 'X':  // the answer follows as a text
            forgetSentData(true);
            e_.layer.transferState = TransferState::fileHeader;
            transfer::decodePacketInPlace(t, p);
            return answerToScreen('X');
        case 'S':  // the answer follows as a file transfer
            forgetSentData(true);
            e_.layer.transferState = TransferState::receiveInit;
            return answerToScreen('S');
        default:  // the command is sent again
            return std::nullopt;
    }
}

bool RemoteCommands::noAnswer(bool sayFailed) {
    forgetSentData(false);
    if (sayFailed) {
        e_.screen.print("\r\n");
        e_.screen.print(executeFailedText);
    }
    return endRequest();
}

void RemoteCommands::putCommandData(std::size_t length, std::optional<std::size_t> passwordAt) {
    const std::span<const std::uint8_t> data = buffer_.first(length);
    e_.putEncodedText(data);
    if (!passwordAt) return;
    // Where the password begins in the encoded data: where the encoding of
    // what comes before it alone ends, or sooner, where the two part (a run
    // of equal bytes that goes on into the password is encoded otherwise).
    protocol::Packet before;
    transfer::Encoder scratch;
    const std::span<const std::uint8_t> prefix = data.first(*passwordAt);
    std::copy(prefix.begin(), prefix.end(), before.data.begin());
    transfer::encodeText(scratch, e_.settings, before, prefix.size());
    const std::span<const std::uint8_t> sent = protocol::packetData(e_.layer.packet);
    const std::span<const std::uint8_t> alone = protocol::packetData(before);
    const std::size_t common = std::min(sent.size(), alone.size());
    const auto parted = std::mismatch(alone.begin(), alone.begin() + common, sent.begin());
    e_.layer.debugMaskFrom = static_cast<std::size_t>(parted.first - alone.begin());
}

bool RemoteCommands::answerToScreen(std::uint8_t type) {
    protocol::TransferCounters& c = e_.counters;
    e_.settings.receiveToScreen = 1;
    c.tries = 0;
    c.retryCount = 0;
    c.packetCount = 0;
    c.currentSeq = 0;
    e_.layer.interruptRequest = InterruptRequest::none;
    if (type == 'X') {
        receiver_.acceptFileHeader();  // its text is shown as the header
    } else {
        receiver_.acceptSendInit();
    }
    (void)receiver_.receiveLoop();
    return true;
}

void RemoteCommands::printPacketText() {
    e_.screen.print("\r\n");
    e_.screen.print(protocol::packetData(e_.layer.packet));
}

void RemoteCommands::forgetSentData(bool keepReply) {
    protocol::Packet& p = e_.layer.packet;
    const std::size_t kept =
        keepReply ? std::min<std::size_t>(p.dataLength + 1u, p.data.size()) : 0;
    std::fill(p.data.begin() + static_cast<std::ptrdiff_t>(kept), p.data.end(), 0);
    if (!keepReply) p.dataLength = 0;
    e_.encoder.output.fill(0);
    e_.layer.forgetFrames();
    e_.layer.debugMaskFrom.reset();
}

}  // namespace server
