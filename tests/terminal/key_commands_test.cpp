// SET KEY, SHOW KEY and keyDefine: the tables and their limits, what the
// commands print, and what a defined key sends in CONNECT.
#include <gtest/gtest.h>

#include "platform/memory_host.h"
#include "support/program_fixture.h"
#include "terminal/key_definitions.h"
#include "terminal/session_fixture.h"

namespace terminal {
namespace {

using platform::KeyEvent;
using testing_support::ProgramFixture;

// The line break before the prompt belongs to the string, so expected texts are joined without
// adding one. A Return echoed just before it therefore shows as CR CR LF.
const std::string prompt = "\r\nTolvex-MS>";
const std::string definitionPrompt = "\r\nDefinition string: ";

// The length goes along with the pointer, so a 00h inside a definition does not end the text.
std::string asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Only a view: the text must outlive its use. A temporary string passed to define lives until that
// call has returned.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The platform keeps to the host given at its construction, so the host must stay declared before
// it. No program runs here; keyDefine is called directly.
struct DefineFixture {
    platform::MemoryHost host;
    platform::Platform platform{host, {}};
    KeyDefinitions keys;
    void define(KeyCode key, std::string_view text) {
        keyDefine(platform, keys, key, bytesOf(text));
    }
    // "(none)" keeps a key without a definition apart from one defined as the empty string, which
    // gives "".
    [[nodiscard]] std::string definition(KeyCode key) const {
        const auto d = keys.definition(key);
        return d ? asText(*d) : "(none)";
    }
};

// The stored side is a std::string because several results contain 00h, which a plain literal
// would cut off.
struct EscapeCase {
    std::string_view text;
    std::string stored;
};

// Up to three octal digits follow a backslash: in \1234 the 123 is 83, the "S", and the 4 stays
// text. \777 is 511, which leaves 255, and \400 is 256, which leaves 0. With no digit the value is
// 0 and the next character is handled by itself, so \q stores 00h and "q".
const EscapeCase escapeCases[] = {
    {"\\033OP", "\x1bOP"},
    {"\\1x", "\x01x"},
    {"a\\", std::string("a\0", 2)},
    {"\\q", std::string("\0q", 2)},
    {"\\1234", "S4"},   // three digits at most
    {"\\777", "\xff"},  // modulo 256
    {"\\400", std::string(1, '\0')},
    {"\\\\", std::string(2, '\0')},  // a backslash is only ever \134
    {"\\134", "\\"},
    {"", ""},
};

TEST(KeyDefine, TranslatesBackslashEscapes) {
    for (const EscapeCase& c : escapeCases) {
        SCOPED_TRACE(c.text);
        DefineFixture f;
        f.define(0x3B, c.text);
        EXPECT_EQ(f.definition(0x3B), c.stored);
        // The cost is counted after translation, plus one byte: \033OP is six characters typed but
        // three stored, so it uses four places.
        EXPECT_EQ(f.keys.freeCount, static_cast<int>(definitionBufferSize - c.stored.size() - 1));
    }
}

TEST(KeyDefine, ANewDefinitionReplacesTheOldOneWhoseBytesStayUsed) {
    DefineFixture f;
    f.define(0x3B, "abc");
    f.define(0x3C, "x");
    f.define(0x3B, "de");
    EXPECT_EQ(f.definition(0x3B), "de");
    EXPECT_EQ(f.definition(0x3C), "x");
    EXPECT_EQ(f.definition(0x3D), "(none)");
    EXPECT_EQ(f.keys.keyCount, 2);
    // "abc", "x" and "de" cost 4, 2 and 3 bytes. The 4 of the replaced "abc" are not given back,
    // which leaves 391.
    EXPECT_EQ(f.keys.freeCount, 400 - 4 - 2 - 3);
}

TEST(KeyDefine, TheBufferMustHoldMoreThanTheText) {
    DefineFixture f;
    // 255 characters and their extra byte take 256 of the 400 places, leaving 144.
    f.define(1, std::string(255, 'a'));
    ASSERT_EQ(f.keys.freeCount, 144);
    f.define(2, std::string(144, 'b'));  // 144 bytes need 145 places
    EXPECT_EQ(f.host.consoleText(), "\r\n?No room in definition buffer, definition ignored\r\n");
    EXPECT_EQ(f.keys.freeCount, 144);
    EXPECT_EQ(f.definition(2), "(none)");
    // 143 bytes need 144 places, exactly what is left, so this one fits and brings the count to 0.
    // The refused attempt before it used nothing.
    f.define(2, std::string(143, 'b'));
    EXPECT_EQ(f.keys.freeCount, 0);
    EXPECT_EQ(f.definition(2), std::string(143, 'b'));
}

TEST(KeyDefine, TwoHundredKeysAtMost) {
    DefineFixture f;
    // Empty definitions cost one byte each, so the table of 200 fills while half the buffer is
    // still free. The refusal that follows can then only come from the table.
    for (KeyCode k = 0; k < keyTableSize; ++k) f.define(k, "");
    EXPECT_EQ(f.host.consoleText(), "");
    f.define(500, "z");
    EXPECT_EQ(f.host.consoleText(), "\r\n?No room in scan table, definition ignored\r\n");
    EXPECT_EQ(f.keys.keyCount, keyTableSize);
    EXPECT_EQ(f.keys.freeCount, 400 - 200 - 2);  // the refused definition's bytes stay used
    EXPECT_EQ(f.definition(500), "(none)");
    f.define(7, "y");  // a key already there can still be given a new definition
    EXPECT_EQ(f.definition(7), "y");
}

// The input is key events rather than text, since SHOW KEY is answered with keys that have a scan
// code and often no character.
struct CommandCase {
    std::string_view name;
    std::vector<KeyEvent> keys;
    std::string shown;
};

// Takes the first vector by value and appends to that copy, so a case can write typed text
// followed by single keys as one expression.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the console shows for one SHOW KEY, with the prompts before and after it. A case that types
// SET KEY first must not add a prompt of its own between the two.
std::string showKey(std::string_view code, std::string_view definition) {
    return prompt + "show key\r\r\nPress key: \r\n  Scan code: " + std::string(code) +
           "\r\n  Definition: " + std::string(definition) + "\r\n" + prompt;
}

// The code shown is the scan code plus 256 times the shift state: Alt-F1 is 8 * 256 + 104 = 2152,
// and Shift-F1 is 2 * 256 + 84 = 596 for either Shift key. SCAN keeps the number modulo 65536, so
// 65595 becomes 59, which is F1. Bytes that do not print are shown in octal, DEL as \177.
const CommandCase commandCases[] = {
    {"F1 defined as ESC O P", keysOf("set key f1\r\\033OP\rshow key\r") + std::vector{f1Key},
     prompt + "set key f1\r" + definitionPrompt + "\\033OP\r" + showKey("59", "\\033OP")},
    {"Backspace is DEL from the start", keysOf("show key\r") + std::vector{backspaceKey},
     showKey("14", "\\177")},
    {"a key without a definition", keysOf("show key\r") + std::vector{KeyEvent{0, 0x3C, 0}},
     showKey("60", "")},
    {"Alt-F1 has its own code",
     keysOf("show key\r") + std::vector{KeyEvent{0, 0x68, platform::shiftAlt}},
     showKey("2152", "")},
    {"either Shift key is 2",
     keysOf("show key\r") + std::vector{KeyEvent{0, 0x54, platform::shiftRight}},
     showKey("596", "")},
    {"a CR LF in a definition shows as a line break, a lone CR in octal",
     keysOf("set key f2\ra\\015\\012b\\015\rshow key\r") + std::vector{KeyEvent{0, 0x3C, 0}},
     prompt + "set key f2\r" + definitionPrompt + "a\\015\\012b\\015\r" +
         showKey("60", "a\r\nb\\015")},
    {"SCAN with blanks in the number",
     keysOf("set key scan 5 9\rx\rshow key\r") + std::vector{f1Key},
     prompt + "set key scan 5 9\r" + definitionPrompt + "x\r" + showKey("59", "x")},
    {"SCAN wraps at 65536", keysOf("set key scan 65595\ry\rshow key\r") + std::vector{f1Key},
     prompt + "set key scan 65595\r" + definitionPrompt + "y\r" + showKey("59", "y")},
    {"SCAN with a letter", keysOf("set key scan 5a\r"),
     prompt + "set key scan 5a\r\r\n?Input must be numeric" + prompt},
    {"SCAN without a number", keysOf("set key scan  \r"),
     prompt + "set key scan  \r\r\n?Null input not allowed" + prompt},
    {"a key name with more on the line", keysOf("set key f1 x\r"),
     prompt + "set key f1 x\r" + prompt},
    {"help for the key name", keysOf("set key ?"),
     prompt +
         "set key ?\r\nKeyname: backspace, f1, ... f10, or \"SCAN\" follwed by decimal scan code" +
         prompt + "set key "},
    {"help for the definition", keysOf("set key f1\r?ab\r"),
     prompt + "set key f1\r" + definitionPrompt + "? Redefinition string for key " +
         definitionPrompt + "ab\r" + prompt},
    {"SHOW KEY with more on the line", keysOf("show key now\r"),
     prompt + "show key now\r\r\n?Not confirmed" + prompt},
};

TEST(KeyCommands, SetKeyAndShowKey) {
    for (const CommandCase& c : commandCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        // The keys are queued before the program runs, so the one meant for SHOW KEY has to stand
        // right after that command's Return.
        for (const KeyEvent& key : c.keys) f.host.typeKey(key);
        EXPECT_EQ(f.run(""), c.shown);
    }
}

TEST(KeyCommands, EachDefinitionUsesItsLengthAndOneByte) {
    std::vector<int> free;
    for (const std::string_view tail : {"", "set key f1,abc", "set key f1,abc,set key f1,abc"}) {
        ProgramFixture f;
        f.run("", tail);
        free.push_back(f.program.terminal().keyDefinitions().freeCount);
    }
    // Backspace's one-byte definition is there from the start and costs 2, which gives 398. Each
    // "abc" then costs 4, and defining F1 a second time costs 4 again although the key is the
    // same.
    EXPECT_EQ(free, (std::vector<int>{398, 394, 390}));
}

TEST(KeyCommands, SetKeyTakesTheDefinitionFromTheNextLineOfACommandFile) {
    ProgramFixture f;
    // The second line of the file answers the definition prompt. \033 takes its three digits and
    // stops, so the "[24~" after it is plain text.
    f.driveA.write("keys.cmd", "set key f10\r\\033[24~\r");
    f.run("", "take keys.cmd");
    const auto d = f.program.terminal().keyDefinitions().definition(0x44);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(asText(*d), "\x1b[24~");
}

TEST(KeyCommands, DefinedKeysSendTheirDefinitionsInTheTerminal) {
    SessionFixture f;
    // 1038 is 4 * 256 + 14: Backspace's scan code with Ctrl. The plain Backspace keeps its
    // start-up definition, so the two keys send different bytes.
    f.type("set key f1\rhello\rset key scan 1038\r\\010\rset local-echo on\rconnect\r");
    f.press(f1Key).press(backspaceKey).press(KeyEvent{0x7F, 0x0E, platform::shiftCtrl});
    // F2 has no definition and goes through the terminal's own key table. The escape command at
    // the end closes CONNECT.
    f.press(KeyEvent{0, 0x3C, 0}).type(escapeThen("c"));
    f.run();
    // F1, Backspace as DEL, Ctrl-Backspace as defined, F2 as it is.
    EXPECT_EQ(f.peer->heard,
              "hello\x7f\x08\x1b"
              "OQ");
    // With local echo each key is shown as it is sent: the BS of Ctrl-Backspace
    // steps back over the "o", and of F2's ESC O Q the Q shows, as after any
    // escape sequence the VT102 does not know.
    EXPECT_EQ(f.program.terminal().terminal().savedScreen().cells.rowText(1).substr(0, 5), "hellQ");
}

}  // namespace
}  // namespace terminal
