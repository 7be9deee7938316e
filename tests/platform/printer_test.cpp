#include "platform/printer.h"

#include <gtest/gtest.h>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(Printer, PrinterOutputReachesThePrinterGiven) {
    MemoryHost host;
    Platform platform(host, {});
    platform.printerOutput('x');  // no printer: dropped
    MemoryPrinter printer;
    platform.setPrinter(&printer);
    for (const char c : std::string_view("ab\r\n\f"))
        platform.printerOutput(static_cast<std::uint8_t>(c));
    EXPECT_EQ(printer.printed(), "ab\r\n\f");
    EXPECT_EQ(host.consoleText(), "");
}

TEST(Printer, FilePrinterAppendsAndWritesWhatIsHeldWhenClosed) {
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

TEST(Printer, FilePrinterThatCannotOpenSaysWhy) {
    testing_support::TempDir dir;
    std::string error;
    EXPECT_EQ(FilePrinter::open(dir.at("no/such/dir/prn"), error), nullptr);
    EXPECT_EQ(error.rfind("cannot open the printer '" + dir.at("no/such/dir/prn") + "': ", 0), 0u)
        << error;
}

}  // namespace
}  // namespace platform
