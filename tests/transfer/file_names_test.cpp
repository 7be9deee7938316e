/*
 * Checks the conversion of received file names into the blank-padded 11-byte DOS name field, and
 * of such fields back into text. Two tables drive most of it: raw names go through
 * convertIncomingName, and fields go through shownName, outgoingName and namePartLength. Further
 * checks run each byte value past the character lists and convert a name far longer than the
 * field. The tests share no changing state.
 */
#include "transfer/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace transfer {
namespace {

// Copies over an already blank name, so a short text is padded on the right and bytes past the
// eleventh are dropped.
platform::FcbName field(std::string_view eleven) {
    platform::FcbName name = platform::blankFcbName;
    std::copy_n(eleven.begin(), std::min(eleven.size(), name.size()), name.begin());
    return name;
}

std::string text(const platform::FcbName& name) {
    return {name.begin(), name.end()};
}

// The span points into the caller's characters and owns nothing, so they must outlive its use.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Cutting a part to length is no replacement: averylongname.c loses five characters and keeps
// replaced false, while the second period of a.b.c becomes X and sets it.
struct ConversionCase {
    std::string_view incoming;
    std::uint8_t dosMajorVersion;
    std::string_view stored;  // the 11-byte field
    bool replaced;
};

// clang-format off
const ConversionCase conversionCases[] = {
    {"myfile.text", 3, "MYFILE  TEX", false},
    {"averylongname.c", 3, "AVERYLONC  ", false},
    {"a.b.c", 3, "A       BXC", true},
    {"my file", 3, "MYXFILE    ", true},
    {"a<b", 3, "AXB        ", true},
    {"a<b", 0, "A<B        ", false},
    {"a>b|c\\d", 0, "A>B|C\\D    ", false},
    {"a>b|c\\d", 2, "AXBXCXD    ", true},
    {"$&#!%'()", 3, "$&#!%'()   ", false},
    {"-{}_^~@`.~@`", 3, "-{}_^~@`~@`", false},
    {"readme", 3, "README     ", false},
    {"Mixed.Ext", 3, "MIXED   EXT", false},
    {"a.", 3, "A          ", false},
    {"\xe9t\xe9.t\x80t", 3, "XTX     TXT", true},
    {"x?y*.z?", 3, "XXYX    ZX ", true},
    // An empty name part is filled, so a stored name is never empty, "." or "..".
    {".profile", 3, "X       PRO", true},
    {"", 3, "X          ", true},
    {".", 3, "X          ", true},
    {"..", 3, "X       X  ", true},
    {"../x", 3, "X       XXX", true},
    {"/etc/passwd", 3, "XETCXPAS   ", true},
};
// clang-format on

TEST(FileNames, IncomingNamesBecomeDosNames) {
    for (const auto& c : conversionCases) {
        SCOPED_TRACE(std::string(c.incoming) + " under DOS " + std::to_string(c.dosMajorVersion));
        const IncomingName converted = convertIncomingName(bytes(c.incoming), c.dosMajorVersion);
        EXPECT_EQ(text(converted.name), c.stored);
        EXPECT_EQ(converted.replaced, c.replaced);
    }
}

TEST(FileNames, EveryByteIsConvertedByItsVersionsList) {
    const std::string_view dos1 = "$&#!%'()-<>{}_\\^~|@`";
    const std::string_view dos2 = "$&#!%'()-{}_^~@`";
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const auto ch = static_cast<std::uint8_t>(c);
        // Lower-case letters are expected to be refused here, although the conversion cases raise
        // them to upper case without counting a replacement.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        const bool inDos1 = c != 0 && dos1.find(static_cast<char>(c)) != std::string_view::npos;
        const bool inDos2 = c != 0 && dos2.find(static_cast<char>(c)) != std::string_view::npos;
        EXPECT_EQ(keepsNameChar(ch, 0), alnum || inDos1);
        EXPECT_EQ(keepsNameChar(ch, 2), alnum || inDos2);
        EXPECT_EQ(keepsNameChar(ch, 5), alnum || inDos2);
    }
}

TEST(FileNames, ALongNameTakesEightAndThree) {
    const std::string incoming = std::string(200, 'n') + "." + std::string(200, 'e');
    EXPECT_EQ(text(convertIncomingName(bytes(incoming), 3).name), "NNNNNNNNEEE");
}

// The two texts differ in their blanks and period: a field without an extension is shown as README
// but announced as README., and a short extension keeps its padding when shown but loses it when
// announced.
struct ShownCase {
    std::string_view field;
    std::string_view shown;
    std::string_view announced;
    std::size_t namePart;
};

// clang-format off
const ShownCase shownCases[] = {
    {"MYFILE  TEX", "MYFILE.TEX", "MYFILE.TEX", 6},
    {"README     ", "README", "README.", 6},
    {"A       B  ", "A.B  ", "A.B", 1},
    {"ABCDEFGHIJK", "ABCDEFGH.IJK", "ABCDEFGH.IJK", 8},
    {"FO&&    TXT", "FO&&.TXT", "FO&&.TXT", 4},
};
// clang-format on

TEST(FileNames, ShownAndAnnouncedNames) {
    for (const auto& c : shownCases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(shownName(field(c.field)).view(), c.shown);
        EXPECT_EQ(outgoingName(field(c.field)).view(), c.announced);
        EXPECT_EQ(namePartLength(field(c.field)), c.namePart);
    }
    // Characters below "!" and of 80h or more are never announced.
    const platform::FcbName odd = field(std::string_view("A\1B\200C   D\377 ", 11));
    // The name part loses two odd bytes and three blanks, the extension one of each, which leaves
    // ABC and D around the period.
    EXPECT_EQ(outgoingName(odd).view(), "ABC.D");
}

}  // namespace
}  // namespace transfer
