// The Linux host hands the terminal to a program run in the foreground and
// takes it back: cooked mode and the normal screen while the program runs,
// raw mode, the alternate screen and a full redraw afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/linux_host.h"

namespace platform {
namespace {

// A bound for waits that only a broken host would reach; nothing is timed.
constexpr int patienceMs = 5000;

struct Pty {
    int master = -1;
    int slave = -1;
    std::string seen;

    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        winsize w{};
        w.ws_col = 80;
        w.ws_row = 25;
        EXPECT_EQ(ioctl(master, TIOCSWINSZ, &w), 0);
    }
    ~Pty() {
        close(slave);
        close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Reads what the host wrote until `marker` has appeared; gives everything
    // read up to and including it, and keeps the rest.
    std::string readThrough(std::string_view marker) {
        std::size_t at;
        while ((at = seen.find(marker)) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, patienceMs) <= 0) return {};
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return {};
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        std::string through = seen.substr(0, at + marker.size());
        seen.erase(0, at + marker.size());
        return through;
    }

    [[nodiscard]] bool cooked() const {
        termios t{};
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
};

TEST(TerminalHandover, CookedModeAndTheNormalScreenWhileAProgramRuns) {
    Pty pty;
    std::string error;
    const auto host = LinuxHost::create(pty.slave, pty.slave, error);
    ASSERT_TRUE(host) << error;
    ScreenBuffer screen;
    for (std::size_t i = 0; i < 10; ++i)
        screen.put(0, static_cast<int>(i), Cell{static_cast<std::uint8_t>("Tolvex-MS>"[i]), 0x07});
    host->present(screen);
    ASSERT_FALSE(pty.readThrough("Tolvex-MS>").empty());
    EXPECT_FALSE(pty.cooked());

    EXPECT_TRUE(host->suspend());
    EXPECT_TRUE(pty.cooked());
    EXPECT_FALSE(pty.readThrough("\x1b[?1049l").empty());  // back on the normal screen

    host->resume();
    EXPECT_FALSE(pty.cooked());
    EXPECT_FALSE(pty.readThrough("\x1b[?1049h").empty());  // the alternate screen again
    host->present(screen);
    // Nothing changed in the screen buffer, yet all of it is drawn again.
    EXPECT_FALSE(pty.readThrough("Tolvex-MS>").empty());
}

TEST(TerminalHandover, InStreamModeTheHeldConsoleBytesGoOutFirst) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::string error;
    {
        const auto host = LinuxHost::create(in[0], out[1], error);
        ASSERT_TRUE(host) << error;
        for (const char c : std::string_view("before"))
            host->consoleOutput(static_cast<std::uint8_t>(c));
        EXPECT_FALSE(host->suspend());  // there is no terminal to hand over
        char buffer[16];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "before");
        host->resume();
    }
    for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

}  // namespace
}  // namespace platform
