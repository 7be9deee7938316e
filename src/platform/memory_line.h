// Two line devices joined in memory, for tests: each byte one end sends
// arrives at the other end's receiver, in order, from that end's own
// delivery thread (as a real line's reader thread delivers), no more than the
// receiver has room for. Each direction holds at most memoryLineCapacity
// bytes not yet delivered; a sender finds the transmitter busy while its
// direction is full, so a receiver without room holds the sender back. Destroying one end is a
// hang-up for the other, once what was sent before has been delivered.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/line_device.h"

namespace platform {

inline constexpr std::size_t memoryLineCapacity = 4096;

// The two ends, named "memory:a" and "memory:b".
[[nodiscard]] std::pair<std::unique_ptr<LineDevice>, std::unique_ptr<LineDevice>>
makeMemoryLinePair();

}  // namespace platform
