// Two whole Programs in one process, each on its own thread, joined by a
// memory line: the near one SENDs a random file of N megabytes (default 8),
// the far one RECEIVEs it. Beside it, in the same run, the same bytes pushed
// raw from one end of a fresh memory line pair to the other, through the
// same LineDevice calls the UART makes, without the protocol: the most the
// line itself carries. Reported for each: bytes of the file per second and
// CPU seconds per megabyte (the whole process, so both sides together), and
// the ratio of the two.
//
//   tolvex_transfer_inprocess_bench [MEGABYTES]
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <span>
#include <string>

#include "platform/line_device.h"
#include "platform/memory_line.h"
#include "support/live_host.h"

namespace {

using namespace std::chrono_literals;

constexpr int defaultMegabytes = 8;
constexpr std::size_t megabyte = 1 << 20;
// Far beyond any transfer that works: a transfer this slow has stuck.
constexpr auto transferBound = 600s;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string randomBytes(std::size_t n) {
    std::mt19937 generator(1);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct Measured {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

// Counts what arrives, and lets a sender wait until something more has.
class CountingReceiver final : public platform::LineReceiver {
  public:
    std::size_t awaitRoom() override { return platform::memoryLineCapacity; }
    std::size_t lineReceived(std::span<const std::uint8_t> bytes) override {
        {
            std::lock_guard lock(m_);
            received_ += bytes.size();
        }
        changed_.notify_all();
        return bytes.size();
    }
    void lineHungUp() override {}

    std::size_t received() {
        std::lock_guard lock(m_);
        return received_;
    }
    // Until more than `seen` bytes have arrived, or `limit` has passed.
    void awaitMoreThan(std::size_t seen, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        changed_.wait_for(lock, limit, [&] { return received_ > seen; });
    }

  private:
    std::mutex m_;
    std::condition_variable changed_;
    std::size_t received_ = 0;
};

// The raw line: the sender sends what the line takes and, while it is full,
// waits for the receiver to take something (no spinning).
Measured rawPush(const std::string& content) {
    CountingReceiver receiver;  // first: it outlives the far end's delivery thread
    auto [near, far] = platform::makeMemoryLinePair();
    far->startReceiving(receiver);
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::size_t sent = 0;
    const auto deadline = start + transferBound;
    while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const std::size_t seen = receiver.received();
        const std::size_t n = near->sendSome(bytes.subspan(sent));
        sent += n;
        if (n == 0) receiver.awaitMoreThan(seen, 10ms);
    }
    while (receiver.received() < sent && std::chrono::steady_clock::now() < deadline)
        receiver.awaitMoreThan(receiver.received(), 10ms);
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpuSeconds() - cpuStart;
    m.ok = receiver.received() == bytes.size();
    return m;
}

// The protocol: SEND and RECEIVE typed on two Programs, from their start
// until both have ended.
Measured programTransfer(const std::string& content, std::uint16_t& packets,
                         std::uint16_t& retries) {
    testing_support::LivePair pair;
    pair.near.drive.write("random.bin", content);
    pair.far.host.type("set timer on\rreceive\r");
    pair.near.host.type("set timer on\rsend random.bin\r");
    pair.far.host.endInput();
    pair.near.host.endInput();

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    pair.far.start();
    pair.near.start();
    Measured m;
    const bool ended = pair.waitForEnd(transferBound);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpuSeconds() - cpuStart;
    m.ok = ended && pair.far.drive.read("random.bin") == content;
    if (ended) {
        packets = pair.near.program.transfers().engine().counters.packetCount;
        retries = pair.near.program.transfers().engine().counters.retryCount;
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : defaultMegabytes;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: %s [MEGABYTES]\n", argv[0]);
        return 2;
    }
    const std::string content = randomBytes(static_cast<std::size_t>(megabytes) * megabyte);
    const double mb = static_cast<double>(content.size()) / megabyte;

    const Measured raw = rawPush(content);
    std::uint16_t packets = 0;
    std::uint16_t retries = 0;
    const Measured transfer = programTransfer(content, packets, retries);

    const double rawRate = static_cast<double>(content.size()) / raw.seconds;
    const double transferRate = static_cast<double>(content.size()) / transfer.seconds;
    std::printf("== %d MB of random bytes in one process over a memory line\n", megabytes);
    std::printf("%-28s %14s %12s %10s\n", "", "bytes/s", "CPU s/MB", "arrived");
    std::printf("%-28s %14.0f %12.4f %10s\n", "raw bytes, no protocol", rawRate, raw.cpu / mb,
                raw.ok ? "yes" : "NO");
    std::printf("%-28s %14.0f %12.4f %10s\n", "SEND to RECEIVE, 2 Programs", transferRate,
                transfer.cpu / mb, transfer.ok ? "yes" : "NO");
    std::printf("%-28s %14.4f %12.2f\n", "ratio transfer / raw", transferRate / rawRate,
                transfer.cpu / raw.cpu);
    // The counters are 16 bits wide: a large file's packet count wraps.
    std::printf("packets (mod 65536) %u, retries %u\n", static_cast<unsigned>(packets),
                static_cast<unsigned>(retries));
    return raw.ok && transfer.ok ? 0 : 1;
}
