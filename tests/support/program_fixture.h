// A whole Program on an in-memory platform: keys in, console text and
// screen out.
#pragma once

#include <string>
#include <string_view>

#include "core/program.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace testing_support {

inline constexpr std::string_view startupWarning = "\r\n?Warning: Unrecognized baud rate";

class ProgramFixture {
public:
    explicit ProgramFixture(platform::PlatformConfig config = {}) : platform(host, withDriveA(std::move(config))) {}

    TempDir driveA;  // the directory of drive A: unless the config names one
    platform::MemoryHost host;
    platform::Platform platform;
    core::Program program{platform};
    int exitStatus = -1;

    // Types `keys`, runs the program with `commandTail`, and gives what the
    // console showed after the banner and the start-up warning.
    std::string run(std::string_view keys, std::string_view commandTail = "") {
        host.typeText(keys);
        exitStatus = program.run(commandTail);
        const std::string& text = host.consoleText();
        const std::size_t warning = text.find(startupWarning);
        return warning == std::string::npos ? text : text.substr(warning + startupWarning.size());
    }

private:
    platform::PlatformConfig withDriveA(platform::PlatformConfig config) const {
        if (config.driveA.empty()) config.driveA = driveA.path();
        return config;
    }
};

}  // namespace testing_support
