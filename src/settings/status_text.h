// The STATUS text, built from the status table for STATUS and for CONNECT's
// status escape command, and the escape character as CONNECT's banner shows it.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "settings/settings_record.h"
#include "settings/status_table.h"

namespace settings {

// A text in a fixed buffer that always ends in a zero byte.
class StatusText {
  public:
    // Appends; the buffer is made large enough for every text the status
    // table can produce, so running out of room is a fault of this program.
    void append(std::string_view s) {
        for (const char c : s) append(c);
    }
    void append(char c) {
        assert(length_ + 1 < bytes_.size());
        if (length_ + 1 < bytes_.size()) bytes_[length_++] = c;
    }
    [[nodiscard]] std::size_t length() const { return length_; }
    // The characters before the zero byte.
    [[nodiscard]] std::string_view text() const { return {bytes_.data(), length_}; }
    // The characters and the zero byte.
    [[nodiscard]] std::string_view withTerminator() const { return {bytes_.data(), length_ + 1}; }

  private:
    std::array<char, statusTextCapacity> bytes_{};
    std::size_t length_ = 0;
};

// Builds the status text of `s`: entries in two columns, each line beginning
// with a blank, the right column at column 41, CR LF after each right entry.
// Before the speed is shown, `serial` reads the current port's speed back
// into its baudIndex (`serial` works on the ports of `s`); an unknown speed
// makes the driver print its warning then, before the text is printed.
[[nodiscard]] StatusText buildStatusText(const SettingsRecord& s, platform::SerialDriver& serial);

// Prints the escape character of `s`: "Control-" and the character + 64 for
// a control character, else the character itself.
void showEscapeChar(platform::Platform& p, const SettingsRecord& s);

}  // namespace settings
