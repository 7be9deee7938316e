// Two copies of the program starting together on one device: the lock file
// and the device's own flock let exactly one of them have it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_tty.h"
#include "support/pty_device.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// A process id that no process has any more.
pid_t goneProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    EXPECT_GT(child, 0);
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
    return child;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

struct Outcome {
    pid_t pid = 0;
    std::string message;  // empty: it opened the device
};

// Starts `copies` processes that wait for one signal, then all open `path`
// at once and report; each keeps what it opened until the test lets go.
class Race {
  public:
    Race(const std::string& path, const std::string& lockDirectory, int copies) {
        for (auto* p : {&go_, &results_, &release_}) EXPECT_EQ(pipe(p->data()), 0);
        for (int i = 0; i < copies; ++i) {
            const pid_t child = fork();
            if (child == 0) runCopy(path, lockDirectory);
            children_.push_back(child);
        }
        closeFd(go_[0]);
        closeFd(results_[1]);
        closeFd(release_[0]);
    }
    ~Race() {
        for (auto* p : {&go_, &results_, &release_}) {
            closeFd((*p)[0]);
            closeFd((*p)[1]);
        }
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }

    // Lets them all go at once and gives what each reported.
    std::vector<Outcome> run() {
        closeFd(go_[1]);
        std::string text;
        std::array<char, 512> buffer{};
        for (ssize_t n; (n = read(results_[0], buffer.data(), buffer.size())) > 0;)
            text.append(buffer.data(), static_cast<std::size_t>(n));
        std::vector<Outcome> outcomes;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = text.substr(start, end - start);
            const std::size_t blank = line.find(' ');
            outcomes.push_back({std::stoi(line.substr(0, blank)), line.substr(blank + 1)});
        }
        return outcomes;
    }
    // Each copy gives the device back and ends.
    void release() {
        closeFd(release_[1]);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
        children_.clear();
    }

  private:
    [[noreturn]] void runCopy(const std::string& path, const std::string& lockDirectory) {
        closeFd(go_[1]);
        closeFd(results_[0]);
        closeFd(release_[1]);
        char c = 0;
        (void)!read(go_[0], &c, 1);  // returns when the test closes its end
        std::string message;
        std::unique_ptr<TtyLine> line = TtyLine::open(path, lockDirectory, message);
        // One write, shorter than PIPE_BUF: the reports do not mix.
        const std::string report = std::to_string(getpid()) + " " + message + "\n";
        (void)!write(results_[1], report.data(), report.size());
        closeFd(results_[1]);  // the test's read ends when every copy has reported
        (void)!read(release_[0], &c, 1);
        line.reset();  // its lock file goes
        _exit(0);
    }

    std::array<int, 2> go_{-1, -1}, results_{-1, -1}, release_{-1, -1};
    std::vector<pid_t> children_;
};

TEST(SerialLock, TwoCopiesOnAStaleLockOneHasTheDeviceTheOtherIsToldWho) {
    testing_support::PtyDevice pty;
    ASSERT_FALSE(pty.slavePath().empty());
    const std::string path = pty.slavePath();
    const pid_t gone = goneProcess();
    const std::string lockName = lockFileName(path);
    constexpr int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        testing_support::TempDir lockDir;
        // Stale: a process that has ended, or a lock with no process id in it.
        lockDir.write(lockName, round % 2 == 0 ? std::to_string(gone) + "\n" : "");
        Race race(path, lockDir.path(), 2);
        const std::vector<Outcome> outcomes = race.run();
        ASSERT_EQ(outcomes.size(), 2u);
        const int opened = (outcomes[0].message.empty() ? 1 : 0) + (outcomes[1].message.empty() ? 1 : 0);
        ASSERT_EQ(opened, 1) << outcomes[0].message << " / " << outcomes[1].message;
        const Outcome& winner = outcomes[0].message.empty() ? outcomes[0] : outcomes[1];
        const Outcome& loser = outcomes[0].message.empty() ? outcomes[1] : outcomes[0];
        EXPECT_EQ(loser.message, inUseMessage(path, winner.pid));
        std::array<char, 16> pid{};
        std::snprintf(pid.data(), pid.size(), "%10d\n", static_cast<int>(winner.pid));
        EXPECT_EQ(lockDir.read(lockName), pid.data());
        race.release();
        EXPECT_FALSE(lockDir.exists(lockName));
    }
}

TEST(SerialLock, TheDeviceIsHeldEvenWhereNoLockFileCanBeMade) {
    testing_support::PtyDevice pty;
    ASSERT_FALSE(pty.slavePath().empty());
    std::string message;
    // Each in a lock directory of its own: only the device's flock is shared.
    testing_support::TempDir first, second;
    const std::unique_ptr<TtyLine> line = TtyLine::open(pty.slavePath(), first.path(), message);
    ASSERT_TRUE(line) << message;
    EXPECT_FALSE(TtyLine::open(pty.slavePath(), second.path(), message));
    EXPECT_EQ(message, "?" + pty.slavePath() + " is in use by another program");
    EXPECT_FALSE(TtyLine::open(pty.slavePath(), "/nonexistent", message));
}

}  // namespace
}  // namespace platform
