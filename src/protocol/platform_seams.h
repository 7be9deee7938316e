// The packet layer's seams over the PC: the line over the serial driver and
// the keyboard and the wait over the platform's DOS services. These
// are what a transfer run from the command loop uses; the tests put
// in-memory seams in their place.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "protocol/packet_seams.h"
#include "protocol/port_switch.h"

namespace protocol {

// The current serial port as the packet layer's line, and its start and stop.
class SerialPacketLine final : public PacketLine, public PortSwitch {
  public:
    explicit SerialPacketLine(platform::SerialDriver& driver) : driver_(driver) {}

    // portFlushInput: the characters in the ring are dropped; what the line
    // still holds arrives afterwards.
    void flushInput() override { driver_.portFlushInput(); }
    // portWriteChar: false when the transmitter never became ready.
    [[nodiscard]] bool writeChar(std::uint8_t c) override { return driver_.portWriteChar(c); }
    // portWriteChars: a packet in a few writes to the line.
    [[nodiscard]] bool writeChars(std::span<const std::uint8_t> chars) override {
        return driver_.portWriteChars(chars);
    }
    // portReadChar: the next received character, nullopt when none waits.
    std::optional<std::uint8_t> readChar() override { return driver_.portReadChar(); }
    // portPeekChars and portConsumeChars: the ring itself, no copy.
    [[nodiscard]] std::span<const std::uint8_t> peekChars() override {
        return driver_.portPeekChars();
    }
    void consumeChars(std::size_t n) override { driver_.portConsumeChars(n); }
    void keepPadding(bool on) override { driver_.portKeepPadding(on); }
    // portLineGone, once the ring holds nothing more.
    [[nodiscard]] bool gone() override {
        return driver_.portLineGone() && driver_.portPeekChars().empty();
    }
    void start() override { driver_.portStart(); }
    void startAfresh() override { driver_.portStartAfresh(); }
    void stop() override {
        if (!held_) driver_.portStop();
    }
    void holdStarted(bool on) override { held_ = on; }
    [[nodiscard]] bool hasLine() override { return driver_.portHasLine(); }
    void holdNotices(bool on) override {
        if (on) {
            driver_.portHoldNotices();
        } else {
            driver_.portReleaseNotices();
        }
    }

  private:
    platform::SerialDriver& driver_;
    bool held_ = false;
};

// The keyboard and the wait of the packet reader, over the platform
// and the serial driver whose line the reader waits on.
class PlatformPacketConsole final : public PacketConsole {
  public:
    PlatformPacketConsole(platform::Platform& platform, platform::SerialDriver& driver)
        : platform_(platform), driver_(driver) {}

    // DOS 06h with FFh: the character of a waiting key, without echo and
    // without DOS's Control-C check (Ctrl-C is one of the reader's keys).
    // An extended key gives 0 and its scan code is dropped, so that a scan
    // code is never taken for a key of its own (Ctrl-2's scan code 3 is not
    // a Ctrl-C). nullopt when no key is waiting.
    std::optional<std::uint8_t> pollKey() override;
    // Shows the screen and waits in the host's one poll until a key or a
    // received character may be waiting, or the timeout: a packet's next
    // character is taken as soon as it arrives, and an idle reader is not
    // woken at all until its deadline. The platform's clock measures a wait
    // with a limit; one without is not measured (0).
    std::uint64_t waitForInput(int timeoutMs) override;

  private:
    platform::Platform& platform_;
    platform::SerialDriver& driver_;
};

}  // namespace protocol
