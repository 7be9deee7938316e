// The PC's console driver: what the program writes to the DOS console
// (function 02h and friends) lands in the screen buffer. It acts on CR, LF,
// BS, BEL and TAB and on the ANSI sequences the program and the terminal
// emulator rely on:
//   ESC [ s / ESC [ u        save / restore the cursor
//   ESC [ 2 J                erase the display and put the cursor home
//   ESC [ K                  erase to the end of the line
//   ESC [ Ps ; ... m         attributes (0, 1, 4, 5, 7, 8, 30-37, 40-47)
//   ESC [ row ; column H/f   cursor position (1-based, clamped to the screen)
//   ESC [ n A / B / C / D    cursor up, down, right, left (stopping at the edges)
// Any other sequence is swallowed, as are sequences with a private marker or
// an intermediate; a control character inside a sequence ends it and acts. A character written in the last column
// moves the cursor to the next line; a line feed on the last row scrolls the
// whole screen.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen_buffer.h"

namespace platform {

class AnsiConsole {
public:
    explicit AnsiConsole(ScreenBuffer& screen) : screen_(screen) {}

    // Interprets one console byte. Returns true when the byte was BEL, which
    // the caller sounds; nothing else is reported.
    bool write(std::uint8_t ch);

    // The attribute new characters get.
    [[nodiscard]] std::uint8_t attribute() const { return attribute_; }
    void setAttribute(std::uint8_t attr) { attribute_ = attr; }

private:
    // A sequence has at most this many parameters; later ones are dropped.
    static constexpr std::size_t maxParameters = 16;
    // Each parameter saturates here: no screen needs a larger count or position.
    static constexpr int maxParameterValue = 999;

    enum class State : std::uint8_t { text, escape, parameters };

    bool writeText(std::uint8_t ch);
    void putGlyph(std::uint8_t ch);
    void lineFeed();
    void collect(std::uint8_t ch);
    void execute(std::uint8_t final);
    void selectAttributes();
    void eraseDisplay();
    void eraseToEndOfLine();
    [[nodiscard]] int parameter(std::size_t index, int fallback) const;

    ScreenBuffer& screen_;
    std::uint8_t attribute_ = normalAttribute;
    State state_ = State::text;
    std::array<int, maxParameters> parameters_{};
    std::size_t parameterCount_ = 0;
    bool parameterStarted_ = false;
    bool privateSequence_ = false;  // held a "?", ">" or an intermediate: swallowed
    Position savedCursor_{};
};

}  // namespace platform
