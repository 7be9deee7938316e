// The manual page against --help, and the Debian package: made by CPack,
// installed with dpkg on this machine, run, and removed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core/command_table.h"
#include "platform/options.h"
#include "settings/set_options.h"
#include "support/run_executable.h"
#include "support/temp_dir.h"

namespace {

using testing_support::shell;
using testing_support::shellQuoted;

// A file that cannot be opened gives an empty string, not an error, so callers that need the text
// check it for content themselves.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The manual page's text with roff's escaped hyphens as plain ones.
std::string manualText() {
    // Only the backslash of each pair goes: "\-\-help" becomes "--help" after two rounds. Each
    // round makes the text shorter, so the loop ends.
    std::string text = readFile(TOLVEX_MAN_PAGE);
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    return text;
}

TEST(Manual, EveryOptionAndLineKindOfTheHelpIsInTheManualPage) {
    const std::string usage(platform::usageText());
    const std::string manual = manualText();
    ASSERT_FALSE(manual.empty());
    std::set<std::string> options;
    // Matched against one line at a time, so ^ is the line's start; an option counts only when
    // indented by exactly two spaces. The name stops at the first other character, such as "=".
    const std::regex option(R"(^  (--[a-z0-9-]+))");
    // The kinds of line are taken only from column 25, where the help's descriptions stand, not
    // from the middle of a sentence. Both patterns leave their find in group 1, so one insert
    // serves either.
    const std::regex lineKind(R"(^ {25}(none|stdio|exec:|tcp:|/dev/ttyUSB0)\b)");
    std::size_t start = 0;
    for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = usage.substr(start, end - start);
        std::smatch m;
        if (std::regex_search(line, m, option) || std::regex_search(line, m, lineKind))
            options.insert(m[1]);
    }
    // Keeps the loop below from passing on nothing, should the help's layout change and the
    // patterns stop matching.
    EXPECT_GE(options.size(), 13u);  // eight options, five kinds of line
    for (const std::string& o : options) EXPECT_NE(manual.find(o), std::string::npos) << o;
    // And the other way: each option the manual page describes is one --help lists.
    const std::regex described(R"(\.(?:B|BI|TP\n\.B) (--[a-z0-9-]+))");
    // Works on the text with plain hyphens; with roff's escaped ones the pattern would find no
    // option and check nothing. The iterator refers to both the text and the pattern, so these
    // must outlive it.
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), described);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(options.count((*it)[1])) << (*it)[1];
}

TEST(Manual, EveryCommandAndSetOptionIsInTheManualPage) {
    const std::string manual = manualText();
    for (const parser::KeywordTable table : {parser::KeywordTable(core::commandTable),
                                              parser::KeywordTable(settings::optionTable)})
        for (const parser::Keyword& k : table)
            EXPECT_NE(manual.find(std::string(k.name)), std::string::npos) << k.name;
}

// Every reason to skip is tested before anything on the machine is changed.
TEST(Package, InstallsWithDpkgRunsAndIsRemoved) {
#ifdef TOLVEX_SANITIZED_BUILD
    GTEST_SKIP() << "the package is made from the plain build";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    if (shell("command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null && command -v man "
              ">/dev/null") != 0)
        GTEST_SKIP() << "needs dpkg and man";
    // grep gives 0 only when such a rule is found; missing configuration files count as no rule.
    // With a rule, the manual page checks below would fail on a good package.
    if (shell("grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*") == 0)
        GTEST_SKIP() << "dpkg is set to leave manual pages out here";
    // The test ends by removing tolvex, which would take away a copy the user had installed.
    if (shell("dpkg -s tolvex >/dev/null 2>&1") == 0)
        GTEST_SKIP() << "a tolvex package is installed here already; it is left alone";

    testing_support::TempDir work;
    const std::string config = std::string(TOLVEX_BUILD_DIR) + "/CPackConfig.cmake";
    ASSERT_EQ(shell(shellQuoted(TOLVEX_CPACK) + " -G DEB --config " + shellQuoted(config) + " -B " +
                    shellQuoted(work.path()) + " > " + shellQuoted(work.at("cpack.log")) + " 2>&1"),
              0)
        << readFile(work.at("cpack.log"));
    // The directory also holds the log and whatever else CPack leaves there, so the package is
    // picked by its extension.
    std::string package;
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        if (entry.path().extension() == ".deb") package = entry.path().string();
    ASSERT_FALSE(package.empty());

    // What dpkg needs before it installs it: the C and C++ runtime libraries.
    ASSERT_EQ(shell("dpkg-deb -f " + shellQuoted(package) + " Depends > " +
                    shellQuoted(work.at("depends"))),
              0);
    const std::string depends = readFile(work.at("depends"));
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;

    // One package test at a time on this machine: dpkg has one database.
    const std::string dpkg = "flock /tmp/tolvex-package-test.lock dpkg";
    ASSERT_EQ(shell(dpkg + " -i " + shellQuoted(package) + " > " + shellQuoted(work.at("dpkg.log")) +
                    " 2>&1"),
              0)
        << readFile(work.at("dpkg.log"));
    // Each call overwrites the same file and returns standard output and error together. In a
    // pipeline, the redirection and the status checked are those of the last command. From here on
    // only EXPECT is used, so a failed check still lets the removal at the end run.
    const auto output = [&](const std::string& command) {
        EXPECT_EQ(shell(command + " > " + shellQuoted(work.at("out")) + " 2>&1"), 0) << command;
        return readFile(work.at("out"));
    };
    EXPECT_EQ(output("/usr/bin/tolvex --version"), "Tolvex-MS " TOLVEX_VERSION_TEXT "\n");
    EXPECT_EQ(output("man -w tolvex"), "/usr/share/man/man1/tolvex.1\n");
    EXPECT_TRUE(std::filesystem::exists("/usr/share/doc/tolvex/README.md"));
    // The protocol's extensions are documented beside it once they are written down.
    const std::filesystem::path sources = std::filesystem::path(TOLVEX_README).parent_path();
    // Holds when the document is in both places or in neither.
    EXPECT_EQ(std::filesystem::exists("/usr/share/doc/tolvex/EXTENSIONS.md"),
              std::filesystem::exists(sources / "src/protocol/EXTENSIONS.md"));
    // The shell's printf turns each \r into a carriage return, the Enter key of the program, which
    // here reads from a pipe instead of a terminal; "exit" then ends it.
    const std::string run =
        output("cd " + shellQuoted(work.path()) + " && printf 'status\\rexit\\r' | /usr/bin/tolvex");
    EXPECT_NE(run.find("Baud rate is"), std::string::npos) << run;

    EXPECT_EQ(shell(dpkg + " -r tolvex > /dev/null 2>&1"), 0);
    EXPECT_FALSE(std::filesystem::exists("/usr/bin/tolvex"));
    EXPECT_FALSE(std::filesystem::exists("/usr/share/man/man1/tolvex.1"));
}

}  // namespace
