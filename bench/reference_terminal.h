// A reference terminal emulator to measure ours against: libvterm when the
// benchmarks were built with it (reference_vterm.cpp), none otherwise
// (reference_none.cpp). Only the benchmarks use it.
#pragma once

#include <optional>
#include <string_view>

namespace bench {

// The reference's name; empty when there is none.
[[nodiscard]] std::string_view referenceName();

// Seconds the reference takes to take in `bytes` on a screen of 24 x 80, the
// best of `passes` passes, each on a fresh terminal; nullopt without a reference.
[[nodiscard]] std::optional<double> referenceSeconds(std::string_view bytes, int passes);

}  // namespace bench
