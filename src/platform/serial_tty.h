// Everything the program does to a terminal device used as a serial line: the
// lock file, the exclusive open, raw 8-bit settings without flow control by
// the tty, the speed, the break. The user's own terminal belongs to
// terminal_mode.h; this is the other end of the cable.
//
// Like the line devices, a TtyLine keeps the settings as found (put back when
// it is closed) and the settings in force; a change is prepared on a copy of
// the settings in force, applied, and read back.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where serial programs on Linux keep their lock files.
inline constexpr std::string_view defaultLockDirectory = "/var/lock";

// A UUCP-style lock file: LCK..NAME in the lock directory, holding the
// owner's process id in ASCII (ten characters, right-aligned, and a newline).
// NAME is the device's path under /dev with "/" as "_" (ttyUSB0, pts_3).
class LockFile {
  public:
    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    // Removes the file if this object made it.
    ~LockFile();

    // Takes the lock for `devicePath` in `directory`: the file is written
    // under a temporary name and linked into place, so that it never appears
    // without its process id. A lock whose process no longer exists (or whose
    // contents are no process id) is stale and replaced in one rename; the
    // owner is read again after, and copies of this program take over one at
    // a time (an flock on the directory). Returns false with `message` set
    // ("?PATH is in use by process N") when a live process holds it. A lock
    // directory that is missing or not writable is no lock to honour: true,
    // with no file made.
    [[nodiscard]] bool acquire(std::string_view directory, std::string_view devicePath,
                               std::string& message);

    // The lock file's path when this object made it; empty otherwise.
    [[nodiscard]] const std::string& path() const { return path_; }

    // The live process other than this one that holds the lock for
    // `devicePath` in `directory`; 0 when none does.
    [[nodiscard]] static pid_t liveOwner(std::string_view directory, std::string_view devicePath);

  private:
    std::string path_;
};

// "?PATH is in use by process N".
[[nodiscard]] std::string inUseMessage(std::string_view devicePath, pid_t owner);

// The name of the lock file for `devicePath` (its canonical path when it exists).
[[nodiscard]] std::string lockFileName(std::string_view devicePath);

// Whether a serial device can be set to exactly `bitsPerSecond` (50, 134.5,
// 115200, 921600 and the other standard speeds).
[[nodiscard]] bool isTtySpeed(double bitsPerSecond);

// A speed as a user writes it: "115200", "134.5".
[[nodiscard]] std::string speedText(double bitsPerSecond);

class TtyLine {
  public:
    // Opens `path` as a serial line: takes its lock file in `lockDirectory`,
    // opens it without making it the controlling terminal and without
    // waiting for carrier, holds it with an flock while it is open (another
    // copy finds it "in use by process N" even without a lock file), takes
    // it exclusively (TIOCEXCL), and makes it raw:
    // 8 data bits, no parity, CLOCAL, CREAD, no flow control by the tty, reads
    // returning each byte. Null, with `message` set ("?Cannot open PATH:
    // REASON", or the lock file's message), when any of that fails; nothing
    // is left changed then.
    static std::unique_ptr<TtyLine> open(const std::string& path, std::string_view lockDirectory,
                                         std::string& message);
    // Makes the terminal already open on `fd` raw, the same way, without a lock
    // and without closing `fd` later. Null when `fd` is no terminal.
    static std::unique_ptr<TtyLine> adopt(int fd);

    // Puts the settings as found back, closes the device if it opened it,
    // and removes its lock file.
    ~TtyLine();
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    // The speed in force in bits per second; nullopt for a speed that is no
    // standard one.
    [[nodiscard]] std::optional<double> speed() const;
    // Sets the termios speed within 1 % of `bitsPerSecond` (a UART divisor's
    // speed is seldom exact). False, with the speed in force kept, when there
    // is none or the device does not take it.
    [[nodiscard]] bool setSpeed(double bitsPerSecond);
    // Starts (on) or ends (off) a break on the line.
    void setBreak(bool on);

  private:
    TtyLine(int fd, bool owned) : fd_(fd), owned_(owned) {}
    [[nodiscard]] bool makeRaw();

    int fd_;
    bool owned_;
    bool raw_ = false;  // made raw: the settings found are put back at the end
    termios found_{};
    termios inForce_{};
    LockFile lock_;
};

}  // namespace platform
