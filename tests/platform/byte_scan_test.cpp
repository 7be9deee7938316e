#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Each value at each place of a run longer than two blocks, alone and
// behind a later one: the first is found, and nothing else stops the scan
// (bytes one above or below a value, bit 7 changed, all other values).
TEST(ByteScan, FindsTheFirstOfTheValuesWherever) {
    const std::array<std::uint8_t, 3> values{0x00, 0x7F, 0x13};
    std::vector<std::uint8_t> filler;
    for (int b = 0; b < 256; ++b)
        if (std::find(values.begin(), values.end(), b) == values.end())
            filler.push_back(static_cast<std::uint8_t>(b));
    for (const std::uint8_t value : values) {
        for (std::size_t at = 0; at <= 38; ++at) {
            SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(at));
            std::vector<std::uint8_t> run(41);  // two blocks of 16, a word of 8, one more
            for (std::size_t i = 0; i < run.size(); ++i)
                run[i] = filler[(i * 37 + value) % filler.size()];
            EXPECT_EQ(lengthWithout(run, values), run.size());
            run[at] = value;
            run[at + 2] = values[0];
            EXPECT_EQ(lengthWithout(run, values), at);
            EXPECT_EQ(lengthWithout(std::span(run).first(at), values), at);
        }
    }
    EXPECT_EQ(lengthWithout({}, values), 0u);
}

TEST(ByteScan, FindsBit7Wherever) {
    std::vector<std::uint8_t> run(21, 0x7F);
    EXPECT_FALSE(anyHighBit(run));
    EXPECT_FALSE(anyHighBit({}));
    for (std::size_t at = 0; at < run.size(); ++at) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> marked = run;
        marked[at] = 0x80;
        EXPECT_TRUE(anyHighBit(marked));
        EXPECT_FALSE(anyHighBit(std::span(marked).first(at)));
    }
}

}  // namespace
}  // namespace platform
