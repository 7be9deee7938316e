// Where the encoder takes its bytes and where the decoder puts them: a
// bufferful at a time, as the transfer file reads and writes 128-byte records.
// The buffer's position lives here; the refill and the flush are the seams a
// file, a text or a scratch buffer implement.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace transfer {

enum class Refill : std::uint8_t {
    more,       // the next bufferful is current
    exhausted,  // the source has no more bytes
    failed,     // a read failed: the data end here and the transfer cannot go on
};

class ByteSource {
  public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    // Makes the next bufferful current through setBuffer and returns more;
    // returns exhausted or failed, leaving the buffer as it was, when there is none.
    virtual Refill refill() = 0;

    // Bytes left in the current buffer after the read position.
    [[nodiscard]] std::size_t available() const { return buffer_.size() - position_; }
    // Takes the byte at the read position. Only called while available() > 0.
    std::uint8_t take() {
        assert(available() > 0);
        return buffer_[position_++];
    }
    // The bytes of the current buffer after the read position, and taking
    // `n` of them at once (n <= available()).
    [[nodiscard]] std::span<const std::uint8_t> rest() const { return buffer_.subspan(position_); }
    void skip(std::size_t n) {
        assert(n <= available());
        position_ += n <= available() ? n : available();
    }
    // Ends the data at the read position: no further byte is read (a Ctrl-Z met).
    void end() { ended_ = true; }
    [[nodiscard]] bool ended() const { return ended_; }

  protected:
    // The next bufferful, read position at its start.
    void setBuffer(std::span<const std::uint8_t> bytes) {
        buffer_ = bytes;
        position_ = 0;
    }
    // No buffer and not ended: the source starts again (a file opened or rewound).
    void restart() {
        setBuffer({});
        ended_ = false;
    }

  private:
    std::span<const std::uint8_t> buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

// The file being sent: its refill reads the next record and clears firstReadPending.
class FileSource : public ByteSource {
  public:
    // True from opening or rewinding the file until its first record is read.
    [[nodiscard]] virtual bool firstReadPending() const = 0;
};

// A short text in memory: its one bufferful is the text itself.
class TextSource final : public ByteSource {
  public:
    explicit TextSource(std::span<const std::uint8_t> text) { setBuffer(text); }
    Refill refill() override { return Refill::exhausted; }
};

class ByteSink {
  public:
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;
    virtual ~ByteSink() = default;

    // Disposes of the full buffer (writes the record) and empties it through
    // empty(); false when that failed, the buffer then left as it was.
    [[nodiscard]] virtual bool flush() = 0;

    [[nodiscard]] bool hasRoom() const { return used_ < buffer_.size(); }
    // Stores one byte. Only called while hasRoom().
    void store(std::uint8_t b) {
        assert(hasRoom());
        buffer_[used_++] = b;
    }
    // Stores as many of `bytes`, in order, as the buffer has room for;
    // returns how many.
    std::size_t storeSome(std::span<const std::uint8_t> bytes) {
        const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
        std::copy_n(bytes.begin(), n, buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += n;
        return n;
    }
    // The bytes stored since the buffer was last emptied.
    [[nodiscard]] std::span<const std::uint8_t> stored() const { return buffer_.first(used_); }

  protected:
    void setBuffer(std::span<std::uint8_t> bytes) {
        buffer_ = bytes;
        used_ = 0;
    }
    void empty() { used_ = 0; }

  private:
    std::span<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

}  // namespace transfer
