// The program's own command-line options, which set up the platform, and the
// command tail that follows them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramOptions {
    // The values of --drive=X:DIR in the order given, checked when the drives
    // are mapped (parseDriveOption); a later one for a letter wins.
    std::vector<std::string> driveValues;
    std::string com1 = "none";
    std::string com2 = "none";
    int dosVersion = 3;
    // --pace: lines other than a real serial device send no faster than SET BAUD says.
    bool pace = false;
    bool help = false;
    bool version = false;
    bool listLines = false;  // --list-lines: list the serial devices and exit
    // From the first argument that is not an option on, the arguments joined with blanks.
    std::string commandTail;
};

struct OptionsResult {
    bool ok = false;
    std::string error;  // one line naming the option, when not ok
    ProgramOptions options;
};

// The longest command tail: it must fit one command-file frame with the
// "exit" that follows it.
inline constexpr std::size_t commandTailCapacity = 249;

// Reads the arguments after the program name.
[[nodiscard]] OptionsResult parseOptions(std::span<const std::string_view> arguments);

// The text --help prints.
[[nodiscard]] std::string_view usageText();

}  // namespace platform
