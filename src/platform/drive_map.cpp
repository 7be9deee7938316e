/*
 * Keeps a table of 26 drive slots, index 0 being A. parseDriveOption checks a --drive value and
 * makes its directory canonical, and map stores the result. Lookups go through mapped, which
 * bounds-checks its index. Callers turn a DOS drive byte into an index with resolve and must rule
 * out -1 before root, current or setCurrent, which only assert.
 */
#include "platform/drive_map.h"

#include <algorithm>
#include <cassert>

namespace platform {

bool parseDriveOption(std::string_view value, DriveOption& option, std::string& message) {
    const std::string prefix = "--drive=" + std::string(value) + ": ";
    if (value.size() < 3 || value[1] != ':') {
        message = prefix + "expected a drive letter, a colon and a directory";
        return false;
    }
    // Clearing bit 5 turns 'c' (63h) into 'C' (43h); a digit such as '1' becomes 11h and fails the
    // range test.
    const char letter = static_cast<char>(value[0] & ~0x20);  // upper case
    if (letter < 'A' || letter > 'Z') {
        message = prefix + "the drive must be a letter from A to Z";
        return false;
    }
    const std::string directory(value.substr(2));
    std::string canonical;
    switch (canonicalDirectory(directory, canonical)) {
        case DirectoryCheck::ok:
            break;
        case DirectoryCheck::missing:
            message = prefix + directory + ": no such directory";
            return false;
        case DirectoryCheck::notDirectory:
            message = prefix + directory + ": not a directory";
            return false;
    }
    option.drive = static_cast<std::uint8_t>(letter - 'A');
    option.directory = std::move(canonical);
    return true;
}

void DriveMap::map(const DriveOption& option) {
    assert(option.drive < driveLetters);
    Drive& d = drives_[option.drive];
    d.mapped = true;
    d.root = option.directory;
    // The old current directory belonged to the previous root and need not exist under the new
    // one.
    d.current.clear();
}

bool DriveMap::mapped(int index) const {
    return index >= 0 && index < driveLetters && drives_[static_cast<std::size_t>(index)].mapped;
}

std::uint32_t DriveMap::mappedMask() const {
    std::uint32_t mask = 0;
    for (int i = 0; i < driveLetters; ++i) {
        if (mapped(i)) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

std::uint8_t DriveMap::lastDrive() const {
    // Gaps count: with only A and C mapped the loop stops at i = 3.
    for (int i = driveLetters; i > 0; --i) {
        if (mapped(i - 1)) return static_cast<std::uint8_t>(i);
    }
    return 0;
}

std::uint8_t DriveMap::select(std::uint8_t index) {
    if (mapped(index)) default_ = index;
    return lastDrive();
}

std::uint16_t DriveMap::equipmentWord() const {
    int count = 0;
    for (int i = 0; i < driveLetters; ++i) count += mapped(i) ? 1 : 0;
    if (count == 0) return 0;
    // The two-bit field stops at 3: five mapped drives give min(4, 3) = 3, so the word is 00C1h.
    const int drivesField = std::min(count - 1, 3);
    return static_cast<std::uint16_t>(0x0001 | (drivesField << 6));
}

int DriveMap::resolve(std::uint8_t driveByte) const {
    // The default drive can itself be unmapped, so it goes through the same test as a named one.
    const int index = driveByte == 0 ? default_ : driveByte - 1;
    return mapped(index) ? index : -1;
}

const std::string& DriveMap::root(int index) const {
    assert(mapped(index));
    return drives_[static_cast<std::size_t>(index)].root;
}

const DirPath& DriveMap::current(int index) const {
    assert(mapped(index));
    return drives_[static_cast<std::size_t>(index)].current;
}

void DriveMap::setCurrent(int index, DirPath place) {
    assert(mapped(index));
    drives_[static_cast<std::size_t>(index)].current = std::move(place);
}

}  // namespace platform
