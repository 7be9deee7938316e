// The process environment in the form the program reads from its program
// segment prefix: NAME=value strings, with PATH's directories separated by
// ";" as DOS separates them.
#pragma once

#include <string>
#include <vector>

namespace platform {

[[nodiscard]] std::vector<std::string> hostEnvironment();

// One NAME=value string in DOS form: PATH's ":" become ";".
[[nodiscard]] std::string dosEnvironmentString(std::string entry);

}  // namespace platform
