/*
 * Copies the process environment, passing each string through dosEnvironmentString.
 */
#include "platform/host_environment.h"

#include <unistd.h>

#include <algorithm>

namespace platform {

std::string dosEnvironmentString(std::string entry) {
    // Offset 5 skips "PATH=", so "PATH=/bin:/sbin" becomes "PATH=/bin;/sbin".
    if (entry.starts_with("PATH=")) std::replace(entry.begin() + 5, entry.end(), ':', ';');
    return entry;
}

std::vector<std::string> hostEnvironment() {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        strings.push_back(dosEnvironmentString(*entry));
    return strings;
}

}  // namespace platform
