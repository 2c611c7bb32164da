// Calendar time in the local time zone (the TZ of the process): the current time, the breakdown of a
// time into local fields, the normalising conversion back, and the fixed 24-character text form.
#pragma once

#include <cstdint>

// Local fields of one point in time, as the C run time breaks it down.
struct CLocalTime {
    int32_t second = 0;     // 0 to 59 (60 for a leap second)
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 1;        // day of the month, 1 to 31
    int32_t month = 0;      // 0 to 11
    int32_t year = 70;      // years since 1900
    int32_t weekday = 0;    // 0 Sunday
    int32_t yearDay = 0;    // 0 to 365
    int32_t summerTime = 0; // > 0 in summer time, 0 not, < 0 unknown (let the conversion decide)
};

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentCalendarTime();
// The local fields of a time; false when the time cannot be broken down (its year does not fit).
bool BreakDownLocalTime(int64_t seconds, CLocalTime& out);
// The time of local fields, out-of-range fields rolling over; the fields come back normalised. False,
// with seconds left alone, when the fields name no representable time.
bool ComposeLocalTime(CLocalTime& fields, int64_t& seconds);
// "Sun Sep 16 01:03:52 1973\n" into text; false when the fields do not fit that form.
bool LocalTimeText(const CLocalTime& fields, char (&text)[32]);
