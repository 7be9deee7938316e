/*
 * Lets a test thread and a running program share one host: typed keys go through a queue under one
 * mutex, console bytes through a string under another. Each change on the input side is stored
 * first and then signalled with a byte on a pipe, so a program blocked in poll() looks at the
 * queue again. Watching the line takes no lock, because it is set up before the program's thread
 * starts and used on that thread afterwards. A program's thread lets go of the line before it
 * reports its end, and an owner destroyed earlier requests the end and joins.
 */
#include "support/live_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/key_decoder.h"

namespace testing_support {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A wait with nothing to watch (no key pipe, no line) still ends now and
// then, so that a key typed meanwhile is seen.
constexpr int unwatchedWaitMs = 10;

int millisecondsSince(steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count());
}

}  // namespace

LiveHost::LiveHost() {
    int fds[2];
    // Both ends must be non-blocking: drainKeyPipe() reads until read() fails on the empty pipe,
    // and a typing thread must not block when the pipe is full. If the call fails, both
    // descriptors stay -1 and wait() falls back to short polls.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        keyRead_ = fds[0];
        keyWrite_ = fds[1];
    }
}

LiveHost::~LiveHost() {
    if (keyRead_ >= 0) ::close(keyRead_);
    if (keyWrite_ >= 0) ::close(keyWrite_);
}

// ---------------------------------------------------------------------------
// The test's side.

void LiveHost::type(std::string_view text) {
    {
        std::lock_guard lock(keysMutex_);
        if (inputClosed_) return;  // nothing comes after the end of the input
        for (const char byte : text)
            keys_.push_back(platform::streamKey(static_cast<std::uint8_t>(byte)));
    }
    // The keys are queued before the byte is written, so a wait that this byte wakes finds them.
    wakeWaiter();
}

void LiveHost::endInput() {
    {
        std::lock_guard lock(keysMutex_);
        inputClosed_ = true;
    }
    wakeWaiter();
}

void LiveHost::requestEnd() {
    {
        std::lock_guard lock(keysMutex_);
        endRequested_ = true;
        inputClosed_ = true;
        keys_.clear();
    }
    wakeWaiter();
}

std::string LiveHost::consoleText() const {
    std::lock_guard lock(consoleMutex_);
    return console_;
}

bool LiveHost::waitForConsole(std::string_view text, milliseconds timeout, std::size_t from) const {
    std::unique_lock lock(consoleMutex_);
    // Counted under the same mutex that consoleOutput() appends under: a byte is either there for
    // the first search or its writer sees the waiter and notifies.
    ++consoleWaiters_;
    std::size_t next = from;
    const bool found = consoleChanged_.wait_for(lock, timeout, [&] {
        // With a text of 3 bytes and 10 bytes on the console, a failed search moves `next` to 8:
        // the last two bytes may begin a match that the next byte completes. The maximum keeps the
        // search from going back before `from`.
        if (next <= console_.size() && console_.find(text, next) != std::string::npos) return true;
        // Searched once is enough, but for a start of the text in the last bytes.
        if (console_.size() >= text.size())
            next = std::max(next, console_.size() - text.size() + 1);
        return false;
    });
    --consoleWaiters_;
    return found;
}

// ---------------------------------------------------------------------------
// The program's side.

bool LiveHost::watchLine(int fd, platform::ReadyHandler& handler) {
    if (fd < 0) return false;
    lineFd_ = fd;
    lineHandler_ = &handler;
    return true;
}

void LiveHost::unwatchLine() {
    lineFd_ = -1;
    lineHandler_ = nullptr;
}

std::optional<platform::KeyEvent> LiveHost::takeKey() {
    std::lock_guard lock(keysMutex_);
    if (keys_.empty()) return std::nullopt;
    const platform::KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<platform::KeyEvent> LiveHost::peekKey() {
    std::lock_guard lock(keysMutex_);
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

bool LiveHost::inputEnded() {
    std::lock_guard lock(keysMutex_);
    return endRequested_ || (inputClosed_ && keys_.empty());
}

bool LiveHost::endRequested() {
    std::lock_guard lock(keysMutex_);
    return endRequested_;
}

void LiveHost::waitForKey(const platform::ScreenBuffer&, int timeoutMs) {
    wait(timeoutMs, EndedInput::endsWait);
}

void LiveHost::waitForKeyOrLine(const platform::ScreenBuffer&, int timeoutMs) {
    wait(timeoutMs, EndedInput::endsOnlyIfNew);
}

// A key typed after the keys were looked at leaves the key pipe readable,
// so poll() returns for it; the pipe is emptied only when poll() says so.
void LiveHost::wait(int timeoutMs, EndedInput ended) {
    const steady_clock::time_point start = steady_clock::now();
    // Tells input that had already ended when the wait began from input that ends during it.
    // Without this, waitForKeyOrLine() would return at once on every call after the end, and a
    // caller waiting for the line would spin.
    bool endedBefore = false;
    {
        std::lock_guard lock(keysMutex_);
        endedBefore = inputClosed_ && keys_.empty();
    }
    for (;;) {
        if (waitIsOver(ended, endedBefore)) return;
        int left = -1;
        if (timeoutMs >= 0) {
            // Worked out anew each round, since poll() can return without ending the wait, for
            // instance for a byte whose key was already taken. With a timeout of 100 and 30 ms
            // spent, 70 remain. A negative timeout leaves -1, which poll() takes as no limit.
            const int spent = millisecondsSince(start);
            if (spent >= timeoutMs) return;
            left = timeoutMs - spent;
        }
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        const nfds_t keyIndex = count;
        if (keyRead_ >= 0) fds[count++] = pollfd{keyRead_, POLLIN, 0};
        // Without a key pipe the line takes slot 0, otherwise slot 1.
        const nfds_t lineIndex = count;
        if (lineFd_ >= 0) fds[count++] = pollfd{lineFd_, POLLIN, 0};
        if (keyRead_ < 0) left = left < 0 ? unwatchedWaitMs : std::min(left, unwatchedWaitMs);
        // After an interrupting signal the fresh array still holds zero revents, so the loop just
        // goes round with a shorter time left.
        if (::poll(fds.data(), count, left) < 0 && errno != EINTR) return;
        // Draining comes before the next look at the queue. The other order could swallow the byte
        // of a key typed in between and leave poll() sleeping with that key queued.
        if (keyRead_ >= 0 && fds[keyIndex].revents != 0) drainKeyPipe();
        if (lineFd_ >= 0 && fds[lineIndex].revents != 0) {
            lineHandler_->descriptorReady(lineFd_);
            return;  // the line has news: the caller looks at what arrived
        }
    }
}

bool LiveHost::waitIsOver(EndedInput ended, bool endedBefore) {
    std::lock_guard lock(keysMutex_);
    if (endRequested_ || !keys_.empty()) return true;
    if (!inputClosed_) return false;
    return ended == EndedInput::endsWait || !endedBefore;
}

void LiveHost::wakeWaiter() {
    if (keyWrite_ < 0) return;
    const std::uint8_t byte = 1;
    // A full pipe is readable already: nothing more is needed.
    [[maybe_unused]] const ssize_t n = ::write(keyWrite_, &byte, 1);
}

void LiveHost::drainKeyPipe() {
    std::array<std::uint8_t, 64> drain{};
    while (::read(keyRead_, drain.data(), drain.size()) > 0) {
    }
}

void LiveHost::consoleOutput(std::uint8_t ch) {
    bool someoneWaits = false;
    {
        std::lock_guard lock(consoleMutex_);
        console_ += static_cast<char>(ch);
        someoneWaits = consoleWaiters_ > 0;
    }
    if (someoneWaits) consoleChanged_.notify_all();
}

std::uint64_t LiveHost::monotonicMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void LiveHost::sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

platform::TimeOfDay LiveHost::timeOfDay() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    // Hundredths of a second since midnight UTC. 13:45:30.25 gives 4953025: divided by 360000 it
    // is 13, by 6000 it is 825, which modulo 60 is 45, by 100 it is 49530, which leaves 30, and
    // the last two digits are 25.
    const auto hundredths =
        duration_cast<duration<std::int64_t, std::centi>>(now - floor<days>(now)).count();
    return platform::TimeOfDay{static_cast<std::uint8_t>(hundredths / 360000 % 24),
                               static_cast<std::uint8_t>(hundredths / 6000 % 60),
                               static_cast<std::uint8_t>(hundredths / 100 % 60),
                               static_cast<std::uint8_t>(hundredths % 100)};
}

// ---------------------------------------------------------------------------
// LiveProgram and LivePair.

LiveProgram::LiveProgram(std::unique_ptr<platform::LineDevice> line)
    : platform(host, platform::PlatformConfig{3, {}, drive.path()}), program(platform) {
    platform::PcSerialHardware& serial = platform.serialHardware();
    serial.attach(1, std::move(line));
    host.watchLine(serial.wakeFd(), serial);
}

LiveProgram::~LiveProgram() {
    if (!thread_.joinable()) return;
    host.requestEnd();
    thread_.join();
}

void LiveProgram::start(std::string commandTail) {
    // The closure owns the command tail, so it outlives start() for as long as run() uses it.
    thread_ = std::thread([this, tail = std::move(commandTail)] {
        const int status = program.run(tail);
        // The line closes as the executable's does when it exits.
        platform.serialHardware().detach(1);
        host.unwatchLine();
        {
            std::lock_guard lock(endMutex_);
            exitStatus_ = status;
            ended_ = true;
        }
        endChanged_.notify_all();
    });
}

bool LiveProgram::waitForEnd(milliseconds timeout) {
    std::unique_lock lock(endMutex_);
    if (!endChanged_.wait_for(lock, timeout, [&] { return ended_; })) return false;
    lock.unlock();
    // The join makes the program's state readable without a lock. A second call finds the thread
    // no longer joinable and still returns true. After a timeout the thread runs on, and the wait
    // can be repeated.
    if (thread_.joinable()) thread_.join();
    return true;
}

bool LivePair::waitForEnd(milliseconds timeout) {
    const steady_clock::time_point start = steady_clock::now();
    if (!near.waitForEnd(timeout)) return false;
    const milliseconds left = timeout - milliseconds(millisecondsSince(start));
    // If the near program took 7 of 10 seconds, the far one gets 3. With nothing left, a wait of
    // zero still checks once, so a far program that has already ended counts.
    return far.waitForEnd(std::max(left, milliseconds(0)));
}

}  // namespace testing_support
