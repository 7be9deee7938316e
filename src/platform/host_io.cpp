/*
 * Wraps the host's file calls so that callers see whole transfers instead of short counts and
 * interruptions. openRegularFile supplies a blocking descriptor, the read and write functions loop
 * until the request is met, the file ends or an error stops them, and closeFd releases it. The
 * caller owns the descriptor, and errors are left in errno.
 */
#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {
namespace {

// One read or write moves at most this much, which keeps every count within ssize_t.
constexpr std::size_t ioChunk = std::size_t{1} << 30;

// With `positioned` set, pread leaves the file position alone and `offset` counts; otherwise read
// advances the position and `offset` is ignored.
long readLoop(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, bool positioned) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t want = std::min(buffer.size() - done, ioChunk);
        const ssize_t n =
            positioned ? ::pread(fd, buffer.data() + done, want, static_cast<off_t>(offset + done))
                       : ::read(fd, buffer.data() + done, want);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already read are not thrown away: an error after 100 bytes returns 100.
        if (n < 0) return done == 0 ? -1 : static_cast<long>(done);
        if (n == 0) break;  // end of file
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

}  // namespace

int openRegularFile(const std::string& path, int flags, unsigned mode) {
    int fd = -1;
    do {
        // O_NONBLOCK so that a FIFO cannot hang the open; cleared again below.
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                    static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is set again after closeFd, since close may change it.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        closeFd(fd);
        errno = error;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int error = errno;
        closeFd(fd);
        errno = error;
        return -1;
    }
    return fd;
}

long readAt(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
    // Written as a subtraction because offset + size could wrap around and pass the test.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - buffer.size()) {
        errno = EINVAL;
        return -1;
    }
    return readLoop(fd, buffer, offset, true);
}

long readHere(int fd, std::span<std::uint8_t> buffer) {
    return readLoop(fd, buffer, 0, false);
}

bool writeAllAt(int fd, std::span<const std::uint8_t> data, std::uint64_t offset,
                std::size_t* written) {
    std::size_t done = 0;
    // Each way out goes through this, so `written` is filled in on failure too; it holds the bytes
    // completed before the error.
    const auto report = [&](bool all) {
        if (written) *written = done;
        return all;
    };
    while (done < data.size()) {
        const std::size_t want = std::min(data.size() - done, ioChunk);
        const ssize_t n = ::pwrite(fd, data.data() + done, want, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return report(false);
        // Without this exit a write that makes no progress would loop forever.
        if (n == 0) {  // no progress and no error: treat as no room
            errno = ENOSPC;
            return report(false);
        }
        done += static_cast<std::size_t>(n);
    }
    return report(true);
}

bool truncateTo(int fd, std::uint64_t size) {
    int rc = 0;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void closeFd(int fd) {
    // A negative descriptor is ignored, so the result of a failed open can be passed in.
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
