// The built executable as the foreground job of a terminal of its own, as a
// shell with job control would run it: a pseudo-terminal whose master the
// test holds, a session whose leader (a child of the test standing in for the
// shell) stays alive and waits for the program, and the program in a process
// group of its own, in the foreground. So SIGTSTP stops it as it stops a job
// under a shell (the group is not orphaned), and the terminal's modes can be
// read and set as a shell does while the job is stopped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_output.h"

namespace testing_support {

class TerminalJob {
  public:
    TerminalJob(const std::string& directory, const std::vector<std::string>& arguments,
                int columns = 80, int rows = 25) {
        master_ = ChildOutput(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        std::array<char, 128> name{};
        if (master() < 0 || ::grantpt(master()) != 0 || ::unlockpt(master()) != 0 ||
            ::ptsname_r(master(), name.data(), name.size()) != 0)
            return;
        slavePath_ = name.data();
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master(), TIOCSWINSZ, &size);
        std::vector<std::string> words;
        std::vector<char*> argv = executableArgv(words, arguments);
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        leader_ = ::fork();
        if (leader_ == 0) lead(directory, argv.data(), report[1]);
        ::close(report[1]);
        report_ = report[0];
        if (::read(report_, &program_, sizeof program_) != sizeof program_) program_ = -1;
    }
    ~TerminalJob() {
        if (program_ > 0 && !ended_) ::kill(program_, SIGKILL);
        if (leader_ > 0) {
            ::kill(leader_, SIGKILL);
            ::waitpid(leader_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    // -1 when the job could not be started.
    [[nodiscard]] pid_t pid() const { return program_; }

    void type(std::string_view keys) {
        std::size_t done = 0;
        while (done < keys.size()) {
            const ssize_t n = ::write(master(), keys.data() + done, keys.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads the program's output until it holds `text` at or after `from`,
    // for about ten seconds at most.
    bool waitForOutput(std::string_view text, std::size_t from = 0) {
        return master_.waitFor(text, from);
    }
    [[nodiscard]] const std::string& output() const { return master_.text(); }

    // Waits, for about ten seconds at most, until the program is stopped
    // (`stopped`) or running; whether it came to that.
    bool waitUntilStopped(bool stopped) {
        for (int step = 0; step < 200; ++step) {
            if (isStopped() == stopped) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The terminal's modes, read or set from outside the job as a shell would.
    [[nodiscard]] termios modes() const {
        termios t{};
        const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::tcgetattr(fd, &t);
            ::close(fd);
        }
        return t;
    }
    void setModes(const termios& t) const {
        const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        ::tcsetattr(fd, TCSANOW, &t);
        ::close(fd);
    }

    // The program's status as waitpid gives it, once it has ended (the
    // output is read meanwhile); -1 when it has not within about ten seconds.
    int waitForExit() {
        int status = -1;
        for (int step = 0; step < 200; ++step) {
            pollfd p{report_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && ::read(report_, &status, sizeof status) == sizeof status) {
                ended_ = true;
                return status;
            }
            if (!master_.read(50)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

  private:
    [[nodiscard]] int master() const { return master_.fd(); }

    // In the leader: a new session on the terminal, the program forked into a
    // foreground group of its own, its pid and then its status reported.
    [[noreturn]] void lead(const std::string& directory, char* const* argv, int report) {
        ::close(master());
        if (::setsid() < 0) ::_exit(120);
        const int tty = ::open(slavePath_.c_str(), O_RDWR);  // the session's controlling terminal
        if (tty < 0) ::_exit(121);
        const pid_t program = ::fork();
        if (program == 0) {
            ::signal(SIGTTOU, SIG_IGN);  // a group not yet in the foreground may take it so
            ::setpgid(0, 0);
            ::tcsetpgrp(tty, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            ::dup2(tty, STDIN_FILENO);
            ::dup2(tty, STDOUT_FILENO);
            ::dup2(tty, STDERR_FILENO);
            if (tty > STDERR_FILENO) ::close(tty);
            if (::chdir(directory.c_str()) != 0) ::_exit(125);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::setpgid(program, program);
        [[maybe_unused]] ssize_t n = ::write(report, &program, sizeof program);
        int status = 0;
        while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        n = ::write(report, &status, sizeof status);
        // The leader stays until the test ends: its exit would hang the
        // terminal up, and the modes left after the program could no longer
        // be read. The destructor kills it.
        for (;;) ::pause();
    }

    [[nodiscard]] bool isStopped() const {
        std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T';
    }

    ChildOutput master_;  // the terminal's master: keys written, output read
    std::string slavePath_;
    pid_t leader_ = -1;
    pid_t program_ = -1;
    int report_ = -1;
    bool ended_ = false;
};

}  // namespace testing_support
