// The built executable as a child of the test, with pipes for its standard
// input and output: keys are typed while it runs, its output is read as it
// comes, and the child can be limited or given another user before it
// starts, or be sent signals. Its CPU time is known once it has ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_output.h"

namespace testing_support {

// Asks `done` every 50 ms for about ten seconds; whether it said yes.
inline bool waitUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 200; ++step) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The size of a file, or 0 while there is none.
inline std::uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

class SpawnedProgram {
  public:
    // Starts the executable with `arguments` in `directory`. `beforeExec`
    // runs in the child just before the program is started (a limit, a user);
    // when it returns false the child ends with status 126 instead.
    SpawnedProgram(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::function<bool()>& beforeExec = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        std::vector<std::string> words;
        std::vector<char*> argv = executableArgv(words, arguments);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            if (::chdir(directory.c_str()) != 0) ::_exit(125);
            if (beforeExec && !beforeExec()) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = ChildOutput(out[0]);
        if (pid_ < 0) endInput();
    }
    ~SpawnedProgram() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        endInput();
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    // Keys for the program, in stream mode each byte a key.
    // A program that has ended takes none; the SIGPIPE that the write then
    // raises is taken here, so that it does not end the test.
    void type(std::string_view keys) {
        sigset_t pipeSignal, before;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
        std::size_t done = 0;
        while (input_ >= 0 && done < keys.size()) {
            const ssize_t n = ::write(input_, keys.data() + done, keys.size() - done);
            if (n <= 0) {
                const timespec now{};
                ::sigtimedwait(&pipeSignal, nullptr, &now);
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    void endInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Reads output until it holds `text` at or after `from` (true), for about
    // ten seconds at most, or until the output ends (false).
    bool waitForOutput(std::string_view text, std::size_t from = 0) {
        return output_.waitFor(text, from);
    }
    [[nodiscard]] const std::string& output() const { return output_.text(); }

    struct Ending {
        int status = -1;        // as waitpid gives it
        double cpuSeconds = 0;  // user and system time, its waited-for children included
    };
    // Ends the input, reads the output to its end and waits for the program,
    // which is killed when it has not ended after about twenty seconds.
    Ending finish() {
        endInput();
        Ending ending;
        if (pid_ <= 0) return ending;
        for (int step = 0; step < 400 && output_.read(50);) ++step;
        rusage usage{};
        int status = 0;
        for (int step = 0; step < 400; ++step) {
            if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                ended_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::wait4(pid_, &status, 0, &usage);
            ended_ = true;
        }
        while (output_.read(0)) {
        }
        ending.status = status;
        const auto seconds = [](const timeval& t) {
            return double(t.tv_sec) + double(t.tv_usec) / 1e6;
        };
        ending.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        return ending;
    }

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int input_ = -1;
    ChildOutput output_;
};

}  // namespace testing_support
