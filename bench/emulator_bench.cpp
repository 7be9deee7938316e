// Throughput of the VT102 emulator on a few megabytes of host output of the
// kinds a session sees: plain text, colours, cursor addressing and erases,
// scrolling inside a region, and all of them mixed. The output is generated
// from a fixed seed, so every run measures the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/platform.h"
#include "terminal/emulator.h"
#include "terminal/terminal_seam.h"

namespace {

constexpr std::size_t outputSize = 4u << 20;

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

class Generator {
  public:
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    void word(std::string& out) {
        const std::uint32_t length = 1 + next(9);
        for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>('a' + next(26));
    }
    void line(std::string& out) {
        const std::size_t start = out.size();
        while (out.size() - start < 60 + next(18)) {
            word(out);
            out += ' ';
        }
        out += "\r\n";
    }
    void number(std::string& out, std::uint32_t from, std::uint32_t to) {
        out += std::to_string(from + next(to - from + 1));
    }

  private:
    std::uint32_t state_ = 20240601u;
};

void textChunk(Generator& g, std::string& out) {
    g.line(out);
}

void colourChunk(Generator& g, std::string& out) {
    for (int i = 0; i < 8; ++i) {
        out += "\x1b[";
        out += g.next(2) == 0 ? "0;" : "1;";
        g.number(out, 30, 37);
        out += 'm';
        g.word(out);
        out += "\x1b[0m ";
    }
    out += "\r\n";
}

void cursorChunk(Generator& g, std::string& out) {
    out += "\x1b[";
    g.number(out, 1, 24);
    out += ';';
    g.number(out, 1, 70);
    out += 'H';
    g.word(out);
    switch (g.next(4)) {
        case 0:
            out += "\x1b[K";
            break;
        case 1:
            out += "\x1b[2A";
            break;
        case 2:
            out += "\x1b[B\x1b[3D";
            break;
        default:
            out += "\x1b[5C";
            break;
    }
}

void scrollChunk(Generator& g, std::string& out) {
    out += "\x1b[2;20r\x1b[20;1H";
    for (int i = 0; i < 4; ++i) g.line(out);
    out += "\x1b[2;1H\x1bM\x1bM\x1b[r\x1b[24;1H\n";
}

using Chunk = void (*)(Generator&, std::string&);
constexpr Chunk chunks[] = {textChunk, colourChunk, cursorChunk, scrollChunk};

enum Kind { text, colour, cursor, scroll, mixed };

// One kind of chunk only, or a mix of all.
std::string hostOutput(Kind kind) {
    Generator g;
    std::string out;
    out.reserve(outputSize + 1024);
    while (out.size() < outputSize) {
        const Chunk chunk = kind == mixed ? chunks[g.next(4)] : chunks[kind];
        chunk(g, out);
    }
    return out;
}

void emulatorThroughput(benchmark::State& state, Kind kind) {
    const std::string output = hostOutput(kind);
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

BENCHMARK_CAPTURE(emulatorThroughput, text, text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, colour, colour)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, cursor, cursor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, scroll, scroll)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulatorThroughput, mixed, mixed)->Unit(benchmark::kMillisecond);

}  // namespace
