#include "transfer/decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/byte_scan.h"
#include "protocol/send_init.h"

namespace transfer {
namespace {

constexpr std::uint8_t eighthBit = 0x80;

struct Prefixes {
    std::uint8_t quote;
    std::optional<std::uint8_t> eightBit;
    std::optional<std::uint8_t> repeat;

    explicit Prefixes(const settings::TransferParams& p)
        : quote(p.receiveQuote),
          eightBit(protocol::eightBitPrefixInForce(p) ? std::optional(p.eightBitQuote)
                                                      : std::nullopt),
          repeat(p.repeatPrefix != 0 ? std::optional(p.repeatPrefix) : std::nullopt) {}

    // The characters that begin a prefix sequence (the control prefix again
    // for one not in force); any other character stands for itself.
    [[nodiscard]] std::array<std::uint8_t, 3> beginnings() const {
        return {quote, eightBit.value_or(quote), repeat.value_or(quote)};
    }
};

// The data characters, read one by one; nullopt past the end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    [[nodiscard]] bool atEnd() const { return next_ >= data_.size(); }
    std::optional<std::uint8_t> next() {
        if (atEnd()) return std::nullopt;
        return data_[next_++];
    }
    // The characters from here up to the next prefix or the end: each
    // stands for itself.
    std::span<const std::uint8_t> takePlain(const std::array<std::uint8_t, 3>& prefixes) {
        const std::size_t from = next_;
        next_ += platform::lengthWithout(data_.subspan(from), prefixes);
        return data_.subspan(from, next_ - from);
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t next_ = 0;
};

struct Decoded {
    std::uint8_t byte;
    std::uint8_t copies;
};

std::uint8_t copiesFor(std::uint8_t countChar) {
    const int count = protocol::unchar(countChar);
    if (count < 2 || count > protocol::maxTocharValue) return 1;
    return static_cast<std::uint8_t>(count);
}

// One byte with its prefixes, or nullopt when the data end inside the sequence.
std::optional<Decoded> decodeOne(const Prefixes& q, Reader& in) {
    auto c = in.next();
    std::uint8_t copies = 1;
    if (c && *c == q.repeat) {
        const auto count = in.next();
        if (!count) return std::nullopt;
        copies = copiesFor(*count);
        c = in.next();
    }
    std::uint8_t high = 0;
    if (c && *c == q.eightBit) {
        high = eighthBit;
        c = in.next();
    }
    if (c && *c == q.quote) {
        c = in.next();
        if (!c) return std::nullopt;
        high |= *c & eighthBit;
        auto low = static_cast<std::uint8_t>(*c & ~eighthBit);
        // A prefix character after the control prefix stands for itself.
        if (low != q.quote && low != q.eightBit && low != q.repeat) low = protocol::ctl(low);
        return Decoded{static_cast<std::uint8_t>(low | high), copies};
    }
    if (!c) return std::nullopt;
    return Decoded{static_cast<std::uint8_t>(*c | high), copies};
}

// A full buffer is flushed before the next byte is stored.
bool makeRoom(ByteSink& sink) {
    return sink.hasRoom() || (sink.flush() && sink.hasRoom());
}

bool storeByte(ByteSink& sink, std::uint8_t b) {
    if (!makeRoom(sink)) return false;
    sink.store(b);
    return true;
}

bool storeRun(ByteSink& sink, std::span<const std::uint8_t> run) {
    while (!run.empty()) {
        if (!makeRoom(sink)) return false;
        run = run.subspan(sink.storeSome(run));
    }
    return true;
}

// The in-place decoding buffer: 128 bytes and no flush, so a full buffer ends decoding.
class ScratchSink final : public ByteSink {
  public:
    ScratchSink() { setBuffer(bytes_); }
    bool flush() override { return false; }

  private:
    std::array<std::uint8_t, protocol::decodedTextCapacity> bytes_{};
};

}  // namespace

bool decodeData(const settings::TransferParams& p, std::span<const std::uint8_t> data,
                ByteSink& sink) {
    const Prefixes prefixes(p);
    const std::array<std::uint8_t, 3> beginnings = prefixes.beginnings();
    Reader in(data);
    while (!in.atEnd()) {
        if (const auto plain = in.takePlain(beginnings); !plain.empty()) {
            if (!storeRun(sink, plain)) return false;
            continue;
        }
        const auto decoded = decodeOne(prefixes, in);
        if (!decoded) break;
        for (std::uint8_t i = 0; i < decoded->copies; ++i) {
            if (!storeByte(sink, decoded->byte)) return false;
        }
    }
    return true;
}

void decodePacketInPlace(const settings::TransferParams& p, protocol::Packet& packet) {
    if (packet.dataLength == 0) return;
    ScratchSink scratch;
    const bool fits = decodeData(p, protocol::packetData(packet), scratch);
    const auto text = fits ? scratch.stored() : std::span<const std::uint8_t>{};
    std::copy(text.begin(), text.end(), packet.data.begin());
    packet.data[text.size()] = 0;
    packet.dataLength = static_cast<std::uint16_t>(text.size());
}

}  // namespace transfer
