// Turns what a terminal sends for the keys typed on it (xterm, tmux, the
// Linux console, rxvt) into PC key events as the BIOS reports them: the
// character, the scan code of the US layout and the shift flags.
//
// - ASCII and control characters are the keys that type them: 'a' 1Eh/61h,
//   'A' 1Eh/41h with Shift, Ctrl-A 1Eh/01h with Ctrl, Enter 1Ch/0Dh, Tab
//   0Fh/09h, Esc 01h/1Bh, and Backspace 0Eh/08h whether the terminal sends
//   7Fh or 08h.
// - F1-F12, the cursor keys, Home, End, PgUp, PgDn, Ins and Del in every
//   common encoding are the PC's keys with character 0 (the cursor and
//   editing keys with the scan codes of the keypad keys they share them with,
//   marked as grey keys). A modifier parameter (ESC [ 1 ; 5 A) gives the
//   shift flags and, as on the PC, the scan code of the modified key:
//   Shift-F1 54h, Ctrl-F1 5Eh, Alt-F1 68h, Ctrl-Left 73h, Alt-Up 98h.
// - The application keypad (ESC O p..y, M, j..o) is the PC's numeric keypad
//   with Num Lock on: keypad 7 is 47h/'7'.
// - ESC before a key, or a byte 80h-FFh that is not UTF-8, is Alt with that
//   key: character 0, the key's scan code (Alt-1 to Alt-= 78h-83h, Alt-Tab
//   A5h), the Alt flag.
// - UTF-8 is the code page 437 character with scan code 0 and the character
//   typed as `unicode`; one code page 437 lacks has character 0 as well.
// - A sequence the decoder does not know is dropped whole.
//
// ESC alone cannot be told from the start of a sequence: the decoder holds it,
// and the caller flushes it when no byte followed within escapeTimeoutMs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/host.h"

namespace platform {

// How long the caller waits for the rest of a sequence before flushing it.
inline constexpr int escapeTimeoutMs = 50;

// The keys one call of the decoder produced, in order.
class DecodedKeys {
public:
    // The most keys one call can give: a flush of the longest held sequence.
    static constexpr std::size_t capacity = 16;

    // Adds a key at the end. More than `capacity` keys is a broken invariant
    // of the decoder (asserted); a release build drops the extra key.
    void push(KeyEvent key);
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] const KeyEvent* begin() const { return keys_.data(); }
    [[nodiscard]] const KeyEvent* end() const { return keys_.data() + count_; }
    [[nodiscard]] KeyEvent operator[](std::size_t i) const { return keys_[i]; }

private:
    std::array<KeyEvent, capacity> keys_{};
    std::size_t count_ = 0;
};

class KeyDecoder {
public:
    // Bytes of a sequence held at most; a longer one is overlong and dropped
    // as it goes, up to its final byte.
    static constexpr std::size_t maxHeldBytes = DecodedKeys::capacity;

    // Takes one byte from the terminal. Returns the keys it completed (often
    // none while a sequence is under way, at most two). Every byte moves the
    // decoder on; no input leaves it stuck.
    DecodedKeys feed(std::uint8_t byte);

    // True while the decoder holds the start of a sequence, a lone ESC or part
    // of a UTF-8 character: the caller should flush after escapeTimeoutMs
    // without input.
    [[nodiscard]] bool hasPartial() const { return state_ != State::ground; }

    // Gives what is held as the keys typed: ESC alone is the Esc key; ESC and
    // one more byte is Alt with that key; a longer start of a sequence is
    // each of its bytes as a key; an unfinished UTF-8 character is Alt with
    // its first byte; an overlong sequence being skipped gives nothing.
    // The decoder is then empty. Returns no keys when nothing was held.
    DecodedKeys flush();

private:
    enum class State : char {
        ground = 'G',      // between keys
        escape = 'E',      // ESC seen
        csi = '[',         // ESC [ and parameters
        consoleFKey = 'L', // ESC [ [: Linux console F1-F5
        ss3 = 'O',         // ESC O and parameters
        skip = 'S',        // an overlong sequence, dropped up to its final byte
        utf8 = 'U',        // inside a UTF-8 character
    };

    State onGround(std::uint8_t byte, DecodedKeys& out);
    State onEscape(std::uint8_t byte, DecodedKeys& out);
    State onCsi(std::uint8_t byte, DecodedKeys& out);
    State onConsoleFKey(std::uint8_t byte, DecodedKeys& out);
    State onSs3(std::uint8_t byte, DecodedKeys& out);
    State onSkip(std::uint8_t byte, DecodedKeys& out);
    State onUtf8(std::uint8_t byte, DecodedKeys& out);

    State hold(std::uint8_t byte, State next);
    State abandon(std::uint8_t byte, DecodedKeys& out);
    void finishUtf8(DecodedKeys& out);

    State state_ = State::ground;
    std::array<std::uint8_t, maxHeldBytes> held_{};
    std::size_t heldCount_ = 0;
    std::size_t utf8Length_ = 0;  // bytes of the UTF-8 character under way
};

// The key a byte of stream-mode input stands for: character = the byte,
// scan code and shift flags of the US layout (0 for 80h-FFh). 7Fh and 08h
// are Backspace (0Eh) with their own character.
[[nodiscard]] KeyEvent streamKey(std::uint8_t byte);

// The key that types ASCII character `byte` (00h-7Fh) on the US layout, as
// the decoder gives it (7Fh as Backspace, character 08h). For 80h-FFh: the
// byte with scan code 0.
[[nodiscard]] KeyEvent asciiKey(std::uint8_t byte);

}  // namespace platform
