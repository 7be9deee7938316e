// Reproducible random file contents: every byte value, from a seed.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

}  // namespace testing_support
