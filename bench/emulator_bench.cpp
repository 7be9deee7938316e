// Throughput of the VT102 emulator on a few megabytes of host output of the
// kinds a session sees: plain text, colours, cursor addressing and erases,
// scrolling inside a region, and all of them mixed (host_output.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/platform.h"
#include "null_host.h"
#include "terminal/emulator.h"
#include "terminal/terminal_seam.h"
#include "host_output.h"

namespace {

using bench::NullHost;

class NullSeam final : public terminal::TerminalSeam {
  public:
    void sendToPort(std::uint8_t ch) override { benchmark::DoNotOptimize(ch); }
    void capture(std::uint8_t ch) override { benchmark::DoNotOptimize(ch); }
};

void emulatorThroughput(benchmark::State& state, bench::Kind kind) {
    const std::string output = bench::hostOutput(kind);
    NullHost host;
    platform::Platform platform(host, {});
    NullSeam seam;
    terminal::Emulator emulator(platform, seam);
    terminal::TerminalParams params;
    params.flags |= terminal::flagLogging;  // a logged session: the capture call is on the path
    emulator.setTerminal(params);
    for (auto _ : state) {
        for (const char c : output) emulator.hostChar(static_cast<std::uint8_t>(c));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

BENCHMARK_CAPTURE(emulatorThroughput, text, bench::text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, colour, bench::colour)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, cursor, bench::cursor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, scroll, bench::scroll)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, mixed, bench::mixed)->Unit(benchmark::kMillisecond);

}  // namespace
