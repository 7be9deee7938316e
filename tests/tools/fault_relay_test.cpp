// The fault relay as a program: its options, both directions through a
// command, the counts in its log, and its exit status.
#include <gtest/gtest.h>

#include <string>

#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace {

using testing_support::shell;
using testing_support::shellQuoted;
using testing_support::TempDir;

// Quoted once here, as the tests paste it into shell command lines.
const std::string relay = shellQuoted(FAULT_RELAY_EXECUTABLE);

// A linear congruential generator with a fixed start, so each run gets the same bytes. It relies
// on unsigned arithmetic wrapping, and takes bits 16 to 23 because the low bits of such a
// generator repeat after short periods.
std::string noise(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    return s;
}

// The search goes on one character after each hit, so overlapping hits count too.
int occurrences(const std::string& text, std::string_view part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FaultRelay, ABadOptionIsNamedOnOneLineWithStatusTwo) {
    struct Case {
        std::string_view name, arguments;
    };
    // Each row breaks one rule. The two rates of 0.6 are allowed singly but add up to 1.2.
    constexpr Case cases[] = {
        {"unknown option", "--loss 0.1 -- cat"},
        {"rate above one", "--byte-drop-rate 1.5 -- cat"},
        {"rate not a number", "--packet-drop-rate=often -- cat"},
        {"byte rates above one together", "--byte-drop-rate 0.6 --byte-corrupt-rate 0.6 -- cat"},
        {"seed not a number", "--seed -3 -- cat"},
        {"value missing", "--seed"},
        {"no command", "--seed 3 --"},
        {"character above 255", "--end-of-line 256 -- cat"},
        {"delay not a whole number", "--delay-ms 2.5 -- cat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Input comes from /dev/null so that a relay that took the options after all would see its
        // input end instead of waiting for a terminal.
        EXPECT_EQ(shell(relay + " " + std::string(c.arguments) + " < /dev/null > " + dir.at("out") +
                        " 2> " + dir.at("err")),
                  2);
        const std::string err = dir.read("err");
        EXPECT_EQ(err.rfind("fault_relay: ", 0), 0u) << err;
        // The first newline must be the last character, which makes it one line. Empty output
        // would pass here, as npos equals 0 - 1, but it fails the check before.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(dir.read("out"), "");
    }
}

TEST(FaultRelay, CarriesBothWaysUnchangedWithoutFaultsAndEndsWithItsCommand) {
    TempDir dir;
    const std::string in = noise(300000);
    dir.write("in", in);
    // cat's output is the relay's input from the far side: the bytes went
    // there and back, also paced and delayed (held in two stages).
    for (const std::string line : {"", " --bps 20000000 --delay-ms 20", " --delay-ms 5"}) {
        SCOPED_TRACE(line);
        // The shell applies the redirections to the relay, not to cat, whose input and output are
        // the relay's far side.
        EXPECT_EQ(shell(relay + line + " --log " + dir.at("log") + " -- cat < " + dir.at("in") +
                        " > " + dir.at("out")),
                  0);
        EXPECT_EQ(dir.read("out"), in);
        const std::string log = dir.read("log");
        EXPECT_NE(log.find("near-to-far bytes=300000 "), std::string::npos) << log;
        EXPECT_NE(log.find("far-to-near bytes=300000 "), std::string::npos) << log;
        // One total for each direction. The log path is the same on each pass, so two is right
        // only if a run starts its log afresh.
        EXPECT_EQ(occurrences(log, " total=0 "), 2) << log;
        EXPECT_NE(log.find("command-status=0\n"), std::string::npos) << log;
    }

    // The command's own exit status becomes the relay's.
    EXPECT_EQ(shell(relay + " --log " + dir.at("log") + " -- sh -c 'exit 3' < /dev/null"), 3);
    EXPECT_NE(dir.read("log").find("command-status=3\n"), std::string::npos);
}

TEST(FaultRelay, LogsTheFaultsItMadeInEachDirection) {
    TempDir dir;
    const std::string in = noise(100000);
    dir.write("in", in);
    ASSERT_EQ(shell(relay + " --seed 5 --byte-corrupt-rate 0.01 --log " + dir.at("log") +
                    " -- cat < " + dir.at("in") + " > " + dir.at("out")),
              0);
    const std::string out = dir.read("out");
    ASSERT_EQ(out.size(), in.size());
    long differ = 0;
    for (std::size_t i = 0; i < in.size(); ++i) differ += in[i] != out[i];
    const std::string log = dir.read("log");
    long total = 0;
    for (std::size_t at = log.find("byte-corrupt="); at != std::string::npos;
         at = log.find("byte-corrupt=", at + 1)) {
        // 13 is the length of "byte-corrupt="; stol stops at the first character after the digits.
        const long n = std::stol(log.substr(at + 13));
        EXPECT_GT(n, 800) << log;  // 1000 expected each way
        EXPECT_LT(n, 1200) << log;
        total += n;
    }
    // Two faults on one byte are rare, and may even undo each other.
    EXPECT_LE(differ, total);
    // A byte hit both ways counts twice in total but at most once in differ. About 100000 * 0.01 *
    // 0.01 = 10 such bytes are expected, so a gap of up to 19 is let through.
    EXPECT_GT(differ, total - 20);
}

}  // namespace
