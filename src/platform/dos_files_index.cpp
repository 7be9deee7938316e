/*
 * Finds the host spellings of a name from a small cache of directory listings that inotify notices
 * keep current. A look-up applies the queued notices to the cached listings, then compares the
 * directory's device, inode and modification time with what was recorded to decide between using
 * the listing and reading the directory again. If no listing can be kept, a plain reading answers
 * instead. Pointers to a cached directory lead into one shared vector, so a call that adds, drops
 * or applies notices can make them invalid.
 */
#include "platform/dos_files_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dos_path.h"

namespace platform {
namespace {

// Entries appearing and going, and the directory itself going.
constexpr std::uint32_t watchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// IN_IGNORED and IN_UNMOUNT are absent from watchedChanges because the kernel sends them unasked.
constexpr std::uint32_t directoryGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Changes ASCII letters only, so the key of "Foo.txt" is "FOO.TXT", while names that differ in the
// case of an accented letter keep separate keys.
std::string folded(std::string_view name) {
    std::string result(name);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Nanoseconds are kept because two changes within one second would look the same in whole seconds.
std::int64_t modifiedNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Inserts in byte order and ignores a name already there. Duplicates do occur: an entry created
// during a reading can come both from readdir and from its notice.
void addName(std::vector<std::string>& spellings, std::string_view name) {
    const auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
    if (at == spellings.end() || *at != name) spellings.insert(at, std::string(name));
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

// Closing the last descriptor of the inotify instance also ends its watches, so they need no
// removal one by one.
DirectoryIndex::~DirectoryIndex() {
    if (notify_ >= 0) ::close(notify_);
}

bool DirectoryIndex::spellings(const std::string& hostDirectory, std::string_view name,
                               std::vector<std::string>& found) {
    found.clear();
    // The count is tested first, so the first three look-ups never reach notices() and create no
    // descriptor; the fourth is the first that can.
    if (++lookups_ <= unwatchedLookups || !notices())
        return readUnwatched(hostDirectory, name, found);
    // Must come before known(): a notice may erase a directory and shift the others, which would
    // leave a pointer taken earlier dangling.
    takeNotices();
    struct stat st {};
    if (::stat(hostDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    Directory* directory = known(st.st_dev, st.st_ino);
    if (directory != nullptr) {
        // A creation, for example, moves the time and also queues a notice. With the notice
        // applied the listing already holds the new name and stays; a new time alone means an
        // unexplained change, and the listing goes.
        if (modifiedNs(st) != directory->modifiedNs && !directory->noticed) {
            // Changed, and no notice says how.
            forget(static_cast<std::size_t>(directory - directories_.data()));
            directory = nullptr;
        } else {
            // The new time becomes the baseline and the flag is cleared, so an earlier notice
            // can't vouch for a later change.
            directory->modifiedNs = modifiedNs(st);
            directory->noticed = false;
        }
    }
    if (directory == nullptr) directory = readDirectory(hostDirectory);
    if (directory == nullptr) return readUnwatched(hostDirectory, name, found);
    directory->lastUse = ++uses_;
    // A name with no spelling is still a successful look-up: found stays empty and the result is
    // true.
    const auto it = directory->names.find(folded(name));
    if (it != directory->names.end()) found = it->second;
    return true;
}

// Sets up inotify on first need. A failure is remembered in unavailable_, so later look-ups go
// straight to plain readings without trying again.
bool DirectoryIndex::notices() {
    // A forked child shares the parent's notice queue: what it read the parent would miss.
    if (notify_ >= 0 && owner_ != ::getpid()) {
        ::close(notify_);
        notify_ = -1;
        // Cleared without inotify_rm_watch: the watches belong to the instance shared with the
        // parent, which would lose them too.
        directories_.clear();
    }
    if (notify_ >= 0) return true;
    if (unavailable_) return false;
    // IN_NONBLOCK is what lets takeNotices read until the queue is empty; a blocking read would
    // wait there for the next change.
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unavailable_ = notify_ < 0;
    owner_ = ::getpid();
    return !unavailable_;
}

void DirectoryIndex::takeNotices() {
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(notify_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EAGAIN: none left
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(n)) {
            inotify_event event{};
            // Copied out because the buffer is plain bytes, not inotify_event objects.
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            const char* text = buffer.data() + offset + sizeof event;
            // The kernel pads the name with zero bytes up to event.len, so the text ends at the
            // first zero. A notice about the directory itself has length 0 and gives an empty
            // name.
            const std::size_t room = std::min<std::size_t>(
                event.len, static_cast<std::size_t>(n) - offset - sizeof event);
            applyNotice(event.wd, event.mask, std::string_view(text, ::strnlen(text, room)));
            offset += sizeof event + event.len;
        }
    }
}

void DirectoryIndex::applyNotice(int watch, std::uint32_t mask, std::string_view name) {
    if (mask & IN_Q_OVERFLOW) {  // notices were lost: nothing kept can be trusted
        while (!directories_.empty()) forget(directories_.size() - 1);
        return;
    }
    // Notices for a forgotten directory can still be queued, including the IN_IGNORED that
    // removing its watch causes; they match no entry and are dropped.
    const auto it = std::find_if(directories_.begin(), directories_.end(),
                                 [watch](const Directory& d) { return d.watch == watch; });
    if (it == directories_.end()) return;
    if (mask & directoryGone) {
        forget(static_cast<std::size_t>(it - directories_.begin()));
        return;
    }
    it->noticed = true;
    if (name.empty()) return;
    // Renaming "Foo" to "foo" gives two notices with the same key: the first removes the old
    // spelling, the second adds the new one.
    const std::string key = folded(name);
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        addName(it->names[key], name);
        return;
    }
    const auto names = it->names.find(key);
    if (names == it->names.end()) return;
    auto& spellings = names->second;
    const auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
    if (at != spellings.end() && *at == name) spellings.erase(at);
    // An empty group is removed so that names that come and go don't pile up in the map.
    if (spellings.empty()) it->names.erase(names);
}

void DirectoryIndex::forget(std::size_t index) {
    (void)::inotify_rm_watch(notify_, directories_[index].watch);  // it may be gone already
    directories_.erase(directories_.begin() + static_cast<std::ptrdiff_t>(index));
}

DirectoryIndex::Directory* DirectoryIndex::known(dev_t device, ino_t inode) {
    for (auto& d : directories_)
        if (d.device == device && d.inode == inode) return &d;
    return nullptr;
}

DirectoryIndex::Directory* DirectoryIndex::readDirectory(const std::string& hostDirectory) {
    const int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The watch, the identity and the names all come from the directory opened,
    // even if another one takes its place meanwhile. The watch comes first, so
    // that whatever changes during the reading is noticed.
    struct stat st {};
    // inotify_add_watch wants a path, and this one leads to the directory behind fd whatever its
    // name now refers to.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    const int watch =
        ::fstat(fd, &st) == 0 ? ::inotify_add_watch(notify_, opened.c_str(), watchedChanges) : -1;
    // From here closedir also closes fd; if no stream was made, fd must be closed by hand.
    std::unique_ptr<DIR, DirCloser> dir(watch >= 0 ? ::fdopendir(fd) : nullptr);
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    ++readings_;
    Names names;
    for (;;) {
        // readdir returns null both at the end and on an error, and errno tells them apart only if
        // cleared first.
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (d == nullptr) break;
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") addName(names[folded(name)], name);
    }
    if (errno != 0) {  // cut short: not a listing to keep
        (void)::inotify_rm_watch(notify_, watch);
        return nullptr;
    }
    // The same directory read before (under this watch) is replaced.
    std::erase_if(directories_, [watch](const Directory& d) { return d.watch == watch; });
    if (directories_.size() >= maxDirectories) {
        // The fifth directory takes the place of the one looked up longest ago.
        const auto oldest = std::min_element(
            directories_.begin(), directories_.end(),
            [](const Directory& a, const Directory& b) { return a.lastUse < b.lastUse; });
        forget(static_cast<std::size_t>(oldest - directories_.begin()));
    }
    // The time was taken before the listing, so a change during the reading shows up as a newer
    // time at a later look-up.
    directories_.push_back(
        Directory{watch, st.st_dev, st.st_ino, modifiedNs(st), false, 0, std::move(names)});
    takeNotices();  // what changed while it was read
    // Looked up afresh, since the notices just applied may have dropped the new entry; the result
    // is then null and the caller falls back to a plain reading.
    return known(st.st_dev, st.st_ino);
}

// Appends to found, which the caller has emptied, and sorts it so the order agrees with that of a
// cached answer.
bool DirectoryIndex::readUnwatched(const std::string& hostDirectory, std::string_view name,
                                   std::vector<std::string>& found) {
    std::vector<std::string> names;
    ++readings_;
    if (!listNames(hostDirectory, names)) return false;
    const std::string key = folded(name);
    for (auto& n : names)
        if (folded(n) == key) found.push_back(std::move(n));
    std::sort(found.begin(), found.end());
    return true;
}

}  // namespace platform
