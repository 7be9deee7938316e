// The printer on Linux: what the platform's printer sink (DOS function 05h)
// is given when the program is told where PRN goes, as in
//   platform.setPrinterSink([&printer](std::uint8_t c) { printer.print(c); });
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Appends to a host file, a printer device or a FIFO read by a print command.
// Output is held in a small buffer and written at each LF or FF, when the
// buffer is full, and when the printer is closed.
class FilePrinter {
  public:
    // Opens `path` for appending, creating a file that does not exist. Returns
    // nullptr and sets `error` to a one-line reason when it cannot be opened.
    [[nodiscard]] static std::unique_ptr<FilePrinter> open(const std::string& path,
                                                           std::string& error);
    FilePrinter(const FilePrinter&) = delete;
    FilePrinter& operator=(const FilePrinter&) = delete;
    // Writes what is held, then closes.
    ~FilePrinter();

    // Prints one character. Nothing is reported: after a failed write the
    // printer drops everything, as a printer that is off line would.
    void print(std::uint8_t ch);

  private:
    static constexpr std::size_t bufferSize = 512;

    explicit FilePrinter(int fd) : fd_(fd) {}
    void flush();

    int fd_;
    bool failed_ = false;
    std::array<std::uint8_t, bufferSize> buffer_{};
    std::size_t held_ = 0;
};

}  // namespace platform
