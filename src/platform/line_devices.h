// The line devices over descriptors: a serial device, a program on a
// pseudo-terminal, a TCP connection, standard input and output.
//
// None has a thread: the line's descriptor is watched by the host's one
// poll while the receive handler has room, and read there, once per wake-up,
// no more than that room (LineDevice::receiveReady). What the program has no
// room for, or receives while its port is stopped, stays in the kernel,
// which holds back the far side (a pseudo-terminal's writer, the TCP peer,
// the writer of a pipe; a serial device's buffer, up to its size). So a
// burst costs one wake-up and one read, and an idle line none. While the
// main line is busy elsewhere (drawing, writing a file, waiting out a break)
// what arrives waits in the kernel; waits for the transmitter and for the
// host's XON read the lines meanwhile (PcSerialHardware::pause). End of file
// and read errors (EIO from a pseudo-terminal whose program ended, a reset
// connection) are the line's hang-up, reported once; so is a write that
// finds the line gone.
//
// A pseudo-terminal's master and a socket are written without blocking: a
// full one makes the transmitter busy instead of stopping the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/line_device.h"
#include "platform/line_spec.h"
#include "platform/serial_tty.h"

namespace platform {

struct LineOptions {
    // Where a serial device's lock file goes.
    std::string lockDirectory = std::string(defaultLockDirectory);
};

struct OpenedLine {
    std::unique_ptr<LineDevice> device;  // null for none, or when the line could not be opened
    // Why not, one line ("?Cannot open ..."), when it could not; with a
    // device, what did not go as asked (a start speed the device refused).
    std::string message;
};

// Opens the line `spec` names:
// - device: the serial device (TtyLine::open) at the speed the spec gives,
//   if any; its speed from then on the UART's;
// - exec: COMMAND run by /bin/sh -c on a new pseudo-terminal (raw), as the
//   leader of a session of its own with the terminal as its controlling
//   terminal; the line is the terminal's master side. When the device is
//   destroyed the program gets SIGHUP and is waited for until it ends
//   (SIGKILL after a second);
// - tcp: a connection to HOST:PORT, with TCP_NODELAY;
// - stdio: standard input and output, made raw when they are a terminal;
// - none: no device and no message.
[[nodiscard]] OpenedLine openLine(const LineSpec& spec, const LineOptions& options = {});

}  // namespace platform
