// Faults of the host under the built executable: a full disk, a drive that
// cannot be written, a line that goes away, a far side that is killed, and
// termination signals in a real terminal. Each test looks at what the user
// is told, at what is left on disk, and at whether the program goes on.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "support/in_child.h"
#include "support/pty_device.h"
#include "support/random_bytes.h"
#include "support/run_executable.h"
#include "support/spawned_program.h"

namespace {

using testing_support::fileSize;
using testing_support::inChild;
using testing_support::PtyDevice;
using testing_support::randomBytes;
using testing_support::shellQuoted;
using testing_support::SpawnedProgram;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::tolvexExecutable;
using testing_support::waitUntil;

constexpr std::string_view lineClosed = "?Communications line closed on COM1";
constexpr std::string_view smallText = "a small file, received after the failure\r\n";

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first of `parts` that does not follow the one before it in `text`,
// or "" when all are there in this order.
std::string missingInOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos) return part;
        at = found + part.size();
    }
    return "";
}

int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The near program's --com1: the executable on an exec: line in `directory`,
// with standard input and output as its line.
std::string farLine(const std::string& directory, std::string_view options,
                    std::string_view commands) {
    return "--com1=exec:cd " + shellQuoted(directory) + " && exec " +
           shellQuoted(tolvexExecutable) + " --com1=stdio " + std::string(options) + " " +
           shellQuoted(commands);
}

// ---------------------------------------------------------------------------
// A receive that fails, and one that then works: the sender offers big.bin,
// which cannot be stored, and then small.txt.

constexpr std::size_t bigSize = 40000;
constexpr std::string_view senderCommands =
    "set timer on,set send timeout 2,send big.bin,send small.txt";

struct TransferPair {
    std::string nearDirectory, farDirectory;
    bool nearReceives = true;
    [[nodiscard]] const std::string& receiving() const {
        return nearReceives ? nearDirectory : farDirectory;
    }
};

TransferPair makePair(const TempDir& root, bool nearReceives) {
    root.mkdir("near");
    root.mkdir("far");
    TransferPair pair{root.at("near"), root.at("far"), nearReceives};
    const std::string sender = nearReceives ? "far/" : "near/";
    root.write(sender + "big.bin", randomBytes(bigSize, 7));
    root.write(sender + "small.txt", smallText);
    return pair;
}

struct NearRun {
    int status = -1;  // the exit status
    std::string output;
};

// Runs the two programs: the receiving one gets `receiverOptions` and
// receives with `firstReceive` and then "receive". `beforeExec` is applied
// to the near program and so to the far one it starts.
NearRun transferTwice(const TransferPair& pair, std::string_view receiverOptions,
                      std::string_view firstReceive, const std::function<bool()>& beforeExec = {}) {
    const std::string receiverCommands =
        "set timer on,set send timeout 2," + std::string(firstReceive) + ",receive";
    const std::string_view nearCommands =
        pair.nearReceives ? std::string_view(receiverCommands) : senderCommands;
    const std::string_view farCommands =
        pair.nearReceives ? senderCommands : std::string_view(receiverCommands);
    std::vector<std::string> arguments;
    if (pair.nearReceives && !receiverOptions.empty()) arguments.emplace_back(receiverOptions);
    const std::string farOptions =
        pair.nearReceives || receiverOptions.empty() ? "" : shellQuoted(receiverOptions);
    arguments.push_back(farLine(pair.farDirectory, farOptions, farCommands));
    arguments.emplace_back(nearCommands);
    SpawnedProgram near(pair.nearDirectory, arguments, beforeExec);
    const SpawnedProgram::Ending ending = near.finish();
    return {exitStatus(ending.status), near.output()};
}

struct FailedReceiveCase {
    const char* name;
    bool nearReceives;
    std::vector<std::string> nearSees;  // in this order
};

// What the near program shows of the first transfer and of the second.
const FailedReceiveCase diskFullCases[] = {
    {"the near program receives", true, {"\r\n?Disk full", "Completed"}},
    {"the near program sends", false, {"?Unable to receive data", "Failed", "Completed"}},
};

bool limitFileSize() {
    const rlimit limit{16384, 16384};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST(HostFaults, AFileSizeLimitIsAFullDisk) {
    for (const FailedReceiveCase& c : diskFullCases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const TransferPair pair = makePair(root, c.nearReceives);
        const NearRun run = transferTwice(pair, "", "receive", limitFileSize);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(missingInOrder(run.output, c.nearSees), "") << run.output;
        // Nothing of the file that did not fit is left (incomplete files are discarded).
        EXPECT_EQ(namesIn(pair.receiving()), std::vector<std::string>{"small.txt"});
        EXPECT_EQ(root.read((c.nearReceives ? "near" : "far") + std::string("/small.txt")),
                  smallText);
    }
}

TEST(HostFaults, ACaptureFilePastTheFileSizeLimitKeepsWhatFits) {
    // The host sends more than the limit: the first write that fails stops
    // the logging, and that is told once, before the next prompt.
    TempDir dir;
    SpawnedProgram program(dir.path(), {"--com1=exec:head -c 40000 /dev/zero | tr '\\0' x"},
                           limitFileSize);
    program.type("log cap.log\rconnect\r");
    ASSERT_TRUE(program.waitForOutput(lineClosed));
    program.type(
        "\x1d"
        "cclose\rstatus\r");
    const SpawnedProgram::Ending ending = program.finish();
    EXPECT_EQ(exitStatus(ending.status), 0);
    const std::string failed = "\r\n?Capture file write failed, logging stopped\r\nTolvex-MS>close\r";
    EXPECT_EQ(missingInOrder(program.output(), {failed, "\r\n?No capture file open",
                                                "Tolvex-MS>status\r", "Session logging Off"}),
              "")
        << program.output();
    const std::string& out = program.output();
    EXPECT_EQ(out.find("?Capture file write failed"), out.rfind("?Capture file write failed"));
    EXPECT_EQ(dir.read("cap.log"), std::string(16384, 'x'));  // whole records up to the limit
}

TEST(HostFaults, AFullFilesystemIsAFullDisk) {
    TempDir root;
    const TransferPair pair = makePair(root, true);
    // In a mount namespace of its own, a filesystem of 32 KiB as the near
    // program's drive; it goes away with the child.
    const std::string report = inChild([&pair] {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tolvex-test", pair.nearDirectory.c_str(), "tmpfs", 0, "size=32k") != 0)
            return std::string("skip: no small filesystem");
        const NearRun run = transferTwice(pair, "", "receive");
        std::string names;
        for (const std::string& name : namesIn(pair.nearDirectory))
            names += name + " " + std::to_string(fileSize(pair.nearDirectory + "/" + name)) + ";";
        return std::to_string(run.status) + "|" +
               missingInOrder(run.output, diskFullCases[0].nearSees) + "|" + names;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "0||small.txt " + std::to_string(smallText.size()) + ";");
}

// ---------------------------------------------------------------------------

const FailedReceiveCase unwritableCases[] = {
    {"the near program receives", true, {"?Unable to create file", "Failed", "Completed"}},
    {"the near program sends", false, {"?Unable to create file", "Failed", "Completed"}},
};

// As root, permissions do not stop a write: the programs run as nobody.
bool becomeNobody() {
    constexpr gid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

TEST(HostFaults, ADriveThatCannotBeWrittenRefusesTheFile) {
    const bool root = ::geteuid() == 0;
    if (root && inChild([] { return std::string(becomeNobody() ? "ok" : "no"); }) != "ok")
        GTEST_SKIP() << "cannot run as nobody";
    for (const FailedReceiveCase& c : unwritableCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const TransferPair pair = makePair(dir, c.nearReceives);
        dir.mkdir("drop");
        namespace fs = std::filesystem;
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(pair.nearDirectory, fs::perms(0777));
        fs::permissions(pair.farDirectory, fs::perms(0777));
        fs::permissions(dir.at("drop"), fs::perms(0555));
        const NearRun run =
            transferTwice(pair, "--drive=B:" + dir.at("drop"),
                          "receive b:", root ? becomeNobody : std::function<bool()>{});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(missingInOrder(run.output, c.nearSees), "") << run.output;
        EXPECT_EQ(namesIn(dir.at("drop")), std::vector<std::string>{});
        EXPECT_EQ(namesIn(pair.receiving()), std::vector<std::string>{"small.txt"});
    }
}

// ---------------------------------------------------------------------------
// The line goes away: a pseudo-terminal device whose master is closed, or
// the program of an exec: line that ends.

enum class Loss : std::uint8_t { masterClosed, programEnds };

struct LossCase {
    const char* name;
    Loss loss;
};

constexpr LossCase lossCases[] = {
    {"a pseudo-terminal device whose master closes", Loss::masterClosed},
    {"an exec: program that ends", Loss::programEnds},
};

// After the loss the program waits for keys; idle, it uses (next to) no
// CPU. A program that spins would use about all of this second.
constexpr std::chrono::milliseconds idleAfterLoss{1000};
constexpr double mostCpuSeconds = 0.5;

TEST(HostFaults, ALineThatGoesAwayDuringConnect) {
    for (const LossCase& c : lossCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PtyDevice pty;
        if (c.loss == Loss::masterClosed && pty.slavePath().empty())
            GTEST_SKIP() << "no pseudo-terminal";
        const std::string line =
            c.loss == Loss::masterClosed
                ? "--com1=" + pty.slavePath()
                : "--com1=exec:printf 'hello from the host\\r\\n'; head -c 1 > /dev/null";
        SpawnedProgram program(dir.path(), {line});
        program.type("connect\r");
        ASSERT_TRUE(program.waitForOutput("Esc chr: ^]"));
        if (c.loss == Loss::masterClosed) {
            ASSERT_TRUE(pty.write("hello from the host\r\n"));
        }
        ASSERT_TRUE(program.waitForOutput("hello from the host"));
        if (c.loss == Loss::masterClosed) {
            pty.closeMaster();
        } else {
            program.type("x");  // the host program's one key
        }
        ASSERT_TRUE(program.waitForOutput(lineClosed));
        std::this_thread::sleep_for(idleAfterLoss);
        program.type(
            "\x1d"
            "c"
            "status\r");
        const SpawnedProgram::Ending ending = program.finish();
        EXPECT_EQ(exitStatus(ending.status), 0);
        EXPECT_EQ(missingInOrder(program.output(), {std::string(lineClosed), "Tolvex-MS>status",
                                                    "Communications port: 1"}),
                  "")
            << program.output();
        EXPECT_LT(ending.cpuSeconds, mostCpuSeconds);
    }
}

TEST(HostFaults, ALineThatGoesAwayDuringATransfer) {
    for (const LossCase& c : lossCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("big.bin", randomBytes(bigSize, 3));
        PtyDevice pty;
        if (c.loss == Loss::masterClosed && pty.slavePath().empty())
            GTEST_SKIP() << "no pseudo-terminal";
        // The exec: program ends after the first byte of the first packet.
        const std::string line = c.loss == Loss::masterClosed ? "--com1=" + pty.slavePath()
                                                              : "--com1=exec:head -c 1 > /dev/null";
        SpawnedProgram program(dir.path(), {line});
        program.type("send big.bin\r");
        if (c.loss == Loss::masterClosed) {
            ASSERT_EQ(pty.read(1).substr(0, 1), "\x01");  // a packet has begun
            pty.closeMaster();
        }
        ASSERT_TRUE(program.waitForOutput(lineClosed));
        ASSERT_TRUE(program.waitForOutput("Failed"));
        std::this_thread::sleep_for(idleAfterLoss);
        program.type("status\r");
        const SpawnedProgram::Ending ending = program.finish();
        EXPECT_EQ(exitStatus(ending.status), 0);
        EXPECT_EQ(missingInOrder(program.output(), {std::string(lineClosed), "Failed",
                                                    "Tolvex-MS>status", "Communications port: 1"}),
                  "")
            << program.output();
        EXPECT_LT(ending.cpuSeconds, mostCpuSeconds);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.bin"});
    }
}

// ---------------------------------------------------------------------------
// The far program killed (SIGKILL) in the middle of a file. While another
// process keeps the line open it just goes silent, and only the timer ends
// the transfer; otherwise the line hangs up.

struct KilledCase {
    const char* name;
    bool nearReceives;
    bool lineStaysOpen;
    std::string nearSees;  // before "Failed"
};

const KilledCase killedCases[] = {
    {"the near program receives, the line goes silent", true, true, "?Unable to receive data"},
    {"the near program sends, the line goes silent", false, true,
     "?Unable to receive an acknowledgment from the host"},
    {"the near program receives, the line hangs up", true, false, std::string(lineClosed)},
};

TEST(HostFaults, AFarProgramKilledInTheMiddleOfAFile) {
    for (const KilledCase& c : killedCases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const TransferPair pair = makePair(root, c.nearReceives);
        // Paced, so that the file takes seconds; the timeouts are short.
        const std::string setup = "set timer on,set send timeout 1,";
        // The far program is not the line's session leader, so that the line
        // outlives it when the shell that leads it stays.
        const std::string farProgram =
            "echo $$ > ../far.pid && exec " + shellQuoted(tolvexExecutable) +
            " --pace --com1=stdio " +
            shellQuoted(setup + (c.nearReceives ? "send big.bin" : "receive"));
        const std::string line = "--com1=exec:cd " + shellQuoted(pair.farDirectory) + " && sh -c " +
                                 shellQuoted(farProgram) + (c.lineStaysOpen ? "; sleep 30" : "");
        SpawnedProgram near(
            pair.nearDirectory,
            {"--pace", line, setup + (c.nearReceives ? "receive" : "send big.bin") + ",status"});
        near.endInput();
        const std::string partial = pair.receiving() + "/big.bin";
        ASSERT_TRUE(waitUntil([&] { return fileSize(partial) >= 512; }));
        const pid_t far = std::stoi(root.read("far.pid"));
        ASSERT_EQ(::kill(far, SIGKILL), 0);
        const SpawnedProgram::Ending ending = near.finish();
        EXPECT_EQ(exitStatus(ending.status), 0);
        EXPECT_EQ(missingInOrder(near.output(), {c.nearSees, "Failed", "Discard incomplete file"}),
                  "")
            << near.output();
        if (c.nearReceives) {
            EXPECT_EQ(namesIn(pair.nearDirectory), std::vector<std::string>{});  // discarded
        } else {
            EXPECT_LT(fileSize(partial), bigSize);  // what the killed program had written stays
        }
    }
}

// ---------------------------------------------------------------------------
// SIGTERM and SIGHUP to the program in a real terminal. The pane's shell
// starts it from a script that leaves its pid, and afterwards writes its
// exit status and the terminal's settings.

// How the program ended, as the pane's shell saw it afterwards.
struct TerminalEnd {
    std::string status;                 // "$?" and a line end
    std::vector<std::string> settings;  // the words of `stty -a`
};

class TerminalRun {
  public:
    TerminalRun(const TempDir& dir, const std::vector<std::string>& arguments)
        : dir_(dir), tmux_("sh", 80, 25) {
        std::string script = "echo $$ > tolvex.pid\nexec " + shellQuoted(tolvexExecutable);
        for (const std::string& a : arguments) script += " " + shellQuoted(a);
        dir.write("run.sh", script + "\n");
        tmux_.sendKeys("cd " + shellQuoted(dir.path()) + " && sh run.sh; echo $? > status.txt");
        tmux_.sendKey("Enter");
    }

    TmuxSession& tmux() { return tmux_; }
    [[nodiscard]] bool started() const {
        return waitUntil([&] { return dir_.read("tolvex.pid").ends_with("\n"); });
    }

    // Sends `signal` to the program and waits for the shell's report; then
    // the shell is asked for the terminal's settings.
    TerminalEnd end(int signal) {
        ::kill(std::stoi(dir_.read("tolvex.pid")), signal);
        waitUntil([&] { return dir_.read("status.txt").ends_with("\n"); });
        tmux_.sendKeys("stty -a > stty.tmp && mv stty.tmp stty.txt");
        tmux_.sendKey("Enter");
        waitUntil([&] { return dir_.exists("stty.txt"); });
        TerminalEnd ended{dir_.read("status.txt"), {}};
        std::istringstream words(dir_.read("stty.txt"));
        for (std::string w; words >> w;) ended.settings.push_back(w);
        return ended;
    }

  private:
    const TempDir& dir_;
    TmuxSession tmux_;
};

struct SignalCase {
    const char* name;
    int signal;
};

constexpr SignalCase signalCases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

bool has(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Ended by the signal (sh reports 128 + its number), in a terminal that
// edits lines and echoes again.
void expectEndedByAndSane(const TerminalEnd& ended, int signal) {
    EXPECT_EQ(ended.status, std::to_string(128 + signal) + "\n");
    EXPECT_TRUE(has(ended.settings, "icanon") && has(ended.settings, "echo"))
        << ::testing::PrintToString(ended.settings);
}

TEST(HostFaults, ASignalDuringConnectKeepsTheLogAndTheTerminal) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const SignalCase& c : signalCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TerminalRun run(dir, {"--com1=exec:printf 'hello from the host\\r\\n'; exec cat",
                              "log cap.log,connect"});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.tmux().waitFor("hello from the host"));
        run.tmux().sendKeys("typed text");  // back from the host's cat
        ASSERT_TRUE(run.tmux().waitFor("typed text"));
        expectEndedByAndSane(run.end(c.signal), c.signal);
        EXPECT_EQ(dir.read("cap.log"), "hello from the host\r\ntyped text\x1a");
    }
}

struct SignalInTransferCase {
    const char* name;
    int signal;
    bool nearReceives;
};

constexpr SignalInTransferCase signalInTransferCases[] = {
    {"SIGTERM to the sender", SIGTERM, false},
    {"SIGHUP to the receiver", SIGHUP, true},
};

TEST(HostFaults, ASignalDuringATransferEndsBothProgramsCleanly) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const SignalInTransferCase& c : signalInTransferCases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const TransferPair pair = makePair(root, c.nearReceives);
        const std::string setup = "set timer on,";
        TerminalRun run(root, {"--pace", "--drive=A:" + pair.nearDirectory,
                               farLine(pair.farDirectory, "--pace",
                                       setup + (c.nearReceives ? "send big.bin" : "receive")),
                               setup + (c.nearReceives ? "receive" : "send big.bin")});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitUntil([&] { return fileSize(pair.receiving() + "/big.bin") >= 1024; }));
        expectEndedByAndSane(run.end(c.signal), c.signal);
        // The receiving program, told by the signal or by the line's hang-up,
        // has discarded the incomplete file.
        EXPECT_EQ(namesIn(pair.receiving()), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------

// SIGPIPE and SIGXFSZ, which the program ignores, are at their default in
// the programs it starts: a program on the exec: line, and one run by RUN.
TEST(HostFaults, ProgramsItStartsGetTheSignalsItIgnoresAtTheirDefault) {
    struct Start {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;
        std::string_view done;  // shown once the program has told its mask
    };
    const Start starts[] = {
        {"exec: line", {"--com1=exec:grep SigIgn /proc/self/status"}, "connect\r", lineClosed},
        {"RUN", {"run grep SigIgn /proc/self/status"}, "", "SigIgn:"},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        SpawnedProgram program(dir.path(), s.arguments);
        program.type(s.keys);
        ASSERT_TRUE(program.waitForOutput(s.done));
        program.finish();
        // The mask in hex, after a tab or whatever the terminal made of it.
        std::smatch found;
        ASSERT_TRUE(
            std::regex_search(program.output(), found, std::regex("SigIgn:.*?([0-9a-f]{16})")))
            << program.output();
        const unsigned long long ignored = std::stoull(found[1].str(), nullptr, 16);
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << found[1];
        EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << found[1];
    }
}

}  // namespace
