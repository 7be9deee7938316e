// SET KEY and SHOW KEY: give a key a definition, and show a key's code and
// what it is defined as. SET reaches SET KEY through settings::KeyDefiner.
#pragma once

#include <optional>

#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/platform.h"
#include "settings/settings_commands.h"
#include "terminal/key_definitions.h"

namespace terminal {

class KeyCommands final : public settings::KeyDefiner {
  public:
    KeyCommands(platform::Platform& platform, KeyDefinitions& keys)
        : platform_(platform), keys_(keys) {}

    // SET KEY after its keyword: a key name (BACKSPACE, F1 to F10) and the
    // confirmation, or SCAN and a decimal key code; then the definition, read
    // on a line of its own with the prompt "Definition string: ", goes to
    // keyDefine. False when a field or a confirmation fails. A key code that
    // is not a number ("?Input must be numeric") or is empty ("?Null input
    // not allowed") ends the command with its message and true.
    [[nodiscard]] bool setKey(parser::Comnd& comnd, parser::CommandLine& line) override;

    // SHOW KEY: after the confirmation, "Press key: ", then for the next key
    // its code in decimal and its definition, control characters made
    // visible. False when the line does not end after KEY.
    [[nodiscard]] bool showKey(parser::Comnd& comnd);

  private:
    // The key SET KEY names: its code, or none when the command ends before
    // the definition, because a field failed (parsed false) or after a
    // message (parsed true).
    struct NamedKey {
        bool parsed = false;
        std::optional<KeyCode> code;
    };
    NamedKey keyNamed(parser::Comnd& comnd);
    NamedKey scanCode(parser::Comnd& comnd);

    platform::Platform& platform_;
    KeyDefinitions& keys_;
};

}  // namespace terminal
