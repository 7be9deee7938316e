#include "core/macro_table.h"

#include <algorithm>
#include <cassert>

namespace core {

MacroTable::MacroTable() {
    bodies_[0] = ibmMacroBody;
    keywords_[0] = {ibmMacroName, 0};
    count_ = 1;
}

std::string_view MacroTable::body(std::uint16_t number) const {
    return number < bodies_.size() ? bodies_[number] : std::string_view{};
}

MacroTable::Stored MacroTable::define(std::string_view name, std::string_view body) {
    assert(!name.empty());
    if (userMacroCount_ >= maxUserMacros) return Stored::tooManyMacros;
    // An entry that just fits is taken: twenty one-letter definitions use up
    // the 100 bytes exactly, and the next one is refused as one too many.
    if (name.size() + macroEntryOverhead > tableFree_) return Stored::noRoomInTable;
    // The length byte and the characters; nothing else guards the store.
    if (body.size() > maxMacroBodyLength || body.size() + 1 > storeFree())
        return Stored::noRoomForBody;

    tableFree_ = static_cast<std::uint8_t>(tableFree_ - (name.size() + macroEntryOverhead));
    const std::uint16_t number = ++userMacroCount_;
    store_[storeUsed_] = static_cast<std::uint8_t>(body.size());
    char* const text = reinterpret_cast<char*>(store_.data() + storeUsed_ + 1);
    std::replace_copy(body.begin(), body.end(), text, ',', '\r');
    bodies_[number] = {text, body.size()};
    storeUsed_ += body.size() + 1;

    assert(name.size() <= maxMacroNameLength);  // implied by the tableFree check
    std::copy(name.begin(), name.end(), nameText_[number].begin());
    enter({nameText_[number].data(), name.size()}, number);
    return Stored::stored;
}

// Names sort by their bytes, a name before the longer names it begins; a
// name already there gets the new number in its place.
void MacroTable::enter(std::string_view name, std::uint16_t number) {
    const auto at =
        std::lower_bound(keywords_.begin(), keywords_.begin() + count_, name,
                         [](const parser::Keyword& k, std::string_view n) { return k.name < n; });
    if (at != keywords_.begin() + count_ && at->name == name) {
        *at = {name, number};
        return;
    }
    assert(count_ < keywords_.size());  // one entry per stored macro at most
    std::copy_backward(at, keywords_.begin() + count_, keywords_.begin() + count_ + 1);
    *at = {name, number};
    ++count_;
}

}  // namespace core
