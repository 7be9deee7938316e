/*
 * Reads the arguments in two passes over one index: options up to the first argument that is not
 * one, then the rest joined into the command tail. Values are checked as they are met, except
 * those of --drive, which are only collected. Checks that need the whole picture, the two ports
 * together and the length of the tail, come after both passes. A failure at any point returns at
 * once with a fresh result, so the caller gets either a full set of options or an error text.
 */
#include "platform/options.h"

#include <charconv>

#include "platform/line_spec.h"

namespace platform {
namespace {

constexpr int lowestDosVersion = 1;
constexpr int highestDosVersion = 9;

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The argument must already be known to start with the option: "--com1=stdio" gives "stdio", and
// "--com1=" gives an empty value.
std::string_view valueOf(std::string_view argument, std::string_view option) {
    return argument.substr(option.size());
}

bool readDosVersion(std::string_view value, ProgramOptions& options) {
    int version = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), version);
    // The number must fill the whole value: "3" passes, while "3.3" stops at the point and fails,
    // as do an empty value, a leading blank and a plus sign.
    if (error != std::errc{} || end != value.data() + value.size()) return false;
    // Checked before the assignment, so a refused value such as 12 leaves the options untouched.
    if (version < lowestDosVersion || version > highestDosVersion) return false;
    options.dosVersion = version;
    return true;
}

// The line a serial port is joined to; it is opened at start-up.
bool readLine(std::string_view value, std::string& line) {
    // The parsed form serves only as a check here; the option keeps the text itself.
    if (!parseLineSpec(value)) return false;
    line = value;
    return true;
}

// Built from a new result, so ok stays false and the options read so far are not handed back.
OptionsResult failure(std::string message) {
    OptionsResult result;
    result.error = std::move(message);
    return result;
}

}  // namespace

OptionsResult parseOptions(std::span<const std::string_view> arguments) {
    OptionsResult result;
    ProgramOptions& options = result.options;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        // Stepping past "--" keeps it out of the command tail and lets the tail start with a word
        // that begins with "-".
        if (a == "--") {
            ++i;
            break;
        }
        // An empty argument ends the options as well, while a single "-" counts as an option and
        // is refused as unknown.
        if (!startsWith(a, "-")) break;
        bool good = true;
        // Reading goes on after --help or --version, so a bad option further on still gives a
        // failure. When --com1, --com2 or --dos-version is repeated, the last value stands.
        if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--version") options.version = true;
        else if (a == "--list-lines") options.listLines = true;
        else if (a == "--pace") options.pace = true;
        else if (startsWith(a, "--drive=")) options.driveValues.emplace_back(valueOf(a, "--drive="));
        else if (startsWith(a, "--com1=")) good = readLine(valueOf(a, "--com1="), options.com1);
        else if (startsWith(a, "--com2=")) good = readLine(valueOf(a, "--com2="), options.com2);
        else if (startsWith(a, "--dos-version=")) good = readDosVersion(valueOf(a, "--dos-version="), options);
        else return failure("unknown option '" + std::string(a) + "' (try --help)");
        if (!good) return failure("bad value in '" + std::string(a) + "' (try --help)");
    }
    for (; i < arguments.size(); ++i) {
        // The blank goes in only once the tail has text: "set", "baud", "9600" become "set baud
        // 9600".
        if (!options.commandTail.empty()) options.commandTail += ' ';
        options.commandTail += arguments[i];
    }
    // Tested after the loop so that the order of the two options does not matter; one standard
    // input and output cannot serve two ports.
    if (options.com1 == "stdio" && options.com2 == "stdio")
        return failure("--com1 and --com2 cannot both be stdio (try --help)");
    // The joining blanks count too: a tail of 249 characters passes and one of 250 is refused.
    if (options.commandTail.size() > commandTailCapacity)
        return failure("the commands given as arguments are longer than " +
                       std::to_string(commandTailCapacity) + " characters");
    result.ok = true;
    return result;
}

// The view is of a string literal, so it stays valid for the whole run.
std::string_view usageText() {
    return "Usage: tolvex [OPTION]... [COMMAND[,COMMAND]...]\n"
           "A communications program: a command interpreter, a VT102 terminal session\n"
           "and file transfer over a serial line.\n"
           "\n"
           "Commands given after the options run first, separated by commas, then the\n"
           "program ends as EXIT does.\n"
           "\n"
           "  --com1=LINE          the line joined to COM1; LINE is one of:\n"
           "                         none          no serial port (the default)\n"
           "                         /dev/ttyUSB0  a serial device (any path starting\n"
           "                                       with /), locked in /var/lock\n"
           "                         /dev/ttyUSB0:115200\n"
           "                                       the same, set to that speed at start\n"
           "                         exec:COMMAND  COMMAND run by /bin/sh on a new\n"
           "                                       pseudo-terminal\n"
           "                         tcp:HOST:PORT a TCP connection\n"
           "                         stdio         standard input and output, for\n"
           "                                       running on the far side of a line;\n"
           "                                       the program shows nothing and reads\n"
           "                                       no keys then\n"
           "  --com2=LINE          the line joined to COM2, as for --com1\n"
           "  --list-lines         list the serial devices of this machine and exit\n"
           "  --drive=X:DIR        map drive letter X to directory DIR (A: is the current\n"
           "                       directory unless mapped)\n"
           "  --pace               send on exec:, tcp:, stdio and pseudo-terminal lines no\n"
           "                       faster than SET BAUD says (10 bits a byte), as a real\n"
           "                       serial line would\n"
           "  --dos-version=N      the DOS major version reported to the program (1-9,\n"
           "                       default 3; 1 selects the DOS 1 ways)\n"
           "  --help               show this text and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "SET BAUD takes 50 to 921600 on a serial device. The init file MSTOLVEX.INI\n"
           "is read from the current directory, then PATH, then\n"
           "$XDG_CONFIG_HOME/tolvex (~/.config/tolvex). Exit status: 0, 1 when the\n"
           "terminal cannot be set up, 2 for a bad option, 130 when Control-C ended\n"
           "the program under SET DEBUG ON. See tolvex(1).\n";
}

}  // namespace platform
