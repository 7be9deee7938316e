// The sending state machine: Send-Init, then for each file of the group a
// file header, its data and an end of file, and at last a break. Each packet
// is sent again until it is acknowledged or its retry limit is reached; an
// acknowledgment carrying "X" or "Z" ends the file (and the batch) early.
// SEND runs it, and so does server mode for a client's R request.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/fcb.h"
#include "protocol/packet.h"
#include "protocol/packet_sizer.h"
#include "protocol/send_window.h"
#include "protocol/transfer_engine.h"

namespace protocol {

inline constexpr std::string_view unableToFindFile = "?Unable to find file";
inline constexpr std::string_view fileNotFoundText = "Tolvex-MS: File not found";
inline constexpr std::string_view noAcknowledgmentText =
    "?Unable to receive an acknowledgment from the host";
inline constexpr std::string_view sendingStatus = "             Sending: In progress";
inline constexpr std::string_view fullPercentText = " Percent transferred: 100%";
inline constexpr std::string_view alternateNameSeparator = "  as  ";

// The longest alternate name kept: a command line's worth.
inline constexpr std::size_t alternateNameCapacity = 128;

class SendMachine {
  public:
    explicit SendMachine(TransferEngine& engine) : e_(engine), window_(engine, sizer_) {}

    // Sends the files matching `specification` (drive, 11-character name
    // with "?" for wildcard positions; `wildcardPresent` as the file-spec
    // parse left it). A non-empty `alternateName` (cut to 128 characters)
    // replaces each file's own name in its header, in upper case.
    // transferState "R" on entry means a server's request: no file then
    // gives the E packet "Tolvex-MS: File not found" instead of the message
    // "?Unable to find file". Starts the port before the first packet and
    // stops it at the end; shows the progress screen unless remote is on.
    // Returns false only when no file matches: the port is then left alone
    // and nothing goes out but that E packet. After a completed or an
    // aborted transfer true, with transferState "C" or "A"; the counters
    // keep their final values.
    [[nodiscard]] bool sendFiles(const platform::Fcb& specification, bool wildcardPresent,
                                 std::span<const std::uint8_t> alternateName);

  private:
    TransferState step(TransferState state);
    TransferState sendInit();
    TransferState fileHeader();
    TransferState data();
    TransferState windowedData();
    [[nodiscard]] bool windowed() const { return e_.settings.transfer.windowSize > 1; }
    TransferState endOfFile();
    TransferState breakBatch();

    void begin();
    bool finish();
    [[nodiscard]] bool nextTry(TransferState state);
    TransferState limitReached(TransferState state);
    TransferState abort();
    TransferState partnerError();
    TransferState stay() const { return e_.layer.transferState; }
    [[nodiscard]] bool sendPacket(std::uint8_t type);
    [[nodiscard]] bool receiveAnswer();
    // A Y or N for a packet other than the one waiting for its answer.
    [[nodiscard]] bool staleAnswer() const;
    // After a decoded answer: nullopt when it acknowledges the packet (a Y
    // with its number, or an N for the next one), which is then accepted;
    // otherwise the next state. NAKs are counted.
    std::optional<TransferState> notAcknowledged();
    void accept();
    TransferState takeFileData();

    TransferEngine& e_;
    std::array<std::uint8_t, alternateNameCapacity> alternate_{};
    std::size_t alternateLength_ = 0;
    bool fileOpen_ = false;
    std::uint16_t dataLength_ = 0;  // the encoded data of the next D packet, in the encoder's output
    PacketSizer sizer_;
    SendWindow window_;
};

}  // namespace protocol
