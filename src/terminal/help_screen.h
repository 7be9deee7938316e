// The help screen that Alt-H shows in the terminal: the key assignments,
// written through the console over a cleared screen.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "terminal/saved_screen.h"

namespace terminal {

// The text written to the console, sequences included: each key of the
// keyboard and what it sends in either mode.
extern const std::string_view helpText;

// showHelpScreen: saves the screen into `saved`, clears it and writes helpText.
void showHelpScreen(platform::Platform& platform, SavedScreen& saved);

}  // namespace terminal
