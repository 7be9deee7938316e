/*
 * Gives DOS-style file services over host directories: drives map to host directories, FCB calls
 * see the current one as a flat set of 8.3 names, and handle calls take paths. A lookup resolves
 * the drive, finds a host entry and opens a descriptor, which goes into one table shared by both
 * kinds of call. An FCB carries the table slot and a serial, so later reads, writes and the close
 * find their file again. Searches run from a saved position over a cached listing, which creating,
 * deleting and remapping mark stale. A written FCB file gets its final length at close.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "platform/host_io.h"

namespace platform {
namespace {

constexpr std::uint16_t recordsPerBlock = 128;

// The buffer doubles from 256 bytes while getcwd reports ERANGE; any other error, or a buffer
// already above 1 MiB, gives an empty string. Going through c_str drops the unused zeros behind
// the path.
std::string currentHostDirectory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

// DOS packed date and time of a host time, clamped to what DOS can hold (1980-2107).
void packDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (::localtime_r(&t, &tm) != nullptr && tm.tm_year + 1900 >= 1980) {
        year = tm.tm_year + 1900;
        month = tm.tm_mon + 1;
        day = tm.tm_mday;
        hour = tm.tm_hour;
        minute = tm.tm_min;
        second = std::min(tm.tm_sec, 59);  // a leap second
        if (year > 2107) {
            year = 2107;
            month = 12;
            day = 31;
            hour = 23;
            minute = 59;
            second = 59;
        }
    }
    // The year takes seven bits, hence the upper end 1980 + 127 = 2107. As an example, 9 March
    // 2024 packs to 44 << 9 | 3 << 5 | 9 = 22633, and 13:45:31 to 13 << 11 | 45 << 5 | 15 = 28079;
    // the odd second is lost.
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::uint32_t recordNumber(const Fcb& fcb) {
    return std::uint32_t{fcb.currentBlock} * recordsPerBlock + fcb.currentRecord;
}

void moveToRecord(Fcb& fcb, std::uint32_t next) {
    if (next >= fcbRecordLimit) {
        // Past the last record an FCB can name: left there, so that further
        // reads find the end and further writes find no room.
        fcb.currentBlock = 0xFFFF;
        fcb.currentRecord = recordsPerBlock;
        return;
    }
    fcb.currentBlock = static_cast<std::uint16_t>(next / recordsPerBlock);
    fcb.currentRecord = static_cast<std::uint8_t>(next % recordsPerBlock);
}

void advanceRecord(Fcb& fcb) {
    moveToRecord(fcb, recordNumber(fcb) + 1);
}

// After a random block transfer of `count` records from the random record.
void passRecords(Fcb& fcb, std::uint32_t count) {
    // Random and sequential positions move together, so a sequential call after a block transfer
    // carries on behind it. With a count of 0 the sequential position is still set to the random
    // record.
    fcb.randomRecord += count;
    moveToRecord(fcb, fcb.randomRecord);
}

bool hasWildcard(const FcbName& name) {
    return std::find(name.begin(), name.end(), '?') != name.end();
}

// Splits an optional "X:" off a DOS path: the drive byte (0 = default, 1 = A) and the rest.
std::uint8_t splitDrive(std::string_view& path) {
    // The view is cut at a NUL and, when a drive is found, moved past it in the caller's variable.
    // Clearing bit 5 folds the case, so "c:\X" gives 3 and leaves "\X"; a colon after something
    // other than a letter gives 0 and stays in the path.
    path = path.substr(0, path.find('\0'));
    if (path.size() < 2 || path[1] != ':') return 0;
    const char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return 0;
    path.remove_prefix(2);
    return static_cast<std::uint8_t>(letter - 'A' + 1);
}

}  // namespace

DosFiles::DosFiles() : DosFiles(currentHostDirectory()) {}

DosFiles::DosFiles(const std::string& driveA, NameCharacters names) : names_(names) {
    DriveOption a;
    if (canonicalDirectory(driveA.empty() ? currentHostDirectory() : driveA, a.directory) == DirectoryCheck::ok) drives_.map(a);
}

// --- Drives ---------------------------------------------------------------

void DosFiles::mapDrive(const DriveOption& option) {
    drives_.map(option);
    // The cached listing is recognised by drive number and DOS directory, not by host directory,
    // so after a remapping it could pass for the new drive's contents.
    listing_.valid = false;
}

std::uint8_t DosFiles::selectDisk(std::uint8_t drive) {
    return drives_.select(drive);
}

std::uint8_t DosFiles::currentDisk() const {
    return static_cast<std::uint8_t>(drives_.defaultDrive());
}

bool DosFiles::getCurrentDirectory(std::uint8_t drive, std::string& path) const {
    const int index = drives_.resolve(drive);
    if (index < 0) return false;
    std::string result;
    for (const auto& name : drives_.current(index)) {
        if (!result.empty()) result += '\\';
        result += name;
    }
    path = std::move(result);
    return true;
}

bool DosFiles::changeDirectory(std::string_view path) {
    const std::uint8_t driveByte = splitDrive(path);
    const int index = drives_.resolve(driveByte);
    HostEntry entry;
    // A bare "D:" is empty after splitDrive and is refused. With a drive in front, the current
    // directory of that drive changes while the default drive stays as it is.
    if (index < 0 || path.empty() ||
        !walkDosPath(drives_.root(index), drives_.current(index), path, entry) ||
        !entry.isDirectory)
        return false;
    drives_.setCurrent(index, std::move(entry.place));
    return true;
}

bool DosFiles::hostDirectory(std::uint8_t drive, std::string& host) const {
    const int index = drives_.resolve(drive);
    return index >= 0 && realDirectory(drives_.root(index), drives_.current(index), host);
}

bool DosFiles::hostPath(std::string_view path, std::string& host) const {
    HostEntry entry;
    if (!resolvePath(path, entry)) return false;
    host = std::move(entry.hostPath);
    return true;
}

bool DosFiles::diskSpace(std::uint8_t drive, DiskSpace& space) const {
    const int index = drives_.resolve(drive);
    if (index < 0) return false;
    struct statvfs st {};
    int rc = 0;
    do {
        rc = ::statvfs(drives_.root(index).c_str(), &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    // Block counts are in units of f_frsize; f_bsize stands in when that is 0. The counts are
    // widened first so that the multiplication is done in 64 bits.
    const std::uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    space.totalBytes = static_cast<std::uint64_t>(st.f_blocks) * unit;
    space.freeBytes = static_cast<std::uint64_t>(st.f_bavail) * unit;
    return true;
}

// --- Directory contents as the FCB services see them ------------------------

bool DosFiles::visibleEntry(int drive, const std::string& hostDirectory, const DirPath& directory,
                            const std::string& name, HostEntry& entry) const {
    // The filter behind every FCB lookup: directories, special files and files too large for an
    // FCB don't exist for these calls. A local entry is filled first, so a refusal leaves the
    // caller's untouched.
    HostEntry e;
    if (!inspectEntry(drives_.root(drive), hostDirectory, directory, name, e) || !e.isRegular ||
        e.size > fcbSizeLimit)
        return false;
    entry = std::move(e);
    return true;
}

bool DosFiles::listVisible(int drive, const DirPath& directory,
                           std::vector<Listed>& entries) const {
    std::string hostDirectory;
    std::vector<std::string> names;
    if (!realDirectory(drives_.root(drive), directory, hostDirectory) ||
        !listNames(hostDirectory, names))
        return false;
    std::vector<Listed> visible;
    for (auto& name : names) {
        FcbName field;
        HostEntry entry;
        if (fcbNameFromHost(name, field, names_) &&
            visibleEntry(drive, hostDirectory, directory, name, entry))
            visible.push_back({field, std::move(name)});
    }
    // fcbSearchNext relies on this order for its binary search, and unique needs equal names side
    // by side. Of "README.TXT" and "Readme.txt" the first sorts lower and is the one kept.
    std::sort(visible.begin(), visible.end(), [](const Listed& a, const Listed& b) {
        return a.name != b.name ? a.name < b.name : a.host < b.host;
    });
    // Host names differing only in case are one DOS name: the smallest host name stays.
    visible.erase(std::unique(visible.begin(), visible.end(),
                              [](const Listed& a, const Listed& b) { return a.name == b.name; }),
                  visible.end());
    entries = std::move(visible);
    return true;
}

bool DosFiles::hostSpellings(int drive, const FcbName& name, std::string& hostDirectory,
                                std::vector<std::string>& hosts) const {
    // The index is asked for the host names matching this form, which spares an exact name the
    // full listing. Both callers test for wildcards first, since a pattern has no single host
    // name.
    std::string lower;
    if (!hostNameFromFcb(name, lower, names_) ||
        !realDirectory(drives_.root(drive), drives_.current(drive), hostDirectory) ||
        !index_.spellings(hostDirectory, lower, hosts))
        return false;
    // Only the spellings the 8.3 view shows as this name.
    std::erase_if(hosts, [&name, this](const std::string& host) {
        FcbName field;
        return !fcbNameFromHost(host, field, names_) || !fcbNameMatches(name, field);
    });
    return true;
}

bool DosFiles::findVisible(int drive, const FcbName& pattern, HostEntry& entry) const {
    const DirPath& directory = drives_.current(drive);
    std::string hostDirectory;
    if (!hasWildcard(pattern)) {
        // The smallest visible host spelling, as in a listing.
        std::vector<std::string> hosts;
        if (!hostSpellings(drive, pattern, hostDirectory, hosts)) return false;
        return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
            return visibleEntry(drive, hostDirectory, directory, host, entry);
        });
    }
    std::vector<Listed> entries;
    if (!listVisible(drive, directory, entries) ||
        !realDirectory(drives_.root(drive), directory, hostDirectory))
        return false;
    for (const auto& listed : entries) {
        if (fcbNameMatches(pattern, listed.name) &&
            visibleEntry(drive, hostDirectory, directory, listed.host, entry))
            return true;
    }
    return false;
}

// --- FCB services --------------------------------------------------------

OpenFile* DosFiles::fcbFile(const Fcb& fcb) {
    // The FCB holds the slot number plus one, so 0 means no open file. A copied FCB may outlive
    // its file: the serial is passed along to tell that file from a later one in the same slot,
    // and the kind test keeps FCB calls away from files opened by handle.
    if (fcb.hostSlot == 0) return nullptr;
    OpenFile* file = files_.find(fcb.hostSlot - 1, fcb.hostSerial);
    return (file != nullptr && file->kind == OpenKind::fcb) ? file : nullptr;
}

// Called before an open or create reuses the FCB, because overwriting the slot and serial would
// leave the earlier file open with nothing pointing to it. The close also settles that file's
// length; its result is ignored.
void DosFiles::dropFcb(Fcb& fcb) {
    if (fcbFile(fcb) != nullptr) (void)fcbClose(fcb);
    fcb.hostSlot = 0;
    fcb.hostSerial = 0;
}

// Takes over fd: each failing path leaves it closed, after fstat directly and otherwise through
// files_.add, which closes what it can't store.
std::uint8_t DosFiles::attachFcb(Fcb& fcb, int drive, int fd, bool created) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        closeFd(fd);
        return fcbFailed;
    }
    const int slot = files_.add(fd, OpenKind::fcb);
    if (slot < 0) return fcbFailed;
    OpenFile& file = files_.at(slot);
    // A created file gets the FCB's size at close even when nothing is written to it.
    file.written = created;
    // The resolved drive replaces a 0 for the default one, so drive index 2 is stored as 3 and a
    // later change of the default doesn't affect this FCB. currentRecord and randomRecord stay as
    // the caller set them.
    fcb.drive = static_cast<std::uint8_t>(drive + 1);
    fcb.currentBlock = 0;
    fcb.recordSize = fcbRecordSize;
    // Visible files are at most fcbSizeLimit; one that grew since is cut to what an FCB can name.
    fcb.fileSize = created ? 0
                           : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                 static_cast<std::uint64_t>(st.st_size), fcbSizeLimit));
    packDateTime(static_cast<std::int64_t>(st.st_mtime), fcb.date, fcb.time);
    fcb.hostSlot = static_cast<std::uint8_t>(slot + 1);
    fcb.hostSerial = file.serial;
    return fcbOk;
}

std::uint8_t DosFiles::fcbOpen(Fcb& fcb) {
    dropFcb(fcb);
    const int drive = drives_.resolve(fcb.drive);
    HostEntry entry;
    if (drive < 0 || !findVisible(drive, fcb.name, entry)) return fcbFailed;
    int fd = openRegularFile(entry.hostPath, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = openRegularFile(entry.hostPath, O_RDONLY);  // readable only: writes will fail
    if (fd < 0) return fcbFailed;
    return attachFcb(fcb, drive, fd, false);
}

std::uint8_t DosFiles::fcbClose(Fcb& fcb) {
    const OpenFile* file = fcbFile(fcb);
    const int slot = fcb.hostSlot - 1;
    fcb.hostSlot = 0;
    fcb.hostSerial = 0;
    if (file == nullptr) return fcbFailed;
    // The length has to be set before release, while the descriptor is still open. The FCB's size
    // wins over what is on disk: if a program writes three records and then lowers fileSize to
    // 300, 300 bytes remain. A file that was opened and just read keeps its length. A failed
    // truncation is reported, but the slot is freed all the same.
    const bool sized = !file->written || truncateTo(file->fd, fcb.fileSize);
    files_.release(slot);
    return sized ? fcbOk : fcbFailed;
}

// The drive, directory and pattern are copied, so the continuing search ignores later changes of
// the current directory or of the pattern FCB. The first match is then found by the same path as
// the following ones.
std::uint8_t DosFiles::fcbSearchFirst(const Fcb& pattern, Fcb& found) {
    search_ = DirectorySearch{};
    const int drive = drives_.resolve(pattern.drive);
    if (drive < 0) return fcbFailed;
    search_.drive = static_cast<std::uint8_t>(drive + 1);
    search_.directory = drives_.current(drive);
    search_.pattern = pattern.name;
    listing_.valid = false;  // a new search sees the directory as it is now
    return fcbSearchNext(found);
}

std::uint8_t DosFiles::fcbSearchNext(Fcb& found) {
    const int drive = search_.drive - 1;
    if (!drives_.mapped(drive)) return fcbFailed;
    if (!listing_.valid || listing_.drive != drive || listing_.directory != search_.directory) {
        std::vector<Listed> entries;
        if (!listVisible(drive, search_.directory, entries)) return fcbFailed;
        listing_ = Listing{true, drive, search_.directory, std::move(entries)};
    }
    std::string hostDirectory;
    if (!realDirectory(drives_.root(drive), search_.directory, hostDirectory)) return fcbFailed;
    auto it = listing_.entries.begin();
    if (search_.found) {
        // Resuming by name and not by index keeps the place when the listing was rebuilt in
        // between: after B, a listing of A, C, D continues at C even if B has been deleted.
        it = std::upper_bound(it, listing_.entries.end(), search_.last,
                              [](const FcbName& name, const Listed& l) { return name < l.name; });
    }
    for (; it != listing_.entries.end(); ++it) {
        HostEntry entry;
        if (!fcbNameMatches(search_.pattern, it->name) ||
            !visibleEntry(drive, hostDirectory, search_.directory, it->host, entry))
            continue;  // not wanted, or gone since the directory was read
        search_.last = it->name;
        search_.found = true;
        Fcb result;
        result.drive = search_.drive;
        result.name = it->name;
        result.fileSize = static_cast<std::uint32_t>(entry.size);
        packDateTime(entry.modified, result.date, result.time);
        result.hostSlot = found.hostSlot;  // an open file there stays reachable, to be closed
        result.hostSerial = found.hostSerial;
        found = result;
        return fcbOk;
    }
    return fcbFailed;
}

std::uint8_t DosFiles::fcbDelete(const Fcb& pattern) {
    const int drive = drives_.resolve(pattern.drive);
    std::string hostDirectory;
    std::vector<std::string> names;
    if (drive < 0) return fcbFailed;
    // A pattern goes through the raw host names and not listVisible, which keeps one spelling per
    // DOS name; otherwise a second spelling would show up once the first was removed.
    if (hasWildcard(pattern.name)) {
        if (!realDirectory(drives_.root(drive), drives_.current(drive), hostDirectory) ||
            !listNames(hostDirectory, names))
            return fcbFailed;
    } else if (!hostSpellings(drive, pattern.name, hostDirectory, names)) {
        return fcbFailed;
    }
    listing_.valid = false;
    bool removed = false;
    for (const auto& name : names) {
        FcbName field;
        HostEntry entry;
        if (!fcbNameFromHost(name, field, names_) || !fcbNameMatches(pattern.name, field) ||
            !visibleEntry(drive, hostDirectory, drives_.current(drive), name, entry))
            continue;
        if (::unlink((hostDirectory + '/' + name).c_str()) == 0) removed = true;
    }
    return removed ? fcbOk : fcbFailed;
}

std::uint8_t DosFiles::fcbReadSequential(Fcb& fcb, Record record) {
    OpenFile* file = fcbFile(fcb);
    const std::uint32_t r = recordNumber(fcb);
    if (file == nullptr || r >= fcbRecordLimit) return readEndOfFile;
    std::array<std::uint8_t, fcbRecordSize> data{};  // zeros after a short last record
    const long n = readAt(file->fd, data, std::uint64_t{r} * fcbRecordSize);
    if (n <= 0) return readEndOfFile;
    // The caller's record is written after the read has succeeded, so it keeps its contents at the
    // end of the file. A read error is reported as end of file too.
    std::copy(data.begin(), data.end(), record.begin());
    advanceRecord(fcb);
    return static_cast<std::size_t>(n) < fcbRecordSize ? readPartial : fcbOk;
}

std::uint8_t DosFiles::fcbWriteSequential(Fcb& fcb, ConstRecord record) {
    OpenFile* file = fcbFile(fcb);
    const std::uint32_t r = recordNumber(fcb);
    if (file == nullptr || r >= fcbRecordLimit) return writeDiskFull;
    // Marked before writing: bytes of a record that did not fit are cut off
    // again at close, since the FCB's size does not cover them.
    file->written = true;
    if (!writeAllAt(file->fd, record, std::uint64_t{r} * fcbRecordSize)) return writeDiskFull;
    // Writing record 2 needs a size of 3 * fcbRecordSize; the maximum keeps a rewrite of an early
    // record from shortening the file.
    fcb.fileSize = std::max<std::uint32_t>(fcb.fileSize, (r + 1) * fcbRecordSize);
    advanceRecord(fcb);
    return fcbOk;
}

std::uint8_t DosFiles::fcbRandomBlockRead(Fcb& fcb, std::span<std::uint8_t> records,
                                          std::uint16_t& count) {
    OpenFile* file = fcbFile(fcb);
    const std::uint32_t r = fcb.randomRecord;
    const std::size_t wanted = std::min<std::size_t>(count, records.size() / fcbRecordSize);
    count = 0;
    if (file == nullptr || r >= fcbRecordLimit) return readEndOfFile;
    if (wanted == 0) return fcbOk;
    const std::size_t asked = std::min<std::size_t>(wanted, fcbRecordLimit - r);
    const std::span<std::uint8_t> data = records.first(asked * fcbRecordSize);
    const long n = readAt(file->fd, data, std::uint64_t{r} * fcbRecordSize);
    const auto got = static_cast<std::size_t>(std::max(n, 0L));
    // Rounded up, so a partial last record counts: two full records and one more byte make 3, and
    // the rest of the third is filled with zeros. A read error becomes 0 bytes and is reported as
    // end of file.
    const std::size_t read = (got + fcbRecordSize - 1) / fcbRecordSize;
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(got),
              data.begin() + static_cast<std::ptrdiff_t>(read * fcbRecordSize), 0);
    count = static_cast<std::uint16_t>(read);
    passRecords(fcb, count);
    if (got % fcbRecordSize != 0) return readPartial;
    return read < asked || asked < wanted ? readEndOfFile : fcbOk;
}

std::uint8_t DosFiles::fcbRandomBlockWrite(Fcb& fcb, std::span<const std::uint8_t> records,
                                           std::uint16_t& count) {
    OpenFile* file = fcbFile(fcb);
    const std::uint32_t r = fcb.randomRecord;
    const std::size_t wanted = std::min<std::size_t>(count, records.size() / fcbRecordSize);
    // Taken before count is cleared. A count of 0 transfers no data but sets the size: random
    // record 10 makes it 10 * fcbRecordSize, applied to the file at close. Such a call may also
    // name the limit itself, one past the last writable record, to reach the greatest size.
    const bool sizeOnly = count == 0;
    count = 0;
    if (file == nullptr || r > fcbRecordLimit || (!sizeOnly && r == fcbRecordLimit))
        return writeDiskFull;
    file->written = true;  // as for 15h: what did not fit is cut off at close
    if (sizeOnly) {
        fcb.fileSize = r * fcbRecordSize;
        return fcbOk;
    }
    const std::size_t fits = std::min<std::size_t>(wanted, fcbRecordLimit - r);
    std::size_t written = 0;
    const bool all = writeAllAt(file->fd, records.first(fits * fcbRecordSize),
                                std::uint64_t{r} * fcbRecordSize, &written);
    // Whole records count. If writing from record 10 stops in the middle of the fourth record,
    // count is 3, the size covers at least 13 records and the FCB moves on to record 13.
    count = static_cast<std::uint16_t>(written / fcbRecordSize);
    if (count > 0)
        fcb.fileSize = std::max<std::uint32_t>(fcb.fileSize, (r + count) * fcbRecordSize);
    passRecords(fcb, count);
    return all && fits == wanted ? fcbOk : writeDiskFull;
}

std::uint8_t DosFiles::fcbCreate(Fcb& fcb) {
    dropFcb(fcb);
    const int drive = drives_.resolve(fcb.drive);
    std::string hostName;
    std::string hostDirectory;
    if (drive < 0 || !hostNameFromFcb(fcb.name, hostName, names_) ||
        !realDirectory(drives_.root(drive), drives_.current(drive), hostDirectory))
        return fcbFailed;
    if (!files_.hasRoom(OpenKind::fcb)) return fcbFailed;  // before an existing file is emptied
    listing_.valid = false;
    HostEntry existing;
    // An existing file is emptied under the spelling it has, so creating README.TXT over
    // "Readme.txt" doesn't put a second host name beside it.
    const std::string path =
        findVisible(drive, fcb.name, existing) ? existing.hostPath : hostDirectory + '/' + hostName;
    const int fd = openRegularFile(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return fcbFailed;
    return attachFcb(fcb, drive, fd, true);
}

ParsedName DosFiles::parseFileName(std::string_view text, std::uint8_t options, Fcb& fcb) const {
    return parseFcbName(text, options, fcb, drives_.mappedMask());
}

// --- Handle services -------------------------------------------------------

bool DosFiles::resolvePath(std::string_view path, HostEntry& entry) const {
    const std::uint8_t driveByte = splitDrive(path);
    const int index = drives_.resolve(driveByte);
    return index >= 0 && !path.empty() &&
           walkDosPath(drives_.root(index), drives_.current(index), path, entry);
}

bool DosFiles::handleOpen(std::string_view path, std::uint8_t access, std::uint16_t& handle) {
    // Indexed by the access code, so the test against accessReadWrite must stay ahead of the
    // lookup and the order of the flags must follow the codes.
    constexpr int flagsByAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
    HostEntry entry;
    if (access > accessReadWrite || !resolvePath(path, entry) || !entry.isRegular) return false;
    const int fd = openRegularFile(entry.hostPath, flagsByAccess[access]);
    if (fd < 0) return false;
    const int slot = files_.add(fd, OpenKind::handle);
    if (slot < 0) return false;
    // Handles are slot numbers shifted by firstFileHandle, which leaves the lower numbers free;
    // the other handle calls subtract it again.
    handle = static_cast<std::uint16_t>(firstFileHandle + slot);
    return true;
}

bool DosFiles::handleOpenHost(const std::string& hostPath, std::uint16_t& handle) {
    // O_NONBLOCK so that a FIFO cannot hang the open.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // The check is made on the open descriptor and not on the path, so what was tested is what
    // gets read, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int slot = files_.add(fd, OpenKind::handle);  // closes it when the table is full
    if (slot < 0) return false;
    handle = static_cast<std::uint16_t>(firstFileHandle + slot);
    return true;
}

bool DosFiles::handleClose(std::uint16_t handle) {
    // A handle below firstFileHandle gives a negative slot, which findHandle has to refuse. Unlike
    // fcbClose, this sets no length.
    const int slot = handle - firstFileHandle;
    if (files_.findHandle(slot) == nullptr) return false;
    files_.release(slot);
    return true;
}

bool DosFiles::handleRead(std::uint16_t handle, std::span<std::uint8_t> buffer,
                          std::size_t& count) {
    const OpenFile* file = files_.findHandle(handle - firstFileHandle);
    if (file == nullptr) return false;
    const long n = readHere(file->fd, buffer);
    if (n < 0) return false;
    count = static_cast<std::size_t>(n);
    return true;
}

bool DosFiles::handleMovePointer(std::uint16_t handle, std::uint8_t origin, std::int32_t offset,
                                 std::uint32_t& position) {
    constexpr int whenceByOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const OpenFile* file = files_.findHandle(handle - firstFileHandle);
    if (file == nullptr || origin > originEnd) return false;
    // Remembered so that a move beyond what 32 bits can report is undone: the caller gets a
    // failure and an unmoved pointer. The offset is signed, so -10 from the end is possible.
    const off_t before = ::lseek(file->fd, 0, SEEK_CUR);
    const off_t after = ::lseek(file->fd, offset, whenceByOrigin[origin]);
    if (before < 0 || after < 0) return false;  // a failed lseek leaves the pointer alone
    if (static_cast<std::uint64_t>(after) > std::numeric_limits<std::uint32_t>::max()) {
        (void)::lseek(file->fd, before, SEEK_SET);
        return false;
    }
    position = static_cast<std::uint32_t>(after);
    return true;
}

bool DosFiles::getAttributes(std::string_view path, std::uint8_t& attributes) const {
    HostEntry entry;
    if (!resolvePath(path, entry)) return false;
    const bool writable = ::access(entry.hostPath.c_str(), W_OK) == 0;
    attributes =
        static_cast<std::uint8_t>((entry.isDirectory ? attributeDirectory : attributeArchive) |
                                  (writable ? 0 : attributeReadOnly));
    return true;
}

}  // namespace platform
