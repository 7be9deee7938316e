/*
 * Keeps attribute sequences in a SavedAttributes and checks that long ones lose whole parameters
 * from the end.
 */
#include "terminal/saved_attributes.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

struct KeepCase {
    std::string_view name, sequence, kept;
};

// ESC, the bracket and the final "m" count too: ESC [0;1;5;7m is ten characters, so the 7 goes and
// eight remain.
constexpr KeepCase keepCases[] = {
    {"start-up", "", "\x1b[0m"},
    {"nine characters are kept whole", "\x1b[1;34;4m", "\x1b[1;34;4m"},
    {"a longer one drops the parameter that does not fit", "\x1b[0;1;5;7m", "\x1b[0;1;5m"},
    {"a parameter is never cut short", "\x1b[1;34;44m", "\x1b[1;34m"},
    {"a whole parameter up to the cut stays", "\x1b[1;2;34;m", "\x1b[1;2;34m"},
    {"nothing whole left is a reset", "\x1b[1234567m", "\x1b[0m"},
};

TEST(SavedAttributes, KeepsAtMostNineCharactersOfWholeParameters) {
    for (const KeepCase& c : keepCases) {
        SCOPED_TRACE(c.name);
        SavedAttributes saved;
        if (!c.sequence.empty()) saved.keep(c.sequence);
        EXPECT_EQ(saved.view(), c.kept);
    }
}

}  // namespace
}  // namespace terminal
