#include "protocol/packet_layer.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/byte_scan.h"
#include "protocol/extensions.h"

namespace protocol {
namespace {

// The keys readPacketChar acts on while it waits.
struct KeyAction {
    std::uint8_t key;
    InterruptRequest request;  // none: interruptRequest is left alone
    bool endsWait;
};

constexpr std::array<KeyAction, 5> waitKeys{{
    {13, InterruptRequest::none, true},           // Return: retry, as a timeout
    {3, InterruptRequest::quit, true},            // Ctrl-C
    {5, InterruptRequest::abortProtocol, false},  // Ctrl-E: acted on when the packet is in
    {24, InterruptRequest::cancelFile, false},    // Ctrl-X
    {26, InterruptRequest::cancelBatch, false},   // Ctrl-Z
}};

constexpr std::uint8_t parityBitMask = 0x7F;

// MARK, LEN, SEQ and TYPE come before the data of a frame or a line.
constexpr std::size_t headerLength = 4;
constexpr std::uint8_t maskChar = '*';

}  // namespace

// ---- Spack ----

bool PacketLayer::Spack(std::uint8_t type) {
    lastSentType = type;
    const auto& t = settings_.transfer;
    // Before the answer that makes an agreement known to the partner goes.
    line_.keepPadding(paddingSentBare(t));
    // With a window, what has arrived is the answers and packets still to be read.
    if (t.windowSize <= 1) line_.flushInput();
    assert(packet.seq < sequenceModulus);
    const std::size_t length = buildFrame(
        packetData(packet), static_cast<std::uint8_t>(packet.seq % sequenceModulus), type,
        OutgoingFraming{t.sendStartOfPacket, t.sendEol, t.blockCheckInUse, t.longPacketLength,
                        t.countedLong != 0, t.longCheck != 0},
        frame_);
    assert(length != 0 && "packet data longer than one frame holds");
    if (length == 0) return false;
    warnIfNonAscii();
    const std::span<const std::uint8_t> frame(frame_.data(), length);
    if (settings_.debug) showDebugLine(spackDebugRow, spackDebugLabel, frame.first(length - 1), 0);
    for (unsigned i = 0; i < t.sendPadding; ++i) {
        if (!line_.writeChar(t.sendPadChar)) return false;
    }
    return sendChars(frame);
}

void PacketLayer::showDebugLine(int row, std::string_view label,
                                std::span<const std::uint8_t> chars, std::size_t keptAtEnd) {
    if (!debugMaskFrom) {
        screen_.showDebugPacket(row, label, chars);
        return;
    }
    // Only in debug mode with a secret on the line: a copy of the frame to mask.
    std::vector<std::uint8_t> shown(chars.begin(), chars.end());
    const std::size_t end = chars.size() - std::min(keptAtEnd, chars.size());
    const std::size_t from = std::min(headerLength + std::min(*debugMaskFrom, frameCapacity), end);
    std::fill(shown.begin() + static_cast<std::ptrdiff_t>(from),
              shown.begin() + static_cast<std::ptrdiff_t>(end), maskChar);
    screen_.showDebugPacket(row, label, std::span<const std::uint8_t>(shown).first(chars.size()));
}

void PacketLayer::forgetFrames() {
    frame_.fill(0);
    collector_ = LineCollector();
}

void PacketLayer::warnIfNonAscii() {
    if (nonAsciiWarned) return;
    if (!platform::anyHighBit(packetData(packet))) return;
    if (!settings_.remote) screen_.showWarning(nonAsciiWarning);
    nonAsciiWarned = true;
}

bool PacketLayer::sendChars(std::span<const std::uint8_t> chars) { return line_.writeChars(chars); }

// ---- Rpack ----

bool PacketLayer::Rpack() {
    line_.keepPadding(paddingSentBare(settings_.transfer));
    for (;;) {
        const InterruptRequest entry = interruptRequest;
        nothingCame = !collectLine();
        if (nothingCame) return readFailed(entry);
        // The EOL, last on a complete line, is shown as it came.
        if (settings_.debug) showDebugLine(rpackDebugRow, rpackDebugLabel, collector_.line(), 1);
        if (interruptRequest != entry && !interruptNoted()) return false;
        const LineVerdict verdict = parsePacketLine(collector_.line(), parseContext(),
                                                    settings_.transfer.blockCheckInUse, packet);
        // An echo of our own packet is not an answer: read the next line.
        if (verdict == LineVerdict::echo) continue;
        return verdict == LineVerdict::packet;
    }
}

bool PacketLayer::rereadUnderCheck(std::uint8_t check, bool longCheck) {
    ParseContext context = parseContext();
    context.longCheck = longCheck;
    // An N read so leaves the check in use as it is.
    return parsePacketLine(collector_.line(), context, check, packet) == LineVerdict::packet;
}

ParseContext PacketLayer::parseContext() const {
    const settings::TransferParams& t = settings_.transfer;
    return ParseContext{t.receiveStartOfPacket, lastSentType,
                        settings_.currentPort().localEcho != 0, t.longPacketLength,
                        t.extensionsAgreed != 0, t.longCheck != 0};
}

bool PacketLayer::collectLine() {
    const auto& t = settings_.transfer;
    const auto& port = settings_.currentPort();
    const std::size_t limit =
        t.longPacketLength != 0 ? longHeaderLength + t.longPacketLength + 1 : lineCapacity;
    collector_.reset(IncomingFraming{t.receiveStartOfPacket, t.receiveEol, port.handshake != 0,
                                     port.handshakeChar, limit, t.countedLines != 0});
    // As readPacketChar would, a character at a time, but taking what waits
    // in the line's buffer as one run where the line shows it.
    const std::uint64_t timeoutMs = charTimeoutMs();
    std::uint64_t waitedMs = 0;
    cameAfterPause = false;
    for (;;) {
        if (const std::span<const std::uint8_t> shown = line_.peekChars(); !shown.empty()) {
            line_.consumeChars(takeIntoLine(shown));
        } else if (const auto c = line_.readChar()) {
            const std::uint8_t one = *c;
            static_cast<void>(takeIntoLine(std::span<const std::uint8_t>(&one, 1)));
        } else {
            if (!awaitChars(timeoutMs, waitedMs)) return false;
            if (timeoutMs != 0 && 2 * waitedMs >= timeoutMs) cameAfterPause = true;
            continue;
        }
        if (collector_.complete()) return true;
        waitedMs = 0;  // the timeout limits the gap between two characters
    }
}

// What the line takes of `chars`; in debug mode each is echoed as it is taken.
std::size_t PacketLayer::takeIntoLine(std::span<const std::uint8_t> chars) {
    const std::uint8_t mask = parityMask();
    if (!settings_.debug) return collector_.take(chars, mask);
    std::size_t n = 0;
    while (n < chars.size() && !collector_.complete()) {
        echoReceived(chars[n]);
        collector_.push(static_cast<std::uint8_t>(chars[n++] & mask));
    }
    return n;
}

// Bit 7 is cleared when the port's parity is not NONE.
std::uint8_t PacketLayer::parityMask() const {
    return settings_.currentPort().parity != platform::parityNone ? parityBitMask : 0xFF;
}

// An interrupt key came while the line was read. Returns false when it ends the transfer.
bool PacketLayer::interruptNoted() {
    if (interruptRequest == InterruptRequest::abortProtocol) {
        sendUserIntervention();
        transferState = TransferState::abort;
        return false;
    }
    showInterruptNotice();
    return true;
}

bool PacketLayer::readFailed(InterruptRequest entry) {
    switch (interruptRequest) {
        case InterruptRequest::quit:  // the other side is not told
            transferState = TransferState::abort;
            return false;
        case InterruptRequest::abortProtocol:
            sendUserIntervention();
            transferState = TransferState::abort;
            return false;
        default:
            if (interruptRequest != entry) showInterruptNotice();
            return false;
    }
}

void PacketLayer::sendUserIntervention() {
    std::copy(userInterventionText.begin(), userInterventionText.end(), packet.data.begin());
    packet.data[userInterventionText.size()] = 0;
    packet.dataLength = static_cast<std::uint16_t>(userInterventionText.size());
    // The transfer ends whether or not the E packet went out.
    static_cast<void>(Spack('E'));
}

void PacketLayer::showInterruptNotice() {
    if (settings_.receiveToScreen) return;
    if (interruptRequest == InterruptRequest::cancelFile) screen_.showWarning(fileInterruptNotice);
    if (interruptRequest == InterruptRequest::cancelBatch)
        screen_.showWarning(groupInterruptNotice);
}

// ---- readPacketChar ----

std::optional<std::uint8_t> PacketLayer::readPacketChar() {
    // A new deadline for every character: the timeout limits the gap between
    // two.
    const std::uint64_t timeoutMs = charTimeoutMs();
    std::uint64_t waitedMs = 0;
    for (;;) {
        if (const auto c = line_.readChar()) {
            echoReceived(*c);
            return static_cast<std::uint8_t>(*c & parityMask());
        }
        if (!awaitChars(timeoutMs, waitedMs)) return std::nullopt;
    }
}

// 0: no limit.
std::uint64_t PacketLayer::charTimeoutMs() const {
    return settings_.timer ? settings_.transfer.sendTimeout * 1000ULL : 0;
}

// Nothing was waiting: the keys act, then one wait. False when the wait for
// a character ends (a key, the line gone, the timeout). The clock is not
// read here: each wait's own timeout carries the deadline, and the waits
// say how long they lasted (added to `waitedMs`).
bool PacketLayer::awaitChars(std::uint64_t timeoutMs, std::uint64_t& waitedMs) {
    if (const auto key = console_.pollKey(); key && keyEndsWait(*key)) return false;
    // Nothing can come from a line that has gone: the wait ends as on a
    // timeout, also with the timer off, so that the transfer ends.
    if (line_.gone()) return false;
    if (timeoutMs == 0) {
        static_cast<void>(console_.waitForInput(noTimeLimit));
        return true;
    }
    if (waitedMs >= timeoutMs) return false;
    waitedMs += console_.waitForInput(static_cast<int>(timeoutMs - waitedMs));
    return true;
}

bool PacketLayer::pollKeys() {
    const auto key = console_.pollKey();
    if (!key) return false;
    const InterruptRequest entry = interruptRequest;
    const bool endsWait = keyEndsWait(*key);
    if (interruptRequest == entry) return endsWait;
    if (interruptRequest == InterruptRequest::quit) {
        transferState = TransferState::abort;
        return false;
    }
    static_cast<void>(interruptNoted());
    return false;
}

bool PacketLayer::keyEndsWait(std::uint8_t key) {
    const auto action = std::find_if(waitKeys.begin(), waitKeys.end(),
                                     [key](const KeyAction& a) { return a.key == key; });
    if (action == waitKeys.end()) return false;  // any other key is discarded
    if (action->request != InterruptRequest::none) interruptRequest = action->request;
    return action->endsWait;
}

void PacketLayer::echoReceived(std::uint8_t c) {
    if (!settings_.debug) return;
    const platform::Position at = echoPositionInWindow(debugEcho);
    const platform::Cell cell = echoCell(debugMaskFrom ? maskChar : c);
    screen_.putDebugCell(at.row, at.column, cell.ch, cell.attr);
    screen_.putDebugCell(echoMarkerRow(at), at.column, ' ', platform::normalAttribute);
    debugEcho = nextEchoPosition(at);
}

}  // namespace protocol
