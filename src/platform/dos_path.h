// Host places below a drive's root directory. A place is kept as the list of
// host names leading to it from the root (`DirPath`), never as a host path
// that could point anywhere; every look-up re-checks that it is still inside
// the root.
//
// Symbolic links: a link is followed only when its target, fully resolved,
// lies inside the drive's root (the root itself included); a link that leads
// outside, or nowhere, is treated as an entry that does not exist. The place
// reached through a link is kept as its real names, so ".." after it goes to
// the real parent, as the host does. (A link swapped in after the check, in
// the instant before the open, is not guarded against: the last component is
// opened with O_NOFOLLOW, the ones before it are not.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Host names from a drive's root to a place below it; empty = the root.
using DirPath = std::vector<std::string>;

enum class DirectoryCheck : std::uint8_t { ok, missing, notDirectory };

// The canonical absolute path (no links, no "."/"..") of an existing host
// directory. `canonical` is set only when the result is ok.
[[nodiscard]] DirectoryCheck canonicalDirectory(const std::string& hostDirectory,
                                                std::string& canonical);

// What a directory entry is, after following a link that stays inside the drive.
struct HostEntry {
    std::string hostPath;  // the real host path: open this, with no link in its last component
    DirPath place;         // the same place as names below the root
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since the epoch
};

// The real host path of directory `dir` below `root`, when it still exists
// and still lies inside `root`; false otherwise (`hostDirectory` unchanged).
[[nodiscard]] bool realDirectory(const std::string& root, const DirPath& dir,
                                 std::string& hostDirectory);

// The names in host directory `hostDirectory` ("." and ".." left out), in no
// particular order. False when it cannot be opened; `names` is then empty.
[[nodiscard]] bool listNames(const std::string& hostDirectory, std::vector<std::string>& names);

// Looks at entry `name` of `dir` (a real host directory below `root`). False
// when it does not exist, or is a link leading outside `root` or nowhere;
// `entry` is then unchanged.
[[nodiscard]] bool inspectEntry(const std::string& root, const std::string& hostDirectory,
                                const DirPath& dir, const std::string& name, HostEntry& entry);

// The host name in `hostDirectory` that `name` stands for: `name` itself when
// such an entry exists, otherwise the entry equal to it apart from the case
// of ASCII letters (the smallest in byte order when several are). False when
// there is none; `actual` is then unchanged.
[[nodiscard]] bool findName(const std::string& hostDirectory, std::string_view name,
                            std::string& actual);

// Walks a DOS path from `start` (or from the root when it begins with "\" or
// "/"): components are separated by "\" or "/", empty ones and "." are
// skipped, ".." goes up one level and stays at the root when already there,
// each other component is found with findName and must be a directory unless
// it is the last. On success `entry` describes the place reached (the root
// or `start` itself for a path without components). False when a component
// is missing, not a directory, or a link out of the drive; `entry` unchanged.
[[nodiscard]] bool walkDosPath(const std::string& root, const DirPath& start, std::string_view path,
                               HostEntry& entry);

}  // namespace platform
