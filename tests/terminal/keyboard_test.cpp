/*
 * Presses single keys on an emulator and checks the bytes that reach the port, and in some tests
 * the screen as well. What a key sends depends on modes the host has set, so the tests first feed
 * the emulator a mode sequence and then press the key; swapping the two would test the previous
 * mode. Tables give the expected bytes for the function and keypad keys, the grey cursor keys and
 * typed characters. The later tests cover Return, the help screen and local echo, where one key
 * press affects what the next one does or what the screen shows.
 */
#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include "terminal/emulator_fixture.h"

namespace terminal {
namespace {

using platform::KeyEvent;

// The inherited constructors let a test choose the flags and the character set, as the local echo
// tests do. The saved screen and the help state live here because keyToHost needs them from one
// key to the next.
struct KeyboardFixture : EmulatorFixture {
    using EmulatorFixture::EmulatorFixture;
    // What the key sent to the port.
    std::string press(KeyEvent key) {
        // Cleared first, so the result holds this key's bytes alone, without earlier keys or
        // anything sent while the host was writing.
        seam.sent.clear();
        keyToHost(emulator, savedScreen, helpShowing, key);
        return seam.sent;
    }
    SavedScreen savedScreen;
    // 1 while the help screen is up. The next key reads it to know that it should only bring the
    // saved screen back.
    std::uint8_t helpShowing = 0;
};

struct KeypadRow {
    std::string_view key;
    std::uint8_t scan;
    // Sent in cursor key mode 0 and 1 with the application keypad, and in
    // numeric keypad mode.
    std::string_view mode0, mode1, numeric;
};

// The keys from F1 to keypad ".": F5-F10 follow the cursor key mode, the
// numeric keypad follows the keypad mode.
constexpr KeypadRow keypadRows[] = {
    {"F1 (PF1)", 0x3B, "\x1bOP", "\x1bOP", "\x1bOP"},     {"F2 (PF2)", 0x3C, "\x1bOQ", "\x1bOQ", "\x1bOQ"},
    {"F3 (PF3)", 0x3D, "\x1bOR", "\x1bOR", "\x1bOR"},     {"F4 (PF4)", 0x3E, "\x1bOS", "\x1bOS", "\x1bOS"},
    {"F5 (up)", 0x3F, "\x1b[A", "\x1bOA", "\x1b[A"},      {"F6 (up)", 0x40, "\x1b[A", "\x1bOA", "\x1b[A"},
    {"F7 (left)", 0x41, "\x1b[D", "\x1bOD", "\x1b[D"},    {"F8 (right)", 0x42, "\x1b[C", "\x1bOC", "\x1b[C"},
    {"F9 (down)", 0x43, "\x1b[B", "\x1bOB", "\x1b[B"},    {"F10 (down)", 0x44, "\x1b[B", "\x1bOB", "\x1b[B"},
    {"Num Lock", 0x45, "\x1bOC", "\x1bOC", "\x1bOC"},     {"Scroll Lock", 0x46, "\x1bOM", "\x1bOM", "\x1bOM"},
    {"keypad 7", 0x47, "\x1bOw", "\x1bOw", "7"},          {"keypad 8", 0x48, "\x1bOx", "\x1bOx", "8"},
    {"keypad 9", 0x49, "\x1bOy", "\x1bOy", "9"},          {"keypad -", 0x4A, "\x1bOm", "\x1bOm", "-"},
    {"keypad 4", 0x4B, "\x1bOt", "\x1bOt", "4"},          {"keypad 5", 0x4C, "\x1bOu", "\x1bOu", "5"},
    {"keypad 6", 0x4D, "\x1bOv", "\x1bOv", "6"},          {"keypad + (comma)", 0x4E, "\x1bOl", "\x1bOl", ","},
    {"keypad 1", 0x4F, "\x1bOq", "\x1bOq", "1"},          {"keypad 2", 0x50, "\x1bOr", "\x1bOr", "2"},
    {"keypad 3", 0x51, "\x1bOs", "\x1bOs", "3"},          {"keypad 0", 0x52, "\x1bOp", "\x1bOp", "0"},
    {"keypad .", 0x53, "\x1bOn", "\x1bOn", "."},
};

// One emulator serves all rows, so modes carry over from row to row and each step has to set those
// it relies on.
TEST(Keyboard, FunctionAndKeypadKeysInEachCursorKeyAndKeypadMode) {
    KeyboardFixture f;
    for (const KeypadRow& row : keypadRows) {
        SCOPED_TRACE(row.key);
        // The character does not matter: keypad 7 with Num Lock on types "7".
        for (const std::uint8_t ch : {std::uint8_t{0}, std::uint8_t{'7'}}) {
            // Application keypad and cursor key mode 0. The next step changes only the cursor key
            // mode and still needs this keypad mode.
            f.host("\x1b=\x1b[?1l");
            EXPECT_EQ(f.press(KeyEvent{ch, row.scan, 0}), row.mode0);
            f.host("\x1b[?1h");
            EXPECT_EQ(f.press(KeyEvent{ch, row.scan, 0}), row.mode1);
            // Cursor key mode 1 is still on from the step before, so it is taken back along with
            // the change to the numeric keypad.
            f.host("\x1b>\x1b[?1l");
            EXPECT_EQ(f.press(KeyEvent{ch, row.scan, 0}), row.numeric);
        }
    }
}

// One key reports a different scan code with Ctrl or Alt held, yet a single pair of expected
// strings serves all three codes.
struct GreyRow {
    std::string_view key;
    std::uint8_t plain, withCtrl, withAlt;
    std::string_view mode0, mode1;
};

// Up arrives as 48h, with Ctrl as 8Dh and with Alt as 98h, and sends ESC [ A or ESC O A for each
// of them. The editing keys have the same text in both columns because the cursor key mode does
// not touch them.
constexpr GreyRow greyRows[] = {
    {"Up", 0x48, 0x8D, 0x98, "\x1b[A", "\x1bOA"},       {"Down", 0x50, 0x91, 0xA0, "\x1b[B", "\x1bOB"},
    {"Right", 0x4D, 0x74, 0x9D, "\x1b[C", "\x1bOC"},    {"Left", 0x4B, 0x73, 0x9B, "\x1b[D", "\x1bOD"},
    {"Home", 0x47, 0x77, 0x97, "\x1b[1~", "\x1b[1~"},   {"Insert", 0x52, 0x92, 0xA2, "\x1b[2~", "\x1b[2~"},
    {"Delete", 0x53, 0x93, 0xA3, "\x1b[3~", "\x1b[3~"}, {"End", 0x4F, 0x75, 0x9F, "\x1b[4~", "\x1b[4~"},
    {"PgUp", 0x49, 0x84, 0x99, "\x1b[5~", "\x1b[5~"},   {"PgDn", 0x51, 0x76, 0xA1, "\x1b[6~", "\x1b[6~"},
};

// The arrows and editing keys of the user's terminal are not the keypad,
// although they share its scan codes: arrows in either cursor key mode,
// the VT220's editing keys, whatever the keypad mode and the shift keys.
TEST(Keyboard, GreyCursorAndEditingKeysInBothCursorKeyModes) {
    KeyboardFixture f;
    for (const GreyRow& row : greyRows) {
        SCOPED_TRACE(row.key);
        // The last field marks a grey key. Without it 48h is keypad 8, which sends ESC O x or "8",
        // and 8Dh sends 00h.
        const KeyEvent variants[] = {
            {0, row.plain, 0, true},
            {0, row.plain, platform::shiftLeft, true},
            {0, row.withCtrl, platform::shiftCtrl, true},
            {0, row.withAlt, platform::shiftAlt, true},
        };
        for (const KeyEvent& key : variants) {
            // Each of the four variants is pressed in both keypad modes and both cursor key modes,
            // sixteen presses a row.
            for (const std::string_view keypadMode : {"\x1b=", "\x1b>"}) {
                f.host(keypadMode);
                f.host("\x1b[?1l");
                EXPECT_EQ(f.press(key), row.mode0);
                f.host("\x1b[?1h");
                EXPECT_EQ(f.press(key), row.mode1);
            }
        }
    }
}

struct KeyCase {
    std::string_view name;
    KeyEvent key;
    std::string_view sent;
};

// The scan code decides for Backspace: character 08h with scan code 0Eh sends DEL, while the same
// 08h from Ctrl-H, scan code 23h, goes out as it is. The lone 00h cases give their length, since a
// plain literal would make them empty.
constexpr KeyCase keyCases[] = {
    {"a letter", {'a', 0x1E, 0}, "a"},
    {"Enter", {'\r', 0x1C, 0}, "\r"},
    {"Backspace sends DEL", {0x08, 0x0E, 0}, "\x7f"},
    {"Backspace with Ctrl sends DEL", {0x7F, 0x0E, platform::shiftCtrl}, "\x7f"},
    {"H without Alt is a letter", {'h', 0x23, 0}, "h"},
    {"Ctrl-H is a control character", {0x08, 0x23, platform::shiftCtrl}, "\x08"},
    {"Alt with another letter sends 00h", {0, 0x1E, platform::shiftAlt}, std::string_view("\0", 1)},
    {"Shift-F1 sends 00h", {0, 0x54, platform::shiftLeft}, std::string_view("\0", 1)},
    {"Ctrl with keypad 8 is no cursor key", {0, 0x8D, platform::shiftCtrl}, std::string_view("\0", 1)},
};

TEST(Keyboard, OtherKeysSendTheirCharacter) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        KeyboardFixture f;
        EXPECT_EQ(f.press(c.key), c.sent);
    }
}

// The key's first field is its code page 437 byte and its last the Unicode character; either may
// be 0.
struct CharacterCase {
    std::string_view name;
    KeyEvent key;
    std::string_view cp437, utf8;  // sent with either character set
};

// The Unicode character wins over the byte: E6h typed as B5h goes out as C2 B5. If only the byte
// is there, its glyph is translated, so 82h becomes E9h and then C3 A9. A character that code page
// 437 lacks sends nothing in that set, unlike a key with no character at all, which sends 00h.
constexpr CharacterCase characterCases[] = {
    {"ASCII", {'a', 0x1E, 0, false, 0}, "a", "a"},
    {"typed as UTF-8", {0x82, 0, 0, false, 0xE9}, "\x82", "\xc3\xa9"},
    {"box drawing", {0xC9, 0, 0, false, 0x2554}, "\xc9", "\xe2\x95\x94"},
    {"the character typed, not its look-alike", {0xE6, 0, 0, false, 0xB5}, "\xe6", "\xc2\xb5"},
    {"a code page 437 byte alone is its glyph", {0x82, 0, 0, false, 0}, "\x82", "\xc3\xa9"},
    {"beyond code page 437", {0, 0, 0, false, 0x20AC}, "", "\xe2\x82\xac"},
    {"four UTF-8 bytes", {0, 0, 0, false, 0x1F600}, "", "\xf0\x9f\x98\x80"},
    {"a key without a character", {0, 0x1E, platform::shiftAlt, false, 0}, std::string_view("\0", 1),
     std::string_view("\0", 1)},
};

TEST(Keyboard, CharactersBeyondAsciiGoAsUtf8OnlyWithThatCharacterSet) {
    for (const CharacterCase& c : characterCases) {
        SCOPED_TRACE(c.name);
        KeyboardFixture f;
        EXPECT_EQ(f.press(c.key), c.cp437);
        // Changes the emulator's own settings in place, so the same key is pressed again with
        // nothing else different.
        f.emulator.terminal().characterSet = settings::characterSetUtf8;
        EXPECT_EQ(f.press(c.key), c.utf8);
    }
}

TEST(Keyboard, ReturnSendsCrLfOnlyInNewlineMode) {
    KeyboardFixture f;
    const KeyEvent enter{'\r', 0x1C, 0, false, 0};
    EXPECT_EQ(f.press(enter), "\r");
    // Mode 20 is the newline mode. It adds the LF to Return until the host resets it, which the
    // last check covers.
    f.host("\x1b[20h");
    EXPECT_EQ(f.press(enter), "\r\n");
    f.host("\x1b[20l");
    EXPECT_EQ(f.press(enter), "\r");
}

TEST(Keyboard, AltHShowsHelpAndTheNextKeyOnlyTakesItAway) {
    KeyboardFixture f;
    f.host("host\x1b[3;4H");
    // A copy, not a reference: the help screen is about to overwrite the live one.
    const platform::ScreenBuffer hostScreen = f.platform.screen();
    EXPECT_EQ(f.press(KeyEvent{0, 0x23, platform::shiftAlt}), "");
    EXPECT_EQ(f.helpShowing, 1);
    EXPECT_EQ(f.row(0), std::string(21, ' ') + "ZELK VT102 Emulator HELP Screen");
    // The key that removes the help is used up and sends nothing. The same "x" pressed again below
    // does reach the port.
    EXPECT_EQ(f.press(KeyEvent{'x', 0x2D, 0}), "");
    EXPECT_EQ(f.helpShowing, 0);
    EXPECT_EQ(f.platform.screen(), hostScreen);
    EXPECT_EQ(f.cursor(), (platform::Position{2, 3}));
    EXPECT_EQ(f.press(KeyEvent{'x', 0x2D, 0}), "x");
}

TEST(Keyboard, KeysAreEchoedWithLocalEcho) {
    KeyboardFixture f(flagAlwaysSet | flagModeLineOff | flagLocalEcho);
    EXPECT_EQ(f.press(KeyEvent{'a', 0x1E, 0}), "a");
    EXPECT_EQ(f.press(KeyEvent{0, 0x3F, 0}), "\x1b[A");  // F5: echoed as a cursor move
    EXPECT_EQ(f.row(0), "a");
    // The cursor is already in the top row, so the echoed move up changes nothing. An echo that
    // treated ESC [ A as text would have left more than the "a" in the row.
    EXPECT_EQ(f.cursor(), (platform::Position{0, 1}));
}

TEST(Keyboard, ACharacterSentAsUtf8IsEchoedAsOne) {
    KeyboardFixture f(flagAlwaysSet | flagModeLineOff | flagLocalEcho, settings::characterSetUtf8);
    EXPECT_EQ(f.press(KeyEvent{0x82, 0, 0, false, 0xE9}), "\xc3\xa9");
    // Two bytes are sent, but the echo passes through the same decoding as host text, so they fill
    // one cell and move the cursor one column.
    EXPECT_EQ(f.row(0), "\x82");
    EXPECT_EQ(f.cursor(), (platform::Position{0, 1}));
}

}  // namespace
}  // namespace terminal
