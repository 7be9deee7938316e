// The packet reader on arbitrary line characters: the line collector and the
// line parser as pure functions, then Rpack over an in-memory line.
//
// Input: flags, mark, EOL, handshake character, last type sent, two keys
// (position and key each), the long packets agreed (two bytes: 0 none,
// else a length of 95..9024), then the characters of the line.
//   flags bit 0-1: block check in use (1 + value % 3; 3: type 3 as the
//                  32-bit CRC, the long check agreed)   bit 2: handshake
//         bit 3: parity even    bit 4: local echo        bit 5: timer on
//         bit 6: debug display  bit 7: the debug display masks from data index 2
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "memory_packet_seams.h"
#include "protocol/block_check.h"
#include "protocol/frame.h"
#include "protocol/packet_layer.h"
#include "settings/settings_record.h"

namespace {

using fuzz::bit;
using fuzz::check;

struct Framing {
    std::uint8_t flags, mark, eol, handshakeChar, lastSentType;
    std::uint16_t longLength;  // 0: no long packets
    // Long packets end by their length (odd lengths; any would do).
    [[nodiscard]] bool counted() const { return (longLength & 1) != 0; }
    [[nodiscard]] std::uint8_t checkType() const {
        return longCheck() ? 3 : static_cast<std::uint8_t>(1 + (flags & 3));
    }
    [[nodiscard]] bool longCheck() const { return (flags & 3) == 3; }
    // The check of a long packet, and how many characters it takes.
    [[nodiscard]] std::uint8_t longPacketCheck() const {
        return protocol::longPacketCheckType(longCheck());
    }
    [[nodiscard]] std::size_t longPacketCheckLength() const {
        return protocol::checkLength(longPacketCheck());
    }
    [[nodiscard]] protocol::IncomingFraming incoming() const {
        const std::size_t limit = longLength != 0
                                      ? protocol::longHeaderLength + longLength + 1
                                      : protocol::lineCapacity;
        return {mark, eol, bit(flags, 2), handshakeChar, limit, counted()};
    }
};

bool isLong(std::span<const std::uint8_t> line) {
    return line.size() > 1 && line[1] == protocol::tochar(protocol::longLenValue);
}

// A long packet the parser accepted: agreed, within the agreed length, its
// header as the line has it, and its data and CRC the frame rebuilt from it
// (forced long, as a short long packet is taken too).
void checkAcceptedLongPacket(std::span<const std::uint8_t> line, const Framing& f,
                             const protocol::Packet& p) {
    check(f.longLength != 0, "a long packet only where agreed");
    const std::size_t n = p.dataLength + f.longPacketCheckLength();
    check(n <= f.longLength, "long data within the agreed length");
    check(p.dataLength <= protocol::maxLongData, "long data within the record");
    check(p.data[p.dataLength] == 0, "long data zero terminated");
    check(line.size() >= protocol::longHeaderLength + n + 1, "the line holds what LEN says");
    check(protocol::unchar(line[4]) * 95 + protocol::unchar(line[5]) == static_cast<int>(n),
          "the length digits say what was taken");
    check(std::equal(p.data.begin(), p.data.begin() + p.dataLength,
                     line.begin() + protocol::longHeaderLength),
          "the data are the line's");
    const auto crcOver = line.subspan(1, protocol::longHeaderLength - 1 + p.dataLength);
    check(protocol::blockCheckValue(crcOver, f.longPacketCheck()) ==
              protocol::checkValue(line.subspan(protocol::longHeaderLength + p.dataLength,
                                                f.longPacketCheckLength()),
                                   f.longPacketCheck()),
          "the CRC covers LEN through the data");
}

// The check an accepted plain packet carried: type 1 for an S, what its
// remainder names for an N, else the type in use (3 the long check where
// agreed).
std::uint8_t checkCarried(std::span<const std::uint8_t> line, const Framing& f,
                          std::uint8_t checkInUse, const protocol::Packet& p) {
    if (p.type == 'S') return 1;
    if (p.type != 'N') return protocol::checkTypeInForce(checkInUse, f.longCheck());
    const int remainder = protocol::unchar(line[1]) - 2;
    return remainder == protocol::longCheckLength ? protocol::longCheckType
                                                  : static_cast<std::uint8_t>(remainder);
}

// What any packet the parser accepted must look like: its fields in range,
// the data zero terminated, and the frame rebuilt from it the start of the line.
void checkAcceptedPacket(std::span<const std::uint8_t> line, const Framing& f,
                         std::uint8_t checkInUse, const protocol::Packet& p) {
    check(checkInUse >= 1 && checkInUse <= protocol::maxCheckLength, "check type 1..3");
    check(p.seq < protocol::sequenceModulus, "sequence number 0..63");
    if (isLong(line)) return checkAcceptedLongPacket(line, f, p);
    check(p.dataLength <= protocol::maxDataField, "data field within its limit");
    check(p.data[p.dataLength] == 0, "data zero terminated");
    const std::uint8_t carried = checkCarried(line, f, checkInUse, p);
    const bool longCheck = carried == protocol::longCheckType;
    check(!longCheck || f.longCheck(), "the long check only where agreed");
    std::array<std::uint8_t, protocol::frameCapacity> frame{};
    const std::size_t n = protocol::buildFrame(
        protocol::packetData(p), static_cast<std::uint8_t>(p.seq), p.type,
        protocol::OutgoingFraming{f.mark, f.eol, longCheck ? std::uint8_t{3} : carried, 0, false,
                                  longCheck},
        frame);
    check(n != 0, "an accepted packet fits in a frame");
    // The rebuilt frame without its EOL begins the line; what follows the
    // check up to the line's EOL is ignored by the parser.
    check(n - 1 < line.size() && std::equal(frame.begin(), frame.begin() + (n - 1), line.begin()),
          "the rebuilt frame begins the line");
}

// The lines a collector completes from `chars`, taken in runs of `chunk`
// (0: pushed one at a time), one after another.
std::vector<std::vector<std::uint8_t>> linesOf(std::span<const std::uint8_t> chars,
                                               const Framing& f, std::size_t chunk) {
    std::vector<std::vector<std::uint8_t>> lines;
    protocol::LineCollector collector(f.incoming());
    const auto completed = [&] {
        lines.emplace_back(collector.line().begin(), collector.line().end());
        collector.reset(f.incoming());
    };
    for (std::size_t used = 0; used < chars.size();) {
        if (chunk == 0) {
            if (collector.push(chars[used++])) completed();
            continue;
        }
        const auto run = chars.subspan(used, std::min(chunk, chars.size() - used));
        const std::size_t took = collector.take(run);
        check(took > 0 && took <= run.size(), "a run is taken, never past its end");
        check(took == run.size() || collector.complete(), "a run stops only at a complete line");
        used += took;
        if (collector.complete()) completed();
    }
    return lines;
}

void collectAndParse(std::span<const std::uint8_t> chars, const Framing& f) {
    const auto pushed = linesOf(chars, f, 0);
    const std::size_t whole = std::max<std::size_t>(chars.size(), 1);
    for (const std::size_t chunk : {std::size_t{3}, std::size_t{64}, whole})
        check(linesOf(chars, f, chunk) == pushed,
              "runs give the lines pushing one at a time gives");
    protocol::LineCollector collector(f.incoming());
    const protocol::ParseContext context{f.mark,       f.lastSentType,  bit(f.flags, 4),
                                         f.longLength, bit(f.flags, 5), f.longCheck()};
    // A counted long packet may run past the limit, never past the buffer.
    const std::size_t limit = f.counted() ? protocol::frameCapacity : f.incoming().limit;
    std::uint8_t checkInUse = f.checkType();
    protocol::Packet packet;
    for (const std::uint8_t c : chars) {
        if (!collector.push(c)) {
            check(collector.line().size() <= limit, "line within its buffer");
            continue;
        }
        const auto line = collector.line();
        check(!line.empty() && line.size() <= limit, "complete line in its buffer");
        check(line.back() == f.eol, "a complete line ends with the EOL");
        // An overlong line starts again without its mark: the parser rejects it.
        const std::uint8_t checkBefore = checkInUse;
        const auto verdict = protocol::parsePacketLine(line, context, checkInUse, packet);
        check(line.front() == f.mark || verdict == protocol::LineVerdict::noMark,
              "a line without its mark is rejected");
        const bool accepted = verdict == protocol::LineVerdict::packet;
        check(checkInUse == checkBefore || (accepted && packet.type == 'N'),
              "only an accepted NAK changes the check in use");
        if (accepted) checkAcceptedPacket(line, f, checkInUse, packet);
        check(checkInUse >= 1 && checkInUse <= protocol::maxCheckLength, "check type stays 1..3");
        collector.reset(f.incoming());
    }
}

// What each Rpack gave: whether a packet came, and its fields.
using Trace = std::vector<std::array<std::uint32_t, 5>>;

Trace readPackets(std::span<const std::uint8_t> chars, const Framing& f,
                  const std::array<fuzz::ScheduledKey, 2>& keys, bool inRuns) {
    settings::SettingsRecord s;
    s.transfer.receiveStartOfPacket = f.mark;
    s.transfer.receiveEol = f.eol;
    s.transfer.blockCheckInUse = f.checkType();
    s.currentPort().handshake = bit(f.flags, 2) ? 1 : 0;
    s.currentPort().handshakeChar = f.handshakeChar;
    s.currentPort().parity = bit(f.flags, 3) ? platform::parityEven : platform::parityNone;
    s.currentPort().localEcho = bit(f.flags, 4) ? 1 : 0;
    s.timer = bit(f.flags, 5) ? 1 : 0;
    s.debug = bit(f.flags, 6) ? 1 : 0;
    s.transfer.longPacketLength = f.longLength;
    s.transfer.countedLines = f.counted() ? 1 : 0;
    s.transfer.extensionsAgreed = bit(f.flags, 5) ? 1 : 0;
    s.transfer.longCheck = f.longCheck() ? 1 : 0;

    fuzz::InputLine line(chars, inRuns);
    Trace trace;
    fuzz::InputConsole console(line);
    for (const auto& k : keys) {
        line.pauseAt(k.afterChars);
        console.schedule(k);
    }
    fuzz::CountingScreen screen;
    protocol::PacketLayer layer(s, line, console, screen);
    layer.lastSentType = f.lastSentType;
    if (bit(f.flags, 7)) layer.debugMaskFrom = 2;

    // Each Rpack consumes at least one character or ends with the line used up.
    while (!line.usedUp()) {
        const bool got = layer.Rpack();
        check(!console.stuck(), "the reader comes back");
        check(s.transfer.blockCheckInUse >= 1 && s.transfer.blockCheckInUse <= 3,
              "check type stays 1..3");
        trace.push_back({got, layer.packet.seq, layer.packet.type, layer.packet.dataLength,
                         static_cast<std::uint32_t>(line.given())});
        if (got) {
            check(layer.packet.seq < protocol::sequenceModulus, "Rpack: sequence 0..63");
            const std::size_t most = f.longLength != 0
                                         ? f.longLength - f.longPacketCheckLength()
                                         : protocol::maxDataField;
            check(layer.packet.dataLength <= most, "Rpack: data within limit");
            check(layer.packet.data[layer.packet.dataLength] == 0, "Rpack: zero terminated");
        }
        if (layer.transferState == protocol::TransferState::abort) break;
    }
    check(screen.cellsInsideScreen, "debug echo inside the screen");
    return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    Framing f{};
    f.flags = in.byte();
    f.mark = in.choice(32);
    f.eol = in.choice(32);
    f.handshakeChar = in.choice(32);
    f.lastSentType = in.byte();
    std::array<fuzz::ScheduledKey, 2> keys{};
    for (auto& k : keys) k = {in.byte(), in.byte()};
    const unsigned longChoice = in.byte() * 256U + in.byte();
    f.longLength = longChoice == 0 ? 0
                                   : static_cast<std::uint16_t>(
                                         protocol::maxLenValue + 1 +
                                         longChoice % (protocol::maxLongPacket - protocol::maxLenValue));
    collectAndParse(in.rest(), f);
    check(readPackets(in.rest(), f, keys, false) == readPackets(in.rest(), f, keys, true),
          "Rpack reads the same taking runs as taking one character at a time");
    return 0;
}
