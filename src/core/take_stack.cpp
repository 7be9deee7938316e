#include "core/take_stack.h"

#include <algorithm>
#include <span>

namespace core {
namespace {

constexpr std::uint8_t carriageReturn = '\r';
constexpr std::uint8_t lineFeed = '\n';
constexpr std::uint8_t controlZ = 0x1A;

}  // namespace

TakeFrame& TakeStack::pushFrame(TakeFrame::Kind kind, std::uint32_t size) {
    TakeFrame& frame = frames_[level_++];
    frame.kind = kind;
    frame.macro = false;
    // A file's lines start every chain afresh: it is as deep as its level.
    frame.depth = static_cast<std::uint8_t>(level_);
    frame.next = 0;
    frame.inBuffer = 0;
    frame.remaining = size;
    return frame;
}

bool TakeStack::pushText(std::string_view text) {
    if (full() || text.size() > takeTextCapacity) return false;
    TakeFrame& frame = pushFrame(TakeFrame::Kind::text, static_cast<std::uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), frame.buffer.begin());
    frame.inBuffer = text.size();  // the whole text is one block
    return true;
}

bool TakeStack::pushMacro(std::string_view body) {
    if (macroTooDeep() || !pushText(body)) return false;
    TakeFrame& frame = frames_[level_ - 1];
    frame.macro = true;
    frame.depth = static_cast<std::uint8_t>(std::max<std::size_t>(lineDepth_ + 1, level_));
    return true;
}

bool TakeStack::pushHandleFile(std::uint16_t handle) {
    if (full()) return false;
    platform::DosFiles& files = platform_.files();
    std::uint32_t size = 0;
    std::uint32_t start = 0;
    if (!files.handleMovePointer(handle, platform::originEnd, 0, size) ||
        !files.handleMovePointer(handle, platform::originStart, 0, start))
        return false;
    TakeFrame& frame = pushFrame(TakeFrame::Kind::handle, size);
    frame.handle = handle;
    readBlock(frame);
    return true;
}

bool TakeStack::pushControlBlockFile(const platform::Fcb& opened) {
    if (full()) return false;
    TakeFrame& frame = pushFrame(TakeFrame::Kind::controlBlock, opened.fileSize);
    frame.controlBlock = opened;
    readBlock(frame);
    return true;
}

// The read's result is not looked at: `remaining` alone decides how much is
// given. A block the read could not fill ends in Control-Z, so that a file
// cut short since it was opened ends where its data ends instead of giving
// the previous block again.
void TakeStack::readBlock(TakeFrame& frame) {
    const std::span<std::uint8_t, takeBlockSize> block(frame.buffer.data(), takeBlockSize);
    std::fill(block.begin(), block.end(), controlZ);
    if (frame.kind == TakeFrame::Kind::handle) {
        std::size_t count = 0;
        (void)platform_.files().handleRead(frame.handle, block, count);
    } else if (frame.kind == TakeFrame::Kind::controlBlock) {
        (void)platform_.files().fcbReadSequential(frame.controlBlock, block);
    }
    frame.next = 0;
    frame.inBuffer = takeBlockSize;
}

void TakeStack::pop() {
    if (level_ == 0) return;
    TakeFrame& frame = frames_[--level_];
    switch (frame.kind) {
        case TakeFrame::Kind::text:
            break;
        case TakeFrame::Kind::handle:
            (void)platform_.files().handleClose(frame.handle);
            break;
        case TakeFrame::Kind::controlBlock:
            (void)platform_.files().fcbClose(frame.controlBlock);
            break;
    }
}

TakeStack::Raw TakeStack::nextRaw() {
    TakeFrame& frame = frames_[level_ - 1];
    lineDepth_ = frame.depth;
    if (frame.remaining == 0) {
        pop();
        return {carriageReturn, true};
    }
    if (frame.inBuffer == 0) readBlock(frame);
    const std::uint8_t ch = frame.buffer[frame.next++];
    --frame.inBuffer;
    --frame.remaining;
    if (ch == controlZ) {  // the end of the source, whatever is left after it
        pop();
        return {carriageReturn, true};
    }
    return {ch, false};
}

std::uint8_t TakeStack::readTakeChar(bool takeEcho) {
    bool inComment = false;
    for (;;) {
        if (level_ == 0) return carriageReturn;
        const Raw raw = nextRaw();
        if (raw.popped) return raw.ch;
        if (raw.ch == lineFeed && !takeEcho) continue;
        if (raw.ch == ';') {  // never echoed; the rest of the line is a comment
            inComment = true;
            continue;
        }
        if (takeEcho) platform_.displayChar(raw.ch);
        if (!inComment || raw.ch == carriageReturn) return raw.ch;
    }
}

}  // namespace core
