/*
 * Does the counting, reporting and screen work that sending and receiving have in common, on one
 * packet record and one set of counters. A counter is changed first and then drawn from its new
 * value. Drawing the screen makes the port hold its notices back, and leaving it lets them out, so
 * each showScreen needs a later leaveScreen, which showOutcome calls as its last act.
 */
#include "protocol/transfer_engine.h"

#include <algorithm>

#include "platform/pc_services.h"
#include "platform/serial_bus.h"
#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "transfer/transfer_screen.h"

namespace protocol {
namespace {

constexpr std::uint8_t bellChar = 7;

}  // namespace

bool damagedSendInit(const Packet& packet, const settings::TransferParams& params) {
    const auto field = packetData(packet);
    if (!params.extensions) return false;
    constexpr std::size_t checkTypeAt = 7;  // field 8
    // A field of 7 characters or fewer ends before the check type and is not judged by it. If a
    // lost character moves a "~" into index 7, the field counts as damaged.
    if (field.size() > checkTypeAt) {
        const std::uint8_t chkt = field[checkTypeAt];
        if (chkt != ' ' && (chkt < '1' || chkt > '3')) return true;
    }
    // Also guards after[0] below: at exactly sendInitLength characters nothing would follow.
    if (field.size() <= sendInitLength) return false;
    const auto after = field.subspan(sendInitLength);
    return after[0] == extensionMark && !readExtensionBlock(after);
}

void TransferEngine::resetTransferCounters() {
    // previousTries and savedBlockCheck are left as they are, and the screen is not redrawn.
    counters.packetCount = 0;
    counters.retryCount = 0;
    counters.currentSeq = 0;
    counters.tries = 0;
}

void TransferEngine::countRetry() {
    if (layer.transferState == TransferState::abort) return;
    addRetry();
}

void TransferEngine::addRetry() {
    ++counters.retryCount;
    screen.showNumber(transfer::Field::retries, counters.retryCount);
}

void TransferEngine::showPacketCount() {
    screen.showNumber(transfer::Field::packets, counters.packetCount);
}

void TransferEngine::showLimitMessage(std::string_view text) {
    screen.showText(transfer::Field::errorLine, text);
}

void TransferEngine::showPartnerError() {
    if (settings.remote) return;
    screen.moveTo(transfer::Field::errorLine);
    // The text is read from the shared record, so this must come before another packet is built or
    // read there.
    screen.print(packetData(layer.packet));
}

void TransferEngine::sendError(std::string_view text) {
    // sendErrorPacket is given only the text, so the number has to be in the record beforehand.
    layer.packet.seq = counters.currentSeq % sequenceModulus;
    file.sendErrorPacket(text);
}

void TransferEngine::showStatusRow(std::string_view text) {
    screen.moveTo(transfer::Field::state);
    screen.print("\r");
    screen.print(text);
}

void TransferEngine::showOutcome(std::string_view status) {
    // A transfer that failed without a word, because its line went while a
    // packet was being sent, says so.
    if (status == failedText && !screen.errorLineWritten()) static_cast<void>(showLineMissing());
    screen.showText(transfer::Field::state, status);
    if (settings.bell) {
        platform.displayChar(bellChar);
        platform.displayChar(bellChar);
    }
    leaveScreen();
}

// The packet line's gone() covers a port without a line as well; which of
// the two it is is asked only then.
bool TransferEngine::showLineMissing() {
    if (!line.gone()) return false;
    // Nothing is drawn in these modes, but the caller still learns that the line has gone.
    if (settings.remote || settings.receiveToScreen) return true;
    const int com = settings.portNumber == 1 ? 1 : 2;
    screen.showText(transfer::Field::errorLine, port.hasLine() ? platform::lineClosedNotice(com)
                                                               : platform::noLineNotice(com));
    return true;
}

void TransferEngine::showScreen() {
    screenUp_ = true;
    // Held before the drawing starts, so that a notice cannot break into a half-drawn screen.
    port.holdNotices(true);
    transfer::showTransferScreen(screen, layer, file);
}

void TransferEngine::leaveScreen() {
    platform::blankBottomLine(platform);
    platform::setCursor(platform, platform::bottomRow, 0);
    screenUp_ = false;
    // Released only after the cursor is placed, since the held notices are written from there.
    port.holdNotices(false);
}

void TransferEngine::putEncodedText(std::span<const std::uint8_t> text) {
    // The text is encoded in the record itself; what does not fit is dropped.
    const std::size_t length = std::min(text.size(), layer.packet.data.size() - 1);
    // One place is kept for the closing zero, so a text that would fill the whole record loses its
    // last character.
    std::copy_n(text.begin(), length, layer.packet.data.begin());
    layer.packet.data[length] = 0;
    layer.packet.dataLength = 0;
    transfer::encodeText(encoder, settings, layer.packet, length);
}

}  // namespace protocol
