/*
 * Feeds typed lines to the file name parser and checks the FCB it fills, the flags it leaves and
 * what the console shows. A case builds its own ParserFixture and hands parseLine the keys
 * together with a lambda that parses one field, so no state passes between cases. One table holds
 * names accepted or refused. The other holds completions by ESC, matched against files written to
 * the fixture's drive A beforehand. Single tests cover the settings that change what is legal.
 */
#include <gtest/gtest.h>

#include "support/parser_fixture.h"

namespace parser {
namespace {

struct SpecCase {
    std::string_view name;
    std::string_view keys;
    bool ok;
    std::uint8_t drive;
    std::string_view field;  // the 11-byte name field
    std::string_view shown;  // the console after what was typed
    // Refused rows leave these out: a refusal must end with driveGiven and nameGiven false, and
    // wildcard is not compared then.
    bool driveGiven = false, nameGiven = false, wildcard = false;
};

constexpr std::string_view illegal = "\r\n?Illegal input file spec";

const SpecCase specCases[] = {
    {"all files", "*.*\r", true, 0, "???????????", "", false, false, true},
    {"a drive alone with allowEmpty", "a:\r", true, 1, "???????????", "", true, false, true},
    {"one-character wildcard", "foo=.txt\r", true, 0, "FOO?    TXT", "", false, true, true},
    {"eight and three", "abcdefgh.txt\r", true, 0, "ABCDEFGHTXT", "", false, true, false},
    {"nine characters run on into the extension", "abcdefghi\r", true, 0, "ABCDEFGHI  ", "", false, true},
    {"eight characters and a star", "abcdefgh*\r", true, 0, "ABCDEFGH???", "", false, true, true},
    {"lower case and the grave accent", "a`b.c\r", true, 0, "A@B     C  ", "", false, true},
    {"a blank ends it", "x y\r", true, 0, "X          ", "", false, true},
    {"extension first", ".txt\r", false, 0, "", illegal},
    {"name too long", "toolongname.txt\r", false, 0, "", illegal},
    {"nine before the dot", "abcdefghi.txt\r", false, 0, "", illegal},
    {"two dots", "a.b.c\r", false, 0, "", illegal},
    {"four in the extension", "a.bcde\r", false, 0, "", illegal},
    {"twelve without a dot", "abcdefghijkl\r", false, 0, "", illegal},
    {"plus sign", "foo+bar\r", false, 0, "", illegal},
    {"colon out of place", "ab:\r", false, 0, "", illegal},
    {"drive not mapped", "q:x\r", false, 0, "", "\r\n?Invalid drive specificaton"},
    {"bar is not legal after DOS 1", "a|b\r", false, 0, "", illegal},
};

TEST(FileSpec, FillsTheNameFieldOrRefuses) {
    for (const SpecCase& c : specCases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        // The row that types a drive and no name is accepted under this flag.
        f.comnd.flags.allowEmpty = true;
        platform::Fcb fcb;
        const bool ok = f.parseLine(c.keys, [&] { return f.comnd.fileSpec(fcb, " HELP"); });
        ASSERT_EQ(ok, c.ok);
        // The echo has one character for each key, the CR included, so dropping keys.size()
        // characters leaves just the message. For "a.b.c\r" that is everything from index 6.
        EXPECT_EQ(f.shown().substr(c.keys.size()), c.shown);
        if (!ok) {
            // A refusal must not leave half a result: "foo+bar" began a name and "q:x" began with
            // a drive, yet both flags have to read false.
            EXPECT_FALSE(f.comnd.flags.driveGiven);
            EXPECT_FALSE(f.comnd.flags.nameGiven);
            continue;
        }
        EXPECT_EQ(fcb.drive, c.drive);
        // The name field has no terminating zero, so the length 11 is given explicitly.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(fcb.name.data()), 11), c.field);
        EXPECT_EQ(f.comnd.flags.driveGiven, c.driveGiven);
        EXPECT_EQ(f.comnd.flags.nameGiven, c.nameGiven);
        EXPECT_EQ(f.comnd.flags.wildcardPresent, c.wildcard);
    }
}

TEST(FileSpec, DosOneAllowsTheBar) {
    // The argument 1 is what makes the bar legal; the last row of specCases types the same name
    // with the default fixture and is refused.
    testing_support::ParserFixture f(1);
    platform::Fcb fcb;
    EXPECT_TRUE(f.parseLine("a|b\r", [&] { return f.comnd.fileSpec(fcb, ""); }));
}

TEST(FileSpec, EmptyNeedsAllowEmpty) {
    testing_support::ParserFixture f;
    platform::Fcb fcb;
    EXPECT_FALSE(f.parseLine("\x1b\r", [&] { return f.comnd.keyword(std::array{Keyword{"X", 1}}) && f.comnd.fileSpec(fcb, ""); }));
}

TEST(FileSpec, ForbiddenWildcardIsRefusedAndTheFlagCleared) {
    testing_support::ParserFixture f;
    f.comnd.flags.forbidWildcards = true;
    platform::Fcb fcb;
    EXPECT_FALSE(f.parseLine("*.txt\r", [&] { return f.comnd.fileSpec(fcb, ""); }));
    // Two CRs follow each other here: one is the echo of the key, the other begins the message.
    EXPECT_EQ(f.shown(), "*.txt\r\r\n?Wildcard not allowed");
    // The ban lasts for one field. Left set, it would also refuse a wildcard in the next file name
    // parsed.
    EXPECT_FALSE(f.comnd.flags.forbidWildcards);
}

TEST(FileSpec, QuestionShowsTheHelpAndTheLineAgain) {
    testing_support::ParserFixture f;
    platform::Fcb fcb;
    (void)f.parseLine("fo?", [&] { return f.comnd.fileSpec(fcb, " HELP"); });
    // The help text follows the "?" directly. The line then comes back behind the prompt without
    // the "?", ready to be typed on.
    EXPECT_EQ(f.shown(), "fo? HELP\r\nP>fo");
}

struct CompletionCase {
    std::string_view name;
    std::vector<std::string_view> files;
    std::string_view keys;
    // Typed letters keep their case and completed ones arrive in upper case, so "fo" with foo.txt
    // gives "foO.TXT".
    std::string_view line;  // after the completion, with the CR typed after it
    int bells;
};

// With foo.txt and foo.doc, "f" is completed up to where the two part, giving "fOO.", and the bell
// tells that a choice remains. A name without an extension still gets its dot, which shows that
// the base is finished.
const CompletionCase completionCases[] = {
    {"a single match completes whole", {"foo.txt"}, "fo\x1b\r", "foO.TXT\r", 0},
    {"two matches differing at once ring", {"foo.txt", "fox.txt"}, "fo\x1b\r", "fo\r", 1},
    {"two matches share the name", {"foo.txt", "foo.doc"}, "f\x1b\r", "fOO.\r", 1},
    {"no extension completes with a dot", {"readme"}, "r\x1b\r", "rEADME.\r", 0},
    {"after the dot", {"foo.txt"}, "foo.\x1b\r", "foo.TXT\r", 0},
    {"no match rings and changes nothing", {"foo.txt"}, "z\x1b\r", "z\r", 1},
    {"a drive is kept", {"data.bin"}, "a:d\x1b\r", "a:dATA.BIN\r", 0},
};

TEST(FileSpec, EscapeCompletesFromTheFirstTwoMatches) {
    for (const CompletionCase& c : completionCases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        for (const std::string_view file : c.files) f.driveA.write(file, "x");
        platform::Fcb fcb;
        // A completion that finds nothing does not fail the field: "z" is a legal name, so the CR
        // after it is accepted and just the bell count differs.
        EXPECT_TRUE(f.parseLine(c.keys, [&] { return f.comnd.fileSpec(fcb, ""); }));
        EXPECT_EQ(f.line.text(), c.line);
        EXPECT_EQ(f.host.bells(), c.bells);
    }
}

}  // namespace
}  // namespace parser
