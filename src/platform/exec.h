// EXEC (DOS function 4Bh) on this machine: what the name of a program to
// run stands for, and running it in the foreground.
//
// Names map onto the host so that the commands work as a user expects there:
// - "command.com" (the default COMSPEC) and "chkdsk.com", recognised by the
//   last component of the name without regard to case, are provided here.
//   The command interpreter given "/c dir ARGUMENTS" lists a directory
//   (listDirectory); given "/c TEXT" it has the user's shell ($SHELL, else
//   /bin/sh) run TEXT with -c; given anything else it starts that shell for
//   the user and returns when the user leaves it. CHKDSK reports the space
//   of the drive its first FCB names (checkDisk).
// - A name the DOS search found on a drive is the host file behind it.
// - Any other name is a host program: an absolute host path as it is, or a
//   name without "/" along the environment's PATH.
// A host program gets as its arguments the name as given (argv[0]) and the
// command tail split at blanks and TABs (splitCommandTail): no shell sees
// the user's text. It runs in the default drive's current directory, with
// the terminal handed to it (Host::suspend) until it ends; in a terminal, the
// output of a program that prints and ends stays until the user presses Enter
// (HostCommand::pauseAfter), an interactive shell's needs no pause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fcb.h"
#include "platform/host_process.h"

namespace platform {

class Platform;

enum class ProgramKind : std::uint8_t {
    commandInterpreter,  // COMMAND.COM, provided here
    chkdsk,              // CHKDSK.COM, provided here
    hostFile,            // a program of the host
};

// A program found to run.
struct ProgramRef {
    ProgramKind kind = ProgramKind::hostFile;
    std::string hostPath;  // hostFile: the file to run
};

// The EXEC parameter block as this machine uses it. The environment is not
// in it: a host program gets this process's own.
struct ExecParameters {
    std::string_view programName;  // as the user gave it: argv[0] of a host program
    std::string_view commandTail;  // the tail's text, from the blank after the name; no CR
    Fcb firstFcb;                  // filled from the tail by 29h
    Fcb secondFcb;
};

// The words of a command tail as a host program gets them: split at blanks
// and TABs, empty ones dropped, nothing else done to them.
[[nodiscard]] std::vector<std::string> splitCommandTail(std::string_view tail);

class ProgramRunner {
  public:
    // `environment` is the one the platform was given (NAME=value, PATH with
    // ";"); SHELL and PATH are looked up in it. Both must outlive the runner.
    ProgramRunner(Platform& platform, const std::vector<std::string>& environment)
        : platform_(platform), environment_(environment) {}

    // The provided program `name` stands for, judged by its last component
    // (after the last "\", "/" or ":"): "command.com" or "chkdsk.com" in any
    // case. nullopt for every other name.
    [[nodiscard]] std::optional<ProgramRef> providedProgram(std::string_view name) const;
    // The host file of a DOS name that names a file or directory of a drive
    // (as 43h finds it; see DosFiles::hostPath). nullopt when it names nothing.
    [[nodiscard]] std::optional<ProgramRef> programOnDrive(std::string_view dosName) const;
    // A host program named as on the host: an absolute path ("/...") that
    // is an executable regular file; or, for a name without "/", the first
    // directory of PATH holding an executable regular file of that name.
    // nullopt otherwise, and for names that hold "\" or ":" (DOS names).
    [[nodiscard]] std::optional<ProgramRef> programOnHostPath(std::string_view name) const;

    // 4Bh load and execute: runs `program` and returns once it has ended.
    // failed when a host file is no executable regular file or cannot be
    // started, or the default drive's directory is gone; noMemory when no
    // process can be made. The terminal is handed over only to host
    // programs, and only once they are about to start.
    [[nodiscard]] ExecResult execute(const ProgramRef& program, const ExecParameters& parameters);

  private:
    ExecResult runCommandInterpreter(std::string_view tail);
    ExecResult runShell(std::vector<std::string> arguments, bool pauseAfter);
    ExecResult runOnHost(HostCommand command);
    [[nodiscard]] std::string_view environmentValue(std::string_view name) const;

    Platform& platform_;
    const std::vector<std::string>& environment_;
};

}  // namespace platform
