// The host of the tests: keys come from a queue the test fills, console
// output is recorded, the clock only moves when the program waits, and
// nothing ever blocks. Once the queue is empty the input has ended, as at
// the end of a script in stream mode.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace platform {

class MemoryHost final : public Host {
public:
    // Each byte becomes one key, as in stream mode.
    void typeText(std::string_view bytes);
    void typeKey(KeyEvent key) { keys_.push_back(key); }

    // Everything written to the DOS console so far, and a way to start afresh.
    [[nodiscard]] const std::string& consoleText() const { return console_; }
    void clearConsoleText() { console_.clear(); }
    [[nodiscard]] int bells() const { return bells_; }
    [[nodiscard]] int presents() const { return presents_; }
    void advanceClock(std::uint64_t ms) { nowMs_ += ms; }
    // How often the terminal was handed to a program and taken back.
    [[nodiscard]] int suspends() const { return suspends_; }
    [[nodiscard]] int resumes() const { return resumes_; }

    std::optional<KeyEvent> takeKey() override;
    std::optional<KeyEvent> peekKey() override;
    bool inputEnded() override { return keys_.empty(); }
    void waitForKey(const ScreenBuffer& screen, int timeoutMs) override;
    void present(const ScreenBuffer&) override { ++presents_; }
    void consoleOutput(std::uint8_t ch) override { console_ += static_cast<char>(ch); }
    void bell() override { ++bells_; }
    // There is no terminal: a program run gets an empty standard input.
    bool suspend() override {
        ++suspends_;
        return false;
    }
    void resume() override { ++resumes_; }
    std::uint64_t monotonicMs() override { return nowMs_; }
    void sleepMs(int ms) override;
    TimeOfDay timeOfDay() override;

private:
    std::deque<KeyEvent> keys_;
    std::string console_;
    std::uint64_t nowMs_ = 0;
    int bells_ = 0;
    int presents_ = 0;
    int suspends_ = 0;
    int resumes_ = 0;
};

}  // namespace platform
