#include "platform/line_devices.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal_mode.h"

namespace platform {
namespace {

// At most this much per read; the receiver's room is smaller anyway.
constexpr std::size_t readChunk = 4096;
// How long a program on a pseudo-terminal gets to end after SIGHUP.
constexpr int childGraceSteps = 100;
constexpr int childGraceStepMs = 10;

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
    std::unique_ptr<TtyLine> tty;
    pid_t child = -1;
};

class DescriptorLine final : public LineDevice {
  public:
    explicit DescriptorLine(DescriptorParts parts) : parts_(std::move(parts)) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            stopRead_ = fds[0];
            stopWrite_ = fds[1];
        }
    }

    ~DescriptorLine() override {
        if (stopWrite_ >= 0) (void)writeAll(stopWrite_, "s");
        if (reader_.joinable()) reader_.join();
        closeIfOpen(stopRead_);
        closeIfOpen(stopWrite_);
        parts_.tty.reset();  // the device's settings back, closed, unlocked
        if (parts_.ownsDescriptors) {
            if (parts_.writeFd != parts_.readFd) closeIfOpen(parts_.writeFd);
            closeIfOpen(parts_.readFd);
        }
        if (parts_.child > 0 && !childReaped_) reapChild(parts_.child);
    }

    DescriptorLine(const DescriptorLine&) = delete;
    DescriptorLine& operator=(const DescriptorLine&) = delete;

    void startReceiving(LineReceiver& receiver) override {
        receiver_ = &receiver;
        reader_ = std::thread([this] { readLoop(); });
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

    std::optional<std::uint16_t> divisor() override {
        if (!parts_.tty || speedless_) return std::nullopt;
        return parts_.tty->divisor();
    }
    void setDivisor(std::uint16_t divisor) override {
        if (parts_.tty && !speedless_) (void)parts_.tty->setDivisor(divisor);
    }
    void setBreak(bool on) override {
        if (parts_.tty) parts_.tty->setBreak(on);
    }

    std::string_view name() const override { return parts_.name; }

    // A serial device over standard input is a line without a speed: its
    // speed belongs to whoever set the terminal up (getty, ssh).
    void dropSpeed() { speedless_ = true; }

  private:
    // Hands over first what the receiver did not take last time (the port was
    // stopped), then reads no more than the receiver has room for; with no
    // room it waits, and the kernel keeps what arrives.
    void readLoop() {
        // Signals are for the main line, whose poll they wake.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::array<std::uint8_t, readChunk> buffer{};
        std::size_t heldFrom = 0;
        std::size_t held = 0;
        for (;;) {
            const std::size_t room = receiver_->awaitRoom();
            if (room == 0) return;  // let go
            if (held == 0) {
                const ssize_t n = readLine(buffer.data(), std::min(room, buffer.size()));
                if (n <= 0) return;  // stopped, or hung up
                heldFrom = 0;
                held = static_cast<std::size_t>(n);
            }
            const std::size_t offered = std::min(held, room);
            const std::size_t taken = receiver_->lineReceived(
                std::span<const std::uint8_t>(buffer.data() + heldFrom, offered));
            heldFrom += taken;
            held -= taken;
        }
    }

    // Waits for the line and reads up to `size` bytes: how many were read, 0
    // when the device is being destroyed, -1 when the line hung up (reported).
    ssize_t readLine(std::uint8_t* into, std::size_t size) {
        for (;;) {
            std::array<pollfd, 2> fds{{{parts_.readFd, POLLIN, 0}, {stopRead_, POLLIN, 0}}};
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                hangUp();
                return -1;
            }
            if (fds[1].revents) return 0;
            if (fds[0].revents & POLLNVAL) {
                hangUp();
                return -1;
            }
            if (!fds[0].revents) continue;
            const ssize_t n = readSome(parts_.readFd, into, size);
            if (n > 0) return n;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            hangUp();  // end of file, EIO, ECONNRESET: the line is gone
            return -1;
        }
    }

    void hangUp() {
        if (hungUp_.exchange(true)) return;
        // A program that has ended is waited for now rather than at the end.
        if (parts_.child > 0 && waitpid(parts_.child, nullptr, WNOHANG) == parts_.child)
            childReaped_ = true;
        if (receiver_) receiver_->lineHungUp();
    }

    static void reapChild(pid_t child) {
        // The child leads its own process group (setsid).
        kill(-child, SIGHUP);
        for (int i = 0; i < childGraceSteps; ++i) {
            const pid_t done = waitpid(child, nullptr, WNOHANG);
            if (done == child || (done < 0 && errno != EINTR)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(childGraceStepMs));
        }
        kill(-child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    DescriptorParts parts_;
    bool speedless_ = false;
    LineReceiver* receiver_ = nullptr;
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> childReaped_{false};
    int stopRead_ = -1;
    int stopWrite_ = -1;
    std::thread reader_;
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
    DescriptorParts parts;
    parts.name = spec.path;
    parts.readFd = parts.writeFd = tty->fd();
    parts.ownsDescriptors = false;
    parts.tty = std::move(tty);
    return opened(std::move(parts));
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
    DescriptorParts parts;
    parts.name = name;
    parts.readFd = parts.writeFd = master;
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
    DescriptorParts parts;
    parts.name = name;
    parts.readFd = parts.writeFd = fd;
    parts.socket = true;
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
