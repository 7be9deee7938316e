// Looking at runs of characters eight bytes at a time: a packet's
// characters are looked at in bulk for the few that mean something (a mark,
// an EOL, a flow character, noise, a prefix, bit 7).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace byte_scan_detail {

constexpr std::uint64_t everyByte(std::uint8_t b) {
    return 0x0101010101010101ULL * b;
}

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
    std::size_t n = 0;
#if defined(__SSE2__)
    // Sixteen at a time, where the processor compares them at once.
    constexpr std::size_t sixteen = 16;
    __m128i wanted[N];
    for (std::size_t v = 0; v < N; ++v) wanted[v] = _mm_set1_epi8(static_cast<char>(values[v]));
    for (; n + sixteen <= bytes.size(); n += sixteen) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n));
        __m128i hits = _mm_setzero_si128();
        for (const __m128i& w : wanted) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, w));
        if (const int mask = _mm_movemask_epi8(hits); mask != 0)
            return n + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight at a time, the last few padded with zeros and masked off:
        // the lowest bit found marks the first match exactly (a borrow only
        // moves up, to later bytes).
        constexpr std::size_t word = sizeof(std::uint64_t);
        std::array<std::uint64_t, N> patterns{};
        for (std::size_t v = 0; v < N; ++v) patterns[v] = everyByte(values[v]);
        while (n < bytes.size()) {
            const std::size_t k = std::min(word, bytes.size() - n);
            std::uint64_t eight = 0;
            std::memcpy(&eight, bytes.data() + n, k);
            std::uint64_t found = 0;
            for (const std::uint64_t pattern : patterns) found |= zeroByteBits(eight ^ pattern);
            if (k < word) found &= (std::uint64_t{1} << (8 * k)) - 1;
            if (found != 0) return n + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            n += k;
        }
        return n;
    } else {
        const auto isValue = [&values](std::uint8_t b) {
            return std::find(values.begin(), values.end(), b) != values.end();
        };
        while (n < bytes.size() && !isValue(bytes[n])) ++n;
        return n;
    }
}

// Whether any byte of `bytes` has bit 7 set.
[[nodiscard]] inline bool anyHighBit(std::span<const std::uint8_t> bytes) {
    using namespace byte_scan_detail;
    constexpr std::size_t word = sizeof(std::uint64_t);
    std::uint64_t bits = 0;
    std::size_t n = 0;
    for (; n + word <= bytes.size(); n += word) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes.data() + n, word);
        bits |= eight;
    }
    for (; n < bytes.size(); ++n) bits |= bytes[n];
    return (bits & everyByte(0x80)) != 0;
}

}  // namespace platform
