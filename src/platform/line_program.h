// A host program run with its standard input and output on a serial line
// (XFER: sz, rz and the like on the line in place of this program), its
// standard error read back by this program to be shown on its screen.
//
// The program leads a process group of its own, so that stopping it reaches
// whatever it started, and the user's terminal stays this program's: keys
// typed meanwhile are this program's to look at (Control-C stops it).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_process.h"
#include "platform/line_device.h"

namespace platform {

// How long a stopped program has after SIGTERM before SIGKILL.
inline constexpr int stopGraceMs = 1000;

// How a program ended.
struct ProgramEnd {
    int exitStatus = 0;  // when it exited
    int signal = 0;      // the signal that ended it, or 0
};

class LineProgram {
  public:
    // Starts `command` in its working directory with `line.input` as its
    // standard input, `line.output` as its standard output and a pipe to this
    // object as its standard error. Null, with `error` set (the reason, as
    // strerror gives it), when it cannot be started: it then never ran.
    static std::unique_ptr<LineProgram> start(const HostCommand& command, LineDescriptors line,
                                              std::string& error);
    // Stops a program that still runs (as stop(), and SIGKILL after the
    // grace) and waits for it.
    ~LineProgram();
    LineProgram(const LineProgram&) = delete;
    LineProgram& operator=(const LineProgram&) = delete;

    // Waits up to `timeoutMs` for what the program writes on its standard
    // error and gives it (empty when nothing came).
    [[nodiscard]] std::string waitForErrorOutput(int timeoutMs);
    // Whether the program has ended; once it has, end() tells how. A stopped
    // program still there after stopGraceMs is killed here.
    [[nodiscard]] bool ended();
    [[nodiscard]] ProgramEnd end() const { return end_; }
    // Asks the program (its whole process group) to end: SIGTERM.
    void stop();

  private:
    LineProgram(pid_t pid, int errorFd) : pid_(pid), errorFd_(errorFd) {}
    void noteStatus(int status);

    pid_t pid_;
    int errorFd_;
    bool reaped_ = false;
    std::optional<std::uint64_t> stoppedAtMs_;
    ProgramEnd end_;
};

}  // namespace platform
