// What the packet layer needs from the PC, as three small interfaces: the
// serial line, the console it watches while it waits (the keyboard, and the
// wait itself), and the screen fields it writes (the warning field, and the
// debug display). Implemented over the serial driver and the PC services;
// the tests implement them in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace protocol {

// A wait's timeout meaning no limit.
inline constexpr int noTimeLimit = -1;

class PacketLine {
  public:
    virtual ~PacketLine() = default;
    // Discards every character received and not yet read (portFlushInput).
    virtual void flushInput() = 0;
    // Sends one character, adding parity and obeying flow control
    // (portWriteChar). Returns false when the port did not accept it; nothing
    // was sent then.
    [[nodiscard]] virtual bool writeChar(std::uint8_t c) = 0;
    // Sends `chars` as writeChar would one by one; a line that can hand its
    // transmitter a block at once does. False when a character was not
    // accepted; those before it were sent.
    [[nodiscard]] virtual bool writeChars(std::span<const std::uint8_t> chars) {
        for (const std::uint8_t c : chars)
            if (!writeChar(c)) return false;
        return true;
    }
    // The next received character, or nullopt when none is waiting (portReadChar).
    // Never blocks.
    virtual std::optional<std::uint8_t> readChar() = 0;
    // A line that keeps what it received in a buffer of its own shows the
    // characters waiting there, in the order readChar would give them,
    // without taking them (portPeekChars): the run stays as it is until
    // consumeChars or another call on the line. Never blocks. Empty when
    // none is waiting, and from a line that shows none (the default): the
    // reader then takes them one at a time with readChar.
    [[nodiscard]] virtual std::span<const std::uint8_t> peekChars() { return {}; }
    // Takes the first `n` of the characters peekChars showed (portConsumeChars).
    virtual void consumeChars(std::size_t /*n*/) {}
    // Whether there is nothing more to read and nothing can be sent: the
    // line has gone for good, or the port has none, and what it brought has
    // been read. A line that cannot go away says no.
    [[nodiscard]] virtual bool gone() { return false; }
    // Whether NUL and DEL (and DEL's twin) that arrive are data rather than
    // padding: on while the partner sends them bare (portKeepPadding).
    virtual void keepPadding(bool /*on*/) {}
};

class PacketConsole {
  public:
    virtual ~PacketConsole() = default;
    // The character of a key pressed, taken without echo (direct console
    // input); nullopt when no key is waiting. Never blocks. Keys without a
    // character may come as 0.
    virtual std::optional<std::uint8_t> pollKey() = 0;
    // Blocks until a key or a received character may be waiting, or
    // `timeoutMs` has passed (noTimeLimit: no limit), using no CPU meanwhile;
    // it may also return early with nothing waiting. Returns how many
    // milliseconds it waited, by a clock that never goes back (a wait
    // without limit may say 0: nothing counts against it).
    [[nodiscard]] virtual std::uint64_t waitForInput(int timeoutMs) = 0;
};

class PacketScreen {
  public:
    virtual ~PacketScreen() = default;
    // Shows `text` in the "Last warning:" field of the progress screen.
    virtual void showWarning(std::string_view text) = 0;
    // Debug display of a packet: blanks rows `row` and `row` + 1, then writes
    // `label` and the characters of `chars` through the console, as they are,
    // from column 0 of `row`.
    virtual void showDebugPacket(int row, std::string_view label,
                                 std::span<const std::uint8_t> chars) = 0;
    // Debug echo: writes one cell at (`row`, `column`) with attribute `attr`;
    // the console cursor does not move.
    virtual void putDebugCell(int row, int column, std::uint8_t ch, std::uint8_t attr) = 0;
};

}  // namespace protocol
