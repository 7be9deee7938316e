// UTF-8 from the host, a byte at a time, into characters. The decoder never
// loses step: a byte that cannot stand where it stands gives one
// substitute, so a malformed or cut-off sequence shows one substitute per
// bad byte and the next good character is read as it came. Overlong forms,
// surrogates and values past U+10FFFF are refused at the byte that shows
// them, as the well-formed byte ranges of UTF-8 allow.
#pragma once

#include <cstdint>

namespace terminal {

inline constexpr char32_t substituteCharacter = 0xFFFD;

// How many columns a character beyond ASCII takes on the host's screen, as
// the host's own programs count them: 0 for combining marks and zero-width
// characters, 2 for the wide East Asian characters and emoji, 1 otherwise.
// The screen shows what it can in as many cells, so the host's cursor and
// ours stay in step.
[[nodiscard]] int hostColumnsOf(char32_t c);

class Utf8Decoder {
  public:
    // Takes one byte and calls `out(char32_t)` for each character it ends:
    // none inside a sequence, one for a whole character or a bad byte, and
    // for a sequence cut short one substitute per byte held and then what
    // this byte begins.
    template <class Out>
    void take(std::uint8_t byte, Out&& out) {
        if (needed_ > 0) {
            if (byte >= low_ && byte <= high_) {
                value_ = (value_ << 6) | (byte & 0x3Fu);
                low_ = 0x80;
                high_ = 0xBF;
                ++held_;
                if (--needed_ == 0) {
                    held_ = 0;
                    out(value_);
                }
                return;
            }
            for (; held_ > 0; --held_) out(substituteCharacter);
            needed_ = 0;
        }
        start(byte, out);
    }
    // Forgets a sequence under way.
    void reset() { needed_ = held_ = 0; }
    [[nodiscard]] bool inSequence() const { return needed_ > 0; }

  private:
    template <class Out>
    void start(std::uint8_t byte, Out&& out) {
        if (byte < 0x80) return out(char32_t{byte});
        low_ = 0x80;
        high_ = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            begin(1, byte & 0x1Fu);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            if (byte == 0xE0) low_ = 0xA0;   // overlong below U+0800
            if (byte == 0xED) high_ = 0x9F;  // surrogates
            begin(2, byte & 0x0Fu);
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            if (byte == 0xF0) low_ = 0x90;   // overlong below U+10000
            if (byte == 0xF4) high_ = 0x8F;  // past U+10FFFF
            begin(3, byte & 0x07u);
        } else {  // a stray continuation, C0, C1, F5-FF
            out(substituteCharacter);
        }
    }
    void begin(int needed, char32_t bits) {
        needed_ = needed;
        held_ = 1;
        value_ = bits;
    }

    int needed_ = 0;  // continuation bytes still to come
    int held_ = 0;    // bytes of the sequence so far, each a substitute if it is cut short
    char32_t value_ = 0;
    std::uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next byte must be in
};

}  // namespace terminal
