/*
 * Finds what a program name stands for and runs it. The three lookups each yield a ProgramRef or
 * nullopt, and execute picks the action by its kind. The directory listing and the disk check run
 * inside this process; the shell and host files become a HostCommand that goes through runOnHost.
 * That step fills in the working directory, runs the program in the foreground and shows the
 * screen again.
 */
#include "platform/exec.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "platform/provided_programs.h"

namespace platform {
namespace {

constexpr std::string_view defaultShell = "/bin/sh";

struct ProvidedName {
    std::string_view name;  // lower case
    ProgramKind kind;
};

constexpr std::array<ProvidedName, 2> providedNames{{
    {"chkdsk.com", ProgramKind::chkdsk},
    {"command.com", ProgramKind::commandInterpreter},
}};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// `text` begins with the word `word` (any case), ended by its end, a blank or a switch.
bool beginsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size() || !equalIgnoringCase(text.substr(0, word.size()), word))
        return false;
    // Accepting "/" lets "dir/w" count as the word dir, while "dirs" does not.
    return text.size() == word.size() || isBlank(text[word.size()]) || text[word.size()] == '/';
}

}  // namespace

std::vector<std::string> splitCommandTail(std::string_view tail) {
    std::vector<std::string> words;
    // Blanks are skipped before each test for the end, so trailing ones yield no empty word.
    // Quotes have no meaning here: "a b" in quotes becomes two words.
    for (tail = skipBlanks(tail); !tail.empty(); tail = skipBlanks(tail)) {
        const auto end = std::find_if(tail.begin(), tail.end(), isBlank);
        const std::size_t length = static_cast<std::size_t>(end - tail.begin());
        words.emplace_back(tail.substr(0, length));
        tail.remove_prefix(length);
    }
    return words;
}

std::optional<ProgramRef> ProgramRunner::providedProgram(std::string_view name) const {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::string_view last =
        separator == std::string_view::npos ? name : name.substr(separator + 1);
    for (const ProvidedName& provided : providedNames)
        if (equalIgnoringCase(last, provided.name)) return ProgramRef{provided.kind, {}};
    return std::nullopt;
}

std::optional<ProgramRef> ProgramRunner::programOnDrive(std::string_view dosName) const {
    std::string host;
    // Nothing is said here about whether the file can be run; execute tests that.
    if (!platform_.files().hostPath(dosName, host)) return std::nullopt;
    return ProgramRef{ProgramKind::hostFile, std::move(host)};
}

std::optional<ProgramRef> ProgramRunner::programOnHostPath(std::string_view name) const {
    if (name.empty() || name.find_first_of("\\:") != std::string_view::npos) return std::nullopt;
    if (name.front() == '/') {
        if (!isExecutableFile(std::string(name))) return std::nullopt;
        return ProgramRef{ProgramKind::hostFile, std::string(name)};
    }
    // A relative path is a drive's: the DOS search has looked for it there.
    if (name.find('/') != std::string_view::npos) return std::nullopt;
    // The "=" belongs to the name looked up, so an entry such as PATHS=x cannot match.
    std::string_view path = environmentValue("PATH=");
    while (!path.empty()) {
        // The last entry has no ";", so find returns npos and is cut to the size. For
        // "/bin;/usr/bin" the first round takes 4 characters and removes 5; the second takes 8 and
        // removes 8, which ends the loop.
        const std::size_t end = std::min(path.find(';'), path.size());
        const std::string_view directory = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        // An empty entry would be the host's current directory, which the DOS search covers.
        if (directory.empty()) continue;
        std::string candidate(directory);
        if (!candidate.ends_with('/')) candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate))
            return ProgramRef{ProgramKind::hostFile, std::move(candidate)};
    }
    return std::nullopt;
}

ExecResult ProgramRunner::execute(const ProgramRef& program, const ExecParameters& parameters) {
    switch (program.kind) {
        case ProgramKind::commandInterpreter:
            return runCommandInterpreter(parameters.commandTail);
        case ProgramKind::chkdsk:
            // The drive is passed on as the FCB holds it, 0 meaning the default drive, not as a
            // 0-based index.
            checkDisk(platform_, parameters.firstFcb.drive);
            return ExecResult::ran;
        case ProgramKind::hostFile: {
            // Tested again here because a ProgramRef from programOnDrive has not been checked, and
            // before the terminal is given away.
            if (!isExecutableFile(program.hostPath)) return ExecResult::failed;
            // The program sees the name as the user typed it, while hostPath decides which file
            // runs. The empty working directory is filled in by runOnHost.
            HostCommand command{program.hostPath, {std::string(parameters.programName)}, {}, true};
            for (std::string& word : splitCommandTail(parameters.commandTail))
                command.arguments.push_back(std::move(word));
            return runOnHost(std::move(command));
        }
    }
    return ExecResult::failed;
}

ExecResult ProgramRunner::runCommandInterpreter(std::string_view tail) {
    std::string_view rest = skipBlanks(tail);
    if (!beginsWithWord(rest, "/c")) return runShell({}, false);
    // Drops the two characters of "/c". From "/c dir *.txt" this leaves "dir *.txt", and
    // listDirectory then gets " *.txt" with its leading blank.
    rest = skipBlanks(rest.substr(2));
    if (beginsWithWord(rest, "dir")) {
        listDirectory(platform_, rest.substr(3));
        return ExecResult::ran;
    }
    // The user asked the command interpreter for a command: the shell reads it.
    return runShell({"-c", std::string(rest)}, true);
}

ExecResult ProgramRunner::runShell(std::vector<std::string> arguments, bool pauseAfter) {
    std::string_view shell = environmentValue("SHELL=");
    // An unset SHELL and an empty one look the same here, and both select the default.
    if (shell.empty()) shell = defaultShell;
    HostCommand command{std::string(shell), {std::string(shell)}, {}, pauseAfter};
    for (std::string& argument : arguments) command.arguments.push_back(std::move(argument));
    if (!isExecutableFile(command.path)) return ExecResult::failed;
    return runOnHost(std::move(command));
}

ExecResult ProgramRunner::runOnHost(HostCommand command) {
    // Drive 0 asks for the default drive's directory. It is looked up before runForeground, so a
    // failure leaves the terminal untouched.
    if (!platform_.files().hostDirectory(0, command.workingDirectory)) return ExecResult::failed;
    const ExecResult result = runForeground(command, platform_.host());
    // The program may have overwritten the display, so the screen is drawn again whether or not it
    // started.
    platform_.host().present(platform_.screen());
    return result;
}

std::string_view ProgramRunner::environmentValue(std::string_view name) const {
    // The first matching entry wins. The returned view points into environment_, so it is valid
    // only while that string is unchanged.
    for (const std::string& entry : environment_)
        if (entry.starts_with(name)) return std::string_view(entry).substr(name.size());
    return {};
}

}  // namespace platform
