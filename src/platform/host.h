// The seam between the PC services and the machine they run on: the
// keyboard, the user's screen, the console bytes of stream mode, the bell and
// the clock. Two implementations: the Linux host (a real terminal, or stream
// mode when standard input is not a terminal) and the memory host of the tests.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/screen_buffer.h"

namespace platform {

// BIOS shift flags (INT 16h 02h).
inline constexpr std::uint8_t shiftRight = 0x01;
inline constexpr std::uint8_t shiftLeft = 0x02;
inline constexpr std::uint8_t shiftCtrl = 0x04;
inline constexpr std::uint8_t shiftAlt = 0x08;

// One key as the BIOS reports it: the character (0 for keys without one),
// the scan code, and the shift flags that were down with it. `greyKey` tells
// the separate cursor and editing keys (arrows, Home, End, PgUp, PgDn, Ins,
// Del) from the numeric keypad keys that share their scan codes, as an
// enhanced keyboard does; DOS and the BIOS's scan codes do not show it.
// `unicode` is the character typed when the user's terminal sent one beyond
// ASCII (0 otherwise); `ch` is then its code page 437 byte, or 0 with scan
// code 0 when code page 437 lacks it, a key the PC does not have.
struct KeyEvent {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    std::uint8_t shift = 0;
    bool greyKey = false;
    char32_t unicode = 0;
    bool operator==(const KeyEvent&) const = default;
};

struct TimeOfDay {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // The next key, taken from the input; nullopt when none is waiting. Never blocks.
    virtual std::optional<KeyEvent> takeKey() = 0;
    // The next key, left in the input; nullopt when none is waiting. Never blocks.
    virtual std::optional<KeyEvent> peekKey() = 0;
    // True once no key can come any more: standard input ended or hung up,
    // or a termination signal arrived. Keys already decoded are still taken first.
    virtual bool inputEnded() = 0;
    // True once the program has been told to end (a termination signal):
    // waits then return at once, so a wait for the line alone looks here.
    virtual bool endRequested() { return false; }

    // Shows `screen` (only what changed since it was last shown), then blocks
    // until a key is waiting, the input has ended, or `timeoutMs` has passed
    // (negative: no limit). Uses no CPU while it waits.
    virtual void waitForKey(const ScreenBuffer& screen, int timeoutMs) = 0;
    // As waitForKey, but an ended input does not end the wait, and news on a
    // serial line the host watches does: blocks until a key is waiting, a
    // line has news, the program is told to end, or `timeoutMs` has passed.
    // An input that ends while it waits ends that one wait.
    // Hosts that watch no lines wait as waitForKey does.
    virtual void waitForKeyOrLine(const ScreenBuffer& screen, int timeoutMs) { waitForKey(screen, timeoutMs); }
    // Shows `screen` without waiting (before a long computation or at exit).
    virtual void present(const ScreenBuffer& screen) = 0;

    // Every byte written to the DOS console, in order. Stream mode writes it
    // to standard output (80h-FFh as the UTF-8 of their code page 437
    // character); a real terminal shows the screen buffer instead.
    virtual void consoleOutput(std::uint8_t ch) = 0;
    // The PC speaker's beep.
    virtual void bell() = 0;

    // Hands the user's terminal to a program run in the foreground: console
    // bytes still held are written, and a real terminal goes back to the
    // mode and screen it had before the program started. Returns true when
    // there is such a terminal (the program then gets it as its standard
    // input), false when there is none (stream mode, tests).
    virtual bool suspend() = 0;
    // Takes the terminal back after that program has ended; the next
    // present() or wait draws the whole screen again.
    virtual void resume() = 0;

    // Milliseconds from an arbitrary start, never going back.
    virtual std::uint64_t monotonicMs() = 0;
    // Waits `ms` milliseconds (the PC's busy loops become timed waits).
    virtual void sleepMs(int ms) = 0;
    virtual TimeOfDay timeOfDay() = 0;
};

}  // namespace platform
