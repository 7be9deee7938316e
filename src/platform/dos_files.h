// The DOS file services over host directories: drives, FCB services, file
// handles, directory search, the current directory, free space. One object
// holds all of it, so two programs in one process each have their own.
//
// What the FCB services see: in the current directory of the FCB's drive,
// the regular files (directly, or through a link that stays inside the
// drive) whose host names fit 8.3 (see fcbNameFromHost, with the name
// characters of the DOS version the object was made for) and that an FCB can
// address (at most 1 GiB); names compare without regard to case; when two
// host names differ only in case, the smaller one in byte order is the one
// seen. Directory searches go in the order of the 11-byte name field.
// Files are created with lower-case host names ("FOO     TXT" -> foo.txt).
//
// Handle services take DOS paths: an optional "X:", components separated by
// "\" or "/", relative to the drive's current directory or, after a leading
// separator, to its root. Components match host names without regard to
// case (an exact match first) and need not fit 8.3. No path leaves its
// drive's directory (see dos_path.h for ".." and links).
//
// Drive numbers follow DOS: 0Eh and 19h count 0 = A; FCBs, 47h and the
// other calls taking a drive byte use 0 = the default drive, 1 = A.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files_index.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/drive_map.h"
#include "platform/fcb.h"
#include "platform/open_files.h"

namespace platform {

struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // what an unprivileged user may still write
};

// A directory search (11h/12h) in progress, as a value the caller can keep
// and resume later, as DOS kept it in the search FCB.
struct DirectorySearch {
    std::uint8_t drive = 0;  // 1 = A; 0 = no search
    DirPath directory;       // the drive's current directory when the search began
    FcbName pattern = blankFcbName;
    FcbName last = blankFcbName;  // the name found last
    bool found = false;           // whether `last` is set
};

// Access codes of 3Dh.
inline constexpr std::uint8_t accessRead = 0;
inline constexpr std::uint8_t accessWrite = 1;
inline constexpr std::uint8_t accessReadWrite = 2;
// Origins of 42h.
inline constexpr std::uint8_t originStart = 0;
inline constexpr std::uint8_t originCurrent = 1;
inline constexpr std::uint8_t originEnd = 2;
// Attribute bits of 43h.
inline constexpr std::uint8_t attributeReadOnly = 0x01;
inline constexpr std::uint8_t attributeDirectory = 0x10;
inline constexpr std::uint8_t attributeArchive = 0x20;
// Handles 0-4 are the DOS devices; files get 5 and up.
inline constexpr std::uint16_t firstFileHandle = 5;

class DosFiles {
  public:
    // A: is the process's current directory (none when it cannot be found).
    DosFiles();
    // A: is `driveA`, or the current directory when it is empty (no drive
    // when it is not an existing directory). FCB names hold the characters
    // of `names`.
    explicit DosFiles(const std::string& driveA, NameCharacters names = NameCharacters::dos2);
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;
    // Files still open are closed as they stand (an FCB file keeps its whole records).
    ~DosFiles() = default;

    // --- Drives ---------------------------------------------------------
    // Maps a drive checked by parseDriveOption (drive_map.h), replacing an
    // earlier mapping of the letter; its current directory becomes its root.
    void mapDrive(const DriveOption& option);
    // Bit n set when drive n (0 = A) is mapped.
    [[nodiscard]] std::uint32_t mappedDrives() const { return drives_.mappedMask(); }
    // 0Eh select disk (0 = A): makes a mapped drive the default, changes
    // nothing for another; returns the number of drive letters in use (the
    // highest mapped drive + 1).
    std::uint8_t selectDisk(std::uint8_t drive);
    // 19h get current disk: the default drive, 0 = A.
    [[nodiscard]] std::uint8_t currentDisk() const;
    // INT 11h: bit 0 set when a drive is mapped; bits 6-7 the number of
    // mapped drives - 1, at most 3.
    [[nodiscard]] std::uint16_t equipmentList() const { return drives_.equipmentWord(); }

    // 47h: the current directory of `drive` (0 = default, 1 = A) as a DOS
    // path without the leading "\" ("" at the root, "SUB\Deeper" below it:
    // the host names as they are). False for an unmapped drive; `path` unchanged.
    [[nodiscard]] bool getCurrentDirectory(std::uint8_t drive, std::string& path) const;
    // 3Bh: makes the directory `path` names (DOS path, optional "X:") the
    // current directory of its drive. False when it names no directory of
    // the drive, or is empty; nothing changes then.
    [[nodiscard]] bool changeDirectory(std::string_view path);
    // The host path of the current directory of `drive` (0 = default, 1 = A),
    // for running programs there. False when unmapped or gone; `host` unchanged.
    [[nodiscard]] bool hostDirectory(std::uint8_t drive, std::string& host) const;
    // The host path of the existing file or directory a DOS path names (for
    // EXEC of a name found with 43h). False when there is none; `host` unchanged.
    [[nodiscard]] bool hostPath(std::string_view path, std::string& host) const;
    // Size and free space of the file system holding `drive` (0 = default,
    // 1 = A). False when unmapped or statvfs fails; `space` unchanged.
    [[nodiscard]] bool diskSpace(std::uint8_t drive, DiskSpace& space) const;

    // --- FCB services ---------------------------------------------------
    // The FCB's name field may hold "?" for open, search and delete. An FCB
    // already open when opened or created again is closed first.

    // 0Fh open: the first file matching the FCB's name. 0: the drive byte
    // becomes the actual drive, current block 0, record size 128, file size,
    // date and time set (current record untouched). FFh: not found (unmapped
    // drive, no such file, cannot be opened, open-file table full); the FCB's
    // fields are unchanged.
    std::uint8_t fcbOpen(Fcb& fcb);
    // 10h close: 0 closed. A file created or written through the FCB first
    // gets the FCB's file size as its size (cut or extended), so the caller
    // sets the exact final size before closing. FFh: the FCB was not open
    // (or its entry was given up), or the size could not be set; the file
    // is closed all the same.
    std::uint8_t fcbClose(Fcb& fcb);
    // 11h search first: the first file matching the FCB's name on its drive.
    // 0: `found` gets the actual drive (1 = A), the 11-byte name, file size,
    // date and time, and the other DOS fields as in a new Fcb (its host
    // reference is left alone, so an open file is not lost). FFh: none;
    // `found` unchanged. Either way the search becomes the current search.
    std::uint8_t fcbSearchFirst(const Fcb& pattern, Fcb& found);
    // 12h search next: the next match of the current search, as for 11h.
    // Files deleted since are skipped. FFh when there is none (or no search).
    std::uint8_t fcbSearchNext(Fcb& found);
    // The current search, to keep; and to make a kept one current again.
    [[nodiscard]] const DirectorySearch& currentSearch() const { return search_; }
    void resumeSearch(const DirectorySearch& search) { search_ = search; }
    // 13h delete: removes every matching file (a link is removed, not its
    // target), every host spelling of a matching 8.3 name included. 0 when
    // any was removed, FFh when none.
    std::uint8_t fcbDelete(const Fcb& pattern);
    // 14h sequential read of the record at current block/record into `record`:
    // 0 read; 3 last record, partly filled, the rest of `record` zeroed;
    // 1 end of file (also: not open, read error, beyond 1 GiB), `record`
    // unchanged. The record position advances on 0 and 3.
    std::uint8_t fcbReadSequential(Fcb& fcb, Record record);
    // 15h sequential write of `record` at current block/record: 0 written,
    // the position advances and the file size grows to cover the record;
    // 1 not written (disk full, quota, file size limit, I/O error, not open,
    // beyond 1 GiB), position and file size unchanged.
    std::uint8_t fcbWriteSequential(Fcb& fcb, ConstRecord record);
    // 27h random block read of up to `count` records (as many as `records`
    // holds) from the random record on: `count` becomes the number read,
    // the last of them zero-filled after a short end. 0 all read; 3 the
    // file ends within the last record read; 1 it ends before the records
    // asked for (also: not open, read error, beyond 1 GiB), maybe after
    // some. The random record and current block/record move past the
    // records read.
    std::uint8_t fcbRandomBlockRead(Fcb& fcb, std::span<std::uint8_t> records,
                                    std::uint16_t& count);
    // 28h random block write of `count` records of `records` (as many as it
    // holds) from the random record on: `count` becomes the number written,
    // the file size grows to cover them, and the random record and current
    // block/record move past them. 0 all written; 1 not all (disk full,
    // quota, file size limit, I/O error, not open, beyond 1 GiB). A `count`
    // of 0 writes nothing and makes the file size the random record's offset.
    std::uint8_t fcbRandomBlockWrite(Fcb& fcb, std::span<const std::uint8_t> records,
                                     std::uint16_t& count);
    // 16h create: an empty file of the FCB's name (an existing one of that
    // 8.3 name is emptied). 0: opened as for 0Fh, file size 0. FFh: the name
    // is not a legal file name (or holds "?"), the drive is unmapped, or the
    // host refused (unwritable directory, a directory of that name...); the
    // FCB's fields are unchanged.
    std::uint8_t fcbCreate(Fcb& fcb);
    // 29h parse file name into the FCB's drive byte and name field (see
    // parseFcbName); parseBadDrive when a drive letter is given that is not mapped.
    [[nodiscard]] ParsedName parseFileName(std::string_view text, std::uint8_t options,
                                           Fcb& fcb) const;

    // --- Handle services (a path ends at its first NUL, if any; one that is
    // empty after its drive names nothing) --------------------------------
    // 3Dh open an existing regular file, access 0 read, 1 write, 2 read and
    // write. True with the handle; false (nothing opened) when the path
    // names no regular file of a mapped drive, the access is refused or not
    // 0-2, or no handle is free.
    [[nodiscard]] bool handleOpen(std::string_view path, std::uint8_t access,
                                  std::uint16_t& handle);
    // A host file outside the drives, opened for reading as 3Dh would open
    // it (the user's own init file, found by the program, not by a DOS path;
    // a link to it is followed). False when it is no regular file or does
    // not open.
    [[nodiscard]] bool handleOpenHost(const std::string& hostPath, std::uint16_t& handle);
    // 3Eh close. False when `handle` is not open.
    [[nodiscard]] bool handleClose(std::uint16_t handle);
    // 3Fh read up to buffer.size() bytes at the file pointer. True with the
    // count (0 at the end of the file); false when `handle` is not open or
    // the read fails at once.
    [[nodiscard]] bool handleRead(std::uint16_t handle, std::span<std::uint8_t> buffer,
                                  std::size_t& count);
    // 42h move the file pointer by `offset` from the start, the current
    // position or the end. True with the new position; false (pointer
    // unchanged) for a bad handle or origin, or a position before the start
    // or beyond 32 bits.
    [[nodiscard]] bool handleMovePointer(std::uint16_t handle, std::uint8_t origin,
                                         std::int32_t offset, std::uint32_t& position);
    // 43h get attributes: true when the path names an existing file or
    // directory, with its attributes (directory, read-only, archive); false
    // when it does not exist; `attributes` unchanged then.
    [[nodiscard]] bool getAttributes(std::string_view path, std::uint8_t& attributes) const;

  private:
    // A visible file of a directory: its 8.3 field and its host name.
    struct Listed {
        FcbName name;
        std::string host;
    };
    struct Listing {
        bool valid = false;
        int drive = -1;
        DirPath directory;
        std::vector<Listed> entries;  // sorted by name, one per name
    };

    [[nodiscard]] bool listVisible(int drive, const DirPath& directory,
                                   std::vector<Listed>& entries) const;
    [[nodiscard]] bool findVisible(int drive, const FcbName& pattern, HostEntry& entry) const;
    // The host names in the drive's current directory that the 8.3 view
    // shows as `name` (which holds no "?"), smallest first, whatever they
    // are; false when no host name can stand for it or the directory cannot
    // be read.
    [[nodiscard]] bool hostSpellings(int drive, const FcbName& name, std::string& hostDirectory,
                                        std::vector<std::string>& hosts) const;
    [[nodiscard]] bool visibleEntry(int drive, const std::string& hostDirectory,
                                    const DirPath& directory, const std::string& name,
                                    HostEntry& entry) const;
    [[nodiscard]] bool resolvePath(std::string_view path, HostEntry& entry) const;
    [[nodiscard]] OpenFile* fcbFile(const Fcb& fcb);
    void dropFcb(Fcb& fcb);
    std::uint8_t attachFcb(Fcb& fcb, int drive, int fd, bool created);

    NameCharacters names_ = NameCharacters::dos2;
    DriveMap drives_;
    OpenFileTable files_;
    DirectorySearch search_;
    Listing listing_;
    // Finds a name without reading the whole directory each time (open,
    // create, and delete of one name); the cache it keeps is not part of the
    // state the services show.
    mutable DirectoryIndex index_;
};

}  // namespace platform
