// Running a host program in the foreground, as DOS EXEC ran a program: the
// terminal is handed to it and the caller waits until it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

// What EXEC reports.
enum class ExecResult : std::uint8_t {
    ran,       // the program ran and has ended, whatever its exit status
    noMemory,  // no room for another process (fork failed with ENOMEM or EAGAIN)
    failed,    // it could not be started (no such file, not executable, ...)
};

struct HostCommand {
    std::string path;                    // the file to run, as execve takes it
    std::vector<std::string> arguments;  // argv, argv[0] included
    std::string workingDirectory;        // the program's current directory
};

// Whether `path` names a regular file this process may execute.
[[nodiscard]] bool isExecutableFile(const std::string& path);

// Hands the terminal to `command` (host.suspend()), starts it, waits until
// it has ended and takes the terminal back (host.resume()). The program gets
// this process's environment, standard output and error, an empty signal
// mask, SIGPIPE and SIGXFSZ at their default and SIGINT and SIGQUIT at their default
// unless this process found them ignored; its
// standard input is this process's when suspend() gave a terminal, and
// /dev/null otherwise, so that it cannot take input meant for this program.
// From before the handover until the terminal is back, this process ignores
// SIGINT and SIGQUIT, which the terminal in its normal mode sends to it as
// well (a Control-C meant for the program does not end this one); the
// actions found are put back. Returns ran once the program has ended,
// noMemory or failed (see ExecResult) when it did not start; the terminal
// is taken back all the same.
[[nodiscard]] ExecResult runForeground(const HostCommand& command, Host& host);

}  // namespace platform
