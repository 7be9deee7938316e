// --list-lines: the serial devices found in a made-up /dev and /sys/class/tty.
#include "platform/line_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Machine {
    testing_support::TempDir root;
    std::string dev = root.at("dev");
    std::string sys = root.at("sys/class/tty");

    // A device node (a plain file stands in for it).
    void node(const std::string& name) const { root.write("dev/" + name, ""); }
    // A tty in /sys: with a device behind it or not, and its UART type if it tells one.
    void tty(const std::string& name, bool device, const char* type = nullptr) const {
        root.mkdir("sys/class/tty/" + name);
        if (device) root.mkdir("sys/class/tty/" + name + "/device");
        if (type) root.write("sys/class/tty/" + name + "/type", std::string(type) + "\n");
    }
    void byId(const std::string& name, const std::string& target) const {
        root.mkdir("dev/serial/by-id");
        fs::create_symlink(target, root.at("dev/serial/by-id/" + name));
    }
    std::vector<SerialDeviceName> found() const { return findSerialDevices(dev, sys); }
};

TEST(LineList, StableNamesFromByIdComeFirstWithTheDeviceTheyLeadTo) {
    Machine m;
    m.node("ttyUSB0");
    m.node("ttyACM0");
    m.tty("ttyS0", true, "4");  // not listed: the by-id names are what a user wants
    m.node("ttyS0");
    m.byId("usb-Maker_Model_B-if00-port0", "../../ttyUSB0");
    m.byId("usb-Maker_Model_A-if00", "../../ttyACM0");
    const std::vector<SerialDeviceName> found = m.found();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, m.dev + "/serial/by-id/usb-Maker_Model_A-if00");
    EXPECT_EQ(found[0].device, m.dev + "/ttyACM0");
    EXPECT_EQ(found[1].device, m.dev + "/ttyUSB0");
    EXPECT_EQ(serialDeviceListing(found),
              "Serial devices (give one as --com1=NAME or --com1=NAME:SPEED):\n"
              "  " + found[0].path + "  (" + found[0].device + ")\n"
              "  " + found[1].path + "  (" + found[1].device + ")\n");
}

TEST(LineList, ElseTheTtysWithASerialPortBehindThem) {
    Machine m;
    m.tty("ttyS0", true, "4");   // a 16550A
    m.tty("ttyS1", true, "0");   // a legacy port with no UART found
    m.tty("ttyUSB0", true);      // no type: a USB adapter
    m.tty("tty1", false);        // a virtual console
    m.tty("ttyACM0", true);      // no node in /dev
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "tty1"}) m.node(name);
    const std::vector<SerialDeviceName> found = m.found();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, m.dev + "/ttyS0");
    EXPECT_EQ(found[1].path, m.dev + "/ttyUSB0");
    EXPECT_EQ(serialDeviceListing(found),
              "Serial devices (give one as --com1=NAME or --com1=NAME:SPEED):\n"
              "  " + m.dev + "/ttyS0\n  " + m.dev + "/ttyUSB0\n");
}

TEST(LineList, NoneFoundIsSaidAndTheExecutableListsAndEnds) {
    Machine m;  // neither directory there at all
    EXPECT_TRUE(m.found().empty());
    EXPECT_EQ(serialDeviceListing({}),
              "No serial devices found. A USB serial adapter shows here once it is plugged in.\n");
    // The executable lists this machine's and ends at once.
    testing_support::TempDir dir;
    const testing_support::StreamRun run = testing_support::runStream(dir, "", "--list-lines");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with("Serial devices") || run.output.starts_with("No serial"))
        << run.output;
}

}  // namespace
}  // namespace platform
