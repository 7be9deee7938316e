// The macro commands: DEFINE stores a macro, DO runs one by pushing its
// body on the TAKE stack, SHOW MACROS lists them.
#pragma once

#include <cstddef>

#include "core/macro_table.h"
#include "core/take_stack.h"
#include "parser/comnd.h"
#include "platform/platform.h"

namespace core {

// The longest text DEFINE takes: the name, a blank and the body.
inline constexpr std::size_t defineTextCapacity = 99;

// DEFINE: the rest of the line is a name, a blank and a body (commas in it
// separate command lines); the name is turned into upper case. Fails on an
// empty text (and on Control-C). Reports success after any of its messages:
// "?Too many macros", "?No room in table for macro", and for texts it
// refuses, "?Macro definition too long" (over defineTextCapacity
// characters), "?Missing macro name" (the text begins with a blank) and
// "?No room for macro body" (the store is full).
[[nodiscard]] bool defineCommand(platform::Platform& platform, parser::Comnd& comnd,
                                 MacroTable& macros);

// DO: a macro name as a keyword, then confirmation (fails without it); its
// body is pushed as a text frame, or "?No room in take stack to expand
// macro" is written when five frames are in use.
[[nodiscard]] bool doCommand(platform::Platform& platform, parser::Comnd& comnd,
                             const MacroTable& macros, TakeStack& stack);

// SHOW MACROS: each name and its body with control characters made
// visible. Any text after it gets "?Not confirmed" and no list.
[[nodiscard]] bool showMacrosCommand(platform::Platform& platform, parser::Comnd& comnd,
                                     const MacroTable& macros);

}  // namespace core
