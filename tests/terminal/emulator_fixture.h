// An emulator on the in-memory platform: host bytes in; the screen, the
// console bytes, the printer and what went to the port and the capture file out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "terminal/emulator.h"
#include "terminal/terminal_seam.h"

namespace terminal {

class RecordingSeam final : public TerminalSeam {
  public:
    void sendToPort(std::uint8_t ch) override { sent += static_cast<char>(ch); }
    void capture(std::uint8_t ch) override { captured += static_cast<char>(ch); }

    std::string sent;
    std::string captured;
};

struct EmulatorFixture {
    explicit EmulatorFixture(std::uint8_t flags = flagAlwaysSet | flagModeLineOff,
                             std::uint8_t characterSet = settings::characterSetCp437) {
        platform.setPrinterSink([this](std::uint8_t c) { printed += static_cast<char>(c); });
        TerminalParams params;
        params.flags = flags;
        params.speed = 8;  // 1200
        params.characterSet = characterSet;
        emulator.setTerminal(params);
    }

    void host(std::string_view bytes) {
        for (const char c : bytes) emulator.hostChar(static_cast<std::uint8_t>(c));
    }
    [[nodiscard]] platform::Position cursor() const { return platform.videoReadCursor(); }
    [[nodiscard]] std::string row(int r) const { return platform.screen().rowText(r); }
    [[nodiscard]] platform::Cell cell(int r, int c) const { return platform.screen().at(r, c); }
    // Writes "r0" to "r23" at the start of the host's rows.
    void labelRows() {
        for (int r = 0; r <= lastHostRow; ++r)
            host("\x1b[" + std::to_string(r + 1) + ";1Hr" + std::to_string(r));
    }

    platform::MemoryHost memoryHost;
    platform::Platform platform{memoryHost, {}};
    std::string printed;  // what went to the printer
    RecordingSeam seam;
    Emulator emulator{platform, seam};
};

}  // namespace terminal
