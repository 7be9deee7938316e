/*
 * Feeds argument lists to parseOptions and device names to parseLineSpec, and checks the values
 * kept, the exact error texts and where the options stop and the command tail begins. A --com1 or
 * --com2 value is checked for its form only and kept as text.
 */
#include "platform/options.h"

#include "platform/line_spec.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace platform {
namespace {

// The arguments are views, so the strings behind them must outlive the call.
OptionsResult parse(std::vector<std::string_view> args) { return parseOptions(args); }

TEST(Options, ReadOptionsThenTheCommandTail) {
    // The first word without dashes, "set", ends the options. It and all that follows are joined
    // with single spaces into the tail.
    const OptionsResult r = parse({"--drive=b:/tmp", "--dos-version=1", "--com1=none", "set", "baud", "1200,status", "--help"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.driveValues, std::vector<std::string>{"b:/tmp"});
    EXPECT_EQ(r.options.dosVersion, 1);
    EXPECT_FALSE(r.options.help);  // after the first command word it is part of the tail
    EXPECT_EQ(r.options.commandTail, "set baud 1200,status --help");
}

TEST(Options, RefuseUnknownOptionsAndBadValuesNamingThem) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    // 300 characters with no leading dashes make one command word, which is over the limit of 249.
    const std::string longTail(300, 'x');
    // Near misses of forms accepted elsewhere: a device name without its /dev/ path, exec with no
    // command, tcp with no port or no host, and ports 0 and 65536, just outside 1 to 65535. Two
    // lines on stdio are refused as a pair, though each is valid alone.
    const Case cases[] = {
        {{"--colour"}, "unknown option '--colour' (try --help)"},
        {{"--dos-version=x"}, "bad value in '--dos-version=x' (try --help)"},
        {{"--dos-version=0"}, "bad value in '--dos-version=0' (try --help)"},
        {{"--com2=ttyUSB0"}, "bad value in '--com2=ttyUSB0' (try --help)"},
        {{"--com1=exec:"}, "bad value in '--com1=exec:' (try --help)"},
        {{"--com1=tcp:localhost"}, "bad value in '--com1=tcp:localhost' (try --help)"},
        {{"--com1=tcp::23"}, "bad value in '--com1=tcp::23' (try --help)"},
        {{"--com1=tcp:host:0"}, "bad value in '--com1=tcp:host:0' (try --help)"},
        {{"--com1=tcp:host:65536"}, "bad value in '--com1=tcp:host:65536' (try --help)"},
        {{"--com1=stdio", "--com2=stdio"}, "--com1 and --com2 cannot both be stdio (try --help)"},
        {{longTail}, "the commands given as arguments are longer than 249 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const OptionsResult r = parse(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Options, LinesAreKeptAsGivenForStartUp) {
    // A device that does not exist is no option error: start-up reports it.
    const std::string_view lines[] = {"none", "stdio", "/dev/nowhere/at/all", "exec:/bin/bash -i",
                                      "tcp:localhost:23", "tcp:[::1]:2323"};
    // The brackets in tcp:[::1]:2323 keep the colons of the address apart from the one before the
    // port.
    for (const std::string_view line : lines) {
        SCOPED_TRACE(line);
        const std::string option = "--com2=" + std::string(line);
        const OptionsResult r = parse({option});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.com2, line);
        // com1 was not given, so it keeps its default.
        EXPECT_EQ(r.options.com1, "none");
    }
}

TEST(LineSpec, ADevicePathMayEndInTheSpeedToStartAt) {
    struct Case {
        std::string_view text, path;
        std::optional<double> speed;
    };
    // Text after the last colon is split off only if it is a known speed: 115200 is, 12345 is not.
    // Names under by-path contain colons of their own, so "1.0-port0" and "00" must stay in the
    // path. 134.5 is why the speed is a double.
    const Case cases[] = {
        {"/dev/ttyUSB0:115200", "/dev/ttyUSB0", 115200},
        {"/dev/ttyS0:134.5", "/dev/ttyS0", 134.5},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", std::nullopt},
        // No speed a device has: part of the path.
        {"/dev/ttyUSB0:12345", "/dev/ttyUSB0:12345", std::nullopt},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", std::nullopt},
        {"/dev/serial/by-path/acpi-PNP0501:00", "/dev/serial/by-path/acpi-PNP0501:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<LineSpec> spec = parseLineSpec(c.text);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->kind, LineKind::device);
        EXPECT_EQ(spec->path, c.path);
        EXPECT_EQ(spec->speed, c.speed);
    }
}

// The "--" itself is dropped, and "--version" after it becomes a command word, not an option.
TEST(Options, DoubleDashEndsTheOptions) {
    const OptionsResult r = parse({"--", "--version"});
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.options.version);
    EXPECT_EQ(r.options.commandTail, "--version");
}

}  // namespace
}  // namespace platform
