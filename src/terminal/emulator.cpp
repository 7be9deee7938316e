#include "terminal/emulator.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "platform/cp437.h"
#include "terminal/emulator_screen.h"
#include "terminal/mode_line.h"

namespace terminal {
namespace {

namespace ops = screen_ops;
using platform::Position;

constexpr std::uint8_t sevenBits = 0x7F;
constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t carriageReturn = 0x0D;
// What a character the screen cannot show becomes: a black square.
constexpr std::uint8_t substituteCell = 0xFE;

constexpr std::string_view deviceAttributes = "\x1b[?6;2c";
constexpr std::string_view statusReady = "\x1b[0n";
// DECREQTPARM: no parity, 8 bits, 9600 baud both ways, clock 1, no flags;
// the first number is 2 when asked with 0 (reports unsolicited) and 3 with 1.
constexpr std::string_view parametersReport = "\x1b[2;1;1;112;112;1;0x";
constexpr std::string_view parametersAnswer = "\x1b[3;1;1;112;112;1;0x";

// A table from a character (a final, or a control) to its handler.
template <typename Row, std::size_t N, typename Handler>
constexpr std::array<Handler, 128> byCharacter(const Row (&rows)[N]) {
    std::array<Handler, 128> table{};
    for (const Row& row : rows) table[static_cast<std::size_t>(row.c)] = row.handler;
    return table;
}

// The handler of a character in such a table; none for what lies beyond it.
template <typename Handler>
Handler handlerFor(const std::array<Handler, 128>& table, std::size_t c) {
    return c < table.size() ? table[c] : nullptr;
}

}  // namespace

// One visible table per kind: the character that decides, and its handler.
// Anything not in a table is ignored, as the VT102 ignores it.
struct Emulator::Dispatch {
    struct Row {
        char c;
        Handler handler;
    };

    static constexpr Row controlRows[] = {
        {0x07, &Emulator::ctlBEL},  // BEL
        {0x08, &Emulator::ctlBS},   // BS
        {0x09, &Emulator::ctlHT},   // HT
        {0x0A, &Emulator::ctlLF},   // LF
        {0x0B, &Emulator::ctlLF},   // VT
        {0x0C, &Emulator::ctlLF},   // FF
        {0x0D, &Emulator::ctlCR},   // CR
        {0x0E, &Emulator::ctlSO},   // SO
        {0x0F, &Emulator::ctlSI},   // SI
    };
    static constexpr auto controls = byCharacter<Row, std::size(controlRows), Handler>(controlRows);

    // ESC final, without an intermediate.
    static constexpr Row escapeRows[] = {
        {'7', &Emulator::escDECSC},    // save cursor
        {'8', &Emulator::escDECRC},    // restore cursor
        {'D', &Emulator::escIND},      // index
        {'E', &Emulator::escNEL},      // next line
        {'H', &Emulator::escHTS},      // set a tab stop
        {'M', &Emulator::escRI},       // reverse index
        {'Z', &Emulator::escDECID},    // identify
        {'c', &Emulator::escRIS},      // reset to the initial state
        {'=', &Emulator::escDECKPAM},  // keypad application mode
        {'>', &Emulator::escDECKPNM},  // keypad numeric mode
    };
    static constexpr auto escapes = byCharacter<Row, std::size(escapeRows), Handler>(escapeRows);

    // ESC [ ... final, without a private marker.
    static constexpr Row csiRows[] = {
        {'@', &Emulator::csiICH},          // insert characters
        {'A', &Emulator::csiCUU},          // cursor up
        {'B', &Emulator::csiCUD},          // cursor down
        {'C', &Emulator::csiCUF},          // cursor forward
        {'D', &Emulator::csiCUB},          // cursor backward
        {'H', &Emulator::csiCUP},          // cursor position
        {'J', &Emulator::csiED},           // erase in display
        {'K', &Emulator::csiEL},           // erase in line
        {'L', &Emulator::csiIL},           // insert lines
        {'M', &Emulator::csiDL},           // delete lines
        {'P', &Emulator::csiDCH},          // delete characters
        {'X', &Emulator::csiECH},          // erase characters
        {'c', &Emulator::csiDA},           // device attributes
        {'f', &Emulator::csiCUP},          // HVP: horizontal and vertical position
        {'g', &Emulator::csiTBC},          // tab clear
        {'h', &Emulator::csiSM},           // set mode
        {'i', &Emulator::csiMC},           // media copy: the printer
        {'l', &Emulator::csiRM},           // reset mode
        {'m', &Emulator::csiSGR},          // select graphic rendition
        {'n', &Emulator::csiDSR},          // device status report
        {'q', &Emulator::ignore},          // DECLL: keyboard lights
        {'r', &Emulator::csiDECSTBM},      // scrolling region
        {'s', &Emulator::escDECSC},        // save cursor, as the PC's console has it
        {'u', &Emulator::escDECRC},        // restore cursor
        {'x', &Emulator::csiDECREQTPARM},  // request terminal parameters
    };
    static constexpr auto csi = byCharacter<Row, std::size(csiRows), Handler>(csiRows);

    // ESC [ ? ... final.
    static constexpr Row decRows[] = {
        {'h', &Emulator::csiDECSET},  // set DEC modes
        {'l', &Emulator::csiDECRST},  // reset DEC modes
    };
    static constexpr auto dec = byCharacter<Row, std::size(decRows), Handler>(decRows);
};

Emulator::Emulator(platform::Platform& platform, TerminalSeam& seam)
    : platform_(platform), screen_(platform.screen()), seam_(seam),
      cells_(&charsetCells(Charset::us)) {}

void Emulator::setTerminal(const TerminalParams& params) {
    terminal_ = params;
    const bool utf8 = params.characterSet == settings::characterSetUtf8;
    if (utf8 != utf8_) state_.utf8.reset();
    utf8_ = utf8;
}

// --- one byte ---
// The functions on the path of every character are inlined into hostChar.

[[gnu::always_inline]] inline void Emulator::show(std::uint8_t cell) {
    if (state_.printerMode != printerOff) platform_.printerChar(cell);
    if (state_.printerMode == printOnly) return;
    // The glyphs of 01h-1Fh (a diamond, an arrow) would be controls there.
    if (cell >= 0x20 && cell != 0x7F) echoToConsole(cell);
    putCell(cell);
}

// The VT100 last-column rule: a character in the last column leaves the
// cursor there, and only the next character wraps, so that a line of
// exactly 80 characters and its CR LF give no blank line.
[[gnu::always_inline]] inline void Emulator::putCell(std::uint8_t cell) {
    EmulatorState& s = state_;
    if (s.pendingWrap) {
        s.pendingWrap = false;
        s.cursor.column = 0;
        index();
    }
    if (s.insertMode) ops::insertCells(screen_, s.cursor, 1, eraseAttribute_);
    screen_.row(s.cursor.row)[static_cast<std::size_t>(s.cursor.column)] = {cell, drawAttribute_};
    if (s.cursor.column < lastColumn) {
        ++s.cursor.column;
    } else if (s.autoWrap) {
        s.pendingWrap = true;
    }
}

// In stream mode the console's output is what the session shows as text.
[[gnu::always_inline]] inline void Emulator::echoToConsole(std::uint8_t c) {
    platform_.host().consoleOutput(c);
}

// The cursor is the screen's, which the terminal also moves (a restored
// screen, the help screen): a cursor moved behind the emulator's back is
// taken as it is, inside the host's rows, and a pending wrap is forgotten.
[[gnu::always_inline]] inline void Emulator::startCharacter() {
    const Position p = screen_.cursor();
    if (p == state_.cursor) return;
    state_.cursor = {std::min(p.row, lastHostRow), p.column};
    state_.pendingWrap = false;
}

[[gnu::always_inline]] inline void Emulator::take(std::uint8_t byte) {
    startCharacter();
    if (!utf8_) byte &= sevenBits;
    if ((terminal_.flags & flagLogging) != 0) seam_.capture(byte);
    if (utf8_) {
        state_.utf8.take(byte, [this](char32_t c) { interpret(c); });
    } else if (byte >= 0x20 && byte < 0x7F && state_.escapeBuffer.idle()) {
        show((*cells_)[byte]);  // text between sequences: by far the most a host sends
    } else {
        interpret(byte);
    }
    assert(invariantsHold());
    screen_.placeCursor(state_.cursor);
}

void Emulator::hostChar(std::uint8_t byte) {
    take(byte);
    if (answerCount_ != 0) flushAnswers();
}

void Emulator::sendToHost(std::uint8_t c) {
    if ((terminal_.flags & flagLocalEcho) != 0) take(c);
    seam_.sendToPort(c);
    flushAnswers();
}

// Answers go straight to the port: an echoed answer would be read as a request again.
void Emulator::flushAnswers() {
    for (std::size_t i = 0; i < answerCount_; ++i) seam_.sendToPort(answers_[i]);
    answerCount_ = 0;
}

void Emulator::interpret(char32_t c) {
    switch (state_.escapeBuffer.take(c)) {
        case SequenceEvent::print:
            return printCharacter(c);
        case SequenceEvent::control:
            return control(c);
        case SequenceEvent::escape:
            return escapeSequence();
        case SequenceEvent::csi:
            return controlSequence();
        case SequenceEvent::none:
            return;
    }
}

// A character from UTF-8: its code page 437 cell, or the substitute; a
// wide one keeps its two columns (the second blank), a combining one takes none.
void Emulator::printCharacter(char32_t c) {
    if (c < 0x80) return show((*cells_)[c]);
    if (c < 0xA0) return;  // the C1 controls: the VT102 shows nothing for them
    const int columns = hostColumnsOf(c);
    if (columns == 0) return;
    show(platform::cp437CellFor(c).value_or(substituteCell));
    if (columns == 2) show(' ');
}

// --- controls ---

void Emulator::control(char32_t c) {
    const Handler handler = handlerFor(Dispatch::controls, c);
    if (handler == nullptr) return;  // NUL, ENQ (no answerback) and the rest
    const bool printable = c != carriageReturn && c != 0x0E && c != 0x0F;
    if (printable && state_.printerMode != printerOff) {
        platform_.printerChar(static_cast<std::uint8_t>(c));
        if (state_.printerMode == printOnly) return;
    }
    (this->*handler)();
}

void Emulator::ctlBEL() {
    echoToConsole(bell);
    platform_.beep();
}

// From a pending wrap the cursor counts as one past the last column, so a
// BS only cancels the wrap.
void Emulator::ctlBS() {
    echoToConsole(backspace);
    if (std::exchange(state_.pendingWrap, false)) return;
    if (state_.cursor.column > 0) --state_.cursor.column;
}

void Emulator::ctlHT() {
    echoToConsole(tab);
    EmulatorState& s = state_;
    s.pendingWrap = false;
    int c = s.cursor.column + 1;
    while (c < lastColumn && !s.tabStops[static_cast<std::size_t>(c)]) ++c;
    s.cursor.column = std::min(c, lastColumn);
}

void Emulator::ctlLF() {
    echoToConsole(lineFeed);
    index();
    if (state_.newLineMode) state_.cursor.column = 0;
}

void Emulator::ctlCR() {
    echoToConsole(carriageReturn);
    state_.pendingWrap = false;
    state_.cursor.column = 0;
}

void Emulator::ctlSO() {
    state_.shifted = 1;
    cells_ = &charsetCells(state_.inForce());
}

void Emulator::ctlSI() {
    state_.shifted = 0;
    cells_ = &charsetCells(state_.inForce());
}

// --- escape sequences ---

void Emulator::escapeSequence() {
    const EscapeBuffer& e = state_.escapeBuffer;
    const auto final = static_cast<std::size_t>(e.final());
    switch (e.intermediate()) {
        case 0:
            if (const Handler h = handlerFor(Dispatch::escapes, final)) (this->*h)();
            return;
        case '(':
        case ')':
            return escSCS();
        case '#':
            if (e.final() == '8') escDECALN();
            return;  // the double-size lines are not drawn
        default:
            return;
    }
}

void Emulator::escDECSC() {
    const EmulatorState& s = state_;
    state_.saved = {s.cursor, s.pendingWrap, s.rendition, s.g, s.shifted, s.originMode};
}

// Without a save before it, the cursor goes home with the start-up attributes and sets.
void Emulator::escDECRC() {
    EmulatorState& s = state_;
    const SavedCursor& saved = s.saved;
    s.cursor = {std::min(saved.position.row, lastHostRow), saved.position.column};
    s.pendingWrap = saved.pendingWrap && s.autoWrap;
    s.rendition = saved.rendition;
    s.g = saved.g;
    s.shifted = saved.shifted;
    s.originMode = saved.originMode;
    cells_ = &charsetCells(s.inForce());
    updateAttributes();
}

void Emulator::escIND() {
    index();
}

void Emulator::escNEL() {
    state_.cursor.column = 0;
    index();
}

void Emulator::escRI() {
    reverseIndex();
}

void Emulator::escHTS() {
    state_.tabStops[static_cast<std::size_t>(state_.cursor.column)] = true;
}

// Everything as at start-up, the host's rows blank and the cursor home. The
// mode line stays.
void Emulator::escRIS() {
    state_ = EmulatorState{};
    cells_ = &charsetCells(Charset::us);
    updateAttributes();
    clearHostScreen();
}

void Emulator::escDECID() {
    answer(deviceAttributes);
}

void Emulator::escDECKPAM() {
    state_.keypadApplicationMode = 1;
}

void Emulator::escDECKPNM() {
    state_.keypadApplicationMode = 0;
}

// The screen alignment pattern: every host cell an E, the region the whole
// screen, the cursor home.
void Emulator::escDECALN() {
    const std::uint8_t normal = platform::normalAttribute;
    ops::fillHostRows(screen_, {'E', state_.reverseScreen ? swapColours(normal) : normal});
    state_.topMargin = 0;
    state_.bottomMargin = lastHostRow;
    moveTo(0, 0);
}

void Emulator::escSCS() {
    const EscapeBuffer& e = state_.escapeBuffer;
    Charset set = Charset::us;
    switch (e.final()) {
        case 'A': set = Charset::uk; break;
        case 'B': set = Charset::us; break;
        case '0': set = Charset::specialGraphics; break;
        case '1': set = Charset::us; break;               // the alternate ROM: standard characters
        case '2': set = Charset::specialGraphics; break;  // the alternate ROM: its graphics
        default: return;
    }
    state_.g[e.intermediate() == '(' ? 0 : 1] = set;
    cells_ = &charsetCells(state_.inForce());
}

// --- control sequences ---

void Emulator::controlSequence() {
    const EscapeBuffer& e = state_.escapeBuffer;
    const auto final = static_cast<std::size_t>(e.final());
    if (e.intermediateCount() > 0) {
        if (e.intermediate() == '!' && e.final() == 'p' && e.marker() == 0) csiDECSTR();
        return;
    }
    Handler h = nullptr;
    if (e.marker() == 0) h = handlerFor(Dispatch::csi, final);
    if (e.marker() == '?') h = handlerFor(Dispatch::dec, final);
    if (h != nullptr) (this->*h)();
}

int Emulator::count() const {
    return state_.escapeBuffer.parameter(0, 1);
}

void Emulator::csiICH() {
    state_.pendingWrap = false;
    ops::insertCells(screen_, state_.cursor, count(), eraseAttribute_);
}

// Up and down stop at the region's edge when they start inside it, at the
// screen's edge otherwise.
void Emulator::csiCUU() {
    const EmulatorState& s = state_;
    const int top = s.cursor.row >= s.topMargin ? s.topMargin : 0;
    moveTo(std::max(top, s.cursor.row - count()), s.cursor.column);
}

void Emulator::csiCUD() {
    const EmulatorState& s = state_;
    const int bottom = s.cursor.row <= s.bottomMargin ? s.bottomMargin : lastHostRow;
    moveTo(std::min(bottom, s.cursor.row + count()), s.cursor.column);
}

void Emulator::csiCUF() {
    moveTo(state_.cursor.row, std::min(lastColumn, state_.cursor.column + count()));
}

// From a pending wrap the cursor counts as one past the last column, as for BS.
void Emulator::csiCUB() {
    const int from = state_.cursor.column + (state_.pendingWrap ? 1 : 0);
    moveTo(state_.cursor.row, std::max(0, from - count()));
}

// Lines and columns from 1; in origin mode the lines count from the
// region's top and stay inside it. Nothing reaches row 24.
void Emulator::csiCUP() {
    const EscapeBuffer& e = state_.escapeBuffer;
    const int row = state_.homeRow() + e.parameter(0, 1) - 1;
    moveTo(std::min(row, state_.lowestRow()), std::min(e.parameter(1, 1) - 1, lastColumn));
}

void Emulator::csiED() {
    eraseDisplay(state_.escapeBuffer.rawParameter(0));
}

void Emulator::csiEL() {
    eraseLine(state_.escapeBuffer.rawParameter(0));
}

// IL and DL act only inside the region; the lines pushed past its bottom are lost.
void Emulator::csiIL() {
    EmulatorState& s = state_;
    if (s.cursor.row < s.topMargin || s.cursor.row > s.bottomMargin) return;
    s.pendingWrap = false;
    ops::scrollDown(screen_, s.cursor.row, s.bottomMargin, count(), eraseAttribute_);
}

void Emulator::csiDL() {
    EmulatorState& s = state_;
    if (s.cursor.row < s.topMargin || s.cursor.row > s.bottomMargin) return;
    s.pendingWrap = false;
    ops::scrollUp(screen_, s.cursor.row, s.bottomMargin, count(), eraseAttribute_);
}

void Emulator::csiDCH() {
    state_.pendingWrap = false;
    ops::deleteCells(screen_, state_.cursor, count(), eraseAttribute_);
}

void Emulator::csiECH() {
    const Position p = state_.cursor;
    state_.pendingWrap = false;
    ops::eraseInRow(screen_, p.row, p.column, std::min(lastColumn, p.column + count() - 1),
                    eraseAttribute_);
}

void Emulator::csiDA() {
    if (state_.escapeBuffer.rawParameter(0) == 0) answer(deviceAttributes);
}

void Emulator::csiTBC() {
    const int which = state_.escapeBuffer.rawParameter(0);
    if (which == 0) state_.tabStops[static_cast<std::size_t>(state_.cursor.column)] = false;
    if (which == 3) state_.tabStops.fill(false);
}

void Emulator::csiSM() {
    setModes(true);
}

void Emulator::csiRM() {
    setModes(false);
}

// IRM (4) and LNM (20); the other ANSI modes change nothing here.
void Emulator::setModes(bool on) {
    const EscapeBuffer& e = state_.escapeBuffer;
    for (std::size_t i = 0; i < e.parameterCount(); ++i) {
        if (e.rawParameter(i) == 4) state_.insertMode = on;
        if (e.rawParameter(i) == 20) state_.newLineMode = on;
    }
}

void Emulator::csiDECSET() {
    const EscapeBuffer& e = state_.escapeBuffer;
    for (std::size_t i = 0; i < e.parameterCount(); ++i) setDecMode(e.rawParameter(i), true);
}

void Emulator::csiDECRST() {
    const EscapeBuffer& e = state_.escapeBuffer;
    for (std::size_t i = 0; i < e.parameterCount(); ++i) setDecMode(e.rawParameter(i), false);
}

void Emulator::setDecMode(int mode, bool on) {
    EmulatorState& s = state_;
    switch (mode) {
        case 1:  // DECCKM
            s.cursorKeyMode = on ? 1 : 0;
            break;
        case 3:  // DECCOLM: the screen stays 80 columns wide, but is cleared as on a switch
            s.topMargin = 0;
            s.bottomMargin = lastHostRow;
            clearHostScreen();
            break;
        case 5:  // DECSCNM
            setReverseScreen(on);
            break;
        case 6:  // DECOM
            s.originMode = on;
            home();
            break;
        case 7:  // DECAWM
            s.autoWrap = on;
            if (!on) s.pendingWrap = false;
            break;
        default:  // smooth scroll, auto repeat, interlace, the cursor's visibility...
            break;
    }
}

// Any number of parameters, each applied in turn; none, or an empty one, is 0.
void Emulator::csiSGR() {
    const EscapeBuffer& e = state_.escapeBuffer;
    if (e.parameterCount() == 0) state_.rendition.apply(0);
    for (std::size_t i = 0; i < e.parameterCount(); ++i) state_.rendition.apply(e.rawParameter(i));
    updateAttributes();
}

void Emulator::csiDSR() {
    const int request = state_.escapeBuffer.rawParameter(0);
    if (request == 5) answer(statusReady);
    if (request == 6) answerCursorPosition();
}

// A region of at least two lines; the bottom line beyond the host's rows is
// their last. The cursor goes home.
void Emulator::csiDECSTBM() {
    const EscapeBuffer& e = state_.escapeBuffer;
    const int top = e.parameter(0, 1) - 1;
    const int bottom = std::min(e.parameter(1, hostRows), hostRows) - 1;
    if (top >= bottom) return;
    state_.topMargin = static_cast<std::uint8_t>(top);
    state_.bottomMargin = static_cast<std::uint8_t>(bottom);
    home();
}

// The printer: 4 or 5 print and display, 6 print only, 7 off.
void Emulator::csiMC() {
    switch (state_.escapeBuffer.rawParameter(0)) {
        case 4:
        case 5: state_.printerMode = printAndDisplay; break;
        case 6: state_.printerMode = printOnly; break;
        case 7: state_.printerMode = printerOff; break;
        default: break;
    }
}

void Emulator::csiDECREQTPARM() {
    const int request = state_.escapeBuffer.rawParameter(0);
    if (request == 0) answer(parametersReport);
    if (request == 1) answer(parametersAnswer);
}

// A soft reset: the modes, the region, the attributes and sets and the
// saved cursor as at start-up; the screen and the cursor stay.
void Emulator::csiDECSTR() {
    EmulatorState& s = state_;
    s.autoWrap = true;
    s.originMode = false;
    s.insertMode = false;
    s.cursorKeyMode = 0;
    s.keypadApplicationMode = 0;
    s.topMargin = 0;
    s.bottomMargin = lastHostRow;
    s.rendition = Rendition{};
    s.g = {Charset::us, Charset::us};
    s.shifted = 0;
    s.saved = SavedCursor{};
    cells_ = &charsetCells(Charset::us);
    updateAttributes();
}

// --- what the handlers share ---

void Emulator::moveTo(int row, int column) {
    assert(row >= 0 && row <= lastHostRow && column >= 0 && column <= lastColumn);
    state_.cursor = {row, column};
    state_.pendingWrap = false;
}

// Down a line; on the region's bottom the region scrolls up. Below the
// region the cursor stops at row 23.
void Emulator::index() {
    EmulatorState& s = state_;
    s.pendingWrap = false;
    if (s.cursor.row == s.bottomMargin) {
        ops::scrollUp(screen_, s.topMargin, s.bottomMargin, 1, eraseAttribute_);
    } else if (s.cursor.row < lastHostRow) {
        ++s.cursor.row;
    }
}

void Emulator::reverseIndex() {
    EmulatorState& s = state_;
    s.pendingWrap = false;
    if (s.cursor.row == s.topMargin) {
        ops::scrollDown(screen_, s.topMargin, s.bottomMargin, 1, eraseAttribute_);
    } else if (s.cursor.row > 0) {
        --s.cursor.row;
    }
}

// 0: from the cursor to the end, 1: from the start to the cursor, 2: all of
// the host's rows. Row 24 is never erased; the mode line is painted again.
void Emulator::eraseDisplay(int which) {
    const Position p = state_.cursor;
    state_.pendingWrap = false;
    if (which == 0) {
        ops::eraseInRow(screen_, p.row, p.column, lastColumn, eraseAttribute_);
        ops::eraseRows(screen_, p.row + 1, lastHostRow, eraseAttribute_);
    } else if (which == 1) {
        ops::eraseRows(screen_, 0, p.row - 1, eraseAttribute_);
        ops::eraseInRow(screen_, p.row, 0, p.column, eraseAttribute_);
    } else if (which == 2) {
        ops::eraseRows(screen_, 0, lastHostRow, eraseAttribute_);
    }
    repaintModeLine();
}

void Emulator::eraseLine(int which) {
    const Position p = state_.cursor;
    state_.pendingWrap = false;
    if (which == 0) ops::eraseInRow(screen_, p.row, p.column, lastColumn, eraseAttribute_);
    if (which == 1) ops::eraseInRow(screen_, p.row, 0, p.column, eraseAttribute_);
    if (which == 2) ops::eraseInRow(screen_, p.row, 0, lastColumn, eraseAttribute_);
    repaintModeLine();
}

void Emulator::setReverseScreen(bool on) {
    if (on == state_.reverseScreen) return;
    state_.reverseScreen = on;
    ops::swapHostColours(screen_);
    updateAttributes();
}

void Emulator::updateAttributes() {
    const Rendition& r = state_.rendition;
    drawAttribute_ = r.attribute();
    eraseAttribute_ = r.eraseAttribute();
    if (state_.reverseScreen) {
        drawAttribute_ = swapColours(drawAttribute_);
        eraseAttribute_ = swapColours(eraseAttribute_);
    }
}

void Emulator::clearHostScreen() {
    ops::eraseRows(screen_, 0, lastHostRow, eraseAttribute_);
    moveTo(0, 0);
}

// A mode line the user switched off stays off.
void Emulator::repaintModeLine() {
    if ((terminal_.flags & flagModeLineOff) == 0) putModeLineCells(screen_, terminal_, terminal_.flags);
}

// --- answers ---

void Emulator::answer(std::string_view text) {
    assert(answerCount_ + text.size() <= answers_.size() && "one character asks for one answer");
    const std::size_t n = std::min(text.size(), answers_.size() - answerCount_);
    std::copy_n(text.begin(), n, answers_.begin() + static_cast<std::ptrdiff_t>(answerCount_));
    answerCount_ += n;
}

// ESC [ line ; column R, both from 1; in origin mode the line counts from the region's top.
void Emulator::answerCursorPosition() {
    const Position p = state_.cursor;
    std::array<char, answerCapacity> report{};
    std::size_t n = 0;
    const auto put = [&](int ch) { report[n++] = static_cast<char>(ch); };
    const auto putNumber = [&](int value) {
        if (value >= 10) put('0' + value / 10 % 10);
        put('0' + value % 10);
    };
    put(escapeCharacter);
    put('[');
    putNumber(p.row - state_.homeRow() + 1);
    put(';');
    putNumber(p.column + 1);
    put('R');
    answer({report.data(), n});
}

bool Emulator::invariantsHold() const {
    const EmulatorState& s = state_;
    return s.topMargin < s.bottomMargin && s.bottomMargin <= lastHostRow && s.cursor.row >= 0 &&
           s.cursor.row <= lastHostRow && s.cursor.column >= 0 && s.cursor.column <= lastColumn &&
           (!s.pendingWrap || (s.autoWrap && s.cursor.column == lastColumn));
}

}  // namespace terminal
