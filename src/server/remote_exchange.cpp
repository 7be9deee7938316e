/*
 * Runs both exchanges as send-and-wait loops around one shared packet: the reply is read into the
 * place the command was sent from, so each round builds its data anew. The check type in use is
 * switched to 1 for these packets, with the earlier one held in savedBlockCheck meanwhile.
 * sendInitialize leaves the port running for the caller's next packet, while genericExchange ends
 * through endExchange, which stops it.
 */
#include "server/remote_exchange.h"

#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "transfer/decoder.h"

namespace server {

bool RemoteExchange::genericExchange(std::uint8_t letter, std::string_view failure) {
    protocol::TransferCounters& c = e_.counters;
    protocol::PacketLayer& layer = e_.layer;
    settings::TransferParams& t = e_.settings.transfer;
    c.tries = 0;
    c.retryCount = 0;
    e_.port.startAfresh();
    c.savedBlockCheck = t.blockCheckInUse;
    // An abort leaves the loop without a message; a reply that is neither Y nor E sends the letter
    // again.
    while (layer.transferState != protocol::TransferState::abort) {
        if (c.tries >= mostGenericSends) {
            printOnNewLine(failure);
            break;
        }
        ++c.tries;
        t.blockCheckInUse = 1;
        layer.packet.seq = 0;
        e_.putEncodedText(std::span<const std::uint8_t>(&letter, 1));
        if (!layer.Spack('G')) {
            printOnNewLine(failure);
            break;
        }
        // The check type stays 1 here: the next round sets it anyway, and the line after the loop
        // restores it.
        if (!layer.Rpack()) continue;
        transfer::decodePacketInPlace(t, layer.packet);
        t.blockCheckInUse = c.savedBlockCheck;
        if (layer.packet.type == 'Y') return endExchange(true);
        if (layer.packet.type == 'E') {
            e_.screen.print("\r\n");
            e_.screen.print(protocol::packetData(layer.packet));
            return endExchange(false);
        }
    }
    t.blockCheckInUse = c.savedBlockCheck;
    return endExchange(false);
}

bool RemoteExchange::sendInitialize() {
    protocol::TransferCounters& c = e_.counters;
    protocol::PacketLayer& layer = e_.layer;
    protocol::Packet& p = layer.packet;
    settings::TransferParams& t = e_.settings.transfer;
    e_.port.startAfresh();
    protocol::clearAgreement(e_.settings);
    c.currentSeq = 0;
    c.tries = 0;
    c.savedBlockCheck = t.blockCheckInUse;
    const std::uint8_t most = t.extensions ? mostExtendedInitializeSends : mostInitializeSends;
    while (layer.transferState != protocol::TransferState::abort && c.tries < most) {
        ++c.tries;
        p.dataLength = protocol::buildSendInit(t, p);
        p.seq = 0;
        // Saved before the switch to 1, because readInitAnswer takes from it the check that late
        // packets may carry.
        c.savedBlockCheck = t.blockCheckInUse;
        t.blockCheckInUse = 1;
        const bool answered = layer.Spack('I') && readInitAnswer();
        t.blockCheckInUse = c.savedBlockCheck;
        if (!answered) continue;
        if (p.type == 'Y' && p.seq == c.currentSeq) {
            protocol::readSendInit(t, p);
            // The agreed check type survives the restoring the callers do.
            c.savedBlockCheck = t.blockCheckInUse;
            protocol::computeMaxData(t);
            c.tries = 0;
            return true;
        }
        // A server that does not know I packets: the parameters stay as they are.
        if (p.type == 'E') return true;
    }
    return false;
}

bool RemoteExchange::readInitAnswer() {
    protocol::PacketLayer& layer = e_.layer;
    const std::uint8_t before = e_.counters.savedBlockCheck;
    // One pass more than the allowance, so the real answer can still be read after the last stale
    // one.
    for (std::uint16_t passed = 0; passed <= mostStaleAnswers; ++passed) {
        // A stale NAK read under this check has set its own.
        e_.settings.transfer.blockCheckInUse = 1;
        const bool read = layer.Rpack();
        if (read && !staleAnswer()) return true;
        // A read that succeeded is stale here, since the others returned above. A failed one gets
        // a second look only if something came and the earlier check was not 1, which was just
        // tried.
        const bool stale = read || (!layer.nothingCame && before != 1 && readsStale(before));
        if (!stale) return false;
    }
    return false;
}

// The line read again under `check`, and, for the CRC, under the 32-bit
// one, which the transfer before may have agreed.
bool RemoteExchange::readsStale(std::uint8_t check) {
    protocol::PacketLayer& layer = e_.layer;
    if (layer.rereadUnderCheck(check) && staleAnswer()) return true;
    return check == 3 && layer.rereadUnderCheck(check, true) && staleAnswer();
}

bool RemoteExchange::staleAnswer() const {
    const protocol::Packet& p = e_.layer.packet;
    return e_.settings.transfer.extensions != 0 && (p.type == 'Y' || p.type == 'N') &&
           p.seq != e_.counters.currentSeq;
}

void RemoteExchange::printOnNewLine(std::string_view text) {
    e_.screen.print("\r\n");
    e_.screen.print(text);
}

bool RemoteExchange::endExchange(bool acknowledged) {
    e_.port.stop();
    return acknowledged;
}

}  // namespace server
