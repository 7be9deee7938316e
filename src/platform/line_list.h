// The serial devices of the machine, for --list-lines: what a user can give
// to --com1 and --com2.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SerialDeviceName {
    std::string path;    // the name to give to --com1 (a stable by-id name where there is one)
    std::string device;  // the device node it leads to (/dev/ttyUSB0)
};

// The serial devices under `devDirectory`: the links in serial/by-id where
// that directory has any (USB and other adapters, named by maker, model and
// serial number, so that the name stays when the adapter moves), else the
// tty devices `sysTtyDirectory` (/sys/class/tty) shows with a device behind
// them, leaving out ports whose UART type is 0 (none found). Sorted by name.
[[nodiscard]] std::vector<SerialDeviceName> findSerialDevices(
    const std::string& devDirectory = "/dev", const std::string& sysTtyDirectory = "/sys/class/tty");

// What --list-lines prints for `devices`.
[[nodiscard]] std::string serialDeviceListing(const std::vector<SerialDeviceName>& devices);

}  // namespace platform
