// Settings and status: the one SettingsRecord (settings_record.h), SET,
// which writes it one option at a time, and STATUS, which shows it. The
// option descriptors (set_options.h), the value tables (value_tables.h) and
// the status table (status_table.h) are data; this is the code that reads
// them. Settings know the parser and the platform's serial driver, not the
// terminal or the protocol: SET KEY goes to the terminal through KeyDefiner.
#pragma once

#include <cstdint>
#include <optional>

#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/platform.h"
#include "platform/serial_driver.h"
#include "settings/set_options.h"
#include "settings/settings_record.h"

namespace settings {

// SET KEY: the key definitions belong to the terminal, which provides this.
class KeyDefiner {
  public:
    virtual ~KeyDefiner() = default;
    // Parses the rest of the SET KEY line (key name, definition) and stores
    // the definition; false when the command fails.
    [[nodiscard]] virtual bool setKey(parser::Comnd& comnd, parser::CommandLine& line) = 0;
};

class SettingsCommands {
  public:
    SettingsCommands(platform::Platform& platform, parser::CommandLine& line, parser::Comnd& comnd,
                     SettingsRecord& settings, platform::SerialDriver& serial)
        : platform_(platform), line_(line), comnd_(comnd), settings_(settings), serial_(serial) {}

    // Until a definer is attached, SET KEY reads nothing more and does nothing.
    void attachKeyDefiner(KeyDefiner* keys) { keys_ = keys; }

    // SET: parses the option and runs its handler. Always true: every
    // message about a bad value comes from the option or the parser.
    [[nodiscard]] bool setCommand();
    // STATUS: the end of the line, CR LF, then the status text. False when
    // the line does not end there.
    [[nodiscard]] bool statusCommand();

  private:
    bool runOption(const OptionDescriptor& o);
    bool setKeywordValue(const OptionDescriptor& o);
    void storeKeywordValue(const OptionDescriptor& o, std::uint16_t value);
    void storeBaud(std::uint16_t index);
    bool setParameter(Side side);
    bool setNumber(const NumberOption& o, Side side);
    bool setReceivePacketLength();
    std::optional<unsigned> readNumber(const NumberOption& o);
    bool setEscape();
    bool setPrompt();
    bool setDefaultDisk();
    bool setKey();
    void message(std::string_view text);
    [[noreturn]] void abandon(std::string_view text);

    platform::Platform& platform_;
    parser::CommandLine& line_;
    parser::Comnd& comnd_;
    SettingsRecord& settings_;
    platform::SerialDriver& serial_;
    KeyDefiner* keys_ = nullptr;
};

}  // namespace settings
