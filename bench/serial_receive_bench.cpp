// The serial driver's sustained receive rate over a pseudo-terminal pair at
// full speed: a writer thread pushes bytes into the master as fast as the
// kernel takes them; the slave is opened as the serial device of COM1, and
// the main line takes every byte out of the ring with portReadChar (in a
// second run a buffer at a time with portReadChars, in a third what waits in
// the ring as it lies there, with portPeekChars and portConsumeChars, as the
// packet reader does), waiting in poll() on the line when the ring is empty
// and reading it there, as the host's wait does.
// Side by side, in the same run, the same writer feeding a plain read() loop
// on the slave: the best any reader can do. Reported: bytes per second of
// each, their ratio to the plain loop, CPU seconds per megabyte, and bytes
// lost. The clock is read only when the ring is found empty, so that the
// loop measures the driver rather than the clock.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_devices.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"

namespace {

constexpr std::size_t totalBytes = 8 << 20;

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slavePath;
    PtyPair() {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) slavePath = name;
    }
    ~PtyPair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes 1-126 only: the driver drops NUL and DEL, and flow control is off.
void writeAll(int fd, std::size_t bytes) {
    std::vector<unsigned char> block(4096);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(1 + i % 126);
    std::size_t sent = 0;
    while (sent < bytes) {
        const ssize_t n = write(fd, block.data(), std::min(block.size(), bytes - sent));
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

struct Measured {
    double seconds = 0;
    double cpu = 0;
    std::size_t received = 0;
};

Measured rawRead() {
    PtyPair pty;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::thread writer(writeAll, pty.master, totalBytes);
    std::vector<unsigned char> buffer(4096);
    Measured m;
    while (m.received < totalBytes) {
        const ssize_t n = read(pty.slave, buffer.data(), buffer.size());
        if (n <= 0) break;
        m.received += static_cast<std::size_t>(n);
    }
    writer.join();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpuSeconds() - cpuStart;
    return m;
}

enum class Take { oneAtATime, buffer, inPlace };

// What the main line took, by the chosen way; 0 when the ring was empty.
std::size_t take(platform::SerialDriver& driver, Take how, std::vector<std::uint8_t>& buffer) {
    switch (how) {
        case Take::buffer:
            return driver.portReadChars(buffer);
        case Take::inPlace: {
            const std::size_t n = driver.portPeekChars().size();
            driver.portConsumeChars(n);
            return n;
        }
        case Take::oneAtATime:
            break;
    }
    return driver.portReadChar() ? 1 : 0;
}

Measured driverRead(Take how) {
    PtyPair pty;
    platform::MemoryHost host;
    platform::Platform platform(host, {});
    platform::LineSpec spec;
    spec.kind = platform::LineKind::device;
    spec.path = pty.slavePath;
    platform::LineOptions options;
    options.lockDirectory = "/nonexistent-lock-directory";
    platform::OpenedLine line = platform::openLine(spec, options);
    Measured m;
    if (!line.device) return m;
    platform.serialHardware().attach(1, std::move(line.device));
    std::array<platform::PortRecord, 2> ports{};
    ports[0].flowControl = 0;
    std::uint8_t portNumber = 1;
    platform::SerialDriver driver(platform, ports, portNumber);
    driver.portStart();

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::thread writer(writeAll, pty.master, totalBytes);
    std::vector<std::uint8_t> buffer(4096);
    auto lastProgress = std::chrono::steady_clock::now();
    std::size_t receivedThen = 0;
    while (m.received < totalBytes) {
        if (const std::size_t n = take(driver, how, buffer)) {
            m.received += n;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m.received != receivedThen) {
            receivedThen = m.received;
            lastProgress = now;
        } else if (now - lastProgress > std::chrono::seconds(2)) {
            break;  // bytes lost
        }
        (void)platform.serialHardware().serviceLines(10);  // the host's poll
    }
    writer.join();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpuSeconds() - cpuStart;
    driver.portStop();
    return m;
}

double rate(const Measured& m) {
    return static_cast<double>(m.received) / m.seconds;
}

void BM_SerialReceiveBesidePlainRead(benchmark::State& state) {
    Measured raw, driver, bulk, inPlace;
    for (auto _ : state) {
        raw = rawRead();
        driver = driverRead(Take::oneAtATime);
        bulk = driverRead(Take::buffer);
        inPlace = driverRead(Take::inPlace);
    }
    const double mb = static_cast<double>(totalBytes) / (1 << 20);
    state.counters["driver_bytes_per_s"] = rate(driver);
    state.counters["plain_read_bytes_per_s"] = rate(raw);
    state.counters["rate_ratio_driver_to_plain"] = rate(driver) / rate(raw);
    state.counters["driver_cpu_s_per_MB"] = driver.cpu / mb;
    state.counters["plain_cpu_s_per_MB"] = raw.cpu / mb;
    state.counters["bytes_lost"] = static_cast<double>(totalBytes - driver.received);
    state.counters["bulk_bytes_per_s"] = rate(bulk);
    state.counters["rate_ratio_bulk_to_plain"] = rate(bulk) / rate(raw);
    state.counters["bulk_cpu_s_per_MB"] = bulk.cpu / mb;
    state.counters["bulk_bytes_lost"] = static_cast<double>(totalBytes - bulk.received);
    state.counters["in_place_bytes_per_s"] = rate(inPlace);
    state.counters["rate_ratio_in_place_to_plain"] = rate(inPlace) / rate(raw);
    state.counters["in_place_cpu_s_per_MB"] = inPlace.cpu / mb;
    state.counters["in_place_bytes_lost"] = static_cast<double>(totalBytes - inPlace.received);
}
BENCHMARK(BM_SerialReceiveBesidePlainRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
