#include "platform/serial_tty.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/terminal_mode.h"

namespace platform {
namespace {

// The termios speeds and their bits per second.
struct TtySpeed {
    speed_t speed;
    double bitsPerSecond;
};
constexpr std::array<TtySpeed, 20> ttySpeeds{{
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134.5},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
    {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
    {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
}};
// A UART's divisor gives a speed near the nominal one (115200 / 857 for
// 134.5); a termios speed within this fraction of it is that speed.
constexpr double speedTolerance = 0.01;

const TtySpeed* ttySpeedFor(double bitsPerSecond) {
    for (const TtySpeed& s : ttySpeeds)
        if (std::fabs(s.bitsPerSecond - bitsPerSecond) <= s.bitsPerSecond * speedTolerance)
            return &s;
    return nullptr;
}

std::string errorText(int error) {
    return std::strerror(error);
}

// A pid in a lock file, as this program and others write it; 0 when there is none.
pid_t readLockPid(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::array<std::uint8_t, 32> text{};
    const ssize_t n = readSome(fd, text.data(), text.size());
    close(fd);
    if (n <= 0) return 0;
    std::string_view digits(reinterpret_cast<const char*>(text.data()),
                            static_cast<std::size_t>(n));
    const std::size_t first = digits.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    digits = digits.substr(first);
    pid_t pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return pid > 0 ? pid : 0;
}

bool processAlive(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool isTtySpeed(double bitsPerSecond) {
    return std::any_of(ttySpeeds.begin(), ttySpeeds.end(),
                       [&](const TtySpeed& s) { return s.bitsPerSecond == bitsPerSecond; });
}

std::string speedText(double bitsPerSecond) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "%.10g", bitsPerSecond);
    return std::string(text.data(), static_cast<std::size_t>(std::max(n, 0)));
}

// ---------------------------------------------------------------------------
// Lock files.

std::string lockFileName(std::string_view devicePath) {
    std::string path(devicePath);
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
    }
    constexpr std::string_view dev = "/dev/";
    std::string name =
        path.starts_with(dev) ? path.substr(dev.size()) : path.substr(path.rfind('/') + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

LockFile::~LockFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

namespace {

// Holds an exclusive flock on the lock directory: copies of this program
// taking over a stale lock file do it one after the other. Programs that do
// not take it still find the lock file appear whole (it is linked into
// place) and replaced in one step (renamed over the stale one). The
// directory is shared with every user, so the flock is waited for a while
// only: a process that keeps it cannot keep this program from starting.
class DirectoryGuard {
  public:
    explicit DirectoryGuard(const std::string& directory)
        : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        for (int attempt = 0; fd_ >= 0 && attempt < guardAttempts; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            const timespec pause{0, guardPauseNs};
            nanosleep(&pause, nullptr);
        }
    }
    ~DirectoryGuard() {
        if (fd_ >= 0) close(fd_);  // closing lets the flock go
    }
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

  private:
    static constexpr int guardAttempts = 100;
    static constexpr long guardPauseNs = 10'000'000;  // 10 ms: a second in all
    int fd_;
};

// A file in `directory` holding `text`, under a name of this process's own;
// empty when it cannot be written.
std::string writeTemporary(const std::string& directory, std::string_view text) {
    std::string path = directory + "/LTMP." + std::to_string(getpid());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    const bool written = writeAll(fd, text) == text.size();
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

std::string lockText(pid_t pid) {
    std::array<char, 16> text{};
    const int length = std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(pid));
    return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string inUseMessage(std::string_view devicePath, pid_t owner) {
    return "?" + std::string(devicePath) + " is in use by process " + std::to_string(owner);
}

pid_t LockFile::liveOwner(std::string_view directory, std::string_view devicePath) {
    const pid_t owner = readLockPid(std::string(directory) + "/" + lockFileName(devicePath));
    return owner != 0 && owner != getpid() && processAlive(owner) ? owner : 0;
}

bool LockFile::acquire(std::string_view directory, std::string_view devicePath,
                       std::string& message) {
    const std::string dir(directory);
    const std::string path = dir + "/" + lockFileName(devicePath);
    const DirectoryGuard guard(dir);
    // A lock with this process's id is this process's already (the other
    // port on the same device, which the device's flock then refuses), or
    // left by an earlier process of the same id: it is right as it is, and
    // whoever made it removes it.
    if (readLockPid(path) == getpid()) return true;
    const std::string temporary = writeTemporary(dir, lockText(getpid()));
    // A lock directory that is missing or not writable is no lock to honour.
    if (temporary.empty()) return true;
    bool placed = link(temporary.c_str(), path.c_str()) == 0;
    if (!placed && errno == EEXIST) {
        const pid_t owner = readLockPid(path);
        if (owner != 0 && processAlive(owner)) {
            unlink(temporary.c_str());
            message = inUseMessage(devicePath, owner);
            return false;
        }
        placed = rename(temporary.c_str(), path.c_str()) == 0;  // over the stale one
    }
    unlink(temporary.c_str());
    if (!placed) return true;  // no lock file can be made here: go on without
    // Whoever replaced the file last holds it.
    const pid_t holder = readLockPid(path);
    if (holder != getpid()) {
        message = holder != 0 ? inUseMessage(devicePath, holder)
                              : "?Cannot lock " + std::string(devicePath);
        return false;
    }
    path_ = path;
    return true;
}

// ---------------------------------------------------------------------------
// The device.

std::unique_ptr<TtyLine> TtyLine::open(const std::string& path, std::string_view lockDirectory,
                                       std::string& message) {
    std::unique_ptr<TtyLine> line(new TtyLine(-1, true));
    if (!line->lock_.acquire(lockDirectory, path, message)) return nullptr;
    // Without waiting for carrier; blocking reads again once it is open.
    line->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->fd_ < 0) {
        message = "?Cannot open " + path + ": " + errorText(errno);
        return nullptr;
    }
    if (isatty(line->fd_) != 1) {
        message = "?Cannot open " + path + ": not a terminal device";
        return nullptr;
    }
    const int flags = fcntl(line->fd_, F_GETFL);
    // The device itself is held too, for as long as it is open: a copy that
    // locked in another directory, or could not lock at all, still finds it taken.
    if (flock(line->fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const pid_t owner = LockFile::liveOwner(lockDirectory, path);
            message = owner != 0 ? inUseMessage(path, owner)
                                 : "?" + path + " is in use by another program";
        } else {
            message = "?Cannot open " + path + ": " + errorText(error);
        }
        return nullptr;
    }
    if (flags < 0 || fcntl(line->fd_, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ioctl(line->fd_, TIOCEXCL) != 0 || !line->makeRaw()) {
        message = "?Cannot open " + path + ": " + errorText(errno);
        return nullptr;
    }
    return line;
}

std::unique_ptr<TtyLine> TtyLine::adopt(int fd) {
    if (isatty(fd) != 1) return nullptr;
    std::unique_ptr<TtyLine> line(new TtyLine(fd, false));
    if (!line->makeRaw()) return nullptr;
    return line;
}

bool TtyLine::makeRaw() {
    if (tcgetattr(fd_, &found_) != 0) return false;
    termios prepared = found_;
    prepared.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY | INPCK);
    prepared.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    prepared.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    prepared.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    prepared.c_cflag |= CS8 | CLOCAL | CREAD;
    prepared.c_cc[VMIN] = 1;
    prepared.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &prepared) != 0 || tcgetattr(fd_, &inForce_) != 0) {
        const int error = errno;
        (void)tcsetattr(fd_, TCSANOW, &found_);
        errno = error;
        return false;
    }
    raw_ = true;
    return true;
}

TtyLine::~TtyLine() {
    if (raw_) (void)tcsetattr(fd_, TCSANOW, &found_);
    if (owned_ && fd_ >= 0) close(fd_);
}

std::optional<double> TtyLine::speed() const {
    const speed_t speed = cfgetospeed(&inForce_);
    for (const TtySpeed& s : ttySpeeds)
        if (s.speed == speed) return s.bitsPerSecond;
    return std::nullopt;
}

bool TtyLine::setSpeed(double bitsPerSecond) {
    const TtySpeed* s = ttySpeedFor(bitsPerSecond);
    if (s == nullptr) return false;
    termios prepared = inForce_;
    if (cfsetispeed(&prepared, s->speed) != 0 || cfsetospeed(&prepared, s->speed) != 0)
        return false;
    // A driver may take another speed than asked without an error: only the
    // speed read back counts, and the one in force before is put back otherwise.
    termios readBack{};
    if (tcsetattr(fd_, TCSANOW, &prepared) != 0 || tcgetattr(fd_, &readBack) != 0 ||
        cfgetospeed(&readBack) != s->speed) {
        (void)tcsetattr(fd_, TCSANOW, &inForce_);
        return false;
    }
    inForce_ = readBack;
    return true;
}

void TtyLine::setBreak(bool on) {
    // Some devices (pseudo-terminals) have no break; the line then just goes on.
    (void)ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

}  // namespace platform
