/*
 * Characters collect in a fixed buffer and go to the descriptor in bursts: at a line or page end,
 * when the buffer fills, or on destruction. The first failed write sets failed_, which nothing
 * clears, so print() drops whatever follows.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_io.h"

namespace platform {
namespace {

constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t formFeed = 0x0C;

// write(2) until everything is out, retrying EINTR; false on any other failure.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure too, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::unique_ptr<FilePrinter> FilePrinter::open(const std::string& path, std::string& error) {
    int fd = -1;
    // Opening a FIFO for writing waits for a reader, so a signal can interrupt it.
    do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open the printer '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<FilePrinter>(new FilePrinter(fd));
}

FilePrinter::~FilePrinter() {
    flush();
    closeFd(fd_);
}

void FilePrinter::print(std::uint8_t ch) {
    if (failed_) return;
    buffer_[held_++] = ch;
    if (held_ == buffer_.size() || ch == lineFeed || ch == formFeed) flush();
}

void FilePrinter::flush() {
    if (!failed_ && held_ > 0 && !writeAll(fd_, buffer_.data(), held_)) failed_ = true;
    held_ = 0;
}

}  // namespace platform
