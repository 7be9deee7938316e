// The command line that the parse operations read: filled a character at a
// time from the keyboard or from the command-file stack, echoed, edited, and
// parsed again from its start after every edit. A line begins with
// startLine, whose caller owns the restart point: restartLine, reparseLine
// and helpRedisplay never return, they throw LineRestart, which the owner
// catches before parsing its line again (CommandLine::parse does both).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace parser {

// Where the line's characters come from when they do not come from the
// keyboard, and the two settings the line reads. The command loop provides it.
class LineSource {
public:
    virtual ~LineSource() = default;
    // True while a command file, macro or the arguments supply the characters.
    virtual bool fromTakeStack() = 0;
    // The next character of the top frame (finished frames pop and give CR).
    virtual std::uint8_t readTakeChar() = 0;
    virtual bool takeEcho() = 0;
    // DEBUG ON: the keyboard is read with DOS's own Control-C check.
    virtual bool debugMode() = 0;
    // The user typed Control-C at the command line.
    virtual void controlCTyped() = 0;
    // The user typed Control-C while the stack supplied the line: every
    // command file and macro is abandoned.
    virtual void abandonTakeStack() = 0;
};

// Thrown by restartLine, reparseLine and helpRedisplay; caught only by the
// owner of the latest startLine.
struct LineRestart {};

enum class ItemKind : std::uint8_t {
    character,  // an ordinary character, in Item::ch
    blank,      // a blank or TAB that follows other text
    escape,
    question,
    carriageReturn,
    lineFeed,
    formFeed,
    aborted,  // Control-C typed, or no input can come any more: the parse fails
};

struct Item {
    ItemKind kind = ItemKind::character;
    std::uint8_t ch = 0;
    [[nodiscard]] bool isBreak() const { return kind != ItemKind::character; }
};

inline constexpr std::size_t lineCapacity = 128;

class CommandLine {
public:
    CommandLine(platform::Platform& platform, LineSource& source) : platform_(platform), source_(source) {}

    // Begins a new line with `prompt` (which must outlive the line): empties
    // it and, at the keyboard or with TAKE-ECHO on, writes CR LF and the prompt.
    void startLine(std::string_view prompt);

    // Runs `parse` on a new line, again from its start after each restart or
    // reparse, until it returns; gives what it returned.
    template <class Parse>
    auto parse(std::string_view prompt, Parse&& parseFields) {
        startLine(prompt);
        for (;;) {
            try {
                return parseFields();
            } catch (const LineRestart&) {
                // the line has been emptied or kept as the thrower decided: parse it again
            }
        }
    }

    // The next item of the line, reading more input when the line needs it.
    // After a Control-C (or once no input can come) every call gives `aborted`.
    Item nextItem();

    // Writes CR LF, the prompt and the line up to the "?" just read, removes
    // the "?" and parses again: the user goes on typing at the end.
    [[noreturn]] void helpRedisplay();
    // Abandons the line: empties it, writes CR LF and the prompt at the
    // keyboard, and parses again.
    [[noreturn]] void restartLine();
    // Parses the same line again from its start.
    [[noreturn]] void reparseLine();

    // --- for the parse operations ---
    // Removes the ESC or "?" just read, which is the last character of the
    // line; more input is then needed.
    void removeLastAction();
    // Takes the "?" just read as an ordinary character of a text; more input is then needed.
    void consumeQuestion() {
        ++readPosition_;
        lineComplete_ = false;
    }
    // Replaces the ESC just read by a blank; more input is then needed.
    void escapeToBlank();
    // Appends completion text after the read position, echoes it and moves
    // the read position past it; more input is then needed. Appends only what
    // fits and returns false when not all of it did.
    bool appendCompletion(std::string_view text);
    // The position of the next item and the blank-skipping state, so that a
    // keyword can be tried again from where it began.
    struct Mark {
        std::size_t readPosition;
        bool skipBlanks;
    };
    [[nodiscard]] Mark mark() const { return {readPosition_, skipBlanks_}; }
    void rewind(Mark m) {
        readPosition_ = m.readPosition;
        skipBlanks_ = m.skipBlanks;
    }
    void setSkipBlanks(bool on) { skipBlanks_ = on; }
    // Writes the prompt and the line so far (the text operation's "?" help).
    void redisplay();
    // The characters of the line so far (tests, and SHOW-like echoes).
    [[nodiscard]] std::string_view text() const {
        return {reinterpret_cast<const char*>(buffer_.data()), length_};
    }
    [[nodiscard]] std::string_view prompt() const { return prompt_; }
    [[nodiscard]] bool aborted() const { return aborted_; }

private:
    void empty();
    void fill();
    // Stores one input character; false when the line is full (the character is refused).
    bool store(std::uint8_t ch);
    std::uint8_t readKeyboard();
    [[nodiscard]] bool controlCWaiting();
    void abortByControlC();
    std::uint8_t nextInput();
    void deleteLastChar();
    void deleteLastWord();
    void eraseLine();
    void refuseOverlongLine();
    void writePrompt();

    platform::Platform& platform_;
    LineSource& source_;
    std::array<std::uint8_t, lineCapacity> buffer_{};
    std::size_t length_ = 0;
    std::size_t readPosition_ = 0;
    bool lineComplete_ = false;
    bool skipBlanks_ = true;
    bool aborted_ = false;
    bool overflowed_ = false;
    std::string_view prompt_;
};

}  // namespace parser
