// protocol/: the file-transfer protocol engine. The packet layer (this file:
// framing, block checks, the reader with its interrupt keys), the Send-Init
// negotiation, and the send and receive machines built on them. It talks to
// the PC only through the seams of packet_seams.h and reads the settings
// record; it knows nothing of the terminal, the parser or the screen layout.
//
// The packet layer: Spack frames the packet record and sends it, Rpack
// collects a line, finds the packet in it and checks it, readPacketChar waits
// for one character and watches the keyboard for the interrupt keys. All
// packets of a transfer go through these three.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/screen_buffer.h"
#include "protocol/debug_display.h"
#include "protocol/frame.h"
#include "protocol/packet.h"
#include "protocol/packet_seams.h"
#include "settings/settings_record.h"

namespace protocol {

inline constexpr std::string_view nonAsciiWarning = "Warning - Non Ascii char";
inline constexpr std::string_view userInterventionText = "User intervention";
inline constexpr std::string_view fileInterruptNotice = "File interrupt";
inline constexpr std::string_view groupInterruptNotice = "File group interrupt";

class PacketLayer {
  public:
    PacketLayer(settings::SettingsRecord& settings, PacketLine& line, PacketConsole& console,
                PacketScreen& screen)
        : settings_(settings), line_(line), console_(console), screen_(screen) {}
    PacketLayer(const PacketLayer&) = delete;
    PacketLayer& operator=(const PacketLayer&) = delete;

    // Sends the packet record as a packet of `type`: sets lastSentType, flushes
    // the line's input, frames seq, dataLength and data with the check of
    // blockCheckInUse (type 3 the 32-bit CRC while longCheck is agreed),
    // warns once about a data character of 80h or more, shows the frame in
    // debug mode, then sends sendPadding pad characters and the
    // frame through its EOL. Returns false when the port refused a character
    // (the frame is then partly sent). Data that do not fit in one frame are a
    // fault of the caller (asserted); they are not sent, and Spack returns false.
    [[nodiscard]] bool Spack(std::uint8_t type);

    // Reads one packet into the record: seq, type, dataLength and data (zero
    // terminated); an accepted NAK sets blockCheckInUse to its check type.
    // Skips echoes of our own last packet while localEcho is off. Returns false
    // on a timeout, Return, an interrupt that ends the transfer (Ctrl-C, or
    // Ctrl-E, which also sends an E packet "User intervention"; both set
    // transferState to abort), and on a bad line: no mark, a field running into
    // the EOL, an impossible LEN or SEQ, a wrong check. A failed read leaves the
    // record as far as parsing had written it (see parsePacketLine).
    [[nodiscard]] bool Rpack();

    // Waits for one character from the line: without limit, or, when timer is
    // on and sendTimeout is not 0, at most sendTimeout seconds. Meanwhile the
    // keys act: Return ends the wait; Ctrl-C sets interruptRequest to quit and
    // ends it; Ctrl-E, Ctrl-X and Ctrl-Z set interruptRequest and the wait goes
    // on; other keys are discarded. A line that has gone (and holds nothing
    // more) ends the wait as a timeout would. Returns the character (bit 7
    // cleared when the port's parity is not NONE), echoed in debug mode;
    // nullopt when the wait ended without one.
    [[nodiscard]] std::optional<std::uint8_t> readPacketChar();

    // Looks at the keyboard once and acts on an interrupt key as a wait
    // would: Ctrl-C quits and Ctrl-E sends "User intervention", both
    // setting transferState to abort; Ctrl-X and Ctrl-Z are noted and
    // shown. For a window, which may keep the line so busy that no wait
    // ever finds it empty. True when the key was Return, which asks for a
    // retry as a timeout would.
    [[nodiscard]] bool pollKeys();

    // Blanks the outgoing frame and the incoming line, so that no copy of a
    // secret sent or echoed stays in the layer after its exchange. The
    // packet record is the caller's to clear.
    void forgetFrames();

    Packet packet;
    // Whether the last Rpack failed because no line came (a timeout, Return,
    // an interrupt, a line gone), not because the line was bad.
    bool nothingCame = false;
    std::uint8_t lastSentType = 0;
    // While set, the debug display keeps a secret off the screen (the
    // password of REMOTE CWD): in the frames Spack shows, the data characters
    // from this index on and the check characters are shown as "*"; received
    // lines are shown with every character after TYPE from that index on as
    // "*", and every received character is echoed as "*", since a line that
    // echoes brings the secret back. Nothing else changes.
    std::optional<std::size_t> debugMaskFrom;
    InterruptRequest interruptRequest = InterruptRequest::none;
    TransferState transferState = TransferState::none;
    bool nonAsciiWarned = false;
    platform::Position debugEcho = echoHome;

  private:
    void warnIfNonAscii();
    void showDebugLine(int row, std::string_view label, std::span<const std::uint8_t> chars,
                       std::size_t keptAtEnd);
    bool sendChars(std::span<const std::uint8_t> chars);
    bool collectLine();
    std::size_t takeIntoLine(std::span<const std::uint8_t> chars);
    [[nodiscard]] std::uint8_t parityMask() const;
    bool awaitChars(std::uint64_t timeoutMs, std::uint64_t& waitedMs);
    [[nodiscard]] std::uint64_t charTimeoutMs() const;
    bool interruptNoted();
    bool readFailed(InterruptRequest entry);
    void sendUserIntervention();
    void showInterruptNotice();
    bool keyEndsWait(std::uint8_t key);
    void echoReceived(std::uint8_t c);

    settings::SettingsRecord& settings_;
    PacketLine& line_;
    PacketConsole& console_;
    PacketScreen& screen_;
    std::array<std::uint8_t, frameCapacity> frame_{};
    LineCollector collector_;
};

}  // namespace protocol
