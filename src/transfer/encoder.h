// transfer/: the data of a transfer. The encoder and decoder of packet data
// (control, 8-bit and repeat prefixes), the transfer file and the progress
// screen. It knows the packet record and the settings, not how packets are
// sent or received.
//
// The encoder turns bytes into the printable data field of one packet at a
// time. The prefix order for one byte is: repeat prefix and count, 8-bit
// prefix, control prefix, the character. A byte is started while room is
// left; its prefixes may take up to four positions more, which maxDataLength
// reserves. Runs end at the end of the source's current buffer; a run of two
// is sent as two bytes, of 3 to 94 as one repeat sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/packet.h"
#include "settings/settings_record.h"
#include "transfer/byte_stream.h"

namespace transfer {

// The largest room (a long packet's data) plus the four positions of
// prefixes beyond it, with room to spare.
inline constexpr std::size_t encoderOutputCapacity = protocol::maxLongData + 8;
// The longest run one repeat sequence stands for.
inline constexpr std::uint8_t maxRunLength = protocol::maxTocharValue;

enum class DataStatus : std::uint8_t {
    data,         // `length` characters are in the encoder's output
    noData,       // the source was exhausted before anything was encoded
    readFailure,  // the source failed to read
};

struct EncodedData {
    DataStatus status = DataStatus::noData;
    std::uint16_t length = 0;
    bool operator==(const EncodedData&) const = default;
};

class Encoder {
  public:
    // Starts encoding a file or a text: activeRepeatPrefix and fileRepeatPrefix
    // := `repeatPrefix` (0: none), runCount := 1.
    void begin(std::uint8_t repeatPrefix);

    // Encodes bytes from `source` into `output` while room is left, the room
    // being maxDataLength (capped at the largest room a packet has). The
    // source's read position stays where encoding stopped, so the next call
    // goes on from there. With eofCtrlZ on, a Ctrl-Z ends the source for good;
    // nothing from it on is sent. Control characters the partner agreed to
    // take unprefixed go as they are.
    EncodedData encodeData(const settings::SettingsRecord& s, ByteSource& source);
    // The same within `room` characters (1 up to a long packet's room): a
    // sender may always send less than the most the partner takes.
    EncodedData encodeData(const settings::SettingsRecord& s, ByteSource& source,
                           std::size_t room);

    std::uint8_t activeRepeatPrefix = 0;  // 0 while the two bytes of a pair are sent one by one
    std::uint8_t fileRepeatPrefix = 0;    // the repeat prefix of this file or text
    std::uint8_t runCount = 1;
    std::array<std::uint8_t, encoderOutputCapacity> output{};

  private:
    void put(std::uint8_t c);
    int appendByte(std::uint8_t b, const settings::TransferParams& t, bool eightBit);
    std::size_t length_ = 0;
};

// The next data field of the file being sent, in encoder.output. On the first
// call for a file (firstReadPending) starts the encoder and reads the first
// record: an empty file gives noData at once.
EncodedData nextFileData(Encoder& encoder, const settings::SettingsRecord& s, FileSource& file);
// The same within `room` characters.
EncodedData nextFileData(Encoder& encoder, const settings::SettingsRecord& s, FileSource& file,
                         std::size_t room);

// Encodes the first `length` bytes of packet.data in place: packet.data :=
// the encoded characters (zero behind), packet.dataLength := their count.
// Only what fits in one packet is kept; the rest of a longer text is dropped.
// A length of 0 leaves the packet untouched; a text that encodes to nothing
// (eofCtrlZ on and a Ctrl-Z first) leaves it empty.
void encodeText(Encoder& encoder, const settings::SettingsRecord& s, protocol::Packet& packet,
                std::size_t length);

}  // namespace transfer
