// The transfer file on the receiving side: names, collisions, creation, the
// records written and the exact size, the printer and the screen, and what
// goes to the partner when something fails.
#include <gtest/gtest.h>

#include "support/in_child.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "transfer/transfer_fixture.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using testing::asBytes;
using testing::letters;
using testing::TransferFixture;

// The E packets, framed as the partner sees them (sequence number 0, type 1 check).
const std::string createFailedPacket = "\0019 E?Unable to create file-\r";
// An octal escape ends after three digits, so the 8 is a character of its own, the length. Its
// code 56 less 32 gives 24: sequence number, type, 21 bytes of text and one check character.
const std::string renameFailedPacket = "\0018 EUnable to rename file0\r";
const std::string receiveFailedPacket = "\001: E?Unable to receive dataX\r";

const std::string fileNameLabel = "           File name: ";
const std::string noWarning = "        Last warning: None";
const std::string noError = "          Last error: None";
std::string warningRow(std::string_view text) {
    return "        Last warning: " + std::string(text);
}
std::string errorRow(std::string_view text) {
    return "          Last error: " + std::string(text);
}

// One incoming name and all it should lead to. In the warning line the new name stands in its
// eleven-character form, blank-padded and without a dot: foo.txt collides, its last letter gives
// way to "&", and the line reads "FO&     TXT". If that is taken too, a second "&" is added, as
// long as the name part has room within its eight characters.
struct NameCase {
    const char* name;
    // A view keeps its length apart from the bytes, so the case with a zero byte inside really
    // passes all five bytes and not just the first two.
    std::string_view incoming;
    int dosVersion;
    bool warning;
    std::vector<std::string> existing;  // host files in drive A before
    std::string created;                // the host file the data went to; "" none
    std::string shown;                  // the file-name field
    std::string warningLine;
    std::string errorLine;
    std::string line;  // what went to the partner
};

// clang-format off
const NameCase nameCases[] = {
    {"extension cut", "myfile.text", 3, true, {}, "myfile.tex", "MYFILE.TEX", noWarning, noError, ""},
    {"name cut", "averylongname.c", 3, true, {}, "averylon.c", "AVERYLON.C", noWarning, noError, ""},
    {"second dot replaced", "a.b.c", 3, true, {}, "a.bxc", "a.b.c AS A.BXC", noWarning, noError, ""},
    {"blank replaced", "my file", 3, true, {}, "myxfile", "my file AS MYXFILE", noWarning, noError,
     ""},
    {"< replaced under DOS 3", "a<b", 3, true, {}, "axb", "a<b AS AXB", noWarning, noError, ""},
    // DOS 1 keeps "<", ">", "\\" and "|", and so do its file services.
    {"< kept under DOS 1", "a<b", 1, true, {}, "a<b", "A<B", noWarning, noError, ""},
    {"> | and \\ kept under DOS 1", "a>|\\.t|", 1, true, {}, "a>|\\.t|", "A>|\\.T|", noWarning,
     noError, ""},
    {"collision under DOS 1", "a|b", 1, true, {"a|b"}, "a|&", "A|B",
     warningRow("Renaming file to A|&"), noError, ""},
    {"the name ends at a zero byte", std::string_view("ab\0cd", 5), 3, true, {}, "ab", "AB",
     noWarning, noError, ""},
    {"collision", "foo.txt", 3, true, {"FOO.TXT"}, "fo&.txt", "FOO.TXT",
     warningRow("Renaming file to FO&     TXT"), noError, ""},
    {"second collision", "foo.txt", 3, true, {"foo.txt", "fo&.txt"}, "fo&&.txt", "FOO.TXT",
     warningRow("Renaming file to FO&&    TXT"), noError, ""},
    {"eight characters: one alternative", "abcdefgh.txt", 3, true, {"abcdefgh.txt"},
     "abcdefg&.txt", "ABCDEFGH.TXT", warningRow("Renaming file to ABCDEFG&TXT"), noError, ""},
    {"no free name", "abcdefgh.txt", 3, true, {"abcdefgh.txt", "abcdefg&.txt"}, "",
     "ABCDEFGH.TXT", warningRow("Renaming file to"), errorRow("Unable to rename file"),
     renameFailedPacket},
    {"warning off replaces", "foo.txt", 3, false, {"foo.txt"}, "foo.txt", "FOO.TXT", noWarning,
     noError, ""},
    {"empty name part", ".profile", 3, true, {}, "x.pro", ".profile AS X.PRO", noWarning, noError,
     ""},
    {"empty name part, collision", ".profile", 3, true, {"x.pro"}, "&.pro", ".profile AS X.PRO",
     warningRow("Renaming file to &       PRO"), noError, ""},
    {"no name at all", "", 3, true, {}, "x", " AS X", noWarning, noError, ""},
};
// clang-format on

TEST(TransferFileReceive, IncomingNamesCollisionsAndCreation) {
    for (const auto& c : nameCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fixture of its own, so no file or screen row is left over from the case
        // before. The DOS version decides which characters a name may keep.
        TransferFixture f(c.dosVersion);
        for (const auto& name : c.existing) f.dir.write("a/" + name, "old");
        // The rows checked below belong to this screen, so it is shown before the file header is
        // handled.
        showTransferScreen(f.screen, f.layer, f.file);
        f.settings.warning = c.warning;

        // The transfer should succeed exactly when the case names a created file.
        EXPECT_EQ(f.receive(c.incoming, "hello"), !c.created.empty());

        EXPECT_EQ(f.row(1), fileNameLabel + c.shown);
        EXPECT_EQ(f.row(9), c.warningLine);
        EXPECT_EQ(f.row(8), c.errorLine);
        EXPECT_EQ(f.line.sent, c.line);
        // A set, because the created name can equal an existing one: with the warning off, foo.txt
        // is replaced and must be counted once. Comparing the whole listing also catches a stray
        // file under an unexpected name.
        std::set<std::string> expected{"a"};
        for (const auto& name : c.existing) expected.insert("a/" + name);
        if (!c.created.empty()) expected.insert("a/" + c.created);
        const auto all = f.everything();
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), expected);
        if (!c.created.empty()) {
            EXPECT_EQ(f.dir.read("a/" + c.created), "hello");
        }
        for (const auto& name : c.existing) {
            // A replaced file now holds the new data, which was checked above; every other file
            // must still hold its old content.
            if (name != c.created) {
                EXPECT_EQ(f.dir.read("a/" + name), "old") << name;
            }
        }
        EXPECT_FALSE(f.file.localNameGiven);
        EXPECT_FALSE(f.file.driveGiven);
    }
}

// Builds the file control block a command would hold after reading a local name. The parser's
// result is dropped, so callers pass names known to parse.
platform::Fcb localName(TransferFixture& f, std::string_view text) {
    platform::Fcb fcb;
    (void)f.platform.files().parseFileName(text, 0, fcb);
    return fcb;
}

TEST(TransferFileReceive, ALocalNameTakesTheAlternativesInItsOwnNamePart) {
    TransferFixture f;
    f.dir.write("a/local.txt", "old");
    showTransferScreen(f.screen, f.layer, f.file);
    f.file.fcb = localName(f, "local.txt");
    // The block alone is not enough: this mark tells the header handling to take the name from it
    // instead of converting the sender's name.
    f.file.localNameGiven = true;
    ASSERT_TRUE(f.receive("remote.dat", "hello"));
    // The file-name row keeps the name that was asked for; the alternative actually used appears
    // in the warning row alone.
    EXPECT_EQ(f.row(1), fileNameLabel + "remote.dat AS LOCAL.TXT");
    EXPECT_EQ(f.row(9), warningRow("Renaming file to LOCA&   TXT"));
    EXPECT_EQ(f.dir.read("a/loca&.txt"), "hello");
    EXPECT_EQ(f.dir.read("a/local.txt"), "old");
}

TEST(TransferFileReceive, AGivenDriveIsShownAndKeptForTheConvertedName) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    // Drive 1 is A. No name is put in the block, so the name still comes from the header and just
    // the drive is taken from here.
    f.file.fcb.drive = 1;
    f.file.driveGiven = true;
    ASSERT_TRUE(f.receive("notes", "hello"));
    EXPECT_EQ(f.row(1), fileNameLabel + "A:NOTES");
    EXPECT_EQ(f.dir.read("a/notes"), "hello");
    // The marks are cleared at the header; the next file is named by its sender.
    ASSERT_TRUE(f.receive("other.txt", "x"));
    EXPECT_EQ(f.row(1), fileNameLabel + "OTHER.TXT");
}

TEST(TransferFileReceive, RemoteOnShowsNothingButStillTellsThePartner) {
    TransferFixture f;
    f.settings.remote = 1;
    // The name and its single alternative are both taken, since an eight-character name has no
    // room for a second "&". Creation must therefore fail at the renaming step.
    f.dir.write("a/abcdefgh.txt", "old");
    f.dir.write("a/abcdefg&.txt", "old");
    f.file.localNameGiven = true;  // cleared even though nothing is shown
    f.file.fcb = localName(f, "abcdefgh.txt");
    // The header step is called directly, as the failure comes before any data is delivered.
    EXPECT_FALSE(f.file.createReceiveFile(asBytes("x")));
    EXPECT_EQ(f.host.consoleText(), "");
    EXPECT_EQ(f.line.sent, renameFailedPacket);
    EXPECT_FALSE(f.file.localNameGiven);
}

// The sizes lie on and between record boundaries of 128 bytes. 300 bytes are two records and 44
// bytes, and 256 are two whole records, where the Ctrl-Z has to start a third. The size on disk is
// the count received, plus one with Ctrl-Z, and is not rounded up to a record.
struct SizeCase {
    std::size_t received;
    bool eofCtrlZ;
    std::size_t onDisk;
};

// clang-format off
const SizeCase sizeCases[] = {
    {300, false, 300}, {300, true, 301}, {256, false, 256}, {256, true, 257},
    {128, true, 129},  {0, false, 0},    {0, true, 1},      {1000, false, 1000},
};
// clang-format on

TEST(TransferFileReceive, TheFileHoldsExactlyTheBytesReceived) {
    for (const auto& c : sizeCases) {
        SCOPED_TRACE(std::to_string(c.received) + (c.eofCtrlZ ? " with Ctrl-Z" : ""));
        TransferFixture f;
        f.settings.eofCtrlZ = c.eofCtrlZ;
        const std::string data = letters(c.received);
        ASSERT_TRUE(f.receive("data.bin", data));
        EXPECT_EQ(f.dir.read("a/data.bin"), c.eofCtrlZ ? data + "\x1a" : data);
        EXPECT_EQ(fs::file_size(f.dir.at("a/data.bin")), c.onDisk);
    }
}

TEST(TransferFileReceive, ReceivingCountsKBytesAndNeverShowsAPercentage) {
    TransferFixture f;
    showTransferScreen(f.screen, f.layer, f.file);
    ASSERT_TRUE(f.file.createReceiveFile(asBytes("data.bin")));
    // A test that opens the file itself keeps this order: create, reset the record buffer, deliver
    // the data, then finish.
    f.file.resetRecordBuffer();
    ASSERT_TRUE(f.deliver(letters(2100)));  // 16 records written, 52 bytes held
    // Bytes are counted as records are written, so the 52 held bytes are missing here: 16 times
    // 128 is 2048, shown as 2 KBytes.
    EXPECT_EQ(f.screen.stats.bytesDone, 16u * 128u);
    f.screen.moveTo(Field::state);  // another field: the figures waiting are painted first
    EXPECT_EQ(f.row(2), "  KBytes transferred: 2");
    EXPECT_EQ(f.row(3), "");
    ASSERT_TRUE(f.file.finishReceiveFile());
    EXPECT_EQ(f.row(3), "");
}

TEST(TransferFileReceive, ThePrinterGetsTheDataACtrlZAndAFormFeed) {
    for (const bool eofCtrlZ : {false, true}) {
        SCOPED_TRACE(eofCtrlZ);
        TransferFixture f;
        // A host file with the printer's name lies ready, to show that printed data goes to the
        // printer and leaves this file as it was.
        f.dir.write("a/prn", "a file of that name");
        f.settings.destination = settings::destinationPrinter;
        f.settings.eofCtrlZ = eofCtrlZ;
        showTransferScreen(f.screen, f.layer, f.file);
        // One whole record and two bytes more, so that the data printed on arrival can be told
        // from the rest, which waits for the end of the file.
        const std::string data = letters(130);
        ASSERT_TRUE(f.file.createReceiveFile(asBytes("report.txt")));
        f.file.resetRecordBuffer();
        ASSERT_TRUE(f.deliver(data));
        EXPECT_EQ(f.printed, data.substr(0, 128));
        ASSERT_TRUE(f.file.finishReceiveFile());
        f.file.printerFormFeed();
        // The expected text is the same in both rounds: the printer gets its Ctrl-Z whether or not
        // the setting asks for one in files.
        EXPECT_EQ(f.printed, data + "\x1a\x0c");
        EXPECT_EQ(f.row(1), fileNameLabel + "REPORT.TXT");
        EXPECT_EQ(f.everything(), (std::vector<std::string>{"a", "a/prn"}));
        EXPECT_EQ(f.dir.read("a/prn"), "a file of that name");
    }
}

TEST(TransferFileReceive, TheScreenShowsTheWholeTextAsItArrives) {
    TransferFixture f;
    f.settings.destination = settings::destinationScreen;
    f.settings.receiveToScreen = 1;
    f.settings.eofCtrlZ = 1;  // no Ctrl-Z on the screen
    const std::string data = letters(130);
    ASSERT_TRUE(f.file.createReceiveFile(asBytes("report.txt")));
    // The name is shown as the sender wrote it, in lower case, with no conversion to a DOS name.
    EXPECT_EQ(f.host.consoleText(), "\r\n\r\nreport.txt\r\n");
    f.file.resetRecordBuffer();
    ASSERT_TRUE(f.deliver(data));
    EXPECT_EQ(f.host.consoleText(), "\r\n\r\nreport.txt\r\n" + data.substr(0, 128));
    ASSERT_TRUE(f.file.finishReceiveFile());
    // Finishing brings out the two bytes still held, with nothing after them although the Ctrl-Z
    // setting is on.
    EXPECT_EQ(f.host.consoleText(), "\r\n\r\nreport.txt\r\n" + data);
    EXPECT_EQ(f.everything(), (std::vector<std::string>{"a"}));

    // Emptied so that the next check sees just what the second header writes.
    f.host.clearConsoleText();
    ASSERT_TRUE(f.file.createReceiveFile(asBytes("")));  // a text header without a name
    EXPECT_EQ(f.host.consoleText(), "\r\n");
}

// Records wait in the block while they come fast, and reach the file once
// the first of them has waited fileHoldMs.
TEST(TransferFileReceive, ReceivedRecordsReachTheFileWithinTheHoldTime) {
    TransferFixture f;
    ASSERT_TRUE(f.file.createReceiveFile(asBytes("slow.txt")));
    f.file.resetRecordBuffer();
    // Data is delivered in portions of this many records, so each delivery after the first
    // completes exactly one portion.
    constexpr std::size_t some = fileClockRecords * 128;
    const std::string data = letters(3 * some + 1);
    // A record is complete once the byte after it comes.
    ASSERT_TRUE(f.deliver(data.substr(0, some + 1)));
    // One millisecond short of the limit: the second portion arrives and everything is still held.
    f.host.advanceClock(fileHoldMs - 1);
    ASSERT_TRUE(f.deliver(data.substr(some + 1, some)));
    EXPECT_EQ(f.dir.read("a/slow.txt"), "");
    // Now the first record has waited exactly fileHoldMs. The third portion triggers the write,
    // and all three portions reach the file, not just the one that waited longest.
    f.host.advanceClock(1);
    ASSERT_TRUE(f.deliver(data.substr(2 * some + 1, some)));
    // The very last byte delivered stays out, because no byte after it has completed its record.
    EXPECT_EQ(f.dir.read("a/slow.txt"), data.substr(0, 3 * some));
}

TEST(TransferFileReceive, DiscardDeletesAndAnAbortKeepsTheWholeRecords) {
    TransferFixture f;
    ASSERT_TRUE(f.file.createReceiveFile(asBytes("gone.txt")));
    f.file.resetRecordBuffer();
    ASSERT_TRUE(f.deliver(letters(300)));
    // Discarding removes the file, including any records that were already written to it.
    f.file.discardReceiveFile();
    EXPECT_FALSE(f.dir.exists("a/gone.txt"));

    ASSERT_TRUE(f.file.createReceiveFile(asBytes("half.txt")));
    f.file.resetRecordBuffer();
    ASSERT_TRUE(f.deliver(letters(300)));
    // Closing without finishing writes the records held but not the incomplete one: of 300 bytes,
    // two records or 256 bytes stay, and the last 44 are dropped.
    f.file.closeFile();
    EXPECT_EQ(f.dir.read("a/half.txt"), letters(256));
}

TEST(TransferFileReceive, AnErrorPacketCarriesItsTextAsItStands) {
    TransferFixture f;
    f.layer.packet.seq = 7;
    f.file.sendErrorPacket("?Unable to receive data");
    // The length ":" is 58 less 32, or 26: sequence number, type, 23 bytes of text and the check.
    // Sequence number 7 is sent as "'", and against the same packet with number 0 it moves the
    // check character on by seven, from "X" to "_".
    EXPECT_EQ(f.line.sent, "\x01:'E?Unable to receive data_\r");
    // A text longer than one packet holds is cut to what fits: LEN "~".
    f.line.sent.clear();
    f.file.sendErrorPacket(std::string(120, '#'));
    // Start character, length, the 94 bytes that the length counts, and the carriage return.
    ASSERT_EQ(f.line.sent.size(), 1u + 1u + 94u + 1u);
    EXPECT_EQ(f.line.sent.substr(1, 3), "~'E");
    // Of the 94 bytes counted, sequence number, type and check take three, which leaves 91. Each
    // "#" goes out single: error text is not prefixed, or about half as many would fit.
    EXPECT_EQ(f.line.sent.substr(4, 91), std::string(91, '#'));
    // Under the 32-bit CRC six check characters: five data characters fewer.
    f.line.sent.clear();
    f.settings.transfer.blockCheckInUse = 3;
    f.settings.transfer.longCheck = 1;
    f.file.sendErrorPacket(std::string(120, '#'));
    ASSERT_EQ(f.line.sent.size(), 1u + 1u + 94u + 1u);
    EXPECT_EQ(f.line.sent.substr(1, 3), "~'E");
    // 94 less sequence number, type and six check characters leaves 86.
    EXPECT_EQ(f.line.sent.substr(4, 86), std::string(86, '#'));
}

using testing_support::inChild;

// Puts the outcome into one string, since a string is all that inChild hands back. The parts are
// the result, the console text, what went to the partner and where received data now goes.
std::string reportOf(TransferFixture& f, bool result) {
    return std::string(result ? "ok" : "failed") + "|" + f.host.consoleText() + "|" + f.line.sent +
           "|" + (f.settings.receiveToScreen ? "to screen" : "to file");
}

TEST(TransferFileReceive, ADiskFullEndsTheFileAndTellsThePartner) {
    // Found when a full block is written, or when the file ends with its
    // last block held: either way the file fails, never short in silence.
    for (const std::size_t size : {std::size_t{2000}, fileBlockRecords * 128 + 2000})
        for (const bool discard : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (discard ? " discard" : " keep"));
            TransferFixture f;
            f.settings.remote = 1;  // only the messages on new lines reach the console
            f.settings.discardIncomplete = discard;
            const std::string report = inChild([&f, size] {
                ::signal(SIGXFSZ, SIG_IGN);
                // A write past this limit normally ends the process with SIGXFSZ; with the signal
                // ignored, the write returns an error that the code can handle. Seven records are
                // 896 bytes, and an eighth would end at 1024.
                const rlimit limit{1000, 1000};  // seven records fit, the eighth does not
                // The texts returned early match no expected report, so a setup that did not work
                // fails the test instead of passing unnoticed.
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
                if (!f.file.createReceiveFile(asBytes("big.dat")))
                    return std::string("not created");
                f.file.resetRecordBuffer();
                // The file is finished only if all the data was accepted, so a failure at either
                // step gives the same "failed".
                return reportOf(f, f.deliver(letters(size)) && f.file.finishReceiveFile());
            });
            // The report ends in "to screen" although the test never chose the screen: the failure
            // itself changes that setting.
            EXPECT_EQ(report, "failed|\r\n?Disk full|" + receiveFailedPacket + "|to screen");
            EXPECT_EQ(f.dir.exists("a/big.dat"), !discard);
            if (!discard) {
                // A kept file ends at a record boundary, at 896 bytes and not at the limit of
                // 1000.
                EXPECT_EQ(f.dir.read("a/big.dat"), letters(7 * 128));
            }
        }
}

TEST(TransferFileReceive, AnUnwritableDirectoryGivesUnableToCreate) {
    TransferFixture f;
    // The outer directory is opened to everyone so that the unprivileged user can pass through it;
    // otherwise the failure could come from there and not from the drive's directory.
    fs::permissions(f.dir.path(), fs::perms::all);
    // Reading and searching stay allowed and writing is taken away, so that creating a file is
    // what fails, while the directory can still be listed at the end.
    fs::permissions(f.dir.at("a"), fs::perms(0555));
    const std::string report = inChild([&f] {
        // Root passes every permission check: run as nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("no user");
        showTransferScreen(f.screen, f.layer, f.file);
        const bool created = f.file.createReceiveFile(asBytes("new.txt"));
        return std::string(created ? "ok" : "failed") + "|" + f.row(8) + "|" + f.line.sent;
    });
    // Without the change of user, root would create the file in spite of the permissions, and the
    // test would say nothing.
    if (report == "no user") GTEST_SKIP() << "cannot change to an unprivileged user";
    EXPECT_EQ(report, "failed|" + errorRow("?Unable to create file") + "|" + createFailedPacket);
    EXPECT_EQ(f.everything(), (std::vector<std::string>{"a"}));
}

// An incoming name built to lead out of the drive, and the harmless name it becomes. For "../x"
// the first dot ends an empty name part, which becomes "x"; in the rest, "./x", the dot and the
// slash each become "x", giving "x.xxx".
struct HostileCase {
    const char* name;
    std::string incoming;
    int dosVersion;
    std::string created;  // in drive A's directory; "" when nothing may be created
};

// clang-format off
const HostileCase hostileCases[] = {
    {"parent directory", "../x", 3, "x.xxx"},
    {"parent of parent", "../../../../tmp/evil", 3, "x.xxx"},
    {"absolute path", "/etc/passwd", 3, "xetcxpas"},
    {"backslashes under DOS 3", "..\\..\\x", 3, "x.xxx"},
    {"backslashes under DOS 1: a name of the drive", "a\\..\\b", 1, "a\\.x\\b"},
    {"a path of backslashes under DOS 1", "\\\\x\\..", 1, "\\\\x\\.x"},
    {"200 bytes", std::string(200, 'y') + "/" + std::string(50, 'z'), 3, "yyyyyyyy"},
    {"200 bytes of slashes", std::string(200, '/'), 3, "xxxxxxxx"},
    {"control characters", "\x1b[2J\r\n\x07", 3, "xx2jxxx"},
    {"bytes of 128 and more", "\xe9t\xe9.\xff\x80z", 3, "xtx.xxz"},
    {"dot", ".", 3, "x"},
    {"dot dot", "..", 3, "x.x"},
    {"empty", "", 3, "x"},
    {"dot slash", "./", 3, "x.x"},
    {"device name", "nul", 3, "nul"},
};
// clang-format on

TEST(TransferFileReceive, HostileNamesNeverReachOutsideTheDrive) {
    for (const auto& c : hostileCases) {
        SCOPED_TRACE(c.name);
        TransferFixture f(c.dosVersion);
        const bool received = f.receive(c.incoming, "data");
        EXPECT_EQ(received, !c.created.empty());
        std::vector<std::string> expected{"a"};
        if (!c.created.empty()) expected.push_back("a/" + c.created);
        // The listing starts at the directory above the drive's, so a file that climbed one level
        // up would appear here as an extra entry.
        EXPECT_EQ(f.everything(), expected);
        if (!c.created.empty()) {
            EXPECT_EQ(f.dir.read("a/" + c.created), "data");
        }
    }
}

TEST(TransferFileReceive, ALinkLeadingOutOfTheDriveIsNeverWrittenThrough) {
    TransferFixture f;
    f.dir.write("outside.txt", "keep");
    // The link bears the name that "../x" is converted to, so creating the received file would
    // meet the link and, if it were followed, write to the file outside.
    fs::create_symlink(f.dir.at("outside.txt"), f.dir.at("a/x.xxx"));
    EXPECT_FALSE(f.receive("../x", "data"));
    EXPECT_EQ(f.dir.read("outside.txt"), "keep");
    // The partner hears that creation failed: the link is not treated as a collision, and no
    // alternative name is tried.
    EXPECT_EQ(f.line.sent, createFailedPacket);
}

}  // namespace
}  // namespace transfer
