// The DOS file control block: the fields of its first 37 bytes, kept as
// plain members, plus a reference into the open-file table of the DosFiles
// that opened it. The FCB services of DosFiles (dos_files.h) read and fill it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::size_t fcbNameLength = 11;  // 8 name bytes, 3 extension bytes
inline constexpr std::size_t fcbBaseLength = 8;
inline constexpr std::size_t fcbRecordSize = 128;
// The record number (current block x 128 + current record) has 23 bits, so
// sequential records reach 2^23 x 128 bytes = 1 GiB into a file.
inline constexpr std::uint32_t fcbRecordLimit = std::uint32_t{1} << 23;
inline constexpr std::uint64_t fcbSizeLimit = std::uint64_t{fcbRecordLimit} * fcbRecordSize;

// The 11-byte name field: upper case, blank-padded, "?" matching any byte.
using FcbName = std::array<std::uint8_t, fcbNameLength>;
inline constexpr FcbName blankFcbName{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

using Record = std::span<std::uint8_t, fcbRecordSize>;
using ConstRecord = std::span<const std::uint8_t, fcbRecordSize>;

// Results in AL, as DOS gave them.
inline constexpr std::uint8_t fcbOk = 0x00;
inline constexpr std::uint8_t fcbFailed = 0xFF;  // not found, no more, none deleted, not created
inline constexpr std::uint8_t readEndOfFile = 0x01;  // 14h: no data
inline constexpr std::uint8_t readPartial = 0x03;    // 14h: last record, partly filled
inline constexpr std::uint8_t writeDiskFull = 0x01;  // 15h

struct Fcb {
    std::uint8_t drive = 0;  // 0 = the default drive, 1 = A, 2 = B, ...
    FcbName name = blankFcbName;
    std::uint16_t currentBlock = 0;
    std::uint16_t recordSize = 0;  // set to 128 by open and create; records are always 128 bytes
    std::uint32_t fileSize = 0;    // set by open; grown by writes; close makes it the file's size
    std::uint16_t date = 0;  // DOS packed date of the last change: (year-1980)<<9 | month<<5 | day
    std::uint16_t time = 0;  // DOS packed time: hour<<11 | minute<<5 | second/2
    std::uint8_t currentRecord = 0;
    std::uint32_t randomRecord = 0;

    // Host side: which entry of the DosFiles' open-file table this FCB
    // opened (index + 1, 0 = none), and that entry's serial, so that a stale
    // or copied FCB can never reach a file opened later in the same entry.
    std::uint8_t hostSlot = 0;
    std::uint32_t hostSerial = 0;
};

}  // namespace platform
