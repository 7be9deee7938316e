// Packet framing as pure code. Outgoing: the exact characters of one frame.
// Incoming: a line collected a character at a time (resynchronising on the
// mark), then parsed and checked into the packet record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/packet.h"

namespace protocol {

// ---- Outgoing ----

// A long packet: MARK, LEN = tochar(1) (no plain packet is that short), SEQ,
// TYPE, the two length digits, the header check (type 1 over LEN through
// the second digit), then up to maxLongPacket characters of data and CRC
// (the long check where agreed), EOL.
inline constexpr std::uint8_t longLenValue = 1;
inline constexpr std::size_t longHeaderLength = 7;  // MARK through the header check
// The longest frame: a long packet of the largest length.
inline constexpr std::size_t frameCapacity = longHeaderLength + maxLongPacket + 1;

struct OutgoingFraming {
    std::uint8_t mark = 1;       // sendStartOfPacket
    std::uint8_t eol = 13;       // sendEol
    std::uint8_t checkType = 1;  // blockCheckInUse: 1, 2 or 3
    // The longest long packet agreed (characters after the header check); 0: none.
    std::uint16_t longLength = 0;
    // The partner counts a long packet's characters: data holding the EOL
    // character (bare) go in a long packet, whatever their length.
    bool countedLong = false;
    // The long check is agreed: type 3 and long packets carry the 32-bit CRC.
    bool longCheck = false;
};

// True when `dataLength` data characters and the check of `checkType` fit in
// one frame (LEN at most "~"), and `checkType` is 1..3 or the long check.
bool fitsInFrame(std::size_t dataLength, std::uint8_t checkType);
// True when `dataLength` data characters and the check of `checkType` fit in
// a long packet of at most `longLength` characters after its header check.
bool fitsInLongFrame(std::size_t dataLength, std::uint16_t longLength, std::uint8_t checkType);

// Writes the frame MARK, LEN, SEQ, TYPE, data, check characters, EOL into `out`
// and returns its length (padding is not part of the frame). `seq` is 0..63.
// Data too long for a plain packet go in a long packet when one is agreed and
// they fit in it, and so do data holding the EOL with countedLong. Returns 0
// and writes nothing when the data fit in neither.
std::size_t buildFrame(std::span<const std::uint8_t> data, std::uint8_t seq, std::uint8_t type,
                       const OutgoingFraming& framing, std::span<std::uint8_t, frameCapacity> out);

// ---- Incoming ----

// The incoming line holds this many characters, the mark and the EOL included,
// unless long packets are agreed: then up to the longest frame.
inline constexpr std::size_t lineCapacity = 121;

struct IncomingFraming {
    std::uint8_t mark = 1;   // receiveStartOfPacket
    std::uint8_t eol = 13;   // receiveEol
    bool handshake = false;  // the port's handshake: wait for handshakeChar after the EOL
    std::uint8_t handshakeChar = 17;
    std::size_t limit = lineCapacity;  // lineCapacity, or up to frameCapacity with long packets
    // Long packets end by their length: an EOL inside one is data (the
    // partner sends it bare). Only a header whose check matches is counted,
    // up to frameCapacity whatever the limit (the parser judges the length).
    bool counted = false;
};

// Collects one line from the characters of the line, one at a time:
// characters before the first mark are discarded; every mark restarts the line
// with itself as first character; the EOL completes it (then, with handshake
// on, characters up to the handshake character are read and not stored, a mark
// among them restarting the line). A line reaching lineCapacity characters
// without its EOL is dropped and starts again with that character, so no line
// ever runs past its buffer. With `counted`, a long packet whose header check
// matches ends at the length it gives: an EOL before that is data.
class LineCollector {
  public:
    explicit LineCollector(const IncomingFraming& framing = {}) { reset(framing); }

    // Empties the line and starts looking for a mark.
    void reset(const IncomingFraming& framing);
    // Takes the next character. Returns true when the line is complete; further
    // characters are then ignored until reset.
    bool push(std::uint8_t c);
    // Takes characters of `chars`, each and-ed with `mask`, as push would one
    // by one, until the line is complete; returns how many it took (all of
    // them while the line is still open). Runs of characters inside a line
    // are copied at once.
    std::size_t take(std::span<const std::uint8_t> chars, std::uint8_t mask = 0xFF);
    [[nodiscard]] bool complete() const { return phase_ == Phase::complete; }
    // The characters collected so far (the whole line once complete).
    [[nodiscard]] std::span<const std::uint8_t> line() const {
        return std::span<const std::uint8_t>(buffer_).first(length_);
    }

  private:
    enum class Phase { seekMark, collect, awaitHandshake, complete };
    void restartAt(std::uint8_t c);
    bool pushCollect(std::uint8_t c);
    std::size_t copyRun(std::span<const std::uint8_t> chars, std::uint8_t mask);
    [[nodiscard]] std::size_t countedLength() const;

    IncomingFraming framing_;
    Phase phase_ = Phase::seekMark;
    std::array<std::uint8_t, frameCapacity> buffer_{};
    std::size_t length_ = 0;
    // With `counted`: the whole line's length once a long header is in; 0: none.
    std::size_t counted_ = 0;
};

// What parsing a complete line found.
enum class LineVerdict {
    packet,       // a good packet: the record holds it
    echo,         // our own last packet echoed back: to be skipped
    noMark,       // the line does not begin with the mark
    incomplete,   // the EOL comes before the packet is complete
    badLength,    // LEN beyond "~", or leaving fewer characters than the check needs,
                  // or an N packet whose remainder is not 1 to 3 characters; a long
                  // packet not agreed, longer than agreed, or with a wrong header check
    badSequence,  // SEQ is not tochar of 0..63
    badCheck,     // the check characters do not match
};

struct ParseContext {
    std::uint8_t mark = 1;          // receiveStartOfPacket
    std::uint8_t lastSentType = 0;  // type of the last packet sent
    bool localEcho = false;         // the port echoes locally: no echo of ours can arrive
    std::uint16_t longLength = 0;   // the longest long packet agreed; 0: none is taken
    // Our extensions agreed: the partner is a copy of ours, which sends
    // nothing between the check and the EOL, so a character there is damage
    // (a doubled character shifts the check and may pass it otherwise).
    bool exactEnd = false;
    // The long check is agreed: where `blockCheckInUse` is 3, and in long
    // packets, the check is the 32-bit CRC; an N whose remainder is six
    // characters carries it.
    bool longCheck = false;
};

// Parses a complete line (mark first, EOL last). As fields are read, writes
// Packet.seq and Packet.type; once the check length is known (1 for S, the
// whole remainder for N, else `blockCheckInUse`, each type 3 the long check
// while that is agreed) copies the data into Packet.data with a zero byte
// behind; then compares the check. Only an accepted N packet changes
// `blockCheckInUse` (to the type of its own check, 3 for the long check); a
// line rejected before its check length is known leaves the data unchanged.
// Characters between the last check character and the EOL are ignored,
// unless exactEnd: the line is then badLength.
LineVerdict parsePacketLine(std::span<const std::uint8_t> line, const ParseContext& context,
                            std::uint8_t& blockCheckInUse, Packet& packet);

}  // namespace protocol
