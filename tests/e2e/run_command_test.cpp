// The README's run command: the shell it starts works at once in CONNECT,
// with the terminal type and the tty settings a VT102 of 80 x 24 wants.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/run_executable.h"
#include "support/spawned_program.h"
#include "support/temp_dir.h"

namespace {

// The --com1 option of the README's first command that starts ./build/tolvex.
std::string readmeRunOption() {
    std::ifstream in(TOLVEX_README);
    const std::string readme(std::istreambuf_iterator<char>(in), {});
    const std::size_t start = readme.find("./build/tolvex --com1=");
    if (start == std::string::npos) return {};
    const std::size_t option = start + std::string_view("./build/tolvex ").size();
    return readme.substr(option, readme.find('\n', option) - option);
}

TEST(RunCommand, TheReadmesShellWorksAtOnceInConnect) {
    if (!testing_support::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string option = readmeRunOption();
    ASSERT_NE(option.find("exec:"), std::string::npos) << option;
    testing_support::TempDir dir;
    testing_support::TmuxSession tmux("cd " + testing_support::shellQuoted(dir.path()) + " && HOME=" +
                                          testing_support::shellQuoted(dir.path()) + " " +
                                          testing_support::shellQuoted(testing_support::tolvexExecutable) +
                                          " " + option,
                                      80, 25);
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>")) << tmux.capture();
    tmux.sendKeys("connect");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor("Esc chr:")) << tmux.capture();
    // Typed as a person types, a correction included: the shell's answer, in
    // a file (what the screen shows is the emulator's business), holds the
    // terminal type, the size and canonical input with echo.
    tmux.sendKeys("echo \"T=$TERM S=$(stty size) $(stty -a | grep -ow -- -*icanon) $(stty -a | grep -ow -- -*echo)\" > out.txtX");
    tmux.sendKey("BSpace");
    tmux.sendKey("Enter");
    EXPECT_TRUE(testing_support::waitUntil([&] { return dir.read("out.txt").ends_with("\n"); }));
    EXPECT_EQ(dir.read("out.txt"), "T=vt102 S=24 80 icanon echo\n") << tmux.capture();
    tmux.sendKey("C-]");
    tmux.sendKeys("c");
    ASSERT_TRUE(tmux.waitFor("Tolvex-MS>")) << tmux.capture();
    tmux.sendKeys("exit");
    tmux.sendKey("Enter");
}

}  // namespace
