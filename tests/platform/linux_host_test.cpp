/*
 * Runs a LinuxHost on pipes, where it passes a plain stream of bytes, and on pseudo-terminals,
 * where it draws a screen, and checks keys, output, signals and what is left behind. The tests
 * hold the far end: they write typed bytes into it and read back what the host wrote. Signals are
 * raised for real in the process that owns the host. Only one host may live in a process at a
 * time, and each is declared after the descriptors it uses, so it is destroyed while they are
 * still open.
 */
#include "platform/linux_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_event_print.h"

namespace platform {
namespace {

using Keys = std::vector<KeyEvent>;

// A bound for waits that only a broken host would reach; nothing is timed.
constexpr int patienceMs = 5000;

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice, the second time perhaps hitting an unrelated descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Without an argument this only closes, which is how the tests end a pipe's input or hang up a
    // terminal.
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read, write;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
};

struct Pty {
    Fd master, slave;
    Pty(int columns, int rows) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process. Otherwise a hang-up could send it SIGHUP, and the hang-up test expects no
        // signal.
        const int m = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(m, 0);
        EXPECT_EQ(grantpt(m), 0);
        EXPECT_EQ(unlockpt(m), 0);
        // The slave can be opened only after grantpt and unlockpt.
        const int s = open(ptsname(m), O_RDWR | O_NOCTTY);
        EXPECT_GE(s, 0);
        master.reset(m);
        slave.reset(s);
        resize(columns, rows);
    }
    void resize(int columns, int rows) {
        winsize w{};
        w.ws_col = static_cast<unsigned short>(columns);
        w.ws_row = static_cast<unsigned short>(rows);
        EXPECT_EQ(ioctl(master.get(), TIOCSWINSZ, &w), 0);
    }
    void type(std::string_view bytes) {
        EXPECT_EQ(::write(master.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the host wrote until `marker` has appeared.
    bool readUntil(std::string_view marker) {
        // The whole of `seen` is searched, so a marker split over two reads is still found, and
        // one that came earlier succeeds at once. Clear `seen` first when the marker must be new.
        while (seen.find(marker) == std::string::npos) {
            pollfd p{master.get(), POLLIN, 0};
            if (poll(&p, 1, patienceMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(master.get(), buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    std::string seen;
};

void writeText(ScreenBuffer& s, int row, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        s.put(row, static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 0x07});
}

// Collects keys until `wanted` have come or 20 waits have passed, since a wait may return with no
// key ready. Each round empties the queue, so surplus keys are returned too and fail the caller's
// comparison. The waits also draw `screen`.
Keys takeKeys(LinuxHost& host, const ScreenBuffer& screen, std::size_t wanted) {
    Keys keys;
    for (int round = 0; round < 20 && keys.size() < wanted; ++round) {
        host.waitForKey(screen, patienceMs);
        while (const auto k = host.takeKey()) keys.push_back(*k);
    }
    return keys;
}

// ---------------------------------------------------------------------------
// Stream mode.

TEST(LinuxHostStream, EachByteIsAKeyUntilTheInputEnds) {
    Pipe in, out;
    const std::string typed = "ab\x1b[A\xe9";
    ASSERT_EQ(write(in.write.get(), typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    std::string error;
    const auto host = LinuxHost::create(in.read.get(), out.write.get(), error);
    ASSERT_TRUE(host) << error;
    EXPECT_FALSE(host->terminalMode());
    const ScreenBuffer screen;

    host->waitForKey(screen, patienceMs);
    // Peeking leaves the key in the queue, so 'a' is still the first one in the list below.
    EXPECT_EQ(host->peekKey(), (KeyEvent{'a', 0x1E, 0}));
    EXPECT_FALSE(host->inputEnded());  // keys are waiting and the pipe is open
    // Closes the only write end, so the host reads the bytes still in the pipe and then end of
    // file.
    in.write.reset();
    Keys keys;
    for (int round = 0; round < 20 && !host->inputEnded(); ++round) {
        host->waitForKey(screen, patienceMs);
        while (const auto k = host->takeKey()) keys.push_back(*k);
    }
    // An escape sequence is not decoded in a stream: ESC, '[' and 'A' come as three keys. 'A' has
    // the scan code of 'a' plus shift, and 0xE9 has scan code 0.
    const Keys expected = {{'a', 0x1E, 0},         {'b', 0x30, 0}, {0x1B, 0x01, 0},
                           {'[', 0x1A, 0},         {'A', 0x1E, shiftLeft}, {0xE9, 0x00, 0}};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(host->inputEnded());
    EXPECT_EQ(host->terminationSignal(), 0);
}

TEST(LinuxHostStream, ConsoleOutputGoesOutAsUtf8) {
    Pipe in, out;
    std::string error;
    const auto host = LinuxHost::create(in.read.get(), out.write.get(), error);
    ASSERT_TRUE(host) << error;
    const std::uint8_t written[] = {'H', 'i', '\r', '\n', 0xB3, 0x07, 0xE1};
    for (const std::uint8_t b : written) host->consoleOutput(b);
    // One read is compared whole below, so all the output must be written by the time this
    // returns, and the blank screen must add nothing to it.
    host->present(ScreenBuffer{});
    char buffer[64];
    const ssize_t n = read(out.read.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "Hi\r\n\u2502\a\u00DF");
}

TEST(LinuxHostStream, PollsNeverBlockAndATerminationSignalEndsTheInput) {
    Pipe in, out;
    ASSERT_EQ(write(in.write.get(), "xyz", 3), 3);
    std::string error;
    {
        const auto host = LinuxHost::create(in.read.get(), out.write.get(), error);
        ASSERT_TRUE(host) << error;
        EXPECT_EQ(host->takeKey(), (KeyEvent{'x', 0x2D, 0}));
        EXPECT_FALSE(host->inputEnded());
        // raise returns only after the handler has run, so the checks below need no wait. The
        // input counts as ended though 'y' and 'z' were not taken and the pipe is still open.
        raise(SIGTERM);
        EXPECT_TRUE(host->inputEnded());
        EXPECT_EQ(host->takeKey(), std::nullopt);  // the keys typed before do not run
        EXPECT_EQ(host->terminationSignal(), SIGTERM);
        host->waitForKey(ScreenBuffer{}, -1);  // returns at once
    }
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // the disposition found is back
}

TEST(LinuxHostStream, OneHostPerProcess) {
    Pipe in, out;
    std::string error;
    const auto first = LinuxHost::create(in.read.get(), out.write.get(), error);
    ASSERT_TRUE(first) << error;
    // `first` is still alive here. Once it is gone, a new host can be created, as the other tests
    // do.
    EXPECT_EQ(LinuxHost::create(in.read.get(), out.write.get(), error), nullptr);
    EXPECT_EQ(error, "signals are already watched");
}

// ---------------------------------------------------------------------------
// Terminal mode, on a pseudo-terminal.

struct SavedModes {
    tcflag_t iflag, oflag, cflag, lflag;
    bool operator==(const SavedModes&) const = default;
};

SavedModes modesOf(int fd) {
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return SavedModes{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag};
}

TEST(LinuxHostTerminal, RawModeWhileTheHostLivesAndTheTerminalRestoredAfter) {
    Pty pty(80, 25);
    const SavedModes before = modesOf(pty.slave.get());
    // The terminal must start in line mode, or the comparison at the end would not show that
    // anything was restored.
    ASSERT_NE(before.lflag & ICANON, 0u);
    std::string error;
    {
        const auto host = LinuxHost::create(pty.slave.get(), pty.slave.get(), error);
        ASSERT_TRUE(host) << error;
        EXPECT_TRUE(host->terminalMode());
        const SavedModes raw = modesOf(pty.slave.get());
        // With ISIG off, Ctrl-C arrives as the byte 0x03 and not as SIGINT, which the keys typed
        // below rely on.
        EXPECT_EQ(raw.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(raw.oflag & OPOST, 0u);
        EXPECT_EQ(raw.cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_TRUE(pty.readUntil("\x1b[?1049h\x1b="));  // alternate screen, application keypad

        ScreenBuffer screen;
        writeText(screen, 0, "Hello");
        pty.type("\x03\x1b[A");
        // Unlike in a stream, ESC [ A is decoded here into a single key, the extended 0x48.
        EXPECT_EQ(takeKeys(*host, screen, 2), (Keys{{0x03, 0x2E, shiftCtrl}, {0x00, 0x48, 0, true}}));
        EXPECT_TRUE(pty.readUntil("Hello"));
        pty.type("\x1b");  // a lone ESC comes out once its delay is over
        EXPECT_EQ(takeKeys(*host, screen, 1), (Keys{{0x1B, 0x01, 0}}));
        host->bell();
        EXPECT_TRUE(pty.readUntil("\a"));
        host->consoleOutput('Q');  // the screen shows the console, nothing else does
        // Drops only what was already read. Nothing is read between the 'Q' and here, so had it
        // been written, it would still turn up in the last check.
        pty.seen.clear();
    }
    EXPECT_EQ(modesOf(pty.slave.get()), before);
    EXPECT_TRUE(pty.readUntil("\x1b>\x1b[?25h\x1b[0m\x1b[?1049l"));
    EXPECT_EQ(pty.seen.find('Q'), std::string::npos);
}

TEST(LinuxHostTerminal, TooSmallShowsAMessageUntilItGrows) {
    Pty pty(40, 10);
    std::string error;
    const auto host = LinuxHost::create(pty.slave.get(), pty.slave.get(), error);
    ASSERT_TRUE(host) << error;
    ScreenBuffer screen;
    writeText(screen, 3, "Tolvex-MS>");
    host->present(screen);
    EXPECT_TRUE(
        pty.readUntil("Tolvex-MS needs a terminal of at least 80 x 25; this one is 40 x 10"));
    // The '>' matters: the message itself contains "Tolvex-MS", but only the screen's text has
    // "Tolvex-MS>".
    EXPECT_EQ(pty.seen.find("Tolvex-MS>"), std::string::npos);

    pty.resize(100, 30);
    // The kernel sends SIGWINCH only to the foreground group of a controlling terminal, which this
    // one is not, so the test raises it.
    raise(SIGWINCH);
    pty.seen.clear();
    host->waitForKey(screen, 0);
    // Terminals count rows from 1, so row 3 of the buffer is addressed as 4.
    EXPECT_TRUE(pty.readUntil("\x1b[2J\x1b[4HTolvex-MS>"));  // drawn whole
}

TEST(LinuxHostTerminal, HangUpEndsTheInput) {
    Pty pty(80, 25);
    std::string error;
    const auto host = LinuxHost::create(pty.slave.get(), pty.slave.get(), error);
    ASSERT_TRUE(host) << error;
    EXPECT_FALSE(host->inputEnded());
    pty.master.reset();
    host->waitForKey(ScreenBuffer{}, patienceMs);
    EXPECT_TRUE(host->inputEnded());
    EXPECT_EQ(host->terminationSignal(), 0);
}

TEST(LinuxHostTerminal, SecondTerminationSignalRestoresTheTerminalAndExits) {
    Pty pty(80, 25);
    const SavedModes before = modesOf(pty.slave.get());
    // Forked because the second signal ends the process. The host is created in the child alone,
    // and the parent keeps the slave open to read its modes afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        const auto host = LinuxHost::create(pty.slave.get(), pty.slave.get(), error);
        if (!host) _exit(2);
        // _exit skips the test framework's own exit work in the child. Status 2 means no host, 3
        // that the second signal did not end it; the expected one is 128 + 15 = 143.
        raise(SIGINT);   // noted: the program would now be ending
        raise(SIGTERM);  // the user insists
        _exit(3);
    }
    int status = 0;
    EXPECT_TRUE(pty.readUntil("\x1b[?1049l"));
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(modesOf(pty.slave.get()), before);
}

}  // namespace
}  // namespace platform
