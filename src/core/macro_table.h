// The macros of the run: named bodies of command lines, the built-in IBM
// and up to twenty user macros, kept until the program ends. Names form a
// keyword table, so that DO matches them as it matches any keyword; bodies
// are stored one after the other, a length byte and the characters, and are
// never removed: a redefinition stores a new body under a new number and
// points the name at it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"

namespace core {

inline constexpr std::size_t maxUserMacros = 20;
inline constexpr std::size_t macroBodyStoreSize = 2000;
inline constexpr std::size_t maxMacroBodyLength = 255;
// The names area's room for entries at start: 108 bytes less the count byte
// and the IBM entry. An entry costs its name's length + 4.
inline constexpr std::uint8_t initialTableFree = 100;
inline constexpr std::size_t macroEntryOverhead = 4;
// An entry must fit into tableFree, so no name is longer than this.
inline constexpr std::size_t maxMacroNameLength = initialTableFree - macroEntryOverhead;

inline constexpr std::string_view ibmMacroName = "IBM";
inline constexpr std::string_view ibmMacroBody =
    "set timer on\rset parity mark\rset local-echo on\rset handshake xon\rset flow none\r";
static_assert(ibmMacroBody.size() == 79);

class MacroTable {
  public:
    enum class Stored : std::uint8_t { stored, tooManyMacros, noRoomInTable, noRoomForBody };

    MacroTable();
    // The keyword entries point into the table itself.
    MacroTable(const MacroTable&) = delete;
    MacroTable& operator=(const MacroTable&) = delete;

    // Stores `body` with every "," made a CR under `name` (upper case, not
    // empty) as macro number userMacroCount() + 1, and enters the name in
    // the table, or points an entry of the same name at the new number.
    // Refuses, changing nothing: tooManyMacros after twenty stored macros;
    // noRoomInTable when the name's length + 4 is more than tableFree();
    // noRoomForBody when the body is longer than maxMacroBodyLength or its
    // length byte and characters do not fit into the store's free bytes.
    // tableFree() goes down by the name's length + 4 on every store, even
    // when an entry is reused.
    [[nodiscard]] Stored define(std::string_view name, std::string_view body);

    // The names in keyword order (the value is the macro number), for COMND's
    // keyword operation and for SHOW MACROS.
    [[nodiscard]] parser::KeywordTable names() const { return {keywords_.data(), count_}; }
    // The body of macro `number` (0 = IBM); empty for a number not in use.
    [[nodiscard]] std::string_view body(std::uint16_t number) const;

    [[nodiscard]] std::uint8_t tableFree() const { return tableFree_; }
    [[nodiscard]] std::uint16_t userMacroCount() const { return userMacroCount_; }
    [[nodiscard]] std::size_t storeFree() const { return macroBodyStoreSize - storeUsed_; }

  private:
    void enter(std::string_view name, std::uint16_t number);

    // Every macro number's name and body; the keyword entries refer to these
    // and only the entries move when a name is inserted.
    std::array<std::array<char, maxMacroNameLength>, maxUserMacros + 1> nameText_{};
    std::array<std::string_view, maxUserMacros + 1> bodies_{};
    std::array<parser::Keyword, maxUserMacros + 1> keywords_{};
    std::size_t count_ = 0;
    std::uint8_t tableFree_ = initialTableFree;
    std::uint16_t userMacroCount_ = 0;
    std::array<std::uint8_t, macroBodyStoreSize> store_{};
    std::size_t storeUsed_ = 0;
};

}  // namespace core
