// The transfer file on the sending side: finding the files, reading them a
// record at a time for the encoder, the group search, the name announced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "transfer/encoder.h"
#include "transfer/transfer_fixture.h"

namespace transfer {
namespace {

using testing::TransferFixture;

// Turns a name or a pattern such as "*.txt" into the file control block that the searches take.
// The parser's result is dropped.
platform::Fcb named(TransferFixture& f, std::string_view text) {
    platform::Fcb fcb;
    (void)f.platform.files().parseFileName(text, 0, fcb);
    return fcb;
}

// What one read gave: the result, the bytes ready to take and the progress count just after it.
// The defaulted comparison lets a whole list of reads be checked at once.
struct Read {
    Refill result;
    std::size_t bytes;
    std::uint32_t bytesDone;
    bool operator==(const Read&) const = default;
};

std::vector<Read> readAll(TransferFixture& f) {
    std::vector<Read> reads;
    // The longest case needs four reads, so the bound is reached only if the end of the file is
    // never reported; the list then differs and the test fails without hanging.
    for (int guard = 0; guard < 20; ++guard) {
        const Refill r = f.file.readNextRecord();
        // Noted before the record is emptied, as taking the bytes brings the available count down
        // to zero. The count is asked for only when there is a record, and is put down as 0
        // otherwise.
        reads.push_back({r, r == Refill::more ? f.file.available() : 0, f.screen.stats.bytesDone});
        if (r != Refill::more) break;
        while (f.file.available() > 0) (void)f.file.take();
    }
    return reads;
}

// The percentage base is the file size divided by 100 and rounded down: 300 gives 3, 128 gives 1,
// and 50 gives 0.
struct SizeCase {
    std::size_t size;
    std::vector<Read> reads;
    std::uint32_t percentBase;
};

// clang-format off
const SizeCase sizeCases[] = {
    {0, {{Refill::exhausted, 0, 0}}, 0},
    {50, {{Refill::more, 50, 0}, {Refill::exhausted, 0, 0}}, 0},
    {128, {{Refill::more, 128, 0}, {Refill::exhausted, 0, 0}}, 1},
    // The last record, partial or whole, does not count in bytesDone.
    {300,
     {{Refill::more, 128, 128}, {Refill::more, 128, 256}, {Refill::more, 44, 256},
      {Refill::exhausted, 0, 256}},
     3},
    {256, {{Refill::more, 128, 128}, {Refill::more, 128, 128}, {Refill::exhausted, 0, 128}}, 2},
};
// clang-format on

TEST(TransferFileSend, RecordsOfTheFile) {
    for (const auto& c : sizeCases) {
        SCOPED_TRACE(c.size);
        TransferFixture f;
        f.dir.write("a/data.bin", testing::letters(c.size));
        // The search comes first and leaves the file found for openSendFile; false asks for a
        // single file and no group.
        ASSERT_TRUE(f.file.findFirstSendFile(named(f, "data.bin"), false));
        ASSERT_TRUE(f.file.openSendFile());
        EXPECT_TRUE(f.file.firstReadPending());
        EXPECT_EQ(f.file.remaining(), c.size);
        EXPECT_EQ(f.screen.stats.percentBase, c.percentBase);
        EXPECT_EQ(readAll(f), c.reads);
        // The mark must be gone once a non-empty file has been read. For an empty file nothing is
        // required of it.
        EXPECT_FALSE(f.file.firstReadPending() && c.size != 0);
    }
}

TEST(TransferFileSend, TheEncoderTakesTheWholeFile) {
    TransferFixture f;
    f.settings.transfer.maxDataLength = 90;
    const std::string content = testing::letters(1000);
    f.dir.write("a/letters.txt", content);
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "letters.txt"), false));
    ASSERT_TRUE(f.file.openSendFile());
    Encoder encoder;
    std::string sent;
    // Each call replaces the encoder's output, so the piece has to be appended before the next
    // call. Letters need no prefixes here, which is why the joined pieces equal the file itself.
    for (EncodedData d = nextFileData(encoder, f.settings, f.file); d.status == DataStatus::data;
         d = nextFileData(encoder, f.settings, f.file))
        sent.append(encoder.output.begin(), encoder.output.begin() + d.length);
    EXPECT_EQ(sent, content);
}

TEST(TransferFileSend, AnEmptyFileGivesNoData) {
    TransferFixture f;
    f.dir.write("a/empty", "");
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "empty"), false));
    ASSERT_TRUE(f.file.openSendFile());
    Encoder encoder;
    // An empty file has a status of its own, so the caller can tell it from a packet with data.
    EXPECT_EQ(nextFileData(encoder, f.settings, f.file), (EncodedData{DataStatus::noData, 0}));
}

TEST(TransferFileSend, RewindStartsTheDataAgain) {
    TransferFixture f;
    f.dir.write("a/data.bin", testing::letters(300));
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "data.bin"), false));
    ASSERT_TRUE(f.file.openSendFile());
    (void)readAll(f);
    // Rewinding after the file was read to its end must restore the first-read mark and the
    // progress count as well as the position.
    f.file.rewindSendFile();
    EXPECT_TRUE(f.file.firstReadPending());
    EXPECT_EQ(f.screen.stats.bytesDone, 0u);
    ASSERT_EQ(f.file.readNextRecord(), Refill::more);
    EXPECT_EQ(f.file.take(), 'a');
    // A whole record leaves the remaining count when it is read, not byte by byte as it is taken:
    // after one byte, 172 are left.
    EXPECT_EQ(f.file.remaining(), 300u - 128u);
}

TEST(TransferFileSend, AFileCutShortCannotBeSentWhole) {
    TransferFixture f;
    f.dir.write("a/data.bin", testing::letters(300));
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "data.bin"), false));
    ASSERT_TRUE(f.file.openSendFile());
    // The file shrinks after its size of 300 was noted, so even the first record of 128 bytes
    // cannot be filled.
    std::filesystem::resize_file(f.dir.at("a/data.bin"), 100);
    EXPECT_EQ(f.file.readNextRecord(), Refill::failed);
    // The failure is reported once; after it the file counts as ended.
    EXPECT_EQ(f.file.readNextRecord(), Refill::exhausted);
}

TEST(TransferFileSend, AFileGoneBeforeItIsOpenedGivesNoData) {
    TransferFixture f;
    f.dir.write("a/data.bin", "x");
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "data.bin"), false));
    std::filesystem::remove(f.dir.at("a/data.bin"));
    EXPECT_FALSE(f.file.openSendFile());
    // Reading after a failed open is allowed and gives the end of the data, not a failure.
    EXPECT_EQ(f.file.readNextRecord(), Refill::exhausted);
}

TEST(TransferFileSend, NothingMatches) {
    TransferFixture f;
    // A recognisable name is put in the block first, to show that a search without a match leaves
    // it alone.
    f.file.fcb.name = printerName;
    EXPECT_FALSE(f.file.findFirstSendFile(named(f, "*.txt"), true));
    EXPECT_EQ(f.file.fcb.name, printerName);
    EXPECT_FALSE(f.file.wildcardGroup);
}

// Walks a group as a sender would and returns the names announced. The first file is opened here;
// nextGroupFile makes each later one ready, so no open is repeated in the loop.
std::vector<std::string> group(TransferFixture& f, std::string_view pattern,
                               bool searchInBetween = false) {
    std::vector<std::string> names;
    if (!f.file.findFirstSendFile(named(f, pattern), true)) return names;
    if (!f.file.openSendFile()) return names;
    do {
        if (names.size() == 10) break;  // a search that never ends fails, not hangs
        names.emplace_back(f.file.outgoingFileName().view());
        // The group must keep its place by itself, because this search replaces whatever position
        // the file services hold.
        if (searchInBetween) {
            // Another search between two files of the group (a name test, a listing).
            platform::Fcb found;
            (void)f.platform.files().fcbSearchFirst(named(f, "*.*"), found);
            (void)f.platform.files().fcbSearchNext(found);
        }
        f.file.closeFile();
    } while (f.file.nextGroupFile());
    return names;
}

TEST(TransferFileSend, AWildcardGroupGoesOnWhereItsSearchStopped) {
    for (const bool searchInBetween : {false, true}) {
        SCOPED_TRACE(searchInBetween);
        TransferFixture f;
        for (const char* name : {"b.txt", "a.txt", "c.txt", "readme", "d.dat", "long-name.txt"})
            f.dir.write(std::string("a/") + name, "x");
        // The names come sorted, not in the order the files were made. The name part of
        // long-name.txt has nine characters, one more than DOS allows, so that file is left out.
        EXPECT_EQ(group(f, "*.txt", searchInBetween),
                  (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
        // The mark is cleared when the group runs out, which lets the same object start the next
        // group below.
        EXPECT_FALSE(f.file.wildcardGroup);
        EXPECT_EQ(group(f, "*.*", searchInBetween),
                  (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.DAT", "README."}));
    }
}

TEST(TransferFileSend, CancellingTheBatchEndsTheGroup) {
    TransferFixture f;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) f.dir.write(std::string("a/") + name, "x");
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "*.txt"), true));
    ASSERT_TRUE(f.file.openSendFile());
    f.layer.interruptRequest = protocol::InterruptRequest::cancelFile;
    // Cancelling one file does not end the group: the next file still follows.
    ASSERT_TRUE(f.file.nextGroupFile());
    EXPECT_EQ(f.file.outgoingFileName().view(), "B.TXT");
    f.layer.interruptRequest = protocol::InterruptRequest::cancelBatch;
    EXPECT_FALSE(f.file.nextGroupFile());
    EXPECT_FALSE(f.file.wildcardGroup);
    f.layer.interruptRequest = protocol::InterruptRequest::none;
    // Withdrawing the request does not bring the group back, since the cancelled batch has already
    // ended it.
    EXPECT_FALSE(f.file.nextGroupFile());
}

TEST(TransferFileSend, OneFileIsNoGroup) {
    TransferFixture f;
    f.dir.write("a/a.txt", "x");
    f.dir.write("a/b.txt", "x");
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "a.txt"), false));
    ASSERT_TRUE(f.file.openSendFile());
    // b.txt lies beside it, but the search was for a single file, so nothing follows.
    EXPECT_FALSE(f.file.nextGroupFile());
}

TEST(TransferFileSend, TenMegabytesShowTheRightPercentageAndKBytes) {
    TransferFixture f;
    constexpr std::uint32_t size = 10 * 1024 * 1024;  // 81,920 records; base 104,857
    f.dir.write("a/big.dat", "");
    // Resizing gives the file its length without ten megabytes having to be written.
    std::filesystem::resize_file(f.dir.at("a/big.dat"), size);
    showTransferScreen(f.screen, f.layer, f.file);
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "big.dat"), false));
    ASSERT_TRUE(f.file.openSendFile());
    EXPECT_EQ(f.screen.stats.percentBase, 104'857u);
    for (int record = 0; record < 40'960; ++record) {
        // Figures are painted at intervals of the clock, which stands still in the test. It is
        // moved on just before record 40,960, so that the rows show exactly half the file.
        if (record == 40'959) f.host.advanceClock(paintIntervalMs);  // the next record is painted
        ASSERT_EQ(f.file.readNextRecord(), Refill::more);
    }
    EXPECT_EQ(f.row(2), "  KBytes transferred: 5120");
    // 40,960 records are 5,242,880 bytes; divided by the base of 104,857 and rounded down, that is
    // 50.
    EXPECT_EQ(f.row(3), " Percent transferred: 50%");
    while (f.file.readNextRecord() == Refill::more) {
    }
    f.screen.moveTo(Field::state);  // as the outcome is shown: the last figures first
    // The last record does not count: 81,919 records, 10,485,632 bytes.
    EXPECT_EQ(f.row(2), "  KBytes transferred: 10239");
    // 10,485,632 divided by 104,857 is just under 100 and is rounded down to 99.
    EXPECT_EQ(f.row(3), " Percent transferred: 99%");
}

TEST(TransferFileSend, SmallFilesShowNoAmountUntilTheEnd) {
    TransferFixture f;
    f.dir.write("a/small.txt", testing::letters(50));
    showTransferScreen(f.screen, f.layer, f.file);
    ASSERT_TRUE(f.file.findFirstSendFile(named(f, "small.txt"), false));
    ASSERT_TRUE(f.file.openSendFile());
    (void)readAll(f);
    // The 50 bytes are the file's last record, which does not count, so the amount stays blank.
    // The percentage base is 0 for so small a file, and its row stays empty.
    EXPECT_EQ(f.row(2), "  KBytes transferred:");
    EXPECT_EQ(f.row(3), "");
}

}  // namespace
}  // namespace transfer
