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
//
// How each of the 256 byte values goes out (as it is, control-prefixed,
// prefixed as itself, 8-bit prefixed) depends only on the agreed settings:
// a table built from them when they change says it, one lookup a byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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
    // Starts encoding a file or a text with `prefix` as its repeat prefix (0: none).
    void begin(std::uint8_t prefix);

    // Encodes bytes from `source` into `output` while room is left, the room
    // being maxDataLength (capped at the largest room a packet has). The
    // source's read position stays where encoding stopped, so the next call
    // goes on from there. With eofCtrlZ on, a Ctrl-Z ends the source for good;
    // nothing from it on is sent. Control characters the partner agreed to
    // take unprefixed go as they are.
    EncodedData encodeData(const settings::SettingsRecord& s, ByteSource& source);
    // The same within `room` characters (1 up to a long packet's room): a
    // sender may always send less than the most the partner takes.
    EncodedData encodeData(const settings::SettingsRecord& s, ByteSource& source, std::size_t room);

    std::uint8_t repeatPrefix = 0;  // of this file or text
    // Up to three characters of the last byte's form and the repeat prefix
    // and count before it may lie past the room, and a form is stored four
    // characters at a time.
    std::array<std::uint8_t, encoderOutputCapacity> output{};

    // What decides how a byte goes out.
    struct FormRules {
        std::uint8_t quote = 0;
        std::uint8_t eightBitQuote = 0;  // 0: no 8-bit prefixing
        std::uint8_t repeatPrefix = 0;
        std::uint8_t twinsAgreed = 0;
        std::uint64_t unprefixedControls = 0;
        std::uint64_t unprefixedTwins = 0;
        bool operator==(const FormRules&) const = default;
    };
    // A byte's characters on the line: chars[0..length).
    struct Form {
        std::array<std::uint8_t, 3> chars{};
        std::uint8_t length = 0;
    };

  private:
    void useRules(const FormRules& rules);
    // Encodes from the source's current buffer while room is left; returns
    // false when a Ctrl-Z ended the data.
    bool encodeBuffer(ByteSource& source, std::size_t room, bool ctrlZEnds);

    std::size_t length_ = 0;
    std::optional<FormRules> rules_;
    std::array<Form, 256> forms_{};
};
static_assert(sizeof(Encoder::Form) == 4);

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
