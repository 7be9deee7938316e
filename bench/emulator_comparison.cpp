// The emulator beside a reference terminal emulator (reference_terminal.h)
// on the same few megabytes of host output of each kind (host_output.h), in
// one run: the throughput of each and the ratio of their times. Without a
// reference only ours is measured.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host_output.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "reference_terminal.h"
#include "null_host.h"
#include "terminal/emulator.h"
#include "terminal/terminal_seam.h"

namespace {

constexpr int passes = 5;

using bench::NullHost;

class CountingSeam final : public terminal::TerminalSeam {
  public:
    void sendToPort(std::uint8_t ch) override { sent += ch; }
    void capture(std::uint8_t ch) override { captured += ch; }
    unsigned sent = 0;
    unsigned captured = 0;
};

// Seconds for one pass of the emulator over `bytes`, the best of `passes`,
// each on a fresh platform and emulator.
double ourSeconds(std::string_view bytes) {
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        NullHost host;
        platform::Platform platform(host, {});
        CountingSeam seam;
        terminal::Emulator emulator(platform, seam);
        terminal::TerminalParams params;
        params.flags |= terminal::flagModeLineOff;
        emulator.setTerminal(params);
        const auto start = std::chrono::steady_clock::now();
        for (const char c : bytes) emulator.hostChar(static_cast<std::uint8_t>(c));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = pass == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

double megabytesPerSecond(std::size_t bytes, double seconds) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
}

}  // namespace

int main() {
    constexpr std::pair<const char*, bench::Kind> kinds[] = {
        {"text", bench::text},     {"colour", bench::colour}, {"cursor", bench::cursor},
        {"scroll", bench::scroll}, {"mixed", bench::mixed},
    };
    const std::string_view reference = bench::referenceName();
    std::printf("emulator throughput, best of %d passes over %zu bytes of each kind\n", passes,
                bench::outputSize);
    if (reference.empty()) {
        std::printf("(no reference emulator built in: the comparison is skipped)\n");
        std::printf("%-8s %12s\n", "kind", "ours MB/s");
    } else {
        std::printf("%-8s %12s %12s %22s\n", "kind", "ours MB/s", "libvterm MB/s",
                    "time ours / libvterm");
    }
    for (const auto& [name, kind] : kinds) {
        const std::string bytes = bench::hostOutput(kind);
        const double ours = ourSeconds(bytes);
        const std::optional<double> theirs = bench::referenceSeconds(bytes, passes);
        if (!theirs) {
            std::printf("%-8s %12.1f\n", name, megabytesPerSecond(bytes.size(), ours));
            continue;
        }
        std::printf("%-8s %12.1f %12.1f %22.2f\n", name, megabytesPerSecond(bytes.size(), ours),
                    megabytesPerSecond(bytes.size(), *theirs), ours / *theirs);
    }
    return 0;
}
