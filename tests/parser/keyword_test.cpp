/*
 * Checks how a typed word selects a row of a keyword table, and what the console shows on the way.
 * The keys go through ParserFixture::parseLine, which runs a lambda calling keyword() and passes
 * its optional value back. An empty result covers a refused word, a request for help and Ctrl-C
 * alike, so the tests tell these apart by the console text or by controlCSeen. Two tests parse a
 * second field after the keyword, to show where the first one stops.
 */
#include <gtest/gtest.h>

#include "core/command_table.h"
#include "support/parser_fixture.h"

namespace parser {
namespace {

using core::Command;
using core::value;

struct KeywordCase {
    std::string_view name;
    std::string_view keys;
    // Empty when no row was selected, whatever the reason.
    std::optional<std::uint16_t> selected;
    std::string_view shown;  // the console after the prompt
};

// The top-level table: "c" is CONNECT through its own row, abbreviations are
// unique by the next row, ESC completes, "?" lists.
const KeywordCase keywordCases[] = {
    {"one letter with its own row", "c\r", value(Command::connect), "c\r"},
    {"two letters past the one-letter row", "cl\r", value(Command::close), "cl\r"},
    {"abbreviation", "conn\r", value(Command::connect), "conn\r"},
    {"escape completes a unique abbreviation", "clo\x1b", value(Command::close), "clo \b \bSE "},
    {"ambiguous abbreviation", "lo\r", std::nullopt, "lo\r\r\n?Invalid command\r\nP>"},
    {"escape on an ambiguous abbreviation rings and waits", "lo\x1bg\r", value(Command::log),
     "lo \b \b\x07g\r"},
    {"question on an ambiguous abbreviation lists the candidates", "lo?", std::nullopt,
     "lo? One of the following:\r\n\tLOCAL\tLOG\tLOGOUT\r\nP>lo"},
    {"exact match before a longer keyword", "log\r", value(Command::log), "log\r"},
    {"escape after an exact match writes one blank", "log\x1b", value(Command::log), "log \b \b "},
    {"word longer than any keyword", "logx\r", std::nullopt, "logx\r\r\n?Invalid command\r\nP>"},
    {"sorts before the first row", "a\r", std::nullopt, "a\r\r\n?Invalid command\r\nP>"},
    {"sorts after every row", "z\r", std::nullopt, "z\r\r\n?Invalid command\r\nP>"},
    {"lower case and blanks before the word", "  QuI\r", value(Command::exit), "  QuI\r"},
    {"blank ends the word", "set x\r", value(Command::set), "set x\r"},
    {"question on nothing shows the help text", "?", std::nullopt, "?HELP-TEXT\r\nP>"},
    {"linefeed first", "\n", std::nullopt, "\n\r\nP>"},
    {"formfeed after blanks", " \x0c", std::nullopt, "  \r\n?Invalid command\r\nP>"},
    {"empty field without allowEmpty", " \r", std::nullopt, " \r\r\n?Invalid command or operand\r\nP>"},
    {"escape on nothing rings and waits", "\x1bhelp\r", value(Command::help), " \b \b\x07help\r"},
    {"abbreviation ended by a linefeed is a mismatch", "ex\n", std::nullopt,
     "ex\n\r\n?Invalid command\r\nP>"},
};

TEST(Keyword, SelectsRowsAsTheTableOrderSays) {
    for (const KeywordCase& c : keywordCases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        const auto selected =
            f.parseLine(c.keys, [&] { return f.comnd.keyword(core::commandTable, "HELP-TEXT"); });
        EXPECT_EQ(selected, c.selected);
        // The whole output is compared, control characters included. ESC shows as a blank that is
        // wiped again by backspace, blank, backspace, which gives the " \b \b" before a completion
        // or a bell.
        EXPECT_EQ(f.shown(), c.shown);
    }
}

TEST(Keyword, EscapeCompletionLeavesTheLineReadyForTheNextField) {
    testing_support::ParserFixture f;
    const auto confirmed = f.parseLine("clo\x1b\r", [&] {
        const auto command = f.comnd.keyword(core::commandTable);
        // confirm() runs only after a keyword was found, and it then takes the CR that follows the
        // ESC.
        return command && f.comnd.confirm();
    });
    EXPECT_TRUE(confirmed);
    // The ESC itself is not kept in the line: "SE" and a blank stand in its place, so the next
    // field starts after a separator.
    EXPECT_EQ(f.line.text(), "cloSE \r");
}

TEST(Keyword, ListWithoutHelpTextShowsTheWholeTable) {
    testing_support::ParserFixture f;
    (void)f.parseLine("?", [&] { return f.comnd.keyword(core::showTable); });
    // Without a help text the candidates themselves are listed, each behind a tab, and the prompt
    // returns with an empty line.
    EXPECT_EQ(f.shown(), "? One of the following:\r\n\tKEY\tMACROS\r\nP>");
}

TEST(Keyword, QuestionAfterAUniqueAbbreviationIsForTheNextField) {
    // Both options begin with P, and "par" fits just the first. The word is therefore settled when
    // "?" arrives, and the list shown comes from the second table.
    constexpr parser::Keyword options[] = {{"PARITY", 1}, {"PORT", 2}};
    constexpr parser::Keyword values[] = {{"EVEN", 0}, {"NONE", 2}};
    testing_support::ParserFixture f;
    (void)f.parseLine("par?", [&] {
        if (!f.comnd.keyword(options)) return false;
        // has_value() gives this return the type bool like the one above, which a lambda without a
        // declared return type requires.
        return f.comnd.keyword(values).has_value();
    });
    EXPECT_EQ(f.shown(), "par? One of the following:\r\n\tEVEN\tNONE\r\nP>par");
}

TEST(Keyword, ControlCFailsTheField) {
    testing_support::ParserFixture f;
    const auto selected = f.parseLine("se\x03", [&] { return f.comnd.keyword(core::commandTable); });
    EXPECT_FALSE(selected);
    // The flag tells the caller that the field was broken off, since an unknown word gives an
    // empty result too.
    EXPECT_TRUE(f.controlCSeen);
    // No error message and no new prompt follow the "^C".
    EXPECT_EQ(f.shown(), "se ^C");
}

}  // namespace
}  // namespace parser
