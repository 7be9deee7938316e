// Command files on arbitrary contents: the TAKE stack reading the file gives
// exactly the characters its rules say (line feeds, comments, Control-Z, the
// CR of the end), read through a handle or a file control block; then the
// same file as the command loop reads it, line by line, each line's command
// word and the rest parsed and not run, except TAKE, which stacks the file
// it names (the file itself among them) up to the nesting limit, and DO,
// which runs macro M (whose body is the file's start) as the command does:
// a body that runs itself, on any of its lines, must end all the same.
//
// Input: flags, then the file's contents.
//   flags bit 0: DOS 1 (control blocks)   bit 1: TAKE-ECHO on
//         bit 2: macro M (the first 255 bytes) run on top of the file
//         bit 3: a Control-C typed while the file runs
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "core/command_files.h"
#include "core/command_table.h"
#include "core/macro_commands.h"
#include "core/macro_table.h"
#include "core/take_stack.h"
#include "fuzz_input.h"
#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using fuzz::bit;
using fuzz::check;

constexpr std::string_view fileName = "cmds.tak";
constexpr std::uint8_t carriageReturn = '\r', lineFeed = '\n', controlZ = 0x1A;

// What the stack gives for a file: its bytes up to a Control-Z, line feeds
// only with TAKE-ECHO, from a ";" to the line's CR nothing but that CR, and
// a CR when it ends.
std::string expectedChars(std::span<const std::uint8_t> file, bool takeEcho) {
    std::string out;
    bool inComment = false;
    for (const std::uint8_t c : file) {
        if (c == controlZ) break;
        if (c == lineFeed && !takeEcho) continue;
        if (c == ';') {
            inComment = true;
            continue;
        }
        if (inComment && c != carriageReturn) continue;
        out += static_cast<char>(c);
        inComment = false;
    }
    return out + static_cast<char>(carriageReturn);
}

struct DriveA {
    testing_support::TempDir dir;
    DriveA() { dir.write("other.tak", "take cmds.tak\r\ntake other.tak\r\n"); }
};
const testing_support::TempDir& driveA() {
    static const DriveA drive;
    return drive.dir;
}

// Opens the file as TAKE does and pushes it. False when it cannot be.
bool pushFile(platform::Platform& pc, core::TakeStack& stack, bool dos1) {
    if (dos1) {
        platform::Fcb fcb;
        fcb.name = {'C', 'M', 'D', 'S', ' ', ' ', ' ', ' ', 'T', 'A', 'K'};
        if (pc.files().fcbOpen(fcb) != platform::fcbOk) return false;
        return stack.pushControlBlockFile(fcb);
    }
    std::uint16_t handle = 0;
    if (!pc.files().handleOpen(std::string(fileName), platform::accessRead, handle)) return false;
    return stack.pushHandleFile(handle);
}

// The command line's source: the stack, as the command loop has it.
class StackSource final : public parser::LineSource {
  public:
    StackSource(core::TakeStack& stack, bool takeEcho) : stack_(stack), takeEcho_(takeEcho) {}
    bool fromTakeStack() override { return stack_.takeLevel() > 0; }
    std::uint8_t readTakeChar() override {
        ++given;
        return stack_.readTakeChar(takeEcho_);
    }
    bool takeEcho() override { return takeEcho_; }
    bool debugMode() override { return false; }
    void controlCTyped() override {}
    void abandonTakeStack() override { stack_.abandonAll(); }

    std::size_t given = 0;

  private:
    core::TakeStack& stack_;
    bool takeEcho_;
};

void readWholeFile(std::span<const std::uint8_t> file, bool dos1, bool takeEcho) {
    platform::MemoryHost host;
    platform::Platform pc(host, {dos1 ? 1 : 3, {}, driveA().path()});
    core::TakeStack stack(pc);
    check(pushFile(pc, stack, dos1), "the file is pushed");
    std::string given;
    while (stack.takeLevel() > 0) given += static_cast<char>(stack.readTakeChar(takeEcho));
    check(given == expectedChars(file, takeEcho), "the stack gives the file's characters");
}

// A file whose last line takes a file again runs for ever, as it would for
// the user: only so many TAKEs are run, later ones are parsed as text.
constexpr int takesRun = 8;

// One command line: the command word, then TAKE run or the rest read as text.
bool parseCommand(platform::Platform& pc, parser::Comnd& comnd, core::TakeStack& stack,
                  const core::MacroTable& macros, const core::CommandFileSetup& setup,
                  int& takesLeft) {
    const auto command = comnd.keyword(core::commandTable, core::commandList);
    if (!command) return false;
    if (*command == core::value(core::Command::doMacro)) {
        const bool done = core::doCommand(pc, comnd, macros, stack);
        check(stack.takeLevel() <= core::takeStackDepth, "the stack within its depth");
        return done;
    }
    if (*command == core::value(core::Command::take) && takesLeft > 0) {
        --takesLeft;
        (void)core::takeCommand(pc, comnd, stack, setup);
        check(stack.takeLevel() <= core::takeStackDepth, "the stack within its depth");
        return true;
    }
    std::array<std::uint8_t, parser::lineCapacity> rest{};
    const auto n = comnd.text(rest, "");
    return n && comnd.confirm();
}

void runAsCommands(std::span<const std::uint8_t> file, bool dos1, bool takeEcho, bool macro,
                   bool controlC) {
    platform::MemoryHost host;
    if (controlC) host.typeText("\x03");
    platform::Platform pc(host, {dos1 ? 1 : 3, {}, driveA().path()});
    core::TakeStack stack(pc);
    check(pushFile(pc, stack, dos1), "the file is pushed");
    core::MacroTable macros;
    const auto body = file.first(std::min(file.size(), core::takeTextCapacity));
    (void)macros.define("M",
                        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (macro) check(stack.pushMacro(macros.body(1)), "the macro is pushed");
    StackSource source(stack, takeEcho);
    parser::CommandLine line(pc, source);
    parser::Comnd comnd(pc, line);
    const core::CommandFileSetup setup{dos1 ? std::uint8_t{0} : std::uint8_t{3}, {}, takeEcho, {}};
    std::size_t lines = 0;
    int takesLeft = takesRun;
    while (stack.takeLevel() > 0) {
        // Each line takes at least one character from the stack.
        check(++lines <= source.given + 1, "every line reads the stack");
        (void)line.parse("P>",
                         [&] { return parseCommand(pc, comnd, stack, macros, setup, takesLeft); });
        check(line.text().size() <= parser::lineCapacity, "the line within its buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const auto file = in.rest();
    std::ofstream(driveA().at(fileName), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    readWholeFile(file, bit(flags, 0), bit(flags, 1));
    runAsCommands(file, bit(flags, 0), bit(flags, 1), bit(flags, 2), bit(flags, 3));
    return 0;
}
