// Draws the PC screen on the user's terminal: a pure function from the screen
// as last drawn and the screen now to the bytes that turn one into the other.
// It knows nothing of descriptors; the caller writes the bytes in one go.
//
// The screen sits at the top left of the terminal, characters as UTF-8 of
// their code page 437 glyph, attributes as SGR:
// - 07h (light grey on black) is the terminal's own default colours and
//   70h (black on light grey) its reverse video, so the two attributes the
//   program uses everywhere look right on light and dark terminals alike;
// - every other attribute gets explicit colours: foreground 30-37 (90-97
//   when bit 3, bright, is set), background 40-47, in the ANSI order;
// - bit 7 adds blink (SGR 5).
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen_buffer.h"

namespace platform {

// Appends to `out` the bytes that change a terminal showing `previous` into
// one showing `now`, and leaves the cursor at now.cursor().
// `previous` is what the last call drew; the terminal is then taken to have
// its cursor at previous->cursor() and default attributes, which every call
// leaves behind. Only cells that look different are written (a NUL and a
// blank look alike).
// `previous` null: the terminal's state is unknown; the call resets the
// attributes, clears the terminal and draws every cell that is not a blank.
// Appends nothing when `previous` looks like `now`; appends only a cursor
// move when just the cursor differs.
void renderScreen(const ScreenBuffer* previous, const ScreenBuffer& now, std::string& out);

// What the terminal shows, as the draws so far left it, so that each draw
// writes only what changed. Rows are compared whole first; only the rows
// that differ are looked at cell by cell and copied.
class DrawnScreen {
public:
    // Appends to `out` the bytes that bring the terminal to `now`, as
    // renderScreen does (a full draw when the terminal's state is unknown),
    // and from then on takes the terminal to show `now`.
    void draw(const ScreenBuffer& now, std::string& out);
    // The terminal may show anything now (it was resized, or a program ran
    // on it): the next draw is a full one.
    void forget() { known_ = false; }

private:
    ScreenBuffer shown_;
    bool known_ = false;
};

// Appends the SGR sequence that selects PC attribute `attr` from scratch
// (it starts with a reset), as described above.
void appendSgr(std::string& out, std::uint8_t attr);

}  // namespace platform
