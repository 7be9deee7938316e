// The packet record shared by the protocol layers, the character encodings of
// the line (tochar, unchar, ctl) and the size limits of a packet.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace protocol {

// tochar: a number 0..94 as a printable character (LEN, SEQ, checks, Send-Init fields).
constexpr std::uint8_t tochar(std::uint8_t x) {
    return static_cast<std::uint8_t>(x + 32);
}
// unchar: the inverse of tochar. Callers that take it from the line check its range.
constexpr int unchar(std::uint8_t c) {
    return static_cast<int>(c) - 32;
}
// ctl: a control code 0..31 or 127 as a printable character, and back.
constexpr std::uint8_t ctl(std::uint8_t x) {
    return static_cast<std::uint8_t>((x + 64) & 127);
}

// The largest number tochar turns into a printable character: tochar(94) is "~".
inline constexpr std::uint8_t maxTocharValue = 94;

inline constexpr std::size_t maxCheckLength = 3;
// The largest LEN value.
inline constexpr std::size_t maxLenValue = maxTocharValue;
// The longest data field: LEN counts SEQ, TYPE, the data and at least one check character.
inline constexpr std::size_t maxDataField = maxLenValue - 2 - 1;
// A decoded text (file name, reply, error text) holds up to this many bytes.
inline constexpr std::size_t decodedTextCapacity = 128;
// A long packet (an extension both sides must announce) gives its length in
// two characters, tochar of the high and low base-95 digit: at most this
// many characters follow its header check, the data and the check.
inline constexpr std::size_t longLengthBase = maxTocharValue + 1;
inline constexpr std::size_t maxLongPacket = longLengthBase * longLengthBase - 1;  // 9024
// A long packet's check is the three-character CRC (or the longer 32-bit
// one where two copies agreed it: block_check.h); data fill at most the rest.
inline constexpr std::uint8_t longPacketCheck = 3;
inline constexpr std::size_t maxLongData = maxLongPacket - longPacketCheck;
// Packet.data holds a data field from the line or a decoded text, with a zero byte behind it.
inline constexpr std::size_t dataCapacity = maxLongData + 1;
static_assert(dataCapacity > maxDataField && dataCapacity > decodedTextCapacity);

inline constexpr std::uint8_t sequenceModulus = 64;

// The one packet record: the packet being sent (seq, dataLength and data set by
// the caller before Spack) or the packet just received (all four set by Rpack).
struct Packet {
    std::uint16_t seq = 0;         // 0..63
    std::uint8_t type = 0;         // type letter of the packet just received
    std::uint16_t dataLength = 0;  // characters in data
    std::array<std::uint8_t, dataCapacity> data{};
};

// The data characters of `p`: its first dataLength bytes, never more than the record holds.
inline std::span<const std::uint8_t> packetData(const Packet& p) {
    return std::span<const std::uint8_t>(p.data).first(
        std::min<std::size_t>(p.dataLength, dataCapacity));
}

// The state letter of the running transfer; `none` between commands.
enum class TransferState : char {
    none = 0,
    sendInit = 'S',
    fileHeader = 'F',
    data = 'D',
    endOfFile = 'Z',
    breakBatch = 'B',
    complete = 'C',
    abort = 'A',
    receiveInit = 'R',  // waiting for a Send-Init; on entry to a send: a server's request
};

// The letter of the last interrupt key pressed during a transfer; `none` between commands.
enum class InterruptRequest : char {
    none = 0,
    cancelFile = 'X',
    cancelBatch = 'Z',
    abortProtocol = 'E',
    quit = 'C',
};

}  // namespace protocol
