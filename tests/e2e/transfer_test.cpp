// Two executables joined by a pseudo-terminal: the near one in stream mode
// sends, the far one (the program of an exec: line, with standard input and
// output as its line) receives. The files must arrive byte for byte.
#include <gtest/gtest.h>

#include "support/random_bytes.h"
#include "support/run_executable.h"

namespace {

using testing_support::randomBytes;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::tolvexExecutable;

std::string farSide(const TempDir& dir, std::string_view commands) {
    return "--com1=" + shellQuoted("exec:cd " + shellQuoted(dir.path()) + " && " + shellQuoted(tolvexExecutable) +
                                   " --com1=stdio " + std::string(commands));
}

TEST(TransferEndToEnd, AWildcardGroupArrivesByteForByte) {
    TempDir near, far;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.dat", ""},
        {"text.txt", std::string(300, 'x') + "\r\nend of text\r\n"},
        {"record.bin", randomBytes(128, 1)},
        {"random.bin", randomBytes(200000, 2)},
        {"runs.bin", std::string(5000, 'a') + std::string(5000, '\0') + std::string(5000, '\xff')},
    };
    for (const auto& [name, content] : files) near.write(name, content);
    const auto run = testing_support::runStream(near, "set timer on\rsend *.*\r", farSide(far, "set timer on,receive"));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Completed"), std::string::npos);
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(far.exists(name));
        EXPECT_EQ(far.read(name), content);
    }
}

TEST(TransferEndToEnd, EightBitPrefixingAndACrcMoveAllByteValues) {
    TempDir near, far;
    std::string all;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    near.write("all.bin", all);
    const auto run = testing_support::runStream(
        near, "set timer on\rset parity even\rset block-check-type 3\rsend all.bin\r",
        farSide(far, "set timer on,set parity even,receive"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(far.read("all.bin"), all);
}

}  // namespace
