#include "core/xfer_command.h"

#include <signal.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/exec.h"
#include "platform/line_program.h"
#include "platform/serial_bus.h"

namespace core {
namespace {

constexpr std::string_view help = " Program to run on the line, and its arguments ";
constexpr std::uint8_t controlCKey = 0x03;
// How often keys are looked at while the program runs: what it writes on
// its standard error is shown as it comes.
constexpr int keyLookMs = 50;

// What the program writes on its standard error, from a line of its own
// on, line ends as the console wants them.
class ErrorOutput {
  public:
    explicit ErrorOutput(platform::Platform& platform) : platform_(platform) {}
    void show(std::string_view text) {
        if (text.empty()) return;
        if (!shown_) platform_.displayString("\r\n");
        shown_ = true;
        for (const char c : text) {
            if (c == '\n') platform_.displayChar('\r');
            platform_.displayChar(static_cast<std::uint8_t>(c));
        }
        atLineStart_ = text.back() == '\n';
    }
    // A message after it: on a new line, which the output may have begun.
    void message(std::string_view text) {
        if (atLineStart_ && text.starts_with("\r\n")) text.remove_prefix(2);
        platform_.displayString(text);
    }

  private:
    platform::Platform& platform_;
    bool shown_ = false;
    bool atLineStart_ = false;
};

// True when a Control-C was typed; the other keys are dropped.
bool controlCTyped(platform::Host& host) {
    bool typed = false;
    while (const std::optional<platform::KeyEvent> key = host.takeKey())
        if (key->ch == controlCKey) typed = true;
    return typed;
}

enum class Stop : std::uint8_t { no, controlC, programEnding };

// Runs `program` on the line until it ends; whether and why it was stopped.
Stop runToItsEnd(platform::Platform& platform, platform::LineProgram& program, ErrorOutput& output) {
    platform::Host& host = platform.host();
    Stop stop = Stop::no;
    while (!program.ended()) {
        host.present(platform.screen());
        output.show(program.waitForErrorOutput(keyLookMs));
        if (stop == Stop::no) {
            if (controlCTyped(host)) stop = Stop::controlC;
            else if (host.endRequested()) stop = Stop::programEnding;  // a signal ends this program
            if (stop != Stop::no) program.stop();
        }
    }
    output.show(program.waitForErrorOutput(0));  // the last it wrote
    return stop;
}

std::string outcomeMessage(std::string_view name, Stop stop, platform::ProgramEnd end) {
    const std::string program(name);
    if (stop == Stop::controlC) return "\r\n?" + program + " stopped by Control-C";
    if (stop == Stop::programEnding) return "\r\n?" + program + " stopped: Tolvex-MS is ending";
    if (end.signal != 0)
        return "\r\n?" + program + " ended by signal " + std::to_string(end.signal) + " (" +
               strsignal(end.signal) + ")";
    if (end.exitStatus != 0)
        return "\r\n?" + program + " ended with exit status " + std::to_string(end.exitStatus);
    return {};
}

}  // namespace

bool xferCommand(platform::Platform& platform, parser::Comnd& comnd, platform::SerialDriver& serial,
                 std::uint8_t portNumber) {
    std::array<std::uint8_t, parser::lineCapacity> text{};
    const std::optional<std::size_t> length = comnd.text(text, help);
    if (!length) return false;
    std::vector<std::string> words = platform::splitCommandTail(
        std::string_view(reinterpret_cast<const char*>(text.data()), *length));
    if (words.empty()) {
        platform.displayString("\r\n?XFER needs a program to run, as in: XFER sz -b FILE");
        return true;
    }
    const std::string& name = words.front();
    const std::optional<platform::ProgramRef> found = platform.programs().programOnHostPath(name);
    platform::HostCommand command;
    if (!found) {
        platform.displayString("\r\n?Program not found: " + name);
        return true;
    }
    command.path = found->hostPath;
    command.arguments = std::move(words);
    if (!platform.files().hostDirectory(0, command.workingDirectory)) {
        platform.displayString("\r\n?The current directory is gone");
        return true;
    }

    // What arrived before belongs to no one now: the program starts afresh.
    serial.portFlushInput();
    const std::optional<platform::LineDescriptors> line = serial.portHandOver();
    if (!line) {
        platform.displayString("\r\n" + platform::noLineNotice(portNumber == 1 ? 1 : 2) +
                               " to hand to a program");
        return true;
    }
    std::string error;
    std::string message;
    ErrorOutput output(platform);
    if (std::unique_ptr<platform::LineProgram> program =
            platform::LineProgram::start(command, *line, error)) {
        const Stop stop = runToItsEnd(platform, *program, output);
        message = outcomeMessage(command.arguments.front(), stop, program->end());
    } else {
        message = "\r\n?Cannot run " + command.arguments.front() + ": " + error;
    }
    serial.portTakeBack();
    output.message(message);
    return true;
}

}  // namespace core
