// The transfer progress screen: the labels, drawn once per SEND, RECEIVE or
// GET; one operation per field that puts the cursor where the field's value
// goes; and the statistics of the current file behind the KBytes and
// percentage fields. It draws through the platform's console and BIOS video
// services, and it is the screen the packet layer shows its warnings and its
// debug display on.
//
// The fields that change with every packet or record (the packet count,
// KBytes, the percentage) are painted at most every paintIntervalMs of the
// platform's clock, with their latest values; values still waiting are
// painted before any other field is written, so the last figures of a
// transfer stand beside its outcome.
//
// The screen is not used while `remote` is on (the callers test it, except
// in updateFigures), nor while `receiveToScreen` is on,
// apart from the fields that say otherwise below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "protocol/debug_display.h"
#include "protocol/packet.h"
#include "protocol/packet_seams.h"
#include "settings/settings_record.h"

namespace transfer {

inline constexpr std::string_view keyLegend =
    "^X cancels file, ^Z cancels batch, ^E aborts protocol, ^C quits, Return retries";
inline constexpr std::string_view percentLabel = " Percent transferred:";
inline constexpr std::string_view renamingNotice = "Renaming file to ";
// Every value is written from this column; the labels end at column 20.
inline constexpr int valueColumn = 22;

// The places the field operations move the cursor to.
enum class Field : std::uint8_t {
    fileName,
    kbytes,
    percent,
    state,
    packets,
    retries,
    errorLine,
    warningLine,
    bottomLine,
    sendPacketDebug,
    receivePacketDebug,
};

struct FieldPlace {
    Field field;
    int row;
    int column;
    bool clearsRest;  // the rest of the line is blanked after the cursor is placed
};

inline constexpr std::array<FieldPlace, 11> fieldPlaces{{
    {Field::fileName, 1, valueColumn, true},
    {Field::kbytes, 2, valueColumn, true},
    {Field::percent, 3, valueColumn, true},
    {Field::state, 4, valueColumn, true},
    {Field::packets, 6, valueColumn, false},
    {Field::retries, 7, valueColumn, false},
    {Field::errorLine, 8, valueColumn, false},
    {Field::warningLine, 9, valueColumn, true},
    {Field::bottomLine, platform::screenRows - 1, 0, false},
    {Field::sendPacketDebug, protocol::spackDebugRow, 0, false},
    {Field::receivePacketDebug, protocol::rpackDebugRow, 0, false},
}};

constexpr const FieldPlace& fieldPlace(Field f) {
    return fieldPlaces[static_cast<std::size_t>(f)];
}

constexpr bool placesInFieldOrder() {
    for (std::size_t i = 0; i < fieldPlaces.size(); ++i) {
        if (static_cast<std::size_t>(fieldPlaces[i].field) != i) return false;
    }
    return true;
}
static_assert(placesInFieldOrder(), "fieldPlaces is indexed by Field");

// How often the fast-changing fields are painted at most: about what a
// person can read.
inline constexpr std::uint64_t paintIntervalMs = 150;

// A display marker that matches no value, so that the next value is shown.
inline constexpr std::uint32_t showNext = 0xFFFF'FFFF;

// The counters of the current file. The amount, the base and the markers are
// 32-bit (a 16-bit percentage base, size / 100, stops working at 6,553,600
// bytes, and a 16-bit KBytes value at 64 MB), so both fields are right for
// every file size the FCB services reach.
struct TransferStats {
    std::uint32_t bytesDone = 0;    // whole 128-byte records read (sending) or written (receiving)
    std::uint32_t percentBase = 0;  // file size / 100 while sending; 0: no percentage
    std::uint32_t shownKBytes = showNext;      // the KBytes value last given to the field
    std::uint32_t shownPercentKey = showNext;  // bytesDone when the percentage was last given
    bool percentLabelShown = false;            // the percentage label is on this screen

    // A new file: nothing done yet, its base, both fields shown at the next
    // update. The label stays as it is: it belongs to the screen.
    void startFile(std::uint32_t base) {
        bytesDone = 0;
        percentBase = base;
        shownKBytes = showNext;
        shownPercentKey = showNext;
    }
};

class ProgressScreen final : public protocol::PacketScreen {
  public:
    ProgressScreen(platform::Platform& platform, const settings::SettingsRecord& settings)
        : platform_(platform), settings_(settings) {}

    // Blanks the screen, writes from the home position a line end and the
    // labels of rows 1 to 9, puts the key legend in reverse video on the
    // bottom row, and forgets the percentage label and any values waiting
    // to be painted. The rest of showTransferScreen (transfer_screen.h)
    // belongs to other parts.
    void draw();

    // Paints the values waiting (see above), then puts the cursor at the
    // field and, where the field says, blanks the rest of its line. While
    // receiveToScreen is on, the retries field does nothing and the error
    // line is a new line (CR LF) instead, and nothing waiting is painted.
    void moveTo(Field field);
    // Writes a text as it stands, or a number in decimal, at the cursor.
    void print(std::string_view text);
    void print(std::span<const std::uint8_t> text);
    void printNumber(std::uint32_t n);
    // Whether the error line has been written since the screen was drawn:
    // whether the screen says already why a transfer failed.
    [[nodiscard]] bool errorLineWritten() const { return errorLineWritten_; }
    // The field, then its value. The retries field shows nothing at all
    // while receiveToScreen is on.
    void showText(Field field, std::string_view text);
    // The packet count is painted when due (see above).
    void showNumber(Field field, std::uint32_t n);

    // Unless receiveToScreen is on: "File interrupt" for a cancelled file,
    // else "File group interrupt", on the warning line.
    void showInterruptMessage(protocol::InterruptRequest request);
    // Unless remote is on: "Warning - Non Ascii char" on the warning line.
    void showNonAsciiWarning();
    // Unless receiveToScreen is on: blanks the warning line's value.
    void clearWarningLine();
    // After each record, when due: the KBytes field when the number of whole
    // 1024-byte blocks in bytesDone changed; and when bytesDone changed and
    // the file has a percentage base, the percentage (bytesDone /
    // percentBase, at most 100) with "%", the label first when this screen
    // has none yet. Nothing while remote is on.
    void updateFigures();

    // The packet layer's screen: its warnings on the warning line, its
    // packets on rows 10 and 12, the echo of received characters.
    void showWarning(std::string_view text) override;
    void showDebugPacket(int row, std::string_view label,
                         std::span<const std::uint8_t> chars) override;
    void putDebugCell(int row, int column, std::uint8_t ch, std::uint8_t attr) override;

    TransferStats stats;

  private:
    // The latest value of each fast-changing field not painted yet.
    struct Waiting {
        std::optional<std::uint32_t> packets;
        std::optional<std::uint32_t> kbytes;
        std::optional<std::uint32_t> percent;
    };

    void place(Field field);
    void paintWhenDue();
    bool paintWaiting();  // true when a field was painted

    platform::Platform& platform_;
    const settings::SettingsRecord& settings_;
    Waiting waiting_;
    std::optional<std::uint64_t> paintedAtMs_;  // none: the next value is painted at once
    bool errorLineWritten_ = false;
};

}  // namespace transfer
