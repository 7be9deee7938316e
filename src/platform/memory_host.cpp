/*
 * Serves the Host calls from a key deque and a millisecond counter, so waits and sleeps return at
 * once. A wait moves the counter by its full timeout, but only when no key is queued.
 */
#include "platform/memory_host.h"

#include "platform/key_decoder.h"

namespace platform {

void MemoryHost::typeText(std::string_view bytes) {
    for (const char byte : bytes) keys_.push_back(streamKey(static_cast<std::uint8_t>(byte)));
}

std::optional<KeyEvent> MemoryHost::takeKey() {
    if (keys_.empty()) return std::nullopt;
    const KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<KeyEvent> MemoryHost::peekKey() {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

void MemoryHost::waitForKey(const ScreenBuffer& screen, int timeoutMs) {
    present(screen);
    // Nothing will arrive while the program waits: the time simply passes.
    if (keys_.empty() && timeoutMs > 0) nowMs_ += static_cast<std::uint64_t>(timeoutMs);
}

void MemoryHost::sleepMs(int ms) {
    // A negative value, converted to unsigned and added, would set the clock back.
    if (ms > 0) nowMs_ += static_cast<std::uint64_t>(ms);
}

// The clock starts at midnight and wraps after 24 hours: 3661230 ms is 366123 hundredths, giving
// 1:01:01.23.
TimeOfDay MemoryHost::timeOfDay() {
    const std::uint64_t hundredths = nowMs_ / 10;
    return TimeOfDay{static_cast<std::uint8_t>(hundredths / 360000 % 24),
                     static_cast<std::uint8_t>(hundredths / 6000 % 60),
                     static_cast<std::uint8_t>(hundredths / 100 % 60),
                     static_cast<std::uint8_t>(hundredths % 100)};
}

}  // namespace platform
