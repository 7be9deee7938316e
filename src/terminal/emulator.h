// The VT102 emulator. It draws on the screen buffer's host rows (0 to 23)
// and reaches the serial port and the capture file only through a
// TerminalSeam (the folder: terminal_commands.h).
//
// Layers: escape_buffer.h reads the grammar of what the host sends;
// emulator_state.h holds the cursor, margins, modes, character sets and
// attributes; emulator_screen.h changes the cells. This class ties them
// together: it looks each control, escape sequence and control sequence up
// in a table of small handlers named after their mnemonics. Row 24 is the
// mode line, which nothing the host sends can reach.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "terminal/emulator_state.h"
#include "terminal/terminal_params.h"
#include "terminal/terminal_seam.h"

namespace terminal {

class Emulator {
  public:
    Emulator(platform::Platform& platform, TerminalSeam& seam);

    // hostChar: interprets one byte from the host. With CHARACTER-SET UTF-8
    // the bytes are UTF-8; otherwise bit 7 is cleared first. While logging
    // is on, the byte is captured before anything else, sequences included.
    // Answers the byte calls for go to the port once it has been handled,
    // without local echo, so that an answer is never taken for a request.
    void hostChar(std::uint8_t byte);
    // sendToHost: with local echo on, shows c through hostChar first; then
    // sends it to the port.
    void sendToHost(std::uint8_t c);

    // The session's parameters while the terminal runs; their flags are the
    // terminal flags (echo, mode line off, logging) that the emulator reads,
    // and their character set says how host bytes are read.
    void setTerminal(const TerminalParams& params);
    [[nodiscard]] TerminalParams& terminal() { return terminal_; }
    [[nodiscard]] const TerminalParams& terminal() const { return terminal_; }

    [[nodiscard]] const EmulatorState& state() const { return state_; }
    [[nodiscard]] platform::Platform& platform() { return platform_; }

  private:
    using Handler = void (Emulator::*)();
    struct Dispatch;  // the tables from a control or a sequence to its handler

    // Answers to one byte: the longest is the terminal parameters report.
    static constexpr std::size_t answerCapacity = 32;

    void interpret(char32_t c);
    void printCharacter(char32_t c);
    void show(std::uint8_t cell);
    void putCell(std::uint8_t cell);
    void control(char32_t c);
    void escapeSequence();
    void controlSequence();

    // Controls.
    void ctlBEL();
    void ctlBS();
    void ctlHT();
    void ctlLF();  // also VT and FF
    void ctlCR();
    void ctlSO();
    void ctlSI();
    // Escape sequences.
    void escDECSC();
    void escDECRC();
    void escIND();
    void escNEL();
    void escRI();
    void escHTS();
    void escRIS();
    void escDECID();
    void escDECKPAM();
    void escDECKPNM();
    void escDECALN();
    void escSCS();  // ESC ( x and ESC ) x: designate G0 or G1
    // Control sequences.
    void csiICH();
    void csiCUU();
    void csiCUD();
    void csiCUF();
    void csiCUB();
    void csiCUP();  // also HVP
    void csiED();
    void csiEL();
    void csiIL();
    void csiDL();
    void csiDCH();
    void csiECH();
    void csiDA();
    void csiTBC();
    void csiSM();
    void csiRM();
    void csiDECSET();
    void csiDECRST();
    void csiSGR();
    void csiDSR();
    void csiDECSTBM();
    void csiMC();
    void csiDECREQTPARM();
    void csiDECSTR();  // ESC [ ! p
    void ignore() {}

    // What the handlers share.
    [[nodiscard]] int count() const;  // the first parameter, at least 1
    void setModes(bool on);
    void setDecMode(int mode, bool on);
    void index();
    void reverseIndex();
    void moveTo(int row, int column);
    void home() { moveTo(state_.homeRow(), 0); }
    void eraseDisplay(int which);
    void eraseLine(int which);
    void setReverseScreen(bool on);
    void updateAttributes();
    void clearHostScreen();
    void repaintModeLine();
    void echoToConsole(std::uint8_t c);
    void answer(std::string_view text);
    void answerCursorPosition();
    void take(std::uint8_t byte);
    void startCharacter();
    void flushAnswers();
    [[nodiscard]] bool invariantsHold() const;

    platform::Platform& platform_;
    platform::ScreenBuffer& screen_;
    TerminalSeam& seam_;
    TerminalParams terminal_;
    EmulatorState state_;
    bool utf8_ = false;
    // The cells of the character set in force, and the attributes new and
    // erased cells get (the whole screen's reverse included).
    const std::array<std::uint8_t, 128>* cells_;
    std::uint8_t drawAttribute_ = platform::normalAttribute;
    std::uint8_t eraseAttribute_ = platform::normalAttribute;
    std::array<std::uint8_t, answerCapacity> answers_{};
    std::size_t answerCount_ = 0;
};

}  // namespace terminal
