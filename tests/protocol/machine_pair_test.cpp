// A sender and a receiver, each on its own in-memory platform, joined by an
// in-memory line and running at the same time: files of every size and
// every prefix combination must arrive byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "protocol/receive_machine.h"
#include "protocol/send_machine.h"
#include "protocol/transfer_engine.h"
#include "support/temp_dir.h"

namespace protocol {
namespace {

// Two queues, one per direction. A side that waits blocks until a
// character comes its way; when neither side can go on, the line is stuck
// and both sides see Ctrl-C, so a broken exchange fails instead of hanging.
class Wire {
  public:
    void put(int to, std::uint8_t c) {
        const std::lock_guard lock(mutex_);
        queues_[to].push_back(c);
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
    void await(int side) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !queues_[side].empty() || stuck_; })) {
            stuck_ = true;
            ready_.notify_all();
        }
    }
    bool stuck() {
        const std::lock_guard lock(mutex_);
        return stuck_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<std::deque<std::uint8_t>, 2> queues_;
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
    std::uint64_t waitForInput(int) override {
        wire_.await(side_);
        return 0;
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
    Wire wire;
    Side a{wire, 0};  // sends
    Side b{wire, 1};  // receives

    // Sends the files of drive A that match `name11` from a to b.
    void transfer(std::string_view name11, bool wildcard) {
        platform::Fcb spec;
        std::copy(name11.begin(), name11.end(), spec.name.begin());
        bool received = false;
        std::thread receiving([&] { received = b.receiver.receiveFiles(); });
        const bool sent = a.sender.sendFiles(spec, wildcard, {});
        receiving.join();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(received);
        EXPECT_FALSE(wire.stuck());
        EXPECT_EQ(a.engine.layer.transferState, TransferState::complete);
        EXPECT_EQ(b.engine.layer.transferState, TransferState::complete);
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
                EXPECT_TRUE(p.b.dir.read("a/data.bin") == content) << "the received file differs";
            }
        }
    }
}

}  // namespace
}  // namespace protocol
