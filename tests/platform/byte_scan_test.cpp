#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Each value at each place of a run longer than two words, alone and
// behind a later one: the first is found, and nothing else stops the scan
// (bytes one above or below a value, bit 7 changed, all other values).
TEST(ByteScan, FindsTheFirstOfTheValuesWherever) {
    const std::array<std::uint8_t, 3> values{0x00, 0x7F, 0x13};
    std::vector<std::uint8_t> filler;
    for (int b = 0; b < 256; ++b)
        if (std::find(values.begin(), values.end(), b) == values.end())
            filler.push_back(static_cast<std::uint8_t>(b));
    for (const std::uint8_t value : values) {
        for (std::size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(at));
            std::vector<std::uint8_t> run(23);
            for (std::size_t i = 0; i < run.size(); ++i) run[i] = filler[(i * 37 + value) % filler.size()];
            EXPECT_EQ(lengthWithout(run, values), run.size());
            run[at] = value;
            run[at + 2] = values[0];
            EXPECT_EQ(lengthWithout(run, values), at);
            EXPECT_EQ(lengthWithout(std::span(run).first(at), values), at);
        }
    }
    EXPECT_EQ(lengthWithout({}, values), 0u);
}

}  // namespace
}  // namespace platform
