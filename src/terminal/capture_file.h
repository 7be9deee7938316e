// The capture file: what the terminal shows, kept in a file named by LOG,
// written in 128-byte records through the FCB services and ended by a
// Ctrl-Z, the file's size cut to end exactly after it. LOG opens it, CLOSE
// and EXIT close it; `sessionLogging` of the settings tells whether it is open.
// A record that cannot be written (a full disk) stops the logging: the file
// is closed with the records written before, and the failure is told once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/comnd.h"
#include "platform/fcb.h"
#include "platform/platform.h"
#include "settings/settings_record.h"

namespace terminal {

inline constexpr std::string_view writeFailedText = "?Capture file write failed, logging stopped";

class CaptureFile {
  public:
    CaptureFile(platform::Platform& platform, parser::Comnd& comnd,
                settings::SettingsRecord& settings)
        : platform_(platform), comnd_(comnd), settings_(settings) {}

    [[nodiscard]] bool isOpen() const { return settings_.sessionLogging != 0; }

    // LOG: with a file open already, "?Capture file already open (use close
    // command)" and nothing more. Otherwise a file specification (no
    // wildcards: the file is deleted before it is created) and the
    // confirmation; then the file is made empty and open, and the next
    // CONNECT logs into it. When it cannot be created, "?Unable to create
    // capture file" and no file is open. False when a field fails.
    [[nodiscard]] bool logCommand();
    // CLOSE: "?No capture file open" when none is; otherwise the
    // confirmation, then captureClose. False when the line does not end.
    [[nodiscard]] bool closeCommand();

    // captureChar: stores `c`; a full buffer is written as one record. A
    // failed write closes the file as it stands (see writeFailed). Does
    // nothing when no file is open.
    void captureChar(std::uint8_t c);
    // captureClose: stores a Ctrl-Z, writes what the buffer holds as a last
    // record, sets the file's size to end right after the Ctrl-Z, and closes
    // the file. Does nothing when none is open.
    void captureClose();

    // Once after a write failed: writeFailedText on a new line.
    void reportWriteFailure();

  private:
    [[nodiscard]] bool writeRecord();
    void closeAfterFailure();
    void empty();

    static constexpr std::size_t recordSize = platform::fcbRecordSize;

    platform::Platform& platform_;
    parser::Comnd& comnd_;
    settings::SettingsRecord& settings_;
    platform::Fcb fcb_;
    std::array<std::uint8_t, recordSize> buffer_{};
    std::size_t next_ = 0;           // where the next character goes
    std::size_t free_ = recordSize;  // places left in the buffer
    bool writeFailed_ = false;       // not yet told
};

}  // namespace terminal
