// A file's DOS date and time as the DOS listings show them: the month, the
// day and a two-digit year; the hour on the 12-hour clock with "a" or "p".
#pragma once

#include <cstdint>

namespace platform {

struct ShownDate {
    int month = 0;
    int day = 0;
    int year = 0;  // 80 + the years since 1980, less 100 when that is 100 or more
};

struct ShownTime {
    int hour = 0;  // 1-12
    int minute = 0;
    char half = 'a';  // "a" before noon, "p" from noon on
};

// The fields of a packed DOS date: (year - 1980) << 9 | month << 5 | day.
constexpr ShownDate shownDate(std::uint16_t packed) {
    int year = 80 + (packed >> 9);
    if (year >= 100) year -= 100;
    return ShownDate{(packed >> 5) & 0x0F, packed & 0x1F, year};
}

// The fields of a packed DOS time: hour << 11 | minute << 5 | second / 2.
// Hour 0 is 12 "a", 1-11 "a", 12 is 12 "p", 13-23 are 1-11 "p".
constexpr ShownTime shownTime(std::uint16_t packed) {
    const int hour = packed >> 11;
    const int minute = (packed >> 5) & 0x3F;
    if (hour == 0) return ShownTime{12, minute, 'a'};
    if (hour < 12) return ShownTime{hour, minute, 'a'};
    if (hour == 12) return ShownTime{12, minute, 'p'};
    return ShownTime{hour - 12, minute, 'p'};
}

}  // namespace platform
