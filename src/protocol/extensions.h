// The extensions two copies of this program agree on after the ninth
// Send-Init field: long packets, a window of packets in flight, and control
// characters sent without their prefix. The field and its rules are written
// down in EXTENSIONS.md beside this file. A partner that announces no valid
// extension block gets none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "settings/settings_record.h"

namespace protocol {

// The first character of the block, after field 9.
inline constexpr std::uint8_t extensionMark = '+';
// XMRK, XLEN, FEAT, two length digits, WIN, six control-set characters, six
// twin-set characters, XCHK.
inline constexpr std::size_t extensionBlockLength = 19;
// The first version's block: without the twin set.
inline constexpr std::size_t firstBlockLength = 13;
// The most packets in flight: less than half the 64 sequence numbers, so a
// packet of the window and one of the window before can never share a number.
inline constexpr std::uint8_t maxWindow = 31;
// The window we offer.
inline constexpr std::uint8_t offeredWindow = maxWindow;

enum ExtensionFeature : std::uint8_t {
    featureLongPackets = 1,
    featureWindow = 2,
    featureUnprefixed = 4,
    featureTwins = 8,  // the twin set follows; prefix characters' twins are taken bare
    featureCounted = 16,  // a long packet's end is found by its length: the EOL is data in it
    featureLongCheck = 32,  // the 32-bit CRC in place of the 16-bit one, where type 3 is agreed
};

// Whether our line collector ends a long packet by its length (see
// featureCounted); we offer the feature only while it does.
inline constexpr bool collectorCountsLongPackets = true;

// One side's announcement.
struct ExtensionOffer {
    std::uint16_t longLength = 0;  // longest packet taken beyond 94; 0: none
    std::uint8_t window = 1;       // packets in flight taken; 1: one at a time
    std::uint64_t unprefixed = 0;  // control characters taken without prefix (bit 32: DEL)
    // Their 8-bit twins taken without prefix (bit c: 80h + c, bit 32: FFh),
    // the twins of the prefix characters taken bare too; nullopt: a twin is
    // taken as its control character is, a prefix character's twin prefixed.
    std::optional<std::uint64_t> twins;
    bool counted = false;  // our end of line may come bare inside a long packet
    bool longCheck = false;  // the 32-bit CRC is taken
    bool operator==(const ExtensionOffer&) const = default;
};

// The bit of control character `c` (0..31, 127) in a control set; 0 for any other.
constexpr std::uint64_t controlBit(std::uint8_t c) {
    if (c < 32) return std::uint64_t{1} << c;
    if (c == 127) return std::uint64_t{1} << 32;
    return 0;
}

// What we announce from the settings: long packets while
// receiveLongLength is above 94, the window, and every character our line
// and our receiving driver neither eat nor misread: every control but NUL and
// DEL (the driver drops them as padding), XON and XOFF while our port has
// software flow control, our packet mark and our end of line; every twin
// but FFh (dropped with DEL) and, while our port has parity (the eighth bit
// stripped), the twins of our mark and end of line.
ExtensionOffer ourOffer(const settings::TransferParams& p);

// Writes the block for `offer` into `out` (at least extensionBlockLength
// characters) and returns its length.
std::size_t writeExtensionBlock(const ExtensionOffer& offer, std::span<std::uint8_t> out);

// Reads the characters after field 9. nullopt unless they begin with a whole
// block whose check matches; values beyond the limits are brought within them
// and a feature whose value means nothing is left out.
std::optional<ExtensionOffer> readExtensionBlock(std::span<const std::uint8_t> afterNinth);

// Sets the agreed values of `p` from our offer and the partner's (nullopt:
// none): each the smaller of the two, the control set what both take, less
// the partner's packet mark and end of line, which never go unprefixed; the
// twin set likewise when both announced one (twinsAgreed); the long check
// when both take it and blockCheckInUse, already agreed, is 3.
// extensionsAgreed is set when both sides announced a block.
void agreeExtensions(settings::TransferParams& p, const std::optional<ExtensionOffer>& theirs);

// No extension in force (the state before any negotiation), and the current
// port's flow control and parity noted for our offer: called as an exchange starts.
void clearAgreement(settings::SettingsRecord& s);
// Whether the agreement lets the partner send NUL, DEL or FFh bare, which
// our driver then keeps rather than dropping as padding.
[[nodiscard]] bool paddingSentBare(const settings::TransferParams& p);
void clearAgreement(settings::TransferParams& p);

// The room for encoded data in one packet of the longest length agreed (0
// without long packets), keeping back what the encoder may add past it.
std::size_t longDataRoom(const settings::TransferParams& p);

}  // namespace protocol
