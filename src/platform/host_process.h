// Running a host program in the foreground, as DOS EXEC ran a program: the
// caller waits until it has ended. The terminal itself is the Host's
// business (suspend and resume); this module only starts and waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // True: the program gets this process's standard input (the terminal);
    // false: /dev/null, so that it cannot take input meant for this program.
    bool inheritInput = false;
};

// Whether `path` names a regular file this process may execute.
[[nodiscard]] bool isExecutableFile(const std::string& path);

// Starts `command` and waits until it has ended. The program gets this
// process's environment, standard output and error, an empty signal mask,
// SIGPIPE at its default and SIGINT and SIGQUIT as they were. While it runs
// this process ignores SIGINT and SIGQUIT, which the terminal sends to both
// (a Control-C meant for the program does not end this one); the handlers
// are put back before the call returns. Returns ran once the program has
// ended, noMemory or failed (see ExecResult) when it did not start; nothing
// of this process is changed then.
[[nodiscard]] ExecResult runForeground(const HostCommand& command);

}  // namespace platform
