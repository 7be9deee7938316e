// In-memory byte sources and sinks for the encoder and decoder tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/byte_stream.h"

namespace transfer::testing {

using Bytes = std::vector<std::uint8_t>;
inline Bytes bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
inline std::string text(std::span<const std::uint8_t> b) {
    return {b.begin(), b.end()};
}

// A file of records, read one record per refill.
class FakeFile final : public FileSource {
  public:
    explicit FakeFile(std::vector<Bytes> records) : records_(std::move(records)) { open(); }

    // Opens the file again at its first record.
    void open() {
        restart();
        next_ = 0;
        firstRead_ = true;
    }
    bool firstReadPending() const override { return firstRead_; }
    Refill refill() override {
        ++refills;
        if (failAtRecord && next_ == *failAtRecord) return Refill::failed;
        if (next_ >= records_.size()) return Refill::exhausted;
        setBuffer(records_[next_++]);
        firstRead_ = false;
        return Refill::more;
    }

    std::optional<std::size_t> failAtRecord;
    int refills = 0;

  private:
    std::vector<Bytes> records_;
    std::size_t next_ = 0;
    bool firstRead_ = true;
};

// Splits `data` into records of `size` bytes, the last one shorter.
inline std::vector<Bytes> recordsOf(const Bytes& data, std::size_t size = 128) {
    std::vector<Bytes> records;
    for (std::size_t at = 0; at < data.size(); at += size) {
        records.emplace_back(
            data.begin() + static_cast<std::ptrdiff_t>(at),
            data.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, data.size())));
    }
    return records;
}

// A sink of `size` bytes whose flush appends them to `written`.
class FakeSink final : public ByteSink {
  public:
    explicit FakeSink(std::size_t size) : buffer_(size) { setBuffer(buffer_); }
    bool flush() override {
        ++flushes;
        if (failFlush) return false;
        const auto full = stored();
        written.insert(written.end(), full.begin(), full.end());
        empty();
        return true;
    }
    // Everything written and still held.
    Bytes all() const {
        Bytes b = written;
        const auto held = stored();
        b.insert(b.end(), held.begin(), held.end());
        return b;
    }

    Bytes written;
    int flushes = 0;
    bool failFlush = false;

  private:
    Bytes buffer_;
};

}  // namespace transfer::testing
