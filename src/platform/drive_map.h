// The drives the program sees: letters A to Z mapped to host directories,
// each with its current directory, and the default drive. Also the
// --drive=X:DIR option that adds a mapping.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace platform {

inline constexpr int driveLetters = 26;

// One --drive option: the drive (0 = A) and the canonical host directory.
struct DriveOption {
    std::uint8_t drive = 0;
    std::string directory;
};

// Checks the value of --drive=X:DIR: a letter A-Z (either case), ":", and an
// existing directory. On success fills `option` (the directory made
// canonical); on failure sets `message` to one of, with V the value:
//   "--drive=V: expected a drive letter, a colon and a directory"
//   "--drive=V: the drive must be a letter from A to Z"
//   "--drive=V: DIR: no such directory"
//   "--drive=V: DIR: not a directory"
// and leaves `option` unchanged.
[[nodiscard]] bool parseDriveOption(std::string_view value, DriveOption& option,
                                    std::string& message);

class DriveMap {
  public:
    // Maps `option.drive` to its directory, replacing an earlier mapping of
    // that letter; the drive's current directory becomes its root.
    void map(const DriveOption& option);

    // Whether drive `index` (0 = A) is mapped; false for any index outside 0-25.
    [[nodiscard]] bool mapped(int index) const;
    // Bit n set when drive n (0 = A) is mapped.
    [[nodiscard]] std::uint32_t mappedMask() const;
    // The highest mapped drive + 1 (the number of drive letters in use), 0 when none.
    [[nodiscard]] std::uint8_t lastDrive() const;

    // The default drive, 0 = A. It starts as A.
    [[nodiscard]] int defaultDrive() const { return default_; }
    // DOS 0Eh: makes drive `index` (0 = A) the default when it is mapped,
    // otherwise changes nothing. Returns lastDrive().
    std::uint8_t select(std::uint8_t index);

    // INT 11h: bit 0 set when a drive is mapped, bits 6-7 the number of
    // mapped drives - 1 (3 for four or more).
    [[nodiscard]] std::uint16_t equipmentWord() const;

    // The drive a DOS drive byte (0 = the default, 1 = A, ...) names, as an
    // index (0 = A); -1 when that drive is not mapped.
    [[nodiscard]] int resolve(std::uint8_t driveByte) const;

    // Root (canonical host directory) and current directory of a mapped
    // drive. The index must be mapped (checked by assert).
    [[nodiscard]] const std::string& root(int index) const;
    [[nodiscard]] const DirPath& current(int index) const;
    void setCurrent(int index, DirPath place);

  private:
    struct Drive {
        bool mapped = false;
        std::string root;
        DirPath current;
    };
    std::array<Drive, driveLetters> drives_{};
    int default_ = 0;
};

}  // namespace platform
