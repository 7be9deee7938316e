// The grammar of what the host sends: which characters are text, which are
// controls, and how an escape or control sequence is collected into its
// intermediates, private marker, parameters and final character. What a
// sequence does is the emulator's business; this file knows only how one is
// read. A sequence of any length is read whole: its parameters are capped in
// number and value, so nothing is ever stored past the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace terminal {

inline constexpr std::uint8_t escapeCharacter = 0x1B;

// What one character amounts to.
enum class SequenceEvent : std::uint8_t {
    none,     // taken into a sequence or a string, or dropped
    print,    // a character to show
    control,  // a control character to carry out (also inside a sequence, as the VT102 does)
    escape,   // ESC, intermediates and a final: ESC 7, ESC ( 0, ESC # 8
    csi,      // ESC [, a private marker, parameters, intermediates and a final
};

class EscapeBuffer {
  public:
    // Later parameters are dropped; a larger value counts as this one.
    static constexpr std::size_t maxParameters = 32;
    static constexpr int maxParameterValue = 9999;
    // A sequence with more intermediates is read to its end and ignored.
    static constexpr std::size_t maxIntermediates = 2;

    // Takes one character (a code point: above 7Fh only from UTF-8).
    [[nodiscard]] SequenceEvent take(char32_t c);
    // True between sequences: a printable character there is text, and the
    // caller may show it without calling take().
    [[nodiscard]] bool idle() const { return state_ == State::ground; }
    // Abandons any sequence or string being read.
    void reset() { state_ = State::ground; }

    // The sequence just dispatched.
    [[nodiscard]] char final() const { return final_; }
    // The private marker ("?", ">", "<", "=") of a control sequence, or 0.
    [[nodiscard]] char marker() const { return marker_; }
    // The first intermediate ("(", ")", "#", "!", ...), or 0; the count of them.
    [[nodiscard]] char intermediate() const { return intermediates_[0]; }
    [[nodiscard]] std::size_t intermediateCount() const { return intermediateCount_; }
    // Parameters given, empty ones included (ESC [ ; 5 H has two, ESC [ H none).
    [[nodiscard]] std::size_t parameterCount() const { return parameterCount_; }
    // Parameter `index`; an empty or missing one, or 0, is `fallback`.
    [[nodiscard]] int parameter(std::size_t index, int fallback) const {
        if (index >= parameterCount_ || parameters_[index] == 0) return fallback;
        return parameters_[index];
    }
    // Parameter `index` as given; an empty or missing one is 0.
    [[nodiscard]] int rawParameter(std::size_t index) const {
        return index < parameterCount_ ? parameters_[index] : 0;
    }

  private:
    enum class State : std::uint8_t {
        ground,
        escape,
        escapeIntermediate,
        csiEntry,
        csiParameter,
        csiIntermediate,
        csiIgnore,        // a malformed control sequence, read to its final
        string,           // a device control, operating system or private string
        stringEscape,     // ESC inside a string: "\" ends it
    };

    SequenceEvent inEscape(char c, bool intermediatesDone);
    SequenceEvent inCsi(char c);
    void startSequence();
    void collectIntermediate(char c);
    void digit(int value);
    void nextParameter();
    SequenceEvent dispatch(SequenceEvent kind, char final);

    State state_ = State::ground;
    char final_ = 0;
    char marker_ = 0;
    std::array<char, maxIntermediates> intermediates_{};
    std::size_t intermediateCount_ = 0;  // may exceed maxIntermediates: then ignored
    std::array<int, maxParameters> parameters_{};
    std::size_t parameterCount_ = 0;
    std::size_t current_ = 0;  // the parameter digits go to; at maxParameters they are dropped
};

}  // namespace terminal
