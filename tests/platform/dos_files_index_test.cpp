#include "platform/dos_files_index.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Whether this system gives change notices; without them the index reads
// the directory at every look-up, which the tests of its readings skip.
bool noticesAvailable() {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Names spellingsOf(DirectoryIndex& index, const std::string& directory, std::string_view name) {
    Names found;
    EXPECT_TRUE(index.spellings(directory, name, found));
    return found;
}

// The look-ups made before the index watches: each reads the directory.
void passUnwatchedLookups(DirectoryIndex& index, const std::string& directory) {
    for (std::uint64_t i = 0; i < DirectoryIndex::unwatchedLookups; ++i)
        EXPECT_EQ(spellingsOf(index, directory, "none"), Names{});
    EXPECT_EQ(index.readings(), DirectoryIndex::unwatchedLookups);
}

// This process's inotify descriptors.
int notifyDescriptors() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string() == "anon_inode:inotify") ++n;
    }
    return n;
}

// A command that looks up a name or two sets up no watch, whose teardown
// at the process's end would wait for the kernel.
TEST(DirectoryIndex, TheFirstLookUpsSetUpNoWatch) {
    if (!noticesAvailable()) GTEST_SKIP() << "no inotify here";
    const TempDir dir;
    dir.write("a.txt", "x");
    const int before = notifyDescriptors();
    DirectoryIndex index;
    for (std::uint64_t i = 0; i < DirectoryIndex::unwatchedLookups; ++i)
        EXPECT_EQ(spellingsOf(index, dir.path(), "A.TXT"), Names{"a.txt"});
    EXPECT_EQ(notifyDescriptors(), before);
    EXPECT_EQ(spellingsOf(index, dir.path(), "A.TXT"), Names{"a.txt"});
    EXPECT_EQ(notifyDescriptors(), before + 1);
}

// The directory is read once; every change after that comes from the notices.
TEST(DirectoryIndex, ReadsADirectoryOnceAndFollowsItsChanges) {
    if (!noticesAvailable()) GTEST_SKIP() << "no inotify here";
    const TempDir dir;
    DirectoryIndex index;
    passUnwatchedLookups(index, dir.path());
    EXPECT_EQ(spellingsOf(index, dir.path(), "a.txt"), Names{});
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        dir.write(name, "x");
        ASSERT_EQ(spellingsOf(index, dir.path(), "F" + std::to_string(i) + ".TXT"), Names{name});
    }
    dir.write("A.txt", "x");
    dir.write("a.TXT", "x");
    EXPECT_EQ(spellingsOf(index, dir.path(), "a.txt"), (Names{"A.txt", "a.TXT"}));
    fs::rename(dir.at("a.TXT"), dir.at("b.txt"));
    fs::remove(dir.at("f7.txt"));
    EXPECT_EQ(spellingsOf(index, dir.path(), "A.TXT"), Names{"A.txt"});
    EXPECT_EQ(spellingsOf(index, dir.path(), "b.txt"), Names{"b.txt"});
    EXPECT_EQ(spellingsOf(index, dir.path(), "f7.txt"), Names{});
    EXPECT_EQ(index.readings(), DirectoryIndex::unwatchedLookups + 1);
}

TEST(DirectoryIndex, AChangeNoNoticeExplainsReadsTheDirectoryAgain) {
    if (!noticesAvailable()) GTEST_SKIP() << "no inotify here";
    const TempDir dir;
    DirectoryIndex index;
    passUnwatchedLookups(index, dir.path());
    EXPECT_EQ(spellingsOf(index, dir.path(), "a"), Names{});
    // A new modification time without a notice, as another machine's change
    // to a network file system shows.
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
    EXPECT_EQ(spellingsOf(index, dir.path(), "a"), Names{});
    EXPECT_EQ(index.readings(), DirectoryIndex::unwatchedLookups + 2);
}

TEST(DirectoryIndex, KeepsAFewDirectoriesApart) {
    const TempDir dir;
    DirectoryIndex index;
    for (int i = 0; i < 6; ++i) dir.write("d" + std::to_string(i) + "/same.txt", std::to_string(i));
    dir.write("d3/SAME.TXT", "x");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            const Names expected = i == 3 ? Names{"SAME.TXT", "same.txt"} : Names{"same.txt"};
            EXPECT_EQ(spellingsOf(index, dir.at("d" + std::to_string(i)), "same.txt"), expected);
        }
    }
    Names found{"left over"};
    EXPECT_FALSE(index.spellings(dir.at("missing"), "x", found));
    EXPECT_EQ(found, Names{});
}

}  // namespace
}  // namespace platform
