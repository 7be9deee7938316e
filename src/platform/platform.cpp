/*
 * Carries the program's DOS and BIOS calls to the host, the console and the screen buffer. Key
 * reads meet in takeHostKey and peekHostKey, which filter what the host offers; the DOS reads then
 * split an extended key in two through pendingScan_, while the BIOS reads return it whole. A
 * Control-C handler that chooses to terminate sets terminationRequested_, which stays set and
 * makes the waiting reads give up.
 */
#include "platform/platform.h"

#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t controlC = 0x03;

}  // namespace

// files_ is built from config_, not from the parameter, which has been moved from by then; config_
// must therefore stay declared before files_.
Platform::Platform(Host& host, PlatformConfig config)
    : host_(host),
      config_(std::move(config)),
      files_(config_.driveA, config_.dosVersion < 2 ? NameCharacters::dos1 : NameCharacters::dos2) {}

void Platform::displayChar(std::uint8_t ch) { directConsoleWrite(ch); }

void Platform::displayString(std::string_view text) {
    for (const char ch : text) directConsoleWrite(static_cast<std::uint8_t>(ch));
}

void Platform::directConsoleWrite(std::uint8_t ch) {
    host_.consoleOutput(ch);
    if (console_.write(ch)) host_.bell();
}

std::optional<std::uint8_t> Platform::directConsoleRead() {
    // The second half of an extended key goes out before a new key is taken; exchange also clears
    // it, so it is given once.
    if (pendingScan_) return std::exchange(pendingScan_, std::nullopt);
    const std::optional<KeyEvent> key = takeHostKey();
    if (!key) return std::nullopt;
    lastShift_ = key->shift;
    return dosCharacter(*key);
}

std::optional<std::uint8_t> Platform::readKeyNoEcho() {
    if (pendingScan_) return std::exchange(pendingScan_, std::nullopt);
    const std::optional<KeyEvent> key = waitKey();
    if (!key) return std::nullopt;
    return dosCharacter(*key);
}

std::optional<std::uint8_t> Platform::readKeyCheckControlC() {
    for (;;) {
        const std::optional<std::uint8_t> ch = readKeyNoEcho();
        // Only Control-C stays in the loop: after a handler that resumes, the wait starts again
        // and the caller never sees the character.
        if (!ch || *ch != controlC) return ch;
        displayString("^C\r\n");
        if (!runControlCHandler()) return std::nullopt;
    }
}

std::uint8_t Platform::dosCharacter(KeyEvent key) {
    // F1 has character 0 and scan code 3Bh: this call gives 0, the next read 3Bh.
    if (key.ch == 0) pendingScan_ = key.scan;
    return key.ch;
}

std::optional<KeyEvent> Platform::waitKey() {
    for (;;) {
        if (terminationRequested_) return std::nullopt;
        // Looked for before the end of input, so keys still waiting when the input ends are
        // delivered first.
        if (std::optional<KeyEvent> key = takeHostKey()) {
            lastShift_ = key->shift;
            return key;
        }
        if (host_.inputEnded()) return std::nullopt;
        host_.waitForKey(screen_, -1);
    }
}

void Platform::setControlCHandler(std::function<ControlCAction()> handler) {
    controlCHandler_ = std::move(handler);
}

bool Platform::runControlCHandler() {
    // Without a handler of the program's own, DOS's default ends the program.
    const ControlCAction action = controlCHandler_ ? controlCHandler_() : ControlCAction::terminate;
    if (action == ControlCAction::terminate) terminationRequested_ = true;
    return !terminationRequested_;
}

bool Platform::inputEnded() {
    if (terminationRequested_) return true;
    // A scan code still owed counts as input, or a caller could stop between the two halves of a
    // key.
    return !peekHostKey() && !pendingScan_ && host_.inputEnded();
}

std::uint8_t Platform::dosMajorVersion() const {
    return config_.dosVersion < 2 ? 0 : static_cast<std::uint8_t>(config_.dosVersion);
}

const std::vector<std::string>& Platform::environment() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<std::string> none;
    return dosMajorVersion() == 0 ? none : config_.environment;
}

std::string Platform::userConfigFile(std::string_view name) const {
    const auto value = [this](std::string_view variable) -> std::string {
        // Reads config_ directly, so the variables are found under DOS 1 as well. The "=" must
        // follow the name at once: "HOME" matches "HOME=/home/u" but not "HOMEDIR=/x".
        for (const std::string& entry : config_.environment)
            if (entry.size() > variable.size() && entry.starts_with(variable) &&
                entry[variable.size()] == '=')
                return entry.substr(variable.size() + 1);
        return {};
    };
    std::string directory = value("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back to HOME: "/home/u" gives
    // "/home/u/.config/tolvex/" and the name.
    if (!directory.starts_with('/')) {
        const std::string home = value("HOME");
        if (!home.starts_with('/')) return {};
        directory = home + "/.config";
    }
    return directory + "/tolvex/" + std::string(name);
}

void Platform::printerChar(std::uint8_t ch) {
    if (printerSink_) printerSink_(ch);
}

void Platform::setPrinterSink(std::function<void(std::uint8_t)> sink) {
    printerSink_ = std::move(sink);
}

void Platform::videoTeletype(std::uint8_t ch) {
    if (screen_.teletype(ch)) host_.bell();
}

std::optional<KeyEvent> Platform::peekHostKey() {
    for (;;) {
        const std::optional<KeyEvent> key = host_.peekKey();
        // A key with only a unicode value, such as 20ACh with character and scan code 0, is taken
        // and dropped here unless such keys are wanted, so even a peek can remove keys from the
        // host.
        const bool pcKey = !key || key->ch != 0 || key->scan != 0 || key->unicode == 0;
        if (pcKey || keysBeyondCodePage_) return key;
        (void)host_.takeKey();
    }
}

std::optional<KeyEvent> Platform::takeHostKey() {
    const std::optional<KeyEvent> key = peekHostKey();
    if (key) (void)host_.takeKey();
    return key;
}

std::optional<KeyEvent> Platform::keyRead() {
    // A scan code left over from a DOS read is dropped, or a later DOS read would return it as if
    // it belonged to a newer key.
    pendingScan_.reset();
    return waitKey();
}

std::optional<KeyEvent> Platform::keyStatus() { return peekHostKey(); }

void Platform::delayMs(int ms) {
    host_.present(screen_);
    host_.sleepMs(ms);
}

}  // namespace platform
