/*
 * Tests for the text box, bottom message and shift state helpers and for the key reads of
 * Platform, run without a real screen or keyboard. Keys are typed into a MemoryHost, the Platform
 * built over it reads them, and the results are checked on its screen buffer or in the console
 * text the host kept.
 */
#include "platform/pc_services.h"

#include <gtest/gtest.h>

#include "platform/key_event_print.h"
#include "platform/memory_host.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// The order of the members matters: platform is built from host and from driveA's path, so both
// must be declared before it, and they then outlive it.
struct ServicesFixture {
    testing_support::TempDir driveA;
    MemoryHost host;
    Platform platform{host, {3, {}, driveA.path()}};
};

TEST(PcServices, TextBoxBlanksOneRowMoreThanItsLines) {
    ServicesFixture f;
    // Ten line ends put "last" on row 10 and make eleven lines; the box therefore covers rows 0 to
    // 11, and row 12 is the first left normal.
    showTextBox(f.platform, "one\r\ntwo\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nlast");
    EXPECT_EQ(f.platform.screen().at(11, 79).attr, reverseAttribute);
    EXPECT_EQ(f.platform.screen().at(12, 0).attr, normalAttribute);
    EXPECT_EQ(f.platform.screen().rowText(1), "two");
    EXPECT_EQ(f.platform.screen().at(10, 0), (Cell{'l', reverseAttribute}));
    EXPECT_EQ(f.platform.screen().cursor(), (Position{24, 0}));
}

TEST(PcServices, BottomMessageIsInReverseVideo) {
    ServicesFixture f;
    showBottomMessage(f.platform, "Press a key");
    EXPECT_EQ(f.platform.screen().at(24, 0), (Cell{'P', reverseAttribute}));
    EXPECT_EQ(f.platform.screen().at(24, 79), (Cell{' ', reverseAttribute}));
}

TEST(PcServices, ShiftStateFoldsTheRightShiftOntoBitOne) {
    struct Case {
        std::uint8_t flags, state;
    };
    for (const Case c : {Case{shiftRight, 2}, Case{shiftLeft, 2}, Case{shiftCtrl | shiftAlt, 0x0C}, Case{0x70, 0}}) {
        ServicesFixture f;
        f.host.typeKey(KeyEvent{'a', 0x1E, c.flags});
        (void)f.platform.keyRead();
        EXPECT_EQ(readShiftState(f.platform), c.state);
    }
}

TEST(Platform, DosReadsGiveAnExtendedKeyAsZeroThenItsScanCode) {
    ServicesFixture f;
    f.host.typeKey(KeyEvent{0, 0x48, 0});
    f.host.typeText("x");
    EXPECT_EQ(f.platform.readKeyNoEcho(), 0);
    // The scan code half of the key waits inside Platform, and either read call can fetch it.
    EXPECT_EQ(f.platform.directConsoleRead(), 0x48);
    EXPECT_EQ(f.platform.readKeyNoEcho(), 'x');
    EXPECT_EQ(f.platform.directConsoleRead(), std::nullopt);
    EXPECT_EQ(f.platform.readKeyNoEcho(), std::nullopt);  // the input has ended
    EXPECT_TRUE(f.platform.inputEnded());
}

// A character typed that code page 437 lacks is no PC key: DOS and the
// BIOS never see it, unless a session that sends it on asked for it.
TEST(Platform, KeysBeyondTheCodePageComeOnlyWhenAskedFor) {
    const KeyEvent euro{0, 0, 0, false, 0x20AC};
    const KeyEvent eAcute{0x82, 0, 0, false, 0xE9};
    ServicesFixture f;
    f.host.typeKey(euro);
    f.host.typeKey(eAcute);
    f.host.typeKey(euro);
    // The status call passes over the leading euro and shows the next key without taking it: the
    // read below still gets its 82h.
    EXPECT_EQ(f.platform.keyStatus(), eAcute);
    EXPECT_EQ(f.platform.readKeyNoEcho(), 0x82);
    EXPECT_EQ(f.platform.directConsoleRead(), std::nullopt);
    EXPECT_TRUE(f.platform.inputEnded());

    // Typed before the setting is changed, so the setting must count when a key is read, not when
    // it arrives.
    f.host.typeKey(euro);
    f.platform.setKeysBeyondCodePage(true);
    EXPECT_EQ(f.platform.keyRead(), euro);
}

TEST(Platform, ControlCDuringTheCheckingReadCallsTheHandler) {
    ServicesFixture f;
    int calls = 0;
    f.platform.setControlCHandler([&] {
        ++calls;
        return ControlCAction::resume;
    });
    // The handler's resume lets the same read go on to the 'y' after the Ctrl-C.
    f.host.typeText("\x03y");
    EXPECT_EQ(f.platform.readKeyCheckControlC(), 'y');
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.host.consoleText(), "^C\r\n");
}

}  // namespace
}  // namespace platform
