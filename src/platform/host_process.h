// Running a host program in the foreground, as DOS EXEC ran a program: the
// terminal is handed to it and the caller waits until it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    // A program that prints and ends (RUN's, a shell given a command): in a
    // terminal, its output is left on the screen until the user presses
    // Enter, since taking the terminal back redraws the program's own screen
    // over it. An interactive shell (PUSH) is left by the user and needs none.
    bool pauseAfter = false;
};

// What the pause after such a program shows.
inline constexpr std::string_view returnPrompt = "[Press Enter to return to Tolvex-MS]";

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
// actions found are put back. With pauseAfter, once the program has ended
// in a terminal, returnPrompt is shown and a line is read from the terminal
// (in its normal mode) before it is taken back. Returns ran once the program has ended,
// noMemory or failed (see ExecResult) when it did not start; the terminal
// is taken back all the same.
[[nodiscard]] ExecResult runForeground(const HostCommand& command, Host& host);

}  // namespace platform
