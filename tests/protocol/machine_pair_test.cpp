// A sender and a receiver, each on its own in-memory platform, joined by an
// in-memory line and running at the same time: files of every size and
// every prefix combination must arrive byte for byte, and with the
// extensions agreed also through a line that loses, repeats and reorders
// whole packets.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "fault_injector.h"

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "protocol/receive_machine.h"
#include "protocol/send_machine.h"
#include "protocol/transfer_engine.h"
#include "support/temp_dir.h"

namespace protocol {
namespace {

// Whole-packet faults, each a chance per packet: lost, arriving twice, or
// held back until the next packet that way has gone (reordered). With a
// byte rate the relay's own faults act instead (drop, corruption and
// duplication of bytes, a third of the rate each, and whole packets lost
// and repeated at `drop` and `repeat`), no packet reordered.
struct PacketFaults {
    double drop = 0;
    double repeat = 0;
    double reorder = 0;
    double byteRate = 0;
    [[nodiscard]] bool any() const { return drop + repeat + reorder + byteRate > 0; }
};

// Two queues, one per direction. A side that waits blocks until a
// character comes its way; when neither side can go on, the line is stuck
// and both sides see Ctrl-C, so a broken exchange fails instead of hanging.
// With packet faults a packet is decided on at its end of line, by a
// generator of each direction's own.
class Wire {
  public:
    explicit Wire(PacketFaults faults = {}, unsigned seed = 1) : faults_(faults) {
        for (int side = 0; side < 2; ++side) {
            random_[side].seed(seed + side);
            if (faults.byteRate == 0) continue;
            const double b = faults.byteRate / 3;
            bytes_[side].emplace(fault_relay::FaultRates{b, b, b, faults.drop, faults.repeat}, 1,
                                 13, seed * 2 + side);
        }
    }
    [[nodiscard]] bool faulty() const { return faults_.any(); }

    void put(int to, std::uint8_t c) {
        const std::lock_guard lock(mutex_);
        if (bytes_[to]) {
            std::vector<std::uint8_t> out;
            bytes_[to]->pass(std::span(&c, 1), out);
            faultsMade_ += static_cast<int>(bytes_[to]->counts().total()) - byteFaults_[to];
            byteFaults_[to] = static_cast<int>(bytes_[to]->counts().total());
            release(to, out);
        } else if (!faults_.any()) {
            queues_[to].push_back(c);
        } else {
            forming_[to].push_back(c);
            if ((c & 0x7F) == 13) packetDone(to);
        }
        ready_.notify_all();
    }
    std::optional<std::uint8_t> take(int side) {
        const std::lock_guard lock(mutex_);
        if (queues_[side].empty()) return std::nullopt;
        const std::uint8_t c = queues_[side].front();
        queues_[side].pop_front();
        return c;
    }
    void drop(int side) {
        const std::lock_guard lock(mutex_);
        queues_[side].clear();
    }
    // False when nothing came: with faults that is a timeout, which comes
    // once the line is idle, that is when the other side waits with nothing
    // to read too, or has ended; a packet held back is let go then.
    bool await(int side) {
        std::unique_lock lock(mutex_);
        const int other = 1 - side;
        const auto idle = [&] {
            return faults_.any() && queues_[side].empty() &&
                   (gone_[other] || (waiting_[other] && queues_[other].empty()));
        };
        waiting_[side] = true;
        ready_.notify_all();
        const bool came = ready_.wait_for(lock, std::chrono::seconds(20), [&] {
            return !queues_[side].empty() || stuck_ || idle();
        });
        waiting_[side] = false;
        if (!came) {
            stuck_ = true;
            ready_.notify_all();
            return false;
        }
        if (!queues_[side].empty() || stuck_) return true;
        if (!held_[side].empty()) {
            release(side, held_[side]);
            held_[side].clear();
        }
        return false;
    }
    // The side has ended: it reads no more.
    void leave(int side) {
        const std::lock_guard lock(mutex_);
        gone_[side] = true;
        ready_.notify_all();
    }
    bool stuck() {
        const std::lock_guard lock(mutex_);
        return stuck_;
    }
    int faultsMade() {
        const std::lock_guard lock(mutex_);
        return faultsMade_;
    }

  private:
    void packetDone(int to) {
        std::vector<std::uint8_t> packet;
        packet.swap(forming_[to]);
        const double r = std::uniform_real_distribution<double>(0, 1)(random_[to]);
        const bool dropped = r < faults_.drop;
        const bool repeated = !dropped && r < faults_.drop + faults_.repeat;
        const bool reordered = !dropped && !repeated &&
                               r < faults_.drop + faults_.repeat + faults_.reorder &&
                               held_[to].empty();
        faultsMade_ += dropped || repeated || reordered;
        if (dropped) return;
        if (reordered) {
            held_[to] = packet;
            return;
        }
        release(to, packet);
        if (repeated) release(to, packet);
        if (!held_[to].empty()) {
            release(to, held_[to]);
            held_[to].clear();
        }
    }
    void release(int to, const std::vector<std::uint8_t>& packet) {
        queues_[to].insert(queues_[to].end(), packet.begin(), packet.end());
    }

    PacketFaults faults_;
    std::array<std::mt19937, 2> random_;
    std::array<std::optional<fault_relay::FaultInjector>, 2> bytes_;
    std::array<int, 2> byteFaults_{};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<std::deque<std::uint8_t>, 2> queues_;
    std::array<std::vector<std::uint8_t>, 2> forming_;
    std::array<std::vector<std::uint8_t>, 2> held_;
    std::array<bool, 2> waiting_{};
    std::array<bool, 2> gone_{};
    int faultsMade_ = 0;
    bool stuck_ = false;
};

// Even parity in bit 7, as the serial driver adds it for SET PARITY EVEN.
std::uint8_t withEvenParity(std::uint8_t c) {
    c &= 0x7F;
    return static_cast<std::uint8_t>(std::popcount(c) % 2 != 0 ? c | 0x80 : c);
}

class Side : public PacketLine, public PortSwitch, public PacketConsole {
  public:
    Side(Wire& wire, int side)
        : platform(host, platform::PlatformConfig{3, {}, makeDrive(dir)}),
          wire_(wire),
          side_(side) {}

    void flushInput() override { wire_.drop(side_); }
    bool writeChar(std::uint8_t c) override {
        const bool even = settings.currentPort().parity == platform::parityEven;
        wire_.put(1 - side_, even ? withEvenParity(c) : c);
        return true;
    }
    std::optional<std::uint8_t> readChar() override { return wire_.take(side_); }
    void start() override {}
    void stop() override {}
    std::optional<std::uint8_t> pollKey() override {
        return wire_.stuck() ? std::optional<std::uint8_t>(3) : std::nullopt;
    }
    // Nothing came: with a faulty line the whole timeout has passed.
    std::uint64_t waitForInput(int timeoutMs) override {
        const bool came = wire_.await(side_);
        return came || !wire_.faulty() ? 0 : static_cast<std::uint64_t>(std::max(timeoutMs, 1));
    }

    void setParityEven() {
        settings.currentPort().parity = platform::parityEven;
        settings.transfer.eightBitQuote = '&';  // as SET PARITY EVEN does
    }
    void setBlockCheck(std::uint8_t type) {
        settings.transfer.blockCheckSetting = settings.transfer.blockCheckInUse = type;
    }

    testing_support::TempDir dir;
    platform::MemoryHost host;
    platform::Platform platform;
    settings::SettingsRecord settings;
    TransferEngine engine{platform, settings, *this, *this, *this};
    SendMachine sender{engine};
    ReceiveMachine receiver{engine};

  private:
    static std::string makeDrive(const testing_support::TempDir& d) {
        d.mkdir("a");
        return d.at("a");
    }
    Wire& wire_;
    int side_;
};

struct Pair {
    Pair() = default;
    Pair(PacketFaults faults, unsigned seed) : wire(faults, seed) {}

    Wire wire;
    Side a{wire, 0};  // sends
    Side b{wire, 1};  // receives

    // Sends the files of drive A that match `name11` from a to b.
    void transfer(std::string_view name11, bool wildcard) {
        platform::Fcb spec;
        std::copy(name11.begin(), name11.end(), spec.name.begin());
        bool received = false;
        std::thread receiving([&] {
            received = b.receiver.receiveFiles();
            wire.leave(1);
        });
        const bool sent = a.sender.sendFiles(spec, wildcard, {});
        wire.leave(0);
        receiving.join();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(received);
        EXPECT_FALSE(wire.stuck());
        EXPECT_EQ(b.engine.layer.transferState, TransferState::complete) << [&] {
            std::string d = "DIAG\n";
            for (int r = 0; r < 25; ++r)
                d +=
                    a.platform.screen().rowText(r) + " || " + b.platform.screen().rowText(r) + "\n";
            return d;
        }();
        // The receiver ends once it has answered the break; when a faulty
        // line loses that answer, the sender's break goes unanswered.
        if (!wire.faulty() || b.engine.layer.transferState != TransferState::complete) {
            EXPECT_EQ(a.engine.layer.transferState, TransferState::complete);
        }
    }
};

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), run(1, 300), kind(0, 7);
    std::string s;
    while (s.size() < size) {
        const auto b = static_cast<char>(byte(rng));
        // Mostly single bytes, now and then a run, to reach the repeat counts.
        s.append(kind(rng) == 0 ? static_cast<std::size_t>(run(rng)) : 1, b);
    }
    s.resize(size);
    return s;
}

TEST(MachinePair, FilesOfEveryEdgeSizeArriveWhole) {
    Pair p;
    const std::size_t sizes[] = {0, 1, 127, 128, 129, 255, 256, 257};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        p.a.dir.write("a/F" + std::to_string(i) + ".BIN", randomBytes(sizes[i], 7 + i));
    p.transfer("F???????BIN", true);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::string name = "a/f" + std::to_string(i) + ".bin";
        EXPECT_EQ(p.b.dir.read(name), p.a.dir.read("a/F" + std::to_string(i) + ".BIN"));
    }
    // The break is the one packet the receiver does not count.
    EXPECT_EQ(p.b.engine.counters.packetCount + 1, p.a.engine.counters.packetCount);
}

TEST(MachinePair, BinaryDataSurvivesEveryPrefixCombination) {
    constexpr std::size_t size = 300 * 1024 + 17;
    const std::string content = randomBytes(size, 20240611);
    for (const bool parity : {false, true}) {
        for (const bool repeat : {true, false}) {
            for (std::uint8_t check = 1; check <= 3; ++check) {
                SCOPED_TRACE(std::string(parity ? "parity even" : "no parity") +
                             (repeat ? ", repeat counts" : ", no repeat counts") + ", check " +
                             std::to_string(check));
                Pair p;
                p.a.dir.write("a/DATA.BIN", content);
                for (Side* s : {&p.a, &p.b}) {
                    if (parity) s->setParityEven();
                    s->setBlockCheck(check);
                }
                if (!repeat) p.a.settings.transfer.repeatPrefix = 0;
                p.transfer("DATA    BIN", false);
                EXPECT_EQ(p.b.settings.transfer.eightBitQuote, parity ? '&' : 'Y');
                EXPECT_EQ(p.b.settings.transfer.repeatPrefix, repeat ? '~' : 0);
                EXPECT_EQ(p.a.settings.transfer.blockCheckInUse, check);
                // Two copies carry the 32-bit CRC in place of type 3, both sides.
                EXPECT_EQ(p.a.settings.transfer.longCheck, check == 3);
                EXPECT_EQ(p.b.settings.transfer.longCheck, check == 3);
                EXPECT_TRUE(p.b.dir.read("a/data.bin") == content) << "the received file differs";
            }
        }
    }
}

// The window, with long packets and without, through each fault and all of
// them: the files arrive whole, numbered across the 64-number wrap many
// times over, with both sides complete.
TEST(MachinePair, TheWindowCarriesFilesThroughLostRepeatedAndReorderedPackets) {
    const std::string big = randomBytes(200 * 1024 + 5, 99);
    const std::string small = randomBytes(3000, 98);
    const struct {
        std::string_view name;
        PacketFaults faults;
        std::uint16_t longLength;  // 94: no long packets
    } cases[] = {
        {"lost", {.drop = 0.05}, 4096},
        {"repeated", {.repeat = 0.1}, 4096},
        {"reordered", {.reorder = 0.1}, 4096},
        {"all three, long packets", {0.04, 0.04, 0.04}, 2000},
        {"all three, plain packets", {0.04, 0.04, 0.04}, 94},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p(c.faults, 7);
        for (Side* s : {&p.a, &p.b}) {
            s->settings.timer = 1;
            s->settings.transfer.receiveLongLength = c.longLength;
            s->setBlockCheck(3);
        }
        p.a.dir.write("a/BIG.BIN", big);
        p.a.dir.write("a/SMALL.BIN", small);
        p.transfer("????????BIN", true);
        EXPECT_EQ(p.a.settings.transfer.windowSize, 31);
        EXPECT_EQ(p.b.settings.transfer.longPacketLength, c.longLength > 94 ? c.longLength : 0);
        EXPECT_TRUE(p.b.dir.read("a/big.bin") == big) << "the received file differs";
        EXPECT_TRUE(p.b.dir.read("a/small.bin") == small) << "the received file differs";
        EXPECT_GT(p.wire.faultsMade(), 0);
        EXPECT_GT(p.a.engine.counters.retryCount, 0);
    }
}

// One byte in a hundred dropped, damaged or doubled, one packet in a
// hundred lost and one repeated, both ways from the first byte: the file
// arrives. These seeds once failed: a packet sent again that the receiver
// kept failing to read ran out of the receiver's tries while copies of
// packets it had came in, and a damaged packet whose type read S (checked
// with one character only) ended the transfer without a word.
TEST(MachinePair, TheWindowCarriesAFileThroughOneByteInAHundredDamaged) {
    const std::string content = randomBytes(150 * 1024, 5);
    for (const unsigned seed : {10u, 54u, 56u, 60u, 62u}) {
        SCOPED_TRACE(seed);
        Pair p({.drop = 0.01, .repeat = 0.01, .byteRate = 0.01}, seed);
        for (Side* s : {&p.a, &p.b}) {
            s->settings.timer = 1;
            s->setBlockCheck(3);
        }
        p.a.dir.write("a/DATA.BIN", content);
        p.transfer("DATA    BIN", false);
        EXPECT_EQ(p.a.settings.transfer.windowSize, 31);
        EXPECT_TRUE(p.b.dir.read("a/data.bin") == content) << "the received file differs";
        EXPECT_GT(p.wire.faultsMade(), 100);
    }
}

}  // namespace
}  // namespace protocol

