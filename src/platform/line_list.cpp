/*
 * Finds serial ports by reading directories and links, without opening a port, and turns the
 * result into text for the user. The two sources are never mixed: the sysfs scan runs only when
 * the by-id links yield nothing. Both fill the same name and node pairs, and a directory that
 * cannot be opened counts as empty.
 */
#include "platform/line_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<SerialDeviceName> byId(const fs::path& dev) {
    std::vector<SerialDeviceName> found;
    std::error_code error;
    // The error code keeps a missing directory from throwing; the loop then runs zero times.
    for (const fs::directory_entry& entry : fs::directory_iterator(dev / "serial" / "by-id", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (linkError) continue;
        // A relative target starts from the link's own directory: /dev/serial/by-id with
        // ../../ttyUSB0 becomes /dev/ttyUSB0. This is text work only, so a dangling link is still
        // listed.
        const fs::path device = (entry.path().parent_path() / target).lexically_normal();
        found.push_back({entry.path().string(), device.string()});
    }
    return found;
}

// Whether the tty in `sysEntry` is a serial port that is there: it has a
// device behind it, and a UART type other than 0 where it tells one.
bool isSerialPort(const fs::path& sysEntry) {
    std::error_code error;
    if (!fs::exists(sysEntry / "device", error)) return false;  // virtual consoles, ptmx
    std::ifstream type(sysEntry / "type");
    std::string value;
    // A missing or empty type file fails the extraction and counts as a port.
    return !(type >> value) || value != "0";
}

std::vector<SerialDeviceName> fromSys(const fs::path& dev, const fs::path& sysTty) {
    std::vector<SerialDeviceName> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysTty, error)) {
        const fs::path node = dev / entry.path().filename();
        std::error_code nodeError;
        if (!isSerialPort(entry.path()) || !fs::exists(node, nodeError)) continue;
        // Equal fields make serialDeviceListing leave out the parenthesis.
        found.push_back({node.string(), node.string()});
    }
    return found;
}

}  // namespace

std::vector<SerialDeviceName> findSerialDevices(const std::string& devDirectory,
                                                const std::string& sysTtyDirectory) {
    std::vector<SerialDeviceName> found = byId(devDirectory);
    if (found.empty()) found = fromSys(devDirectory, sysTtyDirectory);
    // Directory order is unspecified, so sorting keeps the listing steady between runs.
    std::sort(found.begin(), found.end(),
              [](const SerialDeviceName& a, const SerialDeviceName& b) { return a.path < b.path; });
    return found;
}

std::string serialDeviceListing(const std::vector<SerialDeviceName>& devices) {
    if (devices.empty())
        return "No serial devices found. A USB serial adapter shows here once it is plugged in.\n";
    std::string text = "Serial devices (give one as --com1=NAME or --com1=NAME:SPEED):\n";
    for (const SerialDeviceName& d : devices) {
        text += "  " + d.path;
        if (d.device != d.path) text += "  (" + d.device + ")";
        text += '\n';
    }
    return text;
}

}  // namespace platform
