// The start-up banner, written right after the machine name "IBM-PC".
#pragma once

#include <string_view>

namespace core {

// Two compile-time texts that join on one line: the banner's leading blank separates it from the
// name, giving "IBM-PC Tolvex-MS V2.27".
inline constexpr std::string_view machineName = "IBM-PC";

// Each row inside the frame is 41 columns wide, escape sequences not counted: 32 before the
// version, 4 for "1.13", 5 blanks after. A longer version needs fewer blanks, or the right border
// shifts. The last escape resets the attributes before the help line.
inline constexpr std::string_view banner =
    " Tolvex-MS V2.27\r\n"
    "\x1b[0;1m"
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
    "\xBA                                         \xBA\r\n"
    "\xBA  Marlow Fenn College  Computing Center  \xBA\r\n"
    "\xBA     VT100 Emulator     Version \x1b[0;5;7m" "1.13\x1b[0;1m     \xBA\r\n"
    "\xBA                                         \xBA\r\n"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
    "\x1b[0m\r\n"
    "Type ? for help\r\n";

}  // namespace core
