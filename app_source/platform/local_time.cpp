#include "platform/local_time.h"

#include <cerrno>
#include <ctime>

namespace {

void ToTm(const CLocalTime& in, struct tm& out) {
    out = {};
    out.tm_sec = in.second;
    out.tm_min = in.minute;
    out.tm_hour = in.hour;
    out.tm_mday = in.day;
    out.tm_mon = in.month;
    out.tm_year = in.year;
    out.tm_wday = in.weekday;
    out.tm_yday = in.yearDay;
    out.tm_isdst = in.summerTime;
}

void FromTm(const struct tm& in, CLocalTime& out) {
    out.second = in.tm_sec;
    out.minute = in.tm_min;
    out.hour = in.tm_hour;
    out.day = in.tm_mday;
    out.month = in.tm_mon;
    out.year = in.tm_year;
    out.weekday = in.tm_wday;
    out.yearDay = in.tm_yday;
    out.summerTime = in.tm_isdst;
}

}  // namespace

int64_t CurrentCalendarTime() { return static_cast<int64_t>(time(nullptr)); }

bool BreakDownLocalTime(int64_t seconds, CLocalTime& out) {
    // The zone is read again each time, so a change of TZ takes effect at once.
    tzset();
    time_t t = static_cast<time_t>(seconds);
    struct tm fields;
    if (localtime_r(&t, &fields) == nullptr) return false;
    FromTm(fields, out);
    return true;
}

bool ComposeLocalTime(CLocalTime& fields, int64_t& seconds) {
    struct tm in;
    ToTm(fields, in);
    errno = 0;
    time_t t = mktime(&in);
    // -1 is also one second before 1970; only an error number tells a failure apart.
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    FromTm(in, fields);
    seconds = static_cast<int64_t>(t);
    return true;
}

bool LocalTimeText(const CLocalTime& fields, char (&text)[32]) {
    // asctime_r reads the weekday and month as indexes: out-of-range ones have no name.
    if (fields.weekday < 0 || fields.weekday > 6 || fields.month < 0 || fields.month > 11) return false;
    struct tm in;
    ToTm(fields, in);
    return asctime_r(&in, text) != nullptr;
}
