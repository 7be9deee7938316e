// Readable KeyEvents in test failure messages.
#pragma once

#include <cstdio>
#include <ostream>

#include "platform/host.h"

namespace platform {

// GoogleTest finds this function through KeyEvent's namespace, so it must stay in platform;
// elsewhere, failures would fall back to a default printout.
inline void PrintTo(const KeyEvent& k, std::ostream* os) {
    char text[80];
    std::snprintf(text, sizeof text, "{ch %02Xh, scan %02Xh, shift %02Xh%s, U+%04X}", k.ch, k.scan,
                  k.shift, k.greyKey ? ", grey" : "", static_cast<unsigned>(k.unicode));
    *os << text;
}

}  // namespace platform
