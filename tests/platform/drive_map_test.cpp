/*
 * Checks how a "letter:directory" option value is parsed and how the resulting drive table answers
 * a DOS program. parseDriveOption fills a DriveOption and a message, and DriveMap takes such
 * options through map(). Drives are numbered from 0 for A: in options, select() and
 * defaultDrive(), but resolve() takes a DOS drive byte, where 0 means the default and 1 means A:,
 * and returns the zero-based number or -1.
 */
#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;

TEST(DriveOption, AcceptsALetterAndAnExistingDirectory) {
    TempDir dir;
    dir.mkdir("sub");
    DriveOption option;
    std::string message;
    ASSERT_TRUE(parseDriveOption("c:" + dir.at("sub/."), option, message)) << message;
    EXPECT_EQ(option.drive, 2);
    EXPECT_EQ(option.directory, dir.at("sub"));  // made canonical
    EXPECT_EQ(message, "");
}

TEST(DriveOption, RefusalsSayWhy) {
    TempDir dir;
    dir.write("file", "x");
    const std::string missing = dir.at("missing");
    const std::string file = dir.at("file");
    struct Case {
        std::string value, message;
    };
    const Case cases[] = {
        {"", "--drive=: expected a drive letter, a colon and a directory"},
        {"c:", "--drive=c:: expected a drive letter, a colon and a directory"},
        {"c/tmp", "--drive=c/tmp: expected a drive letter, a colon and a directory"},
        {"1:/tmp", "--drive=1:/tmp: the drive must be a letter from A to Z"},
        {"[:/tmp", "--drive=[:/tmp: the drive must be a letter from A to Z"},
        {"d:" + missing, "--drive=d:" + missing + ": " + missing + ": no such directory"},
        {"d:" + file, "--drive=d:" + file + ": " + file + ": not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Seeded with recognisable values, so that a refusal that wrote even one field before
        // failing would show.
        DriveOption option{7, "untouched"};
        std::string message;
        EXPECT_FALSE(parseDriveOption(c.value, option, message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(option.drive, 7);
        EXPECT_EQ(option.directory, "untouched");
    }
}

TEST(DriveMap, EquipmentWordCountsMappedDrives) {
    struct Case {
        std::string_view letters;
        std::uint16_t word;
    };
    // Bit 0 says that there are drives, and bits 6 and 7 hold their number less one. "ACZ" is
    // three drives wherever their letters lie: 2 << 6 | 1 = 0x81. Two bits stop at four drives, so
    // six give 0xC1 as four do.
    constexpr Case cases[] = {
        {"", 0x0000},    {"A", 0x0001},    {"AB", 0x0041},
        {"ACZ", 0x0081}, {"ABCD", 0x00C1}, {"ABCDEF", 0x00C1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letters));
        DriveMap map;
        for (char letter : c.letters) map.map({static_cast<std::uint8_t>(letter - 'A'), "/"});
        EXPECT_EQ(map.equipmentWord(), c.word);
    }
}

TEST(DriveMap, SelectChangesTheDefaultOnlyToAMappedDrive) {
    DriveMap map;
    map.map({0, "/a"});
    map.map({3, "/d"});
    EXPECT_EQ(map.select(3), 4);  // D: is the highest letter in use
    EXPECT_EQ(map.defaultDrive(), 3);
    EXPECT_EQ(map.select(1), 4);  // B: is not mapped
    EXPECT_EQ(map.defaultDrive(), 3);
    EXPECT_EQ(map.select(200), 4);
    EXPECT_EQ(map.defaultDrive(), 3);
    EXPECT_EQ(map.resolve(0), 3);   // drive byte 0: the default
    EXPECT_EQ(map.resolve(1), 0);   // 1 = A
    EXPECT_EQ(map.resolve(2), -1);  // B: unmapped
    EXPECT_EQ(map.resolve(27), -1);
    EXPECT_EQ(map.resolve(255), -1);
}

}  // namespace
}  // namespace platform
