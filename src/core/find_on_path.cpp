/*
 * Tries a name as given and then behind each directory of a list, in order, and returns the first
 * spelling for which the file system can read attributes.
 */
#include "core/find_on_path.h"

#include <vector>

namespace core {
namespace {

bool exists(platform::Platform& platform, std::string_view name) {
    std::uint8_t attributes = 0;
    return platform.files().getAttributes(name, attributes);
}

std::vector<std::string> directoriesToTry(platform::Platform& platform, std::string_view pathValue) {
    std::vector<std::string> directories;
    if (pathValue.empty()) {
        std::string current;
        (void)platform.files().getCurrentDirectory(0, current);
        directories.push_back("\\" + current);
        return directories;
    }
    // The loop also runs with start equal to the size, so "A;" gives "A" and an empty entry, which
    // findOnPath turns into "\" and the name.
    for (std::size_t start = 0; start <= pathValue.size();) {
        const std::size_t end = std::min(pathValue.find(';', start), pathValue.size());
        directories.emplace_back(pathValue.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

}  // namespace

std::optional<std::string> findOnPath(platform::Platform& platform, std::string_view pathValue,
                                      std::string_view name) {
    if (exists(platform, name)) return std::string(name);
    for (const std::string& directory : directoriesToTry(platform, pathValue)) {
        std::string built = directory;
        if (!built.ends_with('\\') && !built.ends_with('/')) built += '\\';
        built += name;
        // 99 characters is the longest name tried. The search goes on, because a later directory
        // may be shorter.
        if (built.size() >= builtNameCapacity) continue;
        if (exists(platform, built)) return built;
    }
    return std::nullopt;
}

}  // namespace core
