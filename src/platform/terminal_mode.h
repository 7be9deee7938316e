// Ownership of the user's terminal: raw mode while the program runs, the
// original settings back on every way out and while the program is stopped,
// and the signals that end, resize, stop or continue the session turned into
// flags for the waiting loop.
//
// Signal handlers can only reach process-wide state, so a process has at most
// one SignalWatch and one entered TerminalMode at a time; both keep that state
// in terminal_mode.cpp and nowhere else.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------------------
// Descriptor I/O. Every read and write of the platform goes through these, so
// that EINTR is retried in one place.

// Writes all of `data` to `fd`, again after a short write and after EINTR.
// Returns the number of bytes written: data.size() on success, fewer when a
// write failed (errno then says why). Async-signal-safe.
[[nodiscard]] std::size_t writeAll(int fd, std::string_view data);

// One read(2) of at most `size` bytes, retried after EINTR. Returns what read
// returns: the number of bytes read, 0 at end of file, -1 with errno set.
[[nodiscard]] ssize_t readSome(int fd, std::uint8_t* buffer, std::size_t size);

// The size of the terminal on `fd` in columns and rows. False (and the
// arguments unchanged) when `fd` is no terminal or does not know its size.
[[nodiscard]] bool terminalSize(int fd, int& columns, int& rows);

// ---------------------------------------------------------------------------
// Signals as flags.

class SignalWatch {
public:
    SignalWatch() = default;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    // Puts back the dispositions found by install() and closes the wake pipe.
    ~SignalWatch();

    // Makes SIGTERM, SIGHUP and SIGINT set the termination flag, SIGWINCH the
    // resize flag, SIGTSTP the stop flag and SIGCONT the continue flag, each
    // also making wakeFd() readable; ignores SIGPIPE and
    // SIGXFSZ, so that a write to a closed pipe or past the file-size limit
    // fails with EPIPE or EFBIG instead of ending the process. A signal that
    // was ignored before (as nohup leaves SIGHUP) stays ignored.
    // A second termination signal while the first is still pending restores
    // an entered TerminalMode from the handler and ends the process with
    // _exit(128 + signal); a second SIGHUP is not one (a hang-up is often
    // told twice) and changes nothing. Returns false with `error` set when
    // the pipe or a handler cannot be set up, or another SignalWatch is
    // installed; then every disposition is as it was.
    [[nodiscard]] bool install(std::string& error);

    // The read end of the wake pipe (-1 before install): readable once a
    // watched signal arrived, so that poll() wakes for it.
    [[nodiscard]] int wakeFd() const { return wakeRead_; }
    // Empties the wake pipe; the flags stay as they are.
    void drainWake();

    // The termination signal that arrived first, or 0.
    [[nodiscard]] int terminationSignal() const;
    // True once after one or more SIGWINCH since the last call.
    [[nodiscard]] bool takeResize();
    // True once after one or more SIGTSTP (a stop asked for) since the last call.
    [[nodiscard]] bool takeStop();
    // True once after one or more SIGCONT (the process went on after a stop,
    // whoever stopped it) since the last call.
    [[nodiscard]] bool takeContinue();
    // Stops the process as SIGTSTP does by default and returns once it goes
    // on (at once when the kernel does not stop it: an orphaned process
    // group); SIGTSTP is then noted again.
    void stopProcess();

private:
    [[nodiscard]] bool take(volatile std::sig_atomic_t& seen) const;

    bool installed_ = false;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

// In a child between fork and execve: the signals SignalWatch ignores
// (SIGPIPE, SIGXFSZ) back at their default, as a program expects them, and
// the signal mask emptied. Async-signal-safe.
void resetSignalsForChild();

// For the end of main after a termination signal: sets the default action for
// `signalNumber`, unblocks it and raises it, so that the parent sees the
// program ended by that signal. Returns only if the signal does not end the
// process.
void raiseWithDefaultAction(int signalNumber);

// ---------------------------------------------------------------------------
// Raw mode.

class TerminalMode {
public:
    TerminalMode() = default;
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;
    // restore().
    ~TerminalMode();

    // Saves the settings of the terminal on `inFd` and puts it in raw mode: no
    // echo, no line editing, no signals from keys (Ctrl-C arrives as 03h), no
    // XON/XOFF, 8 bits, no output processing, reads return each byte. Then
    // writes to `outFd`: the alternate screen, the application keypad (ESC =),
    // default attributes and a cleared screen. From then on restore() runs on
    // every way out: this object's destruction, exit(), std::terminate, and a
    // second termination signal (see SignalWatch).
    // Returns false with `error` set when the settings cannot be read or
    // changed, or another TerminalMode is entered; the terminal is then as it
    // was.
    [[nodiscard]] bool enter(int inFd, int outFd, std::string& error);

    // Writes the normal keypad (ESC >), a visible cursor, default attributes
    // and the normal screen, and puts the saved settings back. Does nothing
    // when not entered. Returns false when the terminal refused the settings
    // (it has hung up, say); the mode counts as left in either case.
    bool restore();

    // While the process is stopped: the terminal as restore() leaves it, but
    // the mode stays entered for reenterAfterStop(). Returns as restore().
    bool leaveForStop();
    // After a stop: raw mode again, from the settings saved by enter() (the
    // terminal may have been left in any mode meanwhile), and the alternate
    // screen, cleared. Does nothing when not entered. False when the terminal
    // refused the mode or the screen.
    bool reenterAfterStop();

    [[nodiscard]] bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

}  // namespace platform
