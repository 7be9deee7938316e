/*
 * Reads the host's characters through a state machine, one call of take() for each. Strings are
 * handled first, then ESC, CAN, SUB and the other controls; what remains goes to inEscape() or
 * inCsi(), which collect the parts until dispatch() reports the final character. Dispatching
 * returns to ground but leaves the marker, intermediates and parameters in place, so the caller
 * can read them until the next sequence starts.
 */
#include "terminal/escape_buffer.h"

#include <algorithm>

namespace terminal {
namespace {

constexpr char32_t cancel = 0x18;      // CAN: abandons a sequence
constexpr char32_t substitute = 0x1A;  // SUB: abandons a sequence
constexpr char32_t bell = 0x07;        // ends an operating system string
constexpr char32_t del = 0x7F;         // ignored everywhere

constexpr bool isIntermediate(char32_t c) {
    return c >= 0x20 && c <= 0x2F;
}
constexpr bool isFinal(char32_t c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

SequenceEvent EscapeBuffer::take(char32_t c) {
    if (state_ == State::string || state_ == State::stringEscape) {
        // A string is read to its end and dropped: ST (ESC \) or BEL ends it,
        // CAN and SUB abandon it, another ESC starts a sequence.
        const bool afterEscape = state_ == State::stringEscape;
        // An ESC counts for the very next character only, so the state falls back to string unless
        // a branch below changes it; afterEscape had to be read first.
        state_ = State::string;
        if (c == bell || c == cancel || c == substitute || (afterEscape && c == '\\')) {
            state_ = State::ground;
        } else if (c == escapeCharacter) {
            state_ = State::stringEscape;
        } else if (afterEscape) {
            // The ESC did not end the string but began a sequence. The machine is put where that
            // ESC would have left it and c is read again: after ESC, "[" then opens a control
            // sequence. The second call cannot come back here, as the state is no longer a string
            // one.
            state_ = State::escape;
            startSequence();
            return take(c);
        }
        return SequenceEvent::none;
    }
    // Also in the middle of a sequence: what was collected is dropped and a new one begins.
    if (c == escapeCharacter) {
        state_ = State::escape;
        startSequence();
        return SequenceEvent::none;
    }
    if (c == cancel || c == substitute) {
        state_ = State::ground;
        return SequenceEvent::none;
    }
    // State and parameters stay as they are, so the sequence goes on after the control: ESC [ 1 LF
    // 2 C reports LF, then a final C with parameter 12.
    if (c < 0x20) return SequenceEvent::control;
    if (state_ == State::ground) return c == del ? SequenceEvent::none : SequenceEvent::print;
    if (c == del) return SequenceEvent::none;
    if (c > del) {  // a character from beyond ASCII cuts the sequence short and shows
        state_ = State::ground;
        return SequenceEvent::print;
    }
    // Only 20h to 7Eh get this far, so the cast loses nothing. Ground and the string states have
    // returned above, which leaves the four control sequence states for the default.
    const char ch = static_cast<char>(c);
    switch (state_) {
        case State::escape:
            return inEscape(ch, false);
        case State::escapeIntermediate:
            return inEscape(ch, true);
        default:
            return inCsi(ch);
    }
}

SequenceEvent EscapeBuffer::inEscape(char c, bool intermediatesDone) {
    if (isIntermediate(static_cast<unsigned char>(c))) {
        collectIntermediate(c);
        state_ = State::escapeIntermediate;
        return SequenceEvent::none;
    }
    // These openers count only directly after ESC. Behind an intermediate the same character is an
    // ordinary final, as the P in ESC # P.
    if (!intermediatesDone) {
        switch (c) {
            case '[':  // CSI
                state_ = State::csiEntry;
                return SequenceEvent::none;
            case ']':  // OSC
            case 'P':  // DCS
            case 'X':  // SOS
            case '^':  // PM
            case '_':  // APC
                state_ = State::string;
                return SequenceEvent::none;
            default:
                break;
        }
    }
    return dispatch(SequenceEvent::escape, c);  // 30h-7Eh: the final
}

SequenceEvent EscapeBuffer::inCsi(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Parameters and intermediates are passed over until a final, which is swallowed without a
    // report.
    if (state_ == State::csiIgnore) {
        if (isFinal(u)) state_ = State::ground;
        return SequenceEvent::none;
    }
    if (isFinal(u)) return dispatch(SequenceEvent::csi, c);
    if (isIntermediate(u)) {
        collectIntermediate(c);
        state_ = State::csiIntermediate;
        return SequenceEvent::none;
    }
    // 30h-3Fh: parameter characters, which may not follow an intermediate.
    if (state_ == State::csiIntermediate) {
        state_ = State::csiIgnore;
    } else if (c >= '0' && c <= '9') {
        digit(c - '0');
        state_ = State::csiParameter;
    } else if (c == ';') {
        nextParameter();
        state_ = State::csiParameter;
    } else if (c >= '<' && c <= '?' && state_ == State::csiEntry) {
        marker_ = c;
        state_ = State::csiParameter;
    } else {  // ":" or a marker after a parameter
        state_ = State::csiIgnore;
    }
    return SequenceEvent::none;
}

// The intermediates are zeroed as well as counted out, because intermediate() returns the first
// one without looking at the count.
void EscapeBuffer::startSequence() {
    marker_ = 0;
    intermediates_ = {};
    intermediateCount_ = 0;
    parameters_[0] = 0;  // each later one is cleared as it begins
    parameterCount_ = 0;
    current_ = 0;
}

// The count stops at one past the maximum, here 3, which is enough to tell dispatch() that there
// were too many.
void EscapeBuffer::collectIntermediate(char c) {
    if (intermediateCount_ < maxIntermediates) intermediates_[intermediateCount_] = c;
    if (intermediateCount_ <= maxIntermediates) ++intermediateCount_;
}

void EscapeBuffer::digit(int value) {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (current_ >= maxParameters) return;
    int& p = parameters_[current_];
    // The old value is at most 9999, so the product and sum reach 99999 at most and cannot
    // overflow an int before the cap.
    p = std::min(maxParameterValue, p * 10 + value);
}

// A separator closes one parameter and opens the next, even when both are empty: ";5" counts 1,
// then 2, and gives 0 and 5. From the 32nd on, current_ moves to 32 and stays there, so later
// digits are dropped while the count remains 32.
void EscapeBuffer::nextParameter() {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (current_ < maxParameters) ++current_;
    if (current_ < maxParameters) {
        parameters_[current_] = 0;
        parameterCount_ = current_ + 1;
    }
}

// The state goes to ground before the count is tested, so that an ignored sequence ends too and
// the text after it shows.
SequenceEvent EscapeBuffer::dispatch(SequenceEvent kind, char final) {
    state_ = State::ground;
    if (intermediateCount_ > maxIntermediates) return SequenceEvent::none;
    final_ = final;
    return kind;
}

}  // namespace terminal
