// The grammar of the host's control sequences: the EscapeBuffer that collects
// one sequence, and which characters keep a sequence going. What a sequence
// does is the emulator's business; this file knows only how one is collected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal {

inline constexpr std::uint8_t escapeCharacter = 0x1B;

// Characters that keep a sequence being collected once the rules for its
// second and third characters have not ended it: digits, ";" and the
// characters that lead or qualify parameters. Any other character is final.
[[nodiscard]] constexpr bool continuesSequence(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == ';' || c == '[' || c == '?' || c == '(' || c == ')' ||
           c == '*' || c == '#';
}

class EscapeBuffer {
  public:
    // ESC included. A host may send any number of parameter characters: of a
    // longer sequence the first nine characters are kept, later characters
    // that would continue it are dropped (see roomToContinue), and the final
    // character takes the tenth place, so that it still acts on what was kept.
    static constexpr std::size_t capacity = 10;

    // 0: not inside a sequence. Otherwise the characters held, ESC included.
    [[nodiscard]] std::size_t length() const { return length_; }
    [[nodiscard]] bool semicolonSeen() const { return semicolonSeen_; }

    // An ESC arrived outside a sequence: a new one begins.
    void start() {
        length_ = 1;
        semicolonSeen_ = false;
    }
    // Ends the sequence: the length and semicolonSeen go back to 0.
    void end() {
        length_ = 0;
        semicolonSeen_ = false;
    }
    // False once a character that continues the sequence would take the last
    // place, which is kept for the final character.
    [[nodiscard]] bool roomToContinue() const { return length_ + 1 < capacity; }
    // Stores c after the characters held. A full buffer keeps what it has
    // (the caller checks roomToContinue; a final always finds its place).
    void push(std::uint8_t c);
    // Puts c just before the newest character (ESC [ A becomes ESC [ 1 A).
    void insertBeforeLast(std::uint8_t c);
    void noteSemicolon() { semicolonSeen_ = true; }

    // The character at `index` (0 is ESC), or 0 beyond the characters held.
    [[nodiscard]] std::uint8_t at(std::size_t index) const {
        return index < length_ ? chars_[index] : 0;
    }
    // The character after ESC and the one after it: for ESC [ 5 n, the "5".
    [[nodiscard]] std::uint8_t third() const { return at(2); }
    [[nodiscard]] std::string_view view() const {
        return {reinterpret_cast<const char*>(chars_.data()), length_};
    }
    [[nodiscard]] bool endsWith(std::string_view tail) const { return view().ends_with(tail); }

  private:
    std::array<std::uint8_t, capacity> chars_{escapeCharacter};
    std::size_t length_ = 0;
    bool semicolonSeen_ = false;
};

}  // namespace terminal
