#include "terminal/saved_screen.h"

namespace terminal {

// The screen buffer is the video memory in every video mode, so the copy
// needs neither the mode's segment nor a wait for the retrace.
void saveScreen(platform::Platform& platform, SavedScreen& saved) {
    saved.cursor = platform.videoReadCursor();
    saved.cells = platform.screen();
}

void restoreScreen(platform::Platform& platform, const SavedScreen& saved) {
    platform.screen() = saved.cells;
    platform.videoSetCursor(saved.cursor);
}

}  // namespace terminal
