// Whole Programs that run at the same time, each on a thread of its own,
// joined by a memory line: LiveHost, the host they run on, and LiveProgram,
// one Program on one LiveHost with a fresh directory as drive A:.
//
// LiveHost is real where the memory host pretends: the clock is the steady
// clock, sleeps sleep, and a wait blocks in poll() on a pipe that typed keys
// write to and on the descriptor of the line it watches (the serial
// hardware's wake pipe), so a Program that waits uses no CPU and wakes when
// a key or a character comes. A test types keys from its own thread at any
// time, and waits until the console has shown a text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/program.h"
#include "platform/host.h"
#include "platform/line_device.h"
#include "platform/linux_host.h"
#include "platform/memory_line.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace testing_support {

class LiveHost final : public platform::Host {
  public:
    // Makes the key pipe; without one a wait looks for keys every few milliseconds.
    LiveHost();
    ~LiveHost() override;
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    // From any thread. Each byte becomes one key, as in stream mode; a wait
    // under way returns.
    void type(std::string_view text);
    // No key comes after those typed so far: once they are taken the input
    // has ended.
    void endInput();
    // As a termination signal: the keys not yet taken are dropped, the input
    // ends, and every wait returns at once (endRequested).
    void requestEnd();

    // Everything written to the console so far (a copy).
    [[nodiscard]] std::string consoleText() const;
    // Blocks until the console bytes from position `from` on hold `text`, or
    // until `timeout` has passed. Returns true when they do.
    [[nodiscard]] bool waitForConsole(std::string_view text, std::chrono::milliseconds timeout,
                                      std::size_t from = 0) const;

    // Before the program runs: the descriptor every wait also watches, and
    // the handler called when it is readable (it must read what is there).
    // A wait under way then returns, as LinuxHost::watchDescriptor says.
    // False, watching nothing, when `fd` is negative.
    bool watchLine(int fd, platform::ReadyHandler& handler);
    void unwatchLine();

    std::optional<platform::KeyEvent> takeKey() override;
    std::optional<platform::KeyEvent> peekKey() override;
    bool inputEnded() override;
    bool endRequested() override;
    void waitForKey(const platform::ScreenBuffer& screen, int timeoutMs) override;
    void waitForKeyOrLine(const platform::ScreenBuffer& screen, int timeoutMs) override;
    // The screen stays in the platform's buffer; a test reads it once the
    // program has ended.
    void present(const platform::ScreenBuffer&) override {}
    void consoleOutput(std::uint8_t ch) override;
    void bell() override {}
    // No terminal: a program run gets an empty standard input.
    bool suspend() override { return false; }
    void resume() override {}
    std::uint64_t monotonicMs() override;
    void sleepMs(int ms) override;
    // The time of day in UTC.
    platform::TimeOfDay timeOfDay() override;

  private:
    enum class EndedInput : std::uint8_t { endsWait, endsOnlyIfNew };
    void wait(int timeoutMs, EndedInput ended);
    [[nodiscard]] bool waitIsOver(EndedInput ended, bool endedBefore);
    void wakeWaiter();
    void drainKeyPipe();

    mutable std::mutex keysMutex_;
    std::deque<platform::KeyEvent> keys_;
    bool inputClosed_ = false;
    bool endRequested_ = false;
    int keyRead_ = -1;
    int keyWrite_ = -1;

    int lineFd_ = -1;  // the program's thread only
    platform::ReadyHandler* lineHandler_ = nullptr;

    mutable std::mutex consoleMutex_;
    mutable std::condition_variable consoleChanged_;
    mutable int consoleWaiters_ = 0;  // notified only while someone waits
    std::string console_;
};

// One Program on a LiveHost: drive A: is a fresh temporary directory and
// COM1 is joined to `line`. start() runs it on a thread of its own. A
// Program that has ended lets its line go, as the executable does when it
// exits, so the far side finds the line hung up.
class LiveProgram {
  public:
    explicit LiveProgram(std::unique_ptr<platform::LineDevice> line);
    // A program still running is ended as by a termination signal, and its
    // thread joined.
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    // Runs Program::run(commandTail) on the program's thread. Once only.
    void start(std::string commandTail = {});
    // Blocks until run() has returned, or `timeout` has passed. True when it
    // has: the thread is joined, and the screen, the settings and the
    // counters are the test's to read.
    [[nodiscard]] bool waitForEnd(std::chrono::milliseconds timeout);
    // run()'s result, for after waitForEnd(); -1 until run() has returned.
    [[nodiscard]] int exitStatus() const { return exitStatus_; }

    TempDir drive;
    LiveHost host;
    platform::Platform platform;
    core::Program program;

  private:
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool ended_ = false;
    int exitStatus_ = -1;
    std::thread thread_;  // last: started after everything it uses
};

// Two LivePrograms joined by a fresh memory line, `near` on one end and
// `far` on the other.
struct LivePair {
    LivePair() : LivePair(platform::makeMemoryLinePair()) {}

    // Waits for both programs to end, `timeout` for the two together. True
    // when both have.
    [[nodiscard]] bool waitForEnd(std::chrono::milliseconds timeout);

    LiveProgram near;
    LiveProgram far;

  private:
    using Ends =
        std::pair<std::unique_ptr<platform::LineDevice>, std::unique_ptr<platform::LineDevice>>;
    explicit LivePair(Ends ends) : near(std::move(ends.first)), far(std::move(ends.second)) {}
};

}  // namespace testing_support
