#include "platform/line_spec.h"

#include <charconv>

namespace platform {
namespace {

constexpr std::string_view execPrefix = "exec:";
constexpr std::string_view tcpPrefix = "tcp:";
constexpr unsigned highestTcpPort = 65535;

bool validPort(std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return error == std::errc{} && end == port.data() + port.size() && value >= 1 &&
           value <= highestTcpPort;
}

std::optional<LineSpec> parseTcp(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || !validPort(port)) return std::nullopt;
    LineSpec spec;
    spec.kind = LineKind::tcp;
    spec.host = host;
    spec.port = port;
    return spec;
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
        return spec;
    }
    if (text.starts_with(execPrefix)) {
        const std::string_view command = text.substr(execPrefix.size());
        if (command.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
        spec.kind = LineKind::exec;
        spec.command = command;
        return spec;
    }
    if (text.starts_with(tcpPrefix)) return parseTcp(text.substr(tcpPrefix.size()));
    return std::nullopt;
}

}  // namespace platform
