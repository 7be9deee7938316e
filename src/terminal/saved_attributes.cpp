#include "terminal/saved_attributes.h"

#include <algorithm>

namespace terminal {
namespace {

constexpr std::string_view introducer = "\x1b[";

}  // namespace

void SavedAttributes::keep(std::string_view sequence) {
    if (sequence.size() <= capacity) return copy(sequence);
    // Room for ESC [ and the parameters, one place being kept for the final.
    std::string_view parameters = sequence.substr(0, capacity - 1);
    if (sequence[capacity - 1] != ';') {  // the last parameter would be cut: it goes
        const std::size_t lastSemicolon = parameters.rfind(';');
        parameters = parameters.substr(
            0, lastSemicolon == std::string_view::npos ? introducer.size() : lastSemicolon);
    }
    std::array<char, capacity> kept{};
    std::copy(parameters.begin(), parameters.end(), kept.begin());
    std::size_t length = parameters.size();
    if (length == introducer.size()) kept[length++] = '0';  // nothing whole is left: a reset
    kept[length++] = sequence.back();
    copy({kept.data(), length});
}

void SavedAttributes::copy(std::string_view text) {
    length_ = std::min(text.size(), capacity);
    std::copy_n(text.begin(), length_, chars_.begin());
}

}  // namespace terminal
