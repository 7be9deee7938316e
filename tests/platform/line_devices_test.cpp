#include "platform/line_devices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux_host.h"
#include "platform/memory_host.h"
#include "platform/memory_line.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// A bound for waits that only a broken line would reach; nothing is timed.
constexpr int patienceMs = 5000;
constexpr std::string_view closedOnCom1 = "\r\n?Communications line closed on COM1";

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A program's serial side on the memory host, with real lines: the driver on
// the platform's own hardware.
struct LineFixture {
    MemoryHost host;
    Platform platform{host, {}};
    std::array<PortRecord, 2> ports{};
    std::uint8_t portNumber = 1;
    SerialDriver driver{platform, ports, portNumber};

    LineFixture() { ports[0].flowControl = 0; }  // the tests' data is all data

    bool attach(const LineSpec& spec, const LineOptions& options = {}) {
        OpenedLine line = openLine(spec, options);
        EXPECT_EQ(line.message, "");
        if (!line.device) return false;
        platform.serialHardware().attach(1, std::move(line.device));
        return true;
    }
    void send(std::string_view text) {
        for (const char c : text) EXPECT_TRUE(driver.portWriteChar(static_cast<std::uint8_t>(c)));
    }
    // Waits for the line, as the host's poll does.
    bool awaitWake() { return platform.serialHardware().serviceLines(patienceMs); }
    // The next `n` characters received (fewer if the line stays quiet).
    std::string receive(std::size_t n) {
        std::string text;
        for (;;) {
            while (text.size() < n)
                if (const std::optional<std::uint8_t> ch = driver.portReadChar())
                    text += static_cast<char>(*ch);
                else
                    break;
            if (text.size() >= n || !awaitWake()) return text;
        }
    }
    // Waits until the driver has shown that the line closed.
    bool awaitClosed() {
        while (host.consoleText().find("closed") == std::string::npos) {
            (void)driver.portReadChar();
            if (host.consoleText().find("closed") != std::string::npos) break;
            if (!awaitWake()) return false;
        }
        return true;
    }
    void expectClosedOnce() {
        ASSERT_TRUE(awaitClosed());
        EXPECT_FALSE(driver.portWriteChar('x'));
        (void)driver.portReadChar();
        EXPECT_EQ(host.consoleText(), closedOnCom1);
    }
};

// The next `n` bytes from `fd` (fewer if it stays quiet): a pseudo-terminal
// passes bytes written one at a time on one at a time.
std::string readFrom(int fd, std::size_t n) {
    std::string text;
    std::array<char, 256> buffer{};
    while (text.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, patienceMs) != 1) break;
        const ssize_t got = read(fd, buffer.data(), std::min(buffer.size(), n - text.size()));
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
}

LineSpec spec(std::string_view text) {
    const std::optional<LineSpec> parsed = parseLineSpec(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(LineSpec{});
}

TEST(ExecLine, AProgramOnAPseudoTerminalIsTheFarSide) {
    LineFixture f;
    ASSERT_TRUE(f.attach(spec("exec:printf R; cat")));
    f.driver.portStart();
    ASSERT_EQ(f.receive(1), "R");
    f.send("hello\r\x01\xfe");  // raw: no echo by the terminal, nothing translated
    EXPECT_EQ(f.receive(8), "hello\r\x01\xfe");
    f.platform.serialHardware().detach(1);  // cat gets its hang-up and is waited for
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Whatever terminal this program runs in, the program on the line talks to
// a VT102 of 24 rows and 80 columns, and its environment says so.
TEST(ExecLine, TheProgramGetsTheTerminalTypeAndSizeOfTheVt102) {
    ASSERT_EQ(setenv("TERM", "xterm-256color", 1), 0);
    ASSERT_EQ(setenv("LINES", "50", 1), 0);
    LineFixture f;
    ASSERT_TRUE(f.attach(spec("exec:echo \"$TERM $LINES $COLUMNS $(stty size)\"")));
    unsetenv("TERM");
    unsetenv("LINES");
    f.driver.portStart();
    EXPECT_EQ(f.receive(18), "vt102 24 80 24 80\n");  // raw: no CR added
}

// What the far side sent while no command used the line (a server's
// timeout NAKs while the user sat at the prompt) is dropped when a command
// that speaks first starts the port, so that it cannot pass for an answer;
// CONNECT's start and a receiver's keep it (a partner's first packet may
// have come before the receiver started).
TEST(ExecLine, AStartToSpeakFirstDropsWhatCameWhileStoppedAndOthersKeepIt) {
    for (const bool afresh : {true, false}) {
        SCOPED_TRACE(afresh ? "a command that speaks first" : "CONNECT or a receiver");
        testing_support::TempDir dir;
        const std::string marker = dir.path() + "/sent";
        LineFixture f;
        ASSERT_TRUE(f.attach(spec("exec:printf stale; touch " + marker + "; read x; printf fresh")));
        for (int i = 0; i < patienceMs && access(marker.c_str(), F_OK) != 0; ++i) usleep(1000);
        ASSERT_EQ(access(marker.c_str(), F_OK), 0);  // "stale" waits in the line
        if (afresh)
            f.driver.portStartAfresh();
        else
            f.driver.portStart();
        f.send("go\n");
        EXPECT_EQ(f.receive(afresh ? 5 : 10), afresh ? "fresh" : "stalefresh");
    }
}

TEST(ExecLine, TheProgramEndingIsAHangUpReportedOnce) {
    LineFixture f;
    ASSERT_TRUE(f.attach(spec("exec:printf R; read x; printf ready")));
    f.driver.portStart();
    ASSERT_EQ(f.receive(1), "R");
    f.send("go\n");
    EXPECT_EQ(f.receive(5), "ready");
    f.expectClosedOnce();
}

// While the line is handed to a child process, what the far side sends goes
// to whoever reads the descriptors, and none of it into the ring; taken
// back, the line is read again. A line without descriptors is not handed over.
TEST(ExecLine, HandedToAChildTheLineIsNotReadUntilTakenBack) {
    LineFixture f;
    ASSERT_TRUE(f.attach(spec("exec:printf R; cat")));
    f.driver.portStart();
    ASSERT_EQ(f.receive(1), "R");
    const std::optional<LineDescriptors> fds = f.driver.portHandOver();
    ASSERT_TRUE(fds);
    EXPECT_FALSE(f.driver.portHandOver());  // once
    ASSERT_EQ(write(fds->output, "child", 5), 5);
    EXPECT_EQ(readFrom(fds->input, 5), "child");  // cat's echo, past the ring
    ASSERT_EQ(write(fds->output, "more", 4), 4);
    pollfd echoed{fds->input, POLLIN, 0};
    ASSERT_EQ(poll(&echoed, 1, patienceMs), 1);
    EXPECT_FALSE(f.platform.serialHardware().serviceLines(0));
    EXPECT_EQ(f.driver.portReadChar(), std::nullopt);
    f.driver.portTakeBack();
    EXPECT_EQ(f.receive(4), "more");
    f.send("back");
    EXPECT_EQ(f.receive(4), "back");

    LineFixture memory;
    auto [end, other] = makeMemoryLinePair();
    memory.platform.serialHardware().attach(1, std::move(end));
    EXPECT_FALSE(memory.driver.portHandOver());
}

// The program writes four times what the ring holds (well within what a
// pseudo-terminal holds) before the port is started, and says so through a
// FIFO: the line keeps all of it, and all of it arrives after the start, in order.
TEST(ExecLine, WhatTheProgramWroteBeforeTheStartAllComesIn) {
    constexpr int lines = 2000;
    std::string expected;
    for (int i = 1; i <= lines; ++i) expected += std::to_string(i) + "\n";
    testing_support::TempDir dir;
    const std::string written = dir.path() + "/written";
    ASSERT_EQ(mkfifo(written.c_str(), 0600), 0);
    Fd done(open(written.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    LineFixture f;
    ASSERT_TRUE(f.attach(spec("exec:seq " + std::to_string(lines) + "; echo > " +
                              testing_support::shellQuoted(written))));
    pollfd p{done.get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, patienceMs), 1);
    f.driver.portStart();
    EXPECT_EQ(f.receive(expected.size()), expected);
}

TEST(TcpLine, AConnectionToAListeningSocket) {
    Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    LineFixture f;
    ASSERT_TRUE(f.attach(spec("tcp:127.0.0.1:" + port)));
    auto peer = std::make_unique<Fd>(accept(listener.get(), nullptr, nullptr));
    ASSERT_GE(peer->get(), 0);
    f.driver.portStart();
    f.send("ping");
    std::array<char, 4> got{};
    ASSERT_EQ(recv(peer->get(), got.data(), got.size(), MSG_WAITALL), 4);
    EXPECT_EQ(std::string_view(got.data(), got.size()), "ping");
    ASSERT_EQ(::send(peer->get(), "pong", 4, 0), 4);
    EXPECT_EQ(f.receive(4), "pong");
    peer.reset();
    f.expectClosedOnce();
}

TEST(TcpLine, ARefusedConnectionIsOneMessage) {
    Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));  // bound, not listening
    const OpenedLine line = openLine(spec("tcp:127.0.0.1:" + port));
    EXPECT_FALSE(line.device);
    EXPECT_EQ(line.message, "?Cannot connect to tcp:127.0.0.1:" + port + ": Connection refused");
}

// A pseudo-terminal's slave side stands in for a serial device.
struct PtyDevice {
    Fd master{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    std::string path;
    PtyDevice() {
        EXPECT_EQ(grantpt(master.get()), 0);
        EXPECT_EQ(unlockpt(master.get()), 0);
        path = ptsname(master.get());
    }
    termios settings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(master.get(), &t), 0);
        return t;
    }
};

TEST(SerialDeviceLine, RawExclusiveLockedAndAtTheUartsSpeed) {
    testing_support::TempDir lockDir;
    PtyDevice pty;
    {
        Fd slave(open(pty.path.c_str(), O_RDWR | O_NOCTTY));
        termios t{};
        ASSERT_EQ(tcgetattr(slave.get(), &t), 0);
        ASSERT_EQ(cfsetspeed(&t, B2400), 0);
        ASSERT_EQ(tcsetattr(slave.get(), TCSANOW, &t), 0);
    }
    const termios before = pty.settings();
    LineFixture f;
    ASSERT_TRUE(f.attach(spec(pty.path), LineOptions{lockDir.path()}));

    const std::string lockName = lockFileName(pty.path);
    EXPECT_EQ(lockName, "LCK..pts_" + pty.path.substr(pty.path.rfind('/') + 1));
    std::array<char, 16> pid{};
    std::snprintf(pid.data(), pid.size(), "%10d\n", static_cast<int>(getpid()));
    EXPECT_EQ(lockDir.read(lockName), pid.data());

    const termios raw = pty.settings();
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
              tcflag_t(CS8 | CLOCAL | CREAD));
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);

    f.driver.portReadSpeed();  // the device's speed, found at start
    EXPECT_EQ(f.ports[0].baudIndex, 11);
    f.ports[0].baudIndex = 8;
    f.driver.portSetSpeed(11);
    EXPECT_EQ(cfgetospeed(&raw), B2400);
    const termios after = pty.settings();
    EXPECT_EQ(cfgetospeed(&after), B1200);
    EXPECT_EQ(f.host.consoleText(), "");

    f.driver.portStart();
    f.send("hi");
    EXPECT_EQ(readFrom(pty.master.get(), 2), "hi");
    ASSERT_EQ(write(pty.master.get(), "yo", 2), 2);
    EXPECT_EQ(f.receive(2), "yo");
    f.driver.portSendBreak();  // a pseudo-terminal has no break; the line goes on
    f.driver.portStop();

    f.platform.serialHardware().detach(1);
    EXPECT_FALSE(lockDir.exists(lockName));
    const termios restored = pty.settings();
    EXPECT_EQ(restored.c_lflag, before.c_lflag);
    EXPECT_EQ(restored.c_iflag, before.c_iflag);
}

TEST(SerialDeviceLine, SetBaudReachesTheDeviceOrSaysItWasRefused) {
    constexpr std::string_view refused =
        "\r\n?The line does not take that baud rate; the speed stays as it was";
    testing_support::TempDir lockDir;
    PtyDevice pty;
    LineFixture f;
    ASSERT_TRUE(f.attach(spec(pty.path), LineOptions{lockDir.path()}));
    f.driver.portReadSpeed();  // a pseudo-terminal starts at 38400: no warning
    EXPECT_EQ(f.ports[0].baudIndex, 15);
    EXPECT_EQ(f.host.consoleText(), "");
    struct Case {
        std::uint16_t index;
        speed_t speed;  // on the device afterwards
        std::string_view console;
    };
    const Case cases[] = {
        {14, B19200, ""},   {16, B57600, ""},   {17, B115200, ""},  {18, B230400, ""},
        {19, B460800, ""},  {20, B921600, ""},  {8, B1200, ""},
        {10, B1200, refused},  // 2000: a divisor no termios speed has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        f.host.clearConsoleText();
        const std::uint16_t before = f.ports[0].baudIndex;
        f.ports[0].baudIndex = c.index;
        f.driver.portSetSpeed(before);
        EXPECT_EQ(f.host.consoleText(), c.console);
        const termios now = pty.settings();
        EXPECT_EQ(cfgetospeed(&now), c.speed);
        const std::uint16_t kept = c.console.empty() ? c.index : before;
        EXPECT_EQ(f.ports[0].baudIndex, kept);
        f.ports[0].baudIndex = baudUnknown;
        f.driver.portReadSpeed();
        EXPECT_EQ(f.ports[0].baudIndex, kept);
    }
    f.platform.serialHardware().detach(1);
}

// What the far side sends while the port is stopped is not read (the kernel
// keeps it) or, read as the port stopped, is kept by the line: either way it
// comes in after the next start, as a prompt sent before CONNECT does.
TEST(SerialDeviceLine, WhatArrivesWhileThePortIsStoppedComesInAtTheNextStart) {
    testing_support::TempDir lockDir;
    PtyDevice pty;
    LineFixture f;
    ASSERT_TRUE(f.attach(spec(pty.path), LineOptions{lockDir.path()}));
    ASSERT_EQ(write(pty.master.get(), "login: ", 7), 7);
    f.driver.portStart();
    EXPECT_EQ(f.receive(7), "login: ");
    f.driver.portStop();
    ASSERT_EQ(write(pty.master.get(), "again", 5), 5);
    f.driver.portStart();
    EXPECT_EQ(f.receive(5), "again");
    f.platform.serialHardware().detach(1);
}

// Reads the line into the ring, without taking anything out, until the ring
// has no room for more.
void fillRing(LineFixture& f) {
    for (int i = 0; i < 100 && f.platform.serialHardware().serviceLines(200); ++i) {
    }
}

// With XON/XOFF on and more arriving than the ring holds: a program on a
// pseudo-terminal is held by not reading and gets no flow character of
// ours; a serial device is sent XOFF, and XON once the ring is read. All
// that was sent arrives either way.
TEST(FlowControl, OnlyASerialDeviceIsToldToStopWhenTheRingFills) {
    const std::string sent(3 * receiveRingSize, 'a');
    {
        SCOPED_TRACE("a program on a pseudo-terminal");
        testing_support::TempDir dir;
        const std::string input = dir.path() + "/input";
        LineFixture f;
        f.ports[0].flowControl = 1;
        ASSERT_TRUE(f.attach(spec("exec:head -c " + std::to_string(sent.size()) +
                                  " /dev/zero | tr '\\0' a & exec cat > " +
                                  testing_support::shellQuoted(input))));
        f.driver.portStart();
        fillRing(f);
        EXPECT_EQ(f.receive(sent.size()), sent);
        f.send("end");
        std::string got;
        for (int i = 0; i < patienceMs / 10 && got.find("end") == std::string::npos; ++i) {
            usleep(10'000);
            got = dir.read("input");
        }
        EXPECT_EQ(got, "end");  // no 0x13 or 0x11 before it
    }
    {
        SCOPED_TRACE("a serial device");
        testing_support::TempDir lockDir;
        PtyDevice pty;
        LineFixture f;
        f.ports[0].flowControl = 1;
        ASSERT_TRUE(f.attach(spec(pty.path), LineOptions{lockDir.path()}));
        f.driver.portStart();
        ASSERT_EQ(write(pty.master.get(), sent.data(), receiveRingSize), receiveRingSize);
        fillRing(f);
        EXPECT_EQ(readFrom(pty.master.get(), 1), "\x13");
        ASSERT_EQ(write(pty.master.get(), sent.data(), sent.size() - receiveRingSize),
                  static_cast<ssize_t>(sent.size() - receiveRingSize));
        EXPECT_EQ(f.receive(sent.size()), sent);
        EXPECT_EQ(readFrom(pty.master.get(), 1), "\x11");
        f.platform.serialHardware().detach(1);
    }
}

TEST(SerialDeviceLine, ALiveLockKeepsTheDeviceAStaleOneIsTakenOver) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

    PtyDevice pty;
    struct Case {
        const char* name;
        std::string lock;
        std::string message;  // empty: opened
    };
    const Case cases[] = {
        {"held by a live process", "      " + std::to_string(getppid()) + "\n",
         "?" + pty.path + " is in use by process " + std::to_string(getppid())},
        {"held by a process that is gone", std::to_string(gone) + "\n", ""},
        {"no process id in it", "junk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir lockDir;
        const std::string lockName = lockFileName(pty.path);
        lockDir.write(lockName, c.lock);
        const OpenedLine line = openLine(spec(pty.path), LineOptions{lockDir.path()});
        EXPECT_EQ(line.message, c.message);
        EXPECT_EQ(line.device != nullptr, c.message.empty());
        if (line.device) {
            std::array<char, 16> pid{};
            std::snprintf(pid.data(), pid.size(), "%10d\n", static_cast<int>(getpid()));
            EXPECT_EQ(lockDir.read(lockName), pid.data());
        } else {
            EXPECT_EQ(lockDir.read(lockName), c.lock);
        }
    }
}

TEST(SerialDeviceLine, ADeviceThatCannotBeOpenedIsOneMessage) {
    testing_support::TempDir lockDir;
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"/nonexistent/ttyX", "?Cannot open /nonexistent/ttyX: No such file or directory"},
        {"/dev/null", "?Cannot open /dev/null: not a terminal device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OpenedLine line = openLine(spec(c.path), LineOptions{lockDir.path()});
        EXPECT_FALSE(line.device);
        EXPECT_EQ(line.message, c.message);
        EXPECT_FALSE(lockDir.exists(lockFileName(c.path)));
    }
}

TEST(MemoryLine, TwoPlatformsTalkAndAHangUpIsReportedOnce) {
    LineFixture a;
    LineFixture b;
    auto [endA, endB] = makeMemoryLinePair();
    a.platform.serialHardware().attach(1, std::move(endA));
    b.platform.serialHardware().attach(1, std::move(endB));
    a.driver.portStart();
    b.driver.portStart();
    a.send("hello");
    EXPECT_EQ(b.receive(5), "hello");
    b.send("back");
    EXPECT_EQ(a.receive(4), "back");
    b.platform.serialHardware().detach(1);
    a.expectClosedOnce();
    EXPECT_EQ(b.host.consoleText(), "");
}

// More than the ring holds, sent before the far side reads any of it: the
// rest waits in the line (whose sender finds its transmitter busy meanwhile),
// and all of it arrives, in order. As much as is sent here always fits: the
// ring stops taking only once fewer than lineResumeRoom places are free.
TEST(MemoryLine, AReceiverWithoutRoomHoldsTheSenderBack) {
    LineFixture a;
    LineFixture b;
    auto [endA, endB] = makeMemoryLinePair();
    a.platform.serialHardware().attach(1, std::move(endA));
    b.platform.serialHardware().attach(1, std::move(endB));
    a.driver.portStart();
    b.driver.portStart();
    std::string sent;
    for (std::size_t i = 0; i < receiveRingSize - lineResumeRoom + memoryLineCapacity; ++i)
        sent += static_cast<char>('!' + i % 90);
    a.send(sent);
    EXPECT_EQ(b.receive(sent.size()), sent);
}

TEST(LinuxHostLine, WaitingForAKeyOrTheLineWakesForAReceivedCharacter) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    Fd keys(in[1]);
    Fd input(in[0]);
    Fd output(open("/dev/null", O_WRONLY | O_CLOEXEC));
    std::string error;
    std::unique_ptr<LinuxHost> host = LinuxHost::create(input.get(), output.get(), error);
    ASSERT_TRUE(host) << error;
    {
        Platform platform(*host, {});
        std::array<PortRecord, 2> ports{};
        std::uint8_t portNumber = 1;
        SerialDriver driver(platform, ports, portNumber);
        PcSerialHardware& hw = platform.serialHardware();
        host->watchLines(&hw);
        auto [ours, theirs] = makeMemoryLinePair();
        hw.attach(1, std::move(ours));
        driver.portStart();

        ASSERT_TRUE(theirs->send('Z'));
        std::optional<std::uint8_t> got;
        for (int i = 0; i < 100 && !got; ++i) {
            driver.waitForKeyOrLine(patienceMs);
            got = driver.portReadChar();
        }
        EXPECT_EQ(got, 'Z');
        driver.portStop();
        hw.detach(1);
        host->watchLines(nullptr);
    }
    host.reset();
}

TEST(LineStartUp, TheExecutableReportsALineItCannotOpenAndGoesOn) {
    testing_support::TempDir dir;
    struct Case {
        std::string line, messages;
    };
    const Case cases[] = {
        {"/nonexistent/ttyX",
         "\r\n?Cannot open /nonexistent/ttyX: No such file or directory\r\n?Warning: Unrecognized "
         "baud rate"},
        {"exec:cat", ""},  // a line without a speed runs at 9600
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const testing_support::StreamRun run = testing_support::runStream(
            dir, "exit\r", "--com1=" + testing_support::shellQuoted(c.line));
        EXPECT_EQ(run.status, 0);
        const std::size_t banner = run.output.find("Type ? for help\r\n");
        const std::size_t prompt = run.output.find("\r\nTolvex-MS>");
        ASSERT_NE(banner, std::string::npos);
        ASSERT_NE(prompt, std::string::npos);
        const std::size_t afterBanner = banner + std::string_view("Type ? for help\r\n").size();
        EXPECT_EQ(run.output.substr(afterBanner, prompt - afterBanner), c.messages);
    }
}

TEST(LineStartUp, ADevicesSpeedGivenAfterItsPathIsSetAtStart) {
    testing_support::TempDir dir;
    for (const auto& [speed, shown] : {std::pair{"115200", "Baud rate is 115200"},
                                       std::pair{"921600", "Baud rate is 921600"}}) {
        SCOPED_TRACE(speed);
        PtyDevice pty;
        const testing_support::StreamRun run = testing_support::runStream(
            dir, "status\rexit\r", "--com1=" + pty.path + ":" + speed);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find(shown), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("?Warning"), std::string::npos) << run.output;
        // The device is given back as found, which was 38400.
        const termios after = pty.settings();
        EXPECT_EQ(cfgetospeed(&after), B38400);
    }
}

TEST(LineStartUp, ALineWithoutASpeedTakesEverySpeedAndSaysNothing) {
    testing_support::TempDir dir;
    for (const std::string options : {"--com1=exec:cat", "--pace --com1=exec:cat"}) {
        SCOPED_TRACE(options);
        const testing_support::StreamRun run =
            testing_support::runStream(dir, "", options + " 'set baud 921600,status'");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("Baud rate is 921600"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("\r\n?"), std::string::npos) << run.output;
    }
}

TEST(StdioLine, NothingElseIsWrittenToStandardOutput) {
    testing_support::TempDir dir;
    const testing_support::StreamRun run =
        testing_support::runStream(dir, "help\r", "--com1=stdio");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace platform
