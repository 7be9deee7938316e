// A command line that only the keyboard supplies: no command file, macro or
// arguments, no echo of them, debug mode off. Control-C does nothing unless
// the owner overrides controlCTyped.
#pragma once

#include <cstdint>

#include "parser/command_line.h"

namespace testing_support {

class KeyboardLineSource : public parser::LineSource {
  public:
    bool fromTakeStack() override { return false; }
    std::uint8_t readTakeChar() override { return '\r'; }
    bool takeEcho() override { return false; }
    bool debugMode() override { return false; }
    void controlCTyped() override {}
    void abandonTakeStack() override {}
};

}  // namespace testing_support
