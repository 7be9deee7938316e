// What the send and receive machines share: the progress screen, the packet
// layer and the transfer file, built in that order over one platform and one
// settings record; the encoder; the counters of a transfer; and the actions
// both machines take in the same words (count a retry, show an E packet,
// report the outcome). Server mode and the remote-server commands reach the
// machines through the same engine.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "protocol/packet_layer.h"
#include "protocol/packet_seams.h"
#include "protocol/port_switch.h"
#include "settings/settings_record.h"
#include "transfer/encoder.h"
#include "transfer/progress_screen.h"
#include "transfer/transfer_file.h"

namespace protocol {

inline constexpr std::string_view completedText = "Completed";
inline constexpr std::string_view interruptedText = "Interrupted";
inline constexpr std::string_view failedText = "Failed";

// The counters of one transfer (the names the state tables use).
struct TransferCounters {
    std::uint16_t currentSeq = 0;      // 0..63: the packet being sent, or expected next
    std::uint16_t packetCount = 0;     // "Number of packets:"
    std::uint16_t retryCount = 0;      // "Number of retries:"
    std::uint8_t tries = 0;            // sends of (waits for) the current packet
    std::uint8_t previousTries = 0;    // tries of the previous packet
    std::uint8_t savedBlockCheck = 1;  // blockCheckInUse while a Send-Init exchange uses type 1
};

constexpr std::uint16_t nextSeq(std::uint16_t seq) {
    return static_cast<std::uint16_t>((seq + 1) % sequenceModulus);
}
// One less than `seq`, modulo 64: 0 is preceded by 63.
constexpr std::uint16_t previousSeq(std::uint16_t seq) {
    return static_cast<std::uint16_t>((seq + sequenceModulus - 1) % sequenceModulus);
}

// How many times a Send-Init field that reads as damaged is taken for a
// damaged packet (damagedSendInit) before it is read as it is.
inline constexpr std::uint8_t damagedBlockTries = 3;

// True, while our extensions are on, when the Send-Init field in the record
// (an S, or the answer to ours) was damaged and passed the one-character
// check it travels with: it goes on past its ninth field with the extension
// mark and what follows does not read as a block, or its check type (field
// 8) is none ("1" to "3", or a blank), as when a character lost or doubled
// moved the fields after it. Read as it is, it would leave the two sides
// with different agreements (the window, the check, the repeat prefix).
bool damagedSendInit(const Packet& packet, const settings::TransferParams& params);

class TransferEngine {
  public:
    TransferEngine(platform::Platform& onPlatform, settings::SettingsRecord& record,
                   PacketLine& packetLine, PortSwitch& portSwitch, PacketConsole& console)
        : platform(onPlatform),
          settings(record),
          line(packetLine),
          port(portSwitch),
          screen(onPlatform, record),
          layer(record, packetLine, console, screen),
          file(onPlatform, record, layer, screen) {}
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    platform::Platform& platform;
    settings::SettingsRecord& settings;
    PacketLine& line;
    PortSwitch& port;
    transfer::ProgressScreen screen;
    PacketLayer layer;
    transfer::TransferFile file;
    transfer::Encoder encoder;
    TransferCounters counters;

    // packetCount, retryCount, currentSeq and tries := 0.
    void resetTransferCounters();

    // Adds one to retryCount and writes it into the retries field (nothing
    // is written while receiveToScreen is on; it is written while remote is
    // on). countRetry does nothing once the transfer is aborted.
    void countRetry();
    void addRetry();
    // Writes packetCount into the packets field.
    void showPacketCount();
    // Writes `text` in the error field (a new line while receiveToScreen is
    // on), also while remote is on: the limit messages.
    void showLimitMessage(std::string_view text);
    // Writes the data of the packet record in the error field, unless remote
    // is on: the text of an E packet from the partner.
    void showPartnerError();
    // Sends an E packet numbered currentSeq whose data are `text` as it stands.
    void sendError(std::string_view text);
    // The status row: CR, then `text` (the label padded to end at column 20).
    void showStatusRow(std::string_view text);
    // The end of a transfer on the screen: `status` in the state field, two
    // BELs when BELL is on, the bottom row blanked and the cursor at its start.
    // A failure the error line does not explain yet is put there when the
    // line has gone.
    void showOutcome(std::string_view status);
    // Draws the transfer screen (showTransferScreen). Until it is left, what
    // the port has to say about its line waits, so that it lands on none of
    // the screen's rows.
    void showScreen();
    // The last of showOutcome, for a transfer that ends before it began: the
    // bottom row (the key legend) blanked and the cursor at its start, where
    // what the port held back is said, one a row.
    void leaveScreen();
    // Whether the transfer screen is up: shown and not left since.
    [[nodiscard]] bool screenUp() const { return screenUp_; }
    // True when there is no line to talk on: the port has none, or its line
    // has closed. The notice saying which is then on the error field, while
    // the transfer screen is up; otherwise the port has said it on a line of
    // its own. (A closed line's notice the port's start printed is under the
    // transfer screen, which is drawn after the start so that none lands on
    // its rows.) The machines ask it after every step: a line that has gone
    // counts once what it brought has been read (an error packet the partner
    // sent before it went, saying why).
    bool showLineMissing();
    // Puts `text` (cut to what the record holds) into the packet record's
    // data and encodes it in place: dataLength is the encoded length, 0 for
    // an empty text. Only what fits in one packet is kept.
    void putEncodedText(std::span<const std::uint8_t> text);

  private:
    bool screenUp_ = false;
};

}  // namespace protocol
