// Whatever the line sends, the emulator keeps the cursor and every change
// inside the host's rows and its buffers, and afterwards a reset and text
// show as they should.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/random_bytes.h"
#include "terminal/emulator_fixture.h"

namespace terminal {
namespace {

// CAN ends any sequence or string, ESC c resets everything; then the text
// must show at home with the start-up attributes.
void expectSaneAndStillShowing(EmulatorFixture& f) {
    const EmulatorState& s = f.emulator.state();
    // These limits are checked before the reset below, which would put margins and cursor back and
    // hide a stray value.
    EXPECT_LT(s.topMargin, s.bottomMargin);
    EXPECT_LE(s.bottomMargin, lastHostRow);
    EXPECT_LE(f.cursor().row, lastHostRow);
    // The literal is split after 1b because c is a hex digit and would be read as part of the
    // escape.
    f.host("\x18\x1b" "cX");
    EXPECT_EQ(f.cell(0, 0), (platform::Cell{'X', platform::normalAttribute}));
    EXPECT_EQ(f.row(1), "");
    EXPECT_EQ(f.cursor(), (platform::Position{0, 1}));
}

// Mostly sequence material, so that long and odd sequences come up often.
std::string sequenceSoup(std::size_t n, std::uint32_t seed) {
    std::string bytes;
    bytes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The seed steps modulo 2^32, and the next line takes its top byte since the low bits of
        // such a generator repeat after short periods. A given seed yields the same bytes on each
        // run.
        seed = seed * 1664525u + 1013904223u;
        const std::uint8_t r = static_cast<std::uint8_t>(seed >> 24);
        // Of 256 values, 48 give ESC, 112 pick from the 23 listed characters and the 96 from A0h
        // up pass unchanged. So r = 50 gives '4' (50 % 23 = 4), while C8h, with bit 7 cleared in
        // the code page 437 set, arrives as H and can end a sequence.
        bytes += static_cast<char>(r < 48 ? 0x1B : r < 160 ? "0123456789;[?()#*!\x0e\x0f\x08\r\n"[r % 23] : r);
    }
    return bytes;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

struct HostileCase {
    std::string name;
    std::string bytes;
};

const HostileCase hostileCases[] = {
    {"sequence soup", sequenceSoup(200000, 1)},
    {"sequence soup, another seed", sequenceSoup(200000, 0xC0FFEE)},
    {"random bytes", testing_support::randomBytes(100000, 7)},
    {"100000 parameters", "\x1b[" + repeated("1;", 100000) + "m"},
    {"100000 digits", "\x1b[" + std::string(100000, '9') + "H"},
    {"100000 intermediates", "\x1b" + std::string(100000, '(') + "0"},
    {"an endless string", "\x1b]" + std::string(100000, 'x')},
    {"thousands of ESCs", std::string(5001, '\x1b')},
    {"thousands of ESC [", repeated("\x1b[", 5000)},
    {"a sequence cut off at the end", "\x1b[12;3"},
    {"a sequence cut off by a new one", "\x1b[12;\x1b[5;5H"},
    {"margins past the screen, then every line operation",
     "\x1b[50;99r\x1b[25;80H\n\x1bM\x1b" "D\x1b" "E\x1b[99L\x1b[99M\x1b[99@\x1b[99P\x1b[J\x1b[1J"},
    {"huge counts everywhere",
     "\x1b[9999;9999H\x1b[9999A\x1b[9999B\x1b[9999C\x1b[9999D\x1b[9999L\x1b[9999M\x1b[9999P"
     "\x1b[9999@\x1b[9999X\x1b[6n"},
    {"origin mode, insert mode, reverse screen, no wrap",
     "\x1b[3;5r\x1b[?6;5h\x1b[4h\x1b[?7l" + std::string(500, 'x') + "\x1b[99;99H\x1b" "7\x1b[r\x1b" "8"},
};

TEST(EmulatorHostile, NeverLeavesItsBoundsAndComesBackWithAReset) {
    for (const HostileCase& c : hostileCases) {
        for (const std::uint8_t set : {settings::characterSetCp437, settings::characterSetUtf8}) {
            SCOPED_TRACE(c.name + (set == settings::characterSetUtf8 ? ", UTF-8" : ""));
            EmulatorFixture f(flagAlwaysSet | flagModeLineOff | flagLogging, set);
            // The marker is written straight to the screen buffer. With the mode line off, an M
            // still alone there afterwards shows that no host byte changed the row.
            f.platform.screen().row(24)[0] = {'M', platform::reverseAttribute};
            f.host(c.bytes);
            // Sizes are compared, not contents, as bit 7 is cleared before capture in the code
            // page 437 set. The check must precede the reset helper, whose four bytes would be
            // captured as well.
            EXPECT_EQ(f.seam.captured.size(), c.bytes.size());
            EXPECT_EQ(f.row(24), "M");
            expectSaneAndStillShowing(f);
        }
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
    EXPECT_FALSE(f.emulator.state().escapeBuffer.idle());
    f.host("mA");
    // Bold adds 08h to the normal 07h, so 0Fh shows that the 1 and the m from two separate calls
    // made one sequence.
    EXPECT_EQ(f.cell(0, 0), (platform::Cell{'A', 0x0F}));
}

}  // namespace
}  // namespace terminal
