#include "platform/linux_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>

#include "platform/cp437.h"
#include "platform/renderer.h"

namespace platform {
namespace {

// -1 means no limit, as for poll().
int shortestWait(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

std::string tooSmallMessage(int columns, int rows) {
    return "\x1b[0m\x1b[H\x1b[2JTolvex-MS needs a terminal of at least " +
           std::to_string(screenColumns) + " x " + std::to_string(screenRows) + "; this one is " +
           std::to_string(columns) + " x " + std::to_string(rows);
}

}  // namespace

void LinuxHost::KeyQueue::push(KeyEvent key) {
    assert(room() > 0);
    if (room() == 0) return;
    keys_[(head_ + count_) % keys_.size()] = key;
    ++count_;
}

void LinuxHost::KeyQueue::pop() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % keys_.size();
    --count_;
}

// ---------------------------------------------------------------------------

std::unique_ptr<LinuxHost> LinuxHost::create(int inFd, int outFd, std::string& error, Console console) {
    const bool used = console == Console::standard;
    const bool terminal = used && isatty(inFd) == 1 && isatty(outFd) == 1;
    std::unique_ptr<LinuxHost> host(new LinuxHost(inFd, outFd, terminal, used));
    if (!host->signals_.install(error)) return nullptr;
    if (terminal) {
        if (!host->tty_.enter(inFd, outFd, error)) return nullptr;
        [[maybe_unused]] const bool known = terminalSize(outFd, host->columns_, host->rows_);
    }
    return host;
}

LinuxHost::LinuxHost(int inFd, int outFd, bool terminal, bool console)
    : inFd_(inFd), outFd_(outFd), terminal_(terminal), consoleUsed_(console), inputEof_(!console) {
    // Reserved once, so that drawing and console output do not allocate as they go.
    out_.reserve(32 * 1024);
    console_.reserve(consoleBufferSize + 8);
}

LinuxHost::~LinuxHost() { flushConsole(); }

// ---------------------------------------------------------------------------
// Input.

std::optional<KeyEvent> LinuxHost::takeKey() {
    service(0);
    if (keys_.empty()) return std::nullopt;
    const KeyEvent key = keys_.front();
    keys_.pop();
    return key;
}

std::optional<KeyEvent> LinuxHost::peekKey() {
    service(0);
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

bool LinuxHost::inputEnded() {
    service(0);
    return endedBySignal_ != 0 || (inputOver() && keys_.empty());
}

bool LinuxHost::endRequested() {
    noteTermination();
    return endedBySignal_ != 0;
}

void LinuxHost::waitForKey(const ScreenBuffer& screen, int timeoutMs) { waitUntil(screen, timeoutMs, true); }

void LinuxHost::waitForKeyOrLine(const ScreenBuffer& screen, int timeoutMs) {
    waitUntil(screen, timeoutMs, false);
}

// Stream-mode console bytes are held through a wait that ends soon (a packet's
// answer, a character in CONNECT): only a wait that lasts consoleHoldMs
// writes them, so that a transfer writes its progress to standard output a
// few times a second, not once a packet.
void LinuxHost::waitUntil(const ScreenBuffer& screen, int timeoutMs, bool endedInputEnds) {
    if (terminal_) present(screen);
    const std::uint64_t start = monotonicMs();
    watchedWasReady_ = false;
    // An input that ends now is news once (a terminal session in stream mode
    // ends with it); an input that had ended does not end later waits.
    const bool endedBefore = inputOver();
    decodeInput();
    const auto done = [&] {
        return endedInputEnds ? keyOrEnd()
                              : !keys_.empty() || endedBySignal_ != 0 || (!endedBefore && inputOver());
    };
    while (!done() && !watchedWasReady_) {
        if (terminal_ && noteResize()) draw(screen);
        int left = -1;
        if (timeoutMs >= 0) {
            const std::uint64_t spent = monotonicMs() - start;
            if (spent >= static_cast<std::uint64_t>(timeoutMs)) return;
            left = timeoutMs - static_cast<int>(spent);
        }
        const bool holding = !console_.empty();
        const int wait = shortestWait(left, escapeWaitMs());
        service(holding ? shortestWait(wait, consoleHoldMs) : wait);
        if (holding && !done() && !watchedWasReady_) flushConsole();
    }
}

// One poll of everything the host waits on, for at most `timeoutMs` (0: a
// look without waiting), and whatever it found done: signals noted, input
// read and decoded, watched descriptors handed to their handlers, a lone ESC
// flushed once its delay is over.
void LinuxHost::service(int timeoutMs) {
    decodeInput();
    flushEscapeIfDue();
    // A look right after a wait that returned with news finds nothing the
    // wait did not (a packet reader looks at the keyboard before each wait):
    // that one look makes no system call.
    if (timeoutMs == 0 && justWoken_) {
        justWoken_ = false;
        return;
    }
    std::array<pollfd, 2 + maxWatched> fds{};
    nfds_t count = 0;
    fds[count++] = pollfd{signals_.wakeFd(), POLLIN, 0};
    // Input is read only when what was read before is decoded and the queue
    // has room for it; a full queue leaves the bytes in the terminal.
    const bool wantInput = !inputEof_ && endedBySignal_ == 0 && inputPos_ == inputLength_ &&
                           keys_.room() >= DecodedKeys::capacity;
    const nfds_t inputIndex = count;
    if (wantInput) fds[count++] = pollfd{inFd_, POLLIN, 0};
    const nfds_t watchedIndex = count;
    if (lines_) {
        std::array<int, maxWatched> lineFds{};
        const std::size_t n = lines_->descriptorsToWatch(lineFds);
        for (std::size_t i = 0; i < n; ++i) fds[count++] = pollfd{lineFds[i], POLLIN, 0};
    }

    const int ready = poll(fds.data(), count, timeoutMs);
    justWoken_ = timeoutMs != 0 && ready > 0;
    if (ready < 0) {
        if (errno != EINTR) inputEof_ = true;  // cannot wait any more: end as a hang-up would
        return;
    }
    if (fds[0].revents) signals_.drainWake();
    noteTermination();
    noteStop();
    if (wantInput && fds[inputIndex].revents) readInput(fds[inputIndex].revents);
    for (nfds_t i = watchedIndex; i < count; ++i) {
        if (!fds[i].revents || !lines_) continue;
        watchedWasReady_ = true;
        lines_->descriptorReady(fds[i].fd);
    }
    decodeInput();
    flushEscapeIfDue();
}

void LinuxHost::readInput(short revents) {
    if (revents & POLLNVAL) {
        inputEof_ = true;
        return;
    }
    const ssize_t n = readSome(inFd_, input_.data(), input_.size());
    if (n > 0) {
        inputPos_ = 0;
        inputLength_ = static_cast<std::size_t>(n);
        return;
    }
    const bool nothingYet = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // End of file, EIO from a hung-up terminal, or a hang-up with nothing to read.
    if (!nothingYet || (revents & (POLLHUP | POLLERR))) inputEof_ = true;
}

void LinuxHost::decodeInput() {
    bool fed = false;
    while (inputPos_ < inputLength_ && keys_.room() >= DecodedKeys::capacity) {
        const std::uint8_t byte = input_[inputPos_++];
        if (terminal_) {
            for (const KeyEvent key : decoder_.feed(byte)) keys_.push(key);
        } else {
            keys_.push(streamKey(byte));
        }
        fed = true;
    }
    if (fed && decoder_.hasPartial()) escapeDeadline_ = monotonicMs() + escapeTimeoutMs;
}

void LinuxHost::flushEscapeIfDue() {
    if (!decoder_.hasPartial() || keys_.room() < DecodedKeys::capacity) return;
    // At the end of input nothing more can complete the sequence.
    const bool over = inputEof_ && inputPos_ == inputLength_;
    if (!over && monotonicMs() < escapeDeadline_) return;
    for (const KeyEvent key : decoder_.flush()) keys_.push(key);
}

void LinuxHost::noteTermination() {
    if (endedBySignal_ != 0) return;
    endedBySignal_ = signals_.terminationSignal();
    // The user asked to stop: keys typed before do not run first.
    if (endedBySignal_ != 0) keys_.clear();
}

// A stop asked for: the terminal as at exit while the process is stopped.
// Once it goes on, and after any stop (SIGCONT), raw mode again and the whole
// screen drawn at the next chance.
void LinuxHost::noteStop() {
    const bool stopAsked = signals_.takeStop();
    if (stopAsked) {
        flushConsole();
        if (terminal_) {
            [[maybe_unused]] const bool left = tty_.leaveForStop();  // a refusal: it has hung up
        }
        signals_.stopProcess();
    }
    const bool continued = signals_.takeContinue();
    if (!terminal_ || (!stopAsked && !continued)) return;
    if (!tty_.reenterAfterStop()) {
        inputEof_ = true;  // as a terminal that has hung up
        return;
    }
    redrawDue_ = true;
}

bool LinuxHost::inputOver() const {
    return inputEof_ && inputPos_ == inputLength_ && !decoder_.hasPartial();
}

bool LinuxHost::keyOrEnd() const { return !keys_.empty() || endedBySignal_ != 0 || inputOver(); }

int LinuxHost::escapeWaitMs() {
    if (!decoder_.hasPartial()) return -1;
    const std::uint64_t now = monotonicMs();
    return now >= escapeDeadline_ ? 0 : static_cast<int>(escapeDeadline_ - now);
}

// ---------------------------------------------------------------------------
// Output.

void LinuxHost::present(const ScreenBuffer& screen) {
    if (!terminal_) {
        flushConsole();
        return;
    }
    noteResize();
    draw(screen);
}

// After a resize, or a stop, the terminal may have moved or dropped anything
// and changed its size: draw it all.
bool LinuxHost::noteResize() {
    const bool resized = signals_.takeResize();
    if (!resized && !redrawDue_) return false;
    redrawDue_ = false;
    [[maybe_unused]] const bool known = terminalSize(outFd_, columns_, rows_);
    drawn_.forget();
    tooSmallShown_ = false;
    return true;
}

void LinuxHost::draw(const ScreenBuffer& screen) {
    out_.clear();
    if (columns_ < screenColumns || rows_ < screenRows) {
        if (tooSmallShown_) return;
        out_ = tooSmallMessage(columns_, rows_);
        tooSmallShown_ = true;
        drawn_.forget();
    } else {
        drawn_.draw(screen, out_);
    }
    send(out_);
}

void LinuxHost::consoleOutput(std::uint8_t ch) {
    if (terminal_ || !consoleUsed_) return;
    appendConsoleUtf8(console_, ch);
    if (console_.size() >= consoleBufferSize) flushConsole();
}

// In stream mode the console's BEL bytes already reach standard output.
void LinuxHost::bell() {
    if (terminal_) send("\a");
}

bool LinuxHost::suspend() {
    flushConsole();
    if (!terminal_) return false;
    [[maybe_unused]] const bool restored = tty_.restore();  // a refusal: it has hung up, nothing to keep
    return true;
}

void LinuxHost::resume() {
    if (!terminal_) return;
    std::string error;
    if (!tty_.enter(inFd_, outFd_, error)) {
        inputEof_ = true;
        return;
    }
    // The program may have left the terminal another size, and the screen
    // the renderer knew is gone.
    [[maybe_unused]] const bool known = terminalSize(outFd_, columns_, rows_);
    drawn_.forget();
    tooSmallShown_ = false;
}

void LinuxHost::flushConsole() {
    if (console_.empty()) return;
    send(console_);
    console_.clear();
}

void LinuxHost::send(const std::string& bytes) {
    if (outputFailed_ || bytes.empty()) return;
    if (writeAll(outFd_, bytes) == bytes.size()) return;
    // The reader is gone: nothing more is written. A terminal that cannot be
    // written to has hung up, so its input has ended too.
    outputFailed_ = true;
    if (terminal_) inputEof_ = true;
}

// ---------------------------------------------------------------------------
// Time.

std::uint64_t LinuxHost::monotonicMs() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return lastMonotonic_;
    lastMonotonic_ = static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000u;
    return lastMonotonic_;
}

void LinuxHost::sleepMs(int ms) {
    flushConsole();
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

TimeOfDay LinuxHost::timeOfDay() {
    timespec t{};
    tm local{};
    if (clock_gettime(CLOCK_REALTIME, &t) != 0 || !localtime_r(&t.tv_sec, &local))
        return TimeOfDay{};
    return TimeOfDay{static_cast<std::uint8_t>(local.tm_hour),
                     static_cast<std::uint8_t>(local.tm_min),
                     static_cast<std::uint8_t>(std::min(local.tm_sec, 59)),
                     static_cast<std::uint8_t>(t.tv_nsec / 10'000'000L)};
}

}  // namespace platform
