// A command line at the keyboard of an in-memory platform: type keys, parse
// one field or a whole command, look at what the console showed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parser/command_line.h"
#include "parser/comnd.h"
#include "platform/memory_host.h"
#include "platform/platform.h"
#include "support/keyboard_line_source.h"
#include "support/temp_dir.h"

namespace testing_support {

class ParserFixture : private KeyboardLineSource {
public:
    explicit ParserFixture(int dosVersion = 3) : platform(host, {dosVersion, {}, driveA.path()}) {}

    TempDir driveA;  // the directory of drive A:
    platform::MemoryHost host;
    platform::Platform platform;
    parser::CommandLine line{platform, *this};
    parser::Comnd comnd{platform, line};
    bool controlCSeen = false;

    // Types `keys`, then runs `parse` on a new line with the prompt "P>"
    // until it returns (at the latest when the keys run out).
    template <class Parse>
    auto parseLine(std::string_view keys, Parse&& parse) {
        host.typeText(keys);
        return line.parse("P>", parse);
    }

    // The console text after the first prompt.
    std::string shown() const {
        const std::string& text = host.consoleText();
        const std::string prompt = "\r\nP>";
        return text.starts_with(prompt) ? text.substr(prompt.size()) : text;
    }

private:
    void controlCTyped() override { controlCSeen = true; }
};

}  // namespace testing_support
