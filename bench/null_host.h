// A host that shows nothing and never waits, for the emulator benchmarks:
// only the emulator, the console and the screen buffer are measured.
#pragma once

#include <optional>

#include "platform/host.h"

namespace bench {

class NullHost final : public platform::Host {
  public:
    std::optional<platform::KeyEvent> takeKey() override { return std::nullopt; }
    std::optional<platform::KeyEvent> peekKey() override { return std::nullopt; }
    bool inputEnded() override { return true; }
    void waitForKey(const platform::ScreenBuffer&, int) override {}
    void present(const platform::ScreenBuffer&) override {}
    void consoleOutput(std::uint8_t) override {}
    void bell() override {}
    bool suspend() override { return false; }
    void resume() override {}
    std::uint64_t monotonicMs() override { return 0; }
    void sleepMs(int) override {}
    platform::TimeOfDay timeOfDay() override { return {}; }
};

}  // namespace bench
