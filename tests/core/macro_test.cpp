/*
 * Exercises keyboard macros in two ways. Most tests type DEFINE, DO and SHOW MACROS into a whole
 * program and compare the console text; the last two call the macro table directly, to reach
 * states that typed lines are too short to produce. Bodies mostly consist of HELP, whose long
 * output shows that a line ran and how often. Where macros nest, the take level is the shared
 * state to watch: several tests require it to be back at zero after the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/command_table.h"
#include "core/macro_table.h"
#include "support/program_fixture.h"

namespace core {
namespace {

using testing_support::ProgramFixture;

const std::string prompt = "\r\nTolvex-MS>";
// What HELP prints. In an expected text, each copy stands for one HELP line that was carried out.
const std::string list(commandList);
const std::string notConfirmed = "\r\n?Not confirmed";
// The body of the built-in macro as SHOW MACROS prints it: each CR inside the body is written as
// the four characters \015, its octal code.
const std::string ibmShown =
    " IBM = set timer on\\015set parity mark\\015set local-echo on\\015set handshake xon"
    "\\015set flow none\\015";

std::string times(int n, const std::string& s) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

// Lines typed at the keyboard, each ended by CR unless it ends in "?";
// `expected` is what follows the echo of the last line.
struct MacroCase {
    std::string_view name;
    std::vector<std::string> lines;
    // Output of earlier lines is not compared, so a case that depends on a DEFINE must prove it
    // through its last line.
    std::string expected;
};

// A comma in a DEFINE text becomes a CR in the body: "help, help x" is stored as "help", CR, "
// help x", and DO prints the list and then "?Not confirmed". The limit counts calls inside calls,
// not calls in total: "do r" prints the list five times before the sixth call is refused, while
// seven calls in a row from one body all succeed. A refusal drops the whole chain, so the "help"
// after "do m" in macro c never runs. The line typed next is read normally.
const MacroCase macroCases[] = {
    {"SHOW MACROS at start lists IBM alone", {"show macros"}, "\r\n" + ibmShown + "\r\n" + prompt},
    {"SHOW MACROS with more text is not confirmed, once",
     {"show macros all"},
     notConfirmed + prompt},
    {"an empty body runs nothing", {"define x", "do x"}, prompt},
    {"an empty body is shown as nothing",
     {"define x", "show macros"},
     "\r\n" + ibmShown + "\r\n X = \r\n" + prompt},
    {"commas separate lines and the blank after one stays",
     {"define Foo set timer on, set parity none", "show macros"},
     "\r\n FOO = set timer on\\015 set parity none\r\n" + ibmShown + "\r\n" + prompt},
    {"DO runs the body's lines; the last needs no CR",
     {"define two help, help x", "do tw"},
     list + notConfirmed + prompt},
    {"a body that ends in a comma ends in CR", {"define h help,", "do h"}, list + prompt},
    {"the name is upper case, the body keeps its case",
     {"define lower hElP", "do LOWER"},
     list + prompt},
    {"a second definition of a name replaces the first",
     {"define a help x", "define a help", "do a"},
     list + prompt},
    {"names sort as keywords",
     {"define zz x", "define aa y", "show macros"},
     "\r\n AA = y\r\n" + ibmShown + "\r\n ZZ = x\r\n" + prompt},
    {"DO question lists the names",
     {"define zz x", "define aa y", "do ?"},
     " One of the following:\r\n\tAA\tIBM\tZZ" + prompt + "do "},
    {"DO question at start lists IBM",
     {"do ?"},
     " One of the following:\r\n\tIBM" + prompt + "do "},
    {"DO with more text is not confirmed", {"do ibm now"}, notConfirmed + prompt},
    {"DO of a name not defined", {"do nothing"}, "\r\n?Invalid command" + prompt},
    {"DEFINE without a text is not confirmed", {"define"}, notConfirmed + prompt},
    {"a macro that runs itself stops at the fifth level",
     {"define r help,do r,", "do r"},
     times(5, list) + "\r\n?No room in take stack to expand macro" + prompt},
    {"a macro body can DEFINE", {"define m define n help", "do m", "do n"}, list + prompt},
    // A macro's last line runs after its frame has gone: such calls nest all the same.
    {"a macro that runs itself on its last line stops at the fifth call",
     {"define m help,do m", "do m"},
     times(5, list) + "\r\n?No room in take stack to expand macro" + prompt},
    {"a macro that does nothing but run itself", {"define m do m", "do m"},
     "\r\n?No room in take stack to expand macro" + prompt},
    {"two macros that run each other", {"define a do b", "define b help,do a", "do a"},
     times(2, list) + "\r\n?No room in take stack to expand macro" + prompt},
    {"the macros that called the chain are abandoned with it",
     {"define m do m", "define c do m,help", "do c"},
     "\r\n?No room in take stack to expand macro" + prompt},
    {"a chain of four calls runs to its end",
     {"define e help", "define d do e", "define c do d", "define b do c", "do b"}, list + prompt},
    {"a macro that runs macros line after line",
     {"define h help", "define m do h,do h,do h,do h,do h,do h,do h", "do m"},
     times(7, list) + prompt},
    {"a chain ended by its limit leaves the next typed line its own",
     {"define m do m", "do m", "define h help", "do h"}, list + prompt},
};

TEST(Macros, DefineDoAndShow) {
    for (const MacroCase& c : macroCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        std::string keys;
        // A line that ends in "?" gets no CR, because the question is answered as soon as it is
        // typed. A CR here would be taken as input to the line shown again after the answer.
        for (const std::string& line : c.lines) keys += line + (line.ends_with('?') ? "" : "\r");
        const std::string shown = f.run(keys);
        const std::string last =
            prompt + c.lines.back() + (c.lines.back().ends_with('?') ? "" : "\r");
        // Searched from the end, since the same line may have been typed earlier. Lines run from a
        // macro are not echoed here, so they cannot be mistaken for it.
        const std::size_t at = shown.rfind(last);
        // Must stop the test: with npos the substr below would start at a meaningless position.
        ASSERT_NE(at, std::string::npos) << shown;
        EXPECT_EQ(shown.substr(at + last.size()), c.expected);
    }
}

// What DEFINE refuses, with the message the user sees; SHOW MACROS then
// shows nothing of it.
struct RefusalCase {
    std::string_view name;
    std::vector<std::string> before;  // DEFINE texts that are stored first
    std::string refused;              // the DEFINE text that is refused
    std::string message;
    // Usually the start of the refused macro's entry. For the redefinition it is the new body,
    // because the name itself is rightly listed with its old one.
    std::string absent;  // not in the listing afterwards
};

std::vector<std::string> repeated(int n, const std::string& text) {
    return std::vector<std::string>(static_cast<std::size_t>(n), text);
}

// Two separate limits apply: twenty definitions, with a redefinition counting as a new one, and
// the room for names. The figures fit a cost of name length plus four: two names of 30 take 68 and
// a third would need 102, while one name of 96 needs 100 and is accepted and one of 97 needs 101
// and is refused. The text limit lies between 99 and 100 characters, counting the name and the
// blank after it.
const RefusalCase refusalCases[] = {
    {"twenty definitions of one name, then one too many", repeated(20, "a help"), "b help",
     "\r\n?Too many macros", "\r\n B = "},
    {"twenty different names, then one too many",
     {"a x", "b x", "c x", "d x", "e x", "f x", "g x", "h x", "i x", "j x",
      "k x", "l x", "m x", "n x", "o x", "p x", "q x", "r x", "s x", "t x"},
     "u x",
     "\r\n?Too many macros",
     "\r\n U = "},
    {"a name of 97 characters does not fit the table",
     {},
     std::string(97, 'n'),
     "\r\n?No room in table for macro",
     std::string(97, 'N')},
    {"a redefinition takes table room as well", repeated(2, std::string(30, 'n') + " x"),
     std::string(30, 'n') + " y", "\r\n?No room in table for macro", " = y"},
    {"a text of 100 characters",
     {},
     "x " + std::string(98, 'b'),
     "\r\n?Macro definition too long",
     "\r\n X = "},
    {"a text beginning with a blank has no name",
     {},
     " help",
     "\r\n?Missing macro name",
     " = help"},
};

TEST(Macros, DefineRefusesWhatDoesNotFitAndSaysSo) {
    for (const RefusalCase& c : refusalCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        std::string keys;
        for (const std::string& line : c.before) keys += "define " + line + "\r";
        keys += "define " + c.refused + "\rshow macros\r";
        const std::string shown = f.run(keys);
        const std::string refusal = prompt + "define " + c.refused + "\r" + c.message;
        // The next prompt is part of the search, so the refusal must be the only message printed
        // for that line.
        EXPECT_NE(shown.find(refusal + prompt + "show macros\r"), std::string::npos) << shown;
        // Cut at the last SHOW MACROS, because the refused text also stands in the echo of its own
        // DEFINE line further up.
        const std::string listing = shown.substr(shown.rfind(prompt + "show macros\r"));
        EXPECT_EQ(listing.find(c.absent), std::string::npos) << listing;
    }
}

TEST(Macros, TheLimitsThemselvesAreAccepted) {
    {
        SCOPED_TRACE("a 96-character name just fits the table");
        ProgramFixture f;
        const std::string name(96, 'n');
        const std::string shown = f.run("define " + name + "\rdo " + name + "\rshow macros\r");
        EXPECT_NE(shown.find("\r\n " + std::string(96, 'N') + " = \r\n"), std::string::npos)
            << shown;
        // The macro has an empty body; running it must not leave a level open.
        EXPECT_EQ(f.program.takeStack().takeLevel(), 0);
    }
    {
        SCOPED_TRACE("a 99-character text is taken whole");
        ProgramFixture f;
        // "t ", with its blank, and 97 letters make 99 characters, one fewer than the text refused
        // above.
        const std::string shown = f.run("define t " + std::string(97, 'b') + "\rshow macros\r");
        EXPECT_NE(shown.find("\r\n T = " + std::string(97, 'b') + "\r\n"), std::string::npos)
            << shown;
    }
}

TEST(Macros, DoIbmRunsItsFiveLines) {
    // Each line of the body is echoed after a prompt with TAKE-ECHO on,
    // whatever SET makes of it.
    ProgramFixture f;
    // Without this the lines of a macro run unseen, and there would be nothing to search for.
    f.program.settings().takeEcho = 1;
    const std::string shown = f.run("do i\r");
    std::size_t at = shown.find(prompt + "do i\r");
    ASSERT_NE(at, std::string::npos);
    for (const std::string_view line :
         {"set timer on\r", "set parity mark\r", "set local-echo on\r", "set handshake xon\r",
          "set flow none\r"}) {
        SCOPED_TRACE(line);
        // Each search starts at the line found before, so the five lines must appear in the order
        // of the body.
        at = shown.find(prompt + std::string(line), at);
        ASSERT_NE(at, std::string::npos) << shown;
    }
    EXPECT_EQ(f.program.takeStack().takeLevel(), 0);
}

TEST(Macros, DoFromACommandFileRunsBeforeTheFileGoesOn) {
    struct Case {
        std::string_view name;
        std::string file, shown;
    };
    const std::string noRoom = "\r\n?No room in take stack to expand macro";
    // Lines read from the file are not echoed, so "shown" holds nothing but their output. The
    // second case makes eight calls that each nest two deep: if finished levels were not given
    // back, the file would run out of room before its end. In the third, the refusal ends the
    // macro but not the file, so HELP still runs and the next "do m" fails in the same way.
    const Case cases[] = {
        {"a macro", "define a help x\rdo a\rhelp\r", notConfirmed + list},
        {"a macro that calls another on its last line, line after line",
         "define h help\rdefine m do h\r" + times(8, "do m\r"), times(8, list)},
        {"a macro that runs itself: the file goes on", "define m do m\rdo m\rhelp\rdo m\r",
         noRoom + list + noRoom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.driveA.write("cmd.tak", c.file);
        EXPECT_EQ(f.run("take cmd.tak\r"), prompt + "take cmd.tak\r" + c.shown + prompt);
        EXPECT_EQ(f.program.takeStack().takeLevel(), 0);
    }
}

TEST(MacroTable, RefusesABodyTheStoreCannotHold) {
    // DEFINE's texts are too short to fill the store; longer bodies can.
    MacroTable table;
    const std::string body(100, 'b');
    // Each body takes its length plus one byte: 19 * 101 = 1919. The built-in macro's body is not
    // counted against the store.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(table.define("A", body), MacroTable::Stored::stored);
    EXPECT_EQ(table.storeFree(), macroBodyStoreSize - 19 * 101);
    EXPECT_EQ(table.define("A", body), MacroTable::Stored::noRoomForBody);
    // A length of 256 would read as 0 if it were cut to one byte, and the body would then seem to
    // fit.
    EXPECT_EQ(table.define("A", std::string(256, 'b')), MacroTable::Stored::noRoomForBody);
    // The two refused calls must change nothing: neither the count nor the room for names, of
    // which each one-letter name has taken 5.
    EXPECT_EQ(table.userMacroCount(), 19);
    EXPECT_EQ(table.tableFree(), initialTableFree - 19 * 5);
    // This uses up the store to the last byte: 1919 and 81 make 2000.
    EXPECT_EQ(table.define("A", std::string(80, 'c')),
              MacroTable::Stored::stored);  // 81 bytes fit exactly
    EXPECT_EQ(table.storeFree(), 0u);
    EXPECT_EQ(table.body(table.names()[0].value), std::string(80, 'c'));
}

TEST(MacroTable, OldBodiesStayWhereTheyWere) {
    // A redefinition points the name at a new body; the old one is kept.
    MacroTable table;
    ASSERT_EQ(table.define("B", "one,two"), MacroTable::Stored::stored);
    ASSERT_EQ(table.define("A", "x"), MacroTable::Stored::stored);
    ASSERT_EQ(table.define("B", "three"), MacroTable::Stored::stored);
    ASSERT_EQ(table.names().size(), 3u);
    EXPECT_EQ(table.names()[0].name, "A");
    EXPECT_EQ(table.names()[1].name, "B");
    // Bodies are numbered in the order they were defined, with the built-in one as 0: "one,two" is
    // 1, "x" is 2 and "three" is 3. The names are kept sorted, so a position in names() says
    // nothing about the number of the body.
    EXPECT_EQ(table.names()[1].value, 3);
    EXPECT_EQ(table.body(1), "one\rtwo");
    EXPECT_EQ(table.body(3), "three");
    EXPECT_EQ(table.names()[2].name, ibmMacroName);
    EXPECT_EQ(table.body(0), ibmMacroBody);
    EXPECT_TRUE(parser::sortedForLookup(table.names()));
}

}  // namespace
}  // namespace core
