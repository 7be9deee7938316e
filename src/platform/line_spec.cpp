/*
 * Sorts a line's text into one LineSpec: fixed words are tested first, then a leading slash, then
 * the prefixes, and a text that fits no form gives nullopt. Numbers go through std::from_chars,
 * which skips no white space and ignores the locale. Nothing is opened here, so a spec that parses
 * may still name a device or host that does not exist.
 */
#include "platform/line_spec.h"

#include <charconv>

#include "platform/serial_tty.h"

namespace platform {
namespace {

constexpr std::string_view execPrefix = "exec:";
constexpr std::string_view tcpPrefix = "tcp:";
constexpr unsigned highestTcpPort = 65535;

bool validPort(std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so "80x" fails the end check; 65536 parses but
    // fails the range.
    return error == std::errc{} && end == port.data() + port.size() && value >= 1 &&
           value <= highestTcpPort;
}

std::optional<LineSpec> parseTcp(std::string_view address) {
    // Splitting at the last colon keeps those of an IPv6 host: "[::1]:23" gives "::1" and "23".
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Tested after the brackets are gone, so "[]:23" is refused too.
    if (host.empty() || !validPort(port)) return std::nullopt;
    LineSpec spec;
    spec.kind = LineKind::tcp;
    spec.host = host;
    spec.port = port;
    return spec;
}

// The speed after a device path's last ":", when it is one a device can take.
std::optional<double> speedSuffix(std::string_view path) {
    const std::size_t colon = path.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view digits = path.substr(colon + 1);
    double speed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), speed,
                                              std::chars_format::fixed);
    // For "1.0-port0" the number ends at the "-", so the suffix stays part of the path.
    if (error != std::errc{} || end != digits.data() + digits.size() || !isTtySpeed(speed))
        return std::nullopt;
    return speed;
}

}  // namespace

std::optional<LineSpec> parseLineSpec(std::string_view text) {
    LineSpec spec;
    if (text == "none") return spec;
    if (text == "stdio") {
        spec.kind = LineKind::stdio;
        return spec;
    }
    if (text.starts_with("/")) {
        spec.kind = LineKind::device;
        spec.path = text;
        if (const std::optional<double> speed = speedSuffix(text)) {
            spec.speed = speed;
            spec.path = text.substr(0, text.rfind(':'));
        }
        return spec;
    }
    if (text.starts_with(execPrefix)) {
        const std::string_view command = text.substr(execPrefix.size());
        // Only a command of nothing but spaces is refused; others keep their leading spaces.
        if (command.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
        spec.kind = LineKind::exec;
        spec.command = command;
        return spec;
    }
    if (text.starts_with(tcpPrefix)) return parseTcp(text.substr(tcpPrefix.size()));
    return std::nullopt;
}

}  // namespace platform
