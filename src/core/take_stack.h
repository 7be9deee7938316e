// The TAKE stack: up to five sources stacked on each other, the topmost of
// which supplies the command line's characters until it is used up. Sources
// are texts in memory (macro bodies, the program's arguments) and command
// files, read through a DOS handle (DOS 2 and later) or a file control block
// (DOS 1) in blocks of 128 bytes. A finished source is closed and popped by
// the read that finds it used up, and that read gives CR, so a last line
// needs no line end of its own.
//
// Bytes with bit 7 set are given as they are, like any other character
// that is not CR, LF, ";" or Control-Z: the command line stores them as
// ordinary characters (no keyword matches them, a text keeps them, the echo
// shows their code page 437 character). Reducing them to seven bits as the
// keyboard does would turn a stray 8Dh into a line end and 9Ah into the end
// of the file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/fcb.h"
#include "platform/platform.h"

namespace core {

inline constexpr std::size_t takeStackDepth = 5;
// The longest text a memory frame holds.
inline constexpr std::size_t takeTextCapacity = 255;
// Files are read a record at a time.
inline constexpr std::size_t takeBlockSize = platform::fcbRecordSize;
static_assert(takeBlockSize <= takeTextCapacity);

struct TakeFrame {
    enum class Kind : std::uint8_t { text, handle, controlBlock };
    Kind kind = Kind::text;
    bool macro = false;  // a macro body pushed by DO
    // How deep the frame is nested: its level, plus the macros that ended
    // on the line that called it or an earlier one of its chain (below).
    std::uint8_t depth = 0;
    std::uint16_t handle = 0;      // Kind::handle: the open DOS handle
    platform::Fcb controlBlock{};  // Kind::controlBlock: the open file control block
    // The text, or the file's current block in the first takeBlockSize bytes.
    std::array<std::uint8_t, takeTextCapacity> buffer{};
    std::size_t next = 0;         // the next character to give, in buffer
    std::size_t inBuffer = 0;     // characters left before the next block must be read
    std::uint32_t remaining = 0;  // characters left in the whole source
};

class TakeStack {
  public:
    explicit TakeStack(platform::Platform& platform) : platform_(platform) {}
    TakeStack(const TakeStack&) = delete;
    TakeStack& operator=(const TakeStack&) = delete;

    [[nodiscard]] std::uint8_t takeLevel() const { return static_cast<std::uint8_t>(level_); }
    [[nodiscard]] bool full() const { return level_ == takeStackDepth; }

    // Pushes a text (at most takeTextCapacity characters; the caller checks
    // full() first). Returns false, pushing nothing, when either does not hold.
    [[nodiscard]] bool pushText(std::string_view text);

    // Pushes a macro body as pushText does. The body's depth is one more
    // than that of the line that called it, so a chain of macros each called
    // by the last line of the one before (which has ended and popped by the
    // time its last line runs) nests as deep as the calls would have.
    [[nodiscard]] bool pushMacro(std::string_view body);

    // A macro called now would pass the nesting limit: the stack is full, or
    // the line that calls it ends a chain of calls already as deep. A line
    // read from the keyboard or a file starts every chain afresh.
    [[nodiscard]] bool macroTooDeep() const {
        return full() || lineDepth_ >= takeStackDepth;
    }

    // The keyboard supplies the next line: no chain of macros goes on.
    void keyboardTakesOver() { lineDepth_ = 0; }

    // Closes and pops the macros on top of the stack, down to the command
    // file or the arguments that called them.
    void abandonMacros() {
        while (level_ > 0 && frames_[level_ - 1].macro) pop();
    }

    // Pushes a file opened for reading with 3Dh: `remaining` is its size
    // (42h to the end, then back to the start), and its first block is read.
    // Returns false, pushing nothing and leaving the handle open, when the
    // stack is full or the size cannot be found.
    [[nodiscard]] bool pushHandleFile(std::uint16_t handle);

    // Pushes a file opened with 0Fh: `remaining` is the file size its control
    // block records, and its first record is read. Returns false, pushing
    // nothing and leaving the file open, when the stack is full.
    [[nodiscard]] bool pushControlBlockFile(const platform::Fcb& opened);

    // The next character for the command line, with `takeEcho` deciding
    // whether it is echoed and whether LFs are kept. Control-Z ends the
    // source. Comments (";" to the end of the line) come out as the CR that
    // ends them. Gives CR at level 0 (the caller reads the keyboard then).
    std::uint8_t readTakeChar(bool takeEcho);

    // Closes and pops every frame: the user interrupted the command files.
    void abandonAll() {
        while (level_ > 0) pop();
    }

  private:
    struct Raw {
        std::uint8_t ch;
        bool popped;  // the source ended: the character is the CR its pop gives
    };
    Raw nextRaw();
    void readBlock(TakeFrame& frame);
    TakeFrame& pushFrame(TakeFrame::Kind kind, std::uint32_t size);
    void pop();

    platform::Platform& platform_;
    std::array<TakeFrame, takeStackDepth> frames_{};
    std::size_t level_ = 0;
    // The depth of the frame that gave the last character read, also when
    // that character was the CR its pop gave; 0 for the keyboard.
    std::uint8_t lineDepth_ = 0;
};

}  // namespace core
