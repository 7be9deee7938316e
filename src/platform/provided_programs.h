// The DOS programs the program runs by name and this platform provides in
// their place: the command interpreter's DIR and CHKDSK's report of a
// drive's space. Both write to the DOS console, as the programs did, and
// see the drives as the FCB services see them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fcb.h"

namespace platform {

class Platform;

// One entry line of DIR's listing, without its CR LF: the eight name bytes,
// a blank and the three extension bytes as stored, a blank and the size in
// eight columns (more when it has more digits), two blanks, the date as
// mm-dd-yy (month in two columns), two blanks and the time as hh:mm with "a"
// or "p" (hours in two columns). 39 characters while the size has at most
// eight digits.
[[nodiscard]] std::string directoryListingLine(const Fcb& entry);

// DIR with `arguments`, the text after "dir". Words beginning with "/"
// (switches) are passed over; the first other word is [d:][path][name]:
// a path that names a directory lists all of it, a name without "." matches
// every extension, no name matches everything. Writes CR LF, the volume line
// and the "Directory of" line, a blank line, one line per matching file
// (directoryListingLine) and "n File(s)  m bytes free"; or, instead of the
// files, "File not found", "Path not found" or, for a drive that is not
// mapped, only "Invalid drive specification". The drive's current directory
// is the same afterwards.
void listDirectory(Platform& platform, std::string_view arguments);

// CHKDSK for `drive` (0 = the default, 1 = A): writes CR LF and two lines,
// the bytes of total disk space and the bytes available on disk, each
// number in ten columns; for a drive that is not mapped (or whose space
// cannot be read), "Invalid drive specification".
void checkDisk(Platform& platform, std::uint8_t drive);

}  // namespace platform
