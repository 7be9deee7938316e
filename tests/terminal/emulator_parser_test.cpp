// The grammar alone: what each character of the host's output amounts to,
// and what a dispatched sequence holds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/escape_buffer.h"

namespace terminal {
namespace {

// The events of `bytes` as text: "p" and the character for text, "^" and
// the character plus 40h for a control, "seq" and the marker, the
// parameters in brackets, the first intermediate and the final for a sequence.
std::string events(std::string_view bytes) {
    // One buffer serves the whole input, so a sequence left open or spoiled affects what later
    // characters amount to.
    EscapeBuffer b;
    std::string out;
    for (const char ch : bytes) {
        // Where char is signed, a byte from 80h up would turn negative and reach take() as a huge
        // code point, hence the unsigned step.
        const auto c = static_cast<unsigned char>(ch);
        switch (b.take(c)) {
            case SequenceEvent::none: break;
            case SequenceEvent::print: out += std::string("p") + ch + " "; break;
            // Adding 40h makes the control visible: CR, 0Dh, becomes 4Dh and prints as ^M.
            case SequenceEvent::control: out += std::string("^") + static_cast<char>(c + 0x40) + " "; break;
            case SequenceEvent::escape:
            case SequenceEvent::csi: {
                out += "seq";
                if (b.marker() != 0) out += b.marker();
                out += "[";
                // An empty parameter is counted and reads as 0, so ESC [ ; 5 H gives [0,5], while
                // ESC [ m has none and gives [].
                for (std::size_t i = 0; i < b.parameterCount(); ++i)
                    out += (i > 0 ? "," : "") + std::to_string(b.rawParameter(i));
                out += "]";
                if (b.intermediateCount() > 0) out += b.intermediate();
                out += b.final();
                out += " ";
                break;
            }
        }
    }
    if (!b.idle()) out += "(open)";
    return out;
}

struct GrammarCase {
    std::string_view name, bytes, events;
};

// Expected text is written in the notation of events(). In ESC [ 1 CR 2 H the control is reported
// at once and the digits on both sides still join, hence ^M before seq[12]H. The case with a NUL
// passes its length, as a string_view made from a plain literal would stop there.
constexpr GrammarCase grammarCases[] = {
    {"text and controls", "a\r\nb\x07", "pa ^M ^J pb ^G "},
    {"DEL and NUL are nothing but NUL is a control", std::string_view("a\x7f\0", 3), "pa ^@ "},
    {"an escape sequence", "\x1b" "7\x1b(0\x1b#8", "seq[]7 seq[](0 seq[]#8 "},
    {"a control sequence with parameters", "\x1b[12;34H", "seq[12,34]H "},
    {"empty parameters count", "\x1b[;5H\x1b[;m", "seq[0,5]H seq[0,0]m "},
    {"no parameters", "\x1b[m", "seq[]m "},
    {"a private marker", "\x1b[?1;7h", "seq?[1,7]h "},
    {"an intermediate", "\x1b[!p", "seq[]!p "},
    {"a control inside a sequence acts and the sequence goes on", "\x1b[1\r2H", "^M seq[12]H "},
    {"CAN and SUB abandon a sequence", "\x1b[1\x18x\x1b[2\x1ay", "px py "},
    {"ESC starts again", "\x1b[1\x1b[2H", "seq[2]H "},
    {"a marker after a parameter spoils the sequence to its final", "\x1b[1?2Hx", "px "},
    {"a colon spoils it too", "\x1b[1:2mx", "px "},
    {"a parameter after an intermediate spoils it", "\x1b[!1px", "px "},
    {"an OSC string ends at BEL", "\x1b]0;title\x07x", "px "},
    {"a DCS string ends at ST", "\x1bPq;\x1b\\x", "px "},
    {"an ESC in a string that is not ST starts a sequence", "\x1b]0;t\x1b[5Hx", "seq[5]H px "},
    {"a string swallows controls", "\x1b]\r\n\x07x", "px "},
    {"three intermediates are too many", "\x1b((( 0x\x1b(0", "px seq[](0 "},
    {"left open", "\x1b[12;", "(open)"},
};

TEST(SequenceGrammar, ReadsEachCharacterAsTextControlOrSequence) {
    for (const GrammarCase& c : grammarCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events(c.bytes), c.events);
    }
}

TEST(SequenceGrammar, ParametersAreCappedInNumberAndValue) {
    EscapeBuffer b;
    // Only the event of the last character is returned, which tells the caller whether the final
    // completed the sequence.
    const auto feed = [&b](std::string_view s) {
        SequenceEvent last = SequenceEvent::none;
        for (const char c : s) last = b.take(static_cast<unsigned char>(c));
        return last;
    };
    std::string many = "\x1b[";
    // Each of the 40 numbers has a semicolon after it, so the list runs past the cap. The first
    // ones are kept: index 31 holds 32, and the surplus is dropped without spoiling the sequence.
    for (int i = 1; i <= 40; ++i) many += std::to_string(i) + ";";
    EXPECT_EQ(feed(many + "m"), SequenceEvent::csi);
    EXPECT_EQ(b.parameterCount(), EscapeBuffer::maxParameters);
    EXPECT_EQ(b.rawParameter(EscapeBuffer::maxParameters - 1), 32);
    EXPECT_EQ(b.rawParameter(EscapeBuffer::maxParameters), 0);

    // A thousand nines stop at the maximum instead of overflowing, and the value after the
    // semicolon starts afresh, its leading zeros without effect: 0012 is 12.
    EXPECT_EQ(feed("\x1b[" + std::string(1000, '9') + ";0012H"), SequenceEvent::csi);
    EXPECT_EQ(b.rawParameter(0), EscapeBuffer::maxParameterValue);
    EXPECT_EQ(b.rawParameter(1), 12);
    EXPECT_EQ(b.parameter(2, 7), 7);  // missing: the fallback
    EXPECT_EQ(feed("\x1b[0A"), SequenceEvent::csi);
    EXPECT_EQ(b.parameter(0, 1), 1);  // 0: the fallback
}

TEST(SequenceGrammar, BeyondAsciiIsTextAndCutsASequenceShort) {
    EscapeBuffer b;
    EXPECT_EQ(b.take(U'é'), SequenceEvent::print);
    EXPECT_EQ(b.take(0x1B), SequenceEvent::none);
    EXPECT_EQ(b.take('['), SequenceEvent::none);
    // The character is printed, not swallowed, and the open ESC [ is dropped, which leaves the
    // buffer idle.
    EXPECT_EQ(b.take(U'─'), SequenceEvent::print);
    EXPECT_TRUE(b.idle());
    // In a string it is part of the string (a title in UTF-8).
    for (const char32_t c : {char32_t{0x1B}, char32_t{']'}, char32_t{U'ü'}}) EXPECT_EQ(b.take(c), SequenceEvent::none);
    EXPECT_FALSE(b.idle());
    // Here BEL closes the string and so yields none; outside a string it would be a control.
    EXPECT_EQ(b.take(0x07), SequenceEvent::none);
    EXPECT_TRUE(b.idle());
}

}  // namespace
}  // namespace terminal
