/*
 * Builds small screen and keyboard helpers from the Platform's services and keeps no state of its
 * own. Blanking is done by scrolling a window by 0 lines, which in the BIOS clears the window with
 * the given attribute. Text goes out either through the console, which has its own attribute, or
 * by teletype, which is given none.
 */
#include "platform/pc_services.h"

#include <algorithm>

namespace platform {

void clearScreen(Platform& p) { p.videoScrollUp(0, normalAttribute, wholeScreen); }

void cursorHome(Platform& p) { p.videoSetCursor({0, 0}); }

void setCursor(Platform& p, int row, int column) { p.videoSetCursor({row, column}); }

void clearToEndOfLine(Platform& p) {
    const Position c = p.videoReadCursor();
    // With the cursor at column 75 the window is columns 75 to 79 of that one row.
    p.videoScrollDown(0, normalAttribute, Window{c, {c.row, screenColumns - 1}});
}

void writeCharNormal(Platform& p, std::uint8_t ch) { p.videoWriteCharAttr(ch, normalAttribute); }

void writeCharReverse(Platform& p, std::uint8_t ch) { p.videoWriteCharAttr(ch, reverseAttribute); }

void blankBottomLine(Platform& p) {
    p.videoScrollUp(0, normalAttribute, Window{{bottomRow, 0}, {bottomRow, screenColumns - 1}});
}

void showBottomMessage(Platform& p, std::string_view message) {
    p.videoScrollUp(0, reverseAttribute, Window{{bottomRow, 0}, {bottomRow, screenColumns - 1}});
    p.videoSetCursor({bottomRow, 0});
    // The text takes the row's reverse attribute: the console writes it with
    // that attribute and then goes back to the one it had.
    const std::uint8_t previous = p.console().attribute();
    p.console().setAttribute(reverseAttribute);
    p.displayString(message);
    p.console().setAttribute(previous);
}

void showTextBox(Platform& p, std::string_view text) {
    // Cut first, so that line feeds after the zero byte do not make the box taller; without a zero
    // byte the whole text stays.
    text = text.substr(0, text.find('\0'));
    // Two line feeds give lastRow 3, so rows 0 to 3 are blanked.
    const int lastRow = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    p.videoScrollUp(0, reverseAttribute, Window{{0, 0}, {lastRow, screenColumns - 1}});
    p.videoSetCursor({0, 0});
    for (const char ch : text) p.videoTeletype(static_cast<std::uint8_t>(ch));
    p.videoSetCursor({bottomRow, 0});
}

void eraseLastChar(Platform& p) { p.displayString("\b \b"); }

void returnAndClearLine(Platform& p) {
    p.displayChar('\r');
    clearToEndOfLine(p);
}

std::uint8_t readShiftState(Platform& p) {
    std::uint8_t flags = p.keyShiftFlags();
    if (flags & shiftRight) flags |= shiftLeft;  // either Shift key counts as bit 1
    // The right Shift's own bit is masked off after the fold: right Shift with Ctrl gives 2 + 4 =
    // 6.
    return flags & (shiftLeft | shiftCtrl | shiftAlt);
}

void delayUnits(Platform& p, int n) { p.delayMs(n); }

}  // namespace platform
