#include "platform/line_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/terminal_mode.h"

extern char** environ;

namespace platform {
namespace {

constexpr int execFailedStatus = 127;

std::uint64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

// `from` as descriptor `to` of the program, kept across execve.
// Async-signal-safe.
bool placeDescriptor(int from, int to) {
    if (from != to) return dup2(from, to) == to;  // dup2 clears close-on-exec
    return fcntl(to, F_SETFD, 0) == 0;
}

// In the child, between fork and execve: async-signal-safe calls only.
[[noreturn]] void startChild(const HostCommand& command, LineDescriptors line, int errorFd,
                             char* const* argv, int reportFd) {
    setpgid(0, 0);
    resetSignalsForChild();
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    // The error pipe first: the line's descriptors may be 0 and 1 themselves
    // (a stdio line), and 2 is free to take.
    bool ok = placeDescriptor(errorFd, STDERR_FILENO) && placeDescriptor(line.input, STDIN_FILENO) &&
              placeDescriptor(line.output, STDOUT_FILENO) &&
              chdir(command.workingDirectory.c_str()) == 0;
    if (ok) execve(command.path.c_str(), argv, environ);
    const int error = errno;
    [[maybe_unused]] const std::size_t n =
        writeAll(reportFd, std::string_view(reinterpret_cast<const char*>(&error), sizeof error));
    _exit(execFailedStatus);
}

}  // namespace

std::unique_ptr<LineProgram> LineProgram::start(const HostCommand& command, LineDescriptors line,
                                                std::string& error) {
    if (command.arguments.empty()) {
        error = std::strerror(EINVAL);
        return nullptr;
    }
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::array<int, 2> errors{};
    std::array<int, 2> report{};  // close-on-exec: nothing arrives once it runs
    if (pipe2(errors.data(), O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (pipe2(report.data(), O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(errors[0]);
        close(errors[1]);
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0) startChild(command, line, errors[1], argv.data(), report[1]);
    const int forkError = errno;
    close(errors[1]);
    close(report[1]);
    if (pid < 0) {
        close(errors[0]);
        close(report[0]);
        error = std::strerror(forkError);
        return nullptr;
    }
    setpgid(pid, pid);  // also here, so that a stop right away reaches the group
    int childError = 0;
    const ssize_t n = readSome(report[0], reinterpret_cast<std::uint8_t*>(&childError), sizeof childError);
    close(report[0]);
    std::unique_ptr<LineProgram> program(new LineProgram(pid, errors[0]));
    if (n == static_cast<ssize_t>(sizeof childError)) {
        error = std::strerror(childError);
        return nullptr;  // its destructor waits for the child, which has exited
    }
    (void)fcntl(errors[0], F_SETFL, O_NONBLOCK);
    return program;
}

LineProgram::~LineProgram() {
    if (!reaped_) {
        stop();
        while (!ended()) (void)waitForErrorOutput(10);
    }
    close(errorFd_);
}

std::string LineProgram::waitForErrorOutput(int timeoutMs) {
    std::string text;
    pollfd p{errorFd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return text;
    std::array<std::uint8_t, 1024> buffer{};
    for (ssize_t n; (n = readSome(errorFd_, buffer.data(), buffer.size())) > 0;)
        text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    // At the end of the pipe (the program and all it started have closed
    // it) poll says so at once from now on: the caller's wait is ended()'s.
    if (text.empty() && (p.revents & POLLHUP) != 0 && !ended()) {
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return text;
}

bool LineProgram::ended() {
    if (reaped_) return true;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        noteStatus(status);
        return true;
    }
    if (stoppedAtMs_ && nowMs() - *stoppedAtMs_ >= static_cast<std::uint64_t>(stopGraceMs))
        kill(-pid_, SIGKILL);
    return false;
}

void LineProgram::stop() {
    if (reaped_ || stoppedAtMs_) return;
    kill(-pid_, SIGTERM);
    stoppedAtMs_ = nowMs();
}

void LineProgram::noteStatus(int status) {
    reaped_ = true;
    if (WIFEXITED(status)) end_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
}

}  // namespace platform
