#include "protocol/receive_machine.h"

#include <array>

#include "protocol/extensions.h"
#include "protocol/send_init.h"
#include "protocol/send_window.h"
#include "transfer/decoder.h"

namespace protocol {
namespace {

struct ReceiveLimit {
    std::uint8_t most;
    std::string_view message;  // shown, and sent as the E packet's data
};

// Indexed by ReceiveMachine::Limit: initiate, fileName, endOfFile, data.
constexpr std::array<ReceiveLimit, 4> receiveLimits{{
    {16, "?Unable to receive initiate"},
    {5, "?Unable to receive file name"},
    {5, "?Unable to receive end of file"},
    {5, "?Unable to receive data"},
}};

constexpr bool isReceiving(TransferState s) {
    return s == TransferState::receiveInit || s == TransferState::fileHeader ||
           s == TransferState::data;
}

// The types a windowed data phase answers; another is taken for damage.
constexpr bool dataPhaseType(std::uint8_t type) {
    return type == 'D' || type == 'F' || type == 'X' || type == 'Z' || type == 'E';
}

// The data of an end of file that asks for the file to be discarded.
constexpr std::uint8_t discardMark = 'D';

}  // namespace

bool ReceiveMachine::receiveFiles() {
    e_.layer.interruptRequest = InterruptRequest::none;
    e_.resetTransferCounters();
    // Nothing of an earlier agreement holds until a Send-Init is answered.
    clearAgreement(e_.settings);
    const bool onScreen =
        !e_.settings.remote && e_.settings.destination != settings::destinationScreen;
    // The port started before the screen was drawn; a closed line's start
    // would print its notice again, over the screen's rows.
    const bool missing = onScreen && e_.showLineMissing();
    if (!missing) e_.port.start();
    if (!e_.settings.remote) e_.file.resetRecordBuffer();
    if (onScreen) {
        e_.showStatusRow(receivingStatus);
        e_.screen.showNumber(transfer::Field::retries, e_.counters.retryCount);
    }
    e_.layer.transferState = missing ? TransferState::abort : TransferState::receiveInit;
    return receiveLoop();
}

bool ReceiveMachine::receiveLoop() {
    while (isReceiving(e_.layer.transferState)) {
        if (!e_.settings.receiveToScreen && !e_.settings.remote) e_.showPacketCount();
        e_.layer.transferState = step(e_.layer.transferState);
        // Nothing can be sent or answered once the line has gone.
        if (isReceiving(e_.layer.transferState) && e_.showLineMissing())
            e_.layer.transferState = abort();
    }
    e_.port.stop();
    const bool complete = e_.layer.transferState == TransferState::complete;
    if (!complete) abandonFile();
    if (e_.settings.receiveToScreen) {
        // Set for one exchange of a remote command, or by a failed write:
        // then the transfer screen is left as after any transfer.
        if (e_.settings.destination != settings::destinationScreen) e_.settings.receiveToScreen = 0;
        if (e_.screenUp()) e_.leaveScreen();
        return true;
    }
    if (e_.settings.remote) return true;
    const bool interrupted = e_.layer.interruptRequest != InterruptRequest::none;
    e_.showOutcome(!complete ? failedText : interrupted ? interruptedText : completedText);
    return true;
}

TransferState ReceiveMachine::step(TransferState state) {
    // clang-format off
    switch (state) {
        case TransferState::receiveInit: return receiveInit();  // R
        case TransferState::fileHeader: return fileHeader();    // F
        case TransferState::data: return data();                // D
        default: return state;
    }
    // clang-format on
}

void ReceiveMachine::acceptSendInit() {
    e_.layer.transferState = sendInitAnswer();
}

void ReceiveMachine::acceptFileHeader() {
    e_.layer.transferState = fileHeaderAnswer();
}

void ReceiveMachine::nakExpected() {
    Packet& p = e_.layer.packet;
    p.seq = e_.counters.currentSeq;
    p.dataLength = 0;
    p.data[0] = 0;
    if (!e_.layer.Spack('N')) e_.layer.transferState = TransferState::abort;
}

// ---- R: waiting for the Send-Init ----

TransferState ReceiveMachine::receiveInit() {
    if (!nextTry(Limit::initiate)) return limitReached(Limit::initiate);
    Packet& p = e_.layer.packet;
    if (initAlreadyReceived) {
        // Taken once, so that a later command never answers a stale packet.
        initAlreadyReceived = false;
        p.type = initPacketType;
    } else {
        settings::TransferParams& t = e_.settings.transfer;
        e_.counters.savedBlockCheck = t.blockCheckInUse;
        t.blockCheckInUse = 1;
        const bool received = e_.layer.Rpack();
        t.blockCheckInUse = e_.counters.savedBlockCheck;
        if (!received) return countAndNak();
    }
    if (p.type == 'S') {
        const bool damaged = e_.counters.tries < damagedBlockTries &&
                             damagedSendInit(p, e_.settings.transfer);
        return damaged ? countAndNak() : sendInitAnswer();
    }
    if (p.type == 'E') return partnerError();  // shown as received, not decoded
    // With our extensions on, another packet (the late answer to a GET's I
    // packet, a NAK, damage read as another type) is asked past with a NAK,
    // which makes the sender send its Send-Init again.
    if (e_.settings.transfer.extensions) return countAndNak();
    return abort();
}

TransferState ReceiveMachine::sendInitAnswer() {
    initAlreadyReceived = false;
    TransferCounters& c = e_.counters;
    settings::TransferParams& t = e_.settings.transfer;
    Packet& p = e_.layer.packet;
    c.previousTries = c.tries;
    c.tries = 0;
    c.currentSeq = nextSeq(p.seq);
    ++c.packetCount;
    readSendInit(t, p);
    return answerWithOurInit(TransferState::fileHeader);
}

TransferState ReceiveMachine::answerWithOurInit(TransferState next) {
    TransferCounters& c = e_.counters;
    settings::TransferParams& t = e_.settings.transfer;
    Packet& p = e_.layer.packet;
    p.dataLength = buildSendInit(t, p, SendInitRole::answer);
    // Our field shows the agreed check type; the answer travels with type 1.
    c.savedBlockCheck = t.blockCheckInUse;
    t.blockCheckInUse = 1;
    const TransferState answered = answer(next);
    t.blockCheckInUse = c.savedBlockCheck;
    return answered;
}

// ---- F: waiting for a file header or the break ----

TransferState ReceiveMachine::fileHeader() {
    if (!nextTry(Limit::fileName)) return limitReached(Limit::fileName);
    if (!readPacket()) return countAndNak();
    // clang-format off
    switch (e_.layer.packet.type) {
        case 'S': return repeatedSendInit();  // our answer to it was lost
        case 'Z': return repeatedPacket(Limit::endOfFile);
        case 'F': case 'X': return fileHeaderAnswer();
        case 'B': return breakAnswer();
        case 'D': return lateWindowData();
        case 'E': return partnerError();
        default: return abort();
    }
    // clang-format on
}

// A D packet after the end of file: with a window, a copy sent again of the
// file's data that came after its end of file, answered again; else the
// transfer ends, as for any packet out of place.
TransferState ReceiveMachine::lateWindowData() {
    const bool windowed = e_.settings.transfer.windowSize > 1;
    if (!windowed || !window_.ofWindowBefore(e_.layer.packet.seq)) return abort();
    e_.countRetry();
    return acknowledge(stay());
}

TransferState ReceiveMachine::repeatedSendInit() {
    if (!nextPreviousTry(Limit::initiate)) return limitReached(Limit::initiate);
    Packet& p = e_.layer.packet;
    if (p.seq != previousSeq(e_.counters.currentSeq)) return countAndNak();
    e_.countRetry();
    e_.counters.tries = 0;
    // The same answer again: it announces the check type already agreed, which
    // stays in force, so a lost answer cannot weaken the rest of the transfer.
    return answerWithOurInit(stay());
}

TransferState ReceiveMachine::fileHeaderAnswer() {
    TransferCounters& c = e_.counters;
    const Packet& p = e_.layer.packet;
    if (p.seq != c.currentSeq) {
        nakExpected();  // not counted as a retry
        return stay();
    }
    c.currentSeq = nextSeq(c.currentSeq);
    ++c.packetCount;
    if (!e_.file.createReceiveFile(packetData(p))) return abort();  // the E packet has gone
    fileOpen_ = true;
    e_.file.resetRecordBuffer();
    c.previousTries = c.tries;
    c.tries = 0;
    window_.begin();
    silences_ = 0;
    fruitlessReads_ = 0;
    return acknowledge(TransferState::data);
}

TransferState ReceiveMachine::breakAnswer() {
    if (e_.layer.packet.seq != e_.counters.currentSeq) {
        nakExpected();  // not counted as a retry
        return stay();
    }
    return acknowledge(TransferState::complete);
}

// ---- D: waiting for data or the end of file ----

TransferState ReceiveMachine::data() {
    if (e_.settings.transfer.windowSize > 1) return windowedData();
    if (!nextTry(Limit::data)) return limitReached(Limit::data);
    if (!readPacket()) return countAndNak();
    const bool expected = e_.layer.packet.seq == e_.counters.currentSeq;
    // clang-format off
    switch (e_.layer.packet.type) {
        case 'D': return expected ? storeData() : repeatedPacket(Limit::data);
        case 'F': case 'X': return repeatedPacket(Limit::fileName);
        case 'Z': return expected ? endOfFile() : countAndNak();
        case 'E': return partnerError();
        default: return abort();
    }
    // clang-format on
}

// The data with a window (receive_window.h). A read that brings nothing
// new counts as a try; the tries start again with every packet kept. The
// sender may send each packet of its window up to its most sends before
// the oldest gets through, so the tries run that far: bounded, as a sender
// that has gone ends the transfer by its silence and one that sends only
// what we have by this limit.
TransferState ReceiveMachine::windowedData() {
    TransferCounters& c = e_.counters;
    if (fruitlessReads_ >= windowMostSends * e_.settings.transfer.windowSize)
        return limitReached(Limit::data);
    ++fruitlessReads_;
    if (e_.layer.pollKeys()) {
        // Return: the oldest packet missing is asked for, as on a timeout.
        e_.countRetry();
        window_.nakOldest();
    }
    if (e_.layer.transferState == TransferState::abort) return abort();
    const bool read = readPacket();
    silences_ = e_.layer.nothingCame ? static_cast<std::uint8_t>(silences_ + 1) : 0;
    const Packet& p = e_.layer.packet;
    // An S or any other type the data never meet is a damaged packet that
    // passed the one-character check those types are read with.
    if (!read || !dataPhaseType(p.type)) {
        if (silences_ >= windowMostSilences) return limitReached(Limit::data);
        e_.countRetry();
        // A damaged packet may be any of those in flight: the oldest missing
        // is asked for once, not again for each, which would spend its sends
        // on copies already on their way. Silence asks for it every time.
        window_.nakOldest(/*again=*/e_.layer.nothingCame);
        return stay();
    }
    switch (p.type) {
        case 'D': {
            bool written = true;
            const ReceiveWindow::Taken taken = window_.take(written);
            if (!written) return abort();
            if (taken == ReceiveWindow::Taken::stored) {
                fruitlessReads_ = 0;
            } else {
                e_.countRetry();
            }
            return stay();
        }
        case 'F':
        case 'X':
            e_.countRetry();
            if (!window_.ofWindowBefore(p.seq)) {
                window_.nakOldest();
                return stay();
            }
            return acknowledge(stay());
        case 'Z':
            if (p.seq == c.currentSeq && window_.empty()) {
                // Reads of packets already kept are no tries of the end of file.
                fruitlessReads_ = 0;
                c.tries = 0;
                return endOfFile();
            }
            e_.countRetry();
            window_.nakOldest();
            return stay();
        default:  // E
            return partnerError();
    }
}

TransferState ReceiveMachine::storeData() {
    TransferCounters& c = e_.counters;
    const Packet& p = e_.layer.packet;
    c.currentSeq = nextSeq(c.currentSeq);
    ++c.packetCount;
    c.previousTries = c.tries;
    const InterruptRequest request = e_.layer.interruptRequest;
    // A cancelled file is not written on while incomplete files are discarded.
    if (request == InterruptRequest::none || !e_.settings.discardIncomplete) {
        if (!transfer::decodeData(e_.settings.transfer, packetData(p), e_.file)) return abort();
    }
    c.tries = 0;
    // The answer asks the sender to stop the file ("X") or the batch ("Z").
    if (request == InterruptRequest::cancelFile || request == InterruptRequest::cancelBatch) {
        const auto letter = static_cast<std::uint8_t>(request);
        e_.putEncodedText(std::span<const std::uint8_t>(&letter, 1));
        return answer(stay());
    }
    return acknowledge(stay());
}

TransferState ReceiveMachine::endOfFile() {
    TransferCounters& c = e_.counters;
    const Packet& p = e_.layer.packet;
    c.currentSeq = nextSeq(c.currentSeq);
    ++c.packetCount;
    const bool discardAsked = p.dataLength == 1 && p.data[0] == discardMark;
    const bool interrupted = e_.layer.interruptRequest != InterruptRequest::none;
    fileOpen_ = false;
    if (e_.settings.discardIncomplete && (interrupted || discardAsked)) {
        e_.file.discardReceiveFile();
    } else if (!e_.file.finishReceiveFile()) {
        return abort();  // the write failure is reported; the file is closed
    }
    if (e_.layer.interruptRequest == InterruptRequest::cancelFile) {
        if (!e_.settings.remote) e_.screen.clearWarningLine();
        e_.layer.interruptRequest = InterruptRequest::none;  // "Z" stays: the batch ends
    }
    e_.file.printerFormFeed();
    c.previousTries = c.tries;
    c.tries = 0;
    return acknowledge(TransferState::fileHeader);
}

// ---- common actions ----

// A repetition of the packet before the expected one: answered again while
// the previous packet's tries last; anything else is NAKed.
TransferState ReceiveMachine::repeatedPacket(Limit limit) {
    if (!nextPreviousTry(limit)) return limitReached(limit);
    if (e_.layer.packet.seq != previousSeq(e_.counters.currentSeq)) return countAndNak();
    e_.countRetry();
    e_.counters.tries = 0;
    return acknowledge(stay());
}

bool ReceiveMachine::nextTry(Limit limit) {
    std::uint8_t& tries = e_.counters.tries;
    if (tries >= mostTries(limit)) return false;
    ++tries;
    return true;
}

bool ReceiveMachine::nextPreviousTry(Limit limit) {
    std::uint8_t& tries = e_.counters.previousTries;
    if (tries >= mostTries(limit)) return false;
    ++tries;
    return true;
}

// With a window agreed the sender sends each packet after the Send-Init as
// often as a windowed data packet, and is waited for as long.
std::uint8_t ReceiveMachine::mostTries(Limit limit) const {
    if (limit != Limit::initiate && e_.settings.transfer.windowSize > 1) return windowMostSends;
    return receiveLimits[static_cast<std::size_t>(limit)].most;
}

TransferState ReceiveMachine::limitReached(Limit limit) {
    const std::string_view message = receiveLimits[static_cast<std::size_t>(limit)].message;
    e_.showLimitMessage(message);
    e_.sendError(message);
    return abort();
}

// An incomplete file: deleted while incomplete files are discarded, else
// closed as far as it was written. (Keeping it whatever INCOMPLETE says
// would leave a truncated file that looks complete to a user who asked for
// the opposite.) After a failed write the file is already closed and
// receiveToScreen set.
void ReceiveMachine::abandonFile() {
    if (!fileOpen_) return;
    fileOpen_ = false;
    if (e_.settings.receiveToScreen) return;
    if (e_.settings.discardIncomplete) {
        e_.file.discardReceiveFile();
    } else {
        e_.file.closeFile();
    }
}

TransferState ReceiveMachine::partnerError() {
    e_.showPartnerError();
    return abort();
}

// The N goes out also when the read failed because the user aborted.
TransferState ReceiveMachine::countAndNak() {
    e_.countRetry();
    nakExpected();
    return stay();
}

bool ReceiveMachine::readPacket() {
    if (!e_.layer.Rpack()) return false;
    const std::uint8_t type = e_.layer.packet.type;
    if (type != 'S' && type != 'D')
        transfer::decodePacketInPlace(e_.settings.transfer, e_.layer.packet);
    return true;
}

TransferState ReceiveMachine::answer(TransferState next) {
    // Numbered as the packet it answers: Packet.seq as received.
    return e_.layer.Spack('Y') ? next : abort();
}

TransferState ReceiveMachine::acknowledge(TransferState next) {
    e_.layer.packet.dataLength = 0;
    e_.layer.packet.data[0] = 0;
    return answer(next);
}

}  // namespace protocol
