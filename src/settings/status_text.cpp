/*
 * Turns the session's settings into the two-column STATUS text by walking statusTable in order.
 * buildStatusText does the layout, and showEntry picks a formatter by the entry's kind; each
 * formatter appends its label and value to the one StatusText. The buffer's size comes from
 * widestOutput in the table's header, so a formatter that can write more characters needs the same
 * change there. showEscapeChar stands apart and prints straight to the display.
 */
#include "settings/status_text.h"

#include <array>

namespace settings {
namespace {

constexpr std::uint8_t firstPrintable = 32;
constexpr std::uint8_t controlOffset = 64;  // Ctrl-M shows as "^M"

// Only codes below 32 get the caret form: 29 becomes "^]" (29 + 64 = 93). DEL and codes from 128
// up are appended unchanged.
void appendControlOrChar(StatusText& t, std::uint8_t ch) {
    if (ch < firstPrintable) {
        t.append('^');
        ch = static_cast<std::uint8_t>(ch + controlOffset);
    }
    t.append(static_cast<char>(ch));
}

// Digits come out lowest first and are then appended backwards: 4096 is stored as 6, 9, 0, 4. The
// loop tests at its end so that 0 still gives one digit.
void appendNumber(StatusText& t, unsigned value) {
    std::array<char, 5> digits{};  // 16 bits have at most five
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < digits.size());
    while (n > 0) t.append(digits[--n]);
}

void showOnOff(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(e.label);
    t.append(v != 0 ? "On" : "Off");
}

void showCharacter(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(e.label);
    appendControlOrChar(t, v);
}

void showNumber(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(e.label);
    appendNumber(t, v);
}

void showTwoTexts(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(v == 0 ? e.label : e.second);
}

void showKeyword(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(e.label);
    t.append(keywordFor(e.values, v).value_or(unrecognizedValue));
}

void showDisk(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    t.append(e.label);
    // Drives count from 1, so 1 + 64 gives 'A'.
    t.append(static_cast<char>(v + controlOffset));
    t.append(':');
}

// Needs two fields of the port, handshake as the switch and handshakeChar as the character, so it
// takes the whole record and the entry's own field is not read.
void showHandshake(StatusText& t, const StatusEntry& e, const PortRecord& port) {
    t.append(e.label);
    if (port.handshake == 0) {
        t.append("none");
        return;
    }
    t.append('^');
    t.append(static_cast<char>(port.handshakeChar + controlOffset));
}

void showEightBit(StatusText& t, const StatusEntry& e, std::uint8_t v) {
    if (v == 'Y') {
        t.append(e.label);
        return;
    }
    t.append(e.second);
    t.append(static_cast<char>(v));
}

void showSpeed(StatusText& t, const StatusEntry& e, const PortRecord& port) {
    t.append(e.label);
    t.append(keywordFor(speedTable, port.baudIndex).value_or(unknownSpeed));
}

// The long length counts only when it was set: the one offered at start-up
// is not shown, so that STATUS reads as before for lengths up to 94.
void showReceiveLength(StatusText& t, const StatusEntry& e, const TransferParams& p) {
    t.append(e.label);
    appendNumber(t, p.receiveLongLengthSet != 0 ? p.receiveLongLength : p.receivePacketLength);
}

// The speed and receive-length entries name no field in the table, so their cases must not call
// e.field.in; they pass the record that holds the value.
void showEntry(StatusText& t, const StatusEntry& e, const SettingsRecord& s) {
    switch (e.kind) {
        case StatusKind::onOff:
            return showOnOff(t, e, e.field.in(s));
        case StatusKind::character:
            return showCharacter(t, e, e.field.in(s));
        case StatusKind::number:
            return showNumber(t, e, e.field.in(s));
        case StatusKind::twoTexts:
            return showTwoTexts(t, e, e.field.in(s));
        case StatusKind::keyword:
            return showKeyword(t, e, e.field.in(s));
        case StatusKind::disk:
            return showDisk(t, e, e.field.in(s));
        case StatusKind::handshake:
            return showHandshake(t, e, s.currentPort());
        case StatusKind::eightBit:
            return showEightBit(t, e, e.field.in(s));
        case StatusKind::speed:
            return showSpeed(t, e, s.currentPort());
        case StatusKind::receiveLength:
            return showReceiveLength(t, e, s.transfer);
    }
}

}  // namespace

StatusText buildStatusText(const SettingsRecord& s, platform::SerialDriver& serial) {
    StatusText t;
    t.append(' ');
    bool left = true;
    for (const StatusEntry& e : statusTable) {
        // The speed shown is the one the port has now.
        if (e.kind == StatusKind::speed) serial.portReadSpeed();
        // Measured after the line's leading blank, so the padding counts the entry alone:
        // "HEATH-19 emulation On" has 21 characters and gets 19 blanks.
        const std::size_t start = t.length();
        showEntry(t, e, s);
        if (left) {
            while (t.length() - start < leftColumnWidth) t.append(' ');
        } else if (&e != &statusTable.back()) {  // the text ends with its last entry
            // The blank after CR LF is the leading one of the next line, matching the one appended
            // before the loop.
            t.append("\r\n ");
        }
        left = !left;
    }
    return t;
}

void showEscapeChar(platform::Platform& p, const SettingsRecord& s) {
    std::uint8_t ch = s.escapeChar;
    if (ch < firstPrintable) {
        p.displayString("Control-");
        ch = static_cast<std::uint8_t>(ch + controlOffset);
    }
    p.displayChar(ch);
}

}  // namespace settings
