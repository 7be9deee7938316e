#include "protocol/extensions.h"

#include <algorithm>
#include <array>

#include "protocol/block_check.h"
#include "protocol/packet.h"

namespace protocol {
namespace {

constexpr std::uint8_t nul = 0;
constexpr std::uint8_t xon = 17;
constexpr std::uint8_t xoff = 19;
constexpr std::uint8_t del = 127;
// Bits 0..32 of a control set; six characters of six bits carry them.
constexpr std::uint64_t allControls = (std::uint64_t{1} << 33) - 1;
constexpr std::size_t controlSetChars = 6;
constexpr unsigned bitsPerChar = 6;
constexpr std::uint8_t sixBits = 63;

// Positions in the block.
constexpr std::size_t xlenAt = 1;
constexpr std::size_t featAt = 2;
constexpr std::size_t lengthAt = 3;
constexpr std::size_t windowAt = 5;
constexpr std::size_t controlsAt = 6;
constexpr std::size_t twinsAt = controlsAt + controlSetChars;
// XLEN counts the characters after it, XCHK included: the first version's
// block has no twin set.
constexpr std::size_t bodyLength = extensionBlockLength - 2;
constexpr std::size_t firstBodyLength = firstBlockLength - 2;

// What our receiving driver drops as padding and line noise (NUL, and DEL
// with or without its eighth bit) unless told to keep it, and what it takes
// as flow control.
constexpr std::uint64_t paddingControls = controlBit(nul) | controlBit(del);
constexpr std::uint64_t paddingTwins = controlBit(del);
constexpr std::uint64_t flowControls = controlBit(xon) | controlBit(xoff);

void putSet(std::uint64_t set, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < controlSetChars; ++i)
        out[i] = tochar(static_cast<std::uint8_t>((set >> (bitsPerChar * i)) & sixBits));
}

}  // namespace

ExtensionOffer ourOffer(const settings::TransferParams& p) {
    ExtensionOffer offer;
    if (p.receiveLongLength > maxLenValue)
        offer.longLength = std::min<std::uint16_t>(p.receiveLongLength, maxLongPacket);
    offer.window = offeredWindow;
    const std::uint64_t framing = controlBit(p.receiveStartOfPacket) | controlBit(p.receiveEol);
    // NUL and DEL too: while they are agreed bare, the driver keeps them.
    offer.unprefixed = allControls & ~framing;
    if (p.lineFlowControl != 0) offer.unprefixed &= ~flowControls;
    offer.twins = allControls;
    if (p.lineParity != platform::parityNone) *offer.twins &= ~framing;
    offer.counted = collectorCountsLongPackets && offer.longLength != 0;
    offer.longCheck = true;
    return offer;
}

std::size_t writeExtensionBlock(const ExtensionOffer& offer, std::span<std::uint8_t> out) {
    std::uint8_t features = 0;
    if (offer.longLength != 0) features |= featureLongPackets;
    if (offer.window > 1) features |= featureWindow;
    if (offer.unprefixed != 0) features |= featureUnprefixed;
    if (offer.twins) features |= featureTwins;
    if (offer.counted) features |= featureCounted;
    if (offer.longCheck) features |= featureLongCheck;
    std::size_t n = 0;
    out[n++] = extensionMark;
    out[n++] = tochar(static_cast<std::uint8_t>(offer.twins ? bodyLength : firstBodyLength));
    out[n++] = tochar(features);
    out[n++] = tochar(static_cast<std::uint8_t>(offer.longLength / longLengthBase));
    out[n++] = tochar(static_cast<std::uint8_t>(offer.longLength % longLengthBase));
    out[n++] = tochar(offer.window);
    putSet(offer.unprefixed, out.subspan(n));
    n += controlSetChars;
    if (offer.twins) {
        putSet(*offer.twins, out.subspan(n));
        n += controlSetChars;
    }
    out[n] = tochar(checksum1(out.first(n)));
    return n + 1;
}

std::optional<ExtensionOffer> readExtensionBlock(std::span<const std::uint8_t> afterNinth) {
    const auto& b = afterNinth;
    if (b.size() < 2 || b[0] != extensionMark) return std::nullopt;
    // A later version may carry more: its XLEN says where its check is.
    const int body = unchar(b[xlenAt]);
    if (body < static_cast<int>(firstBodyLength) || static_cast<std::size_t>(body) + 2 > b.size())
        return std::nullopt;
    const std::size_t checkAt = static_cast<std::size_t>(body) + 1;
    if (unchar(b[checkAt]) != checksum1(b.first(checkAt))) return std::nullopt;
    // Each value a tochar of its range; anything else spoils the block.
    const auto value = [&b](std::size_t at, int most) -> std::optional<int> {
        const int v = unchar(b[at]);
        if (v < 0 || v > most) return std::nullopt;
        return v;
    };
    const auto features = value(featAt, sixBits);
    const auto high = value(lengthAt, maxTocharValue);
    const auto low = value(lengthAt + 1, maxTocharValue);
    const auto window = value(windowAt, maxTocharValue);
    if (!features || !high || !low || !window) return std::nullopt;
    const auto setAt = [&value](std::size_t at) -> std::optional<std::uint64_t> {
        std::uint64_t set = 0;
        for (std::size_t i = 0; i < controlSetChars; ++i) {
            const auto part = value(at + i, sixBits);
            if (!part) return std::nullopt;
            set |= static_cast<std::uint64_t>(*part) << (bitsPerChar * i);
        }
        return set & allControls;
    };
    const auto controls = setAt(controlsAt);
    if (!controls) return std::nullopt;
    // A first version's block has no twin set, whatever its FEAT says.
    const bool hasTwins =
        (*features & featureTwins) != 0 && static_cast<std::size_t>(body) >= bodyLength;
    const auto twins = hasTwins ? setAt(twinsAt) : std::nullopt;
    if (hasTwins && !twins) return std::nullopt;
    ExtensionOffer offer;
    const int length = *high * static_cast<int>(longLengthBase) + *low;
    if ((*features & featureLongPackets) != 0 && length > static_cast<int>(maxLenValue))
        offer.longLength = static_cast<std::uint16_t>(length);
    if ((*features & featureWindow) != 0 && *window > 1)
        offer.window = static_cast<std::uint8_t>(std::min<int>(*window, maxWindow));
    if ((*features & featureUnprefixed) != 0) offer.unprefixed = *controls;
    offer.twins = twins;
    offer.counted = (*features & featureCounted) != 0 && offer.longLength != 0;
    offer.longCheck = (*features & featureLongCheck) != 0;
    return offer;
}

void clearAgreement(settings::SettingsRecord& s) {
    clearAgreement(s.transfer);
    s.transfer.lineFlowControl = s.currentPort().flowControl;
    s.transfer.lineParity = s.currentPort().parity;
}

bool paddingSentBare(const settings::TransferParams& p) {
    return (p.unprefixedControls & paddingControls) != 0 ||
           (p.twinsAgreed != 0 && (p.unprefixedTwins & paddingTwins) != 0);
}

void clearAgreement(settings::TransferParams& p) {
    p.extensionsAgreed = 0;
    p.longPacketLength = 0;
    p.windowSize = 1;
    p.unprefixedControls = 0;
    p.twinsAgreed = 0;
    p.unprefixedTwins = 0;
    p.countedLong = 0;
    p.longCheck = 0;
}

void agreeExtensions(settings::TransferParams& p, const std::optional<ExtensionOffer>& theirs) {
    clearAgreement(p);
    p.countedLines = 0;
    if (!p.extensions || !theirs) return;
    const ExtensionOffer ours = ourOffer(p);
    p.extensionsAgreed = 1;
    if (ours.longLength != 0 && theirs->longLength != 0)
        p.longPacketLength = std::min(ours.longLength, theirs->longLength);
    p.windowSize = std::min(ours.window, theirs->window);
    const std::uint64_t partnerFraming = controlBit(p.sendStartOfPacket) | controlBit(p.sendEol);
    p.unprefixedControls = ours.unprefixed & theirs->unprefixed & ~partnerFraming;
    if (ours.twins && theirs->twins) {
        p.twinsAgreed = 1;
        p.unprefixedTwins = *ours.twins & *theirs->twins;
    }
    if (p.longPacketLength != 0 && ours.counted && theirs->counted) p.countedLong = 1;
    p.countedLines = p.countedLong;
    // Only where the user asked for the CRC: types 1 and 2 stay as they are.
    if (ours.longCheck && theirs->longCheck && p.blockCheckInUse == 3) p.longCheck = 1;
}

std::size_t longDataRoom(const settings::TransferParams& p) {
    if (p.longPacketLength == 0) return 0;
    // One control prefix, and the 8-bit and repeat prefixes while in force,
    // may follow the last byte started within the room.
    std::size_t reserve = checkLength(longPacketCheckType(p.longCheck != 0)) + 1;
    if (p.eightBitQuote != 'Y' && p.eightBitQuote != 'N') reserve += 1;
    if (p.repeatPrefix != 0) reserve += 2;
    return p.longPacketLength - reserve;
}

}  // namespace protocol
