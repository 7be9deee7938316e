#include "settings/settings_commands.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "platform/fcb.h"
#include "settings/status_text.h"

namespace settings {
namespace {

using parser::ItemKind;

constexpr std::string_view notConfirmed = "?Not confirmed";

bool isDigit(const parser::Item& item) {
    return item.kind == ItemKind::character && item.ch >= '0' && item.ch <= '9';
}

}  // namespace

void SettingsCommands::message(std::string_view text) {
    platform_.displayString("\r\n");
    platform_.displayString(text);
}

void SettingsCommands::abandon(std::string_view text) {
    message(text);
    line_.restartLine();
}

bool SettingsCommands::setCommand() {
    const std::string_view help(optionHelpText.data(), optionHelpText.size());
    const std::optional<std::uint16_t> option = comnd_.keyword(optionTable, help);
    if (!option) return true;
    assert(*option < options.size());  // the values of optionTable are its row numbers
    (void)runOption(options[*option]);
    return true;
}

bool SettingsCommands::runOption(const OptionDescriptor& o) {
    switch (o.kind) {
        case OptionKind::keyword:
            return setKeywordValue(o);
        case OptionKind::number:
            return setNumber(*o.number, Side::send);
        case OptionKind::parameter:
            return setParameter(o.side);
        case OptionKind::escape:
            return setEscape();
        case OptionKind::prompt:
            return setPrompt();
        case OptionKind::defaultDisk:
            return setDefaultDisk();
        case OptionKind::key:
            return setKey();
    }
    return false;
}

// A value keyword must end the line; otherwise nothing is stored and nothing said.
bool SettingsCommands::setKeywordValue(const OptionDescriptor& o) {
    const std::optional<std::uint16_t> value = comnd_.keyword(o.values);
    if (!value || !comnd_.confirm()) return false;
    storeKeywordValue(o, *value);
    return true;
}

void SettingsCommands::storeKeywordValue(const OptionDescriptor& o, std::uint16_t value) {
    PortRecord& port = settings_.currentPort();
    TransferParams& transfer = settings_.transfer;
    const auto byte = static_cast<std::uint8_t>(value);
    switch (o.store) {
        case Store::field:
            o.field.in(settings_) = byte;
            return;
        case Store::parity:
            port.parity = byte;
            // With parity on the line the eighth bit of data must travel prefixed.
            transfer.eightBitQuote = byte == platform::parityNone ? 'Y' : '&';
            return;
        case Store::flowControl:
            port.xoffChar = static_cast<std::uint8_t>(value & 0xFF);
            port.xonChar = static_cast<std::uint8_t>(value >> 8);
            port.flowControl = value != 0 ? 1 : 0;
            if (value != 0) port.handshake = 0;
            return;
        case Store::handshake:
            port.handshake = value != 0 ? 1 : 0;
            if (value == 0) return;
            port.flowControl = 0;
            port.handshakeChar = byte;
            return;
        case Store::blockCheck:
            transfer.blockCheckInUse = transfer.blockCheckSetting = byte;
            return;
        case Store::destination:
            settings_.destination = byte;
            settings_.receiveToScreen = byte == destinationScreen ? 1 : 0;
            return;
        case Store::baud:
            storeBaud(value);
            return;
        case Store::port:
            serial_.portSelect(byte);
            return;
    }
}

// The driver programs the speed now in the record; it puts the previous
// index back when it cannot.
void SettingsCommands::storeBaud(std::uint16_t index) {
    PortRecord& port = settings_.currentPort();
    const std::uint16_t previous = port.baudIndex;
    port.baudIndex = index;
    serial_.portSetSpeed(previous);
}

bool SettingsCommands::setParameter(Side side) {
    const std::optional<std::uint16_t> p = comnd_.keyword(parameterTable);
    if (!p) return false;
    assert(*p < parameters.size());
    if (side == Side::receive && &parameters[*p] == &parameters[0]) return setReceivePacketLength();
    return setNumber(parameters[*p], side);
}

bool SettingsCommands::setNumber(const NumberOption& o, Side side) {
    const std::optional<unsigned> value = readNumber(o);
    if (!value) return false;
    if (o.controlOrDelete && *value >= ' ' && *value <= '~') {
        message(o.error);
        return false;
    }
    (side == Side::send ? o.sendField : o.receiveField).in(settings_) =
        static_cast<std::uint8_t>(*value);
    return true;
}

bool SettingsCommands::setReceivePacketLength() {
    const std::optional<unsigned> value = readNumber(longReceivePacketLength);
    if (!value) return false;
    TransferParams& t = settings_.transfer;
    t.receivePacketLength = static_cast<std::uint8_t>(std::min(*value, 94U));
    t.receiveLongLength = static_cast<std::uint16_t>(*value);
    t.receiveLongLengthSet = *value > 94U ? 1 : 0;
    return true;
}

// A decimal number ended by CR, within the option's range. Anything else
// abandons the line with a message; "?" shows the option's help. Gives
// nullopt only on Control-C.
std::optional<unsigned> SettingsCommands::readNumber(const NumberOption& o) {
    // The value saturates here, above every accepted value, so that a number
    // of any length stays out of range instead of wrapping into it.
    constexpr unsigned ceiling = 100000;
    unsigned value = 0;
    bool digitSeen = false;
    for (;;) {
        const parser::Item item = line_.nextItem();
        if (isDigit(item)) {
            value = std::min(value * 10 + static_cast<unsigned>(item.ch - '0'), ceiling);
            digitSeen = true;
            continue;
        }
        switch (item.kind) {
            case ItemKind::aborted:
                return std::nullopt;
            case ItemKind::question:
                message(o.help);
                line_.helpRedisplay();
            case ItemKind::carriageReturn:
                if (!digitSeen) abandon(notConfirmed);
                if (value < o.lowest || value > o.highest) abandon(o.error);
                return value;
            default:
                abandon(notConfirmed);  // a letter, a sign, a blank, ESC, LF, FF
        }
    }
}

// The character is taken as typed, so a control character is entered by typing it.
bool SettingsCommands::setEscape() {
    const parser::Item item = line_.nextItem();
    switch (item.kind) {
        case ItemKind::aborted:
            return false;
        case ItemKind::character:
            if (!comnd_.confirm()) {
                if (!line_.aborted()) message(notConfirmed);
                return false;
            }
            settings_.escapeChar = item.ch;
            return true;
        case ItemKind::question:
            message("Enter literal value (ex: Cntrl ])  ");
            line_.helpRedisplay();
        default:
            message(notConfirmed);
            return false;
    }
}

// An empty text brings the built-in prompt back. A text longer than the
// prompt's room is cut to its first promptCapacity characters.
bool SettingsCommands::setPrompt() {
    std::array<std::uint8_t, promptCapacity> text{};
    const std::optional<std::size_t> n = comnd_.text(text, " Enter new prompt string ");
    if (!n) return false;
    settings_.promptIsSet = *n != 0;
    std::fill(settings_.promptText.begin(), settings_.promptText.end(), '\0');
    std::copy_n(text.begin(), *n, settings_.promptText.begin());
    return true;
}

// A drive alone ("B:"); a name after it, or no drive, changes nothing.
bool SettingsCommands::setDefaultDisk() {
    comnd_.flags.driveGiven = false;
    comnd_.flags.nameGiven = false;
    comnd_.flags.allowEmpty = true;
    platform::Fcb fcb;
    const bool parsed = comnd_.fileSpec(fcb, "\r\nDefault disk drive to use, such as A:");
    comnd_.flags.allowEmpty = false;
    if (!parsed || !comnd_.confirm()) return false;
    if (comnd_.flags.nameGiven || !comnd_.flags.driveGiven) {
        message("Invalid drive specification");
        return false;
    }
    settings_.defaultDisk = fcb.drive;
    (void)platform_.selectDisk(static_cast<std::uint8_t>(fcb.drive - 1));
    return true;
}

// Without the terminal's key definitions the rest of the line goes unread.
bool SettingsCommands::setKey() {
    return keys_ == nullptr || keys_->setKey(comnd_, line_);
}

bool SettingsCommands::statusCommand() {
    if (!comnd_.confirm()) return false;
    platform_.displayString("\r\n");
    const StatusText text = buildStatusText(settings_, serial_);
    // Byte for byte: the text may hold a "$" (a prefix character, say).
    for (const char c : text.text()) platform_.displayChar(static_cast<std::uint8_t>(c));
    return true;
}

}  // namespace settings
