// tolvex: the platform's options become a Platform over the user's terminal
// (or standard input and output in stream mode), and the Program runs on it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "platform/drive_map.h"
#include "platform/host_environment.h"
#include "platform/line_devices.h"
#include "platform/line_list.h"
#include "platform/line_spec.h"
#include "platform/linux_host.h"
#include "platform/options.h"
#include "platform/paced_line.h"
#include "platform/platform.h"

namespace {

constexpr int usageError = 2;
constexpr int setupError = 1;

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "tolvex: %s\n", message.c_str());
    return status;
}

// A real serial device has its pace already; every other line can be given one.
bool pacedKind(const platform::LineSpec& spec) {
    return spec.kind != platform::LineKind::device || spec.path.starts_with("/dev/pts/");
}

// Joins COM1 and COM2 to the lines the options name. A line that cannot be
// opened leaves its port without a UART; the driver shows why at start-up,
// and what did not go as asked with a line that opened.
void openLines(platform::Platform& platform, const platform::ProgramOptions& options) {
    const std::string* specs[] = {&options.com1, &options.com2};
    for (int com = 1; com <= 2; ++com) {
        const std::optional<platform::LineSpec> spec = platform::parseLineSpec(*specs[com - 1]);
        if (!spec) continue;  // checked with the options
        platform::OpenedLine line = platform::openLine(*spec);
        if (line.device && options.pace && pacedKind(*spec))
            line.device = std::make_unique<platform::PacedLine>(std::move(line.device));
        if (line.device) platform.serialHardware().attach(com, std::move(line.device));
        if (!line.message.empty()) platform.serialHardware().noteUnavailable(com, line.message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const platform::OptionsResult parsed = platform::parseOptions(arguments);
    if (!parsed.ok) return fail(usageError, parsed.error);
    const platform::ProgramOptions& options = parsed.options;
    if (options.help) {
        std::fputs(std::string(platform::usageText()).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("Tolvex-MS " TOLVEX_VERSION);
        return 0;
    }
    if (options.listLines) {
        std::fputs(platform::serialDeviceListing(platform::findSerialDevices()).c_str(), stdout);
        return 0;
    }

    std::vector<platform::DriveOption> drives;
    for (const std::string& value : options.driveValues) {
        platform::DriveOption drive;
        std::string message;
        if (!platform::parseDriveOption(value, drive, message)) return fail(usageError, message);
        drives.push_back(drive);
    }

    std::string error;
    // With standard input and output as the serial line, nothing else may
    // read or write them: the console is silent and no key ever comes.
    const bool lineOnStdio = options.com1 == "stdio" || options.com2 == "stdio";
    std::unique_ptr<platform::LinuxHost> host = platform::LinuxHost::create(
        0, 1, error, lineOnStdio ? platform::LinuxHost::Console::none : platform::LinuxHost::Console::standard);
    if (!host) return fail(setupError, error);

    int status = 0;
    {
        platform::Platform platform(*host, {options.dosVersion, platform::hostEnvironment(), {}});
        for (const platform::DriveOption& drive : drives) platform.files().mapDrive(drive);
        openLines(platform, options);
        platform::PcSerialHardware& serial = platform.serialHardware();
        host->watchLines(&serial);
        {
            core::Program program(platform);
            status = program.run(options.commandTail);
        }
        host->present(platform.screen());
        host->watchLines(nullptr);
    }
    const int signal = host->terminationSignal();
    host.reset();  // the terminal as it was found
    if (signal != 0) platform::raiseWithDefaultAction(signal);
    return status;
}
