#include "platform/line_devices.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_mode.h"

namespace platform {
namespace {

// At most this much per read; the receiver's room is smaller anyway.
constexpr std::size_t readChunk = 4096;
// How long a program on a pseudo-terminal gets to end after SIGHUP.
constexpr int childGraceMs = 1000;

std::string errorText(int error) {
    return std::strerror(error);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// What a descriptor line is made of; the parts a line does not have stay empty.
struct DescriptorParts {
    std::string name;
    int readFd = -1;
    int writeFd = -1;
    bool ownsDescriptors = true;  // false: the tty owns them, or they are the standard ones
    bool socket = false;
    bool farSideWaits = true;  // false: a serial device, whose far side does not wait
    bool nonBlocking = false;  // the line set O_NONBLOCK on its descriptor
    std::unique_ptr<TtyLine> tty;
    pid_t child = -1;
};

class DescriptorLine final : public LineDevice {
  public:
    explicit DescriptorLine(DescriptorParts parts) : parts_(std::move(parts)) {}

    ~DescriptorLine() override {
        parts_.tty.reset();  // the device's settings back, closed, unlocked
        if (parts_.ownsDescriptors) {
            if (parts_.writeFd != parts_.readFd) closeIfOpen(parts_.writeFd);
            closeIfOpen(parts_.readFd);
        }
        if (parts_.child > 0 && !childReaped_) reapChild(parts_.child);
    }

    DescriptorLine(const DescriptorLine&) = delete;
    DescriptorLine& operator=(const DescriptorLine&) = delete;

    void startReceiving(LineReceiver& receiver) override { receiver_ = &receiver; }

    int receiveFd() const override { return hungUp_ || handedOver_ ? -1 : parts_.readFd; }
    int sendFd() const override { return hungUp_ || handedOver_ ? -1 : parts_.writeFd; }

    // Hands over first what the receiver did not take last time (the port
    // stopped in between), then reads once, no more than the room.
    void receiveReady(std::size_t room) override {
        if (!receiver_ || room == 0 || receiveFd() < 0) return;
        if (held_ == 0) {
            const ssize_t n = readSome(parts_.readFd, buffer_.data(), std::min(room, buffer_.size()));
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            if (n <= 0) {
                hangUp();  // end of file, EIO, ECONNRESET: the line is gone
                return;
            }
            heldFrom_ = 0;
            held_ = static_cast<std::size_t>(n);
        }
        const std::size_t offered = std::min(held_, room);
        const std::size_t taken = receiver_->lineReceived(
            std::span<const std::uint8_t>(buffer_.data() + heldFrom_, offered));
        heldFrom_ += taken;
        held_ -= taken;
    }

    bool holdsBackByItself() const override { return parts_.farSideWaits; }

    // The child gets the descriptors as a program expects them, blocking;
    // they are made as they were again when the line comes back.
    std::optional<LineDescriptors> handOver() override {
        if (hungUp_ || handedOver_) return std::nullopt;
        handedOver_ = true;
        for (const int fd : {parts_.readFd, parts_.writeFd}) setBlocking(fd, true);
        return LineDescriptors{parts_.readFd, parts_.writeFd};
    }
    void takeBack() override {
        if (!handedOver_) return;
        handedOver_ = false;
        for (const int fd : {parts_.readFd, parts_.writeFd}) setBlocking(fd, false);
    }

    TransmitState transmitState() override {
        if (hungUp_) return TransmitState::gone;
        pollfd p{parts_.writeFd, POLLOUT, 0};
        if (poll(&p, 1, 0) < 0) return TransmitState::busy;
        if (p.revents & POLLOUT) return TransmitState::ready;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return TransmitState::gone;
        return TransmitState::busy;
    }

    bool send(std::uint8_t byte) override { return sendSome(std::span(&byte, 1)) == 1; }

    // One write of as much as the descriptor takes.
    std::size_t sendSome(std::span<const std::uint8_t> bytes) override {
        if (hungUp_ || bytes.empty()) return 0;
        for (;;) {
            // A socket is written without SIGPIPE, so that a closed
            // connection is an error here and not the end of the process.
            const ssize_t n = parts_.socket
                                  ? ::send(parts_.writeFd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                  : ::write(parts_.writeFd, bytes.data(), bytes.size());
            if (n > 0) return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            hangUp();
            return 0;
        }
    }

    std::optional<double> speed() override {
        if (!parts_.tty || speedless_) return std::nullopt;
        return parts_.tty->speed();
    }
    bool setSpeed(double bitsPerSecond) override {
        if (!parts_.tty || speedless_) return true;
        return parts_.tty->setSpeed(bitsPerSecond);
    }
    void setBreak(bool on) override {
        if (parts_.tty) parts_.tty->setBreak(on);
    }

    std::string_view name() const override { return parts_.name; }

    // A serial device over standard input is a line without a speed: its
    // speed belongs to whoever set the terminal up (getty, ssh).
    void dropSpeed() { speedless_ = true; }

  private:
    void hangUp() {
        if (hungUp_) return;
        hungUp_ = true;
        // A program that has ended is waited for now rather than at the end.
        if (parts_.child > 0 && waitpid(parts_.child, nullptr, WNOHANG) == parts_.child)
            childReaped_ = true;
        if (receiver_) receiver_->lineHungUp();
    }

    // The child leads its own process group (setsid). It is waited for
    // through a descriptor of its own, so that its end is noticed at once.
    static void reapChild(pid_t child) {
        signalChild(child, SIGHUP);
        if (!awaitEnd(child, childGraceMs)) signalChild(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    // Its process group; a child that has not yet made its session (it is
    // just starting) has none, and gets the signal alone.
    static void signalChild(pid_t child, int signal) {
        if (kill(-child, signal) != 0) kill(child, signal);
    }

    // Whether `child` ended within `ms`; it is not reaped.
    static bool awaitEnd(pid_t child, int ms) {
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (fd < 0) return false;  // too old a kernel: the grace is not given
        pollfd p{fd, POLLIN, 0};
        int result = 0;
        do {
            result = poll(&p, 1, ms);
        } while (result < 0 && errno == EINTR);
        close(fd);
        return result > 0;
    }

    // Only the descriptors this line made non-blocking are changed.
    void setBlocking(int fd, bool on) const {
        if (!parts_.nonBlocking) return;
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) (void)fcntl(fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    }

    DescriptorParts parts_;
    bool speedless_ = false;
    LineReceiver* receiver_ = nullptr;
    bool hungUp_ = false;
    bool childReaped_ = false;
    bool handedOver_ = false;
    std::array<std::uint8_t, readChunk> buffer_{};
    std::size_t heldFrom_ = 0;
    std::size_t held_ = 0;  // read and not yet taken
};

OpenedLine opened(DescriptorParts parts) {
    return OpenedLine{std::make_unique<DescriptorLine>(std::move(parts)), {}};
}

OpenedLine failed(std::string message) {
    return OpenedLine{nullptr, std::move(message)};
}

// ---------------------------------------------------------------------------

OpenedLine openDevice(const LineSpec& spec, const LineOptions& options) {
    std::string message;
    std::unique_ptr<TtyLine> tty = TtyLine::open(spec.path, options.lockDirectory, message);
    if (!tty) return failed(message);
    // A speed the device does not take is said, and the line goes on at its own.
    if (spec.speed && !tty->setSpeed(*spec.speed))
        message = "?" + spec.path + " does not take " + speedText(*spec.speed) +
                  " baud; it stays at " + speedText(tty->speed().value_or(0));
    DescriptorParts parts;
    parts.name = spec.path;
    parts.readFd = parts.writeFd = tty->fd();
    parts.ownsDescriptors = false;
    parts.farSideWaits = false;
    parts.tty = std::move(tty);
    OpenedLine line = opened(std::move(parts));
    line.message = message;
    return line;
}

// Raw, so that the program on the line sees each byte as it was sent, as
// over a serial line: a copy of this program on --com1=stdio, or ssh to one,
// needs every byte unchanged from the first one on (a terminal's usual
// settings would echo a packet and turn its CR into LF before the program
// could switch them off). A shell started there wants a terminal's usual
// settings: `exec:stty sane; exec bash -i` gives them. The size is the host's
// part of the screen.
bool prepareTerminal(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    return ioctl(fd, TIOCSWINSZ, &size) == 0;
}

// The program on the line talks to this program's VT102 of 24 rows and 80
// columns, not to the terminal this program runs in: it gets the terminal
// type and size of that VT102 in place of the ones inherited. The command
// can still set its own (`exec:TERM=xterm vim`).
constexpr std::array<std::string_view, 3> execTerminalVariables = {"TERM=vt102", "LINES=24",
                                                                   "COLUMNS=80"};

std::vector<std::string> execEnvironment() {
    std::vector<std::string> environment;
    const auto replaced = [](std::string_view entry) {
        return std::any_of(execTerminalVariables.begin(), execTerminalVariables.end(),
                           [entry](std::string_view variable) {
                               const std::string_view name =
                                   variable.substr(0, variable.find('=') + 1);
                               return entry.starts_with(name);
                           });
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (!replaced(*entry)) environment.emplace_back(*entry);
    for (const std::string_view variable : execTerminalVariables) environment.emplace_back(variable);
    return environment;
}

OpenedLine openExec(const LineSpec& spec) {
    const std::string name = "exec:" + spec.command;
    const auto cannot = [&](int error) {
        return failed("?Cannot start " + name + ": " + errorText(error));
    };
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return cannot(errno);
    std::array<char, 128> slaveName{};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName.data(), slaveName.size()) != 0) {
        const int error = errno;
        close(master);
        return cannot(error);
    }
    const int slave = ::open(slaveName.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || !prepareTerminal(slave)) {
        const int error = errno;
        if (slave >= 0) close(slave);
        close(master);
        return cannot(error);
    }
    // Everything the child needs is ready before fork: after it, only
    // async-signal-safe calls.
    std::string shellPath = "/bin/sh";
    std::string shellName = "sh";
    std::string option = "-c";
    std::string command = spec.command;
    std::array<char*, 4> argv{shellName.data(), option.data(), command.data(), nullptr};
    std::vector<std::string> environment = execEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(slave);
        close(master);
        return cannot(error);
    }
    if (child == 0) {
        resetSignalsForChild();
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
        if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) _exit(126);
        if (slave > 2) close(slave);
        execve(shellPath.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(slave);  // the master reads EIO once the program and its children have all let go
    // Written without blocking: a full terminal makes the transmitter busy,
    // and the main line goes on reading meanwhile.
    (void)fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    DescriptorParts parts;
    parts.name = name;
    parts.readFd = parts.writeFd = master;
    parts.nonBlocking = true;
    parts.child = child;
    return opened(std::move(parts));
}

OpenedLine openTcp(const LineSpec& spec) {
    const std::string name = "tcp:" + spec.host + ":" + spec.port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(spec.host.c_str(), spec.port.c_str(), &hints, &found);
        error != 0)
        return failed("?Cannot connect to " + name + ": " + gai_strerror(error));
    int lastError = ECONNREFUSED;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int result = 0;
        do {
            result = connect(fd, a->ai_addr, a->ai_addrlen);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            lastError = errno;
            closeIfOpen(fd);
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return failed("?Cannot connect to " + name + ": " + errorText(lastError));
    const int on = 1;
    // Each character goes out as it is written, as on a serial line.
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    DescriptorParts parts;
    parts.name = name;
    parts.readFd = parts.writeFd = fd;
    parts.socket = true;
    parts.nonBlocking = true;
    return opened(std::move(parts));
}

OpenedLine openStdio() {
    DescriptorParts parts;
    parts.name = "stdio";
    parts.readFd = STDIN_FILENO;
    parts.writeFd = STDOUT_FILENO;
    parts.ownsDescriptors = false;
    parts.tty = TtyLine::adopt(STDIN_FILENO);
    auto line = std::make_unique<DescriptorLine>(std::move(parts));
    line->dropSpeed();
    return OpenedLine{std::move(line), {}};
}

}  // namespace

OpenedLine openLine(const LineSpec& spec, const LineOptions& options) {
    switch (spec.kind) {
        case LineKind::none:
            return {};
        case LineKind::device:
            return openDevice(spec, options);
        case LineKind::exec:
            return openExec(spec);
        case LineKind::tcp:
            return openTcp(spec);
        case LineKind::stdio:
            return openStdio();
    }
    return {};
}

}  // namespace platform
