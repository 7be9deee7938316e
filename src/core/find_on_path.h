// The search for a file along the PATH the program noted at start-up, used
// for command files and the programs that local commands run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace core {

// The longest name the search builds (a directory, "\" and the name), with its NUL.
inline constexpr std::size_t builtNameCapacity = 100;

// The name under which `name` exists (DOS function 43h): as given when it
// does (the current directory, or where its own drive and path lead);
// otherwise in the first directory of `pathValue` (";"-separated) that holds
// it; when `pathValue` is empty, in "\" and the current directory of the
// default drive. nullopt when none holds it. A built name longer than
// builtNameCapacity - 1 characters is not tried.
[[nodiscard]] std::optional<std::string> findOnPath(platform::Platform& platform, std::string_view pathValue,
                                                    std::string_view name);

}  // namespace core
