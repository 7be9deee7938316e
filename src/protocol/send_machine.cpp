#include "protocol/send_machine.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "transfer/decoder.h"

namespace protocol {
namespace {

// How often each packet is sent at most, and the E packet sent when that
// was not enough.
struct SendLimit {
    TransferState state;
    std::uint8_t mostSends;
    std::string_view message;
};

constexpr std::array<SendLimit, 5> sendLimits{{
    {TransferState::sendInit, 16, "Unable to send init packet"},
    {TransferState::fileHeader, 5, "Unable to send file header"},
    {TransferState::data, 5, "Unable to send data"},
    {TransferState::endOfFile, 5, "Unable to send end-of-file packet"},
    {TransferState::breakBatch, 5, "Unable to send break packet"},
}};

const SendLimit& limitOf(TransferState state) {
    const auto* limit = std::find_if(sendLimits.begin(), sendLimits.end(),
                                     [state](const SendLimit& l) { return l.state == state; });
    assert(limit != sendLimits.end());
    return *limit;
}

constexpr bool isSending(TransferState s) {
    return s == TransferState::sendInit || s == TransferState::fileHeader ||
           s == TransferState::data || s == TransferState::endOfFile ||
           s == TransferState::breakBatch;
}

constexpr std::uint8_t discardMark = 'D';

std::uint8_t upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

bool SendMachine::sendFiles(const platform::Fcb& specification, bool wildcardPresent,
                            std::span<const std::uint8_t> alternateName) {
    // A copy: the file named may be the transfer file's own control block.
    const platform::Fcb spec = specification;
    alternateLength_ = std::min(alternateName.size(), alternate_.size());
    std::transform(alternateName.begin(), alternateName.begin() + alternateLength_,
                   alternate_.begin(), upper);
    fileOpen_ = false;
    if (!e_.file.findFirstSendFile(spec, wildcardPresent)) {
        if (e_.layer.transferState == TransferState::receiveInit) {
            // The server's answer to an R packet goes out with that packet's
            // number and the one-character check the client awaits it with.
            e_.settings.transfer.blockCheckInUse = 1;
            e_.file.sendErrorPacket(fileNotFoundText);
            e_.layer.transferState = abort();
        } else {
            e_.platform.displayString("\r\n");
            e_.platform.displayString(unableToFindFile);
        }
        return false;
    }
    begin();
    while (isSending(e_.layer.transferState)) {
        if (!e_.settings.remote) e_.showPacketCount();
        e_.layer.transferState = step(e_.layer.transferState);
        // Nothing can be sent or answered once the line has gone.
        if (isSending(e_.layer.transferState) && e_.showLineMissing())
            e_.layer.transferState = abort();
    }
    return finish();
}

void SendMachine::begin() {
    e_.port.startAfresh();
    e_.counters.currentSeq = 0;
    e_.counters.tries = 0;
    e_.counters.packetCount = 0;
    e_.counters.retryCount = 0;
    e_.layer.transferState = TransferState::sendInit;
    // Nothing of an earlier agreement holds until this Send-Init is answered.
    clearAgreement(e_.settings);
    sizer_.begin(e_.settings.transfer.maxDataLength, e_.settings.transfer.maxDataLength, 1);
    if (e_.settings.remote) return;
    e_.showScreen();
    e_.screen.showNumber(transfer::Field::retries, e_.counters.retryCount);
    e_.showStatusRow(sendingStatus);
    if (e_.showLineMissing()) e_.layer.transferState = TransferState::abort;
}

bool SendMachine::finish() {
    e_.port.stop();
    const bool complete = e_.layer.transferState == TransferState::complete;
    if (!complete) static_cast<void>(abort());  // the open file is closed
    if (e_.settings.remote) return true;
    const bool interrupted = e_.layer.interruptRequest != InterruptRequest::none;
    if (complete && !interrupted) {
        e_.screen.moveTo(transfer::Field::percent);
        e_.screen.print("\r");
        e_.screen.print(fullPercentText);
    }
    e_.showOutcome(!complete ? failedText : interrupted ? interruptedText : completedText);
    return true;
}

TransferState SendMachine::step(TransferState state) {
    // clang-format off
    switch (state) {
        case TransferState::sendInit: return sendInit();      // S
        case TransferState::fileHeader: return fileHeader();  // F
        case TransferState::data: return data();              // D
        case TransferState::endOfFile: return endOfFile();    // Z
        case TransferState::breakBatch: return breakBatch();  // B
        default: return state;
    }
    // clang-format on
}

// ---- S: the Send-Init, with a one-character check both ways ----

TransferState SendMachine::sendInit() {
    if (!nextTry(TransferState::sendInit)) return limitReached(TransferState::sendInit);
    settings::TransferParams& t = e_.settings.transfer;
    Packet& p = e_.layer.packet;
    p.dataLength = buildSendInit(t, p);
    p.seq = 0;
    e_.counters.savedBlockCheck = t.blockCheckInUse;
    t.blockCheckInUse = 1;
    if (!e_.layer.Spack('S')) {
        t.blockCheckInUse = e_.counters.savedBlockCheck;
        return abort();
    }
    const bool answered = e_.layer.Rpack();
    t.blockCheckInUse = e_.counters.savedBlockCheck;
    if (!answered) {
        e_.countRetry();
        return stay();
    }
    switch (p.type) {
        case 'Y':
            if (p.seq != e_.counters.currentSeq) return stay();
            if (e_.counters.tries < damagedBlockTries && damagedSendInit(p, t)) {
                e_.countRetry();
                return stay();
            }
            accept();
            readSendInit(t, p);
            computeMaxData(t);
            sizer_.begin(t.longPacketLength != 0 ? longDataRoom(t) : t.maxDataLength,
                         t.maxDataLength, t.windowSize);
            if (!e_.file.openSendFile()) return abort();
            fileOpen_ = true;
            return TransferState::fileHeader;
        case 'N':
            e_.addRetry();
            return stay();
        case 'E':
            transfer::decodePacketInPlace(t, p);
            return partnerError();
        default:
            // With our extensions on, anything else (a client's R or I sent
            // again across our Send-Init, a damaged packet read as another
            // type) is no answer: the Send-Init goes again.
            if (!t.extensions) return abort();
            e_.countRetry();
            return stay();
    }
}

// ---- F: the file header ----

TransferState SendMachine::fileHeader() {
    if (!nextTry(TransferState::fileHeader)) return limitReached(TransferState::fileHeader);
    e_.layer.interruptRequest = InterruptRequest::none;
    const transfer::ShortName name = e_.file.outgoingFileName();
    std::span<const std::uint8_t> announced = name.bytes();
    if (!e_.settings.remote) e_.screen.showText(transfer::Field::fileName, name.view());
    if (alternateLength_ != 0) {
        announced = std::span<const std::uint8_t>(alternate_).first(alternateLength_);
        if (!e_.settings.remote) {
            e_.screen.print(alternateNameSeparator);
            e_.screen.print(announced);
        }
    }
    e_.putEncodedText(announced);
    if (!sendPacket('F')) return abort();
    if (!receiveAnswer()) return stay();
    if (const auto other = notAcknowledged()) return *other;
    e_.file.rewindSendFile();
    const TransferState next = takeFileData();
    if (next == TransferState::data && windowed()) window_.begin(dataLength_);
    return next;
}

// ---- D: the data ----

TransferState SendMachine::data() {
    const InterruptRequest request = e_.layer.interruptRequest;
    if (request == InterruptRequest::quit) return abort();
    if (windowed()) return windowedData();
    // The end of file will ask the receiver to discard the file.
    if (request != InterruptRequest::none) return TransferState::endOfFile;
    if (!nextTry(TransferState::data)) return limitReached(TransferState::data);
    Packet& p = e_.layer.packet;
    std::copy_n(e_.encoder.output.begin(), dataLength_, p.data.begin());
    p.data[dataLength_] = 0;
    p.dataLength = dataLength_;
    if (!sendPacket('D')) {
        e_.countRetry();  // a refused character is retried here, not an abort
        return stay();
    }
    const bool firstSend = e_.counters.tries == 1;
    if (!receiveAnswer()) {
        sizer_.trouble(e_.layer.nothingCame);
        return stay();
    }
    if (p.type == 'N') sizer_.trouble(false);
    if (const auto other = notAcknowledged()) return *other;
    if (firstSend) sizer_.clean(dataLength_);
    // The receiver asks to stop this file ("X") or the batch ("Z").
    if (p.dataLength == 1 && (p.data[0] == 'X' || p.data[0] == 'Z')) {
        e_.layer.interruptRequest = static_cast<InterruptRequest>(p.data[0]);
        return TransferState::endOfFile;
    }
    return takeFileData();
}

// The data with a window: the window sends and takes the answers; this
// state ends when it has every packet acknowledged.
TransferState SendMachine::windowedData() {
    switch (window_.step()) {
        case SendWindow::Outcome::going:
            return stay();
        case SendWindow::Outcome::endOfFile:
            return TransferState::endOfFile;
        case SendWindow::Outcome::limit:
            return limitReached(TransferState::data);
        case SendWindow::Outcome::partnerError:
            return partnerError();
        case SendWindow::Outcome::abort:
            return abort();
    }
    return abort();
}

// ---- Z: the end of file, then the next file of the group ----

TransferState SendMachine::endOfFile() {
    if (!nextTry(TransferState::endOfFile)) return limitReached(TransferState::endOfFile);
    if (e_.layer.interruptRequest != InterruptRequest::none) {
        e_.putEncodedText(std::span<const std::uint8_t>(&discardMark, 1));
    } else {
        e_.layer.packet.dataLength = 0;
    }
    if (!sendPacket('Z')) return abort();
    if (!receiveAnswer()) return stay();
    if (const auto other = notAcknowledged()) return *other;
    e_.file.closeFile();
    // After a cancelled batch no next file is looked for.
    if (e_.file.nextGroupFile()) {
        if (e_.layer.interruptRequest == InterruptRequest::cancelFile && !e_.settings.remote)
            e_.screen.clearWarningLine();
        e_.layer.interruptRequest = InterruptRequest::none;
        return TransferState::fileHeader;
    }
    fileOpen_ = false;
    return TransferState::breakBatch;
}

// ---- B: the break ----

TransferState SendMachine::breakBatch() {
    if (!nextTry(TransferState::breakBatch)) return limitReached(TransferState::breakBatch);
    e_.layer.packet.dataLength = 0;
    if (!sendPacket('B')) return abort();
    if (!receiveAnswer()) return stay();
    if (const auto other = notAcknowledged()) return *other;
    return TransferState::complete;
}

// ---- common actions ----

// With a window agreed every packet after the Send-Init may go as often as
// a windowed data packet: at a high error rate five sendings of a header
// or an end of file fail too often.
bool SendMachine::nextTry(TransferState state) {
    const bool extended = windowed() && state != TransferState::sendInit;
    const std::uint8_t most = extended ? windowMostSends : limitOf(state).mostSends;
    if (e_.counters.tries >= most) return false;
    ++e_.counters.tries;
    return true;
}

TransferState SendMachine::limitReached(TransferState state) {
    e_.showLimitMessage(noAcknowledgmentText);
    e_.sendError(limitOf(state).message);
    return abort();
}

TransferState SendMachine::abort() {
    if (fileOpen_) e_.file.closeFile();
    fileOpen_ = false;
    return TransferState::abort;
}

TransferState SendMachine::partnerError() {
    e_.showPartnerError();
    return abort();
}

bool SendMachine::sendPacket(std::uint8_t type) {
    e_.layer.packet.seq = e_.counters.currentSeq;
    return e_.layer.Spack(type);
}

// With a window the input is not emptied before a packet goes, so answers
// to packets of the window, or to copies sent again, may still be on the
// line: an answer naming another packet is read past, not taken for a
// NAK, as each would cost a send and bring yet another stale answer. A
// partner that sends nothing else still reaches the limit: after as many
// stale answers as a window's packet may be sent, the next counts as before.
bool SendMachine::receiveAnswer() {
    for (std::uint8_t stale = 0;; ++stale) {
        if (!e_.layer.Rpack()) {
            e_.countRetry();
            return false;
        }
        transfer::decodePacketInPlace(e_.settings.transfer, e_.layer.packet);
        if (!windowed() || stale == windowMostSends || !staleAnswer()) return true;
    }
}

bool SendMachine::staleAnswer() const {
    const Packet& p = e_.layer.packet;
    const std::uint16_t current = e_.counters.currentSeq;
    if (p.type == 'Y') return p.seq != current;
    return p.type == 'N' && p.seq != current && p.seq != nextSeq(current);
}

std::optional<TransferState> SendMachine::notAcknowledged() {
    const Packet& p = e_.layer.packet;
    if (p.type == 'N') e_.addRetry();
    // A NAK for the next packet means that this one arrived.
    const bool acknowledged = (p.type == 'Y' && p.seq == e_.counters.currentSeq) ||
                              (p.type == 'N' && p.seq == nextSeq(e_.counters.currentSeq));
    if (acknowledged) {
        accept();
        return std::nullopt;
    }
    if (p.type == 'Y' || p.type == 'N') return stay();  // sent again
    if (p.type == 'E') return partnerError();
    return abort();
}

void SendMachine::accept() {
    TransferCounters& c = e_.counters;
    c.currentSeq = nextSeq(c.currentSeq);
    ++c.packetCount;
    c.previousTries = c.tries;
    c.tries = 0;
}

TransferState SendMachine::takeFileData() {
    const transfer::EncodedData next =
        transfer::nextFileData(e_.encoder, e_.settings, e_.file, sizer_.room());
    switch (next.status) {
        case transfer::DataStatus::data:
            dataLength_ = next.length;
            return TransferState::data;
        case transfer::DataStatus::noData:
            return TransferState::endOfFile;
        case transfer::DataStatus::readFailure:
            return abort();
    }
    return abort();
}

}  // namespace protocol
