// What --com1= and --com2= name: the line a COM port is joined to.
//   none          no UART on the port
//   /PATH         a serial device (a terminal device such as /dev/ttyUSB0)
//   /PATH:SPEED   the same, set to SPEED bits per second at start (115200)
//   exec:COMMAND  COMMAND run by /bin/sh -c on a new pseudo-terminal
//   tcp:HOST:PORT a TCP connection (HOST may be [v6-address])
//   stdio         the program's own standard input and output
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class LineKind : std::uint8_t { none, device, exec, tcp, stdio };

struct LineSpec {
    LineKind kind = LineKind::none;
    std::string path;             // device
    std::optional<double> speed;  // device: the speed to set at start
    std::string command;          // exec
    std::string host;             // tcp, without brackets
    std::string port;             // tcp, 1-65535 in decimal
};

// The line `text` names; nullopt when it names none (an empty command, a
// TCP address without host or with a port that is no number from 1 to 65535,
// any other form). A device path's last ":" begins a speed only when a
// serial device's speed follows it, so that paths with colons of their own
// (/dev/serial/by-path/...:1.0-port0) stay whole.
[[nodiscard]] std::optional<LineSpec> parseLineSpec(std::string_view text);

}  // namespace platform
