/*
 * Checks how a program name is searched for: first as given, then built with each directory of a
 * DOS path in turn, until a file is found or the result is nullopt. The files lie in a temporary
 * directory that serves as drive A: of a memory host. The returned string is compared exactly, so
 * the tests also fix how directory and name are joined.
 */
#include "core/find_on_path.h"

#include <gtest/gtest.h>

#include "platform/memory_host.h"
#include "support/temp_dir.h"

namespace core {
namespace {

struct PathFixture {
    // Declared before platform because members are built in this order and platform's initializer
    // calls driveA.path().
    testing_support::TempDir driveA;
    platform::MemoryHost host;
    platform::Platform platform{host, {3, {}, driveA.path()}};
};

TEST(FindOnPath, GivenNameFirstThenEachPathDirectory) {
    PathFixture f;
    f.driveA.write("here.cmd", "");
    f.driveA.write("bin/tool.cmd", "");
    f.driveA.write("etc/tool.cmd", "");
    f.driveA.write("etc/only.cmd", "");
    struct Case {
        std::string_view path, name;
        std::optional<std::string> found;
    };
    // A separator is added only where the directory lacks one: "\etc\" gives "\etc\only.cmd", not
    // a doubled backslash. Slashes and letter case come back as they were written.
    const Case cases[] = {
        {"\\bin;\\etc", "here.cmd", "here.cmd"},
        {"\\bin;\\etc", "tool.cmd", "\\bin\\tool.cmd"},
        {"\\nowhere;\\etc\\", "only.cmd", "\\etc\\only.cmd"},
        {"/bin/", "TOOL.CMD", "/bin/TOOL.CMD"},
        {"\\bin", "missing.cmd", std::nullopt},
        {"", "here.cmd", "here.cmd"},
        {"", "tool.cmd", std::nullopt},
        {std::string_view("\\bin;") , "a:\\etc\\only.cmd", "a:\\etc\\only.cmd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::string(c.name));
        EXPECT_EQ(findOnPath(f.platform, c.path, c.name), c.found);
    }
}

TEST(FindOnPath, TooLongABuiltNameIsNotTried) {
    PathFixture f;
    const std::string deep(93, 'd');  // "\" + 93 + "\x.cmd" is 101 characters
    f.driveA.write(deep + "/x.cmd", "");
    EXPECT_EQ(findOnPath(f.platform, "\\" + deep, "x.cmd"), std::nullopt);
    const std::string fits(91, 'e');  // 99 characters
    f.driveA.write(fits + "/x.cmd", "");
    EXPECT_EQ(findOnPath(f.platform, "\\" + fits, "x.cmd"), "\\" + fits + "\\x.cmd");
}

}  // namespace
}  // namespace core
