/*
 * Checks the conversions between host file names, eleven-byte FCB fields and typed text, plus
 * wildcard matching between two fields. The tests are table driven: a row gives the input and
 * expected result, and SCOPED_TRACE puts the row's text into a failure message while the EXPECT
 * checks let the remaining rows run. Fields are compared as strings of exactly eleven characters,
 * eight for the name and three for the extension, padded with blanks and without a dot. Several
 * tests fill the output beforehand, so a call that wrongly writes or leaves it shows up.
 */
#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string field(const FcbName& name) {
    return std::string(name.begin(), name.end());
}

// The text must hold at most eleven characters, because std::copy does not check the size of the
// destination. Shorter text leaves the tail as it is in blankFcbName.
FcbName fieldOf(std::string_view eleven) {
    FcbName name = blankFcbName;
    std::copy(eleven.begin(), eleven.end(), name.begin());
    return name;
}

struct HostNameCase {
    std::string_view host;
    std::string_view field;  // empty: does not fit 8.3
};
// Accepted names come out in upper case with both parts padded: "a.b" becomes A plus seven blanks,
// then B plus two.
constexpr HostNameCase hostNameCases[] = {
    {"readme", "README     "},
    {"Foo.Txt", "FOO     TXT"},
    {"abcdefgh.txt", "ABCDEFGHTXT"},
    {"a.b", "A       B  "},
    {"$&#!%'()", "$&#!%'()   "},
    {"{}_^~@`-.1-2", "{}_^~@`-1-2"},
    {"abcdefghi.txt", ""},  // name of nine
    {"foo.text", ""},       // extension of four
    {"a.b.c", ""},          // second dot
    {".profile", ""},       // no name part
    {"foo.", ""},           // empty extension
    {"", ""},
    {"my file", ""},
    {"a+b", ""},
    {"a,b", ""},
    {"x[1]", ""},
    {"semi;c", ""},
    {"caf\xc3\xa9", ""},  // bytes above 7Fh
    {"tab\tx", ""},
};

TEST(DosName, HostNamesFitEightThreeOrStayInvisible) {
    for (const auto& c : hostNameCases) {
        SCOPED_TRACE(std::string(c.host));
        // Eleven marker bytes that no row expects as a result; a refused name must leave them in
        // place, so callers keep their old field on failure.
        FcbName name = fieldOf("UNCHANGED!!");
        const bool fits = fcbNameFromHost(c.host, name);
        EXPECT_EQ(fits, !c.field.empty());
        EXPECT_EQ(field(name), c.field.empty() ? "UNCHANGED!!" : std::string(c.field));
    }
}

TEST(DosName, QuestionMarksMatchAnyByteAndCaseDoesNotMatter) {
    struct Case {
        std::string_view pattern, name;
        bool matches;
    };
    constexpr Case cases[] = {
        {"FOO     TXT", "FOO     TXT", true}, {"foo     txt", "FOO     TXT", true},
        {"????????TXT", "FOO     TXT", true}, {"????????TXT", "FOO     BAK", false},
        {"FOO?????TXT", "FOOBAR  TXT", true}, {"FOO?????TXT", "FO      TXT", false},
        {"???????????", "A          ", true}, {"A?B     ???", "A          ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.name));
        EXPECT_EQ(fcbNameMatches(fieldOf(c.pattern), fieldOf(c.name)), c.matches);
    }
}

TEST(DosName, CreatedFilesGetLowerCaseHostNames) {
    struct Case {
        std::string_view field, host;  // host empty: refused
    };
    // Blanks are legal only as padding at the end of either part. A refused field must leave the
    // host string at "unchanged".
    constexpr Case cases[] = {
        {"FOO     TXT", "foo.txt"}, {"README     ", "readme"},
        {"FO&     TXT", "fo&.txt"}, {"ABCDEFGHXYZ", "abcdefgh.xyz"},
        {"A       B  ", "a.b"},     {"           ", ""},  // no name
        {"FO?     TXT", ""},                              // wildcard
        {"FO O    TXT", ""},                              // blank inside the name
        {"A<B        ", ""},                              // not a legal character
        {"PRN     T T", ""},                              // blank inside the extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        std::string host = "unchanged";
        EXPECT_EQ(hostNameFromFcb(fieldOf(c.field), host), !c.host.empty());
        EXPECT_EQ(host, c.host.empty() ? "unchanged" : std::string(c.host));
    }
}

// DOS 1 names may hold four characters more, both ways; "/" is never one.
TEST(DosName, DosOneNamesHoldFourCharactersMore) {
    struct Case {
        std::string_view host, field;
        bool dos2;  // DOS 2 takes it too
    };
    constexpr Case cases[] = {
        {"a<b", "A<B        ", false}, {"x>.|", "X>      |  ", false},
        {"\\x\\.\\", "\\X\\     \\  ", false}, {"a.b", "A       B  ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host));
        FcbName name = blankFcbName;
        EXPECT_TRUE(fcbNameFromHost(c.host, name, NameCharacters::dos1));
        EXPECT_EQ(field(name), c.field);
        std::string host;
        EXPECT_TRUE(hostNameFromFcb(fieldOf(c.field), host, NameCharacters::dos1));
        EXPECT_EQ(host, c.host);
        // Without the third argument the narrower default set applies, so only "a.b" passes. Just
        // the return values are checked here, as name and host still hold the earlier results.
        EXPECT_EQ(fcbNameFromHost(c.host, name), c.dos2);
        EXPECT_EQ(hostNameFromFcb(fieldOf(c.field), host), c.dos2);
    }
    FcbName name = blankFcbName;
    EXPECT_FALSE(fcbNameFromHost("a/b", name, NameCharacters::dos1));
    // An asterisk is refused in a host name even with the wider set; only parseFcbName expands it,
    // into question marks.
    EXPECT_FALSE(fcbNameFromHost("a*b", name, NameCharacters::dos1));
}

struct ParseCase {
    std::string_view name, text;
    std::uint8_t options;
    std::uint8_t result;
    std::uint8_t drive;
    std::string_view field;
    // Offset in text where parsing stopped. Characters cut from an overlong part still count:
    // "abcdefghij.txtx" gives 10 + 1 + 4 = 15.
    std::size_t next;
};
// One bit per drive, A in bit 0, while the FCB counts from 1. Drive q: is therefore stored as 17
// although its bit is clear and the result is parseBadDrive.
constexpr std::uint32_t drivesAB = 0x3;
constexpr ParseCase parseCases[] = {
    {"plain name", "foo.txt", 0, parseNoWildcards, 0, "FOO     TXT", 7},
    {"drive only", "a:", 0, parseNoWildcards, 1, "           ", 2},
    {"unmapped drive", "q:", 0, parseBadDrive, 17, "           ", 2},
    {"unmapped drive, name parsed all the same", "Q:x.y", 0, parseBadDrive, 17, "X       Y  ", 5},
    {"star star", "b:*.*", 0, parseWildcards, 2, "???????????", 5},
    {"star in the name", "foo*.c", 0, parseWildcards, 0, "FOO?????C  ", 6},
    {"question mark", "fo?.t", 0, parseWildcards, 0, "FO?     T  ", 5},
    {"long parts are cut", "abcdefghij.txtx rest", 0, parseNoWildcards, 0, "ABCDEFGHTXT", 15},
    {"leading blanks", "  \tx", 0, parseNoWildcards, 0, "X          ", 4},
    {"separators kept without option", ";x", 0, parseNoWildcards, 0, "           ", 0},
    {"separators skipped with option", " ;,x y", parseSkipSeparators, parseNoWildcards, 0,
     "X          ", 4},
    {"ends at a terminator", "foo+bar", 0, parseNoWildcards, 0, "FOO        ", 3},
    {"keep name and extension when absent", "b:", parseKeepName | parseKeepExtension,
     parseNoWildcards, 2, "OLD     EXT", 2},
    {"keep drive when absent", "new", parseKeepDrive | parseKeepExtension, parseNoWildcards, 2,
     "NEW     EXT", 3},
    {"path separator ends the name", "dir\\file", 0, parseNoWildcards, 0, "DIR        ", 3},
};

TEST(DosName, ParseFileNameFillsDriveAndField) {
    for (const auto& c : parseCases) {
        SCOPED_TRACE(std::string(c.name));
        Fcb fcb;
        // The old drive and name make the keep options visible: without them an absent drive
        // becomes 0 and absent parts become blanks, with them 2, OLD or EXT survive.
        fcb.drive = 2;
        fcb.name = fieldOf("OLD     EXT");
        const ParsedName parsed = parseFcbName(c.text, c.options, fcb, drivesAB);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(fcb.drive, c.drive);
        EXPECT_EQ(field(fcb.name), c.field);
        EXPECT_EQ(parsed.next, c.next);
    }
}

}  // namespace
}  // namespace platform
