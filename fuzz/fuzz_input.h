// fuzz/: libFuzzer targets, one per parser that takes input from outside
// (the line, the host, the keyboard, a command file, the partner's names).
// Each target reads a few settings from the front of its input and gives the
// rest to the code under test, then checks what must hold for any input.
// A broken check aborts, which the fuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace fuzz {

// The fuzzer's bytes: settings taken one byte at a time from the front
// (0 once the input is used up), the rest handed over whole.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    std::uint8_t byte() { return next_ < bytes_.size() ? bytes_[next_++] : 0; }
    // A byte reduced to 0..count-1.
    std::uint8_t choice(std::uint8_t count) { return static_cast<std::uint8_t>(byte() % count); }
    [[nodiscard]] std::span<const std::uint8_t> rest() const { return bytes_.subspan(next_); }
    [[nodiscard]] std::size_t left() const { return bytes_.size() - next_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

// Bit `n` of a settings byte.
constexpr bool bit(std::uint8_t flags, int n) {
    return ((flags >> n) & 1) != 0;
}

// Stops the run with `what` when `holds` is false. Always on, unlike assert.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
