// The local commands: DELETE, DIRECTORY, SPACE, RUN and PUSH, each a
// top-level command and, with the same handler, a subcommand of LOCAL; and
// runProgram, which runs another program through the platform's EXEC.
// Under DOS 1 DIRECTORY lists the files itself, SPACE needs CHKDSK.COM on
// the default drive (and then runs the CHKDSK the platform provides in its
// place), and RUN and PUSH are refused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parser/command_line.h"
#include "parser/comnd.h"
#include "parser/keyword_table.h"
#include "platform/exec.h"
#include "platform/fcb.h"
#include "platform/platform.h"

namespace core {

struct StartupFacts;

// The text runProgram is given, with room for its CR.
inline constexpr std::size_t runTextCapacity = 200;
// The program part of that text, with its NUL: at most 19 characters.
inline constexpr std::size_t programNameCapacity = 20;
// Where DIRECTORY builds its command for the command interpreter.
inline constexpr std::size_t directoryTextCapacity = 80;

class LocalCommands {
  public:
    // `facts` are read when a command runs, so they may be filled in after
    // construction (at start-up). All four must outlive the object.
    LocalCommands(platform::Platform& platform, parser::CommandLine& line, parser::Comnd& comnd,
                  const StartupFacts& facts)
        : platform_(platform), line_(line), comnd_(comnd), facts_(facts) {}

    // The command handlers: each parses the rest of its line and reports
    // success, or failure when a field or the confirmation is wrong (the
    // loop then adds "?Not confirmed"). LOCAL reports success whatever the
    // subcommand reports; it fails only when its keyword fails (Control-C).
    [[nodiscard]] bool local();
    [[nodiscard]] bool deleteFiles();
    [[nodiscard]] bool directory();
    [[nodiscard]] bool space();
    [[nodiscard]] bool run();
    [[nodiscard]] bool push();

    // Runs the program named by the first word of `text` (up to its first
    // blank) with the rest, from that blank on, as its command tail. Reports
    // what went wrong with a message ("Unable to execute program", "Could
    // not free memory"); always succeeds. A text beyond runTextCapacity - 1
    // characters is cut there; a program name of programNameCapacity
    // characters or more cannot be held and is not run.
    bool runProgram(std::string_view text);
    // What PUSH does after its confirmation: runProgram with COMSPEC. For
    // the escape command of the terminal that pushes to DOS.
    bool runCommandInterpreter();

  private:
    [[nodiscard]] bool runSubcommand(std::uint16_t command);
    [[nodiscard]] std::optional<bool> reallyErase();
    [[nodiscard]] bool directoryDos1();
    void writeDirectoryLine();
    [[nodiscard]] bool spaceDos1();
    [[nodiscard]] bool refusedUnderDos1();
    [[nodiscard]] std::optional<platform::ProgramRef> findProgram(std::string_view name);
    [[nodiscard]] std::string_view pathValue() const;
    [[nodiscard]] std::string_view comspecValue() const;
    [[nodiscard]] bool dos1() const;

    platform::Platform& platform_;
    parser::CommandLine& line_;
    parser::Comnd& comnd_;
    const StartupFacts& facts_;
    platform::Fcb work_;  // the work control block of DELETE and DIRECTORY
    std::array<std::uint8_t, runTextCapacity> runText_{};
};

}  // namespace core
