// Command files: the TAKE command and the init file read at start-up. Both
// open a file and push it on the TAKE stack; the command loop then reads
// the file's commands as its next lines. Under DOS 1 files are opened with
// a file control block on a drive; under DOS 2 and later with a handle, by
// a DOS path that may name a drive and directories, looked up along PATH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/take_stack.h"
#include "parser/comnd.h"
#include "platform/platform.h"

namespace core {

inline constexpr std::string_view initFileName = "MSTOLVEX.INI";

// What the command files need to know of the program's state.
struct CommandFileSetup {
    std::uint8_t dosMajorVersion = 0;  // 0: DOS 1, control blocks only
    std::string_view pathValue;        // directories to search, ";"-separated
    bool takeEcho = false;
    // The host path of the user's own init file, taken when there is none
    // where the DOS search looks; empty: none.
    std::string userInitFile;
};

// The TAKE command: reads a file name and pushes the file. Under DOS 2 and
// later the name is the rest of the line (blanks included), found with
// findOnPath; "Take file not found" when it is empty, not found or does not
// open, and the command fails. Under DOS 1 it is a file specification
// opened with 0Fh; "Take file not found" when that fails, and the command
// succeeds without pushing anything. With five frames in use: "Passed
// maximum nesting level for TAKE command" and failure. With TAKE-ECHO on a
// pushed file is announced by CR LF.
[[nodiscard]] bool takeCommand(platform::Platform& platform, parser::Comnd& comnd, TakeStack& stack,
                               const CommandFileSetup& setup);

// Pushes the init file if it is there: under DOS 1 MSTOLVEX.INI on the
// default drive, otherwise MSTOLVEX.INI as findOnPath finds it; failing
// that, the user's own (setup.userInitFile). Nothing is written when there
// is none. The stack must have room (start-up pushes at
// most two frames).
void pushInitFile(platform::Platform& platform, TakeStack& stack, const CommandFileSetup& setup);

}  // namespace core
