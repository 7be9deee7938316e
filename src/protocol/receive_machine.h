// The receiving state machine: waits for the Send-Init, then for each file a
// header, its data and its end of file, until the break. Every packet is
// answered: Y for the expected packet or a repetition of the previous one,
// N for the expected number when nothing usable came. RECEIVE runs it from
// the start; server mode, GET and the REMOTE commands enter it at the points
// below.
//
// A file whose transfer ends before its end of file (an abort, a cancelled
// file or batch) is deleted while SET INCOMPLETE is DISCARD, the start-up
// value, and kept as far as it was written while it is KEEP: a user who
// asked to discard incomplete files never finds a truncated file that looks
// complete.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/packet.h"
#include "protocol/receive_window.h"
#include "protocol/transfer_engine.h"

namespace protocol {

inline constexpr std::string_view receivingStatus = "           Receiving: In progress";

class ReceiveMachine {
  public:
    explicit ReceiveMachine(TransferEngine& engine) : e_(engine), window_(engine) {}

    // Receives files from the start: interruptRequest := none, the counters
    // reset, the port started, the status row written (remote off, the
    // destination not SCREEN), state "R", then receiveLoop. With
    // initAlreadyReceived set, the packet already in the record (of type
    // initPacketType) is taken as the first answer. The caller draws the
    // progress screen. Returns true, also after an aborted transfer; the
    // outcome is in transferState ("C" or "A") and on the screen.
    [[nodiscard]] bool receiveFiles();

    // Runs the machine from whatever transferState holds ("R", "F" or "D")
    // until it is complete or aborted, then stops the port and shows the
    // outcome (with receiveToScreen on, only clears it unless the
    // destination is SCREEN). A file still open then is closed, and deleted
    // while discardIncomplete is on. Returns true.
    [[nodiscard]] bool receiveLoop();

    // Handles the S packet now in the record: reads the partner's parameters,
    // answers with ours (one-character check), and expects the first file
    // header (currentSeq = its number + 1, transferState "F"); "A" when the
    // answer cannot be sent.
    void acceptSendInit();

    // Handles the F or X packet now in the record, its data already decoded:
    // with another number than currentSeq, a NAK for currentSeq (no retry
    // counted); otherwise sets up the output (transfer file) and answers,
    // transferState "D"; "A" when the output cannot be set up (the E packet
    // has gone) or the answer cannot be sent.
    void acceptFileHeader();

    // Sends an N packet numbered currentSeq with no data; transferState "A"
    // when it cannot be sent.
    void nakExpected();

    // packetCount, retryCount, currentSeq and tries := 0.
    void resetTransferCounters() { e_.resetTransferCounters(); }

    TransferEngine& engine() { return e_; }

    // Set by GET when the Send-Init has been read already: the first step
    // takes the packet in the record, of this type, instead of reading one.
    // Taken once; cleared by the command loop after a failed command.
    bool initAlreadyReceived = false;
    std::uint8_t initPacketType = 0;

  private:
    // What a retry limit is about: its counter's limit and its message.
    enum class Limit : std::uint8_t { initiate, fileName, endOfFile, data };

    TransferState step(TransferState state);
    TransferState receiveInit();
    TransferState fileHeader();
    TransferState data();
    TransferState windowedData();

    TransferState sendInitAnswer();
    TransferState fileHeaderAnswer();
    TransferState repeatedSendInit();
    TransferState lateWindowData();
    TransferState repeatedPacket(Limit limit);
    TransferState breakAnswer();
    TransferState storeData();
    TransferState endOfFile();

    [[nodiscard]] bool nextTry(Limit limit);
    [[nodiscard]] bool nextPreviousTry(Limit limit);
    [[nodiscard]] std::uint8_t mostTries(Limit limit) const;
    TransferState limitReached(Limit limit);
    static TransferState abort() { return TransferState::abort; }
    void abandonFile();
    TransferState partnerError();
    TransferState countAndNak();
    TransferState stay() const { return e_.layer.transferState; }
    [[nodiscard]] bool readPacket();
    // Sends the record as a Y numbered as the packet it answers; `next`
    // when it went out, else "A".
    TransferState answer(TransferState next);
    // The same with no data.
    TransferState acknowledge(TransferState next);
    // Answers a Send-Init with our parameter field, which shows the agreed
    // check type; the answer itself goes with the one-character check.
    TransferState answerWithOurInit(TransferState next);

    TransferEngine& e_;
    ReceiveWindow window_;
    std::uint8_t silences_ = 0;  // windowed: waits in a row that brought nothing
    std::uint16_t fruitlessReads_ = 0;  // windowed: reads since the last packet kept
    bool fileOpen_ = false;  // a header accepted and its end of file not yet handled
};

}  // namespace protocol
