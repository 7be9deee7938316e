// The one saved copy of the text screen: every cell's character and
// attribute, and the cursor. Taken when the user leaves the terminal or asks
// for help, put back when the user returns; each save overwrites it.
#pragma once

#include "platform/platform.h"

namespace terminal {

struct SavedScreen {
    platform::ScreenBuffer cells;
    platform::Position cursor;
};

// saveScreen: copies the screen and the cursor position into `saved`.
void saveScreen(platform::Platform& platform, SavedScreen& saved);
// restoreScreen: copies them back; the cursor goes to the kept position.
void restoreScreen(platform::Platform& platform, const SavedScreen& saved);

}  // namespace terminal
