// Running the built executable from a test: through a shell with files for
// its standard input and output, or inside tmux to see the screen a person sees.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"

namespace testing_support {

inline const std::string tolvexExecutable = TOLVEX_EXECUTABLE;

// Runs `command` with `sh -c`; gives its exit status, or -1 when it did not exit normally.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string shellQuoted(std::string_view text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The executable in stream mode: `input` on its standard input, in `directory`.
struct StreamRun {
    int status = -1;
    std::string output;
};

inline StreamRun runStream(const TempDir& directory, std::string_view input, std::string_view arguments = "") {
    directory.write(".stdin", input);
    StreamRun run;
    run.status = shell("cd " + shellQuoted(directory.path()) + " && " + shellQuoted(tolvexExecutable) + " " +
                       std::string(arguments) + " < .stdin > .stdout 2> .stderr");
    run.output = directory.read(".stdout");
    return run;
}

// A tmux server of the test's own, with one window running a command.
class TmuxSession {
public:
    static bool available() { return shell("command -v tmux > /dev/null 2>&1") == 0; }

    TmuxSession(const std::string& command, int columns, int rows)
        : socket_("tolvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)) {
        shell(tmux() + " new-session -d -s main -x " + std::to_string(columns) + " -y " +
              std::to_string(rows) + " " + shellQuoted(command));
    }
    ~TmuxSession() { shell(tmux() + " kill-server > /dev/null 2>&1"); }

    void sendKeys(std::string_view keys) { shell(tmux() + " send-keys -t main -l " + shellQuoted(keys)); }
    void sendKey(std::string_view keyName) { shell(tmux() + " send-keys -t main " + std::string(keyName)); }

    // The screen's text; with `attributes`, with the escape sequences of its colours and attributes.
    std::string capture(bool attributes = false) {
        return output(std::string("capture-pane -t main -p") + (attributes ? " -e" : ""));
    }

    // Where the cursor is: "column,row", both from 0.
    std::string cursor() { return output("display-message -p -t main '#{cursor_x},#{cursor_y}'"); }

    // Captures until the screen holds `text`, for at most about ten seconds.
    bool waitFor(std::string_view text) {
        return waitUntil([text](const std::string& screen) { return screen.find(text) != std::string::npos; });
    }

    // Captures until `done` holds for the screen, for at most `limitMs`.
    template <typename Done>
    bool waitUntil(Done done, int limitMs = 10000) {
        return pollUntil([&] { return done(capture()); }, limitMs);
    }

    // Asks `done` until it holds, for at most `limitMs`.
    template <typename Done>
    static bool pollUntil(Done done, int limitMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // What the tmux command `arguments` writes on its standard output.
    std::string output(const std::string& arguments) {
        const std::string file = "/tmp/" + socket_ + ".out";
        shell(tmux() + " " + arguments + " > " + shellQuoted(file));
        std::FILE* f = std::fopen(file.c_str(), "rb");
        std::string text;
        if (f != nullptr) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        std::remove(file.c_str());
        return text;
    }

    static int& counter() {
        static int n = 0;
        return n;
    }
    // A server of its own, without the user's configuration.
    std::string tmux() const { return "tmux -f /dev/null -L " + socket_; }
    std::string socket_;
};

}  // namespace testing_support
