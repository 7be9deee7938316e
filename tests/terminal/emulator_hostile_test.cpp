// Whatever the line sends, the emulator keeps its buffers and the cursor in
// bounds, every scroll inside the host's rows, and comes back to showing text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal/emulator_fixture.h"

namespace terminal {
namespace {

// Ends any sequence, resets attributes, printer and character set: after it
// the next plain character must show where the cursor is.
constexpr std::string_view resync = "q\x1b[0m\x1b[7i\x1b(B\x1b[H";

void expectSaneAndStillShowing(EmulatorFixture& f) {
    const EmulatorState& s = f.emulator.state();
    EXPECT_LE(s.escapeBuffer.length(), EscapeBuffer::capacity);
    EXPECT_LE(s.savedAttributes.view().size(), SavedAttributes::capacity);
    EXPECT_LT(s.topMargin, s.bottomMargin);
    EXPECT_LE(s.bottomMargin, lastHostRow);
    f.host(resync);
    f.host("X");
    EXPECT_EQ(f.cell(0, 0).ch, 'X');
    EXPECT_EQ(f.cursor(), (platform::Position{0, 1}));
}

std::string randomBytes(std::size_t n, std::uint32_t seed) {
    std::string bytes;
    bytes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly sequence material, so that long and odd sequences come up often.
        const std::uint8_t r = static_cast<std::uint8_t>(seed >> 24);
        bytes += static_cast<char>(r < 64 ? 0x1B : r < 160 ? "0123456789;[?()#*"[r % 17] : r);
    }
    return bytes;
}

struct HostileCase {
    std::string name;
    std::string bytes;
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

const HostileCase hostileCases[] = {
    {"random bytes", randomBytes(200000, 1)},
    {"random bytes, another seed", randomBytes(200000, 0xC0FFEE)},
    {"100000 parameters", "\x1b[" + repeated("1;", 100000) + "m"},
    {"100000 digits", "\x1b[" + std::string(100000, '9') + "H"},
    {"thousands of ESCs", std::string(5001, '\x1b')},
    {"thousands of ESC [", repeated("\x1b[", 5000)},
    {"a sequence cut off at the end", "\x1b[12;3"},
    {"a sequence cut off by a new one", "\x1b[12;\x1b[5;5H"},
    {"a sequence cut off by a line feed", "\x1b[3\n"},
    {"intermediates and private markers", "\x1b[?1;2$p\x1b#8\x1b(\x1b)"},
    {"margins 99 ; 1", "\x1b[99;1r\n\n\x1bM\033D\033E"},
    {"margins 30 ; 20", "\x1b[30;20r\x1b[24;1H\n\x1bM"},
    {"margins past the screen, then scrolls everywhere",
     "\x1b[50;99r\x1b[25;80H\n\x1bM\033D\033E\x1b[J\x1b[K\x1b[1K"},
    {"the cursor sent far away", "\x1b[999;999H\x1b[999B\x1b[999C\x1b[6n\x1b[J"},
    {"an attribute sequence too long to save", "\x1b[1;2;3;4;5;6;7;8;9;0;1m\n"},
    {"overlong scroll and position numbers", "\x1b[12345678;87654321r\x1b[12345678;87654321f"},
};

TEST(EmulatorHostile, NeverLeavesItsBoundsAndStillShowsText) {
    for (const HostileCase& c : hostileCases) {
        SCOPED_TRACE(c.name);
        EmulatorFixture f(flagAlwaysSet | flagLogging);  // mode line on, everything captured
        f.host(c.bytes);
        EXPECT_EQ(f.seam.captured.size(), c.bytes.size());
        expectSaneAndStillShowing(f);
    }
}

TEST(EmulatorHostile, RequestsInAFloodAreAnsweredOneByOne) {
    EmulatorFixture f;
    f.host(repeated("\x1b[5n", 1000));
    EXPECT_EQ(f.seam.sent, repeated("\x1b[0n", 1000));
}

TEST(EmulatorHostile, ASequenceLeftOpenIsStillOpenLater) {
    EmulatorFixture f;
    f.host("\x1b[1");
    EXPECT_EQ(f.emulator.state().escapeBuffer.length(), 3u);
    f.host("mA");
    EXPECT_EQ(f.cell(0, 0), (platform::Cell{'A', 0x0F}));
}

}  // namespace
}  // namespace terminal
