// The fault relay's decisions, without processes: what each kind of fault
// does to a stream and that it is counted, that a seed gives the same faults
// again however the stream is cut, whole packets, and a line's pace and delay.
#include "fault_injector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace {

using fault_relay::Fault;
using fault_relay::FaultInjector;
using fault_relay::FaultRates;
using fault_relay::LineDelay;
using fault_relay::LinePacer;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr std::uint8_t mark = 1;
constexpr std::uint8_t eol = 13;

FaultRates only(Fault f, double rate) {
    FaultRates r{};
    r[static_cast<std::size_t>(f)] = rate;
    return r;
}

std::uint64_t made(const FaultInjector& i, Fault f) {
    return i.counts().made[static_cast<std::size_t>(f)];
}

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes noise(std::size_t n) {
    Bytes b(n);
    fault_relay::SeededRandom r(99);
    for (auto& c : b) c = static_cast<std::uint8_t>(r.below(256));
    return b;
}

// A pad character and a packet, numbered n; with `parity` the mark and the
// end of line carry bit 7, as even parity gives them.
std::string packet(int n, bool parity = false) {
    const char m = parity ? '\x81' : '\x01';
    const char e = parity ? '\x8d' : '\r';
    return std::string("_") + m + "(" + static_cast<char>('!' + n % 64) + "Ddata" +
           std::to_string(n) + "ck" + e;
}

Bytes packets(int count, bool parity = false) {
    std::string s;
    for (int n = 0; n < count; ++n) s += packet(n, parity);
    return bytesOf(s);
}

// Through the injector in pieces of `piece` bytes.
Bytes pass(FaultInjector& injector, const Bytes& in, std::size_t piece = 4096) {
    Bytes out;
    for (std::size_t at = 0; at < in.size(); at += piece)
        injector.pass(std::span(in).subspan(at, std::min(piece, in.size() - at)), out);
    return out;
}

// How many bytes of `in` are missing from `out`, when `out` is `in` with some
// bytes left out; -1 when it is not.
long missing(const Bytes& in, const Bytes& out) {
    std::size_t k = 0;
    for (const std::uint8_t b : in)
        if (k < out.size() && out[k] == b) ++k;
    return k == out.size() ? static_cast<long>(in.size() - out.size()) : -1;
}

// How many bytes `out` has in addition to `in`, when each of them repeats the
// byte before it; -1 when that is not so.
long repeats(const Bytes& in, const Bytes& out) {
    std::size_t j = 0;
    long extra = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (j < in.size() && out[k] == in[j]) {
            ++j;
        } else if (k > 0 && out[k] == out[k - 1]) {
            ++extra;
        } else {
            return -1;
        }
    }
    return j == in.size() ? extra : -1;
}

long changed(const Bytes& in, const Bytes& out) {
    if (in.size() != out.size()) return -1;
    long n = 0;
    for (std::size_t k = 0; k < in.size(); ++k) n += in[k] != out[k];
    return n;
}

TEST(FaultInjector, EachByteFaultDoesWhatItSaysAsOftenAsAskedAndIsCounted) {
    const Bytes in = noise(20000);
    struct Case {
        Fault fault;
        long (*faultsSeen)(const Bytes& in, const Bytes& out);
    };
    const Case cases[] = {
        {Fault::byteDrop, missing},
        {Fault::byteCorrupt, changed},
        {Fault::byteDuplicate, repeats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fault_relay::faultName(c.fault)));
        FaultInjector injector(only(c.fault, 0.05), mark, eol, 3);
        const Bytes out = pass(injector, in);
        const std::uint64_t n = made(injector, c.fault);
        EXPECT_GT(n, 850u);  // 1000 expected
        EXPECT_LT(n, 1150u);
        EXPECT_EQ(injector.counts().total(), n);
        EXPECT_EQ(injector.counts().bytesIn, in.size());
        EXPECT_EQ(c.faultsSeen(in, out), static_cast<long>(n));
    }
}

TEST(FaultInjector, ASeedGivesTheSameFaultsHoweverTheStreamIsCut) {
    FaultRates all{};
    all.fill(0.02);
    const Bytes in = packets(400);
    FaultInjector whole(all, mark, eol, 7);
    FaultInjector byByte(all, mark, eol, 7);
    FaultInjector otherSeed(all, mark, eol, 8);
    const Bytes out = pass(whole, in);
    EXPECT_EQ(pass(byByte, in, 1), out);
    EXPECT_EQ(byByte.counts().made, whole.counts().made);
    EXPECT_NE(pass(otherSeed, in), out);
    EXPECT_NE(out, in);
    for (std::size_t f = 0; f < fault_relay::faultKinds; ++f) {
        SCOPED_TRACE(std::string(fault_relay::faultName(static_cast<Fault>(f))));
        EXPECT_GT(whole.counts().made[f], 0u);
    }
}

TEST(FaultInjector, WholePacketsGoOrComeTwiceFromMarkToEndOfLine) {
    constexpr int count = 50;
    struct Case {
        std::string_view name;
        Fault fault;
        bool parity;
        std::size_t piece;
    };
    const Case cases[] = {
        {"dropped", Fault::packetDrop, false, 4096},
        {"repeated", Fault::packetDuplicate, false, 4096},
        {"repeated, arriving a byte at a time", Fault::packetDuplicate, false, 1},
        {"dropped, with a parity bit on mark and end", Fault::packetDrop, true, 4096},
        {"repeated, with a parity bit on mark and end", Fault::packetDuplicate, true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultInjector injector(only(c.fault, 1.0), mark, eol, 1);
        std::string expected;
        for (int n = 0; n < count; ++n) {
            const std::string p = packet(n, c.parity);
            // The pad character before the mark is no part of the packet.
            expected += c.fault == Fault::packetDrop ? "_" : "_" + p.substr(1) + p.substr(1);
        }
        EXPECT_EQ(pass(injector, packets(count, c.parity), c.piece), bytesOf(expected));
        EXPECT_EQ(made(injector, c.fault), static_cast<std::uint64_t>(count));
        EXPECT_EQ(injector.counts().packets, static_cast<std::uint64_t>(count));
    }
}

TEST(FaultInjector, AMarkWithoutAnEndIsNotHeldBackForEver) {
    FaultInjector injector(only(Fault::packetDuplicate, 1.0), mark, eol, 1);
    const Bytes in = bytesOf("\x01" + std::string(FaultInjector::longestPacket + 43, 'a'));
    const Bytes out = pass(injector, in);
    // The first longestPacket bytes count as a packet and come twice; the
    // rest is no packet and comes as it is.
    EXPECT_EQ(out.size(), 2 * FaultInjector::longestPacket + 44);
}

TEST(FaultInjector, SparedPacketsAndWhatComesBeforeThemPassUntouched) {
    FaultRates everything{};
    everything[static_cast<std::size_t>(Fault::byteDrop)] = 1.0;
    everything[static_cast<std::size_t>(Fault::packetDrop)] = 1.0;
    FaultInjector injector(everything, mark, eol, 1, 2);
    EXPECT_EQ(pass(injector, packets(5)), bytesOf(packet(0) + packet(1)));
    EXPECT_EQ(made(injector, Fault::packetDrop), 3u);
}

TEST(FaultInjector, CountsTheAcknowledgmentsSentUnderTheOneCharacterCheck) {
    FaultRates all{};
    all.fill(0.2);  // counted as they came, whatever happens to them
    FaultInjector injector(all, mark, eol, 1);
    const std::string bare = "\x01#!Y5\r";
    (void)pass(injector, bytesOf(bare + bare +
                                 "\x01%!Y,\\I\r"    // under the CRC
                                 "\x01#!N5\r"       // a NAK
                                 "\x01&!Y5~\r"      // with data
                                 "\x81#!Y5\x8d"));  // with a parity bit
    EXPECT_EQ(injector.counts().oneCharCheckAcks, 3u);
}

// Under the CRCs LEN alone does not tell a bare acknowledgment from one
// with data under a shorter check: the check characters must match too.
TEST(FaultInjector, CountsTheAcknowledgmentsSentUnderEachCrc) {
    const auto frame = [](std::string_view data, std::uint8_t type, std::uint8_t check,
                          bool longCheck) {
        std::array<std::uint8_t, protocol::frameCapacity> out{};
        const std::size_t n = protocol::buildFrame(
            std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 9, type,
            {mark, eol, check, 0, false, longCheck}, out);
        return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::string withParity = frame("", 'Y', 3, true);
    for (char& c : withParity) c = static_cast<char>(c | 0x80);
    FaultRates all{};
    all.fill(0.2);  // counted as they came, whatever happens to them
    FaultInjector injector(all, mark, eol, 1);
    (void)pass(injector, bytesOf(frame("", 'Y', 3, false) + frame("", 'Y', 3, true) + withParity +
                                 frame("", 'Y', 1, true) +     // the one-character check
                                 frame("ab", 'Y', 1, false) +  // LEN "%", data under type 1
                                 frame("abcde", 'Y', 1, false) +  // LEN "(" likewise
                                 frame("a", 'Y', 2, false) +   // LEN "%" under type 2
                                 frame("", 'N', 3, true)));    // a NAK
    EXPECT_EQ(injector.counts().oneCharCheckAcks, 1u);
    EXPECT_EQ(injector.counts().crc16Acks, 1u);
    EXPECT_EQ(injector.counts().crc32Acks, 2u);
}

TEST(LinePacer, ReleasesEachByteWhenItsTenBitsHaveArrivedWithNoCreditForIdleTime) {
    LinePacer line(1000);  // 100 bytes a second: 10 ms a byte
    line.arrived(milliseconds(0));
    EXPECT_EQ(line.allowance(milliseconds(9), 50), 0u);
    EXPECT_EQ(line.untilNext(milliseconds(9)), milliseconds(1));
    EXPECT_EQ(line.allowance(milliseconds(10), 50), 1u);
    EXPECT_EQ(line.allowance(milliseconds(35), 50), 3u);
    EXPECT_EQ(line.allowance(milliseconds(35), 2), 2u);
    line.sent(3);
    EXPECT_EQ(line.allowance(milliseconds(35), 50), 0u);
    EXPECT_EQ(line.untilNext(milliseconds(35)), milliseconds(5));
    line.sent(47);  // everything out by 500 ms; then the line is idle
    line.arrived(milliseconds(2000));
    EXPECT_EQ(line.allowance(milliseconds(2000), 50), 0u);
    EXPECT_EQ(line.allowance(milliseconds(2020), 50), 2u);

    LinePacer unpaced(0);
    EXPECT_EQ(unpaced.allowance(milliseconds(0), 50), 50u);
    EXPECT_EQ(unpaced.untilNext(milliseconds(0)), milliseconds(0));
}

}  // namespace

TEST(LineDelay, GivesEachByteTheDelayAfterItCameInOrder) {
    LineDelay line(milliseconds(50));
    EXPECT_EQ(line.untilDue(milliseconds(0)), std::nullopt) << "nothing waits";
    line.arrived(milliseconds(0), 3);
    line.arrived(milliseconds(20), 2);
    EXPECT_EQ(line.due(milliseconds(49)), 0u);
    EXPECT_EQ(line.untilDue(milliseconds(49)), milliseconds(1));
    EXPECT_EQ(line.due(milliseconds(50)), 3u);
    EXPECT_EQ(line.untilDue(milliseconds(50)), milliseconds(20)) << "the next arrival's";
    // Taken in part: the rest of the first arrival stays due, the second is not yet.
    line.taken(2);
    EXPECT_EQ(line.due(milliseconds(60)), 1u);
    EXPECT_EQ(line.due(milliseconds(70)), 3u);
    line.taken(3);
    EXPECT_EQ(line.due(milliseconds(500)), 0u);
    EXPECT_EQ(line.untilDue(milliseconds(500)), std::nullopt);

    LineDelay none(milliseconds(0));
    none.arrived(milliseconds(7), 4);
    EXPECT_EQ(none.due(milliseconds(7)), 4u);
}
