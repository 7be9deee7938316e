#include "terminal/escape_buffer.h"

#include <cassert>

namespace terminal {

void EscapeBuffer::push(std::uint8_t c) {
    assert(length_ > 0 && "push outside a sequence");
    if (length_ == capacity) return;  // dropped: the caller left no room for it
    chars_[length_++] = c;
}

void EscapeBuffer::insertBeforeLast(std::uint8_t c) {
    assert(length_ > 1 && "nothing to insert before");
    if (length_ == capacity) return;  // the completion is dropped; the sequence stands as it is
    chars_[length_] = chars_[length_ - 1];
    chars_[length_ - 1] = c;
    ++length_;
}

}  // namespace terminal
