// The send and receive machines on an in-memory platform, over a line whose
// far end is a scripted peer: every frame the machine sends is parsed and
// handed to the peer, which may queue an answer (arriving a little later on
// the stepped clock) and press keys. Nothing sleeps; the clock moves only
// while the machine waits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "protocol/block_check.h"
#include "protocol/extensions.h"
#include "protocol/frame.h"
#include "protocol/packet_fakes.h"
#include "protocol/receive_machine.h"
#include "protocol/send_machine.h"
#include "protocol/transfer_engine.h"
#include "settings/settings_record.h"
#include "support/temp_dir.h"

namespace protocol::testing {

constexpr std::uint8_t soh = 1, cr = 13;
constexpr std::uint8_t ctrlC = 3, ctrlE = 5, ctrlX = 24, ctrlZ = 26, returnKey = 13;

// Our parameter field with the start-up settings: MAXL 94, TIME 13, no
// padding, pad character 0, EOL 13, "#", "Y", check 1, "~".
inline constexpr std::string_view initField = "~- @-#Y1~";

// The same with an extension block that takes a window of 8, no long
// packets and no control character unprefixed.
inline std::string windowedInitField() {
    std::array<std::uint8_t, extensionBlockLength> block{};
    const std::size_t n = writeExtensionBlock({0, 8, 0, std::nullopt}, block);
    return std::string(initField) + std::string(block.begin(), block.begin() + n);
}

// One frame as the peer reads it: the type, the number, the data field as
// sent (still encoded), and the characters from MARK through EOL.
struct SentFrame {
    char type = 0;
    int seq = -1;
    std::string data;
    std::string raw;
    int check = 0;  // the check type the frame verified with; 0: none did
};

// "Y5", or "F1:A.TXT" when the frame has data.
inline std::string summary(const SentFrame& f) {
    std::string s = std::string(1, f.type) + std::to_string(f.seq);
    if (!f.data.empty()) s += ":" + f.data;
    return s;
}

inline std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A frame of `type`, number `seq`, with `data` and a check of `check`.
inline std::string frame(char type, int seq, std::string_view data, std::uint8_t check = 1) {
    std::array<std::uint8_t, frameCapacity> out{};
    const std::size_t n =
        buildFrame(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                                 data.size()),
                   static_cast<std::uint8_t>(seq), static_cast<std::uint8_t>(type),
                   OutgoingFraming{1, 13, check}, out);
    if (n == 0) throw std::invalid_argument("frame does not fit");
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// The machine on one side, the scripted peer on the other.
class Station : public PacketLine, public PortSwitch, public PacketConsole {
  public:
    using Peer = std::function<void(Station&, const SentFrame&)>;

    explicit Station(int dosVersion = 3)
        : platform(host, platform::PlatformConfig{dosVersion, {}, makeDrive(dir)}) {
        platform.setPrinterSink([this](std::uint8_t c) { printed += static_cast<char>(c); });
        settings.timer = 1;  // a silent peer ends in timeouts, not in a hung test
        // The machines' tests pin the protocol without extensions byte for
        // byte; the extensions have tests of their own, which turn them on.
        settings.transfer.extensions = 0;
    }

    // ---- the peer's side ----

    // Queues characters that arrive `latencyMs` from now.
    void reply(std::string_view chars, std::uint64_t latencyMs = 10) {
        for (const char c : chars)
            incoming.push_back({nowMs + latencyMs, static_cast<std::uint8_t>(c)});
    }
    void press(std::uint8_t key) { keys.push_back({nowMs, key}); }

    // The frames sent so far as summaries.
    [[nodiscard]] std::vector<std::string> summaries() const {
        std::vector<std::string> s;
        for (const SentFrame& f : frames) s.push_back(summary(f));
        return s;
    }
    [[nodiscard]] std::string row(int r) const { return platform.screen().rowText(r); }
    // The value part of a progress-screen row, trailing blanks dropped.
    [[nodiscard]] std::string field(int r) const {
        std::string text = row(r);
        text = text.size() > 22 ? text.substr(22) : "";
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // Every path under drive A's directory, sorted.
    [[nodiscard]] std::vector<std::string> files() const {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(dir.at("a")))
            paths.push_back(entry.path().filename().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // ---- PacketLine ----
    void flushInput() override {
        while (takeDue(incoming, clock())) {
        }
    }
    bool writeChar(std::uint8_t c) override {
        if (lineGoes) return false;
        if (sent.size() == refuseAt && refuseCount > 0) {
            --refuseCount;
            return false;
        }
        sent += static_cast<char>(c);
        pending_ += static_cast<char>(c);
        if (c == settings.transfer.sendEol) frameDone();
        return true;
    }
    std::optional<std::uint8_t> readChar() override { return takeDue(incoming, clock()); }
    bool gone() override { return lineGoes && incoming.empty(); }

    // ---- PortSwitch ----
    void start() override { ++starts; }
    void startAfresh() override {
        ++starts;
        ++freshStarts;
    }
    void stop() override { ++stops; }

    // ---- PacketConsole ----
    std::optional<std::uint8_t> pollKey() override { return takeDue(keys, clock()); }
    std::uint64_t waitForInput(int timeoutMs) override {
        const std::uint64_t step = timeoutMs >= 0 ? std::min<std::uint64_t>(5, timeoutMs) : 5;
        nowMs += step;
        // A machine that would wait for ever fails the test instead of hanging it.
        if (nowMs > 100'000'000) throw std::runtime_error("the machine never stopped waiting");
        return step;
    }

    testing_support::TempDir dir;
    platform::MemoryHost host;
    platform::Platform platform;
    settings::SettingsRecord settings;
    TransferEngine engine{platform, settings, *this, *this, *this};
    SendMachine sender{engine};
    ReceiveMachine receiver{engine};

    Peer peer;
    std::deque<Timed> incoming;
    std::deque<Timed> keys;
    std::uint64_t nowMs = 0;
    std::string sent;
    std::vector<SentFrame> frames;
    // The port refuses the character that would be sent number `refuseAt`
    // (counted from 0), `refuseCount` times.
    std::size_t refuseAt = std::string::npos;
    int refuseCount = 0;
    // The line has gone for good: what is on its way still arrives, nothing
    // more can be sent.
    bool lineGoes = false;
    std::string printed;
    int starts = 0, stops = 0;
    int freshStarts = 0;  // starts that drop what came while the port was stopped
    int ourCheck = 1;  // the check type our frames are tried with first

  private:
    static std::string makeDrive(const testing_support::TempDir& d) {
        d.mkdir("a");
        return d.at("a");
    }
    [[nodiscard]] FakeClock clock() const { return FakeClock{nowMs}; }

    // The check type `raw` verifies with: all of the remainder for N, else
    // ourCheck or, failing that, another type; 0 when none fits.
    [[nodiscard]] int verifiedCheck(const std::string& raw, char type) const {
        const int remainder = static_cast<unsigned char>(raw[1]) - 32 - 2;
        const auto verifies = [&](int check) {
            if (check < 1 || check > remainder || raw.size() < 4u + remainder) return false;
            const auto chars = bytes(raw);
            const std::size_t dataEnd = 4 + static_cast<std::size_t>(remainder - check);
            const auto length = static_cast<std::uint8_t>(check);
            const auto got = checkValue(chars.subspan(dataEnd, length), length);
            return got && *got == blockCheckValue(chars.subspan(1, dataEnd - 1), length);
        };
        if (type == 'N') return verifies(remainder) ? remainder : 0;
        for (const int check : {ourCheck, 1, 2, 3})
            if (verifies(check)) return check;
        return 0;
    }

    // Splits off the frame just ended by the EOL and hands it to the peer.
    // The data are what LEN leaves after the check the frame verifies with.
    void frameDone() {
        std::string raw = pending_;
        pending_.clear();
        // The last mark: a frame cut off by a refused character is dropped.
        const std::size_t mark = raw.rfind(static_cast<char>(soh));
        if (mark == std::string::npos || raw.size() < mark + 5) return;
        raw = raw.substr(mark);
        SentFrame f;
        f.raw = raw;
        const int len = static_cast<unsigned char>(raw[1]) - 32;
        f.seq = static_cast<unsigned char>(raw[2]) - 32;
        f.type = raw[3];
        f.check = verifiedCheck(raw, f.type);
        const int dataLength = len - 2 - (f.check == 0 ? ourCheck : f.check);
        if (dataLength > 0 && static_cast<std::size_t>(4 + dataLength) <= raw.size())
            f.data = raw.substr(4, static_cast<std::size_t>(dataLength));
        frames.push_back(f);
        if (peer) peer(*this, frames.back());
    }

    std::string pending_;
};

// The peer as a receiver with start-up settings: every Send-Init is answered
// with its parameter field, every other packet with an empty Y.
inline void acknowledgeAll(Station& s, const SentFrame& f) {
    if (f.type == 'E') return;
    s.reply(frame('Y', f.seq, f.type == 'S' ? initField : ""));
}

// The peer as a sender: the first frame is on the line at the start, each
// later one goes out when the machine has answered the one before.
inline void script(Station& s, std::vector<std::string> frames) {
    if (frames.empty()) return;
    s.reply(frames.front());
    auto rest = std::make_shared<std::deque<std::string>>(frames.begin() + 1, frames.end());
    s.peer = [rest](Station& st, const SentFrame&) {
        if (rest->empty()) return;
        st.reply(rest->front());
        rest->pop_front();
    };
}

// A specification for sendFiles: "NAME    EXT" on the default drive.
inline platform::Fcb spec(std::string_view name11) {
    platform::Fcb f;
    std::copy(name11.begin(), name11.end(), f.name.begin());
    return f;
}

}  // namespace protocol::testing
