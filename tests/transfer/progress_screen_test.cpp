/*
 * Drives the progress screen through a fixture that offers an in-memory screen, a record of
 * console output and a clock moved by hand. A typical test draws the transfer screen, changes
 * settings or byte counts, calls a display method and compares whole rows, which are read without
 * their trailing blanks. The figures are paced by the clock: updateFigures paints the counts held
 * in stats at intervals of paintIntervalMs, so a test that expects successive updates to show must
 * advance the clock between them.
 */
#include "transfer/progress_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/transfer_fixture.h"

namespace transfer {
namespace {

using testing::TransferFixture;

// Must stay above fieldCases, whose initializers call dots.substr: such objects in one source file
// are initialized in the order of their definitions.
const std::string dots(platform::screenColumns, '.');

// Fills every row with dots, to see what a field operation blanks.
void fillScreen(platform::Platform& p) {
    // Writes the cells directly instead of printing, so the console record stays empty for the
    // checks that follow.
    for (int r = 0; r < platform::screenRows; ++r) {
        for (int c = 0; c < platform::screenColumns; ++c) p.screen().put(r, c, {'.', 0x07});
    }
}

TEST(ProgressScreen, ShowTransferScreenDrawsEveryRowAndResetsWhatANewScreenStartsWith) {
    TransferFixture f;
    fillScreen(f.platform);
    // The echo position, the warning flag, the stored byte and the label flag are all given values
    // a new screen must not inherit; otherwise the checks at the end would pass without any reset.
    f.layer.debugEcho = {20, 33};
    f.layer.nonAsciiWarned = true;
    f.file.resetRecordBuffer();
    f.file.store('q');
    f.screen.stats.percentLabelShown = true;

    showTransferScreen(f.screen, f.layer, f.file);

    // clang-format off
    const std::array<std::string, platform::screenRows> expected{
        "",
        "           File name:",
        "  KBytes transferred:",
        "",
        "",
        "",
        "   Number of packets:",
        "   Number of retries:",
        "          Last error: None",
        "        Last warning: None",
        "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "^X cancels file, ^Z cancels batch, ^E aborts protocol, ^C quits, Return retries",
    };
    // clang-format on
    for (int r = 0; r < platform::screenRows; ++r) EXPECT_EQ(f.row(r), expected[r]) << "row " << r;
    // The row comparison sees characters but no attributes. The key help is 79 characters long, so
    // this loop also proves that the reverse attribute reaches the blank after it, and that it
    // does not spill into the row above.
    for (int c = 0; c < platform::screenColumns; ++c) {
        EXPECT_EQ(f.platform.screen().at(24, c).attr, platform::reverseAttribute) << "column " << c;
        EXPECT_EQ(f.platform.screen().at(23, c).attr, platform::normalAttribute) << "column " << c;
    }
    EXPECT_EQ(f.layer.debugEcho, protocol::echoHome);
    EXPECT_FALSE(f.layer.nonAsciiWarned);
    EXPECT_TRUE(f.file.stored().empty());
    EXPECT_FALSE(f.screen.stats.percentLabelShown);
}

// Values in the labelled rows start at column 22, so the expected row has 22 dots and then V. A
// field that clears leaves blanks after V; one that keeps leaves the dots from column 23 on.
struct FieldCase {
    const char* name;
    Field field;
    bool receiveToScreen;
    int row;                  // -1: the screen is left alone
    std::string expectedRow;  // the row after "V" is printed at the field
    std::string console;      // what reached the console
};

// clang-format off
const FieldCase fieldCases[] = {
    {"file name clears", Field::fileName, false, 1, std::string(22, '.') + "V", "V"},
    {"KBytes clears", Field::kbytes, false, 2, std::string(22, '.') + "V", "V"},
    {"percentage clears", Field::percent, false, 3, std::string(22, '.') + "V", "V"},
    {"state clears", Field::state, false, 4, std::string(22, '.') + "V", "V"},
    {"packets keeps", Field::packets, false, 6, std::string(22, '.') + "V" + dots.substr(23), "V"},
    {"retries keeps", Field::retries, false, 7, std::string(22, '.') + "V" + dots.substr(23), "V"},
    {"error line keeps", Field::errorLine, false, 8, std::string(22, '.') + "V" + dots.substr(23),
     "V"},
    {"warning line clears", Field::warningLine, false, 9, std::string(22, '.') + "V", "V"},
    {"bottom line", Field::bottomLine, false, 24, "V" + dots.substr(1), "V"},
    {"send packet debug", Field::sendPacketDebug, false, 10, "V" + dots.substr(1), "V"},
    {"receive packet debug", Field::receivePacketDebug, false, 12, "V" + dots.substr(1), "V"},
    {"retries to screen: nothing", Field::retries, true, -1, "", ""},
    {"error line to screen: a new line", Field::errorLine, true, -1, "", "\r\nV"},
    {"file name to screen: as usual", Field::fileName, true, 1, std::string(22, '.') + "V", "V"},
};
// clang-format on

TEST(ProgressScreen, FieldsPutTheirValueInTheirPlace) {
    for (const auto& c : fieldCases) {
        SCOPED_TRACE(c.name);
        TransferFixture f;
        fillScreen(f.platform);
        // Parks the cursor where no field lies. A value printed without moving the cursor first
        // would land in row 16 and fail the row checks.
        f.platform.videoSetCursor({16, 40});
        const platform::ScreenBuffer before = f.platform.screen();
        f.settings.receiveToScreen = c.receiveToScreen;
        f.screen.showText(c.field, "V");
        EXPECT_EQ(f.host.consoleText(), c.console);
        if (c.row < 0) {
            // A case without a row can still print: the error line then goes out as a new line at
            // the cursor and changes the screen, so the comparison with the earlier screen is made
            // just for silent cases.
            if (c.console.empty()) {
                EXPECT_EQ(f.platform.screen(), before);
            }
            continue;
        }
        EXPECT_EQ(f.row(c.row), c.expectedRow);
        // Each other row must still be full of dots, which catches a field that clears beyond its
        // own row.
        for (int r = 0; r < platform::screenRows; ++r) {
            if (r != c.row) {
                EXPECT_EQ(f.row(r), dots) << "row " << r;
            }
        }
    }
}

TEST(ProgressScreen, NumbersAreDecimalWithoutPadding) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    f.screen.showNumber(Field::packets, 0);
    // The largest 32-bit value shows that the number is treated as unsigned and that all ten
    // digits fit.
    f.screen.showNumber(Field::retries, 4294967295u);
    EXPECT_EQ(f.row(6), "   Number of packets: 0");
    EXPECT_EQ(f.row(7), "   Number of retries: 4294967295");
    f.settings.receiveToScreen = 1;
    // Drops what has been printed so far, so the empty result below speaks for the last showNumber
    // call alone.
    f.host.clearConsoleText();
    f.screen.showNumber(Field::retries, 5);
    EXPECT_EQ(f.host.consoleText(), "");
}

TEST(ProgressScreen, AShorterErrorLeavesTheEndOfTheOlderOne) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    f.screen.showText(Field::errorLine, "?Unable to create file");
    f.screen.showText(Field::errorLine, "Short");
    // The error line is not cleared before printing: the five letters of Short cover "?Unab" and
    // the rest of the older message stays.
    EXPECT_EQ(f.row(8), "          Last error: Shortle to create file");
}

// The action is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever they need has to come through the screen argument.
struct WarningCase {
    const char* name;
    void (*act)(ProgressScreen&);
    bool receiveToScreen;
    bool remote;
    std::string row9;
};

// clang-format off
const WarningCase warningCases[] = {
    {"file interrupt",
     [](ProgressScreen& s) { s.showInterruptMessage(protocol::InterruptRequest::cancelFile); },
     false, false, "        Last warning: File interrupt"},
    {"group interrupt",
     [](ProgressScreen& s) { s.showInterruptMessage(protocol::InterruptRequest::cancelBatch); },
     false, false, "        Last warning: File group interrupt"},
    {"interrupt while receiving to the screen",
     [](ProgressScreen& s) { s.showInterruptMessage(protocol::InterruptRequest::cancelFile); },
     true, false, "        Last warning: Renaming file to"},
    {"non-ASCII", [](ProgressScreen& s) { s.showNonAsciiWarning(); }, false, false,
     "        Last warning: Warning - Non Ascii char"},
    {"non-ASCII with remote on", [](ProgressScreen& s) { s.showNonAsciiWarning(); }, false, true,
     "        Last warning: Renaming file to"},
    {"clear", [](ProgressScreen& s) { s.clearWarningLine(); }, false, false,
     "        Last warning:"},
    {"clear while receiving to the screen", [](ProgressScreen& s) { s.clearWarningLine(); }, true,
     false, "        Last warning: Renaming file to"},
};
// clang-format on

TEST(ProgressScreen, WarningLine) {
    for (const auto& c : warningCases) {
        SCOPED_TRACE(c.name);
        TransferFixture f;
        showTransferScreen(f.screen, f.layer, f.file);
        // An older warning is put up before the settings change, so a suppressed call is
        // recognized by this text surviving. It also tests clearing: "File interrupt" is two
        // characters shorter and would otherwise end in the leftover "to".
        f.screen.showText(Field::warningLine, "Renaming file to ");
        f.settings.receiveToScreen = c.receiveToScreen;
        f.settings.remote = c.remote;
        c.act(f.screen);
        EXPECT_EQ(f.row(9), c.row9);
    }
}

TEST(ProgressScreen, PercentageAndKBytesFollowTheRecords) {
    // A file of 10,000 bytes: base 100, so each record of 128 adds 1.28 %.
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    f.screen.stats.startFile(10'000 / 100);
    std::vector<std::string> percents;
    std::vector<std::string> kbytes;
    for (int record = 0; record < 9; ++record) {
        // Without a full interval before each update, later records would fall inside the pacing
        // and their figures would not be painted.
        f.host.advanceClock(paintIntervalMs);
        f.screen.stats.bytesDone += 128;
        f.screen.updateFigures();
        percents.push_back(f.row(3));
        kbytes.push_back(f.row(2));
    }
    const std::string p = " Percent transferred: ";
    // The percentage is the byte count divided by the base, rounded down. Four records give 512 /
    // 100 = 5 and eight give 1024 / 100 = 10, so 4% and 9% are never shown.
    EXPECT_EQ(percents, (std::vector<std::string>{p + "1%", p + "2%", p + "3%", p + "5%", p + "6%",
                                                  p + "7%", p + "8%", p + "10%", p + "11%"}));
    const std::string k = "  KBytes transferred: ";
    // Kilobytes are rounded down too: seven records make 896 bytes and show 0, the eighth reaches
    // 1024 and shows 1.
    EXPECT_EQ(kbytes, (std::vector<std::string>{k + "0", k + "0", k + "0", k + "0", k + "0",
                                                k + "0", k + "0", k + "1", k + "1"}));
}

TEST(ProgressScreen, PercentageStopsAtAHundredAndNeedsABase) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    // A base of 0 means that no percentage can be worked out, so the row stays blank, label
    // included, and nothing is divided by zero.
    f.screen.stats.startFile(0);  // receiving, or a file under 100 bytes
    f.screen.stats.bytesDone = 512;
    f.screen.updateFigures();
    EXPECT_EQ(f.row(3), "");
    f.host.advanceClock(paintIntervalMs);
    f.screen.stats.startFile(1);
    // With a base of 1 the plain quotient would be 1024, so the expected 100% comes from the upper
    // limit.
    f.screen.stats.bytesDone = 1024;
    f.screen.updateFigures();
    EXPECT_EQ(f.row(3), " Percent transferred: 100%");
}

TEST(ProgressScreen, TheLabelIsWrittenOncePerScreen) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    f.screen.stats.startFile(100);
    f.screen.stats.bytesDone = 128;
    f.screen.updateFigures();
    // Something else on the row's label part: a second file does not write the label again.
    f.platform.screen().put(3, 1, {'#', 0x07});
    f.host.advanceClock(paintIntervalMs);
    f.screen.stats.startFile(100);
    f.screen.stats.bytesDone = 256;
    f.screen.updateFigures();
    // The mark over the P survives while the value changes to 2%, which shows that the second file
    // repainted the number and not the label.
    EXPECT_EQ(f.row(3), " #ercent transferred: 2%");
    showTransferScreen(f.screen, f.layer, f.file);
    f.screen.stats.startFile(100);
    // The clock is not advanced here: the first figures after a new screen must appear at once,
    // with the label written again.
    f.screen.stats.bytesDone = 384;
    f.screen.updateFigures();
    EXPECT_EQ(f.row(3), " Percent transferred: 3%");
}

// A burst of records and packets: the fields are painted a few times, not
// for every record, and the last figures stand once the outcome is written.
// Each paint reaches the terminal as it is made: a transfer whose answers
// are always there already never waits, and the terminal is drawn in waits.
TEST(ProgressScreen, ABurstIsPaintedAtTheReadersPaceAndEndsWithTheLastFigures) {
    constexpr std::uint32_t records = 8192;  // a file of 1 MB
    struct Case {
        std::uint64_t msPerRecord;
        std::uint32_t fewestPaints;
        std::uint32_t mostPaints;
    };
    // One paint for each full interval in 8192 ms. The upper bound allows one more because the
    // first paint need not wait for an interval to pass.
    const std::uint32_t paced = records / paintIntervalMs;
    for (const Case c : {Case{0, 1, 1}, Case{1, paced, paced + 1}}) {
        SCOPED_TRACE(c.msPerRecord);
        TransferFixture f;
        showTransferScreen(f.screen, f.layer, f.file);
        // The base is 1,048,576 / 100 = 10,485 after rounding down, and the full size divided by
        // it still gives 100.
        f.screen.stats.startFile(records * 128 / 100);
        std::uint32_t paints = 0;
        for (std::uint32_t record = 1; record <= records; ++record) {
            f.host.advanceClock(c.msPerRecord);
            // The mark has to be set anew before each update. Painting the KBytes field clears its
            // row to the end, so a missing mark afterwards counts as one paint.
            f.platform.screen().put(2, 79, {'#', 0x07});  // blanked when the field is painted
            f.screen.stats.bytesDone += 128;
            f.screen.updateFigures();
            f.screen.showNumber(Field::packets, record + 3);
            if (f.platform.screen().at(2, 79).ch != '#') ++paints;
        }
        EXPECT_GE(paints, c.fewestPaints);
        EXPECT_LE(paints, c.mostPaints);
        // Exactly one present for each paint: drawing the screen and the held-back packet numbers
        // must not add any of their own.
        EXPECT_EQ(f.host.presents(), static_cast<int>(paints));
        // Writing the state brings out figures still held back. With a clock that stands still
        // there was a single paint, yet the rows below must show the totals of the last record,
        // whose packet number is 8192 + 3.
        f.screen.showText(Field::state, "Completed");
        EXPECT_EQ(f.row(2), "  KBytes transferred: 1024");
        EXPECT_EQ(f.row(3), " Percent transferred: 100%");
        EXPECT_EQ(f.row(6), "   Number of packets: 8195");
    }
}

TEST(ProgressScreen, NothingIsUpdatedWhileRemoteIsOn) {
    TransferFixture f;
    f.settings.remote = 1;
    f.screen.stats.startFile(100);
    // These counts would give 4 KBytes and 40%, so the empty console is due to the remote setting
    // and not to a lack of figures.
    f.screen.stats.bytesDone = 4096;
    f.screen.updateFigures();
    EXPECT_EQ(f.host.consoleText(), "");
}

TEST(ProgressScreen, DebugPacketsAndTheEchoOfTheLine) {
    TransferFixture f;
    fillScreen(f.platform);
    f.platform.videoSetCursor({5, 5});
    const std::string frame = "\x01$ Sa$";
    f.screen.showDebugPacket(protocol::spackDebugRow, protocol::spackDebugLabel,
                             testing::asBytes(frame));
    // The frame is printed by length: both dollar signs appear, although DOS string output would
    // stop at the first. The packet area is two rows, so row 11 is blanked as well and row 12
    // keeps its dots.
    EXPECT_EQ(f.row(10), "Spack:  \x01$ Sa$");
    EXPECT_EQ(f.row(11), "");
    EXPECT_EQ(f.row(12), dots);

    const platform::Position cursor = f.platform.videoReadCursor();
    // Uses the last column, where ordinary printing would move the cursor on. The cell is written
    // in place with its own attribute, and the cursor must stay where the debug packet left it.
    f.screen.putDebugCell(15, 79, 'A', platform::reverseAttribute);
    EXPECT_EQ(f.platform.screen().at(15, 79), (platform::Cell{'A', platform::reverseAttribute}));
    EXPECT_EQ(f.platform.videoReadCursor(), cursor);
}

}  // namespace
}  // namespace transfer
