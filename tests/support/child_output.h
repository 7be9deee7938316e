// What the tests' child programs share: the argument vector of the built
// executable, and the collection of a child's output as it comes, read from
// a pipe or a terminal's master until a text shows or the output ends.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_executable.h"

namespace testing_support {

// The built executable followed by `arguments`, as execv takes them. The
// pointers point into `words`, which must outlive their use.
inline std::vector<char*> executableArgv(std::vector<std::string>& words,
                                         const std::vector<std::string>& arguments) {
    words.assign(1, tolvexExecutable);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// A child's output, taken from `fd` (owned: closed once the output ends).
class ChildOutput {
  public:
    ChildOutput() = default;
    explicit ChildOutput(int fd) : fd_(fd) {}
    ~ChildOutput() { close(); }
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    ChildOutput& operator=(ChildOutput&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(text_, other.text_);
        return *this;
    }

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& text() const { return text_; }

    // Waits up to `ms` for output and takes it; false once the output has ended.
    bool read(int ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return true;
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            text_.append(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        close();
        return false;
    }

    // Reads until the output holds `text` at or after `from` (true), for
    // about ten seconds at most, or until it ends (false).
    bool waitFor(std::string_view text, std::size_t from = 0) {
        for (int step = 0; step < 200; ++step) {
            if (text_.find(text, from) != std::string::npos) return true;
            if (!read(50)) break;
        }
        return text_.find(text, from) != std::string::npos;
    }

  private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::string text_;
};

}  // namespace testing_support
