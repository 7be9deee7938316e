// System calls on host files with EINTR retried in one place, so that a
// signal arriving during a file service never shows as a failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// open(2) with O_CLOEXEC added, retried on EINTR. Never blocks on a FIFO or
// a device: the descriptor is returned only for a regular file, opened
// through no symbolic link in its last component. Returns the descriptor,
// or -1 with errno set (ENOENT, EISDIR, ENXIO for other kinds, ...).
[[nodiscard]] int openRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// Reads at `offset` until `buffer` is full or the file ends. Returns the
// number of bytes read, or -1 with errno set when the first read fails; a
// failure after some bytes returns those bytes.
[[nodiscard]] long readAt(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset);

// Reads at the file position, like readAt. The position moves by the count.
[[nodiscard]] long readHere(int fd, std::span<std::uint8_t> buffer);

// Writes all of `data` at `offset`. Returns true when every byte was written;
// false with errno set otherwise (ENOSPC, EDQUOT, EFBIG, EIO...), some bytes
// possibly written: `written`, when given, gets how many.
[[nodiscard]] bool writeAllAt(int fd, std::span<const std::uint8_t> data, std::uint64_t offset,
                              std::size_t* written = nullptr);

// ftruncate(2), retried on EINTR.
[[nodiscard]] bool truncateTo(int fd, std::uint64_t size);

// close(2), not retried (on Linux the descriptor is gone even after EINTR).
void closeFd(int fd);

}  // namespace platform
