/*
 * Paints the transfer screen through the platform's console and video services and holds back the
 * figures that change fastest. The packet count and the figures from updateFigures go into
 * waiting_; paintWhenDue lets them out once the interval has passed, and moveTo paints whatever
 * still waits before it goes to another field. The painting code positions with place, which does
 * nothing but move and blank, because moveTo would start the painting again. The markers in stats
 * decide whether a figure has changed since it was last handed on.
 */
#include "transfer/progress_screen.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/pc_services.h"
#include "protocol/packet_layer.h"

namespace transfer {
namespace {

// Rows 1 to 9 from the home position: a line end first, none after the last row.
constexpr std::string_view screenText =
    "\r\n"
    "           File name:\r\n"
    "  KBytes transferred:\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "   Number of packets:\r\n"
    "   Number of retries:\r\n"
    "          Last error: None\r\n"
    "        Last warning: None";

constexpr std::uint32_t bytesPerKByte = 1024;
constexpr std::uint32_t fullPercent = 100;

}  // namespace

void ProgressScreen::draw() {
    platform::clearScreen(platform_);
    platform::cursorHome(platform_);
    platform_.displayString(screenText);
    platform::showBottomMessage(platform_, keyLegend);
    // These resets match the blanked screen: the label has to be written again, and with no
    // painting time noted the first figure appears at once.
    stats.percentLabelShown = false;
    waiting_ = Waiting{};
    paintedAtMs_.reset();
    errorLineWritten_ = false;
}

void ProgressScreen::moveTo(Field field) {
    // Noted before the receiveToScreen test, so a message that goes to a new line instead counts
    // as written too.
    if (field == Field::errorLine) errorLineWritten_ = true;
    if (settings_.receiveToScreen) {
        // Only the cursor move is skipped. Text printed afterwards would land wherever the cursor
        // stands, so showText and showNumber test for this case themselves.
        if (field == Field::retries) return;
        if (field == Field::errorLine) {
            platform_.displayString("\r\n");
            return;
        }
    } else {
        // This has to come before place, since painting moves the cursor and the caller's text
        // would otherwise follow the last figure painted.
        paintWaiting();
    }
    place(field);
}

void ProgressScreen::place(Field field) {
    const FieldPlace& place = fieldPlace(field);
    platform::setCursor(platform_, place.row, place.column);
    if (place.clearsRest) platform::clearToEndOfLine(platform_);
}

void ProgressScreen::print(std::string_view text) {
    platform_.displayString(text);
}

void ProgressScreen::print(std::span<const std::uint8_t> text) {
    for (const std::uint8_t c : text) platform_.displayChar(c);
}

void ProgressScreen::printNumber(std::uint32_t n) {
    std::array<char, 10> digits{};  // 4294967295
    // to_chars writes no terminating zero, so the length comes from the end it returns.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    print(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void ProgressScreen::showText(Field field, std::string_view text) {
    if (field == Field::retries && settings_.receiveToScreen) return;
    moveTo(field);
    print(text);
}

void ProgressScreen::showNumber(Field field, std::uint32_t n) {
    if (field == Field::retries && settings_.receiveToScreen) return;
    if (field == Field::packets) {
        // A newer count replaces one still waiting, so counts passed over within an interval are
        // not shown.
        waiting_.packets = n;
        paintWhenDue();
        return;
    }
    moveTo(field);
    printNumber(n);
}

void ProgressScreen::showInterruptMessage(protocol::InterruptRequest request) {
    if (settings_.receiveToScreen) return;
    showText(Field::warningLine, request == protocol::InterruptRequest::cancelFile
                                     ? protocol::fileInterruptNotice
                                     : protocol::groupInterruptNotice);
}

void ProgressScreen::showNonAsciiWarning() {
    if (settings_.remote) return;
    showText(Field::warningLine, protocol::nonAsciiWarning);
}

void ProgressScreen::clearWarningLine() {
    if (settings_.receiveToScreen) return;
    moveTo(Field::warningLine);
}

void ProgressScreen::updateFigures() {
    if (settings_.remote) return;
    const std::uint32_t k = stats.bytesDone / bytesPerKByte;
    // A new file's first update gives a value even for 0 KBytes: k is at most 4194303 and cannot
    // equal showNext.
    if (k != stats.shownKBytes) {
        stats.shownKBytes = k;
        waiting_.kbytes = k;
    }
    // The marker is bytesDone itself: a 16-bit key, the OR of its two halves,
    // repeats past 8 MB (800000h and 800080h give the same key) and would
    // skip an update.
    if (stats.bytesDone != stats.shownPercentKey) {
        stats.shownPercentKey = stats.bytesDone;
        // The base is rounded down, so the quotient can pass 100: a file of 1050 bytes has base
        // 10, and 1024 bytes done give 102, shown as 100. A file below 100 bytes has base 0 and
        // gets no percentage.
        if (stats.percentBase != 0)
            waiting_.percent = std::min(stats.bytesDone / stats.percentBase, fullPercent);
    }
    paintWhenDue();
}

void ProgressScreen::paintWhenDue() {
    const std::uint64_t now = platform_.monotonicMs();
    // No timer stands behind this: a value that is not due stays in waiting_ until a later update
    // or a moveTo paints it.
    if (paintedAtMs_ && now - *paintedAtMs_ < paintIntervalMs) return;
    paintedAtMs_ = now;
    // The terminal is drawn when the program waits, and a transfer whose
    // answers are always there already does not wait: draw what was painted.
    if (paintWaiting()) platform_.host().present(platform_.screen());
}

bool ProgressScreen::paintWaiting() {
    // Taking the values and emptying waiting_ in one step keeps them from being painted twice.
    const Waiting w = std::exchange(waiting_, Waiting{});
    const bool any = w.packets || w.kbytes || w.percent;
    if (w.packets) {
        place(Field::packets);
        printNumber(*w.packets);
    }
    if (w.kbytes) {
        place(Field::kbytes);
        printNumber(*w.kbytes);
    }
    if (w.percent) {
        if (!stats.percentLabelShown) {
            place(Field::percent);
            // The cursor stands at the value column here; the carriage return takes it to the
            // start of the row, where the label belongs.
            print("\r");
            print(percentLabel);
            stats.percentLabelShown = true;
        }
        // Placed again because the label moved the cursor. It also blanks the old value, so 5% for
        // a new file leaves nothing of the last file's 100%.
        place(Field::percent);
        printNumber(*w.percent);
        print("%");
    }
    return any;
}

void ProgressScreen::showWarning(std::string_view text) {
    showText(Field::warningLine, text);
}

void ProgressScreen::showDebugPacket(int row, std::string_view label,
                                     std::span<const std::uint8_t> chars) {
    // A BIOS scroll by 0 lines blanks the whole window, here two rows, so nothing of a longer
    // earlier packet stays behind.
    platform_.videoScrollUp(0, platform::normalAttribute,
                            platform::Window{{row, 0}, {row + 1, platform::screenColumns - 1}});
    platform::setCursor(platform_, row, 0);
    print(label);
    // Direct console output: every character as it is, "$" included.
    for (const std::uint8_t c : chars) platform_.directConsoleWrite(c);
}

void ProgressScreen::putDebugCell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    // The cursor is put back afterwards, so a cell can be written without disturbing output under
    // way elsewhere.
    const platform::Position cursor = platform_.videoReadCursor();
    platform_.videoSetCursor({row, column});
    platform_.videoWriteCharAttr(ch, attr);
    platform_.videoSetCursor(cursor);
}

}  // namespace transfer
