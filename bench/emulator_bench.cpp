// Throughput of the VT102 emulator on a few megabytes of host output of the
// kinds a session sees: plain text, colours, cursor addressing and erases,
// scrolling inside a region, and all of them mixed (host_output.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/platform.h"
#include "terminal/emulator.h"
#include "terminal/terminal_seam.h"
#include "host_output.h"

namespace {

// A host that shows nothing and never waits: only the emulator, the console
// and the screen buffer are measured.
class NullHost final : public platform::Host {
  public:
    std::optional<platform::KeyEvent> takeKey() override { return std::nullopt; }
    std::optional<platform::KeyEvent> peekKey() override { return std::nullopt; }
    bool inputEnded() override { return true; }
    void waitForKey(const platform::ScreenBuffer&, int) override {}
    void present(const platform::ScreenBuffer&) override {}
    void consoleOutput(std::uint8_t) override {}
    void bell() override {}
    bool suspend() override { return true; }
    void resume() override {}
    std::uint64_t monotonicMs() override { return 0; }
    void sleepMs(int) override {}
    platform::TimeOfDay timeOfDay() override { return {}; }
};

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
