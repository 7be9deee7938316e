// File contents without runs (nothing for repeat prefixes to shorten).
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// `count` bytes of letters, "abc...zab...".
inline std::string letters(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace testing_support
