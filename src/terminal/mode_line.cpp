#include "terminal/mode_line.h"

#include <algorithm>
#include <string_view>

namespace terminal {
namespace {

// The fixed texts with a place ("_") for each character of a field.
constexpr std::string_view modeLineTemplate =
    "Esc chr: __, Port: _, Speed: ____, Parity: ____, Echo: ___, Type __? for Help";
static_assert(modeLineTemplate.size() == modeLineLength);

struct Field {
    std::size_t offset, width;
};
constexpr Field escapeField{9, 2};
constexpr Field portField{19, 1};
constexpr Field speedField{29, 4};
constexpr Field parityField{43, 4};
constexpr Field echoField{55, 3};
constexpr Field escapeAgainField{65, 2};

constexpr bool isPlace(Field f) {
    return modeLineTemplate.substr(f.offset, f.width) ==
               std::string_view("____").substr(0, f.width) &&
           modeLineTemplate[f.offset + f.width] != '_';
}
static_assert(isPlace(escapeField) && isPlace(portField) && isPlace(speedField) &&
              isPlace(parityField) && isPlace(echoField) && isPlace(escapeAgainField));

// By the speed index; 14 and above are not known.
constexpr std::array<std::string_view, 14> speedTexts = {"45.5", "  50", "  75", " 110", " 135",
                                                         " 150", " 300", " 600", "1200", "1800",
                                                         "2000", "2400", "4800", "9600"};
constexpr std::string_view unknownSpeed = "Unk ";

// By parity: even, mark, none, odd, space.
constexpr std::array<std::string_view, 5> parityTexts = {"Even", "Mark", "None", "Odd ", "Spc "};
constexpr std::string_view unknownParity = "Unk ";

constexpr std::uint8_t firstPrintable = 0x20;
constexpr std::uint8_t controlToLetter = 0x40;

void fill(ModeLineText& line, Field f, std::string_view text) {
    std::copy_n(text.begin(), std::min(text.size(), f.width),
                line.begin() + static_cast<std::ptrdiff_t>(f.offset));
}

// A control character as "^" and its letter (^]); any other as a blank and itself.
std::array<char, 2> escapeText(std::uint8_t c) {
    if (c < firstPrintable) return {'^', static_cast<char>(c + controlToLetter)};
    return {' ', static_cast<char>(c)};
}

}  // namespace

ModeLineText modeLineText(const TerminalParams& params, std::uint8_t terminalFlags) {
    ModeLineText line{};
    std::copy(modeLineTemplate.begin(), modeLineTemplate.end(), line.begin());
    const std::array<char, 2> escape = escapeText(params.escapeChar);
    const std::string_view escapeView(escape.data(), escape.size());
    fill(line, escapeField, escapeView);
    fill(line, portField, params.port == portCom1 ? "1" : "2");
    fill(line, speedField,
         params.speed < speedTexts.size() ? speedTexts[params.speed] : unknownSpeed);
    fill(line, parityField,
         params.parity < parityTexts.size() ? parityTexts[params.parity] : unknownParity);
    fill(line, echoField, (terminalFlags & flagLocalEcho) != 0 ? "Lcl" : "Rem");
    fill(line, escapeAgainField, escapeView);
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
    for (std::size_t i = 0; i < line.size(); ++i)
        cells[i] = {static_cast<std::uint8_t>(line[i]), platform::reverseAttribute};
}

}  // namespace terminal
