#include "core/take_stack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/memory_host.h"
#include "support/temp_dir.h"

namespace core {
namespace {

struct StackFixture {
    testing_support::TempDir driveA;
    platform::MemoryHost host;
    platform::Platform platform{host, {3, {}, driveA.path()}};
    TakeStack stack{platform};

    // Everything the stack gives until it is empty.
    std::string drain() {
        std::string given;
        while (stack.takeLevel() != 0) given += static_cast<char>(stack.readTakeChar(false));
        return given;
    }
};

TEST(TakeStack, AFileCutShortAfterItsOpenEndsWhereItsDataEnds) {
    // The size found at the open promises 300 characters; the file then
    // shrinks to 200. The unread part must not repeat the block before it.
    StackFixture f;
    const std::string content = std::string(127, 'a') + "\r" + std::string(172, 'b');
    f.driveA.write("cut.tak", content);
    std::uint16_t handle = 0;
    ASSERT_TRUE(f.platform.files().handleOpen("cut.tak", platform::accessRead, handle));
    ASSERT_TRUE(f.stack.pushHandleFile(handle));
    std::filesystem::resize_file(f.driveA.at("cut.tak"), 200);
    EXPECT_EQ(f.drain(), content.substr(0, 200) + "\r");
    std::size_t count = 0;
    std::array<std::uint8_t, 1> byte{};
    EXPECT_FALSE(f.platform.files().handleRead(handle, byte, count));  // closed by the pop
}

TEST(TakeStack, ATextFrameAndAFileFrameAboveIt) {
    StackFixture f;
    f.driveA.write("top.tak", "b\r");
    ASSERT_TRUE(f.stack.pushText("a"));
    std::uint16_t handle = 0;
    ASSERT_TRUE(f.platform.files().handleOpen("top.tak", platform::accessRead, handle));
    ASSERT_TRUE(f.stack.pushHandleFile(handle));
    EXPECT_EQ(f.drain(), "b\r\ra\r");
}

TEST(TakeStack, RefusesASixthFrame) {
    StackFixture f;
    for (std::size_t i = 0; i < takeStackDepth; ++i) ASSERT_TRUE(f.stack.pushText("x"));
    f.driveA.write("one.tak", "x");
    std::uint16_t handle = 0;
    ASSERT_TRUE(f.platform.files().handleOpen("one.tak", platform::accessRead, handle));
    EXPECT_FALSE(f.stack.pushHandleFile(handle));
    EXPECT_FALSE(f.stack.pushText("x"));
    EXPECT_EQ(f.stack.takeLevel(), takeStackDepth);
    EXPECT_TRUE(f.platform.files().handleClose(handle));  // left open for the caller
}

}  // namespace
}  // namespace core
