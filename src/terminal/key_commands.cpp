/*
 * Carries out the commands that define a key and show a key's definition. setKey() gets a key code
 * from keyNamed(), from the name table or through scanCode() as a number, then asks for the
 * definition on a line of its own and stores it. showKey() waits for a key press, forms its code
 * and prints what keys_ holds for it. A key result without a code but marked parsed means that a
 * message has been shown and the command is over.
 */
#include "terminal/key_commands.h"

#include <array>
#include <string_view>

#include "parser/keyword_table.h"
#include "platform/pc_services.h"
#include "terminal/show_visible.h"

namespace terminal {
namespace {

// Compared only with what the table returns, so a typed SCAN 65535 is still taken as a plain key
// code.
constexpr std::uint16_t scanKeyword = 0xFFFF;  // the key code follows as a number

// Sorted as the lookup needs: "F1" before "F10" before "F2".
constexpr std::array<parser::Keyword, 12> keyNameTable{{
    {"BACKSPACE", backspaceKeyCode},
    {"F1", 0x3B},
    {"F10", 0x44},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"SCAN", scanKeyword},
}};
// A name added out of order stops the build here instead of spoiling the lookup.
static_assert(parser::sortedForLookup(keyNameTable));

constexpr std::string_view keyNameHelp =
    "\r\nKeyname: backspace, f1, ... f10, or \"SCAN\" follwed by decimal scan code";
constexpr std::string_view scanCodeHelp = " Decimal scan code for key ";
constexpr std::string_view definitionPrompt = "Definition string: ";
constexpr std::string_view definitionHelp = " Redefinition string for key ";
constexpr std::string_view notNumeric = "\r\n?Input must be numeric";
constexpr std::string_view nullInput = "\r\n?Null input not allowed";

using LineText = std::array<std::uint8_t, parser::lineCapacity>;

// What SHOW KEY prints: the two labels, a key code and a definition.
class ShownKey {
  public:
    void append(std::string_view s) {
        for (const char c : s) append(static_cast<std::uint8_t>(c));
    }
    // Bytes past the end are dropped. The labels take 13 and 16 bytes and the number up to 5, 34
    // of the 40 set aside, so a definition of longestDefinition bytes fits whole.
    void append(std::uint8_t c) {
        if (length_ < bytes_.size()) bytes_[length_++] = c;
    }
    void appendDecimal(unsigned value) {
        std::array<char, 5> digits{};  // 65535 at most
        std::size_t n = 0;
        // Digits come out lowest first and are appended in reverse: 315 is held as 5, 1, 3. The
        // test at the end lets 0 give one digit.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && n < digits.size());
        while (n > 0) append(static_cast<std::uint8_t>(digits[--n]));
    }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return std::span(bytes_).first(length_);
    }

  private:
    // Room for both labels, five digits and the longest definition.
    std::array<std::uint8_t, 40 + longestDefinition> bytes_{};
    std::size_t length_ = 0;
};

}  // namespace

bool KeyCommands::setKey(parser::Comnd& comnd, parser::CommandLine& line) {
    const NamedKey key = keyNamed(comnd);
    // Nothing to define: either the line did not parse (false), or scanCode() has already shown
    // its message (true).
    if (!key.code) return key.parsed;
    LineText definition{};
    const std::optional<std::size_t> length =
        line.parse(definitionPrompt, [&] { return comnd.text(definition, definitionHelp); });
    // Leaves before keyDefine(), so a definition that fails to parse changes no key.
    if (!length) return false;
    keyDefine(platform_, keys_, *key.code, std::span(definition).first(*length));
    return true;
}

KeyCommands::NamedKey KeyCommands::keyNamed(parser::Comnd& comnd) {
    const std::optional<std::uint16_t> name = comnd.keyword(keyNameTable, keyNameHelp);
    if (!name) return {};
    // Taken before confirm(), since the number is still to come on the same line.
    if (*name == scanKeyword) return scanCode(comnd);
    if (!comnd.confirm()) return {};
    return {true, *name};
}

// The rest of the line as a decimal number, blanks skipped; it wraps at 65536.
KeyCommands::NamedKey KeyCommands::scanCode(parser::Comnd& comnd) {
    LineText field{};
    const std::optional<std::size_t> length = comnd.text(field, scanCodeHelp);
    if (!length) return {};
    KeyCode code = 0;
    bool digitSeen = false;
    for (const std::uint8_t c : std::span(field).first(*length)) {
        // Skipped wherever it stands, so "1 2" reads as 12.
        if (c == ' ') continue;
        if (c < '0' || c > '9') {
            platform_.displayString(notNumeric);
            return {true, std::nullopt};
        }
        // The cast does the wrapping: 65537 becomes 1.
        code = static_cast<KeyCode>(code * 10 + (c - '0'));
        digitSeen = true;
    }
    // Tells a field of blanks from a typed 0, as both leave the code at 0.
    if (!digitSeen) {
        platform_.displayString(nullInput);
        return {true, std::nullopt};
    }
    // A code of 0 still needs the end of the line, as a named key does.
    if (code == 0 && !comnd.confirm()) return {};
    return {true, code};
}

bool KeyCommands::showKey(parser::Comnd& comnd) {
    // The line must be complete before a key is waited for.
    if (!comnd.confirm()) return false;
    platform_.displayString("\r\nPress key: ");
    const std::optional<platform::KeyEvent> key = platform_.keyRead();
    if (!key) return true;  // no key can come: the program ends
    // The shift state is read once the key has come, and together with the scan code it makes the
    // key code looked up below.
    const KeyCode code = keyCodeOf(platform::readShiftState(platform_), key->scan);
    ShownKey shown;
    shown.append("  Scan code: ");
    shown.appendDecimal(code);
    shown.append("\r\n  Definition: ");
    // With no definition found, the label is printed with nothing after it.
    if (const auto definition = keys_.definition(code))
        for (const std::uint8_t c : *definition) shown.append(c);
    platform_.displayString("\r\n");
    showVisible(platform_, shown.bytes());
    platform_.displayString("\r\n");
    return true;
}

}  // namespace terminal
