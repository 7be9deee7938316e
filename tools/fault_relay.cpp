// fault_relay: a bad line between two programs. It runs COMMAND with pipes
// for its standard input and output and carries bytes both ways between
// those and its own standard input and output (the near program's line, an
// exec: pseudo-terminal), dropping, corrupting and repeating bytes and whole
// packets at the given rates, each direction with its own generator drawn
// from one seed, and optionally at a line's pace. It ends when either side
// ends, lets what is still on the line arrive, waits for COMMAND, and writes
// the counts of what it did to the log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fault_injector.h"

namespace {

using fault_relay::Fault;
using fault_relay::FaultInjector;
using fault_relay::FaultRates;
using fault_relay::LineDelay;
using fault_relay::LinePacer;
using Clock = std::chrono::steady_clock;
using Duration = LinePacer::Duration;

constexpr std::string_view usage =
    "Usage: fault_relay [OPTION]... -- COMMAND [ARGUMENT]...\n"
    "Runs COMMAND with pipes for its standard input and output and relays bytes\n"
    "both ways between them and this program's standard input and output,\n"
    "injecting faults in each direction independently. A packet runs from the\n"
    "start-of-packet character to the end-of-line character (low seven bits\n"
    "compared). Rates are chances from 0 to 1. A value follows its option as the\n"
    "next argument or after \"=\".\n"
    "\n"
    "  --seed N                  seed of the fault generators (default 1)\n"
    "  --byte-error-rate R       chance per byte of a fault, shared equally by\n"
    "                            drop, corruption and duplication\n"
    "  --byte-drop-rate R        chance per byte that it is lost\n"
    "  --byte-corrupt-rate R     chance per byte that one random bit is flipped\n"
    "                            or it becomes a random other byte\n"
    "  --byte-duplicate-rate R   chance per byte that it arrives twice\n"
    "  --packet-drop-rate R      chance per packet that it is lost whole\n"
    "  --packet-duplicate-rate R chance per packet that it arrives twice\n"
    "  --start-of-packet N       the character that starts a packet (default 1)\n"
    "  --end-of-line N           the character that ends a packet (default 13)\n"
    "  --spare-packets N         let the first N packets of each direction, and\n"
    "                            what comes before them, pass untouched (default 0)\n"
    "  --bps N                   carry each direction at N bits/s, ten bits a\n"
    "                            byte (default 0: as fast as the pipes go)\n"
    "  --delay-ms N              deliver each byte N milliseconds after it came,\n"
    "                            each direction (default 0); a round trip is twice N\n"
    "  --log FILE                write the faults made in each direction to FILE,\n"
    "                            with the number of acknowledgments that came\n"
    "                            without data under a one-character check, under\n"
    "                            the 16-bit CRC and under the 32-bit CRC, and\n"
    "                            then COMMAND's exit status\n"
    "  --trace PREFIX            write what each direction took in and gave out\n"
    "                            to PREFIX.near-to-far.in, .out and the same for\n"
    "                            far-to-near: chunks, each a line \"milliseconds\n"
    "                            length\" and then its bytes\n"
    "  --help                    show this text and exit\n"
    "\n"
    "The relay ends when either side ends: standard input ends, COMMAND's output\n"
    "ends, or SIGHUP, SIGTERM or SIGINT arrives. What is still on the line is\n"
    "delivered, COMMAND's input is closed and COMMAND is waited for (SIGTERM,\n"
    "then SIGKILL, if it does not end). Run a program through a shell with exec,\n"
    "so that the program itself is what is waited for. The exit status is\n"
    "COMMAND's; 2 for a bad option.\n";

// A side that does not read stops the reading of the other side's bytes
// once this much waits, beyond what the line holds while it delays.
constexpr std::size_t queueBase = 64 * 1024;
// What an unpaced line that delays is taken to hold.
constexpr std::size_t unpacedDelayRoom = 4 * 1024 * 1024;
constexpr std::size_t readChunk = 4096;
// After one side has ended: time for the bytes on the line to arrive and
// for COMMAND to end, then after SIGTERM.
constexpr Duration endingTime = std::chrono::seconds(3);
constexpr Duration termTime = std::chrono::seconds(1);

struct Options {
    FaultRates rates{};
    std::uint64_t seed = 1;
    std::uint8_t mark = 1;
    std::uint8_t eol = 13;
    std::uint32_t bitsPerSecond = 0;
    std::uint32_t delayMs = 0;
    std::uint64_t sparedPackets = 0;
    std::string log;
    std::string trace;
    std::vector<char*> command;  // null-terminated
};

// ---- options ----

template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> rate(std::string_view text) {
    const std::optional<double> r = number<double>(text);
    if (!r || !(*r >= 0.0 && *r <= 1.0)) return std::nullopt;
    return r;
}

// The option's value into `o`: false when it is not a valid one.
bool setOption(std::string_view name, std::string_view value, Options& o) {
    const auto setRate = [&](Fault f) {
        const std::optional<double> r = rate(value);
        if (r) o.rates[static_cast<std::size_t>(f)] = *r;
        return r.has_value();
    };
    const auto setChar = [&](std::uint8_t& c) {
        const std::optional<unsigned> n = number<unsigned>(value);
        if (n && *n < 256) c = static_cast<std::uint8_t>(*n);
        return n && *n < 256;
    };
    if (name == "--seed") {
        const std::optional<std::uint64_t> n = number<std::uint64_t>(value);
        if (n) o.seed = *n;
        return n.has_value();
    }
    if (name == "--byte-error-rate") {
        const std::optional<double> r = rate(value);
        if (!r) return false;
        for (const Fault f : {Fault::byteDrop, Fault::byteCorrupt, Fault::byteDuplicate})
            o.rates[static_cast<std::size_t>(f)] = *r / 3;
        return true;
    }
    if (name == "--byte-drop-rate") return setRate(Fault::byteDrop);
    if (name == "--byte-corrupt-rate") return setRate(Fault::byteCorrupt);
    if (name == "--byte-duplicate-rate") return setRate(Fault::byteDuplicate);
    if (name == "--packet-drop-rate") return setRate(Fault::packetDrop);
    if (name == "--packet-duplicate-rate") return setRate(Fault::packetDuplicate);
    if (name == "--start-of-packet") return setChar(o.mark);
    if (name == "--end-of-line") return setChar(o.eol);
    if (name == "--spare-packets") {
        const std::optional<std::uint64_t> n = number<std::uint64_t>(value);
        if (n) o.sparedPackets = *n;
        return n.has_value();
    }
    if (name == "--bps") {
        const std::optional<std::uint32_t> n = number<std::uint32_t>(value);
        if (n) o.bitsPerSecond = *n;
        return n.has_value();
    }
    if (name == "--delay-ms") {
        const std::optional<std::uint32_t> n = number<std::uint32_t>(value);
        if (n) o.delayMs = *n;
        return n.has_value();
    }
    if (name == "--log") {
        o.log = std::string(value);
        return !value.empty();
    }
    if (name == "--trace") {
        o.trace = std::string(value);
        return !value.empty();
    }
    return false;
}

constexpr std::array<std::string_view, 14> optionNames = {"--seed",
                                                          "--byte-error-rate",
                                                          "--byte-drop-rate",
                                                          "--byte-corrupt-rate",
                                                          "--byte-duplicate-rate",
                                                          "--packet-drop-rate",
                                                          "--packet-duplicate-rate",
                                                          "--start-of-packet",
                                                          "--end-of-line",
                                                          "--spare-packets",
                                                          "--bps",
                                                          "--delay-ms",
                                                          "--log",
                                                          "--trace"};

bool knownOption(std::string_view name) {
    for (const std::string_view n : optionNames)
        if (n == name) return true;
    return false;
}

// The options, or the one line that says what is wrong with them.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") break;
        std::string_view value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        } else if (knownOption(arg)) {
            if (i + 1 == argc) {
                error = "option " + std::string(arg) + " needs a value";
                return std::nullopt;
            }
            value = argv[++i];
        }
        if (!knownOption(arg)) {
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        if (!setOption(arg, value, o)) {
            error = "bad value for " + std::string(arg) + ": '" + std::string(value) + "'";
            return std::nullopt;
        }
    }
    const auto sum = [&](std::initializer_list<Fault> faults) {
        double total = 0;
        for (const Fault f : faults) total += o.rates[static_cast<std::size_t>(f)];
        return total;
    };
    if (sum({Fault::byteDrop, Fault::byteCorrupt, Fault::byteDuplicate}) > 1.0 ||
        sum({Fault::packetDrop, Fault::packetDuplicate}) > 1.0) {
        error = "the byte rates together, and the packet rates together, must be at most 1";
        return std::nullopt;
    }
    if (i + 1 >= argc) {
        error = "no command after --";
        return std::nullopt;
    }
    o.command.assign(argv + i + 1, argv + argc);
    o.command.push_back(nullptr);
    return o;
}

// ---- signals ----

volatile sig_atomic_t endSignal = 0;
int wakeWrite = -1;

void onEndSignal(int signal) {
    endSignal = signal;
    const int saved = errno;
    (void)!write(wakeWrite, "s", 1);
    errno = saved;
}

bool installSignals(int& wakeRead) {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGHUP, SIGTERM, SIGINT})
        if (sigaction(s, &action, nullptr) != 0) return false;
    // A reader that has gone is an error from write, not the end of the relay.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// ---- the child ----

struct Child {
    pid_t pid = -1;
    int input = -1;   // we write, COMMAND reads
    int output = -1;  // COMMAND writes, we read
};

std::optional<Child> startChild(const Options& o) {
    std::array<int, 2> in{}, out{};
    if (pipe2(in.data(), O_CLOEXEC) != 0) return std::nullopt;
    if (pipe2(out.data(), O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        for (const int s : {SIGHUP, SIGTERM, SIGINT}) signal(s, SIG_DFL);
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(126);
        execvp(o.command[0], o.command.data());
        std::fprintf(stderr, "fault_relay: cannot run %s: %s\n", o.command[0],
                     std::strerror(errno));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    Child child{pid, in[1], out[0]};
    (void)fcntl(child.input, F_SETFL, O_NONBLOCK);
    (void)fcntl(child.output, F_SETFL, O_NONBLOCK);
    return child;
}

// COMMAND's exit status (128 + the signal that ended it), waiting until
// `deadline`, then after SIGTERM, then after SIGKILL.
int reap(pid_t pid, Clock::time_point deadline) {
    const auto waitUntil = [pid](Clock::time_point until) -> std::optional<int> {
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (done < 0 && errno != EINTR) return 1;
            if (Clock::now() >= until) return std::nullopt;
            usleep(5000);
        }
    };
    if (const std::optional<int> s = waitUntil(deadline)) return *s;
    kill(pid, SIGTERM);
    if (const std::optional<int> s = waitUntil(Clock::now() + termTime)) return *s;
    kill(pid, SIGKILL);
    return waitUntil(Clock::time_point::max()).value_or(1);
}

// ---- the line ----

// One direction: bytes read from `from` go through the faults into the
// queue; the pacer puts them on the line at its pace, and the line's delay
// gives them to `to` that long after. The queue holds both stages in order:
// [head, head + onLine) is on the line, the rest waits for the pacer.
struct Direction {
    Direction(std::string_view directionName, int fromFd, int toFd, const Options& o,
              std::uint64_t seed)
        : name(directionName),
          from(fromFd),
          to(toFd),
          faults(o.rates, o.mark, o.eol, seed, o.sparedPackets),
          pacer(o.bitsPerSecond),
          delay(std::chrono::milliseconds(o.delayMs)),
          queueLimit(queueBase + delayRoom(o)) {
        if (o.trace.empty()) return;
        const std::string prefix = o.trace + "." + std::string(directionName);
        traceIn.open(prefix + ".in", std::ios::binary | std::ios::trunc);
        traceOut.open(prefix + ".out", std::ios::binary | std::ios::trunc);
    }

    // What the line holds while it delays, at its pace.
    static std::size_t delayRoom(const Options& o) {
        if (o.delayMs == 0) return 0;
        if (o.bitsPerSecond == 0) return unpacedDelayRoom;
        return static_cast<std::size_t>(std::uint64_t{o.bitsPerSecond} / 10 * o.delayMs / 1000);
    }

    std::string_view name;
    int from;
    int to;
    FaultInjector faults;
    LinePacer pacer;
    LineDelay delay;
    std::size_t queueLimit;
    std::vector<std::uint8_t> queue;
    std::size_t head = 0;
    std::size_t onLine = 0;
    bool fromOpen = true;  // `from` has not ended
    bool toOpen = true;    // `to` still takes bytes
    std::ofstream traceIn;   // with --trace: what came from `from`
    std::ofstream traceOut;  // and what went to `to`

    static void trace(std::ofstream& file, Duration now, const std::uint8_t* bytes,
                      std::size_t n) {
        if (!file.is_open()) return;
        file << std::chrono::duration_cast<std::chrono::milliseconds>(now).count() << ' ' << n
             << '\n';
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    }

    [[nodiscard]] std::size_t waiting() const { return queue.size() - head; }
    [[nodiscard]] std::size_t beforePacer() const { return waiting() - onLine; }
    [[nodiscard]] bool wantsRead() const { return fromOpen && waiting() < queueLimit; }
    [[nodiscard]] bool wantsWrite(Duration now) {
        pace(now);
        return toOpen && delay.due(now) > 0;
    }

    void readSome(Duration now) {
        std::array<std::uint8_t, readChunk> buffer{};
        const ssize_t n =
            read(from, buffer.data(), std::min(buffer.size(), queueLimit - waiting()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            fromOpen = false;  // end of file, or EIO: the side has gone
            return;
        }
        if (waiting() == 0) {
            queue.clear();
            head = 0;
        }
        if (beforePacer() == 0) pacer.arrived(now);
        trace(traceIn, now, buffer.data(), static_cast<std::size_t>(n));
        faults.pass(std::span(buffer.data(), static_cast<std::size_t>(n)), queue);
        pace(now);
    }

    void writeSome(Duration now) {
        pace(now);
        const ssize_t n = write(to, queue.data() + head, delay.due(now));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            toOpen = false;  // EPIPE, EIO: the reader has gone
            return;
        }
        trace(traceOut, now, queue.data() + head, static_cast<std::size_t>(n));
        head += static_cast<std::size_t>(n);
        onLine -= static_cast<std::size_t>(n);
        delay.taken(static_cast<std::size_t>(n));
        if (head > queueLimit) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }

    // The wait until the next byte is due, or goes on the line, when one
    // is waiting and neither has happened yet.
    [[nodiscard]] std::optional<Duration> nextDue(Duration now) const {
        if (!toOpen || waiting() == 0 || delay.due(now) > 0) return std::nullopt;
        std::optional<Duration> wait = delay.untilDue(now);
        if (beforePacer() != 0 && (!wait || pacer.untilNext(now) < *wait))
            wait = pacer.untilNext(now);
        return wait;
    }

  private:
    // Puts on the line what the pacer has carried by `now`.
    void pace(Duration now) {
        const std::size_t carried = pacer.allowance(now, beforePacer());
        if (carried == 0) return;
        pacer.sent(carried);
        onLine += carried;
        delay.arrived(now, carried);
    }
};

class Relay {
  public:
    Relay(const Options& o, const Child& child, int wakeRead)
        : toFar_("near-to-far", STDIN_FILENO, child.input, o, o.seed),
          toNear_("far-to-near", child.output, STDOUT_FILENO, o, o.seed ^ 0x9E3779B97F4A7C15ull),
          child_(child),
          wakeRead_(wakeRead) {}

    // Relays until a side ends, then lets the line empty.
    void run() {
        while (!ended()) step(std::nullopt);
        // Nothing more is taken from the near side; the far side may still
        // answer what reaches it, until its output ends.
        toFar_.fromOpen = false;
        const Clock::time_point deadline = Clock::now() + endingTime + 2 * toFar_.delay.delay() +
                                           toFar_.pacer.timeFor(toFar_.waiting()) +
                                           toNear_.pacer.timeFor(toNear_.waiting());
        while (Clock::now() < deadline) {
            if (childInputOpen() && (toFar_.waiting() == 0 || !toFar_.toOpen)) closeChildInput();
            if (!childInputOpen() && !toNear_.fromOpen &&
                (toNear_.waiting() == 0 || !toNear_.toOpen))
                break;
            step(deadline);
        }
        closeChildInput();
    }

    void writeLog(const std::string& path) const {
        if (path.empty()) return;
        std::ofstream log(path, std::ios::trunc);
        for (const Direction* d : {&toFar_, &toNear_}) {
            const fault_relay::FaultCounts& c = d->faults.counts();
            log << d->name << " bytes=" << c.bytesIn << " packets=" << c.packets;
            for (std::size_t f = 0; f < fault_relay::faultKinds; ++f)
                log << ' ' << fault_relay::faultName(static_cast<Fault>(f)) << '=' << c.made[f];
            log << " total=" << c.total() << " one-char-check-acks=" << c.oneCharCheckAcks
                << " crc16-acks=" << c.crc16Acks << " crc32-acks=" << c.crc32Acks << '\n';
        }
    }

  private:
    [[nodiscard]] bool ended() const {
        return endSignal != 0 || !toFar_.fromOpen || !toNear_.fromOpen || !toFar_.toOpen ||
               !toNear_.toOpen;
    }
    [[nodiscard]] bool childInputOpen() const { return child_.input >= 0; }
    void closeChildInput() {
        if (child_.input >= 0) close(child_.input);
        child_.input = -1;
        toFar_.toOpen = false;
    }

    Duration now() const { return Clock::now() - start_; }

    // One wait in poll() for whatever can move, then moves it.
    void step(std::optional<Clock::time_point> deadline) {
        enum { nearIn, farOut, farIn, nearOut, wake, count };
        std::array<pollfd, count> fds{};
        const Duration t = now();
        // A descriptor is polled only for what we want of it now: one left
        // in with no events would still wake us with its hang-up.
        const auto want = [](int fd, bool wanted, short events) {
            return wanted ? pollfd{fd, events, 0} : pollfd{-1, 0, 0};
        };
        fds[nearIn] = want(toFar_.from, toFar_.wantsRead(), POLLIN);
        fds[farOut] = want(toNear_.from, toNear_.wantsRead(), POLLIN);
        fds[farIn] = want(toFar_.to, toFar_.wantsWrite(t), POLLOUT);
        fds[nearOut] = want(toNear_.to, toNear_.wantsWrite(t), POLLOUT);
        fds[wake] = want(wakeRead_, true, POLLIN);
        if (poll(fds.data(), fds.size(), timeoutMs(t, deadline)) < 0) return;  // EINTR
        const Duration after = now();
        const auto ready = [&](int i) { return fds[i].fd >= 0 && fds[i].revents != 0; };
        if (ready(wake)) drainWake();
        if (ready(nearIn)) toFar_.readSome(after);
        if (ready(farOut)) toNear_.readSome(after);
        if (ready(farIn)) toFar_.writeSome(after);
        if (ready(nearOut)) toNear_.writeSome(after);
    }

    int timeoutMs(Duration t, std::optional<Clock::time_point> deadline) const {
        std::optional<Duration> wait;
        for (const Direction* d : {&toFar_, &toNear_}) {
            const std::optional<Duration> due = d->nextDue(t);
            if (due && (!wait || *due < *wait)) wait = due;
        }
        if (deadline) {
            const Duration left = std::max(Duration::zero(), Duration(*deadline - Clock::now()));
            if (!wait || left < *wait) wait = left;
        }
        if (!wait) return -1;
        // Rounded up: waking a little late releases a little more at once.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count());
    }

    void drainWake() const {
        std::array<char, 16> b{};
        while (read(wakeRead_, b.data(), b.size()) > 0) {
        }
    }

    Direction toFar_;
    Direction toNear_;
    Child child_;
    int wakeRead_;
    Clock::time_point start_ = Clock::now();
};

int fail(std::string_view message, int status) {
    std::fprintf(stderr, "fault_relay: %.*s\n", static_cast<int>(message.size()), message.data());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
    }
    std::string error;
    const std::optional<Options> options = parseOptions(argc, argv, error);
    if (!options) return fail(error, 2);
    int wakeRead = -1;
    if (!installSignals(wakeRead)) return fail(std::strerror(errno), 1);
    const std::optional<Child> child = startChild(*options);
    if (!child) return fail(std::strerror(errno), 1);
    // Our ends do not wait; the flags are the descriptions' own, so they
    // are put back for whoever shares them after us.
    const int inFlags = fcntl(STDIN_FILENO, F_GETFL);
    const int outFlags = fcntl(STDOUT_FILENO, F_GETFL);
    (void)fcntl(STDIN_FILENO, F_SETFL, inFlags | O_NONBLOCK);
    (void)fcntl(STDOUT_FILENO, F_SETFL, outFlags | O_NONBLOCK);
    Relay relay(*options, *child, wakeRead);
    relay.run();
    // The counts are final: written before the wait, which the near
    // program may cut short.
    relay.writeLog(options->log);
    const int status = reap(child->pid, Clock::now() + endingTime);
    if (!options->log.empty())
        std::ofstream(options->log, std::ios::app) << "command-status=" << status << '\n';
    (void)fcntl(STDIN_FILENO, F_SETFL, inFlags);
    (void)fcntl(STDOUT_FILENO, F_SETFL, outFlags);
    return status;
}
