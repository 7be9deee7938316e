/*
 * Carries out the local file and program commands, at top level or behind LOCAL. Each handler
 * parses the rest of its line through comnd_ before it acts, and returns false for a line it could
 * not parse; troubles met later are displayed and still count as success. DIRECTORY, SPACE, RUN
 * and PUSH meet in runProgram, which splits one text into a program name and a tail, finds the
 * program and executes it. Under DOS 1 they take other paths or are refused. The handlers share
 * work_ and runText_, so what one leaves there lasts until the next use.
 */
#include "core/local_commands.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "core/command_table.h"
#include "core/find_on_path.h"
#include "core/program.h"
#include "platform/dos_date.h"

namespace core {
namespace {

// The values are those of the top-level commands, which lets runSubcommand switch on the same
// enum. An entry added here also needs a case there, or it falls into the default and does
// nothing.
inline constexpr std::array<parser::Keyword, 5> localTable{{
    {"DELETE", value(Command::deleteFiles)},
    {"DIRECTORY", value(Command::directory)},
    {"PUSH", value(Command::push)},
    {"RUN", value(Command::run)},
    {"SPACE", value(Command::space)},
}};
static_assert(parser::sortedForLookup(localTable));

constexpr std::uint16_t answerNo = 0;
constexpr std::uint16_t answerYes = 1;
inline constexpr std::array<parser::Keyword, 2> noYesTable{{
    {"NO", answerNo},
    {"YES", answerYes},
}};
static_assert(parser::sortedForLookup(noYesTable));

constexpr std::string_view localHelp =
    "\r\nDELETE file"
    "\r\nDIRECTORY [filespec]"
    "\r\nSPACE remaining on current disk"
    "\r\nRUN program"
    "\r\nPUSH to command interpreter";

constexpr std::string_view reallyErasePrompt = "Really erase *.*? ";
// The leading blank ends the program name when runProgram splits the text, and the trailing one
// keeps "dir" apart from what the user typed.
constexpr std::string_view directoryCommand = " /c dir ";
constexpr std::string_view chkdskName = "chkdsk.com";
// The form a file control block holds: eight characters of name and three of extension, padded
// with blanks and without the dot.
constexpr platform::FcbName chkdskFcbName{'C', 'H', 'K', 'D', 'S', 'K', ' ', ' ', 'C', 'O', 'M'};

constexpr std::string_view fileNotFound = "\r\nFile(s) not found";
constexpr std::string_view filesErased = "\r\nFile(s) erased";
constexpr std::string_view onlyDos2 = "\r\nThis command works only for DOS 2.0 and above";
constexpr std::string_view noProgramName = "\r\nMust specify program name";
constexpr std::string_view noChkdsk = "\r\nCHKDSK program not found on current disk";
constexpr std::string_view noMemory = "\r\nCould not free memory";
constexpr std::string_view cannotExecute = "\r\nUnable to execute program";

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool allWild(const platform::FcbName& name) {
    return std::all_of(name.begin(), name.end(), [](std::uint8_t c) { return c == '?'; });
}

}  // namespace

// --- LOCAL -------------------------------------------------------------------

bool LocalCommands::local() {
    const std::optional<std::uint16_t> command = comnd_.keyword(localTable, localHelp);
    if (!command) return false;
    // The subcommand's own messages are all the user gets: no "?Not confirmed" after LOCAL.
    (void)runSubcommand(*command);
    return true;
}

// Passes on the handler's result, which local() drops. The default is for commands that are not in
// localTable.
bool LocalCommands::runSubcommand(std::uint16_t command) {
    switch (static_cast<Command>(command)) {
        case Command::deleteFiles:
            return deleteFiles();
        case Command::directory:
            return directory();
        case Command::push:
            return push();
        case Command::run:
            return run();
        case Command::space:
            return space();
        default:
            return false;
    }
}

// --- DELETE ------------------------------------------------------------------

bool LocalCommands::deleteFiles() {
    // The flag is shared by the commands that parse a file specification, so it is set here and
    // not assumed: DELETE must be given a file.
    comnd_.flags.allowEmpty = false;
    work_ = platform::Fcb{};
    if (!comnd_.fileSpec(work_, " File specification (possibly wild) ")) return false;
    if (!comnd_.confirm()) return false;
    if (allWild(work_.name)) {
        // An unconfirmed answer fails the command, while a confirmed NO ends it successfully with
        // nothing erased.
        const std::optional<bool> erase = reallyErase();
        if (!erase) return false;
        if (!*erase) return true;
    }
    platform::DosFiles& files = platform_.files();
    platform::Fcb found;
    // The search decides between the two messages before anything is erased. It writes its match
    // to a separate block, so work_ still holds the pattern for the delete.
    if (files.fcbSearchFirst(work_, found) != platform::fcbOk) {
        platform_.displayString(fileNotFound);
        return true;
    }
    // DOS deletes what it may; a file it refused is not reported.
    (void)files.fcbDelete(work_);
    platform_.displayString(filesErased);
    return true;
}

// The question owns its line: an edit, a "?" or a wrong answer comes back to
// it, not to the command. nullopt when the answer is not confirmed or the
// user typed Control-C.
std::optional<bool> LocalCommands::reallyErase() {
    return line_.parse(reallyErasePrompt, [this]() -> std::optional<bool> {
        const std::optional<std::uint16_t> answer = comnd_.keyword(noYesTable);
        if (!answer || !comnd_.confirm()) return std::nullopt;
        return *answer == answerYes;
    });
}

// --- DIRECTORY ---------------------------------------------------------------

bool LocalCommands::directory() {
    if (dos1()) return directoryDos1();
    std::array<std::uint8_t, directoryTextCapacity> text{};
    std::size_t built = 0;
    for (const std::string_view part : {comspecValue(), directoryCommand}) {
        std::copy(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(built));
        built += part.size();
    }
    // What does not fit behind the command is dropped with the rest of the line.
    const std::optional<std::size_t> typed =
        comnd_.text(std::span(text).subspan(built),
                    " File specification (possibly wild) with optional path name ");
    if (!typed) return false;
    // The length counts both parts: with a COMSPEC of 14 characters, built is 14 + 8 = 22, and 3
    // typed characters make 25. runProgram then splits at the first blank, which leaves the
    // interpreter as the program and "/c dir" with the typed text as its tail.
    return runProgram(asText(std::span(text).first(built + *typed)));
}

bool LocalCommands::directoryDos1() {
    // An empty specification is allowed for this one parse, so that DIRECTORY can stand alone. The
    // flag is cleared again before the result is looked at, so a failed parse does not leave it
    // set for a later command.
    comnd_.flags.allowEmpty = true;
    comnd_.flags.wildcardPresent = false;  // only this specification decides
    work_ = platform::Fcb{};
    const bool parsed =
        comnd_.fileSpec(work_, " File spec (possibly wild) or confirm with carriage return") &&
        comnd_.confirm();
    comnd_.flags.allowEmpty = false;
    if (!parsed) return false;
    platform::DosFiles& files = platform_.files();
    platform::Fcb found;
    if (files.fcbSearchFirst(work_, found) != platform::fcbOk) {
        platform_.displayString(fileNotFound);
        return true;
    }
    for (;;) {
        // Opening the file for its line must not lose the search's place.
        const platform::DirectorySearch search = files.currentSearch();
        // The open works on this copy, which leaves `found` as the search filled it for the next
        // call. The pattern in work_ is lost here; the search goes on from its saved place
        // instead.
        work_ = found;
        writeDirectoryLine();
        files.resumeSearch(search);
        // A name without wildcards gets one line, and the test order then avoids a further search.
        // With wildcards the loop ends at the first search that finds nothing more.
        if (!comnd_.flags.wildcardPresent || files.fcbSearchNext(found) != platform::fcbOk)
            return true;
    }
}

// CR LF, name and extension, then TAB-separated size, date and time, e.g.
// "TEST     COM\t 1234\t  3-05-84\t 2:07p". The size, date and time are the
// ones an open finds (those of the search when the file cannot be opened).
void LocalCommands::writeDirectoryLine() {
    platform::DosFiles& files = platform_.files();
    // The open comes before the date, time and size are read, because it may update work_ with the
    // values to show.
    const bool opened = files.fcbOpen(work_) == platform::fcbOk;
    const platform::ShownDate date = platform::shownDate(work_.date);
    const platform::ShownTime time = platform::shownTime(work_.time);
    std::array<char, 64> details{};
    std::snprintf(details.data(), details.size(), "\t %lu\t %2d-%02d-%02d\t%2d:%02d%c",
                  static_cast<unsigned long>(work_.fileSize), date.month, date.day, date.year,
                  time.hour, time.minute, time.half);
    const std::string_view name = asText(work_.name);
    platform_.displayString("\r\n");
    // The name is stored without a dot, so it is cut after its base and shown with a blank between
    // the two padded parts, which keeps the columns aligned.
    platform_.displayString(name.substr(0, platform::fcbBaseLength));
    platform_.displayString(" ");
    platform_.displayString(name.substr(platform::fcbBaseLength));
    platform_.displayString(details.data());
    if (opened) (void)files.fcbClose(work_);
}

// --- SPACE -------------------------------------------------------------------

bool LocalCommands::space() {
    // Confirmation comes before the DOS version is looked at, so both paths can rely on a complete
    // line.
    if (!comnd_.confirm()) return false;
    if (dos1()) return spaceDos1();
    return runProgram(chkdskName);
}

// DOS 1 has no EXEC: CHKDSK.COM must be on the default drive to be loaded
// by hand. The CHKDSK this machine provides runs in its place, on the
// default drive, with an empty first file parameter as the loader left it.
bool LocalCommands::spaceDos1() {
    platform::DosFiles& files = platform_.files();
    work_ = platform::Fcb{};
    work_.name = chkdskFcbName;
    // The open serves as a test that the file is there; nothing is read from it, and it is closed
    // before the program runs.
    if (files.fcbOpen(work_) != platform::fcbOk) {
        platform_.displayString(noChkdsk);
        return true;
    }
    (void)files.fcbClose(work_);
    platform::ProgramRunner& programs = platform_.programs();
    if (const std::optional<platform::ProgramRef> chkdsk = programs.providedProgram(chkdskName))
        (void)programs.execute(*chkdsk, platform::ExecParameters{chkdskName, {}, {}, {}});
    return true;
}

// --- RUN and PUSH ------------------------------------------------------------

bool LocalCommands::run() {
    // True here means that the message has been shown and the command is done, not that a program
    // ran.
    if (refusedUnderDos1()) return true;
    // The text is read straight into runText_, at most 199 characters, which leaves the last byte
    // for the CR that runProgram adds.
    const std::optional<std::size_t> length =
        comnd_.text(std::span(runText_).first(runTextCapacity - 1),
                    " File specification with optional path name ");
    if (!length) return false;
    // An empty line gets its own message and counts as success, so the loop does not add "?Not
    // confirmed".
    if (*length == 0) {
        platform_.displayString(noProgramName);
        return true;
    }
    return runProgram(asText(std::span(runText_).first(*length)));
}

bool LocalCommands::push() {
    // The refusal comes before the confirmation, so under DOS 1 the rest of the line is not
    // parsed.
    if (refusedUnderDos1()) return true;
    if (!comnd_.confirm()) return false;
    return runCommandInterpreter();
}

bool LocalCommands::runCommandInterpreter() {
    return runProgram(comspecValue());
}

bool LocalCommands::refusedUnderDos1() {
    if (!dos1()) return false;
    platform_.displayString(onlyDos2);
    return true;
}

// --- runProgram --------------------------------------------------------------

bool LocalCommands::runProgram(std::string_view text) {
    const std::size_t length = std::min(text.size(), runTextCapacity - 1);
    // RUN passes a view of runText_ itself, already in place, and std::copy_n may not be given a
    // destination that starts at its own source. Texts from elsewhere, such as DIRECTORY's local
    // array, are copied.
    if (text.data() != asText(runText_).data()) std::copy_n(text.begin(), length, runText_.begin());
    // The CR lies just behind the text and is not counted in runText, so neither the name nor the
    // tail includes it.
    runText_[length] = '\r';
    const std::string_view runText = asText(std::span(runText_).first(length));

    // The tail keeps its leading blank: "CHKDSK.COM B:" gives the name "CHKDSK.COM" and the tail "
    // B:". Without a blank, the whole text is the name and the tail is empty.
    const std::size_t blank = runText.find(' ');
    const std::string_view name = runText.substr(0, blank);
    const std::string_view tail =
        blank == std::string_view::npos ? std::string_view{} : runText.substr(blank);
    if (name.size() >= programNameCapacity) {
        platform_.displayString(cannotExecute);
        return true;
    }

    platform::ExecParameters parameters{name, tail, {}, {}};
    platform::DosFiles& files = platform_.files();
    // As DOS programs expect, the first two words of the tail are also parsed as file names into
    // two control blocks. The second parse starts where the first stopped, so " A.TXT B.TXT" puts
    // A.TXT in the first block and B.TXT in the second.
    const platform::ParsedName first =
        files.parseFileName(tail, platform::parseSkipSeparators, parameters.firstFcb);
    (void)files.parseFileName(tail.substr(first.next), platform::parseSkipSeparators,
                              parameters.secondFcb);

    const std::optional<platform::ProgramRef> program = findProgram(name);
    if (!program) {
        platform_.displayString(cannotExecute);
        return true;
    }
    // A program that ran gets no message here.
    switch (platform_.programs().execute(*program, parameters)) {
        case platform::ExecResult::ran:
            break;
        case platform::ExecResult::noMemory:
            platform_.displayString(noMemory);
            break;
        case platform::ExecResult::failed:
            platform_.displayString(cannotExecute);
            break;
    }
    return true;
}

// The programs provided in place of DOS's first; then the DOS search on
// the drives (as given, then along the noted PATH); then the host's own.
std::optional<platform::ProgramRef> LocalCommands::findProgram(std::string_view name) {
    platform::ProgramRunner& programs = platform_.programs();
    if (std::optional<platform::ProgramRef> provided = programs.providedProgram(name))
        return provided;
    // The name found, with its directory, is what gets run, not the name typed. Neither this
    // function nor findOnPath adds an extension, so "PROG" does not find PROG.EXE in this step.
    if (const std::optional<std::string> found = findOnPath(platform_, pathValue(), name))
        return programs.programOnDrive(*found);
    return programs.programOnHostPath(name);
}

// The view is built from a character pointer, so it ends at the first NUL of the stored value; an
// empty value makes findOnPath use the current directory.
std::string_view LocalCommands::pathValue() const {
    return facts_.pathValue.data();
}
std::string_view LocalCommands::comspecValue() const {
    return facts_.comspecValue.data();
}
// DOS 1 lacks the version call of later releases, and asking it for its version yields a major
// number of 0.
bool LocalCommands::dos1() const {
    return facts_.dosMajorVersion == 0;
}

}  // namespace core
