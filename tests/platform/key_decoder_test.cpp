/*
 * Checks how a terminal's byte stream becomes PC key events with scan codes, characters and shift
 * flags. Bytes go one at a time into a KeyDecoder, which holds back an unfinished escape or UTF-8
 * sequence until more bytes settle it or flush() gives it up. Most tests are tables of bytes and
 * expected keys, run through runCases, which also demands that nothing stays held; sequences left
 * open have their own table for flush(). The last test covers streamKey, which turns each byte
 * into a key by itself, without any state.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/key_event_print.h"

namespace platform {
namespace {

using namespace std::string_view_literals;
using Keys = std::vector<KeyEvent>;

constexpr std::uint8_t shift = shiftLeft;
constexpr std::uint8_t ctrl = shiftCtrl;
constexpr std::uint8_t alt = shiftAlt;

// The scan code comes first here because it is what most keys are told by, whereas KeyEvent itself
// starts with the character.
constexpr KeyEvent key(std::uint8_t scan, std::uint8_t ch = 0, std::uint8_t flags = 0) {
    return KeyEvent{ch, scan, flags};
}

// A separate cursor or editing key: no character, the keypad key's scan code.
constexpr KeyEvent grey(std::uint8_t scan, std::uint8_t flags = 0) {
    return KeyEvent{0, scan, flags, true};
}

// A byte may yield no key, while a sequence is open, or several, when it shows that the bytes held
// before it were keys of their own. The results are joined in order, so a case does not say which
// byte produced which key.
Keys feedAll(KeyDecoder& d, std::string_view bytes) {
    Keys keys;
    for (const char c : bytes)
        for (const KeyEvent k : d.feed(static_cast<std::uint8_t>(c))) keys.push_back(k);
    return keys;
}

struct DecoderCase {
    std::string_view name;
    std::string_view bytes;
    Keys expected;
};

void runCases(const std::vector<DecoderCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case keeps a sequence left open by one from swallowing the start
        // of the next.
        KeyDecoder d;
        EXPECT_EQ(feedAll(d, c.bytes), c.expected);
        EXPECT_FALSE(d.hasPartial());
    }
}

TEST(KeyDecoder, AsciiAndControlCharactersAreUsLayoutKeys) {
    // Enter, Tab and Backspace share their bytes with Ctrl-M, Ctrl-I and Ctrl-H, and are taken as
    // the named keys, without the Ctrl flag. Line feed is not Enter but Ctrl-J. The NUL needs the
    // sv suffix, since a string_view made from a plain literal would end before it and feed
    // nothing.
    runCases({
        {"letter", "a", {key(0x1E, 'a')}},
        {"capital has Shift", "Z", {key(0x2C, 'Z', shift)}},
        {"digit", "1", {key(0x02, '1')}},
        {"shifted digit", "!", {key(0x02, '!', shift)}},
        {"space", " ", {key(0x39, ' ')}},
        {"punctuation", "/?", {key(0x35, '/'), key(0x35, '?', shift)}},
        {"Enter", "\r", {key(0x1C, 0x0D)}},
        {"Tab", "\t", {key(0x0F, 0x09)}},
        {"Backspace as DEL", "\x7f", {key(0x0E, 0x08)}},
        {"Backspace as BS", "\b", {key(0x0E, 0x08)}},
        {"Ctrl-C arrives as a key", "\x03", {key(0x2E, 0x03, ctrl)}},
        {"Ctrl-J", "\n", {key(0x24, 0x0A, ctrl)}},
        {"Ctrl-@", "\0"sv, {key(0x03, 0x00, ctrl)}},
        {"Ctrl-]", "\x1d", {key(0x1B, 0x1D, ctrl)}},
    });
}

TEST(KeyDecoder, FunctionKeysInEveryEncoding) {
    // The VT220 numbers skip 16 and 22 while the scan codes run on, so one fixed offset cannot
    // serve: 15 is F5 (3Fh), 17 is F6 (40h) and 21 is F10 (44h). F11 and F12 then jump to 85h and
    // 86h. In the Linux console form a letter follows the second '[', and it must be consumed even
    // when unknown, or ESC [ [ Z would type a Z.
    runCases({
        {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key(0x3B), key(0x3C), key(0x3D), key(0x3E)}},
        {"CSI F1-F4", "\x1b[P\x1b[S", {key(0x3B), key(0x3E)}},
        {"VT220 F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {key(0x3B), key(0x3C), key(0x3D), key(0x3E), key(0x3F)}},
        {"VT220 F6-F10 after the gap", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {key(0x40), key(0x41), key(0x42), key(0x43), key(0x44)}},
        {"the gaps are no keys", "\x1b[16~\x1b[22~", {}},
        {"F11 F12", "\x1b[23~\x1b[24~", {key(0x85), key(0x86)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {key(0x3B), key(0x3C), key(0x3D), key(0x3E), key(0x3F)}},
        {"Linux console, unknown", "\x1b[[Z", {}},
    });
}

// The terminal's arrows and editing keys have the BIOS scan codes of the
// keypad keys, marked grey so that the terminal session can tell them apart.
TEST(KeyDecoder, CursorKeysAreGreyKeysWithTheKeypadScanCodesInBothModes) {
    runCases({
        {"normal mode arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {grey(0x48), grey(0x50), grey(0x4D), grey(0x4B)}},
        {"application mode arrows",
         "\x1bOA\x1bOB\x1bOC\x1bOD",
         {grey(0x48), grey(0x50), grey(0x4D), grey(0x4B)}},
        {"Home End, both modes",
         "\x1b[H\x1b[F\x1bOH\x1bOF",
         {grey(0x47), grey(0x4F), grey(0x47), grey(0x4F)}},
        {"VT220 editing keys",
         "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
         {grey(0x47), grey(0x52), grey(0x53), grey(0x4F), grey(0x49), grey(0x51)}},
        {"rxvt Home End", "\x1b[7~\x1b[8~", {grey(0x47), grey(0x4F)}},
        {"keypad 5 without Num Lock is no grey key", "\x1b[E\x1bOE", {key(0x4C), key(0x4C)}},
    });
}

TEST(KeyDecoder, ApplicationKeypadIsTheNumericKeypadWithNumLock) {
    // The final letter is the keypad character plus 40h: 'p' (70h) is '0', 'j' (6Ah) is '*' and
    // 'M' (4Dh) is the carriage return. 'l' (6Ch) would be a comma, which the PC keypad lacks, and
    // is expected as '+'.
    runCases({
        {"digits", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
         {key(0x52, '0'), key(0x4F, '1'), key(0x50, '2'), key(0x51, '3'), key(0x4B, '4'),
          key(0x4C, '5'), key(0x4D, '6'), key(0x47, '7'), key(0x48, '8'), key(0x49, '9')}},
        {"operators", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo",
         {key(0x37, '*'), key(0x4E, '+'), key(0x4E, '+'), key(0x4A, '-'), key(0x53, '.'),
          key(0x35, '/')}},
        {"Enter", "\x1bOM", {key(0x1C, '\r')}},
        {"keypad '=' has no PC key", "\x1bOX", {}},
    });
}

TEST(KeyDecoder, ModifiersGiveShiftFlagsAndThePcScanCodes) {
    // The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8, so 6 is Ctrl
    // with Shift and 9 is Meta. Shift leaves an arrow's scan code alone, but Ctrl and Alt replace
    // it, and function keys move for all three: Alt-F10 is 71h. rxvt sends no parameter and marks
    // the modifier by the final character, '$' or '^', or by a small letter.
    runCases({
        {"Shift-Up", "\x1b[1;2A", {grey(0x48, shift)}},
        {"Ctrl-Up", "\x1b[1;5A", {grey(0x8D, ctrl)}},
        {"Alt-Left", "\x1b[1;3D", {grey(0x9B, alt)}},
        {"Ctrl-Right", "\x1b[1;5C", {grey(0x74, ctrl)}},
        {"Shift-F1", "\x1b[1;2P", {key(0x54, 0, shift)}},
        {"Ctrl-F1 in SS3 form", "\x1bO5P", {key(0x5E, 0, ctrl)}},
        {"Alt-F10", "\x1b[21;3~", {key(0x71, 0, alt)}},
        {"Ctrl-Shift-PgUp", "\x1b[5;6~", {grey(0x84, ctrl | shift)}},
        {"Meta counts as Alt", "\x1b[1;9B", {grey(0xA0, alt)}},
        {"Shift-Tab", "\x1b[Z", {key(0x0F, 0, shift)}},
        {"rxvt Shift-Del", "\x1b[3$", {grey(0x53, shift)}},
        {"rxvt Ctrl-F1", "\x1b[11^", {key(0x5E, 0, ctrl)}},
        {"rxvt Shift-Right", "\x1b[c", {grey(0x4D, shift)}},
        {"rxvt Ctrl-Up", "\x1bOa", {grey(0x8D, ctrl)}},
    });
}

TEST(KeyDecoder, EscapeOrMetaBeforeAKeyIsAlt) {
    // Alt keys carry no character, only the scan code and flags. A byte from 80h up can be a
    // character with the top bit set: F8h less 80h is 'x'. E1h could also begin a UTF-8 character,
    // so it is held until 'x' shows that it does not; it then becomes Alt-a, and the 'x' is
    // decoded normally. The literals are split where a following letter or digit would otherwise
    // be read as part of the hex escape.
    runCases({
        {"Alt-a", "\x1b" "a", {key(0x1E, 0, alt)}},
        {"Alt-H", "\x1bh", {key(0x23, 0, alt)}},
        {"Alt-Shift-a", "\x1b" "A", {key(0x1E, 0, alt | shift)}},
        {"Alt-1 and Alt-=", "\x1b" "1\x1b=", {key(0x78, 0, alt), key(0x83, 0, alt)}},
        {"Alt-Backspace", "\x1b\x7f", {key(0x0E, 0, alt)}},
        {"Esc twice, then a key", "\x1b\x1b[A", {key(0x01, 0x1B), grey(0x48)}},
        {"meta byte", "\xf8", {key(0x2D, 0, alt)}},  // 'x' | 80h
        {"meta byte that starts UTF-8, then no continuation", "\xe1x",
         {key(0x1E, 0, alt), key(0x2D, 'x')}},
        {"Esc before a meta byte, then a lone continuation byte", "\x1b\xf8\x81",
         {key(0x01, 0x1B), key(0x2D, 0, alt), key(0x1E, 0, ctrl | alt)}},
    });
}

// A character typed as UTF-8 keeps what it was beside its code page 437 byte.
constexpr KeyEvent typed(char32_t unicode, std::uint8_t cp437 = 0) {
    return KeyEvent{cp437, 0, 0, false, unicode};
}

TEST(KeyDecoder, Utf8IsTheCodePage437CharacterAndTheCharacterTyped) {
    // A character outside the code page still gives a key, with byte 0 and its Unicode value. Mu
    // and the micro sign share byte E6h and differ only in that value. The last two cases are
    // invalid encodings, '/' spread over three bytes and the surrogate D800h: they give no key,
    // and the 'a' after them shows that decoding goes on.
    runCases({
        {"e acute", "\u00e9", {typed(0xE9, 0x82)}},
        {"box drawing", "\u2502\u2554", {typed(0x2502, 0xB3), typed(0x2554, 0xC9)}},
        {"Greek mu", "\u03bc", {typed(0x3BC, 0xE6)}},
        {"micro sign, a look-alike", "\u00b5", {typed(0xB5, 0xE6)}},
        {"euro sign is not in the code page", "\u20ac" "a", {typed(0x20AC), key(0x1E, 'a')}},
        {"four bytes", "\U0001F600" "a", {typed(0x1F600), key(0x1E, 'a')}},
        {"overlong slash", "\xe0\x80\xaf" "a", {key(0x1E, 'a')}},
        {"surrogate", "\xed\xa0\x80" "a", {key(0x1E, 'a')}},
    });
}

TEST(KeyDecoder, UnknownBrokenAndOverlongSequencesAreDroppedWithoutStalling) {
    // Far more digits than the decoder holds. The final 'A' must still be recognised as the end of
    // the sequence and dropped with it, leaving just the 'q'.
    const std::string overlongCsi = "\x1b[" + std::string(500, '1') + "Aq";
    const std::string overlongSs3 = "\x1bO" + std::string(500, ';') + "Pq";
    // Where a byte cuts a sequence short, only the bytes before it are lost: the ESC starts a new
    // sequence, and the carriage return is Enter.
    runCases({
        {"device attributes answer", "\x1b[?1;2cq", {key(0x10, 'q')}},
        {"focus report", "\x1b[Iq", {key(0x10, 'q')}},
        {"unknown number", "\x1b[200~q", {key(0x10, 'q')}},
        {"too many parameters", "\x1b[1;1;1;1;1Aq", {key(0x10, 'q')}},
        {"huge parameter value", "\x1b[99999999~q", {key(0x10, 'q')}},
        {"overlong CSI", overlongCsi, {key(0x10, 'q')}},
        {"overlong SS3", overlongSs3, {key(0x10, 'q')}},
        {"a new ESC cuts a sequence short", "\x1b[1;\x1b[B", {grey(0x50)}},
        {"a control character cuts a sequence short", "\x1b[1\r", {key(0x1C, '\r')}},
        {"keys around a sequence", "x\x1b[Ay", {key(0x2D, 'x'), grey(0x48), key(0x15, 'y')}},
    });
}

struct FlushCase {
    std::string_view name;
    std::string_view bytes;
    Keys expected;
};

TEST(KeyDecoder, FlushGivesWhatIsHeldAsPlainKeys) {
    const std::string overlong = "\x1b[" + std::string(40, '2');
    // ESC with one more byte reads as an Alt key, but a longer beginning comes out as one key for
    // each byte. C3h less 80h is 'C', hence Alt with Shift. The overlong sequence was already
    // being discarded, so it counts as partial and yet leaves nothing to give.
    const FlushCase cases[] = {
        {"lone ESC", "\x1b", {key(0x01, 0x1B)}},
        {"ESC [ as Alt-[", "\x1b[", {key(0x1A, 0, alt)}},
        {"ESC O as Alt-O", "\x1bO", {key(0x18, 0, alt | shift)}},
        {"a started sequence, byte by byte", "\x1b[1;",
         {key(0x01, 0x1B), key(0x1A, '['), key(0x02, '1'), key(0x27, ';')}},
        {"Linux console prefix", "\x1b[[", {key(0x01, 0x1B), key(0x1A, '['), key(0x1A, '[')}},
        {"unfinished UTF-8 is a meta key", "\xc3", {key(0x2E, 0, alt | shift)}},
        {"overlong sequence being skipped", overlong, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        EXPECT_EQ(feedAll(d, c.bytes), Keys{});
        EXPECT_TRUE(d.hasPartial());
        const DecodedKeys flushed = d.flush();
        EXPECT_EQ(Keys(flushed.begin(), flushed.end()), c.expected);
        EXPECT_FALSE(d.hasPartial());
        EXPECT_EQ(feedAll(d, "\x1b[A"), Keys{grey(0x48)});  // and it decodes afresh
    }
}

TEST(KeyDecoder, FlushOfLongestHeldSequenceFitsTheOutput) {
    KeyDecoder d;
    // ESC and '[' take two of the places and the digits fill the rest. Flushing yields a key for
    // each byte held, so the output must have room for maxHeldBytes keys.
    EXPECT_EQ(feedAll(d, "\x1b[" + std::string(KeyDecoder::maxHeldBytes - 2, '1')), Keys{});
    EXPECT_EQ(d.flush().size(), KeyDecoder::maxHeldBytes);
}

// Whatever arrives, the decoder gets back to decoding: after random bytes and
// a flush, a known sequence decodes.
TEST(KeyDecoder, RandomBytesNeverStallTheDecoder) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(16);
    // Bytes that open, continue or end sequences, and pieces of UTF-8. About three bytes in four
    // are drawn from here, since evenly random ones would seldom get deep into a sequence.
    const std::string_view alphabet = "\x1b[O;0123~ABPpqz$^\x7f\xc3\xa9\xe2\x94\xf0\x80";
    for (int round = 0; round < 2000; ++round) {
        KeyDecoder d;
        std::string bytes;
        for (int n = static_cast<int>(random() % 40); n > 0; --n)
            bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                       : alphabet[random() % alphabet.size()];
        feedAll(d, bytes);
        (void)d.flush();
        ASSERT_FALSE(d.hasPartial());
        ASSERT_EQ(feedAll(d, "\x1b[1;5A"), Keys{grey(0x8D, ctrl)})
            << "after " << testing::PrintToString(bytes);
    }
}

TEST(StreamKey, EachByteIsAKeyWithItsOwnCharacter) {
    struct Case {
        std::uint8_t byte;
        KeyEvent key;
    };
    // Unlike the decoder, this keeps DEL as 7Fh and gives ESC at once instead of waiting for a
    // sequence. A byte above 7Fh passes through with scan code 0, neither a meta key nor part of
    // UTF-8.
    constexpr Case cases[] = {
        {'a', key(0x1E, 'a')},           {'\r', key(0x1C, '\r')},
        {0x7F, key(0x0E, 0x7F)},         {0x08, key(0x0E, 0x08)},
        {0x1B, key(0x01, 0x1B)},         {0x03, key(0x2E, 0x03, ctrl)},
        {0x82, key(0x00, 0x82)},         {'[', key(0x1A, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(streamKey(c.byte), c.key);
    }
}

}  // namespace
}  // namespace platform
