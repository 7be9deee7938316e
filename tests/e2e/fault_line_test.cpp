// Files moved between two executables over a bad line: the near one in
// stream mode has fault_relay as its exec: line's program, and the relay
// runs the far one with pipes as its line, dropping, corrupting and
// repeating bytes and whole packets in both directions with a fixed seed.
// Whatever the faults, each file arrives byte for byte, or the near side
// says "Failed" and the receiving side keeps nothing of that file (SET
// INCOMPLETE is DISCARD). Never a changed file, never a hang: every run is
// bounded, and a run that reaches the bound fails the test.
//
// Both sides ask for the CRC (with the one-character checksum about one
// damaged packet in 64 passes its check, which at these rates keeps changed
// files however well the program does its part), and it must stay in force
// for the whole transfer: the relay counts the acknowledgments it sees under
// the one-character check, and there must be none. The relay lets the
// parameter exchange through untouched, except in the runs that fault it on
// purpose.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace {

using testing_support::shell;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::tolvexExecutable;

const std::string faultRelay = FAULT_RELAY_EXECUTABLE;

// A run that has not ended by then has hung.
constexpr int runLimitSeconds = 80;

struct File {
    std::string name;
    std::string content;
};

enum class Kind { empty, text, binary, allValues };

std::string content(Kind kind, std::size_t size, std::mt19937& random) {
    std::string s;
    switch (kind) {
        case Kind::empty:
            break;
        case Kind::text:
            while (s.size() < size) {
                const std::size_t line = 1 + random() % 70;
                for (std::size_t i = 0; i < line; ++i) s += static_cast<char>(' ' + random() % 95);
                s += "\r\n";
            }
            s.resize(size);
            break;
        case Kind::binary:
            for (std::size_t i = 0; i < size; ++i) s += static_cast<char>(random() & 0xFF);
            break;
        case Kind::allValues:
            while (s.size() < size)
                for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
            s.resize(size);
            break;
    }
    return s;
}

// One file of each kind and size, named in the 8.3 form both sides keep.
std::vector<File> filesOf(std::initializer_list<std::pair<Kind, std::size_t>> kinds,
                          unsigned seed) {
    constexpr std::string_view extension[] = {"dat", "txt", "bin", "all"};
    std::mt19937 random(seed);
    std::vector<File> files;
    for (const auto& [kind, size] : kinds)
        files.push_back({"f" + std::to_string(files.size()) + "." +
                             std::string(extension[static_cast<int>(kind)]),
                         content(kind, size, random)});
    return files;
}

struct LineFaults {
    double byteRate;    // drop, corruption and duplication together, per byte
    double packetRate;  // whole-packet drop, and duplication, each per packet
    unsigned seed;
    bool sendInitFaulted = false;  // else the first packet each way passes untouched
    int bitsPerSecond = 0;         // the line's pace; 0: as fast as the pipes go
};

struct Setup {
    bool nearSends = true;
    bool nearGets = false;  // the far side is a server, the near side fetches each file with GET
    bool evenParity = false;  // 8-bit prefixing
    int packetLength = 94;
};

// Both sides: timeouts as short as they go, and the CRC.
std::string sideCommands(const Setup& s) {
    std::string c =
        "set timer on,set send timeout 1,set receive timeout 1,set block-check-type 3,"
        "set receive packet-length " +
        std::to_string(s.packetLength);
    if (s.evenParity) c += ",set parity even";
    return c;
}

struct Outcome {
    int status = -1;
    std::string console;  // what the near side wrote
    std::string relayLog;
    std::string errors;  // both sides' standard error
    int identical = 0;
    int failedCleanly = 0;
    std::vector<std::string> corrupted;  // what went wrong, one line each

    [[nodiscard]] bool saidFailed() const { return console.find("Failed") != std::string::npos; }
    [[nodiscard]] bool saidCompleted() const {
        return console.find("Completed") != std::string::npos;
    }
    // The sum over both directions of a count in the relay's log.
    [[nodiscard]] long logged(std::string_view key) const {
        long total = 0;
        std::istringstream in(relayLog);
        const std::string prefix = std::string(key) + "=";
        for (std::string word; in >> word;)
            if (word.rfind(prefix, 0) == 0) total += std::stol(word.substr(prefix.size()));
        return total;
    }
    [[nodiscard]] long faults() const { return logged("total"); }
    // How the far side ended, as the relay saw it; -1 when it did not say.
    [[nodiscard]] long farStatus() const {
        return relayLog.find("command-status=") == std::string::npos ? -1
                                                                     : logged("command-status");
    }
    [[nodiscard]] bool fellBack() const { return logged("one-char-check-acks") > 0; }
};

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a file other than those sent is in the receiving directory.
void judgeLeftOver(const std::vector<File>& files, const std::filesystem::path& received,
                   Outcome& o) {
    for (const auto& entry : std::filesystem::directory_iterator(received)) {
        const std::string name = entry.path().filename().string();
        bool sent = false;
        for (const File& f : files) sent = sent || f.name == name;
        if (!sent) o.corrupted.push_back(name + " left over");
    }
}

// One GET after another, each on a progress screen of its own: each file is
// in the receiving directory byte for byte, or absent and its GET ended in
// "Failed" or "?Unable to receive initiate"; a GET shown "Completed" brought
// its file whole.
void judgeGets(const std::vector<File>& files, const std::filesystem::path& received,
               Outcome& o) {
    constexpr std::string_view screenStart = "Return retries";
    std::vector<std::string> screens;
    for (std::size_t at = o.console.find(screenStart); at != std::string::npos;) {
        const std::size_t next = o.console.find(screenStart, at + 1);
        screens.push_back(o.console.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    if (screens.size() != files.size()) {
        o.corrupted.push_back(std::to_string(screens.size()) + " GETs shown for " +
                              std::to_string(files.size()) + " files");
        return;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        const bool completed = screens[i].find("Completed") != std::string::npos;
        const bool failed = screens[i].find("Failed") != std::string::npos ||
                            screens[i].find("?Unable to receive initiate") != std::string::npos;
        const std::filesystem::path p = received / f.name;
        const bool whole = std::filesystem::exists(p) && readFile(p) == f.content;
        if (completed == failed) {
            o.corrupted.push_back("GET " + f.name + " shown neither or both ways");
        } else if (whole) {
            ++o.identical;
        } else if (completed) {
            o.corrupted.push_back(f.name + " shown \"Completed\" and not there whole");
        } else if (std::filesystem::exists(p)) {
            o.corrupted.push_back(f.name + " kept, changed, after its GET failed");
        } else {
            ++o.failedCleanly;
        }
    }
    judgeLeftOver(files, received, o);
}

// Each file sent is in the receiving directory byte for byte, or absent and
// the near side said "Failed"; nothing else is there.
void judge(const std::vector<File>& files, const std::filesystem::path& received, Outcome& o) {
    std::vector<std::string>& wrong = o.corrupted;
    for (const File& f : files) {
        const std::filesystem::path p = received / f.name;
        if (!std::filesystem::exists(p)) {
            if (o.saidFailed()) {
                ++o.failedCleanly;
            } else {
                wrong.push_back(f.name + " is missing, and no \"Failed\"");
            }
        } else if (const std::string got = readFile(p); got == f.content) {
            ++o.identical;
        } else {
            wrong.push_back(f.name + " kept with " + std::to_string(got.size()) +
                            " bytes that differ from the " + std::to_string(f.content.size()) +
                            " sent");
        }
    }
    judgeLeftOver(files, received, o);
}

// A run that went wrong is copied where it can be looked at: both sides'
// directories, the near side's console text, the relay's log.
void keepForLooking(const TempDir& root, Outcome& o) {
    std::string kept = (std::filesystem::temp_directory_path() / "fault-line-kept-XXXXXX").string();
    if (::mkdtemp(kept.data()) == nullptr) return;
    std::error_code ec;
    std::filesystem::copy(root.path(), kept, std::filesystem::copy_options::recursive, ec);
    o.corrupted.push_back("(the run is kept in " + kept + ")");
}

Outcome moveFiles(const std::vector<File>& files, const LineFaults& faults, const Setup& setup) {
    TempDir root;
    root.mkdir("near");
    root.mkdir("far");
    const bool nearSends = setup.nearSends && !setup.nearGets;
    const std::string sender = nearSends ? "near" : "far";
    for (const File& f : files) root.write(sender + "/" + f.name, f.content);
    const std::string sideSetup = sideCommands(setup);
    std::string farCommands = sideSetup + (nearSends ? ",receive" : ",send *.*");
    std::string nearCommands = sideSetup + (nearSends ? ",send *.*" : ",receive");
    if (setup.nearGets) {
        // The server ends when the line does, once the near side has gone.
        farCommands = sideSetup + ",server";
        nearCommands = sideSetup;
        for (const File& f : files) nearCommands += ",get " + f.name;
    }
    // exec all the way down, so that each program waits for the next one
    // itself and the run ends only when every program has.
    const std::string far = "cd " + shellQuoted(root.at("far")) + " && exec " +
                            shellQuoted(tolvexExecutable) + " --com1=stdio " +
                            shellQuoted(farCommands) + " 2> ../far.err";
    std::ostringstream relay;
    relay << "exec " << shellQuoted(faultRelay) << " --seed " << faults.seed
          << " --byte-error-rate " << faults.byteRate << " --packet-drop-rate " << faults.packetRate
          << " --packet-duplicate-rate " << faults.packetRate << " --spare-packets "
          << (faults.sendInitFaulted ? 0 : 1) << " --bps " << faults.bitsPerSecond << " --log "
          << shellQuoted(root.at("relay.log")) << " -- sh -c " << shellQuoted(far);
    Outcome o;
    o.status = shell("cd " + shellQuoted(root.at("near")) + " && timeout -k 5 " +
                     std::to_string(runLimitSeconds) + " " + shellQuoted(tolvexExecutable) + " " +
                     shellQuoted("--com1=exec:" + relay.str()) + " " + shellQuoted(nearCommands) +
                     " < /dev/null > ../console 2> ../near.err");
    o.console = root.read("console");
    o.relayLog = root.read("relay.log");
    o.errors = root.read("near.err") + root.read("far.err");
    if (setup.nearGets) {
        judgeGets(files, root.at("near"), o);
    } else {
        judge(files, root.at(nearSends ? "far" : "near"), o);
    }
    if (!o.corrupted.empty() || o.status != 0 || !o.errors.empty()) keepForLooking(root, o);
    return o;
}

struct Run {
    std::string_view name;
    LineFaults faults;
    Setup setup;
};

// Moves the files and checks what every run must show, whatever the faults
// did; gives the outcome for more.
Outcome moveAndJudge(const Run& run, const std::vector<File>& files) {
    SCOPED_TRACE(run.name);
    const Outcome o = moveFiles(files, run.faults, run.setup);
    std::printf(
        "[ faults   ] %.*s: %d identical, %d failed cleanly, %zu corrupted; %ld faults; %s\n",
        static_cast<int>(run.name.size()), run.name.data(), o.identical, o.failedCleanly,
        o.corrupted.size(), o.faults(), o.saidFailed() ? "Failed" : "Completed");
    SCOPED_TRACE("relay: " + o.relayLog);
    EXPECT_EQ(o.status, 0) << "124 or 137: the run hung";
    // Ended by itself, or by the line's hang-up when the near side had gone.
    EXPECT_TRUE(o.farStatus() == 0 || o.farStatus() == 128 + SIGHUP) << o.farStatus();
    EXPECT_EQ(o.errors, "");
    if (!run.setup.nearGets) {
        EXPECT_NE(o.saidCompleted(), o.saidFailed()) << "one outcome, and only one";
    }
    EXPECT_TRUE(o.corrupted.empty()) << ::testing::PrintToString(o.corrupted);
    EXPECT_GT(o.faults(), 0) << "the relay made no faults";
    EXPECT_FALSE(o.fellBack()) << "an acknowledgment went under the one-character check";
    // Two copies with the CRC carry its 32-bit form in every packet after
    // the Send-Init exchange.
    EXPECT_EQ(o.logged("crc16-acks"), 0) << "an acknowledgment went under the 16-bit CRC";
    if (o.identical > 0) {
        EXPECT_GT(o.logged("crc32-acks"), 0) << "no acknowledgment under the 32-bit CRC";
    }
    return o;
}

TEST(FaultLine, FilesSentThroughFewFaultsArriveWholeOrTheSendFails) {
    const auto files = filesOf(
        {{Kind::empty, 0}, {Kind::text, 30000}, {Kind::binary, 50000}, {Kind::binary, 3000}}, 1);
    const Outcome o = moveAndJudge({"0.1 %, seed 7", {0.001, 0.001, 7}, {}}, files);
    EXPECT_GT(o.identical, 0) << "nothing came through the faults";
}

TEST(FaultLine, FilesSentThroughManyFaultsArriveWholeOrTheSendFails) {
    const auto files = filesOf({{Kind::text, 1500}, {Kind::binary, 600}, {Kind::binary, 4000}}, 2);
    moveAndJudge({"1 %, seed 11, short packets", {0.01, 0.01, 11}, {.packetLength = 30}}, files);
    moveAndJudge({"1 %, seed 12", {0.01, 0.01, 12}, {}}, files);
}

TEST(FaultLine, AllByteValuesWithEightBitPrefixingThroughFaults) {
    const auto files = filesOf({{Kind::allValues, 20000}, {Kind::allValues, 256}}, 3);
    const Outcome o =
        moveAndJudge({"0.1 %, seed 21", {0.001, 0.001, 21}, {.evenParity = true}}, files);
    EXPECT_GT(o.identical, 0) << "nothing came through the faults";
    moveAndJudge({"1 %, seed 22", {0.01, 0.01, 22}, {.evenParity = true, .packetLength = 40}},
                 filesOf({{Kind::allValues, 3000}, {Kind::allValues, 256}}, 3));
}

TEST(FaultLine, FilesReceivedFromTheFarSideThroughFaultsArriveWholeOrTheReceiveFails) {
    const auto files = filesOf(
        {{Kind::binary, 30000}, {Kind::text, 8000}, {Kind::empty, 0}, {Kind::binary, 900}}, 4);
    const Outcome o =
        moveAndJudge({"0.1 %, seed 31", {0.001, 0.001, 31}, {.nearSends = false}}, files);
    EXPECT_GT(o.identical, 0) << "nothing came through the faults";
    moveAndJudge({"1 %, seed 32", {0.01, 0.01, 32}, {.nearSends = false, .packetLength = 30}},
                 files);
}

// Files fetched one GET at a time from a server, with names the client must
// encode in its R packet (a run of three, "#", "~"). The server's Send-Init
// for each file announces the CRC, so the acknowledgments go under it.
std::vector<File> filesToGet(std::initializer_list<std::pair<Kind, std::size_t>> kinds,
                             unsigned seed) {
    constexpr std::string_view names[] = {"x111.txt", "a#b.dat", "t~1.bin", "zz000.all"};
    std::vector<File> files = filesOf(kinds, seed);
    for (std::size_t i = 0; i < files.size(); ++i) files[i].name = names[i % std::size(names)];
    return files;
}

TEST(FaultLine, FilesFetchedWithGetThroughFaultsArriveWholeOrTheGetFails) {
    const auto files =
        filesToGet({{Kind::text, 20000}, {Kind::binary, 30000}, {Kind::binary, 3000}}, 7);
    const Outcome o =
        moveAndJudge({"GET, 0.1 %, seed 51", {0.001, 0.001, 51}, {.nearGets = true}}, files);
    EXPECT_GT(o.identical, 0) << "nothing came through the faults";
    moveAndJudge({"GET, 1 %, seed 52, short packets", {0.01, 0.01, 52},
                  {.nearGets = true, .packetLength = 30}},
                 filesToGet({{Kind::text, 1500}, {Kind::binary, 2000}, {Kind::allValues, 600}}, 8));
    // The I, R and S packets faulted too.
    moveAndJudge({"GET, 1 %, seed 53, requests faulted", {0.01, 0.01, 53, true},
                  {.nearGets = true}},
                 filesToGet({{Kind::text, 700}, {Kind::binary, 300}, {Kind::empty, 0}}, 9));
}

// Both ways at 38400 bits/s, so that the answers arrive while a packet is
// still going out, as on a serial line.
TEST(FaultLine, FilesThroughFaultsAtALineSpeed) {
    const auto files = filesOf({{Kind::binary, 9000}, {Kind::text, 5000}}, 6);
    const Outcome o =
        moveAndJudge({"0.1 %, seed 41, 38400 bits/s", {0.001, 0.001, 41, false, 38400}, {}}, files);
    EXPECT_GT(o.identical, 0) << "nothing came through the faults";
}

// The parameter exchange faulted from the first byte. At 1 %, seed 13
// damages the first Send-Init, which the receiver NAKs. With one packet in
// ten dropped and one in ten sent twice, seeds 23 and 24 have the Send-Init
// come again after it was answered, or turn a damaged answer into a line
// typed S: the CRC holds all the same, and the files arrive.
TEST(FaultLine, TheParameterExchangeThroughFaults) {
    const auto files = filesOf({{Kind::text, 700}, {Kind::binary, 300}}, 5);
    moveAndJudge({"1 %, seed 13, Send-Init faulted", {0.01, 0.01, 13, true}, {}}, files);
    for (const unsigned seed : {23u, 24u}) {
        const std::string name = "0.2 %, packets 10 %, Send-Init faulted, seed " +
                                 std::to_string(seed);
        const Outcome o = moveAndJudge({name, {0.002, 0.1, seed, true}, {}}, files);
        EXPECT_EQ(o.identical, 2);
    }
}

}  // namespace
