/*
 * Tests that FilePrinter adds to an existing file, writes out what it holds at a line feed and on
 * destruction, and explains a failed open in the error string.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(FilePrinter, AppendsAndWritesWhatIsHeldWhenClosed) {
    testing_support::TempDir dir;
    dir.write("prn.txt", "before\n");
    std::string error;
    {
        std::unique_ptr<FilePrinter> printer = FilePrinter::open(dir.at("prn.txt"), error);
        ASSERT_NE(printer, nullptr) << error;
        for (const char c : std::string_view("line\nrest"))
            printer->print(static_cast<std::uint8_t>(c));
        EXPECT_EQ(dir.read("prn.txt"), "before\nline\n");  // written at the LF
    }
    EXPECT_EQ(dir.read("prn.txt"), "before\nline\nrest");
}

TEST(FilePrinter, ThatCannotOpenSaysWhy) {
    testing_support::TempDir dir;
    std::string error;
    EXPECT_EQ(FilePrinter::open(dir.at("no/such/dir/prn"), error), nullptr);
    // Searching backwards from position 0 tests for a prefix only, since the reason after it comes
    // from the system.
    EXPECT_EQ(error.rfind("cannot open the printer '" + dir.at("no/such/dir/prn") + "': ", 0), 0u)
        << error;
}

}  // namespace
}  // namespace platform
