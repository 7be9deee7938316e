// The settings of the session: the two port records with the current one,
// the packet-protocol parameters of both directions, and the program and
// terminal flags. One record lives in the Program from start to exit; SET
// writes it, STATUS shows it, every other subsystem reads it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/port_record.h"

namespace settings {

inline constexpr std::string_view builtinPrompt = "Tolvex-MS>";
inline constexpr std::size_t promptCapacity = 29;  // characters, without the terminator

enum Destination : std::uint8_t { destinationPrinter = 0, destinationDisk = 1, destinationScreen = 2 };

// How the terminal reads the host's bytes and sends typed characters: as code
// page 437 (seven bits from the host, the PC's own characters typed), or as
// UTF-8 both ways, shown with the nearest code page 437 glyphs.
enum CharacterSet : std::uint8_t { characterSetCp437 = 0, characterSetUtf8 = 1 };

using platform::PortRecord;

struct TransferParams {
    std::uint8_t sendEol = 13;
    std::uint8_t receiveEol = 13;
    std::uint8_t sendStartOfPacket = 1;
    std::uint8_t receiveStartOfPacket = 1;
    std::uint8_t receiveQuote = '#';
    std::uint8_t sendQuote = '#';
    std::uint8_t sendPacketLength = 80;
    std::uint8_t receivePacketLength = 94;
    std::uint8_t sendTimeout = 8;
    std::uint8_t receiveTimeout = 13;
    std::uint8_t sendPadding = 0;
    std::uint8_t receivePadding = 0;
    std::uint8_t sendPadChar = 0;
    std::uint8_t receivePadChar = 0;
    std::uint8_t eightBitQuote = 'Y';
    std::uint8_t blockCheckSetting = 1;
    std::uint8_t blockCheckInUse = 1;
    std::uint8_t repeatPrefix = '~';
    std::uint8_t maxDataLength = 0;  // computed at start-up

    // Extensions announced after the ninth Send-Init field. Offered: the
    // longest packet we take beyond 94 (SET RECEIVE PACKET-LENGTH above 94;
    // 94 or less offers no long packets). Agreed by the last negotiation
    // with a partner that announced them too (all off otherwise).
    std::uint8_t extensions = 1;  // SET EXTENSIONS: off announces none
    std::uint16_t receiveLongLength = 4096;
    std::uint8_t receiveLongLengthSet = 0;  // SET RECEIVE PACKET-LENGTH gave one above 94
    std::uint8_t extensionsAgreed = 0;    // both sides announced them: our answer does too
    std::uint16_t longPacketLength = 0;   // 0: no long packets; else the longest both take
    std::uint8_t windowSize = 1;          // packets in flight; 1: one at a time
    std::uint64_t unprefixedControls = 0; // bit c (0..31), bit 32 for DEL: sent unprefixed
    // The partner reads each byte whole: the 8-bit twins of the control
    // characters go by unprefixedTwins (bit c for 80h + c, bit 32 for FFh)
    // and those of the prefix characters go bare. Off: a twin goes as its
    // control character does, and a prefix character's twin is prefixed.
    std::uint8_t twinsAgreed = 0;
    std::uint64_t unprefixedTwins = 0;
    // The partner counts a long packet's characters rather than looking for
    // its end of line in them: our data carry the EOL bare, and data holding
    // it go in a long packet.
    std::uint8_t countedLong = 0;
    // Both sides take the 32-bit CRC and the CRC (type 3) is agreed: packets
    // of type 3, and long packets, carry it in place of the 16-bit one.
    std::uint8_t longCheck = 0;
    // Our line collector ends long packets by their length: from an
    // agreement on counting until the next agreement without it (not at the
    // start of each exchange), so that what an aborted transfer left on the
    // line is read as whole packets, its bare EOLs inside them.
    std::uint8_t countedLines = 0;
    // Our port at the start of the exchange, for what we offer: XON and XOFF
    // stay prefixed while it has software flow control, and the twins of our
    // mark and end of line while it has parity (the eighth bit is dropped).
    std::uint8_t lineFlowControl = 1;
    std::uint8_t lineParity = platform::parityNone;
};

struct SettingsRecord {
    std::array<PortRecord, 2> ports{};  // [0] COM1, [1] COM2
    TransferParams transfer{};

    std::uint8_t bell = 1;
    std::uint8_t portNumber = 1;  // 1 = COM1, 0 = COM2
    std::uint8_t discardIncomplete = 1;
    std::uint8_t debug = 0;
    std::uint8_t warning = 1;
    std::uint8_t heath19 = 1;
    std::uint8_t sessionLogging = 0;  // FFh while a log file is open
    std::uint8_t takeEcho = 0;
    std::uint8_t timer = 0;
    std::uint8_t destination = destinationDisk;
    std::uint8_t receiveToScreen = 0;
    std::uint8_t eofCtrlZ = 0;
    std::uint8_t remote = 0;
    std::uint8_t escapeChar = 29;  // Ctrl-]
    std::uint8_t defaultDisk = 1;  // 1 = A
    std::uint8_t startupDisk = 1;
    std::uint8_t characterSet = characterSetCp437;
    std::array<char, promptCapacity + 1> promptText{};
    bool promptIsSet = false;  // false: the built-in prompt is in force

    // The record `currentPort` refers to: COM1's while portNumber is 1, else COM2's.
    PortRecord& currentPort() { return ports[portNumber == 1 ? 0 : 1]; }
    const PortRecord& currentPort() const { return ports[portNumber == 1 ? 0 : 1]; }

    std::string_view prompt() const {
        return promptIsSet ? std::string_view(promptText.data()) : builtinPrompt;
    }
};

}  // namespace settings
