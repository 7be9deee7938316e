/*
 * Checks the parameters makeTerminalParams builds from a settings record, first with the record's
 * defaults, then with the fields changed one by one.
 */
#include "terminal/terminal_params.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(TerminalParams, BuiltFromTheCurrentPortsSettings) {
    settings::SettingsRecord s;
    TerminalParams p = makeTerminalParams(s);
    EXPECT_EQ(p.flags, flagAlwaysSet | flagHeath19);
    EXPECT_EQ(p.port, portCom1);
    EXPECT_EQ(p.columns, 80);
    EXPECT_EQ(p.rows, 24);
    EXPECT_EQ(p.escapeChar, 0x1D);
    EXPECT_EQ(p.speed, 0xFF);  // 0FFFh, never determined
    EXPECT_EQ(p.parity, platform::parityNone);
    EXPECT_EQ(p.characterSet, settings::characterSetCp437);

    // portNumber is set before currentPort() is called, so that the changes go to the port that is
    // then current.
    s.portNumber = 0;
    s.currentPort().localEcho = 1;
    s.currentPort().modeLine = 0;
    s.currentPort().baudIndex = 13;
    s.currentPort().parity = platform::parityOdd;
    s.debug = 1;
    s.heath19 = 0;
    s.sessionLogging = 0xFF;
    s.escapeChar = '~';
    s.characterSet = settings::characterSetUtf8;
    p = makeTerminalParams(s);
    // flagModeLineOff is the reverse of its setting: modeLine 0 sets it. Clearing heath19 takes
    // flagHeath19 away again.
    EXPECT_EQ(p.flags, flagAlwaysSet | flagLocalEcho | flagModeLineOff | flagDebug | flagLogging);
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.speed, 13);
    EXPECT_EQ(p.parity, platform::parityOdd);
    EXPECT_EQ(p.escapeChar, '~');
    EXPECT_EQ(p.characterSet, settings::characterSetUtf8);
}

}  // namespace
}  // namespace terminal
