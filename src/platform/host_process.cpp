#include "platform/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/terminal_mode.h"

extern char** environ;

namespace platform {
namespace {

constexpr int execFailedStatus = 127;

void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    sigaction(signalNumber, &action, nullptr);
}

// SIGINT and SIGQUIT ignored for as long as the object lives, as system()
// does while its child runs; and SIGTSTP at its default, so that a stop of
// the job stops this process with the child.
class InterruptsIgnored {
  public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &savedInt_);
        sigaction(SIGQUIT, &ignore, &savedQuit_);
        struct sigaction stop {};
        sigemptyset(&stop.sa_mask);
        stop.sa_handler = SIG_DFL;
        sigaction(SIGTSTP, &stop, &savedStop_);
        if (savedStop_.sa_handler == SIG_IGN) sigaction(SIGTSTP, &savedStop_, nullptr);
    }
    ~InterruptsIgnored() {
        sigaction(SIGINT, &savedInt_, nullptr);
        sigaction(SIGQUIT, &savedQuit_, nullptr);
        sigaction(SIGTSTP, &savedStop_, nullptr);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

    // In the child: the two as execve would leave the actions found (a
    // handler becomes the default, an ignored signal stays ignored), so that
    // no handler of this program runs in the child before it execs.
    // Async-signal-safe.
    void restoreForChild() const {
        setHandler(SIGINT, savedInt_.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL);
        setHandler(SIGQUIT, savedQuit_.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL);
    }

  private:
    struct sigaction savedInt_ {};
    struct sigaction savedQuit_ {};
    struct sigaction savedStop_ {};
};

// In the child, between fork and execve: async-signal-safe calls only.
// Reports errno through `reportFd` when the program cannot be started.
[[noreturn]] void startChild(const HostCommand& command, bool inheritInput, char* const* argv,
                             const InterruptsIgnored& interrupts, int reportFd) {
    interrupts.restoreForChild();
    resetSignalsForChild();

    bool ok = chdir(command.workingDirectory.c_str()) == 0;
    if (ok && !inheritInput) {
        const int nullFd = open("/dev/null", O_RDONLY);
        ok = nullFd >= 0 && dup2(nullFd, STDIN_FILENO) >= 0;
        if (nullFd > STDIN_FILENO) close(nullFd);
    }
    if (ok) execve(command.path.c_str(), argv, environ);
    const int error = errno;
    [[maybe_unused]] const std::size_t n =
        writeAll(reportFd, std::string_view(reinterpret_cast<const char*>(&error), sizeof error));
    _exit(execFailedStatus);
}

// Waits for `pid`, again after EINTR (a signal noted by the host's handlers).
void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The program started and waited for, with the terminal already handed over.
ExecResult startAndWait(const HostCommand& command, bool inheritInput,
                        const InterruptsIgnored& interrupts) {
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 1);
    for (const std::string& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // A close-on-exec pipe tells a started program (nothing arrives) from one
    // that could not be started (its errno arrives).
    std::array<int, 2> report{};
    if (pipe2(report.data(), O_CLOEXEC) != 0) return ExecResult::failed;
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error == ENOMEM || error == EAGAIN ? ExecResult::noMemory : ExecResult::failed;
    }
    if (pid == 0) startChild(command, inheritInput, argv.data(), interrupts, report[1]);

    close(report[1]);
    int childError = 0;
    const ssize_t n =
        readSome(report[0], reinterpret_cast<std::uint8_t*>(&childError), sizeof childError);
    close(report[0]);
    reap(pid);
    return n == static_cast<ssize_t>(sizeof childError) ? ExecResult::failed : ExecResult::ran;
}

// Shows returnPrompt on the terminal in its normal mode and reads up to the
// end of a line, or of the input.
void awaitEnter() {
    const std::string shown = "\r\n" + std::string(returnPrompt);
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, shown.data(), shown.size());
    char c = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') return;
    }
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

ExecResult runForeground(const HostCommand& command, Host& host) {
    if (command.arguments.empty()) return ExecResult::failed;
    // Ignored first: from the handover on, a Control-C reaches this process too.
    const InterruptsIgnored interrupts;
    const bool inheritInput = host.suspend();
    const ExecResult result = startAndWait(command, inheritInput, interrupts);
    if (result == ExecResult::ran && inheritInput && command.pauseAfter) awaitEnter();
    host.resume();
    return result;
}

}  // namespace platform
