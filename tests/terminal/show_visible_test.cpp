/*
 * Puts text through showVisible and compares everything that reaches a MemoryHost console with the
 * expected text, row by row. The rows show that bit 7 is dropped before a character is judged,
 * that CR passes only directly before LF, and that other controls become a backslash and three
 * octal digits.
 */
#include "terminal/show_visible.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/memory_host.h"
#include "platform/platform.h"

namespace terminal {
namespace {

struct VisibleCase {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
};

// The NUL row gives its length, since a view made from the bare literal would end at the NUL.
constexpr VisibleCase visibleCases[] = {
    {"printable characters as they are", "Az09 ~!", "Az09 ~!"},
    {"ESC and other controls as three octal digits", "\x1BOP\x01", "\\033OP\\001"},
    {"NUL", std::string_view("\0x", 2), "\\000x"},
    {"DEL", "\x7F", "\\177"},
    {"CR LF as a line break", "a\r\nb", "a\r\nb"},
    {"a CR alone", "a\rb", "a\\015b"},
    {"a CR at the end", "a\r", "a\\015"},
    {"an LF alone", "a\nb", "a\\012b"},
    {"CR CR LF: the first CR alone", "\r\r\n", "\\015\r\n"},
    {"LF CR", "\n\r", "\\012\\015"},
    {"bit 7 is cleared", "\xC1\xFF\x9B", "A\\177\\033"},
    {"bit 7 set on a CR LF pair", "\x8D\x8A", "\r\n"},
    {"nothing", "", ""},
};

TEST(ShowVisible, ShowsControlCharactersInOctal) {
    for (const VisibleCase& c : visibleCases) {
        SCOPED_TRACE(c.name);
        platform::MemoryHost host;
        platform::Platform platform(host, {});
        showVisible(platform, c.text);
        EXPECT_EQ(host.consoleText(), c.shown);
    }
}

}  // namespace
}  // namespace terminal
