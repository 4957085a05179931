// Platform layer: today's date in the user's local time zone.
//
// Win32 (Platform/Win32/PlatformTime.cpp): GetLocalTime.
// POSIX (Platform/Posix/PlatformTime.cpp): the C library's local time (localtime_r).
//
// Source (both systems): a test sets a date source in place of the system's clock, so that what
// is derived from the date runs on a known day. Set before use and read without a lock.
#pragma once

namespace qor::platform {

struct LocalDate {
    int year = 0;
    int month = 0; // 1 = January
    int day = 0;   // day of the month, from 1
};

// Fills out with the current local date; false (out unspecified) when the system gives none.
bool getLocalDate(LocalDate& out);
using LocalDateSource = bool (*)(LocalDate& out);
// null: the system's clock again.
void setLocalDateSource(LocalDateSource source);

} // namespace qor::platform
