// The host on Linux: the user's terminal, or pipes and files in stream mode.
//
// Terminal mode (standard input and output both terminals): the terminal is in
// raw mode while the host lives; present() and waitForKey() draw the screen
// buffer's changes in one write; keys come through the KeyDecoder; the console
// bytes are not written (the screen shows them). A terminal smaller than
// 80 x 25 shows a one-line message instead of the screen until it grows.
//
// Stream mode (anything else): each input byte is a key (streamKey), console
// bytes go to standard output (80h-FFh as UTF-8), the screen is not drawn.
//
// In both modes the host waits in one poll() on standard input, the signal
// wake pipe and any descriptors watched for the serial lines, for no longer
// than the caller's timeout or the lone-ESC delay. End of input, a hang-up or
// a termination signal (SIGTERM, SIGHUP, SIGINT) ends the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/host.h"
#include "platform/key_decoder.h"
#include "platform/renderer.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_mode.h"

namespace platform {

// The descriptors the host watches for the serial lines, asked anew before
// every poll, and what reads them whenever a wait or a poll of the host finds
// one readable or hung up: what the serial port's receive interrupt was. It
// must read what is there (or stop offering the descriptor), or the host
// wakes for it again at once.
class ReadyHandler {
public:
    // The descriptors to watch for input now, into `into`; returns how many.
    virtual std::size_t descriptorsToWatch(std::span<int> into) = 0;
    virtual void descriptorReady(int fd) = 0;

protected:
    ~ReadyHandler() = default;
};

class LinuxHost final : public Host {
public:
    static constexpr std::size_t maxWatched = 4;
    static constexpr std::size_t keyQueueCapacity = 64;
    // Console bytes are written when the program waits, or when this many are held.
    static constexpr std::size_t consoleBufferSize = 4096;
    static constexpr int consoleHoldMs = 20;

    // The host on `inFd` and `outFd` (the standard descriptors, normally):
    // terminal mode when both are terminals, stream mode otherwise. Installs
    // the signal handlers (see SignalWatch) and in terminal mode enters raw
    // mode. Returns null with `error` set when that fails; nothing is changed
    // then. One host per process, as the signals are the process's.
    //
    // Console::none is for a program whose standard input and output are its
    // serial line: the host then never touches `inFd` and `outFd` (stream
    // mode, the input ended from the start, console bytes and the bell
    // discarded, the screen never drawn).
    enum class Console : std::uint8_t { standard, none };
    static std::unique_ptr<LinuxHost> create(int inFd, int outFd, std::string& error,
                                             Console console = Console::standard);

    // Writes the console bytes still held, restores the terminal and the
    // signal dispositions. The screen is not drawn again.
    ~LinuxHost() override;

    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    [[nodiscard]] bool terminalMode() const { return terminal_; }
    // The termination signal that ended the input, or 0. After destroying the
    // host, main re-raises it with raiseWithDefaultAction().
    [[nodiscard]] int terminationSignal() const { return endedBySignal_; }

    // From now on the host also waits on what `lines` offers (at most
    // maxWatched descriptors); `lines` is called whenever one is readable or
    // hung up, and a waitForKey() under way then returns (the caller looks
    // at what arrived). Null: no lines are watched.
    void watchLines(ReadyHandler* lines) { lines_ = lines; }

    // Host. Beyond its contract:
    // - takeKey(), peekKey() and inputEnded() first read what input is there
    //   without waiting, and flush a lone ESC whose delay has passed;
    // - after a termination signal the keys not yet taken are dropped, so
    //   that the program ends before running what was typed ahead;
    // - waitForKey() also returns when a watched descriptor was handled, and
    //   redraws the whole screen after SIGWINCH;
    // - consoleOutput() holds stream-mode bytes until present(), a wait that
    //   lasts consoleHoldMs, a sleep, destruction, or consoleBufferSize of them;
    // - bell() writes BEL to the terminal; in stream mode it does nothing, as
    //   the BEL bytes the program writes to the console go out already;
    // - suspend() restores the terminal as TerminalMode::restore() does
    //   (cooked mode, the normal screen); resume() enters raw mode and the
    //   alternate screen again and forgets what was drawn, so the next draw
    //   is a full one. A terminal that cannot be entered again has hung up:
    //   the input ends.
    std::optional<KeyEvent> takeKey() override;
    std::optional<KeyEvent> peekKey() override;
    bool inputEnded() override;
    bool endRequested() override;
    void waitForKey(const ScreenBuffer& screen, int timeoutMs) override;
    // Waits as waitForKey, but not ended by an ended input: only by a key, a
    // watched descriptor handled, a termination signal, the timeout, or the
    // input ending during this wait.
    void waitForKeyOrLine(const ScreenBuffer& screen, int timeoutMs) override;
    void present(const ScreenBuffer& screen) override;
    void consoleOutput(std::uint8_t ch) override;
    void bell() override;
    bool suspend() override;
    void resume() override;
    std::uint64_t monotonicMs() override;
    void sleepMs(int ms) override;
    TimeOfDay timeOfDay() override;

private:
    LinuxHost(int inFd, int outFd, bool terminal, bool console);
    void waitUntil(const ScreenBuffer& screen, int timeoutMs, bool endedInputEnds);

    // A fixed ring of decoded keys. Input is read only while there is room
    // for what one byte can decode to, so no key is ever dropped.
    class KeyQueue {
    public:
        [[nodiscard]] bool empty() const { return count_ == 0; }
        [[nodiscard]] std::size_t room() const { return keys_.size() - count_; }
        [[nodiscard]] KeyEvent front() const { return keys_[head_]; }
        void push(KeyEvent key);
        void pop();
        void clear() { count_ = 0; }

    private:
        std::array<KeyEvent, keyQueueCapacity> keys_{};
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };

    void service(int timeoutMs);
    void readInput(short revents);
    void decodeInput();
    void flushEscapeIfDue();
    void noteTermination();
    void noteStop();
    [[nodiscard]] bool inputOver() const;
    [[nodiscard]] bool keyOrEnd() const;
    [[nodiscard]] int escapeWaitMs();
    bool noteResize();
    void draw(const ScreenBuffer& screen);
    void flushConsole();
    void send(const std::string& bytes);

    int inFd_;
    int outFd_;
    bool terminal_;
    bool consoleUsed_;  // false: Console::none
    SignalWatch signals_;  // before tty_: the terminal is restored while the handlers still run
    TerminalMode tty_;
    KeyDecoder decoder_;
    KeyQueue keys_;
    std::array<std::uint8_t, 256> input_{};
    std::size_t inputPos_ = 0;
    std::size_t inputLength_ = 0;
    bool inputEof_ = false;
    int endedBySignal_ = 0;
    std::uint64_t escapeDeadline_ = 0;
    ReadyHandler* lines_ = nullptr;
    bool watchedWasReady_ = false;
    bool justWoken_ = false;  // the last poll waited and found something

    DrawnScreen drawn_;
    int columns_ = screenColumns;
    int rows_ = screenRows;
    bool tooSmallShown_ = false;
    bool redrawDue_ = false;  // the terminal was left while the process stopped
    std::string out_;      // one present()'s bytes
    std::string console_;  // stream-mode console bytes not yet written
    bool outputFailed_ = false;
    std::uint64_t lastMonotonic_ = 0;
};

}  // namespace platform
