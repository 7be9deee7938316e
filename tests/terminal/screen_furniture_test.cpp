// The mode line, the help screen and the saved screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory_host.h"
#include "platform/platform.h"
#include "terminal/help_screen.h"
#include "terminal/mode_line.h"
#include "terminal/saved_screen.h"

namespace terminal {
namespace {

// The settings are the raw bytes of TerminalParams: the speed is an index into a table, and port 1
// shows as 1 while 0 shows as 2.
struct ModeLineCase {
    std::string_view name;
    std::uint8_t escapeChar, port, speed, parity, flags;
    std::string_view text;
};

// A control character is shown as "^" and the character 40h above it, so 1Dh gives "^]"; a
// printable one gets a blank in front to fill the same two columns. Speeds are padded to four
// columns, as in " 110" and "Unk ", and a longer one pushes the rest of the line to the right.
constexpr ModeLineCase modeLineCases[] = {
    {"start-up settings at 1200", 0x1D, 1, 8, platform::parityNone, flagAlwaysSet,
     "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Rem, Type ^]? for Help"},
    {"speed never determined", 0x1D, 1, 0xFF, platform::parityNone, flagAlwaysSet,
     "Esc chr: ^], Port: 1, Speed: Unk , Parity: None, Echo: Rem, Type ^]? for Help"},
    {"an index beyond the table", 0x1D, 1, 21, platform::parityEven, flagAlwaysSet,
     "Esc chr: ^], Port: 1, Speed: Unk , Parity: Even, Echo: Rem, Type ^]? for Help"},
    {"19200 takes a column more", 0x1D, 1, 14, platform::parityNone, flagAlwaysSet,
     "Esc chr: ^], Port: 1, Speed: 19200, Parity: None, Echo: Rem, Type ^]? for Help"},
    {"921600 takes two", 0x1D, 1, 20, platform::parityNone, flagAlwaysSet,
     "Esc chr: ^], Port: 1, Speed: 921600, Parity: None, Echo: Rem, Type ^]? for Help"},
    {"a printable escape character, local echo, COM2", '~', 0, 0, platform::parityOdd,
     flagAlwaysSet | flagLocalEcho,
     "Esc chr:  ~, Port: 2, Speed: 45.5, Parity: Odd , Echo: Lcl, Type  ~? for Help"},
    {"Ctrl-A, mark parity, 9600", 0x01, 1, 13, platform::parityMark, flagLocalEcho,
     "Esc chr: ^A, Port: 1, Speed: 9600, Parity: Mark, Echo: Lcl, Type ^A? for Help"},
    {"space parity, 110", 0x1D, 1, 3, platform::paritySpace, 0,
     "Esc chr: ^], Port: 1, Speed:  110, Parity: Spc , Echo: Rem, Type ^]? for Help"},
};

TEST(ModeLine, FillsTheTemplatesFields) {
    for (const ModeLineCase& c : modeLineCases) {
        SCOPED_TRACE(c.name);
        TerminalParams params;
        params.escapeChar = c.escapeChar;
        params.port = c.port;
        params.speed = c.speed;
        params.parity = c.parity;
        const ModeLineText line = modeLineText(params, c.flags);
        // The line's length varies with the speed, so it is compared by its own size.
        EXPECT_EQ(std::string_view(line.data(), line.size()), c.text);
    }
}

// The host must stay declared before the platform that is built on it. Text given to show has its
// escape sequences carried out, which is how the tests set attributes and the cursor.
struct ScreenFixture {
    platform::MemoryHost host;
    platform::Platform platform{host, {}};
    void show(std::string_view text) { platform.displayString(text); }
};

TEST(ModeLine, PaintsRow24InReverseAndLeavesTheHostAlone) {
    ScreenFixture f;
    // Leaves bold switched on and the cursor away from the corner, so painting the line starts
    // from a state that is not the default.
    f.show("\x1b[1mhost\x1b[3;7H");
    const platform::ScreenBuffer before = f.platform.screen();
    TerminalParams params;
    params.speed = 8;
    paintModeLine(f.platform, params, flagAlwaysSet);
    const platform::ScreenBuffer& after = f.platform.screen();
    EXPECT_EQ(after.rowText(24),
              "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Rem, Type ^]? for Help");
    EXPECT_EQ(after.at(24, 0).attr, platform::reverseAttribute);
    // The text is 77 characters long and fills columns 0 to 76. The reverse attribute must end
    // with it, so column 77 is still an untouched cell.
    EXPECT_EQ(after.at(24, 76).attr, platform::reverseAttribute);
    EXPECT_EQ(after.at(24, 77), (platform::Cell{}));
    for (int row = 0; row < 24; ++row) EXPECT_EQ(after.rowText(row), before.rowText(row));
    // ESC [3;7H counts from 1, the position from 0: the cursor is back where the host had put it.
    EXPECT_EQ(after.cursor(), (platform::Position{2, 6}));
    EXPECT_EQ(f.platform.console().attribute(), platform::normalAttribute);
}

TEST(HelpScreen, ShowsTheKeysOverASavedScreen) {
    ScreenFixture f;
    f.show("host text\x1b[5;6H");
    const platform::ScreenBuffer before = f.platform.screen();
    SavedScreen saved;
    // Has to save before it paints; otherwise the saved cells would be those of the help screen.
    showHelpScreen(f.platform, saved);
    EXPECT_EQ(saved.cells, before);
    EXPECT_EQ(saved.cursor, (platform::Position{4, 5}));
    const platform::ScreenBuffer& help = f.platform.screen();
    EXPECT_EQ(help.rowText(0), std::string(21, ' ') + "ZELK VT102 Emulator HELP Screen");
    // Column 21 is the first letter of the heading, after its 21 blanks. The bottom line is
    // checked the same way at column 23.
    EXPECT_EQ(help.at(0, 21).attr, 0x0F);
    EXPECT_EQ(help.rowText(7), "  Up,    F5 or F6      CURSOR UP         ESC [ A, ESC O A");
    EXPECT_EQ(help.rowText(20),
              "  Alt-H shows this screen. Keys defined with SET KEY send their definitions.");
    EXPECT_EQ(help.rowText(24), std::string(23, ' ') + "Press Any Key To Continue.");
    EXPECT_EQ(help.at(24, 23).attr, 0xF0);
    EXPECT_EQ(f.platform.console().attribute(), platform::normalAttribute);
}

TEST(SavedScreen, RestoreBringsBackTextAttributesAndCursor) {
    ScreenFixture f;
    // Covers both a reversed and a normal word, and the 25th row, which a restore of only 24 rows
    // would miss.
    f.show("\x1b[7mone\x1b[0m\r\ntwo\x1b[25;1Hbottom\x1b[10;20H");
    const platform::ScreenBuffer original = f.platform.screen();
    SavedScreen saved;
    saveScreen(f.platform, saved);
    // Clears the screen and moves the cursor, so that text, attributes and position all differ
    // before the restore.
    f.show("\x1b[2Jother\x1b[3;3H");
    restoreScreen(f.platform, saved);
    EXPECT_EQ(f.platform.screen(), original);
    // Asks the video side for the cursor as well; 10;20 counted from 1 is row 9, column 19.
    EXPECT_EQ(f.platform.videoReadCursor(), (platform::Position{9, 19}));
}

}  // namespace
}  // namespace terminal
