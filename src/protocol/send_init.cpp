#include "protocol/send_init.h"

#include <algorithm>
#include <array>
#include <optional>

#include "protocol/block_check.h"
#include "protocol/extensions.h"

namespace protocol {
namespace {

// Start-up values a partner's field may replace, and what an absent field restores.
constexpr std::uint8_t defaultPacketLength = 80;
constexpr std::uint8_t defaultTimeout = 8;
constexpr std::uint8_t defaultPadding = 0;
constexpr std::uint8_t defaultPadChar = 0;
constexpr std::uint8_t defaultEol = 13;
constexpr std::uint8_t defaultQuote = '#';
constexpr std::uint8_t noEightBitPrefixing = 'N';
constexpr std::uint8_t eightBitOnRequest = 'Y';
constexpr std::uint8_t defaultRepeatPrefix = '~';

constexpr int minPacketLength = 20;
constexpr int maxPacketLength = 94;
constexpr std::uint8_t timeoutMargin = 5;  // added when both sides ask for the same timeout
constexpr std::uint8_t noRepeatAnnounced = ' ';

// The partner's field: one optional character per position.
class Field {
  public:
    explicit Field(const Packet& packet) {
        n_ = std::min<std::size_t>(packet.dataLength, sendInitLength);
        std::copy_n(packet.data.begin(), n_, chars_.begin());
    }
    // Field `position` (1..9), or nullopt when the partner left it out.
    std::optional<std::uint8_t> at(std::size_t position) const {
        if (position < 1 || position > n_) return std::nullopt;
        return chars_[position - 1];
    }

  private:
    std::array<std::uint8_t, sendInitLength> chars_{};
    std::size_t n_ = 0;
};

// unchar of a field taken as a signed 8-bit character, so that bytes of 80h and
// more count as negative.
int signedUnchar(std::uint8_t c) {
    return static_cast<std::int8_t>(c) - 32;
}
std::uint8_t uncharModulo256(std::uint8_t c) {
    return static_cast<std::uint8_t>(c - 32);
}

std::uint8_t partnerPacketLength(std::uint8_t maxl) {
    return static_cast<std::uint8_t>(
        std::clamp(signedUnchar(maxl), minPacketLength, maxPacketLength));
}

// A partner asking for no timeout (0) leaves ours: with the timer on a wait
// must always end, or a silent line would hold us for ever.
std::uint8_t partnerTimeout(std::uint8_t time, const settings::TransferParams& p) {
    const std::uint8_t t = uncharModulo256(time);
    if (t == 0) return p.sendTimeout;
    // Equal timeouts on both sides would let both time out together.
    return t == p.receiveTimeout ? static_cast<std::uint8_t>(t + timeoutMargin) : t;
}

std::uint8_t partnerPadChar(std::uint8_t padc) {
    const std::uint8_t c = ctl(padc);
    return (c < 32 || c == 127) ? c : 0;
}

std::uint8_t partnerEol(std::uint8_t eol) {
    const int e = signedUnchar(eol);
    return (e >= 0 && e < 32) ? static_cast<std::uint8_t>(e) : defaultEol;
}

std::uint8_t partnerQuote(std::uint8_t qctl) {
    return (qctl >= 32 && qctl <= 126) ? qctl : defaultQuote;
}

// A send-side value takes the partner's (converted) field only while it holds
// its start-up value; an absent field puts the start-up value back.
template <typename Convert>
void negotiate(std::uint8_t& value, std::uint8_t startup, std::optional<std::uint8_t> field,
               Convert convert) {
    if (!field) {
        value = startup;
    } else if (value == startup) {
        value = convert(*field);
    }
}

// The 8-bit agreement: `ours` is eightBitQuote before, `theirs` the partner's QBIN.
std::uint8_t agreeEightBit(std::uint8_t ours, std::uint8_t theirs,
                           const settings::TransferParams& p) {
    if (ours == noEightBitPrefixing) return noEightBitPrefixing;
    std::uint8_t candidate = theirs;
    if (ours != eightBitOnRequest) {  // ours is a prefix character
        if (theirs != eightBitOnRequest && theirs != ours) return noEightBitPrefixing;
        candidate = ours;
    }
    if (candidate == eightBitOnRequest || candidate == noEightBitPrefixing) return candidate;
    if (!isValidPrefix(candidate)) candidate = eightBitOnRequest;
    if (candidate == p.sendQuote || candidate == p.receiveQuote) return noEightBitPrefixing;
    return candidate;
}

// The block check agreement: the user's choice when the partner names the same type, else 1.
std::uint8_t agreeBlockCheck(std::uint8_t chkt, std::uint8_t setting) {
    const std::uint8_t theirs =
        (chkt >= '1' && chkt <= '3') ? static_cast<std::uint8_t>(chkt - '0') : 1;
    return theirs == setting ? setting : 1;
}

// The repeat agreement: "~" only when the partner offers exactly "~" and it is no other prefix.
std::uint8_t agreeRepeat(std::uint8_t rept, const settings::TransferParams& p) {
    const bool usable = rept == defaultRepeatPrefix && rept != p.receiveQuote &&
                        rept != p.sendQuote && rept != p.eightBitQuote;
    return usable ? defaultRepeatPrefix : 0;
}

}  // namespace

std::uint8_t buildSendInit(const settings::TransferParams& p, Packet& packet, SendInitRole role) {
    const std::array<std::uint8_t, sendInitLength> field{
        tochar(p.receivePacketLength),                             // MAXL
        tochar(p.receiveTimeout),                                  // TIME
        tochar(p.receivePadding),                                  // NPAD
        ctl(p.receivePadChar),                                     // PADC
        tochar(p.receiveEol),                                      // EOL
        p.sendQuote,                                               // QCTL
        p.eightBitQuote,                                           // QBIN
        static_cast<std::uint8_t>('0' + p.blockCheckInUse),        // CHKT
        p.repeatPrefix != 0 ? p.repeatPrefix : noRepeatAnnounced,  // REPT
    };
    std::copy(field.begin(), field.end(), packet.data.begin());
    const bool announce =
        p.extensions != 0 && (role == SendInitRole::opening || p.extensionsAgreed != 0);
    if (!announce) return sendInitLength;
    const std::size_t block = writeExtensionBlock(
        ourOffer(p), std::span<std::uint8_t>(packet.data).subspan(sendInitLength));
    return static_cast<std::uint8_t>(sendInitLength + block);
}

void readSendInit(settings::TransferParams& p, const Packet& packet) {
    const Field field(packet);
    negotiate(p.sendPacketLength, defaultPacketLength, field.at(1), partnerPacketLength);
    negotiate(p.sendTimeout, defaultTimeout, field.at(2),
              [&p](std::uint8_t c) { return partnerTimeout(c, p); });
    negotiate(p.sendPadding, defaultPadding, field.at(3), uncharModulo256);
    negotiate(p.sendPadChar, defaultPadChar, field.at(4), partnerPadChar);
    negotiate(p.sendEol, defaultEol, field.at(5), partnerEol);
    negotiate(p.receiveQuote, defaultQuote, field.at(6), partnerQuote);

    // The agreements use the control prefixes as fields 1 to 6 left them.
    const auto qbin = field.at(7);
    p.eightBitQuote = qbin ? agreeEightBit(p.eightBitQuote, *qbin, p) : eightBitOnRequest;
    const auto chkt = field.at(8);
    p.blockCheckInUse = chkt ? agreeBlockCheck(*chkt, p.blockCheckSetting) : 1;
    const auto rept = field.at(9);
    p.repeatPrefix = rept ? agreeRepeat(*rept, p) : 0;

    const auto received = packetData(packet);
    agreeExtensions(p, received.size() > sendInitLength
                           ? readExtensionBlock(received.subspan(sendInitLength))
                           : std::nullopt);
}

void computeMaxData(settings::TransferParams& p) {
    const int check = checkLength(checkTypeInForce(p.blockCheckInUse, p.longCheck != 0));
    int room = p.sendPacketLength - 3 - check;
    if (eightBitPrefixInForce(p)) room -= 1;
    if (p.repeatPrefix != 0) room -= 2;
    // SET and the negotiation keep sendPacketLength in 20..94, which gives 8..90;
    // the clamp only keeps a record set otherwise from wrapping the u8.
    p.maxDataLength = static_cast<std::uint8_t>(std::clamp(room, 1, int{maxDataRoom}));
}

}  // namespace protocol
