/*
 * Turns DOS paths into real host paths and keeps them below a drive's root. A walk carries one
 * HostEntry from component to component: findName picks the host spelling, inspectEntry resolves a
 * link and checks where it leads, and realDirectory resolves the place again at the start and
 * after "..". Being inside the root is decided by comparing path text, so root must already be
 * canonical, the form canonicalDirectory produces. Each answer describes the file system at the
 * moment of the call.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Adds a slash only where none ends the path yet, so root "/" with "a" gives "/a". An empty dir
// returns root as it is.
std::string joinHost(const std::string& root, const DirPath& dir) {
    std::string path = root;
    for (const auto& name : dir) {
        if (path.empty() || path.back() != '/') path += '/';
        path += name;
    }
    return path;
}

// realpath with a null buffer returns memory from malloc, which must go back through free, not
// delete.
struct MallocFree {
    void operator()(char* p) const { std::free(p); }
};

// Each component has to exist for realpath to succeed, so a link that leads nowhere fails here.
bool realPath(const std::string& path, std::string& real) {
    std::unique_ptr<char, MallocFree> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return false;
    real = resolved.get();
    return true;
}

// Whether canonical host path `real` lies inside canonical `root`; `place` gets its names below it.
bool placeInside(const std::string& root, const std::string& real, DirPath& place) {
    if (real == root) {
        place.clear();
        return true;
    }
    // The slash at the end keeps a sibling out: with root "/srv/dos", the path "/srv/dos2/x"
    // doesn't start with "/srv/dos/". Calling back() requires a non-empty root.
    const std::string prefix = root.back() == '/' ? root : root + '/';
    if (real.compare(0, prefix.size(), prefix) != 0) return false;
    DirPath names;
    std::size_t from = prefix.size();
    // For "/srv/dos/a/b" the prefix is 9 long: the first turn takes "a" and moves from to 11, the
    // second takes "b" and ends the loop.
    while (from < real.size()) {
        const std::size_t slash = real.find('/', from);
        const std::size_t end = slash == std::string::npos ? real.size() : slash;
        names.push_back(real.substr(from, end - from));
        from = end + 1;
    }
    place = std::move(names);
    return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// Devices, sockets and pipes leave both flags false, so an entry that isn't a directory isn't
// necessarily a regular file.
void fillFromStat(const struct stat& st, HostEntry& entry) {
    entry.isDirectory = S_ISDIR(st.st_mode);
    entry.isRegular = S_ISREG(st.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.modified = static_cast<std::int64_t>(st.st_mtime);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

DirectoryCheck canonicalDirectory(const std::string& hostDirectory, std::string& canonical) {
    struct stat st {};
    // stat comes before realPath so that a file can be told from a missing path; other stat
    // failures, such as a denied search permission, also count as missing.
    if (hostDirectory.empty() || ::stat(hostDirectory.c_str(), &st) != 0)
        return DirectoryCheck::missing;
    if (!S_ISDIR(st.st_mode)) return DirectoryCheck::notDirectory;
    std::string real;
    if (!realPath(hostDirectory, real)) return DirectoryCheck::missing;
    canonical = std::move(real);
    return DirectoryCheck::ok;
}

bool realDirectory(const std::string& root, const DirPath& dir, std::string& hostDirectory) {
    std::string real;
    DirPath place;
    // Resolved anew at each call, so a directory replaced by a link out of the root since the last
    // look is refused. The names in place aren't used here, only the verdict.
    if (!realPath(joinHost(root, dir), real) || !placeInside(root, real, place)) return false;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    hostDirectory = std::move(real);
    return true;
}

bool listNames(const std::string& hostDirectory, std::vector<std::string>& names) {
    names.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(hostDirectory.c_str()));
    if (!dir) return false;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (d == nullptr) break;  // the end, or a read error: keep what was read
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    // True means the directory was opened, not that the listing is complete, since a read error
    // part-way ends up here too.
    return true;
}

bool inspectEntry(const std::string& root, const std::string& hostDirectory, const DirPath& dir,
                  const std::string& name, HostEntry& entry) {
    const std::string path = joinHost(hostDirectory, {name});
    struct stat st {};
    // lstat looks at the link itself; stat would follow it before its target had been checked.
    if (::lstat(path.c_str(), &st) != 0) return false;
    HostEntry result;
    if (S_ISLNK(st.st_mode)) {
        if (!realPath(path, result.hostPath) || !placeInside(root, result.hostPath, result.place))
            return false;
        // Until now st described the link; this replaces it with the target's type, size and time.
        if (::stat(result.hostPath.c_str(), &st) != 0) return false;
    } else {
        result.hostPath = path;
        // Correct only if dir names the same place as hostDirectory, since nothing is resolved on
        // this branch.
        result.place = dir;
        result.place.push_back(name);
    }
    fillFromStat(st, result);
    entry = std::move(result);
    return true;
}

bool findName(const std::string& hostDirectory, std::string_view name, std::string& actual) {
    // An empty name would join to the directory's own path, and the lstat below would report it as
    // found.
    if (name.empty()) return false;
    struct stat st {};
    const std::string exact(name);
    // An exact spelling costs one lstat and no listing. A dangling link counts as found here and
    // is turned down later by inspectEntry.
    if (::lstat(joinHost(hostDirectory, {exact}).c_str(), &st) == 0) {
        actual = exact;
        return true;
    }
    std::vector<std::string> names;
    if (!listNames(hostDirectory, names)) return false;
    const std::string* best = nullptr;
    for (const auto& candidate : names) {
        // With "ReadMe" and "README" both present, "readme" gives "README", since "E" sorts before
        // "e"; the choice doesn't depend on the order readdir returns.
        if (sameIgnoringCase(candidate, name) && (best == nullptr || candidate < *best))
            best = &candidate;
    }
    if (best == nullptr) return false;
    actual = *best;
    return true;
}

bool walkDosPath(const std::string& root, const DirPath& start, std::string_view path,
                 HostEntry& entry) {
    HostEntry here;
    // An empty path has no first character to test, so a zero byte stands in for it and the walk
    // begins at start.
    here.place = isSeparator(path.empty() ? '\0' : path.front()) ? DirPath{} : start;
    if (!realDirectory(root, here.place, here.hostPath)) return false;
    here.isDirectory = true;
    std::size_t from = 0;
    // For "a\b", from goes 0, 2, 4 and the loop ends as 4 exceeds the size 3. An empty path or a
    // separator at the end yields one empty component, which is skipped.
    while (from <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", from), path.size());
        const std::string_view component = path.substr(from, end - from);
        from = end + 1;
        if (component.empty() || component == ".") continue;
        // Tested before "..", so a path can't step back up out of a file either.
        if (!here.isDirectory) return false;  // a file named before a further component
        if (component == "..") {
            if (!here.place.empty()) here.place.pop_back();  // at the root ".." stays there
            // After going up, hostPath still names the directory below, so it is worked out again
            // from the shortened place.
            if (!realDirectory(root, here.place, here.hostPath)) return false;
            here.isDirectory = true;
            continue;
        }
        std::string actual;
        HostEntry next;
        if (!findName(here.hostPath, component, actual) ||
            !inspectEntry(root, here.hostPath, here.place, actual, next))
            return false;
        // Replaced only after both calls succeed, because inspectEntry still reads here.hostPath
        // and here.place while filling next.
        here = std::move(next);
    }
    // realDirectory supplies only a path, so at the start place or after ".." the size and time
    // would be unset or left from the directory below. A file keeps what inspectEntry filled in.
    if (here.place.empty() || here.isDirectory) {
        struct stat st {};
        if (::stat(here.hostPath.c_str(), &st) != 0) return false;
        fillFromStat(st, here);
    }
    entry = std::move(here);
    return true;
}

}  // namespace platform
