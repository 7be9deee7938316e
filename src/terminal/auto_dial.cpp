#include "terminal/auto_dial.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace terminal {
namespace {

constexpr std::string_view scriptName = "&PHONE.SPT";
constexpr std::string_view noScript = "No Auto dialup script file found. \r\n";
constexpr std::string_view starting = "Start Auto Dial-up...\r\n";
constexpr std::string_view waitingFor = "WAIT FOR CHAR: ";

constexpr std::uint8_t quote = '"';
constexpr std::uint8_t sevenBits = 0x7F;

// What the bytes of an "O" text send.
constexpr std::uint8_t sentFor(std::uint8_t c) {
    switch (c) {
        case '[':
            return '\r';
        case ']':
            return '\n';
        case '@':
            return 0x05;  // Ctrl-E
        default:
            return c;
    }
}

class DialScript {
  public:
    DialScript(platform::Platform& platform, Emulator& emulator, platform::SerialDriver& serial)
        : platform_(platform), emulator_(emulator), serial_(serial) {}

    [[nodiscard]] bool load();
    void run();

  private:
    [[nodiscard]] std::size_t send(std::size_t at);
    [[nodiscard]] std::size_t waitCommand(std::size_t at);
    void waitFor(std::uint8_t awaited);
    [[nodiscard]] std::size_t afterQuote(std::size_t at) const;

    platform::Platform& platform_;
    Emulator& emulator_;
    platform::SerialDriver& serial_;
    std::array<std::uint8_t, dialScriptCapacity> script_{};
    std::size_t size_ = 0;
};

// Opened for reading and writing, as the PC program did: a read-only script
// is no script.
bool DialScript::load() {
    platform::DosFiles& files = platform_.files();
    std::uint16_t handle = 0;
    if (!files.handleOpen(scriptName, platform::accessReadWrite, handle)) return false;
    std::uint32_t size = 0;
    std::uint32_t start = 0;
    bool loaded = files.handleMovePointer(handle, platform::originEnd, 0, size) &&
                  size < dialScriptCapacity &&
                  files.handleMovePointer(handle, platform::originStart, 0, start) &&
                  files.handleRead(handle, std::span(script_).first(size), size_);
    if (!files.handleClose(handle)) loaded = false;
    return loaded;
}

void DialScript::run() {
    std::size_t at = 0;
    while (at < size_) {
        switch (script_[at++]) {
            case 'O':
                at = send(at);
                break;
            case 'W':
                at = waitCommand(at);
                break;
            case 'D':
                platform_.delayMs(dialPauseMs);
                break;
            default:
                break;  // everything else is a comment
        }
    }
}

// The position after the next double quote from `at`, or the end.
std::size_t DialScript::afterQuote(std::size_t at) const {
    while (at < size_ && script_[at] != quote) ++at;
    return at < size_ ? at + 1 : size_;
}

// O: the text between the next two quotes; the script ends with an unfinished one.
std::size_t DialScript::send(std::size_t at) {
    for (at = afterQuote(at); at < size_ && script_[at] != quote; ++at) {
        const std::uint8_t c = sentFor(script_[at]);
        emulator_.sendToHost(c);
        emulator_.hostChar(c);
    }
    return at < size_ ? at + 1 : size_;
}

// W: the character right after the next quote. What follows it, the closing
// quote included, is read on as ordinary bytes.
std::size_t DialScript::waitCommand(std::size_t at) {
    at = afterQuote(at);
    if (at >= size_) return size_;
    const std::uint8_t awaited = script_[at];
    platform_.displayString(waitingFor);
    platform_.displayChar(awaited);
    platform_.displayString("\r\n");
    waitFor(awaited);
    return at + 1;
}

// Until the host sends the character, or the user types it: each key is
// taken and looked at once, so that it neither goes on to the terminal nor
// is compared again.
void DialScript::waitFor(std::uint8_t awaited) {
    for (;;) {
        if (const std::optional<std::uint8_t> received = serial_.portReadChar()) {
            const auto c = static_cast<std::uint8_t>(*received & sevenBits);
            emulator_.hostChar(c);
            if (c == awaited) return;
            continue;
        }
        if (platform_.keyStatus()) {
            const std::optional<platform::KeyEvent> key = platform_.keyRead();
            if (key && key->ch == awaited) return;
            continue;
        }
        if (platform_.host().endRequested()) return;
        serial_.waitForKeyOrLine(-1);
    }
}

}  // namespace

void autoDial(platform::Platform& platform, Emulator& emulator, platform::SerialDriver& serial) {
    DialScript script(platform, emulator, serial);
    if (!script.load()) {
        platform.displayString(noScript);
        return;
    }
    platform.displayString(starting);
    script.run();
}

}  // namespace terminal
