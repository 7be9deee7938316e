/*
 * Keeps a fixed array of host descriptors, where an entry's kind tells whether it is free. Opening
 * goes through add, which frees the chosen entry with release before filling it; later lookups go
 * through find, which compares serials, or findHandle, which goes by index alone. A clock counted
 * up by add and find orders the entries by use, and add reads that order when it has to give one
 * up.
 */
#include "platform/open_files.h"

#include <algorithm>
#include <cassert>

#include "platform/host_io.h"

namespace platform {

OpenFileTable::~OpenFileTable() {
    // Free entries hold fd -1, so closeFd is called with -1 too and has to accept it.
    for (auto& f : files_) closeFd(f.fd);
}

int OpenFileTable::add(int fd, OpenKind kind) {
    assert(kind != OpenKind::free && fd >= 0);
    int chosen = -1;
    int victim = -1;
    for (int i = 0; i < openFileLimit && chosen < 0; ++i) {
        const OpenFile& f = files_[static_cast<std::size_t>(i)];
        if (f.kind == OpenKind::free)
            chosen = i;
        else if (kind == OpenKind::fcb && f.kind == OpenKind::fcb && !f.written &&
                 (victim < 0 || f.lastUse < files_[static_cast<std::size_t>(victim)].lastUse))
            victim = i;
    }
    // The loop stops at the first free entry, so the victim counts only in a full table: with
    // unwritten FCB entries last used at 7, 3 and 9, the one at 3 goes.
    if (chosen < 0) chosen = victim;
    if (chosen < 0) {
        closeFd(fd);
        return -1;
    }
    release(chosen);
    OpenFile& f = files_[static_cast<std::size_t>(chosen)];
    f.fd = fd;
    f.kind = kind;
    f.serial = nextSerial_++;
    if (nextSerial_ == 0) nextSerial_ = 1;  // 0 never names an open file
    f.written = false;
    f.lastUse = ++clock_;
    return chosen;
}

bool OpenFileTable::hasRoom(OpenKind kind) const {
    return std::any_of(files_.begin(), files_.end(), [kind](const OpenFile& f) {
        return f.kind == OpenKind::free ||
               (kind == OpenKind::fcb && f.kind == OpenKind::fcb && !f.written);
    });
}

OpenFile* OpenFileTable::find(int index, std::uint32_t serial) {
    if (index < 0 || index >= openFileLimit) return nullptr;
    OpenFile& f = files_[static_cast<std::size_t>(index)];
    if (f.kind == OpenKind::free || f.serial != serial) return nullptr;
    f.lastUse = ++clock_;
    return &f;
}

OpenFile* OpenFileTable::findHandle(int index) {
    if (index < 0 || index >= openFileLimit) return nullptr;
    OpenFile& f = files_[static_cast<std::size_t>(index)];
    // lastUse stays as it is, since only FCB entries are compared by it.
    return f.kind == OpenKind::handle ? &f : nullptr;
}

OpenFile& OpenFileTable::at(int index) {
    assert(index >= 0 && index < openFileLimit);
    return files_[static_cast<std::size_t>(index)];
}

void OpenFileTable::release(int index) {
    assert(index >= 0 && index < openFileLimit);
    OpenFile& f = files_[static_cast<std::size_t>(index)];
    closeFd(f.fd);
    f = OpenFile{};
}

}  // namespace platform
