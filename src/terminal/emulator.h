// The VT102 emulator. It writes the screen through the platform's console
// and BIOS video services and reaches the serial port and the capture file
// only through a TerminalSeam (the folder: terminal_commands.h).
//
// The emulator turns what the host sends into screen output. Most control
// sequences go to the console as they came; some are completed first
// (default parameters) or followed by a clamp of the cursor row; the rest it
// carries out itself: the scrolling region, index and reverse index, tab
// stops, the line-drawing set, the cursor key mode, the printer and the
// answers to the host. Rows 0 to 23 are the host's; row 24 is the mode line,
// where scrolling and erasing stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "terminal/escape_buffer.h"
#include "terminal/saved_attributes.h"
#include "terminal/terminal_params.h"
#include "terminal/terminal_seam.h"

namespace terminal {

inline constexpr int lastHostRow = 23;
inline constexpr int lastColumn = 79;

enum PrinterMode : std::uint8_t { printerOff = 0, printAndDisplay = 1, printOnly = 2 };

// The emulator's state. It lives as long as the program: CONNECT does not
// reset it, so a mode the host set stays in force in later sessions.
struct EmulatorState {
    EscapeBuffer escapeBuffer;                // the sequence being collected, and semicolonSeen
    SavedAttributes savedAttributes;          // the host's last attribute sequence
    std::uint8_t topMargin = 0;               // the scrolling region, rows from 0:
    std::uint8_t bottomMargin = lastHostRow;  // always top < bottom <= 23
    std::uint8_t asciiG0 = 1;                 // 0: line-drawing characters replace "j" to "x"
    std::uint8_t shiftOutEnabled = 1;         // 1: SO and SI switch asciiG0
    std::uint8_t dropNextLf = 0;              // set by a CR at column 0
    std::uint8_t printerMode = printerOff;
    std::uint8_t cursorKeyMode = 0;  // 0: cursor keys send ESC [ x; 1: ESC O x
    std::uint8_t keypadApplicationMode = 0;  // 0: the keypad types digits; 1: ESC O x (ESC = / ESC >)
};

class Emulator {
  public:
    Emulator(platform::Platform& platform, TerminalSeam& seam);

    // hostChar: interprets one character from the host. Bit 7 is cleared
    // first. While logging is on, the character is captured before anything
    // else, sequences included. Answers the character calls for go to the
    // port once it has been handled, without local echo, so that an answer
    // is never taken for a request.
    void hostChar(std::uint8_t c);
    // sendToHost: with local echo on, shows c through hostChar first; then
    // sends it to the port.
    void sendToHost(std::uint8_t c);

    // The session's parameters while the terminal runs; their flags are the
    // terminal flags (echo, mode line off, logging) that the emulator reads.
    void setTerminal(const TerminalParams& params) { terminal_ = params; }
    [[nodiscard]] TerminalParams& terminal() { return terminal_; }
    [[nodiscard]] const TerminalParams& terminal() const { return terminal_; }

    [[nodiscard]] const EmulatorState& state() const { return state_; }
    [[nodiscard]] platform::Platform& platform() { return platform_; }

  private:
    using Handler = void (Emulator::*)();
    struct Dispatch;  // the tables from a sequence's character to its handler

    // Answers to one character: the longest is a cursor report ESC [ 2 5 ; 8 0 R.
    static constexpr std::size_t answerCapacity = 16;

    void interpret(std::uint8_t c);
    void plainChar(std::uint8_t c);
    void carriageReturn();
    void printOrShow(std::uint8_t c);
    void showOnScreen(std::uint8_t c);
    void sequenceChar(std::uint8_t c);
    void secondCharacter(std::uint8_t c);
    void thirdCharacter(std::uint8_t c);
    void generalRule(std::uint8_t c);

    // Second character (ESC x).
    void escDECSC();     // 7: save cursor
    void escDECRC();     // 8: restore cursor
    void escIND();       // D: index
    void escRI();        // M: reverse index
    void escNEL();       // E: next line
    void escDECKPAM();   // =: application keypad
    void escDECKPNM();   // >: numeric keypad
    void escNoEffect();  // < \ }
    // Third character.
    void escSCS(std::uint8_t set);  // ESC ( x: choose the G0 set
    void csiCursorMoveByOne();      // ESC [ A..D with no count
    // General rule, by final character.
    void csiCursorMove();  // B C: CUD, CUF
    void csiSGR();         // m
    void escDA();          // Z c: device attributes
    void csiDSR();         // n: device status report
    void csiED();          // J: erase in display
    void csiEL();          // K: erase in line
    void csiCUP();         // H f: cursor position
    void csiDECLL();       // q: keyboard lights
    void csiSM();          // h: set mode
    void csiRM();          // l: reset mode
    void csiDECSTBM();     // r: scrolling region
    void csiMC();          // i: media copy (printer)
    void passThrough();    // anything else: to the console as collected

    void send(std::string_view text);
    void sendSequence();
    void scrollRegionUp();
    void scrollRegionDown();
    void eraseToEndOfHostRows();
    void repaintModeLine();
    void pullBackFromModeLine();
    void setScrollingRegion(int topLine, int bottomLine);
    void answer(std::string_view text);
    void answerCursorPosition();
    void flushAnswers();
    [[nodiscard]] platform::Position cursor() const { return platform_.videoReadCursor(); }
    [[nodiscard]] bool invariantsHold() const;

    platform::Platform& platform_;
    TerminalSeam& seam_;
    TerminalParams terminal_;
    EmulatorState state_;
    std::array<std::uint8_t, answerCapacity> answers_{};
    std::size_t answerCount_ = 0;
};

}  // namespace terminal
