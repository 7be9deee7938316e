// The PC's printer (PRN), where DOS function 05h sends its characters. The
// platform holds one Printer; the tests give it a MemoryPrinter that records,
// the program on Linux a FilePrinter that appends to a file or device named at
// start. With no printer given, characters for it are dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Printer {
  public:
    virtual ~Printer() = default;
    // Prints one character. Nothing is reported: a printer that fails drops it.
    virtual void print(std::uint8_t ch) = 0;
};

// Every character printed, in order.
class MemoryPrinter final : public Printer {
  public:
    void print(std::uint8_t ch) override { printed_ += static_cast<char>(ch); }
    [[nodiscard]] const std::string& printed() const { return printed_; }

  private:
    std::string printed_;
};

// Appends to a host file, a printer device or a FIFO read by a print command.
// Output is held in a small buffer and written at each LF or FF, when the
// buffer is full, and when the printer is closed.
class FilePrinter final : public Printer {
  public:
    // Opens `path` for appending, creating a file that does not exist. Returns
    // nullptr and sets `error` to a one-line reason when it cannot be opened.
    [[nodiscard]] static std::unique_ptr<FilePrinter> open(const std::string& path,
                                                           std::string& error);
    FilePrinter(const FilePrinter&) = delete;
    FilePrinter& operator=(const FilePrinter&) = delete;
    // Writes what is held, then closes.
    ~FilePrinter() override;

    void print(std::uint8_t ch) override;

  private:
    static constexpr std::size_t bufferSize = 512;

    explicit FilePrinter(int fd) : fd_(fd) {}
    // Writes what is held. After a failed write the printer drops everything.
    void flush();

    int fd_;
    bool failed_ = false;
    std::array<std::uint8_t, bufferSize> buffer_{};
    std::size_t held_ = 0;
};

}  // namespace platform
