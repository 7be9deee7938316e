// libvterm with its screen layer: the parser, the state and the cells, as
// our emulator keeps its state and the screen buffer.
#include <vterm.h>

#include <algorithm>
#include <chrono>

#include "reference_terminal.h"

namespace bench {
namespace {

// The bytes go in as a terminal reads them from its line, a chunk at a time
// (this version of libvterm also fails on writes of megabytes at once).
constexpr std::size_t chunkSize = 4096;

}  // namespace

std::string_view referenceName() {
    return "libvterm";
}

std::optional<double> referenceSeconds(std::string_view bytes, int passes) {
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        VTerm* vt = vterm_new(24, 80);
        vterm_set_utf8(vt, 0);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < bytes.size(); at += chunkSize)
            vterm_input_write(vt, bytes.data() + at, std::min(chunkSize, bytes.size() - at));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        vterm_free(vt);
        best = pass == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

}  // namespace bench
