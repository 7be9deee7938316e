/*
 * Turns a byte stream into screen changes with a three-state machine that keeps its place between
 * calls, so a sequence may arrive one byte at a time. Text bytes become glyphs or cursor moves;
 * ESC and "[" lead to the parameter state, where numbers gather until a final byte runs the
 * command and returns to text. The cursor lives in the screen buffer, while the attribute kept
 * here goes with each glyph, scroll and erase.
 */
#include "platform/ansi_console.h"

#include <algorithm>

namespace platform {
namespace {

// ANSI colour numbers 0-7 (red first) to the PC's colour bits (blue first).
constexpr std::array<std::uint8_t, 8> pcColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int tabWidth = 8;

}  // namespace

bool AnsiConsole::write(std::uint8_t ch) {
    switch (state_) {
    case State::text: return writeText(ch);
    case State::escape:
        if (ch == '[') {
            state_ = State::parameters;
            parameterCount_ = 0;
            parameterStarted_ = false;
            privateSequence_ = false;
            parameters_.fill(0);
            return false;
        }
        // The state goes back to text before the byte is handled, because writeText sets it to
        // escape again when that byte is a second ESC; in the other order that ESC would be lost.
        state_ = State::text;  // ESC without "[": dropped, the byte is text
        return writeText(ch);
    case State::parameters:
        if (ch < 0x20 && ch != 0x1B) {  // a control character cuts the sequence short
            state_ = State::text;
            return writeText(ch);
        }
        collect(ch);
        return false;
    }
    return false;
}

bool AnsiConsole::writeText(std::uint8_t ch) {
    Position p = screen_.cursor();
    switch (ch) {
    case 0x1B: state_ = State::escape; return false;
    case 0x07: return true;
    case '\r': screen_.setCursor({p.row, 0}); return false;
    case '\n': lineFeed(); return false;
    case '\b': screen_.setCursor({p.row, std::max(0, p.column - 1)}); return false;
    // At least one blank is written, so a tab at column 8 goes on to column 16. Near the right
    // edge the wrap to column 0 ends the loop as well.
    case '\t':
        // The DOS console expands a tab into blanks up to the next multiple of eight.
        do putGlyph(' ');
        while (screen_.cursor().column % tabWidth != 0);
        return false;
    default: putGlyph(ch); return false;
    }
}

void AnsiConsole::putGlyph(std::uint8_t ch) {
    const Position p = screen_.cursor();
    screen_.put(p.row, p.column, Cell{ch, attribute_});
    if (p.column + 1 < screenColumns) {
        screen_.setCursor({p.row, p.column + 1});
        return;
    }
    // The column is reset first since lineFeed keeps whatever column it finds.
    screen_.setCursor({p.row, 0});
    lineFeed();
}

void AnsiConsole::lineFeed() {
    const Position p = screen_.cursor();
    if (p.row + 1 < screenRows) {
        screen_.setCursor({p.row + 1, p.column});
    } else {
        screen_.scrollUp(1, attribute_, wholeScreen);
    }
}

void AnsiConsole::collect(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        if (parameterCount_ < maxParameters) {
            int& value = parameters_[parameterCount_];
            // The stored value is at most 999, so the product stays below 10000 before it is
            // capped and a long run of digits can't overflow.
            value = std::min(maxParameterValue, value * 10 + (ch - '0'));
        }
        parameterStarted_ = true;
        return;
    }
    if (ch == ';') {
        if (parameterCount_ < maxParameters) ++parameterCount_;
        parameterStarted_ = false;
        return;
    }
    if (ch == 0x1B) {  // a new sequence abandons the unfinished one
        state_ = State::escape;
        return;
    }
    if (ch < 0x40) {  // private markers and intermediates: such sequences are not this console's
        privateSequence_ = true;
        return;
    }
    // The last number has no ";" behind it and is counted here. A bare "ESC [ m" leaves the count
    // at 0, which selectAttributes takes as a reset.
    if (parameterStarted_ && parameterCount_ < maxParameters) ++parameterCount_;
    state_ = State::text;
    if (!privateSequence_) execute(ch);
}

int AnsiConsole::parameter(std::size_t index, int fallback) const {
    if (index >= parameterCount_ || parameters_[index] == 0) return fallback;
    return parameters_[index];
}

void AnsiConsole::execute(std::uint8_t final) {
    const Position p = screen_.cursor();
    switch (final) {
    case 's': savedCursor_ = p; break;                                  // save cursor
    case 'u': screen_.setCursor(savedCursor_); break;                    // restore cursor
    case 'J': eraseDisplay(); break;                                      // erase display
    case 'K': eraseToEndOfLine(); break;                                  // erase line
    case 'm': selectAttributes(); break;                                  // attributes
    case 'H':                                                             // cursor position
    // Sequence positions start at 1 and the screen's at 0, so "5;10" becomes row 4, column 9. The
    // moves below may compute a place off the screen, such as row 2 - 5 = -3, and leave the
    // limiting to setCursor.
    case 'f': screen_.setCursor({parameter(0, 1) - 1, parameter(1, 1) - 1}); break;
    case 'A': screen_.setCursor({p.row - parameter(0, 1), p.column}); break;     // up
    case 'B': screen_.setCursor({p.row + parameter(0, 1), p.column}); break;     // down
    case 'C': screen_.setCursor({p.row, p.column + parameter(0, 1)}); break;     // right
    case 'D': screen_.setCursor({p.row, p.column - parameter(0, 1)}); break;     // left
    default: break;  // not a sequence this console knows: swallowed
    }
}

void AnsiConsole::selectAttributes() {
    if (parameterCount_ == 0) {
        attribute_ = normalAttribute;
        return;
    }
    // Parameters act in order, each on the result of the one before, so fg and bg are taken anew
    // on every pass. Starting from 0x07, "1;33;44;7" gives 0x0F, 0x0E, 0x1E and then 0x69, where
    // the two colours are swapped and the bright and blink bits stay.
    for (std::size_t i = 0; i < parameterCount_; ++i) {
        const int n = parameters_[i];
        const std::uint8_t fg = attribute_ & 0x07, bg = (attribute_ >> 4) & 0x07;
        if (n == 0) {
            attribute_ = normalAttribute;
        } else if (n == 1) {
            attribute_ |= 0x08;  // bright foreground
        } else if (n == 4) {
            // The colour adapter has no underline: the console shows it as a blue foreground.
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | 0x01);
        } else if (n == 5) {
            attribute_ |= 0x80;  // blink
        } else if (n == 7) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0x88) | (fg << 4) | bg);
        } else if (n == 8) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | bg);  // concealed
        } else if (n >= 30 && n <= 37) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | pcColour[static_cast<std::size_t>(n - 30)]);
        } else if (n >= 40 && n <= 47) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | (pcColour[static_cast<std::size_t>(n - 40)] << 4));
        }
    }
}

void AnsiConsole::eraseDisplay() {
    // A scroll by 0 lines serves to blank the whole window.
    screen_.scrollUp(0, attribute_, wholeScreen);
    screen_.setCursor({0, 0});
}

void AnsiConsole::eraseToEndOfLine() {
    const Position p = screen_.cursor();
    screen_.scrollUp(0, attribute_, Window{p, {p.row, screenColumns - 1}});
}

}  // namespace platform
