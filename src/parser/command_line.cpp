#include "parser/command_line.h"

#include "platform/pc_services.h"

namespace parser {
namespace {

constexpr std::uint8_t controlC = 0x03;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t formFeed = 0x0C;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t controlU = 0x15;
constexpr std::uint8_t controlW = 0x17;
constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t del = 0x7F;
constexpr std::uint8_t bel = 0x07;

// Characters that end the line or edit it at once. They always find a
// place: every other character leaves the last one free for them, "?" and
// ESC too, since a "?" read as text and an ESC become part of the line.
bool endsOrEditsLine(std::uint8_t ch) {
    switch (ch) {
    case carriageReturn: case lineFeed: case formFeed:
    case backspace: case del: case controlU: case controlW: return true;
    default: return false;
    }
}

// What the keyboard echo shows for a character typed at the command line.
std::uint8_t echoOf(std::uint8_t ch) {
    if ((ch >= 0x20 && ch <= 0x7E) || ch == carriageReturn || ch == lineFeed || ch == tab) return ch;
    return ' ';
}

}  // namespace

void CommandLine::startLine(std::string_view prompt) {
    prompt_ = prompt;
    empty();
    if (source_.takeEcho() || !source_.fromTakeStack()) writePrompt();
}

void CommandLine::empty() {
    length_ = 0;
    readPosition_ = 0;
    lineComplete_ = false;
    skipBlanks_ = true;
    aborted_ = false;
    overflowed_ = false;
}

void CommandLine::writePrompt() {
    platform_.displayString("\r\n");
    platform_.displayString(prompt_);
}

Item CommandLine::nextItem() {
    for (;;) {
        if (!aborted_ && (!lineComplete_ || readPosition_ >= length_)) {
            lineComplete_ = false;
            fill();
        }
        if (aborted_) return Item{ItemKind::aborted, 0};
        const std::uint8_t ch = buffer_[readPosition_++];
        if (ch == ' ' || ch == tab) {
            if (skipBlanks_) continue;
            skipBlanks_ = true;
            return Item{ItemKind::blank, ' '};
        }
        skipBlanks_ = false;
        switch (ch) {
        case escape: return Item{ItemKind::escape, ch};
        case '?': --readPosition_; return Item{ItemKind::question, ch};
        case carriageReturn: --readPosition_; return Item{ItemKind::carriageReturn, ch};
        case lineFeed: --readPosition_; return Item{ItemKind::lineFeed, ch};
        case formFeed: --readPosition_; return Item{ItemKind::formFeed, ch};
        default: return Item{ItemKind::character, ch};
        }
    }
}

std::uint8_t CommandLine::readKeyboard() {
    for (;;) {
        const std::optional<std::uint8_t> key =
            source_.debugMode() ? platform_.readKeyCheckControlC() : platform_.readKeyNoEcho();
        if (!key) {
            aborted_ = true;  // no key can come: the command loop ends the program
            return 0;
        }
        if (*key == 0) {
            // An extended key (arrows, function keys) has no place in a command
            // line: its scan code follows, and both are dropped.
            (void)platform_.readKeyNoEcho();
            continue;
        }
        const std::uint8_t ch = *key & 0x7F;
        if (ch != 0) return ch;
    }
}

void CommandLine::fill() {
    for (;;) {
        std::uint8_t ch = 0;
        if (source_.fromTakeStack()) {
            if (controlCWaiting()) {
                // Without this a command file or a macro that runs itself could never be stopped.
                source_.abandonTakeStack();
                abortByControlC();
                return;
            }
            ch = source_.readTakeChar();  // echoed by the stack with TAKE-ECHO on
            if (!endsOrEditsLine(ch) && length_ + 1 >= lineCapacity) {
                overflowed_ = true;  // dropped; the whole line is refused at its end
                continue;
            }
        } else {
            ch = readKeyboard();
            if (aborted_) return;
            if (!endsOrEditsLine(ch) && ch != controlC && length_ + 1 >= lineCapacity) {
                platform_.displayChar(bel);  // the line is full: the character is refused
                continue;
            }
            if (ch != backspace && ch != del) platform_.displayChar(echoOf(ch));
            if (ch == controlC) {
                abortByControlC();
                return;
            }
            if (ch == tab) ch = ' ';
        }
        buffer_[length_++] = ch;
        switch (ch) {
        case controlW: deleteLastWord(); reparseLine();
        case controlU: eraseLine(); reparseLine();
        case backspace:
        case del: deleteLastChar(); reparseLine();
        case '?': lineComplete_ = true; return;
        case escape:
            platform_.displayString("\b \b");  // takes back the blank that echoed the ESC
            lineComplete_ = true;
            return;
        case formFeed:
            platform::clearScreen(platform_);
            platform::cursorHome(platform_);
            [[fallthrough]];
        case carriageReturn:
        case lineFeed:
            if (length_ == 1) restartLine();  // an empty line: a fresh prompt
            if (overflowed_) refuseOverlongLine();
            lineComplete_ = true;
            return;
        default: break;
        }
    }
}

bool CommandLine::controlCWaiting() {
    const std::optional<platform::KeyEvent> key = platform_.keyStatus();
    if (!key || key->ch != controlC) return false;
    (void)platform_.keyRead();
    return true;
}

void CommandLine::abortByControlC() {
    platform_.displayString("^C");
    source_.controlCTyped();
    aborted_ = true;
}

void CommandLine::refuseOverlongLine() {
    platform_.displayString("\r\n?Command line too long");
    restartLine();
}

void CommandLine::deleteLastChar() {
    platform_.displayString("\b \b");
    if (length_ >= 2) {
        length_ -= 2;
        return;
    }
    platform_.displayChar(bel);
    eraseLine();
}

void CommandLine::eraseLine() {
    platform::returnAndClearLine(platform_);
    platform_.displayString(prompt_);
    length_ = 0;
}

void CommandLine::deleteLastWord() {
    platform_.displayString("\b \b");  // takes back the blank that echoed the Control-W
    --length_;
    if (length_ == 0) {
        platform_.displayChar(bel);
        return;
    }
    std::size_t end = length_;
    while (end > 0 && buffer_[end - 1] == ' ') --end;
    while (end > 0 && buffer_[end - 1] != ' ') --end;
    for (std::size_t i = end; i < length_; ++i) platform_.displayChar(backspace);
    platform::clearToEndOfLine(platform_);
    length_ = end;
}

void CommandLine::helpRedisplay() {
    platform_.displayString("\r\n");
    platform_.displayString(prompt_);
    length_ = readPosition_;  // the "?" is the last character: it goes
    platform_.displayString(text());
    lineComplete_ = false;
    reparseLine();
}

void CommandLine::restartLine() {
    empty();
    if (!source_.fromTakeStack()) writePrompt();
    throw LineRestart{};
}

void CommandLine::reparseLine() {
    readPosition_ = 0;
    skipBlanks_ = true;
    throw LineRestart{};
}

void CommandLine::removeLastAction() {
    if (length_ > 0) --length_;
    if (readPosition_ > length_) readPosition_ = length_;
    lineComplete_ = false;
}

void CommandLine::escapeToBlank() {
    if (readPosition_ > 0) buffer_[readPosition_ - 1] = ' ';
    platform_.displayChar(' ');
    lineComplete_ = false;
}

bool CommandLine::appendCompletion(std::string_view completion) {
    bool all = true;
    for (const char c : completion) {
        if (length_ + 1 >= lineCapacity) {
            all = false;
            break;
        }
        buffer_[length_++] = static_cast<std::uint8_t>(c);
        platform_.displayChar(static_cast<std::uint8_t>(c));
    }
    readPosition_ = length_;
    lineComplete_ = false;
    return all;
}

void CommandLine::redisplay() {
    platform_.displayString("\r\n");
    platform_.displayString(prompt_);
    platform_.displayString(text());
}

}  // namespace parser
