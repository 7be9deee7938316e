#include "terminal/emulator.h"

#include <algorithm>
#include <cassert>

#include "terminal/mode_line.h"

namespace terminal {
namespace {

constexpr std::uint8_t shiftIn = 0x0F;
constexpr std::uint8_t shiftOut = 0x0E;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t carriageReturnChar = 0x0D;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t sevenBits = 0x7F;

constexpr int hostRows = lastHostRow + 1;

constexpr std::string_view resetAttributes = "\x1b[0m";
constexpr std::string_view eraseLine = "\x1b[K";
constexpr std::string_view saveCursor = "\x1b[s";
constexpr std::string_view restoreCursor = "\x1b[u";
constexpr std::string_view deviceAttributes = "\x1b[?6;2c";
constexpr std::string_view statusReady = "\x1b[0n";

// What "j" to "x" show while asciiG0 is 0: the code page 437 box-drawing
// characters closest to the VT102's line-drawing set.
constexpr std::uint8_t firstLineDrawing = 'j';
constexpr std::array<std::uint8_t, 15> LineDrawingTable = {
    0xD9,  // j  lower right corner
    0xBF,  // k  upper right corner
    0xDA,  // l  upper left corner
    0xC0,  // m  lower left corner
    0xC5,  // n  crossing
    0xC4,  // o  horizontal line, scan line 1
    0xC4,  // p  horizontal line, scan line 3
    0xC4,  // q  horizontal line, scan line 5
    0xC4,  // r  horizontal line, scan line 7
    0xC4,  // s  horizontal line, scan line 9
    0xC3,  // t  left tee
    0xB4,  // u  right tee
    0xC1,  // v  bottom tee
    0xC2,  // w  top tee
    0xB3,  // x  vertical line
};

// The tab stops; past the last one a tab goes to column 79.
constexpr std::array<int, 9> tabStops = {8, 16, 24, 32, 40, 48, 56, 64, 72};

constexpr bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// A parameter of the scrolling region, read backwards from just before
// `end`: of the number only its last two digits count.
struct TrailingNumber {
    bool present = false;
    int value = 0;
    std::size_t start = 0;  // where its first digit stands
};

TrailingNumber numberEndingAt(std::string_view s, std::size_t end) {
    TrailingNumber n{false, 0, end};
    int place = 1;
    while (n.start > 0 && isDigit(static_cast<std::uint8_t>(s[n.start - 1]))) {
        --n.start;
        if (place <= 10) n.value += (s[n.start] - '0') * place;
        place = std::min(place * 10, 100);
        n.present = true;
    }
    return n;
}

// A handler for each of the 128 characters: the rows' own, `fallback` for the rest.
template <typename Row, std::size_t N, typename Handler>
constexpr std::array<Handler, 128> byCharacter(const Row (&rows)[N], Handler fallback) {
    std::array<Handler, 128> table{};
    table.fill(fallback);
    for (const Row& row : rows) table[row.c] = row.handler;
    return table;
}

}  // namespace

// One visible table per rule: the character that decides, and its handler.
struct Emulator::Dispatch {
    struct Row {
        std::uint8_t c;
        Handler handler;
    };

    // The character right after ESC; the rest go on to the general rule (nullptr).
    static constexpr Row secondRows[] = {
        {'7', &Emulator::escDECSC},      // save cursor
        {'8', &Emulator::escDECRC},      // restore cursor
        {'D', &Emulator::escIND},        // index
        {'M', &Emulator::escRI},         // reverse index
        {'E', &Emulator::escNEL},        // next line
        {'=', &Emulator::escDECKPAM},    // application keypad
        {'>', &Emulator::escDECKPNM},    // numeric keypad
        {'<', &Emulator::escNoEffect},   // DECANM
        {'\\', &Emulator::escNoEffect},  // ST
        {'}', &Emulator::escNoEffect},   // LS2R
    };
    static constexpr auto second = byCharacter(secondRows, Handler{nullptr});

    // The final character of a sequence; the rest are passed through.
    static constexpr Row generalRows[] = {
        {'B', &Emulator::csiCursorMove},  // CUD
        {'C', &Emulator::csiCursorMove},  // CUF
        {'m', &Emulator::csiSGR},         // SGR
        {'Z', &Emulator::escDA},          // DECID
        {'c', &Emulator::escDA},          // DA
        {'n', &Emulator::csiDSR},         // DSR
        {'J', &Emulator::csiED},          // ED
        {'K', &Emulator::csiEL},          // EL
        {'H', &Emulator::csiCUP},         // CUP
        {'f', &Emulator::csiCUP},         // HVP
        {'q', &Emulator::csiDECLL},       // DECLL
        {'h', &Emulator::csiSM},          // SM
        {'l', &Emulator::csiRM},          // RM
        {'r', &Emulator::csiDECSTBM},     // DECSTBM
        {'i', &Emulator::csiMC},          // MC
    };
    static constexpr auto general = byCharacter(generalRows, Handler{&Emulator::passThrough});
};

Emulator::Emulator(platform::Platform& platform, TerminalSeam& seam)
    : platform_(platform), seam_(seam) {}

void Emulator::hostChar(std::uint8_t c) {
    interpret(c);
    flushAnswers();
}

void Emulator::sendToHost(std::uint8_t c) {
    if ((terminal_.flags & flagLocalEcho) != 0) interpret(c);
    seam_.sendToPort(c);
    flushAnswers();
}

void Emulator::interpret(std::uint8_t c) {
    c &= sevenBits;
    if ((terminal_.flags & flagLogging) != 0) seam_.capture(c);
    if (state_.escapeBuffer.length() == 0) {
        plainChar(c);
    } else {
        sequenceChar(c);
    }
    assert(invariantsHold());
}

// --- plain characters ---

void Emulator::plainChar(std::uint8_t c) {
    switch (c) {
        case shiftIn:
            if (state_.shiftOutEnabled == 1) state_.asciiG0 = 1;
            return;
        case shiftOut:
            if (state_.shiftOutEnabled == 1) state_.asciiG0 = 0;
            return;
        case escapeCharacter:
            state_.escapeBuffer.start();
            return;
        default:
            break;
    }
    const std::size_t drawing = static_cast<std::size_t>(c - firstLineDrawing);
    if (state_.asciiG0 == 0 && c >= firstLineDrawing && drawing < LineDrawingTable.size())
        return printOrShow(LineDrawingTable[drawing]);
    if (c == lineFeed && state_.dropNextLf == 1) {
        state_.dropNextLf = 0;
        return;
    }
    if (c == carriageReturnChar) return carriageReturn();
    printOrShow(c);
}

// A CR at column 0 shows nothing and takes the LF after it away, so that a
// host's CR CR LF gives one new line. A CR never goes to the printer.
void Emulator::carriageReturn() {
    if (cursor().column == 0) {
        state_.dropNextLf = 1;
    } else {
        platform_.displayChar(carriageReturnChar);
    }
}

void Emulator::printOrShow(std::uint8_t c) {
    if (state_.printerMode != printerOff) platform_.printerChar(c);
    if (state_.printerMode == printOnly) return;
    showOnScreen(c);
}

void Emulator::showOnScreen(std::uint8_t c) {
    const platform::Position p = cursor();
    if (c == lineFeed) {
        // Inside the region a line feed on its last row scrolls the region,
        // never the whole screen with the mode line.
        if (p.row >= state_.bottomMargin) {
            scrollRegionUp();
        } else {
            platform_.displayChar(lineFeed);
        }
        // The saved attributes go on from a reset, as after an erase: the
        // console's reverse video swaps the colours it has, so sending ESC [ 7 m
        // again on its own would undo it.
        send(resetAttributes);
        send(state_.savedAttributes.view());
        return;
    }
    if (p.column >= lastColumn) {
        // No automatic wrap: everything past the last column lands on it.
        platform_.displayChar(c);
        platform_.videoSetCursor({p.row, lastColumn});
        return;
    }
    if (c == tab) {
        const auto stop = std::upper_bound(tabStops.begin(), tabStops.end(), p.column);
        platform_.videoSetCursor({p.row, stop == tabStops.end() ? lastColumn : *stop});
        return;
    }
    platform_.displayChar(c);
}

// --- characters of a sequence ---

void Emulator::sequenceChar(std::uint8_t c) {
    EscapeBuffer& sequence = state_.escapeBuffer;
    // Past nine characters only the final is stored; see EscapeBuffer::capacity.
    if (continuesSequence(c) && !sequence.roomToContinue()) return;
    sequence.push(c);
    switch (sequence.length()) {
        case 2:
            return secondCharacter(c);
        case 3:
            return thirdCharacter(c);
        default:
            return generalRule(c);
    }
}

void Emulator::secondCharacter(std::uint8_t c) {
    const Handler handler = Dispatch::second[c];
    if (handler == nullptr) return generalRule(c);
    (this->*handler)();
}

void Emulator::thirdCharacter(std::uint8_t c) {
    switch (state_.escapeBuffer.at(1)) {
        case '[':
            if (c >= 'A' && c <= 'D') return csiCursorMoveByOne();
            break;
        case '(':
            return escSCS(c);
        case ')':  // choose the G1 set
        case '#':  // line size
        case '*':  // choose the G2 set
            return escNoEffect();
        default:
            break;
    }
    generalRule(c);
}

void Emulator::generalRule(std::uint8_t c) {
    EscapeBuffer& sequence = state_.escapeBuffer;
    if (c == ';') {
        if (sequence.length() == 3) sequence.insertBeforeLast('1');  // ESC [ ; is ESC [ 1 ;
        sequence.noteSemicolon();
        return;
    }
    if (continuesSequence(c)) return;
    (this->*Dispatch::general[c])();
}

void Emulator::send(std::string_view text) {
    platform_.displayString(text);
}

void Emulator::sendSequence() {
    send(state_.escapeBuffer.view());
    state_.escapeBuffer.end();
}

// --- second-character handlers ---

void Emulator::escDECSC() {
    send(saveCursor);
    state_.escapeBuffer.end();
}

void Emulator::escDECRC() {
    send(restoreCursor);
    state_.escapeBuffer.end();
}

void Emulator::escIND() {
    state_.escapeBuffer.end();
    if (cursor().row >= state_.bottomMargin) {
        scrollRegionUp();
    } else {
        platform_.displayChar(lineFeed);
    }
}

void Emulator::escRI() {
    state_.escapeBuffer.end();
    const platform::Position p = cursor();
    if (p.row <= state_.topMargin) {
        scrollRegionDown();
    } else {
        platform_.videoSetCursor({p.row - 1, p.column});
    }
}

void Emulator::escNEL() {
    state_.escapeBuffer.end();
    const platform::Position p = cursor();
    if (p.row >= state_.bottomMargin) {
        scrollRegionUp();
        platform_.videoSetCursor({p.row, 0});
    } else {
        send("\r\n");
    }
}

void Emulator::escDECKPAM() {
    state_.escapeBuffer.end();
    state_.keypadApplicationMode = 1;
}

void Emulator::escDECKPNM() {
    state_.escapeBuffer.end();
    state_.keypadApplicationMode = 0;
}

void Emulator::escNoEffect() {
    state_.escapeBuffer.end();
}

// --- third-character handlers ---

void Emulator::escSCS(std::uint8_t set) {
    state_.escapeBuffer.end();
    if (set == 'B') {  // ASCII
        state_.asciiG0 = 1;
        state_.shiftOutEnabled = 1;
    } else if (set == '0') {  // line drawing
        state_.asciiG0 = 0;
        state_.shiftOutEnabled = 0;
    }
}

void Emulator::csiCursorMoveByOne() {
    state_.escapeBuffer.insertBeforeLast('1');
    csiCursorMove();
}

// --- general-rule handlers ---

void Emulator::csiCursorMove() {
    sendSequence();
    pullBackFromModeLine();
}

void Emulator::csiSGR() {
    // Attributes do not add up: each sequence from the host replaces all earlier ones.
    send(resetAttributes);
    EscapeBuffer& sequence = state_.escapeBuffer;
    if (sequence.view() == "\x1b[m") sequence.insertBeforeLast('0');
    // Only an ESC [ sequence is worth sending again after every line feed;
    // ESC m would show an "m" each time.
    if (sequence.at(1) == '[') state_.savedAttributes.keep(sequence.view());
    sendSequence();
}

void Emulator::escDA() {
    state_.escapeBuffer.end();
    answer(deviceAttributes);
}

void Emulator::csiDSR() {
    const std::uint8_t request = state_.escapeBuffer.third();
    state_.escapeBuffer.end();
    if (request == '5') answer(statusReady);
    if (request == '6') answerCursorPosition();
}

// The parameter is not looked at: every form erases from the cursor to the
// end of row 23.
void Emulator::csiED() {
    state_.escapeBuffer.end();
    send(resetAttributes);
    eraseToEndOfHostRows();
    send(state_.savedAttributes.view());
}

void Emulator::csiEL() {
    const bool toStart = state_.escapeBuffer.third() == '1';
    state_.escapeBuffer.end();
    if (toStart) {
        // From column 0 to the cursor; the cursor and the console's attributes stay.
        const platform::Position p = cursor();
        platform_.videoScrollUp(0, platform::normalAttribute, {{p.row, 0}, p});
        return;
    }
    send(resetAttributes);
    send(eraseLine);
    repaintModeLine();
    send(state_.savedAttributes.view());
}

// The console always gets both parameters. The row is not clamped here.
void Emulator::csiCUP() {
    const std::string_view sequence = state_.escapeBuffer.view();
    const std::string_view head = sequence.substr(0, sequence.size() - 1);
    if (head == "\x1b[") {
        send(head);
        send("1;1");
    } else if (!state_.escapeBuffer.semicolonSeen()) {
        send(head);
        send(";1");
    } else if (head.ends_with(";0")) {
        send(head.substr(0, head.size() - 1));
        send("1");
    } else if (head.ends_with(';')) {
        send(head);
        send("1");
    } else {
        send(head);
    }
    platform_.displayChar(static_cast<std::uint8_t>(sequence.back()));
    state_.escapeBuffer.end();
}

void Emulator::csiDECLL() {
    state_.escapeBuffer.end();
}

void Emulator::csiSM() {
    const bool cursorKeys = state_.escapeBuffer.endsWith("?1h");  // DECCKM
    state_.escapeBuffer.end();
    if (cursorKeys) state_.cursorKeyMode = 1;
}

void Emulator::csiRM() {
    const bool cursorKeys = state_.escapeBuffer.endsWith("?1l");  // DECCKM
    state_.escapeBuffer.end();
    if (cursorKeys) state_.cursorKeyMode = 0;
}

// Pt ; Pb r, read from the end: the number before "r" is the bottom line, a
// number before a ";" in front of it the top line. Not sent to the console.
void Emulator::csiDECSTBM() {
    const std::string_view sequence = state_.escapeBuffer.view();
    const TrailingNumber bottom = numberEndingAt(sequence, sequence.size() - 1);
    TrailingNumber top;
    if (bottom.start > 0 && sequence[bottom.start - 1] == ';')
        top = numberEndingAt(sequence, bottom.start - 1);
    state_.escapeBuffer.end();
    setScrollingRegion(top.present ? top.value : 0, bottom.present ? bottom.value : 0);
    platform_.videoSetCursor({0, 0});
}

void Emulator::csiMC() {
    const std::uint8_t mode = state_.escapeBuffer.third();
    state_.escapeBuffer.end();
    if (mode == '4' || mode == '5') state_.printerMode = printAndDisplay;
    if (mode == '6') state_.printerMode = printOnly;
    if (mode == '7') state_.printerMode = printerOff;
}

void Emulator::passThrough() {
    sendSequence();
}

// --- screen helpers ---

void Emulator::scrollRegionUp() {
    platform_.videoScrollUp(1, platform::normalAttribute,
                            {{state_.topMargin, 0}, {state_.bottomMargin, lastColumn}});
}

void Emulator::scrollRegionDown() {
    platform_.videoScrollDown(1, platform::normalAttribute,
                              {{state_.topMargin, 0}, {state_.bottomMargin, lastColumn}});
}

// Row 24 is never erased.
void Emulator::eraseToEndOfHostRows() {
    send(saveCursor);
    const int row = cursor().row;
    send(eraseLine);
    for (int r = row; r < lastHostRow; ++r) {
        send("\r\n");
        send(eraseLine);
    }
    send(restoreCursor);
    repaintModeLine();
}

// A mode line the user switched off stays off.
void Emulator::repaintModeLine() {
    if ((terminal_.flags & flagModeLineOff) == 0)
        paintModeLine(platform_, terminal_, terminal_.flags);
}

// A cursor moved down or forward onto the mode line comes back to row 23.
void Emulator::pullBackFromModeLine() {
    const platform::Position p = cursor();
    if (p.row > lastHostRow) platform_.videoSetCursor({lastHostRow, p.column});
}

// Lines are counted from 1; 0 stands for the default. Lines beyond the
// host's rows count as its last one, and a region of one row or less is the
// whole host area, so every scroll stays inside rows 0 to 23.
void Emulator::setScrollingRegion(int topLine, int bottomLine) {
    if (bottomLine == 0) bottomLine = hostRows;
    if (topLine == 0) topLine = 1;
    const int top = std::min(topLine, hostRows) - 1;
    const int bottom = std::min(bottomLine, hostRows) - 1;
    const bool usable = top < bottom;
    state_.topMargin = static_cast<std::uint8_t>(usable ? top : 0);
    state_.bottomMargin = static_cast<std::uint8_t>(usable ? bottom : lastHostRow);
}

// --- answers ---

void Emulator::answer(std::string_view text) {
    assert(answerCount_ + text.size() <= answers_.size() && "one character asks for one answer");
    const std::size_t n = std::min(text.size(), answers_.size() - answerCount_);
    std::copy_n(text.begin(), n, answers_.begin() + static_cast<std::ptrdiff_t>(answerCount_));
    answerCount_ += n;
}

// ESC [ row ; column R, both counted from 1 (two digits at most each).
void Emulator::answerCursorPosition() {
    const platform::Position p = cursor();
    std::array<char, answerCapacity> report{};
    std::size_t n = 0;
    const auto put = [&](int ch) {
        if (n < report.size()) report[n++] = static_cast<char>(ch);
    };
    const auto putNumber = [&](int value) {
        if (value >= 10) put('0' + value / 10 % 10);
        put('0' + value % 10);
    };
    put(escapeCharacter);
    put('[');
    putNumber(p.row + 1);
    put(';');
    putNumber(p.column + 1);
    put('R');
    answer({report.data(), n});
}

// Straight to the port: an echoed answer would be read as a request again.
void Emulator::flushAnswers() {
    for (std::size_t i = 0; i < answerCount_; ++i) seam_.sendToPort(answers_[i]);
    answerCount_ = 0;
}

bool Emulator::invariantsHold() const {
    const platform::Position p = cursor();
    return state_.escapeBuffer.length() <= EscapeBuffer::capacity &&
           state_.savedAttributes.view().size() <= SavedAttributes::capacity &&
           state_.topMargin < state_.bottomMargin && state_.bottomMargin <= lastHostRow &&
           p.row >= 0 && p.row < platform::screenRows && p.column >= 0 &&
           p.column < platform::screenColumns;
}

}  // namespace terminal
