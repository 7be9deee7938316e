// Finding the first of a few byte values in a run of received characters,
// eight bytes at a time: a packet's characters are looked at in bulk for the
// few that mean something (a mark, an EOL, a flow character, noise).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

namespace byte_scan_detail {

constexpr std::uint64_t everyByte(std::uint8_t b) { return 0x0101010101010101ULL * b; }

// Bit 7 is set in some byte of the result if and only if some byte of
// `word` is zero.
constexpr std::uint64_t zeroByteBits(std::uint64_t word) {
    return (word - everyByte(1)) & ~word & everyByte(0x80);
}

}  // namespace byte_scan_detail

// How many bytes from the start of `bytes` come before the first that
// equals one of `values` (all of them when none does).
template <std::size_t N>
[[nodiscard]] std::size_t lengthWithout(std::span<const std::uint8_t> bytes,
                                        const std::array<std::uint8_t, N>& values) {
    using namespace byte_scan_detail;
    constexpr std::size_t word = sizeof(std::uint64_t);
    std::size_t n = 0;
    for (; n + word <= bytes.size(); n += word) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes.data() + n, word);
        std::uint64_t found = 0;
        for (const std::uint8_t v : values) found |= zeroByteBits(eight ^ everyByte(v));
        if (found != 0) break;
    }
    while (n < bytes.size() && std::find(values.begin(), values.end(), bytes[n]) == values.end()) ++n;
    return n;
}

}  // namespace platform
