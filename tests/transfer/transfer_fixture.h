// A transfer file and its progress screen on the in-memory platform: a
// temporary directory holding drive A's directory "a" (and nothing else, so
// a test sees anything created beside it), the packet layer on a recording
// line, and the printer recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "protocol/packet_fakes.h"
#include "protocol/packet_layer.h"
#include "settings/settings_record.h"
#include "support/letters.h"
#include "support/temp_dir.h"
#include "transfer/decoder.h"
#include "transfer/progress_screen.h"
#include "transfer/transfer_file.h"
#include "transfer/transfer_screen.h"

namespace transfer::testing {

inline std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using testing_support::letters;

class TransferFixture {
  public:
    explicit TransferFixture(int dosVersion = 3)
        : platform(host, platform::PlatformConfig{dosVersion, {}, makeDrive(dir)}) {
        platform.setPrinterSink([this](std::uint8_t c) { printed += static_cast<char>(c); });
    }

    // Every path under the temporary directory, relative to it, sorted
    // ("a" is drive A's directory).
    [[nodiscard]] std::vector<std::string> everything() const {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            paths.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Received data, as the decoder hands it over: plain letters, a packet's
    // worth at a time. False when a flush failed.
    bool deliver(std::string_view plain) {
        constexpr std::size_t perPacket = 90;
        for (std::size_t at = 0; at < plain.size(); at += perPacket) {
            if (!decodeData(settings.transfer, asBytes(plain.substr(at, perPacket)), file))
                return false;
        }
        return true;
    }

    // A whole received file: header, data, end of file.
    bool receive(std::string_view name, std::string_view plain) {
        if (!file.createReceiveFile(asBytes(name))) return false;
        file.resetRecordBuffer();
        return deliver(plain) && file.finishReceiveFile();
    }

    [[nodiscard]] std::string row(int r) const { return platform.screen().rowText(r); }

    testing_support::TempDir dir;
    platform::MemoryHost host;
    platform::Platform platform;
    settings::SettingsRecord settings;
    protocol::testing::FakeClock clock;
    protocol::testing::FakeLine line{clock};
    protocol::testing::FakeConsole console{clock};
    ProgressScreen screen{platform, settings};
    protocol::PacketLayer layer{settings, line, console, screen};
    TransferFile file{platform, settings, layer, screen};
    std::string printed;

  private:
    static std::string makeDrive(const testing_support::TempDir& d) {
        d.mkdir("a");
        return d.at("a");
    }
};

}  // namespace transfer::testing
