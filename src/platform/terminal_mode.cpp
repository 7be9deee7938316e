#include "platform/terminal_mode.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {
namespace {

constexpr std::string_view enterSequence =
    "\x1b[?1049h"      // alternate screen
    "\x1b="            // application keypad (DECKPAM)
    "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view leaveSequence =
    "\x1b>"            // numeric keypad (DECKPNM)
    "\x1b[?25h"        // cursor visible
    "\x1b[0m"
    "\x1b[?1049l";     // normal screen

constexpr std::array<int, 3> terminationSignals = {SIGTERM, SIGHUP, SIGINT};

// The process-wide state the signal handlers need. Nothing else in the
// program is global; only this file touches it.
volatile std::sig_atomic_t terminationSignalSeen = 0;
volatile std::sig_atomic_t resizeSeen = 0;
volatile std::sig_atomic_t stopSeen = 0;
volatile std::sig_atomic_t continueSeen = 0;
volatile std::sig_atomic_t wakeWriteFd = -1;
volatile std::sig_atomic_t terminalEntered = 0;
int savedInFd = -1;
int savedOutFd = -1;
termios savedSettings{};
bool exitHooksInstalled = false;
std::terminate_handler previousTerminate = nullptr;

std::string withErrno(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
bool restoreTerminalNow() {
    if (!terminalEntered) return true;
    terminalEntered = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool wrote = writeAll(savedOutFd, leaveSequence) == leaveSequence.size();
    const bool set = tcsetattr(savedInFd, TCSANOW, &savedSettings) == 0;
    return wrote && set;
}

void wake() {
    const int fd = wakeWriteFd;
    if (fd < 0) return;
    const char byte = 0;
    // A full pipe already wakes the loop, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    if (terminationSignalSeen != 0) {
        // A hang-up comes more than once (from the kernel as the terminal or
        // line closes, and from whoever started the program): the first one
        // is being handled, and cleanup such as removing an incomplete file
        // goes on.
        if (signalNumber == SIGHUP) return;
        // The first one is still being handled and the user insists.
        restoreTerminalNow();
        _exit(128 + signalNumber);
    }
    terminationSignalSeen = signalNumber;
    wake();
    errno = savedErrno;
}

// A signal the main line handles in its own time (a resize, a stop, going
// on): the handler only notes it and wakes the wait.
template <volatile std::sig_atomic_t& seen>
void onNotedSignal(int) {
    const int savedErrno = errno;
    seen = 1;
    wake();
    errno = savedErrno;
}

void restoreAtExit() { restoreTerminalNow(); }

void restoreAtTerminate() {
    restoreTerminalNow();
    if (previousTerminate) previousTerminate();
    std::abort();
}

// exit() and an uncaught exception skip the destructors that would restore.
void installExitHooks() {
    if (exitHooksInstalled) return;
    exitHooksInstalled = true;
    std::atexit(restoreAtExit);
    previousTerminate = std::set_terminate(restoreAtTerminate);
}

// Blocks the termination signals while a scope changes the saved state, so
// that the second-signal path never sees it half done.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : terminationSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~TerminationSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

termios rawSettings(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// tcsetattr succeeds when any of the changes took, so read them back.
bool isRaw(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (IXON | ICRNL)) == 0 && (t.c_oflag & OPOST) == 0 &&
           (t.c_cflag & CSIZE) == CS8;
}

// ---------------------------------------------------------------------------
// Dispositions saved by SignalWatch::install, indexed like watchedSignals.

constexpr std::array<int, 8> watchedSignals = {SIGTERM,  SIGHUP,  SIGINT,  SIGWINCH,
                                               SIGTSTP, SIGCONT, SIGPIPE, SIGXFSZ};
// Noted whatever was set before: a program must always know its size and
// that it ran on.
constexpr std::array<int, 2> alwaysNoted = {SIGWINCH, SIGCONT};
// A closed line, or a file past the size limit, is a failed write (EPIPE,
// EFBIG) that the caller reports, not the end of the process.
constexpr std::array<int, 2> ignoredSignals = {SIGPIPE, SIGXFSZ};
std::array<struct sigaction, watchedSignals.size()> previousActions{};
bool signalWatchInstalled = false;

struct sigaction actionFor(int signalNumber) {
    struct sigaction a {};
    sigemptyset(&a.sa_mask);
    for (const int s : watchedSignals) sigaddset(&a.sa_mask, s);  // handlers never nest
    a.sa_flags = SA_RESTART;  // poll() still returns early; the wake pipe covers it
    if (std::find(ignoredSignals.begin(), ignoredSignals.end(), signalNumber) !=
        ignoredSignals.end()) {
        a.sa_handler = SIG_IGN;
    } else if (signalNumber == SIGWINCH) {
        a.sa_handler = onNotedSignal<resizeSeen>;
    } else if (signalNumber == SIGTSTP) {
        a.sa_handler = onNotedSignal<stopSeen>;
    } else if (signalNumber == SIGCONT) {
        a.sa_handler = onNotedSignal<continueSeen>;
    } else {
        a.sa_handler = onTerminationSignal;
    }
    return a;
}

void putBackActions(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        sigaction(watchedSignals[i], &previousActions[i], nullptr);
}

}  // namespace

std::size_t writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

ssize_t readSome(int fd, std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool terminalSize(int fd, int& columns, int& rows) {
    winsize w{};
    if (ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    columns = w.ws_col;
    rows = w.ws_row;
    return true;
}

// ---------------------------------------------------------------------------

SignalWatch::~SignalWatch() {
    if (!installed_) return;
    putBackActions(watchedSignals.size());
    wakeWriteFd = -1;
    close(wakeRead_);
    close(wakeWrite_);
    signalWatchInstalled = false;
}

bool SignalWatch::install(std::string& error) {
    if (signalWatchInstalled) {
        error = "signals are already watched";
        return false;
    }
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        error = withErrno("cannot create the wake pipe");
        return false;
    }
    terminationSignalSeen = 0;
    resizeSeen = 0;
    stopSeen = 0;
    continueSeen = 0;
    wakeWriteFd = fds[1];
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        const int s = watchedSignals[i];
        struct sigaction current {};
        bool ok = sigaction(s, nullptr, &current) == 0;
        previousActions[i] = current;
        const bool keepIgnored =
            std::find(alwaysNoted.begin(), alwaysNoted.end(), s) == alwaysNoted.end() &&
            current.sa_handler == SIG_IGN;
        if (ok && !keepIgnored) {
            const struct sigaction a = actionFor(s);
            ok = sigaction(s, &a, nullptr) == 0;
        }
        if (!ok) {
            error = withErrno("cannot install a signal handler");
            putBackActions(i);
            wakeWriteFd = -1;
            close(fds[0]);
            close(fds[1]);
            return false;
        }
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    installed_ = true;
    signalWatchInstalled = true;
    return true;
}

void SignalWatch::drainWake() {
    if (wakeRead_ < 0) return;
    std::array<std::uint8_t, 64> sink{};
    while (readSome(wakeRead_, sink.data(), sink.size()) > 0) {
    }
}

int SignalWatch::terminationSignal() const { return installed_ ? terminationSignalSeen : 0; }

// Whether the handler noted its signal since the last look; the note is taken.
bool SignalWatch::take(volatile std::sig_atomic_t& seen) const {
    if (!installed_ || !seen) return false;
    seen = 0;
    return true;
}

bool SignalWatch::takeResize() { return take(resizeSeen); }
bool SignalWatch::takeStop() { return take(stopSeen); }
bool SignalWatch::takeContinue() { return take(continueSeen); }

void SignalWatch::stopProcess() {
    if (!installed_) return;
    struct sigaction stop {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &set, &before);
    raise(SIGTSTP);  // returns once the process goes on
    sigprocmask(SIG_SETMASK, &before, nullptr);
    const struct sigaction noted = actionFor(SIGTSTP);
    sigaction(SIGTSTP, &noted, nullptr);
}

void resetSignalsForChild() {
    struct sigaction defaultAction {};
    sigemptyset(&defaultAction.sa_mask);
    defaultAction.sa_handler = SIG_DFL;
    for (const int s : ignoredSignals) sigaction(s, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void raiseWithDefaultAction(int signalNumber) {
    struct sigaction a {};
    sigemptyset(&a.sa_mask);
    a.sa_handler = SIG_DFL;
    sigaction(signalNumber, &a, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
}

// ---------------------------------------------------------------------------

TerminalMode::~TerminalMode() { restore(); }

bool TerminalMode::enter(int inFd, int outFd, std::string& error) {
    if (entered_ || terminalEntered) {
        error = "the terminal is already in raw mode";
        return false;
    }
    termios original{};
    if (tcgetattr(inFd, &original) != 0) {
        error = withErrno("cannot read the terminal settings");
        return false;
    }
    const termios raw = rawSettings(original);
    termios check{};
    if (tcsetattr(inFd, TCSANOW, &raw) != 0 || tcgetattr(inFd, &check) != 0) {
        error = withErrno("cannot put the terminal in raw mode");
        tcsetattr(inFd, TCSANOW, &original);
        return false;
    }
    if (!isRaw(check)) {
        error = "the terminal did not take raw mode";
        tcsetattr(inFd, TCSANOW, &original);
        return false;
    }
    {
        TerminationSignalsBlocked blocked;
        savedInFd = inFd;
        savedOutFd = outFd;
        savedSettings = original;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        terminalEntered = 1;
        installExitHooks();
    }
    entered_ = true;
    if (writeAll(outFd, enterSequence) != enterSequence.size()) {
        error = withErrno("cannot write to the terminal");
        restore();
        return false;
    }
    return true;
}

bool TerminalMode::leaveForStop() {
    if (!entered_) return true;
    TerminationSignalsBlocked blocked;
    return restoreTerminalNow();
}

bool TerminalMode::reenterAfterStop() {
    if (!entered_) return true;
    // From the settings saved at enter(): the terminal may be in any mode
    // now, raw ones included, and what restore() puts back stays the user's.
    const termios raw = rawSettings(savedSettings);
    termios check{};
    if (tcsetattr(savedInFd, TCSANOW, &raw) != 0 || tcgetattr(savedInFd, &check) != 0 ||
        !isRaw(check))
        return false;
    {
        TerminationSignalsBlocked blocked;
        terminalEntered = 1;
    }
    return writeAll(savedOutFd, enterSequence) == enterSequence.size();
}

bool TerminalMode::restore() {
    if (!entered_) return true;
    entered_ = false;
    TerminationSignalsBlocked blocked;
    return restoreTerminalNow();
}

}  // namespace platform
