#include "core/take_stack.h"

#include <algorithm>

namespace core {
namespace {

constexpr std::uint8_t carriageReturn = '\r';
constexpr std::uint8_t lineFeed = '\n';
constexpr std::uint8_t controlZ = 0x1A;

}  // namespace

bool TakeStack::pushText(std::string_view text) {
    if (full() || text.size() > takeTextCapacity) return false;
    TakeFrame& frame = frames_[level_++];
    frame.kind = TakeFrame::Kind::text;
    std::copy(text.begin(), text.end(), frame.text.begin());
    frame.next = 0;
    frame.remaining = static_cast<std::uint32_t>(text.size());
    return true;
}

void TakeStack::pop() {
    if (level_ > 0) --level_;
}

TakeStack::Raw TakeStack::nextRaw() {
    TakeFrame& frame = frames_[level_ - 1];
    if (frame.remaining == 0) {
        pop();
        return {carriageReturn, true};
    }
    const std::uint8_t ch = frame.text[frame.next++];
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
