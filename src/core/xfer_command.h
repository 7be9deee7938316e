// XFER PROGRAM [ARGUMENTS]: a host program run on the current port's line
// in this program's place, for file transfer protocols of other programs
// (sz and rz for ZMODEM, YMODEM and XMODEM, or any other). Its standard
// input and output are the line, handed to it whole: nothing is read into
// the ring while it runs, and what the ring held before is dropped, so that
// the program sees everything the far side sends from its start on. Its
// standard error is shown on the screen. The prompt comes back when it has
// ended, with its exit status when that is not 0. Control-C stops it (its
// process group gets SIGTERM, then SIGKILL), and so does a signal that ends
// this program; other keys typed meanwhile are dropped.
#pragma once

#include "parser/comnd.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"

namespace core {

// The handler: reads the rest of the line (the program's name and its
// arguments, split at blanks as RUN splits them; no shell sees them), runs
// the program in the default drive's current directory, and reports success
// (every outcome has its message), or failure when the line's text fails
// to parse. `portNumber` (1 COM1, 0 COM2) names the port in messages.
[[nodiscard]] bool xferCommand(platform::Platform& platform, parser::Comnd& comnd,
                               platform::SerialDriver& serial, std::uint8_t portNumber);

}  // namespace core
