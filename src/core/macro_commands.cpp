/*
 * Parses the macro commands and passes their work to the macro table and the TAKE stack. DEFINE
 * splits a line into name and body and stores them; DO looks a name up and pushes its body, to be
 * read as command lines later; SHOW MACROS walks the same names. Refusals are displayed here and
 * count as success.
 */
#include "core/macro_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "terminal/show_visible.h"

namespace core {
namespace {

constexpr std::string_view defineHelp = " Specify macro name followed by body of macro ";
constexpr std::string_view confirmHelp = " Confirm with carriage return ";

std::string_view messageFor(MacroTable::Stored result) {
    switch (result) {
        case MacroTable::Stored::stored:
            return {};
        case MacroTable::Stored::tooManyMacros:
            return "\r\n?Too many macros";
        case MacroTable::Stored::noRoomInTable:
            return "\r\n?No room in table for macro";
        case MacroTable::Stored::noRoomForBody:
            return "\r\n?No room for macro body";
    }
    return {};
}

char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool defineCommand(platform::Platform& platform, parser::Comnd& comnd, MacroTable& macros) {
    // Checked before the line is read, so a full table is reported whatever follows DEFINE. The
    // table makes the same check again when it stores.
    if (macros.userMacroCount() >= maxUserMacros) {
        platform.displayString(messageFor(MacroTable::Stored::tooManyMacros));
        return true;
    }
    // One byte more than a definition may have, to tell a text that is too long.
    std::array<std::uint8_t, defineTextCapacity + 1> buffer{};
    const std::optional<std::size_t> length = comnd.text(buffer, defineHelp);
    if (!length || *length == 0) return false;
    if (*length > defineTextCapacity) {
        platform.displayString("\r\n?Macro definition too long");
        return true;
    }
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), *length);
    // Without a blank, the search result is brought down to the text's length, so the whole text
    // is the name and the body is empty.
    const std::size_t blank = std::min(text.find(' '), text.size());
    if (blank == 0) {
        platform.displayString("\r\n?Missing macro name");
        return true;
    }
    std::array<char, defineTextCapacity> name{};
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blank), name.begin(),
                   upperCase);
    // One blank is dropped and further ones stay in the body. "go set timer on,connect" gives the
    // name "GO" and the body "set timer on,connect", whose comma the table turns into a CR.
    const std::string_view body = blank < text.size() ? text.substr(blank + 1) : std::string_view{};
    // A stored macro yields an empty message. The table copies name and body, so the local buffers
    // may end with this call.
    platform.displayString(messageFor(macros.define({name.data(), blank}, body)));
    return true;
}

bool doCommand(platform::Platform& platform, parser::Comnd& comnd, const MacroTable& macros,
               TakeStack& stack) {
    // The value is the macro's number, not its position among the names, so a redefined name leads
    // to its newest body.
    const std::optional<std::uint16_t> number = comnd.keyword(macros.names());
    if (!number || !comnd.confirm()) return false;
    if (stack.macroTooDeep()) {
        platform.displayString("\r\n?No room in take stack to expand macro");
        // A chain that passed the limit would only pass it again: it ends.
        if (!stack.full()) stack.abandonMacros();
        return true;
    }
    (void)stack.pushMacro(macros.body(*number));  // a body has at most 255 characters
    return true;
}

bool showMacrosCommand(platform::Platform& platform, parser::Comnd& comnd,
                       const MacroTable& macros) {
    // One byte is enough, since what matters is whether anything was typed, not what.
    std::array<std::uint8_t, 1> rest{};
    const std::optional<std::size_t> typed = comnd.text(rest, confirmHelp);
    if (!typed) return false;
    if (*typed != 0) {
        platform.displayString("\r\n?Not confirmed");
        return true;
    }
    for (const parser::Keyword& entry : macros.names()) {
        platform.displayString("\r\n ");
        platform.displayString(entry.name);
        platform.displayString(" = ");
        // Bodies contain CRs between their commands, which would break up the list if they were
        // displayed as they are.
        terminal::showVisible(platform, macros.body(entry.value));
    }
    platform.displayString("\r\n");
    return true;
}

}  // namespace core
