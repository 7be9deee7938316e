// The TAKE stack: up to five sources stacked on each other, the topmost of
// which supplies the command line's characters until it is used up. Sources
// are texts in memory (macro bodies, the program's arguments) and command
// files. A finished source is popped by the read that finds it used up,
// and that read gives CR, so a last line needs no line end of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace core {

inline constexpr std::size_t takeStackDepth = 5;
// The longest text a memory frame holds.
inline constexpr std::size_t takeTextCapacity = 255;

struct TakeFrame {
    enum class Kind : std::uint8_t { text, file };
    Kind kind = Kind::text;
    std::array<std::uint8_t, takeTextCapacity> text{};
    std::size_t next = 0;        // the next character to give
    std::uint32_t remaining = 0; // characters left in the whole source
};

class TakeStack {
public:
    explicit TakeStack(platform::Platform& platform) : platform_(platform) {}

    [[nodiscard]] std::uint8_t takeLevel() const { return static_cast<std::uint8_t>(level_); }
    [[nodiscard]] bool full() const { return level_ == takeStackDepth; }

    // Pushes a text (at most takeTextCapacity characters; the caller checks
    // full() first). Returns false, pushing nothing, when either does not hold.
    [[nodiscard]] bool pushText(std::string_view text);

    // The next character for the command line, with `takeEcho` deciding
    // whether it is echoed and whether LFs are kept. Comments (";" to the end
    // of the line) come out as the CR that ends them. Must not be called at level 0.
    std::uint8_t readTakeChar(bool takeEcho);

private:
    struct Raw {
        std::uint8_t ch;
        bool popped;  // the source ended: the character is the CR its pop gives
    };
    Raw nextRaw();
    void pop();

    platform::Platform& platform_;
    std::array<TakeFrame, takeStackDepth> frames_{};
    std::size_t level_ = 0;
};

}  // namespace core
