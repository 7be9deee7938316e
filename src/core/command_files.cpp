#include "core/command_files.h"

#include <array>
#include <optional>
#include <string>

#include "core/find_on_path.h"

namespace core {
namespace {

constexpr std::string_view nestingMessage = "\r\nPassed maximum nesting level for TAKE command";
constexpr std::string_view notFoundMessage = "\r\nTake file not found";
constexpr std::string_view pathHelp = " File specification with optional path name ";
constexpr std::string_view specHelp = " Command file specification ";
constexpr platform::FcbName initFileFcbName{'M', 'S', 'T', 'O', 'L', 'V', 'E', 'X', 'I', 'N', 'I'};

// Opens `name` (found along PATH) for reading and pushes it. False when it
// is not found, does not open, or cannot be pushed; nothing is left open.
bool pushNamedFile(platform::Platform& platform, TakeStack& stack, std::string_view pathValue,
                   std::string_view name) {
    const std::optional<std::string> found = findOnPath(platform, pathValue, name);
    if (!found) return false;
    std::uint16_t handle = 0;
    if (!platform.files().handleOpen(*found, platform::accessRead, handle)) return false;
    if (stack.pushHandleFile(handle)) return true;
    (void)platform.files().handleClose(handle);
    return false;
}

// Opens the control block (current record 0) and pushes it. False when it
// does not open or cannot be pushed; nothing is left open.
bool pushControlBlock(platform::Platform& platform, TakeStack& stack, platform::Fcb& fcb) {
    fcb.currentRecord = 0;
    if (platform.files().fcbOpen(fcb) != platform::fcbOk) return false;
    if (stack.pushControlBlockFile(fcb)) return true;
    (void)platform.files().fcbClose(fcb);
    return false;
}

// The user's own init file, a host file outside the drives.
bool pushUserFile(platform::Platform& platform, TakeStack& stack, const std::string& hostPath) {
    std::uint16_t handle = 0;
    if (!platform.files().handleOpenHost(hostPath, handle)) return false;
    if (stack.pushHandleFile(handle)) return true;
    (void)platform.files().handleClose(handle);
    return false;
}

void announce(platform::Platform& platform, const CommandFileSetup& setup) {
    if (setup.takeEcho) platform.displayString("\r\n");
}

bool takeByPath(platform::Platform& platform, parser::Comnd& comnd, TakeStack& stack,
                const CommandFileSetup& setup) {
    // A line holds fewer characters than this, so the name is never cut.
    std::array<std::uint8_t, parser::lineCapacity> name{};
    const std::optional<std::size_t> length = comnd.text(name, pathHelp);
    if (!length) return false;
    const std::string_view text(reinterpret_cast<const char*>(name.data()), *length);
    if (text.empty() || !pushNamedFile(platform, stack, setup.pathValue, text)) {
        platform.displayString(notFoundMessage);
        return false;
    }
    announce(platform, setup);
    return true;
}

bool takeByControlBlock(platform::Platform& platform, parser::Comnd& comnd, TakeStack& stack,
                        const CommandFileSetup& setup) {
    comnd.flags.allowEmpty = false;
    platform::Fcb fcb;
    if (!comnd.fileSpec(fcb, specHelp)) return false;
    if (!pushControlBlock(platform, stack, fcb)) {
        platform.displayString(notFoundMessage);
        return true;  // the message is the whole outcome: the loop adds nothing
    }
    announce(platform, setup);
    return true;
}

}  // namespace

bool takeCommand(platform::Platform& platform, parser::Comnd& comnd, TakeStack& stack,
                 const CommandFileSetup& setup) {
    if (stack.full()) {
        platform.displayString(nestingMessage);
        return false;
    }
    if (setup.dosMajorVersion == 0) return takeByControlBlock(platform, comnd, stack, setup);
    return takeByPath(platform, comnd, stack, setup);
}

void pushInitFile(platform::Platform& platform, TakeStack& stack, const CommandFileSetup& setup) {
    bool pushed = false;
    if (setup.dosMajorVersion == 0) {
        platform::Fcb fcb;  // drive 0: the default drive
        fcb.name = initFileFcbName;
        pushed = pushControlBlock(platform, stack, fcb);
    } else {
        pushed = pushNamedFile(platform, stack, setup.pathValue, initFileName);
    }
    if (!pushed && !setup.userInitFile.empty()) pushed = pushUserFile(platform, stack, setup.userInitFile);
    if (pushed) announce(platform, setup);
}

}  // namespace core
