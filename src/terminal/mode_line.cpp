#include "terminal/mode_line.h"

#include <algorithm>
#include <string_view>

namespace terminal {
namespace {

// By the speed index: four characters for the PC's speeds, the digits for
// the faster ones; beyond the table the speed is not known.
constexpr std::array<std::string_view, 21> speedTexts = {
    "45.5", "  50", "  75", " 110",  " 135",  " 150",  " 300",  " 600",  "1200",  "1800",  "2000",
    "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
constexpr std::string_view unknownSpeed = "Unk ";

// By parity: even, mark, none, odd, space.
constexpr std::array<std::string_view, 5> parityTexts = {"Even", "Mark", "None", "Odd ", "Spc "};
constexpr std::string_view unknownParity = "Unk ";

constexpr std::uint8_t firstPrintable = 0x20;
constexpr std::uint8_t controlToLetter = 0x40;

// A control character as "^" and its letter (^]); any other as a blank and itself.
std::array<char, 2> escapeText(std::uint8_t c) {
    if (c < firstPrintable) return {'^', static_cast<char>(c + controlToLetter)};
    return {' ', static_cast<char>(c)};
}

}  // namespace

void ModeLineText::append(std::string_view text) {
    const std::size_t n = std::min(text.size(), chars_.size() - size_);
    std::copy_n(text.begin(), n, chars_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += n;
}

ModeLineText modeLineText(const TerminalParams& params, std::uint8_t terminalFlags) {
    const std::array<char, 2> escape = escapeText(params.escapeChar);
    const std::string_view escapeView(escape.data(), escape.size());
    ModeLineText line;
    line.append("Esc chr: ");
    line.append(escapeView);
    line.append(", Port: ");
    line.append(params.port == portCom1 ? "1" : "2");
    line.append(", Speed: ");
    line.append(params.speed < speedTexts.size() ? speedTexts[params.speed] : unknownSpeed);
    line.append(", Parity: ");
    line.append(params.parity < parityTexts.size() ? parityTexts[params.parity] : unknownParity);
    line.append(", Echo: ");
    line.append((terminalFlags & flagLocalEcho) != 0 ? "Lcl" : "Rem");
    line.append(", Type ");
    line.append(escapeView);
    line.append("? for Help");
    return line;
}

void paintModeLine(platform::Platform& platform, const TerminalParams& params,
                   std::uint8_t terminalFlags) {
    platform.displayString("\x1b[s");
    const ModeLineText line = modeLineText(params, terminalFlags);
    platform.videoSetCursor({modeLineRow, 0});
    // Reverse video from a reset: the host may have left the console bold,
    // coloured or already reversed, and the console's reverse swaps colours.
    platform.displayString("\x1b[0;7m");
    for (const char c : line) platform.displayChar(static_cast<std::uint8_t>(c));
    platform.displayString("\x1b[m");
    platform.displayString("\x1b[u");
}

void putModeLineCells(platform::ScreenBuffer& screen, const TerminalParams& params,
                      std::uint8_t terminalFlags) {
    const ModeLineText line = modeLineText(params, terminalFlags);
    const auto cells = screen.row(modeLineRow);
    std::size_t i = 0;
    for (const char c : line) cells[i++] = {static_cast<std::uint8_t>(c), platform::reverseAttribute};
}

}  // namespace terminal
