#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "core/command_table.h"
#include "support/parser_fixture.h"

namespace parser {
namespace {

struct EditCase {
    std::string_view name;
    std::string_view keys;
    std::string_view line;   // the text the line holds when parsing ends
    std::string_view shown;  // the console after the prompt
};

// The whole line read as one text field, so the edits are seen as they leave it.
const EditCase editCases[] = {
    {"backspace past the start rings and redraws the prompt", "set\b\b\b\bexit\r", "exit\r",
     "set\b \b\b \b\b \b\b \b\x07\rP>exit\r"},
    {"delete removes like backspace", "ab\x7f\r", "a\r", "ab\b \b\r"},
    {"control-W removes the last word", "send foo.txt bar\x17\r", "send foo.txt \r",
     "send foo.txt bar \b \b\b\b\b\r"},
    {"control-W takes trailing blanks with the word", "send foo.txt   \x17\r", "send \r",
     "send foo.txt    \b \b\b\b\b\b\b\b\b\b\b\b\r"},
    {"control-W on an empty line rings", "\x17x\r", "x\r", " \b \b\x07x\r"},
    {"control-U erases the line", "abc\x15ok\r", "ok\r", "abc \rP>ok\r"},
    {"a tab is echoed as a tab and stored as a blank", "a\tb\r", "a b\r", "a\tb\r"},
    {"other control characters echo as a blank", "a\x01z\r", "a\x01z\r", "a z\r"},
    {"bit 7 is dropped at the keyboard", "\xc1\r", "A\r", "A\r"},
    {"an empty line gives a fresh prompt", "\rok\r", "ok\r", "\r\r\nP>ok\r"},
};

TEST(CommandLine, EditingKeysChangeTheLineAndTheScreen) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        std::array<std::uint8_t, lineCapacity> text{};
        (void)f.parseLine(c.keys, [&] { return f.comnd.text(text, "").has_value(); });
        EXPECT_EQ(f.line.text(), c.line);
        EXPECT_EQ(f.shown(), c.shown);
    }
}

TEST(CommandLine, BackspaceOverATabMovesOneColumn) {
    testing_support::ParserFixture f;
    std::array<std::uint8_t, lineCapacity> text{};
    (void)f.parseLine("a\t\b", [&] { return f.comnd.text(text, "").has_value(); });
    // "P>a" then the tab to column 8; the backspace goes back to column 7 only.
    EXPECT_EQ(f.platform.screen().cursor().column, 7);
}

TEST(CommandLine, FormFeedClearsTheScreenAndEndsTheLine) {
    testing_support::ParserFixture f;
    const auto command = f.parseLine("help\x0c", [&] { return f.comnd.keyword(core::commandTable); });
    EXPECT_EQ(command, core::value(core::Command::help));
    EXPECT_EQ(f.platform.screen().rowText(1), "");
    EXPECT_EQ(f.platform.screen().cursor(), (platform::Position{0, 0}));
}

TEST(CommandLine, AFullLineRefusesMoreCharactersButTakesTheReturn) {
    testing_support::ParserFixture f;
    std::array<std::uint8_t, lineCapacity> text{};
    const auto stored = f.parseLine(std::string(140, 'x') + "\r", [&] { return f.comnd.text(text, ""); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, lineCapacity - 1);
    EXPECT_EQ(f.line.text(), std::string(lineCapacity - 1, 'x') + "\r");
    EXPECT_EQ(f.host.bells(), 140 - static_cast<int>(lineCapacity - 1));
}

// Parses "take" and a text field from `keys`; what the text field stored,
// nullopt when the parse failed.
std::optional<std::string> parseTakeText(testing_support::ParserFixture& f, std::string_view keys) {
    std::array<std::uint8_t, lineCapacity> text{};
    const auto stored = f.parseLine(keys, [&]() -> std::optional<std::size_t> {
        if (!f.comnd.keyword(core::commandTable)) return std::nullopt;
        return f.comnd.text(text, " HELP");
    });
    if (!stored) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.data()), *stored);
}

// A "?" read as text and an ESC after a whole keyword stay in the line, so
// on a line with one place left they are refused like any other character:
// that place is kept for the Return (which used to land past the buffer).
TEST(CommandLine, QuestionAndEscapeLeaveTheLastPlaceToTheReturn) {
    struct Case {
        std::string_view name;
        std::string keys;
        std::string line;
        std::string text;  // what the text field after the keyword stored
    };
    const Case cases[] = {
        {"a question as text", "take " + std::string(121, 'x') + "??\r",
         "take " + std::string(121, 'x') + "?\r", std::string(121, 'x') + "?"},
        {"an escape after the keyword", std::string(123, ' ') + "take\x1b\r",
         std::string(123, ' ') + "take\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        const auto stored = parseTakeText(f, c.keys);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, c.text);
        EXPECT_EQ(f.line.text(), c.line);
        EXPECT_EQ(f.host.bells(), 1);
    }
}

TEST(CommandLine, ExtendedKeysAndNulsAreDropped) {
    testing_support::ParserFixture f;
    f.host.typeText("a");
    f.host.typeKey(platform::KeyEvent{0, 0x48, 0});  // cursor up
    f.host.typeText(std::string_view("\0b\r", 3));
    std::array<std::uint8_t, lineCapacity> text{};
    (void)f.parseLine("", [&] { return f.comnd.text(text, "").has_value(); });
    EXPECT_EQ(f.line.text(), "ab\r");
}

TEST(CommandLine, EndOfInputFailsTheParse) {
    testing_support::ParserFixture f;
    const auto command = f.parseLine("hel", [&] { return f.comnd.keyword(core::commandTable); });
    EXPECT_FALSE(command);
    EXPECT_TRUE(f.line.aborted());
    EXPECT_FALSE(f.controlCSeen);
}

struct FieldCase {
    std::string_view name;
    std::string_view keys;
    std::string_view text;   // what the text field stored after the keyword
    std::string_view shown;
};

const FieldCase textCases[] = {
    {"question first shows the help", "take ?x\r", "x", "take ? HELP\r\nP>take x\r"},
    {"a later question is text", "take what?\r", "what?", "take what?\r"},
    {"two blanks leave one in the text", "take  a b \r", " a b ", "take  a b \r"},
    {"escape rings and is removed", "take ab\x1b\x63\r", "abc", "take ab \b \b\x07\x63\r"},
};

TEST(Text, KeepsBlanksAndQuestionMarks) {
    for (const FieldCase& c : textCases) {
        SCOPED_TRACE(c.name);
        testing_support::ParserFixture f;
        const auto stored = parseTakeText(f, c.keys);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, c.text);
        EXPECT_EQ(f.shown(), c.shown);
    }
}

TEST(Confirm, AnswersEndOfLineHelpAndStrayText) {
    struct Case {
        std::string_view keys;
        bool confirmed;
        std::string_view shown;
    };
    const Case cases[] = {
        {"exit\r", true, "exit\r"},
        {"exit now\r", false, "exit now\r"},
        {"exit?\r", true, "exit? Confirm with carriage return\r\nP>exit\r"},
        {"exit\x1b\r", true, "exit \b \b \r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        testing_support::ParserFixture f;
        const bool confirmed = f.parseLine(c.keys, [&] { return f.comnd.keyword(core::commandTable) && f.comnd.confirm(); });
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(f.shown(), c.shown);
    }
}

}  // namespace
}  // namespace parser
