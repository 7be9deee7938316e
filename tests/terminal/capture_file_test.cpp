// LOG, CLOSE and the capture file the terminal writes, over a whole Program
// with a scripted host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "support/in_child.h"
#include "terminal/session_fixture.h"

namespace terminal {
namespace {

// Runs the program on typed commands and host bytes, then compares the capture file on the host
// directory with the exact bytes expected. A case is a list of steps that play() hands to the
// fixture in order; run() then carries the program to the end of its input and returns what the
// console showed. Three tables cover the file's contents, the messages of LOG and CLOSE, and a
// disk that refuses a write. A fixture is made for each case, so no open log or leftover file
// passes from one to the next.
const std::string prompt = "\r\nTolvex-MS>";

// One turn of a case: keys the user types, or bytes the host sends.
struct Step {
    bool fromHost;
    std::string bytes;
};
Step keys(std::string bytes) {
    return {false, std::move(bytes)};
}
Step host(std::string bytes) {
    return {true, std::move(bytes)};
}

// Queues the steps in order, so host bytes arrive between the keys typed before and after them;
// the order decides what falls inside a Q and R pair.
void play(SessionFixture& f, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.fromHost) {
            f.hostSends(s.bytes);
        } else {
            f.type(s.bytes);
        }
    }
}

// Leaves the terminal for the command line. Cases append commands to it, so that those words reach
// the prompt and not the host.
const std::string escapeC = escapeThen("c");

struct FileCase {
    std::string_view name;
    std::vector<Step> steps;
    std::string file;  // what cap.txt holds at the end
};

// The file goes out in records of 128 bytes but ends right after the Ctrl-Z: 127 characters give
// 128 bytes, 128 give 129, and an empty log gives one. Bit 7 is cleared before logging, so 0xC2 is
// stored as 0x42, B. The byte 0x1d before q and r is the escape character, which makes them
// commands and not text for the host.
const FileCase fileCases[] = {
    {"nothing logged leaves only the Ctrl-Z", {keys("log cap.txt\rclose\r")}, "\x1a"},
    {"127 characters and the Ctrl-Z fill one record exactly",
     {keys("log cap.txt\rconnect\r"), host(std::string(127, 'x')), keys(escapeC + "close\r")},
     std::string(127, 'x') + "\x1a"},
    {"128 characters take a second record for the Ctrl-Z",
     {keys("log cap.txt\rconnect\r"), host(std::string(128, 'x')), keys(escapeC + "close\r")},
     std::string(128, 'x') + "\x1a"},
    {"sequences are logged as sent, with bit 7 cleared",
     {keys("log cap.txt\rconnect\r"), host("\x1b[1mA\xc2\r\n"), keys(escapeC + "close\r")},
     "\x1b[1mAB\r\n\x1a"},
    {"Q suspends logging and R resumes it",
     {keys("log cap.txt\rconnect\r"), host("ab"), keys("\x1dq"), host("xx"), keys("\x1dr"),
      host("cd"), keys(escapeC + "close\r")},
     "abcd\x1a"},
    {"a new CONNECT logs again after Q",
     {keys("log cap.txt\rconnect\r"), host("ab"), keys("\x1dq"), host("xx"),
      keys(escapeC + "connect\r"), host("cd"), keys(escapeC + "close\r")},
     "abcd\x1a"},
    {"local echo is logged",
     {keys("set local-echo on\rlog cap.txt\rconnect\r"), keys("k" + escapeC + "close\r")},
     "k\x1a"},
    {"the log goes on over a change of port",
     {keys("log cap.txt\rconnect\r"), host("ab"), keys(escapeC + "set port 2\rconnect\r"),
      keys(escapeC + "set port 1\rconnect\r"), host("cd"), keys(escapeC + "close\r")},
     "abcd\x1a"},
    {"EXIT closes the file",
     {keys("log cap.txt\rconnect\r"), host("ab"), keys(escapeC + "exit\r")},
     "ab\x1a"},
    {"the end of the input closes the file",
     {keys("log cap.txt\rconnect\r"), host("ab")},
     "ab\x1a"},
    {"LOG empties a file that was there", {keys("log cap.txt\rclose\r")}, "\x1a"},
};

TEST(CaptureFile, HoldsWhatTheTerminalShowedAndEndsAfterTheCtrlZ) {
    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        // Longer than the expected contents, so a log that did not empty the file, or did not cut
        // it after the Ctrl-Z, would leave o's behind.
        f.driveA.write("cap.txt", std::string(300, 'o'));
        play(f, c.steps);
        f.run();
        EXPECT_EQ(f.driveA.read("cap.txt"), c.file);
        // Holds also for the case that ends without CLOSE or EXIT: the end of the input resets the
        // setting as well.
        EXPECT_EQ(f.program.settings().sessionLogging, 0);
    }
}

struct MessageCase {
    std::string_view name;
    std::string_view keys;
    std::string shown;
    // 0xFF while a capture file is open and logging, 0 when none was opened. A CLOSE that is not
    // confirmed leaves it at 0xFF.
    std::uint8_t logging;  // sessionLogging afterwards
};

// In the help case the question mark is answered at once and the line typed so far is shown again
// after a new prompt, so the a.txt that follows completes the same command.
const MessageCase messageCases[] = {
    {"LOG while a file is open", "log a.txt\rlog b.txt\r",
     prompt + "log a.txt\r" + prompt +
         "log b.txt\r\r\n?Capture file already open (use close command)" + prompt,
     0xFF},
    {"CLOSE without a file", "close\r", prompt + "close\r\r\n?No capture file open" + prompt, 0},
    {"CLOSE with more on the line", "log a.txt\rclose now\r",
     prompt + "log a.txt\r" + prompt + "close now\r\r\n?Not confirmed" + prompt, 0xFF},
    {"LOG with more on the line", "log a.txt now\r",
     prompt + "log a.txt now\r\r\n?Not confirmed" + prompt, 0},
    {"LOG help", "log ?a.txt\r",
     prompt + "log ? Input file specification for session logging" + prompt + "log a.txt\r" +
         prompt,
     0xFF},
    {"LOG refuses wildcards", "log *.txt\r",
     prompt + "log *.txt\r\r\n?Wildcard not allowed\r\n?Not confirmed" + prompt, 0},
    {"LOG of a name that cannot be created", "log sub\r",
     prompt + "log sub\r\r\n?Unable to create capture file" + prompt, 0},
};

TEST(CaptureFile, LogAndCloseMessages) {
    for (const MessageCase& c : messageCases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        // A directory of this name is what makes "log sub" fail.
        f.driveA.mkdir("sub");
        // Matches the wildcard *.txt, so a LOG that took the pattern for a file would show in its
        // contents.
        f.driveA.write("keep.txt", "kept");
        f.type(c.keys);
        std::uint8_t logging = 0;
        // Read as a turn of its own, before the end of the input closes the file and sets the
        // value back to 0.
        f.then([&] { logging = f.program.settings().sessionLogging; });
        // Compares the beginning only; what the end of the input adds afterwards is no part of the
        // case.
        EXPECT_EQ(f.run().substr(0, c.shown.size()), c.shown);
        EXPECT_EQ(logging, c.logging);
        EXPECT_EQ(f.driveA.read("keep.txt"), "kept");
    }
}

TEST(CaptureFile, ExitWithAnOpenFileSaysSo) {
    SessionFixture f;
    f.type("log cap.txt\rexit\r");
    EXPECT_EQ(f.run(), prompt + "log cap.txt\r" + prompt + "exit\r\r\n[closing log file]\r\n");
    EXPECT_EQ(f.driveA.read("cap.txt"), "\x1a");
}

// A disk that fills: a file-size limit, in a child since it is the process's.
// The first write that fails stops the logging and keeps the records written
// before; that is told once, where the user looks next.
TEST(CaptureFile, AWriteThatFailsStopsTheLoggingAndIsToldOnce) {
    struct Case {
        std::string_view name;
        std::size_t limit;
        std::vector<Step> steps;
        std::string shown;  // from the message, or the prompt before it, on
        std::string file;
    };
    const std::string failed = "\r\n?Capture file write failed, logging stopped";
    // With 256 bytes allowed, two records of 128 fit and the third fails, so 256 of the 400 x's
    // stay and no Ctrl-Z follows. With 100, even ab and its Ctrl-Z fail, because the record is
    // written at its full 128 bytes, and the file is left empty.
    const Case cases[] = {
        {"in CONNECT: told before the prompt, and R cannot resume",
         256,
         {keys("log cap.txt\rconnect\r"), host(std::string(400, 'x')), keys("\x1dr"),
          host("more"), keys(escapeC + "close\r")},
         failed + prompt + "close\r\r\n?No capture file open" + prompt,
         std::string(256, 'x')},
        {"the last record at CLOSE",
         100,
         {keys("log cap.txt\rconnect\r"), host("ab"), keys(escapeC + "close\r")},
         prompt + "close\r" + failed + prompt,
         ""},
        {"the last record at EXIT",
         100,
         {keys("log cap.txt\rconnect\r"), host("ab"), keys(escapeC + "exit\r")},
         prompt + "exit\r\r\n[closing log file]\r\n" + failed,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        // The child hands back its text as the result; the file it wrote is read from the parent,
        // where the limit does not hold.
        const std::string report = testing_support::inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);  // as the program has it: the write fails
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            play(f, c.steps);
            const std::string shown = f.run();
            const std::size_t at = shown.find(failed);
            // A second message is as wrong as none. The whole output is returned then, which
            // matches no case and shows up in the failure.
            if (at == std::string::npos || shown.find(failed, at + 1) != std::string::npos)
                return "not told once: " + shown;
            const bool fromPrompt = c.shown.starts_with(prompt);
            // Starts at the message, or at the last prompt before it when the expected text begins
            // with one, so that the command that brought the message is compared too.
            return shown.substr(fromPrompt ? shown.rfind(prompt, at) : at);
        });
        EXPECT_EQ(report, c.shown);
        EXPECT_EQ(f.driveA.read("cap.txt"), c.file);
    }
}

}  // namespace
}  // namespace terminal
