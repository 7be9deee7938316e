// The open-file table of one DosFiles: the host descriptors behind open FCBs
// and file handles. Entries are found by index and checked by a serial that
// changes with every open, so an FCB that was closed, copied, or outlived its
// file can never reach another file that later took its entry.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// As DOS's FILES=20; the DOS handles 0-4 (console, AUX, PRN) are not in it.
inline constexpr int openFileLimit = 20;

enum class OpenKind : std::uint8_t { free, fcb, handle };

struct OpenFile {
    int fd = -1;
    OpenKind kind = OpenKind::free;
    std::uint32_t serial = 0;
    bool written = false;       // an FCB file that a write reached: close sets its size
    std::uint64_t lastUse = 0;  // for choosing the FCB entry to give up when the table is full
};

class OpenFileTable {
  public:
    OpenFileTable() = default;
    OpenFileTable(const OpenFileTable&) = delete;
    OpenFileTable& operator=(const OpenFileTable&) = delete;
    ~OpenFileTable();  // closes every descriptor still open

    // Takes ownership of `fd` and returns its entry's index. When the table
    // is full and an FCB is being opened, an FCB entry that was never
    // written is given up (the least recently used; its FCB then finds its
    // file closed), as DOS did with its FCB table; handles are never given
    // up. Returns -1 when no entry can be had; `fd` is then closed.
    [[nodiscard]] int add(int fd, OpenKind kind);

    // Whether add(_, kind) would find an entry now.
    [[nodiscard]] bool hasRoom(OpenKind kind) const;

    // The entry at `index` when it is in use with `serial`; nullptr otherwise.
    // A found entry is marked as just used.
    [[nodiscard]] OpenFile* find(int index, std::uint32_t serial);
    // The entry at `index` when it is in use as a handle; nullptr otherwise.
    [[nodiscard]] OpenFile* findHandle(int index);
    // The entry at `index` (0 to openFileLimit - 1, checked by assert).
    [[nodiscard]] OpenFile& at(int index);

    // Closes the descriptor of entry `index` and frees the entry.
    void release(int index);

  private:
    std::array<OpenFile, openFileLimit> files_{};
    std::uint32_t nextSerial_ = 1;
    std::uint64_t clock_ = 0;
};

}  // namespace platform
