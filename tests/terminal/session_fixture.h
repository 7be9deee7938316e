// A whole Program on an in-memory platform with a scripted host at the far
// end of COM1, and a user who types in turns: the keys of a turn come only
// when the program waits with nothing else to do, as a person types after
// seeing the screen. A turn may also make the host send, or look at the
// screen as it is at that moment.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/program.h"
#include "platform/host.h"
#include "platform/key_decoder.h"
#include "platform/line_device.h"
#include "platform/platform.h"
#include "platform/serial_hardware.h"
#include "support/temp_dir.h"

namespace terminal {

// The host on the line: it records what the program sends, answers when
// what it heard ends in a trigger, and sends when a turn says so. Its
// answers arrive at once, on the thread that sent.
class ScriptedPeer final : public platform::LineDevice {
  public:
    void startReceiving(platform::LineReceiver& receiver) override { receiver_ = &receiver; }
    platform::TransmitState transmitState() override { return platform::TransmitState::ready; }
    bool send(std::uint8_t byte) override {
        heard += static_cast<char>(byte);
        for (const auto& [trigger, reply] : replies)
            if (heard.ends_with(trigger)) sendToProgram(reply);
        return true;
    }
    void setBreak(bool on) override { breaks.push_back(on); }
    std::string_view name() const override { return "peer"; }

    // The line hangs up, as when the program on it ends.
    void hangUp() {
        if (receiver_ != nullptr) receiver_->lineHungUp();
    }

    void sendToProgram(std::string_view bytes) {
        if (receiver_ == nullptr) return;
        // A scripted peer does not wait: what the program has no room for is lost.
        (void)receiver_->lineReceived(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    std::string heard;  // everything the program sent
    std::vector<std::pair<std::string, std::string>> replies;
    std::vector<bool> breaks;

  private:
    platform::LineReceiver* receiver_ = nullptr;
};

// Keys in turns; the input ends when the last turn's keys are taken.
class PacedHost final : public platform::Host {
  public:
    struct Turn {
        std::function<void()> action;
        std::vector<platform::KeyEvent> keys;
    };
    void addTurn(Turn turn) { turns_.push_back(std::move(turn)); }

    [[nodiscard]] const std::string& consoleText() const { return console_; }
    [[nodiscard]] int bells() const { return bells_; }
    [[nodiscard]] int suspends() const { return suspends_; }
    [[nodiscard]] const std::vector<int>& sleeps() const { return sleeps_; }

    std::optional<platform::KeyEvent> takeKey() override {
        if (keys_.empty()) return std::nullopt;
        const platform::KeyEvent key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::optional<platform::KeyEvent> peekKey() override {
        if (keys_.empty()) return std::nullopt;
        return keys_.front();
    }
    bool inputEnded() override { return keys_.empty() && turns_.empty(); }
    void waitForKey(const platform::ScreenBuffer&, int) override { nextTurn(); }
    void waitForKeyOrLine(const platform::ScreenBuffer&, int) override { nextTurn(); }
    void present(const platform::ScreenBuffer&) override {}
    void consoleOutput(std::uint8_t ch) override { console_ += static_cast<char>(ch); }
    void bell() override { ++bells_; }
    bool suspend() override {
        ++suspends_;
        return false;
    }
    void resume() override {}
    std::uint64_t monotonicMs() override { return nowMs_; }
    void sleepMs(int ms) override {
        sleeps_.push_back(ms);
        if (ms > 0) nowMs_ += static_cast<std::uint64_t>(ms);
    }
    platform::TimeOfDay timeOfDay() override { return {}; }

  private:
    void nextTurn() {
        if (!keys_.empty() || turns_.empty()) return;
        Turn turn = std::move(turns_.front());
        turns_.pop_front();
        if (turn.action) turn.action();
        keys_.insert(keys_.end(), turn.keys.begin(), turn.keys.end());
    }

    std::deque<Turn> turns_;
    std::deque<platform::KeyEvent> keys_;
    std::string console_;
    std::vector<int> sleeps_;
    std::uint64_t nowMs_ = 0;
    int bells_ = 0;
    int suspends_ = 0;
};

inline std::vector<platform::KeyEvent> keysOf(std::string_view text) {
    std::vector<platform::KeyEvent> keys;
    for (const char c : text) keys.push_back(platform::streamKey(static_cast<std::uint8_t>(c)));
    return keys;
}

inline constexpr platform::KeyEvent f1Key{0, 0x3B, 0};
inline constexpr platform::KeyEvent backspaceKey{0x08, 0x0E, 0};
inline constexpr char escape = 0x1D;  // Ctrl-], the escape character at start-up

// The escape character, then `rest`: an escape command and what follows it.
inline std::string escapeThen(std::string_view rest) {
    return std::string(1, escape) + std::string(rest);
}

struct SessionFixture {
    explicit SessionFixture(platform::PlatformConfig config = {})
        : platform(host, withDriveA(std::move(config))) {
        auto line = std::make_unique<ScriptedPeer>();
        peer = line.get();
        platform.serialHardware().attach(1, std::move(line));
    }

    // A turn of keys typed.
    SessionFixture& type(std::string_view keys) {
        host.addTurn({nullptr, keysOf(keys)});
        return *this;
    }
    SessionFixture& press(platform::KeyEvent key) {
        host.addTurn({nullptr, {key}});
        return *this;
    }
    // A turn in which the host sends `bytes`.
    SessionFixture& hostSends(std::string bytes) {
        host.addTurn({[this, bytes] { peer->sendToProgram(bytes); }, {}});
        return *this;
    }
    // A turn that only looks: `look` sees the program as it waits.
    SessionFixture& then(std::function<void()> look) {
        host.addTurn({std::move(look), {}});
        return *this;
    }

    // Runs the program until the input ends; gives the console text after
    // the banner and any start-up warning.
    std::string run(std::string_view commandTail = "") {
        exitStatus = program.run(commandTail);
        const std::string& text = host.consoleText();
        std::size_t from = text.find(bannerEnd);
        from = from == std::string::npos ? 0 : from + bannerEnd.size();
        if (text.compare(from, startupWarning.size(), startupWarning) == 0)
            from += startupWarning.size();
        return text.substr(from);
    }

    [[nodiscard]] std::string row(int r) const { return platform.screen().rowText(r); }

    static constexpr std::string_view bannerEnd = "Type ? for help\r\n";
    static constexpr std::string_view startupWarning = "\r\n?Warning: Unrecognized baud rate";

    testing_support::TempDir driveA;
    PacedHost host;
    platform::Platform platform;
    ScriptedPeer* peer = nullptr;
    core::Program program{platform};
    int exitStatus = -1;

  private:
    platform::PlatformConfig withDriveA(platform::PlatformConfig config) const {
        if (config.driveA.empty()) config.driveA = driveA.path();
        return config;
    }
};

}  // namespace terminal
