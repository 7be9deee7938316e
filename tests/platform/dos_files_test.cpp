/*
 * Runs the DOS file services on temporary host directories and compares results, FCB fields and
 * the files left on disk. DosFilesTest maps one such directory as drive A, and its helpers go
 * through the same services: named() parses an FCB, search() walks a pattern, openedText() and
 * readHandle() read a file. The tests change the host directory directly between calls, to show
 * what the services notice. State such as the current search, open entries and current directories
 * lives in the DosFiles object, so the order of calls matters. Tests that need limits or another
 * user run in a forked child and report by exit status.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;
using namespace std::literals;

// Turns the blank-padded 11-byte field into readable form, so "A       B  " gives "A.B" and a
// blank extension gives no dot.
std::string dotted(const FcbName& name) {
    const std::string all(name.begin(), name.end());
    std::string base = all.substr(0, fcbBaseLength);
    std::string extension = all.substr(fcbBaseLength);
    // For a field of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // part is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// The letters repeat every 26 bytes, which does not divide 128. Neighbouring records therefore
// start differently (byte 128 is "y", since 128 % 26 is 24), and a record read from the wrong
// place shows.
std::string bytes(std::size_t count, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

// Runs `body` in a child process and gives its exit status (0 = all went as
// expected; other values say which step did not). Used where a test changes
// process-wide limits or identity.
int inChild(const std::function<int()>& body) {
    // _exit ends the child without running static destructors or flushing stream buffers copied
    // from the parent, so neither happens twice.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    // Exit statuses lie between 0 and 255, so the negative values cannot be mistaken for a step
    // number: -1 is a failed fork or wait, -2 a child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

class DosFilesTest : public ::testing::Test {
  protected:
    // Declared before `files`, which is built from its path; members are initialised in this order
    // and destroyed in reverse.
    TempDir dir;
    DosFiles files{dir.path()};

    // In a child under a file size limit of 1000 bytes (seven records fit,
    // the eighth does not): creates BIG.DAT and gives it to `body`, whose
    // status is the child's (10 and 11: the limit or the create failed).
    int withBigDatUnderSizeLimit(const std::function<int(Fcb&)>& body) {
        // The child works on a copy of `files`, so nothing it opens shows in the parent. What it
        // writes to disk stays, and the callers check the size of BIG.DAT afterwards.
        return inChild([this, &body] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Seven records take 896 bytes and an eighth would end at 1024. Passing the limit
            // raises SIGXFSZ, which ends a process by default; with the signal ignored the write
            // fails with an error instead.
            const rlimit limit{1000, 1000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            Fcb fcb = named("big.dat");
            if (files.fcbCreate(fcb) != fcbOk) return 11;
            return body(fcb);
        });
    }

    // The parse result is dropped on purpose: several tests need FCBs with wildcards or an
    // unmapped drive, which the parser reports but still writes into the FCB.
    Fcb named(std::string_view text) const {
        Fcb fcb;
        (void)files.parseFileName(text, 0, fcb);
        return fcb;
    }

    // Names come back in the order the search gives them, so the tests check order as well as
    // content. The pattern goes to the first call alone; the later ones continue from the search
    // kept in `files`.
    std::vector<std::string> search(std::string_view pattern) {
        std::vector<std::string> found;
        Fcb entry;
        for (auto r = files.fcbSearchFirst(named(pattern), entry); r == fcbOk;
             r = files.fcbSearchNext(entry))
            found.push_back(dotted(entry.name));
        return found;
    }

    std::string readHandle(std::string_view path) {
        std::uint16_t handle = 0;
        // The texts in angle brackets stand for failures, so one string comparison covers both the
        // content and whether the file opened. Contents longer than 256 bytes would be cut.
        if (!files.handleOpen(path, accessRead, handle)) return "<not opened>";
        std::array<std::uint8_t, 256> buffer{};
        std::size_t count = 0;
        const bool read = files.handleRead(handle, buffer, count);
        // Closed before the result is used, so that repeated calls do not fill the table of open
        // files.
        EXPECT_TRUE(files.handleClose(handle));
        return read ? std::string(buffer.begin(), buffer.begin() + static_cast<long>(count))
                    : "<not read>";
    }

    // What an FCB open of `name` reads (at most one record), or "<not found>".
    std::string openedText(std::string_view name) {
        Fcb fcb = named(name);
        if (files.fcbOpen(fcb) != fcbOk) return "<not found>";
        std::array<std::uint8_t, fcbRecordSize> record{};
        const std::uint8_t rc = files.fcbReadSequential(fcb, record);
        EXPECT_EQ(files.fcbClose(fcb), fcbOk);
        if (rc == readEndOfFile) return "";
        // A short record is padded to 128 bytes, so the file size decides how much of it is
        // content: for a file of 5 bytes, five characters.
        const std::size_t shown = std::min<std::size_t>(fcb.fileSize, fcbRecordSize);
        return std::string(record.begin(), record.begin() + static_cast<long>(shown));
    }

    // Creates `text` through the FCB services, with its exact size.
    void createWithSize(std::string_view name, std::string_view content) {
        Fcb fcb = named(name);
        // A failed ASSERT leaves just this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(files.fcbCreate(fcb), fcbOk);
        std::array<std::uint8_t, fcbRecordSize> record{};
        for (std::size_t at = 0; at < content.size(); at += fcbRecordSize) {
            // The padding differs from the content, so bytes that closing failed to cut off would
            // show when the file is read back.
            record.fill(0x1A);
            const std::string_view part = content.substr(at, fcbRecordSize);
            std::copy(part.begin(), part.end(), record.begin());
            ASSERT_EQ(files.fcbWriteSequential(fcb, record), fcbOk);
        }
        // Must come after the writes, because each of them raises fileSize to whole records. For
        // 300 bytes the three writes leave 384, and this sets it back to 300 for the close to
        // apply.
        fcb.fileSize = static_cast<std::uint32_t>(content.size());
        ASSERT_EQ(files.fcbClose(fcb), fcbOk);
    }
};

// --- What FCB services see -------------------------------------------------

TEST_F(DosFilesTest, SearchSeesEightThreeRegularFilesInNameFieldOrder) {
    // Besides the names that fit, these break the 8.3 form in different ways: a base that is too
    // long, no base, two dots, a blank and an extension of four characters.
    for (const char* name : {"zeta.txt", "Alpha.TXT", "b", "a.b", "fo&.txt", "fo.txt",
                             "averylongname.c", ".hidden", "two.dots.txt", "my file", "x.text"})
        dir.write(name, "x");
    dir.mkdir("subdir");  // directories are not files to an FCB search
    dir.mkdir("dir.ext");
    // Names are compared as padded fields: FO comes before FO& because a blank (0x20) is smaller
    // than "&" (0x26). Sorting the host names would reverse the two, as "." (0x2E) is larger than
    // "&".
    EXPECT_EQ(search("*.*"),
              (std::vector<std::string>{"A.B", "ALPHA.TXT", "B", "FO.TXT", "FO&.TXT", "ZETA.TXT"}));
    EXPECT_EQ(search("*.txt"),
              (std::vector<std::string>{"ALPHA.TXT", "FO.TXT", "FO&.TXT", "ZETA.TXT"}));
    EXPECT_EQ(search("fo?.txt"), (std::vector<std::string>{"FO.TXT", "FO&.TXT"}));
    EXPECT_EQ(search("b"), (std::vector<std::string>{"B"}));
    EXPECT_EQ(search("b.*"), (std::vector<std::string>{"B"}));  // "?" matches the padding
    EXPECT_EQ(search("nothing.*"), (std::vector<std::string>{}));
}

TEST_F(DosFilesTest, SearchGivesDriveNameAndSizeAndEndsWithFF) {
    dir.write("one.dat", bytes(300));
    Fcb pattern = named("*.dat");
    Fcb found;
    // A leftover value, to show that the search resets the record number.
    found.currentRecord = 9;
    ASSERT_EQ(files.fcbSearchFirst(pattern, found), fcbOk);
    EXPECT_EQ(found.drive, 1);  // the actual drive, though the pattern said "default"
    EXPECT_EQ(dotted(found.name), "ONE.DAT");
    EXPECT_EQ(found.fileSize, 300u);
    EXPECT_EQ(found.currentRecord, 0);
    const Fcb before = found;
    // The end is reported again on a repeated call, and the last entry found stays in the FCB.
    EXPECT_EQ(files.fcbSearchNext(found), fcbFailed);
    EXPECT_EQ(files.fcbSearchNext(found), fcbFailed);
    EXPECT_EQ(found.name, before.name);
}

TEST_F(DosFilesTest, NamesDifferingOnlyInCaseAreOneDosName) {
    dir.write("foo.txt", "lower");
    dir.write("FOO.TXT", "upper");
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{"FOO.TXT"}));
    Fcb fcb = named("Foo.Txt");
    ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
    // Both files hold five bytes, so the size does not tell which was opened; the text read below
    // does.
    EXPECT_EQ(fcb.fileSize, 5u);
    std::array<std::uint8_t, fcbRecordSize> record{};
    ASSERT_EQ(files.fcbReadSequential(fcb, record), readPartial);
    // "F" (0x46) sorts before "f" (0x66), which makes FOO.TXT the spelling that an open takes.
    EXPECT_EQ(std::string(record.begin(), record.begin() + 5), "upper");  // the smaller host name
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    EXPECT_EQ(files.fcbDelete(named("foo.txt")), fcbOk);
    EXPECT_FALSE(dir.exists("foo.txt"));  // every spelling goes
    EXPECT_FALSE(dir.exists("FOO.TXT"));
}

TEST_F(DosFilesTest, SearchNextGoesOnAfterTheLastFoundAndCanBeResumed) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "x.dat"}) dir.write(name, "x");
    Fcb entry;
    ASSERT_EQ(files.fcbSearchFirst(named("*.txt"), entry), fcbOk);
    EXPECT_EQ(dotted(entry.name), "A.TXT");
    // The saved search is a value of its own, so the search for *.dat below replaces the current
    // one without touching it.
    const DirectorySearch group = files.currentSearch();  // as the sender keeps its group

    ASSERT_EQ(files.fcbSearchFirst(named("*.dat"), entry), fcbOk);  // another search meanwhile
    EXPECT_EQ(dotted(entry.name), "X.DAT");
    ASSERT_TRUE(fs::remove(dir.at("b.txt")));  // gone before the group reaches it

    files.resumeSearch(group);
    // The search continues from the name A.TXT and not from a stored list or position. That is why
    // the removed B.TXT is passed over and C.TXT is not missed.
    ASSERT_EQ(files.fcbSearchNext(entry), fcbOk);
    EXPECT_EQ(dotted(entry.name), "C.TXT");
    ASSERT_EQ(files.fcbSearchNext(entry), fcbOk);
    EXPECT_EQ(dotted(entry.name), "D.TXT");
    EXPECT_EQ(files.fcbSearchNext(entry), fcbFailed);
}

// --- Names found one at a time, as the directory changes ------------------------
// Open, create and delete of one name keep what they know of the directory
// between calls; whatever changes it, here or in another process, shows.

TEST_F(DosFilesTest, OpenFollowsChangesMadeBehindItsBack) {
    const TempDir outside;
    outside.write("secret.txt", "outside");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* opened;  // what an open of FOO.TXT reads then
    };
    // The steps build on one another and must run in this order. BAR.TXT, made by "renamed away",
    // still holds "lower", which is what the link in a later step reads.
    const std::vector<Step> steps = {
        {"nothing yet", [] {}, "<not found>"},
        {"created", [&] { dir.write("foo.txt", "lower"); }, "lower"},
        {"a smaller spelling", [&] { dir.write("FOO.TXT", "upper"); }, "upper"},
        {"the smaller one removed", [&] { fs::remove(dir.at("FOO.TXT")); }, "lower"},
        {"renamed to another case",
         [&] { fs::rename(dir.at("foo.txt"), dir.at("Foo.Txt")); },
         "lower"},
        {"renamed away", [&] { fs::rename(dir.at("Foo.Txt"), dir.at("bar.txt")); }, "<not found>"},
        {"a directory of the name", [&] { dir.mkdir("foo.txt"); }, "<not found>"},
        {"a link out of the drive",
         [&] {
             // At this point foo.txt is the empty directory from the step before; it has to go
             // before a link can take the name.
             fs::remove(dir.at("foo.txt"));
             fs::create_symlink(outside.at("secret.txt"), dir.at("foo.txt"));
         },
         "<not found>"},
        {"a link inside it", [&] {
             fs::remove(dir.at("foo.txt"));
             fs::create_symlink("bar.txt", dir.at("fOO.txt"));
         },
         "lower"},
        {"created by another process", [&] {
             // The write happens in a child, so the parent's `files` takes no part in it. FOO.txt
             // sorts before the link fOO.txt and is therefore the one opened.
             EXPECT_EQ(inChild([&] {
                           dir.write("FOO.txt", "child");
                           return 0;
                       }),
                       0);
         },
         "child"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(openedText("foo.txt"), step.opened);
    }
}

TEST_F(DosFilesTest, CreateAndDeleteSeeEverySpellingAddedBehindTheirBack) {
    // This open makes `files` look at the directory while no spelling exists, so the create below
    // would go wrong if it relied on that older picture.
    EXPECT_EQ(openedText("data.txt"), "<not found>");
    dir.write("Data.txt", "mixed");
    dir.write("DATA.TXT", "upper");
    createWithSize("data.txt", "new");  // the spelling an open finds is the one emptied
    // DATA.TXT sorts before Data.txt because "A" is smaller than "a", so it takes the new content
    // and no third spelling appears.
    EXPECT_EQ(dir.read("DATA.TXT"), "new");
    EXPECT_EQ(dir.read("Data.txt"), "mixed");
    EXPECT_FALSE(dir.exists("data.txt"));
    dir.write("data.txt", "lower");
    // One delete removes all three spellings; if one stayed, the DOS name would still exist
    // afterwards. The second delete then finds nothing.
    EXPECT_EQ(files.fcbDelete(named("DATA.TXT")), fcbOk);
    for (const char* name : {"DATA.TXT", "Data.txt", "data.txt"})
        EXPECT_FALSE(dir.exists(name)) << name;
    EXPECT_EQ(files.fcbDelete(named("DATA.TXT")), fcbFailed);
}

TEST_F(DosFilesTest, NamesThatDoNotFitEightThreeStayUnseenOneAtATime) {
    EXPECT_EQ(openedText("verylong.txt"), "<not found>");
    for (const char* name : {"verylongname.txt", "foo.text", "two.dots.txt", "my file", "x."})
        dir.write(name, "x");
    // These are the host names cut to eight and three characters. A look-up that shortened names
    // would find verylongname.txt under VERYLONG.TXT, and a delete would remove the wrong file.
    for (const char* name : {"VERYLONG.TXT", "FOO.TEX", "TWO.DOT", "MY", "X"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openedText(name), "<not found>");
        EXPECT_EQ(files.fcbDelete(named(name)), fcbFailed);
    }
    EXPECT_TRUE(dir.exists("verylongname.txt"));
}

TEST_F(DosFilesTest, ADirectoryReplacedBehindItsBackIsReadAgain) {
    // Its parent is moved away: the directory itself is not moved, and a new
    // one takes its place under the same names, with the same modification time.
    dir.write("up/sub/first.txt", "old");
    ASSERT_TRUE(files.changeDirectory("up\\sub"));
    EXPECT_EQ(openedText("first.txt"), "old");
    // Moving the parent gives the directory in use another path but does not change the directory
    // itself.
    fs::rename(dir.at("up"), dir.at("away"));
    dir.write("up/sub/second.txt", "new");
    struct stat old {};
    ASSERT_EQ(::stat(dir.at("away/sub").c_str(), &old), 0);
    const timespec times[2] = {old.st_atim, old.st_mtim};
    // With path and modification time equal, just the identity of the directory differs. A check
    // of the time alone would go on answering with first.txt.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("up/sub").c_str(), times, 0), 0);
    EXPECT_EQ(openedText("first.txt"), "<not found>");
    EXPECT_EQ(openedText("second.txt"), "new");
}

// --- Reading and writing records ---------------------------------------------

TEST_F(DosFilesTest, SequentialReadGivesRecordsThenPartialThenEndOfFile) {
    struct Case {
        std::size_t size;
        std::vector<std::uint8_t> results;
    };
    // 300 bytes are two whole records and 44 bytes, so two reads succeed, one is partial and the
    // rest report the end. 128 bytes fill a record exactly, so no partial read comes in between.
    const Case cases[] = {
        {0, {readEndOfFile}},
        {1, {readPartial, readEndOfFile}},
        {128, {fcbOk, readEndOfFile}},
        {129, {fcbOk, readPartial, readEndOfFile}},
        {300, {fcbOk, fcbOk, readPartial, readEndOfFile, readEndOfFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string content = bytes(c.size);
        dir.write("data.bin", content);
        Fcb fcb = named("data.bin");
        ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
        EXPECT_EQ(fcb.fileSize, c.size);
        EXPECT_EQ(fcb.recordSize, fcbRecordSize);
        std::string got;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            std::array<std::uint8_t, fcbRecordSize> record;
            // A value that neither the content nor the zero padding uses, so bytes left alone by
            // the read can be recognised.
            record.fill(0xEE);
            const std::uint8_t r = files.fcbReadSequential(fcb, record);
            EXPECT_EQ(r, c.results[i]) << "record " << i;
            if (r == readEndOfFile) {
                EXPECT_EQ(record[0], 0xEE);  // untouched at the end
                continue;
            }
            got.append(record.begin(), record.end());
        }
        // The last, partial record is zero-filled after the data.
        std::string expected = content;
        // Rounds up to whole records: 300 gives (300 + 127) / 128 * 128 = 384, while 0 stays 0.
        expected.resize((c.size + fcbRecordSize - 1) / fcbRecordSize * fcbRecordSize, '\0');
        EXPECT_EQ(got, expected);
        EXPECT_EQ(files.fcbClose(fcb), fcbOk);
        EXPECT_EQ(dir.read("data.bin"), content);  // closing a file only read leaves it alone
    }
}

TEST_F(DosFilesTest, ReadPositionComesFromBlockAndRecord) {
    dir.write("data.bin", bytes(128 * 130, 'A'));
    Fcb fcb = named("data.bin");
    ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
    // A block holds 128 records, so block 1 and record 1 mean 1 * 128 + 1 = 129, the last of the
    // 130 records in the file.
    fcb.currentBlock = 1;
    fcb.currentRecord = 1;  // record 129
    std::array<std::uint8_t, fcbRecordSize> record{};
    ASSERT_EQ(files.fcbReadSequential(fcb, record), fcbOk);
    // 129 * 128 is 16512, which leaves 2 when divided by 26, so the record starts with "C".
    EXPECT_EQ(record[0], 'A' + (129 * 128) % 26);
    EXPECT_EQ(fcb.currentBlock, 1);
    EXPECT_EQ(fcb.currentRecord, 2);
    fcb.currentBlock = 0;
    fcb.currentRecord = 127;
    ASSERT_EQ(files.fcbReadSequential(fcb, record), fcbOk);
    EXPECT_EQ(fcb.currentBlock, 1);  // the record number carries into the block
    EXPECT_EQ(fcb.currentRecord, 0);
    // Block 0xFFFF with record 127 is number 8388607, the highest that these two fields can
    // express. Record 128 is one more, so reading gives the end of the file and writing a full
    // disk.
    fcb.currentBlock = 0xFFFF;
    fcb.currentRecord = 128;  // beyond the last record an FCB can name
    EXPECT_EQ(files.fcbReadSequential(fcb, record), readEndOfFile);
    EXPECT_EQ(files.fcbWriteSequential(fcb, record), writeDiskFull);
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
}

TEST_F(DosFilesTest, CloseGivesTheFileTheSizeInTheFcb) {
    // The receiver and the capture file write whole records, then take the
    // unused end of the last one off the FCB's size before closing.
    for (std::size_t size : {0u, 1u, 127u, 128u, 300u, 384u}) {
        SCOPED_TRACE(size);
        // The sizes lie on both sides of a record boundary. Size 0 writes no record at all, and
        // 384 is three full records with nothing to cut.
        const std::string content = bytes(size);
        createWithSize("out.dat", content);
        EXPECT_EQ(dir.read("out.dat"), content);
    }
}

TEST_F(DosFilesTest, CreateEmptiesAnExistingFileUnderItsOwnHostName) {
    dir.write("Keep.Me", bytes(500));
    Fcb fcb = named("KEEP.ME");
    // A leftover size, which the create has to replace with 0.
    fcb.fileSize = 77;
    ASSERT_EQ(files.fcbCreate(fcb), fcbOk);
    EXPECT_EQ(fcb.fileSize, 0u);
    EXPECT_EQ(fcb.drive, 1);
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    EXPECT_EQ(dir.read("Keep.Me"), "");
    // The existing spelling Keep.Me is reused; a second file in lower case would give two host
    // files for one DOS name.
    EXPECT_FALSE(dir.exists("keep.me"));
    createWithSize("NEW.TXT", "made");
    EXPECT_EQ(dir.read("new.txt"), "made");  // new files get lower-case host names
}

TEST_F(DosFilesTest, CreateRefusesWhatCannotBeAFile) {
    dir.mkdir("taken.dir");
    struct Case {
        std::string_view name, text;
        std::string_view field = {};  // put in the name field as it is, when given
    };
    constexpr Case cases[] = {
        {"wildcard", "fo?.txt"},
        {"no name", "a:"},
        {"illegal character", "", "A<B        "},
        {"blank inside", "", "A B        "},
        {"a directory has the name", "TAKEN.DIR"},
        {"unmapped drive", "q:new.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Fcb fcb = named(c.text);
        // Overwrites the name field directly, so that create meets characters the parser would not
        // have put there. An empty field copies nothing and keeps the parsed name.
        std::copy(c.field.begin(), c.field.end(), fcb.name.begin());
        const Fcb before = fcb;
        EXPECT_EQ(files.fcbCreate(fcb), fcbFailed);
        EXPECT_EQ(fcb.fileSize, before.fileSize);
        EXPECT_EQ(fcb.drive, before.drive);
        // A failed create must not have taken an entry in the table of open files, so there is
        // nothing to close.
        EXPECT_EQ(files.fcbClose(fcb), fcbFailed);
    }
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{}));
}

TEST_F(DosFilesTest, DiskFullIsResultOneAndNothingPartialIsKept) {
    const int status = withBigDatUnderSizeLimit([this](Fcb& fcb) {
        std::array<std::uint8_t, fcbRecordSize> record{};
        record.fill('r');
        for (int i = 0; i < 7; ++i) {
            // The statuses 20 to 26 tell which of the seven writes failed.
            if (files.fcbWriteSequential(fcb, record) != fcbOk) return 20 + i;
        }
        // The eighth record starts at 896 and ends at 1024, so 104 of its bytes would still fit
        // under the limit. They must not stay in the file, or its size would be 1000 instead of
        // 896.
        if (files.fcbWriteSequential(fcb, record) != writeDiskFull) return 30;
        if (fcb.fileSize != 7 * 128 || fcb.currentRecord != 7) return 31;
        // A second try fails the same way, which shows that the first failure did not move the
        // position.
        if (files.fcbWriteSequential(fcb, record) != writeDiskFull) return 32;
        return files.fcbClose(fcb) == fcbOk ? 0 : 33;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::file_size(dir.at("big.dat")), 7u * 128u);
}

TEST_F(DosFilesTest, RandomBlockReadGivesWholeRecordsAndTellsWhereTheFileEnds) {
    struct Case {
        std::uint32_t from;  // random record
        std::uint16_t asked;
        std::uint8_t result;
        std::uint16_t count;
    };
    // 300 bytes: two whole records and 44 bytes of a third.
    dir.write("three.dat", bytes(300));
    // The result depends on how many records the file can supply: five asked from record 0 give
    // three, the last one partial. Record 3 would start at byte 384, past the 300 bytes, so the
    // count is 0.
    const Case cases[] = {
        {0, 2, fcbOk, 2},       {0, 5, readPartial, 3},   {1, 1, fcbOk, 1},
        {2, 4, readPartial, 1}, {3, 1, readEndOfFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "+" + std::to_string(c.asked));
        Fcb fcb = named("three.dat");
        ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
        fcb.randomRecord = c.from;
        std::vector<std::uint8_t> block(5 * fcbRecordSize, 'z');
        // Goes in as the number of records wanted and comes back as the number read.
        std::uint16_t count = c.asked;
        EXPECT_EQ(files.fcbRandomBlockRead(fcb, block, count), c.result);
        EXPECT_EQ(count, c.count);
        // 300 bytes and 84 zeros make the three padded records; the part from the first record
        // asked is what the buffer must hold.
        const std::string expected =
            (bytes(300) + std::string(84, '\0'))
                .substr(c.from * fcbRecordSize, std::size_t{c.count} * fcbRecordSize);
        EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<long>(expected.size())),
                  expected);
        // Both positions move on by the records read, a partial one included, so the next block
        // read continues there. Without a record read they stay.
        EXPECT_EQ(fcb.randomRecord, c.from + c.count);
        EXPECT_EQ(fcb.currentRecord, c.from + c.count);
        EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    }
}

TEST_F(DosFilesTest, RandomBlockWriteCountsTheRecordsThatFitUnderAFileSizeLimit) {
    const int status = withBigDatUnderSizeLimit([this](Fcb& fcb) {
        std::vector<std::uint8_t> block(10 * fcbRecordSize, 'r');
        std::uint16_t count = 3;
        if (files.fcbRandomBlockWrite(fcb, block, count) != fcbOk || count != 3) return 20;
        // Set again because the call above returned its result in the same variable.
        count = 10;
        if (files.fcbRandomBlockWrite(fcb, block, count) != writeDiskFull) return 30;
        // Three records are already in the file and seven fit, so four of the ten go in. The count
        // tells the caller where to resume, and the position stands at record 7.
        if (count != 4 || fcb.fileSize != 7 * 128 || fcb.randomRecord != 7) return 31;
        return files.fcbClose(fcb) == fcbOk ? 0 : 33;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::file_size(dir.at("big.dat")), 7u * 128u);
}

TEST_F(DosFilesTest, RandomBlockWriteOfNoRecordsSetsTheSize) {
    dir.write("cut.dat", bytes(1000));
    Fcb fcb = named("cut.dat");
    ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
    // With a count of 0 the random record gives the new size: 2 * 128 = 256 bytes, so the
    // 1000-byte file is cut.
    fcb.randomRecord = 2;
    std::uint16_t count = 0;
    EXPECT_EQ(files.fcbRandomBlockWrite(fcb, {}, count), fcbOk);
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    EXPECT_EQ(dir.read("cut.dat"), bytes(256));
}

// --- Delete ------------------------------------------------------------------

TEST_F(DosFilesTest, DeleteRemovesEveryMatchAndReportsWhetherAnyWent) {
    for (const char* name : {"a.bak", "b.bak", "c.txt", "long-name.bak"}) dir.write(name, "x");
    dir.mkdir("d.bak");
    EXPECT_EQ(files.fcbDelete(named("*.bak")), fcbOk);
    EXPECT_FALSE(dir.exists("a.bak"));
    EXPECT_FALSE(dir.exists("b.bak"));
    EXPECT_TRUE(dir.exists("c.txt"));
    EXPECT_TRUE(dir.exists("long-name.bak"));  // invisible to FCBs, so never matched
    EXPECT_TRUE(dir.exists("d.bak"));
    // Two host names still end in .bak, but one is too long and one is a directory, so for an FCB
    // nothing matches any more.
    EXPECT_EQ(files.fcbDelete(named("*.bak")), fcbFailed);
    EXPECT_EQ(files.fcbDelete(named("q:*.*")), fcbFailed);
}

// --- FCB bookkeeping ----------------------------------------------------------

TEST_F(DosFilesTest, AClosedOrCopiedFcbCannotReachAnotherFile) {
    dir.write("one", "1");
    dir.write("two", "2");
    Fcb first = named("one");
    ASSERT_EQ(files.fcbOpen(first), fcbOk);
    // The copy keeps the entry number that the close below gives back, as a program does that
    // moves an FCB around in memory.
    const Fcb copy = first;
    EXPECT_EQ(files.fcbClose(first), fcbOk);
    EXPECT_EQ(files.fcbClose(first), fcbFailed);

    Fcb second = named("two");
    ASSERT_EQ(files.fcbOpen(second), fcbOk);  // may take the freed entry
    Fcb stale = copy;
    std::array<std::uint8_t, fcbRecordSize> record{};
    // The entry may belong to TWO by now. The old FCB must get the end of the file, not the data
    // of another file, and writing and closing through it must fail too.
    EXPECT_EQ(files.fcbReadSequential(stale, record), readEndOfFile);
    EXPECT_EQ(files.fcbWriteSequential(stale, record), writeDiskFull);
    EXPECT_EQ(files.fcbClose(stale), fcbFailed);
    // The stale calls did not move the position of the second file either: its first record is
    // still the next one.
    ASSERT_EQ(files.fcbReadSequential(second, record), readPartial);
    EXPECT_EQ(record[0], '2');
    EXPECT_EQ(dir.read("two"), "2");
}

TEST_F(DosFilesTest, ReopeningAnFcbClosesItsFileFirst) {
    // The receiver opens one FCB again and again to test names ("FO&.TXT", ...).
    dir.write("probe", "p");
    Fcb fcb = named("probe");
    // If a reopen kept the earlier entry, the table would be full after openFileLimit rounds;
    // three times that number proves that it is given back.
    for (int i = 0; i < 3 * openFileLimit; ++i) ASSERT_EQ(files.fcbOpen(fcb), fcbOk) << i;
    std::uint16_t handle = 0;
    // The FCB holds one entry, which leaves openFileLimit - 1 for handles.
    for (int i = 0; i < openFileLimit - 1; ++i)
        ASSERT_TRUE(files.handleOpen("probe", accessRead, handle)) << i;
    EXPECT_FALSE(files.handleOpen("probe", accessRead, handle));  // the table is full now
    std::array<std::uint8_t, fcbRecordSize> record{};
    EXPECT_EQ(files.fcbReadSequential(fcb, record), readPartial);  // a handle takes no FCB's entry
}

TEST_F(DosFilesTest, AFullTableGivesUpTheOldestFcbOnlyReadFrom) {
    dir.write("r", "r");
    // One entry fewer than the table has, so a single place is left for the FCBs that just read.
    std::vector<Fcb> written(openFileLimit - 1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = named("w" + std::to_string(i));
        ASSERT_EQ(files.fcbCreate(written[i]), fcbOk) << i;
    }
    Fcb reader = named("r");
    ASSERT_EQ(files.fcbOpen(reader), fcbOk);
    Fcb another = named("r");
    ASSERT_EQ(files.fcbOpen(another), fcbOk);  // takes the reader's entry
    std::array<std::uint8_t, fcbRecordSize> record{};
    // The reader lost its entry without being told, so its next read reports the end of the file.
    EXPECT_EQ(files.fcbReadSequential(reader, record), readEndOfFile);
    EXPECT_EQ(files.fcbReadSequential(another, record), readPartial);
    Fcb more = named("w-more");
    EXPECT_EQ(files.fcbCreate(more), fcbOk);  // gives up `another`, never a written file
    dir.write("keep", "content");
    Fcb keep = named("keep");
    EXPECT_EQ(files.fcbCreate(keep), fcbFailed);  // every entry is written now
    // The free entry has to be found before the file is opened for emptying, or a failed create
    // would destroy the content.
    EXPECT_EQ(dir.read("keep"), "content");       // refused before emptying anything
    EXPECT_EQ(files.fcbOpen(keep), fcbFailed);
    for (auto& fcb : written) EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    EXPECT_EQ(files.fcbClose(more), fcbOk);
}

TEST_F(DosFilesTest, OpenGivesTheDosDateOfTheLastChange) {
    dir.write("dated", "x");
    // 5 March 1984, 12:00 UTC: the same day in every time zone but the farthest.
    fs::last_write_time(dir.at("dated"),
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{447336000s}));
    Fcb fcb = named("dated");
    ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below.
    // For 1984 the year is 4, which gives 2048 + 96 + 5 = 2149.
    EXPECT_EQ(fcb.date, (4 << 9) | (3 << 5) | 5);
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
}

// --- Drives --------------------------------------------------------------------

TEST_F(DosFilesTest, UnmappedDrivesFailEverywhere) {
    Fcb q = named("q:x.txt");
    // FCB drives count from 1 for A, so Q is 17; 0 stands for the default drive.
    EXPECT_EQ(q.drive, 17);
    Fcb found;
    EXPECT_EQ(files.fcbOpen(q), fcbFailed);
    EXPECT_EQ(files.fcbSearchFirst(q, found), fcbFailed);
    EXPECT_EQ(files.fcbSearchNext(found), fcbFailed);
    EXPECT_EQ(files.fcbDelete(q), fcbFailed);
    Fcb parsed;
    // A missing drive is reported by the parser already, while the mapped drive A without a name
    // parses without complaint.
    EXPECT_EQ(files.parseFileName("q:", 0, parsed).result, parseBadDrive);
    EXPECT_EQ(files.parseFileName("A:", 0, parsed).result, parseNoWildcards);
    std::uint16_t handle = 0;
    std::uint8_t attributes = 0;
    std::string text = "same";
    EXPECT_FALSE(files.handleOpen("q:x.txt", accessRead, handle));
    EXPECT_FALSE(files.getAttributes("q:\\", attributes));
    EXPECT_FALSE(files.getCurrentDirectory(17, text));
    EXPECT_FALSE(files.changeDirectory("q:\\"));
    // A failed call leaves the caller's string as it was.
    EXPECT_EQ(text, "same");
    DiskSpace space;
    EXPECT_FALSE(files.diskSpace(17, space));
}

TEST_F(DosFilesTest, SelectDiskMovesTheDefaultDriveOfFcbsAndPaths) {
    TempDir b;
    b.write("only.b", "on b");
    DriveOption option;
    std::string message;
    ASSERT_TRUE(parseDriveOption("B:" + b.path(), option, message)) << message;
    files.mapDrive(option);
    // Bit 0 says that there are diskette drives, and bits 6 and 7 hold their number less one. Two
    // drives give 1 + (1 << 6) = 0x41.
    EXPECT_EQ(files.equipmentList(), 0x0041);
    EXPECT_EQ(files.currentDisk(), 0);
    // Disks are numbered from 0 here, unlike in an FCB, so 1 selects B. The return value is the
    // number of drives, not the disk selected.
    EXPECT_EQ(files.selectDisk(1), 2);
    EXPECT_EQ(files.currentDisk(), 1);
    EXPECT_EQ(files.selectDisk(5), 2);  // F: is not mapped: no change
    EXPECT_EQ(files.currentDisk(), 1);
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{"ONLY.B"}));
    EXPECT_EQ(readHandle("only.b"), "on b");
    dir.write("on.a", "on a");
    EXPECT_EQ(search("a:*.*"), (std::vector<std::string>{"ON.A"}));
    // A drive letter in the pattern or path overrides the default, which is B at this point.
    EXPECT_EQ(readHandle("a:on.a"), "on a");
    DiskSpace space;
    ASSERT_TRUE(files.diskSpace(0, space));
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytes, space.totalBytes);
}

TEST_F(DosFilesTest, EachDriveHasItsOwnCurrentDirectory) {
    dir.write("Sub/Deeper/inner.txt", "inner");
    dir.write("top.txt", "top");
    std::string path = "x";
    ASSERT_TRUE(files.getCurrentDirectory(0, path));
    EXPECT_EQ(path, "");
    ASSERT_TRUE(files.changeDirectory("sub\\DEEPER"));
    // Drive 1 is A and 0 the default drive; both name the same one here.
    ASSERT_TRUE(files.getCurrentDirectory(1, path));
    EXPECT_EQ(path, "Sub\\Deeper");  // the host's names
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{"INNER.TXT"}));
    EXPECT_EQ(readHandle("inner.txt"), "inner");
    // A leading backslash starts at the root of the drive, not at the current directory
    // Sub\Deeper.
    EXPECT_EQ(readHandle("\\top.txt"), "top");
    EXPECT_EQ(readHandle("..\\..\\top.txt"), "top");
    createWithSize("made.txt", "here");
    EXPECT_EQ(dir.read("Sub/Deeper/made.txt"), "here");
    std::string host;
    ASSERT_TRUE(files.hostDirectory(0, host));
    EXPECT_EQ(host, dir.at("Sub/Deeper"));

    // A missing name, a file and an empty path are refused, and the directory read afterwards must
    // still be the old one.
    EXPECT_FALSE(files.changeDirectory("missing"));
    EXPECT_FALSE(files.changeDirectory("inner.txt"));
    EXPECT_FALSE(files.changeDirectory(""));
    ASSERT_TRUE(files.getCurrentDirectory(0, path));
    EXPECT_EQ(path, "Sub\\Deeper");  // failures change nothing
    ASSERT_TRUE(files.changeDirectory(".."));
    ASSERT_TRUE(files.getCurrentDirectory(0, path));
    EXPECT_EQ(path, "Sub");
    ASSERT_TRUE(files.changeDirectory("a:/"));
    ASSERT_TRUE(files.getCurrentDirectory(0, path));
    EXPECT_EQ(path, "");
}

TEST(DosFiles, TwoInstancesKeepTheirOwnState) {
    TempDir one, two;
    one.write("file.one", "1");
    two.write("file.two", "2");
    two.mkdir("sub");
    DosFiles a(one.path()), b(two.path());
    ASSERT_TRUE(b.changeDirectory("sub"));
    std::string path;
    ASSERT_TRUE(a.getCurrentDirectory(0, path));
    EXPECT_EQ(path, "");
    // Back to the root, because FILE.TWO lies there and not in the empty directory sub.
    ASSERT_TRUE(b.changeDirectory("\\"));

    Fcb pattern, found;
    (void)a.parseFileName("*.*", 0, pattern);
    ASSERT_EQ(a.fcbSearchFirst(pattern, found), fcbOk);
    EXPECT_EQ(dotted(found.name), "FILE.ONE");
    ASSERT_EQ(b.fcbSearchFirst(pattern, found), fcbOk);
    EXPECT_EQ(dotted(found.name), "FILE.TWO");
    // The search in `b` came in between. If the position were shared, this call would continue
    // that search instead of reporting the end of the one in `a`.
    EXPECT_EQ(a.fcbSearchNext(found), fcbFailed);
}

TEST(DosFiles, NoDriveWhenTheDirectoryDoesNotExist) {
    // A directory that does not exist maps no drive, so the object can still be built and the
    // calls on it fail in the usual way.
    DosFiles files("/nonexistent/tolvex/drive");
    EXPECT_EQ(files.equipmentList(), 0);
    EXPECT_EQ(files.mappedDrives(), 0u);
    Fcb fcb;
    EXPECT_EQ(files.fcbCreate(fcb), fcbFailed);
}

// --- Handle paths ----------------------------------------------------------------

TEST_F(DosFilesTest, HandlePathsAcceptBothSeparatorsDrivesAndAnyCase) {
    dir.write("X/y.txt", "deep");
    dir.write("etc/passwd", "inside");
    dir.write("Long Name With Spaces.txt", "long");
    struct Case {
        std::string_view path, content;
    };
    // The row with \0 needs the sv suffix: built from a plain literal, the view would end at the
    // zero byte and the rest would not reach the service, which has to cut it off itself.
    constexpr Case cases[] = {
        {"x\\y.txt", "deep"},
        {"x/y.txt", "deep"},
        {"a:\\x\\y.txt", "deep"},
        {"A:x/Y.TXT", "deep"},
        {"\\X\\.\\y.txt", "deep"},
        {"x\\..\\x\\\\y.txt", "deep"},
        {"long name with spaces.TXT", "long"},
        {"x\\y.txt\0ignored"sv, "deep"},
        {"..\\..\\x\\y.txt", "deep"},    // ".." at the root stays there
        {"../../etc/passwd", "inside"},  // ... so this is the drive's own etc/passwd
        {"/etc/passwd", "inside"},       // absolute paths start at the drive's root
        {"a:\\..\\..\\etc\\passwd", "inside"},
        {"x", "<not opened>"},  // a directory
        {"x\\y.txt\\z", "<not opened>"},
        {"missing.txt", "<not opened>"},
        {"", "<not opened>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(readHandle(c.path), c.content);
    }
}

TEST_F(DosFilesTest, LinksAreFollowedOnlyInsideTheDrive) {
    TempDir outside;
    outside.write("secret.txt", "secret");
    dir.write("in/real.txt", "real");
    fs::create_symlink(outside.at("secret.txt"), dir.at("out.txt"));
    fs::create_symlink(outside.path(), dir.at("outdir"));
    // This link leads to the parent of the drive's root. A check that looked at ".." in the typed
    // path alone would miss it.
    fs::create_symlink("..", dir.at("up"));
    fs::create_symlink("in/real.txt", dir.at("link.txt"));
    fs::create_symlink("in", dir.at("indir"));
    fs::create_symlink("nowhere", dir.at("dangling.txt"));

    EXPECT_EQ(readHandle("out.txt"), "<not opened>");
    EXPECT_EQ(readHandle("outdir\\secret.txt"), "<not opened>");
    // Tries to reach the other temporary directory by its own name through that parent.
    EXPECT_EQ(readHandle("up\\" + fs::path(outside.path()).filename().string() + "\\secret.txt"),
              "<not opened>");
    EXPECT_EQ(readHandle("link.txt"), "real");
    EXPECT_EQ(readHandle("indir\\real.txt"), "real");
    std::uint8_t attributes = 0;
    EXPECT_FALSE(files.getAttributes("out.txt", attributes));
    EXPECT_FALSE(files.changeDirectory("outdir"));
    EXPECT_FALSE(files.changeDirectory("up"));
    ASSERT_TRUE(files.changeDirectory("indir"));
    // The current directory is the link's target, in/, so ".." leads to the root, where link.txt
    // lies.
    EXPECT_EQ(readHandle("..\\link.txt"), "real");  // ".." from the link's real place, in/

    ASSERT_TRUE(files.changeDirectory("\\"));
    // Links that leave the drive or lead nowhere are not listed, nor are links to directories.
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{"LINK.TXT"}));
    Fcb out = named("out.txt");
    EXPECT_EQ(files.fcbOpen(out), fcbFailed);
    EXPECT_EQ(files.fcbCreate(out), fcbFailed);  // never written through
    EXPECT_EQ(files.fcbDelete(out), fcbFailed);
    Fcb dangling = named("dangling.txt");
    // Creating through a dangling link would make its target on the host, so the create is
    // refused; the check for "nowhere" below confirms that nothing appeared.
    EXPECT_EQ(files.fcbCreate(dangling), fcbFailed);
    EXPECT_EQ(outside.read("secret.txt"), "secret");
    EXPECT_FALSE(dir.exists("nowhere"));
    EXPECT_EQ(files.fcbDelete(named("link.txt")), fcbOk);  // the link goes, not its file
    EXPECT_EQ(dir.read("in/real.txt"), "real");
}

TEST_F(DosFilesTest, HandleReadAndMovePointer) {
    dir.write("take.cmd", bytes(300));
    std::uint16_t handle = 0;
    ASSERT_TRUE(files.handleOpen("take.cmd", accessRead, handle));
    EXPECT_GE(handle, firstFileHandle);
    std::uint32_t position = 99;
    // Moving to the end with offset 0 is how a caller learns the size of a file.
    ASSERT_TRUE(files.handleMovePointer(handle, originEnd, 0, position));
    EXPECT_EQ(position, 300u);  // the size
    ASSERT_TRUE(files.handleMovePointer(handle, originStart, 0, position));
    EXPECT_EQ(position, 0u);
    std::array<std::uint8_t, 128> buffer{};
    std::size_t count = 0;
    ASSERT_TRUE(files.handleRead(handle, buffer, count));
    EXPECT_EQ(count, 128u);
    EXPECT_EQ(buffer[0], 'a');
    ASSERT_TRUE(files.handleMovePointer(handle, originCurrent, -28, position));
    // The read left the pointer at 128, and 28 back from there is 100.
    EXPECT_EQ(position, 100u);
    // 101 back from 100 would lie before the start, and the origin 3 does not exist. Both moves
    // fail and leave the reported position alone.
    EXPECT_FALSE(files.handleMovePointer(handle, originCurrent, -101, position));
    EXPECT_FALSE(files.handleMovePointer(handle, 3, 0, position));
    EXPECT_EQ(position, 100u);
    ASSERT_TRUE(files.handleRead(handle, buffer, count));
    EXPECT_EQ(count, 128u);
    EXPECT_EQ(buffer[0], 'a' + 100 % 26);  // the failed moves left the pointer at 100
    ASSERT_TRUE(files.handleRead(handle, buffer, count));
    // The read above ended at 228, so 72 of the 300 bytes remain. A short count is a success, and
    // so is the count of 0 that marks the end.
    EXPECT_EQ(count, 72u);
    ASSERT_TRUE(files.handleRead(handle, buffer, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(files.handleClose(handle));
    EXPECT_FALSE(files.handleClose(handle));
    EXPECT_FALSE(files.handleRead(handle, buffer, count));
    // Numbers below firstFileHandle or far beyond the table must be refused without touching an
    // entry.
    EXPECT_FALSE(files.handleClose(0));
    EXPECT_FALSE(files.handleClose(65535));
    EXPECT_FALSE(files.handleOpen("take.cmd", 3, handle));
}

TEST_F(DosFilesTest, HandleAndFcbEntriesAreKeptApart) {
    dir.write("f", "f");
    Fcb fcb = named("f");
    ASSERT_EQ(files.fcbOpen(fcb), fcbOk);
    // hostSlot counts from 1 and handles from firstFileHandle, so this is the handle number that
    // the FCB's entry would have. The service must see that no handle opened it.
    EXPECT_FALSE(files.handleClose(static_cast<std::uint16_t>(firstFileHandle + fcb.hostSlot - 1)));
    std::uint16_t handle = 0;
    ASSERT_TRUE(files.handleOpen("f", accessReadWrite, handle));
    Fcb forged = fcb;
    // The same conversion backwards: an FCB that points at the entry of the handle. Reading
    // through it must fail, or the handle's file could be reached by a changed FCB.
    forged.hostSlot = static_cast<std::uint8_t>(handle - firstFileHandle + 1);
    std::array<std::uint8_t, fcbRecordSize> record{};
    EXPECT_EQ(files.fcbReadSequential(forged, record), readEndOfFile);
    EXPECT_EQ(files.fcbClose(fcb), fcbOk);
    EXPECT_TRUE(files.handleClose(handle));
}

TEST_F(DosFilesTest, GetAttributesTellsFilesFromDirectories) {
    dir.write("Dir/file.txt", "x");
    struct Case {
        std::string_view path;
        bool exists;
        std::uint8_t attributes;
    };
    constexpr Case cases[] = {
        {"dir\\FILE.TXT", true, attributeArchive},
        {"DIR", true, attributeDirectory},
        {"a:\\", true, attributeDirectory},
        {"dir\\nothing", false, 0xEE},
        {"file.txt", false, 0xEE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        // Stays in place when the path does not exist, which the last two rows expect.
        std::uint8_t attributes = 0xEE;
        EXPECT_EQ(files.getAttributes(c.path, attributes), c.exists);
        EXPECT_EQ(attributes, c.attributes);
    }
    std::string host;
    ASSERT_TRUE(files.hostPath("DIR/File.Txt", host));
    // The host path carries the spelling on disk, not the one asked for.
    EXPECT_EQ(host, dir.at("Dir/file.txt"));
}

// --- Host trouble ---------------------------------------------------------------

TEST_F(DosFilesTest, VanishedFilesAreNotFound) {
    dir.write("here.txt", "x");
    Fcb found;
    ASSERT_EQ(files.fcbSearchFirst(named("*.*"), found), fcbOk);
    ASSERT_TRUE(fs::remove(dir.at("here.txt")));
    // An entry from a search can serve directly as the FCB of an open; here its file is gone since
    // the search.
    EXPECT_EQ(files.fcbOpen(found), fcbFailed);
    EXPECT_EQ(files.fcbSearchNext(found), fcbFailed);
    ASSERT_TRUE(files.changeDirectory("\\"));
    dir.mkdir("gone");
    ASSERT_TRUE(files.changeDirectory("gone"));
    // Removes the current directory of the drive. Searches then find nothing, and create and
    // hostDirectory fail, but a change to the root still works.
    fs::remove(dir.at("gone"));
    EXPECT_EQ(search("*.*"), (std::vector<std::string>{}));
    Fcb fcb = named("new.txt");
    EXPECT_EQ(files.fcbCreate(fcb), fcbFailed);
    std::string host;
    EXPECT_FALSE(files.hostDirectory(0, host));
    ASSERT_TRUE(files.changeDirectory("\\"));
}

TEST_F(DosFilesTest, UnreadableAndUnwritableDirectoriesGiveFF) {
    dir.write("locked/inside.txt", "x");
    dir.write("readonly/old.txt", "x");
    // The child may run as another user, who has to be able to pass through the temporary
    // directory to reach the two inside it.
    fs::permissions(dir.path(), fs::perms::all);
    // Write and search permission without read: changing into the directory works, but its names
    // cannot be listed.
    fs::permissions(dir.at("locked"), fs::perms(0333));  // no reading for anyone
    // Read and search permission without write: names are found, but none can be added or removed.
    fs::permissions(dir.at("readonly"), fs::perms(0555));
    // A process that has given up root cannot take it back, so this happens in a child. The group
    // is changed first, because after setuid the right to do so is gone.
    const int status = inChild([this] {
        // Root passes every permission check: run as nobody for this test.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 99;
        if (!files.changeDirectory("locked")) return 10;
        Fcb found;
        if (files.fcbSearchFirst(named("*.*"), found) != fcbFailed) return 11;
        if (files.fcbDelete(named("*.*")) != fcbFailed) return 12;
        if (!files.changeDirectory("\\readonly")) return 20;
        Fcb fcb = named("new.txt");
        if (files.fcbCreate(fcb) != fcbFailed) return 21;
        if (files.fcbDelete(named("old.txt")) != fcbFailed) return 22;
        return 0;
    });
    // 99 means that the identity could not be changed. As root the checks would prove nothing, so
    // the test is skipped instead of failing.
    if (status == 99) GTEST_SKIP() << "cannot change to an unprivileged user";
    EXPECT_EQ(status, 0);
    // The parent looks at the disk itself, so a service that reported failure but had removed or
    // made a file would still be caught.
    EXPECT_TRUE(dir.exists("readonly/old.txt"));
    EXPECT_FALSE(dir.exists("readonly/new.txt"));
}

}  // namespace
}  // namespace platform
