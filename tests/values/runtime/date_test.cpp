// The Date class (values/runtime/date.cpp), in the time zones the tests set.
#include "values/runtime/date.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "script/script_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"

using namespace script_test;

namespace {

// Runs the test body in a time zone, then puts the process's zone back.
class InZone {
public:
    explicit InZone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        // Copied, because the setenv below may replace the text that old points to.
        if (had_) saved_ = old;
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ for its local-time functions through tzset, so
        // each change of the variable is followed by it.
        tzset();
    }
    ~InZone() {
        // A variable that was not set is removed again instead of being set to an empty text,
        // which the C library would treat differently.
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};

// Writes the seconds since 1970 straight into the date, past the constructor's year and month
// handling. The text is copied before the date is recycled, so the result does not depend on the
// unit.
std::string DateText(int64_t seconds) {
    CDate* date = NewDateUnit();
    date->time = seconds;
    std::string text = date->AsText(nullptr);
    RecycleUnit(date);
    return text;
}

// The parameter is the name of the time zone, given both to this process and to Python.
class DateInZones : public ::testing::TestWithParam<const char*> {};

TEST_P(DateInZones, InteropTextEqualsPythonAsctime) {
    InitEngine();
    InZone zone(GetParam());
    // 100 times from 1950 to 2900.
    const int64_t first = -631152000;   // 1950-01-01
    const int64_t last = 29348006400;   // 2900-01-01
    std::vector<int64_t> times;
    // A fixed start value gives the same 100 times in each run, so a failure can be repeated.
    uint64_t state = 99;
    for (int i = 0; i < 100; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the lowest 11 are
        // dropped. The remainder then falls from first up to, but not including, last.
        times.push_back(first + static_cast<int64_t>((state >> 11) % static_cast<uint64_t>(last - first)));
    }
    // TZ is set for the Python process alone. The newline belongs to the quoted program, and the
    // times follow it as arguments, so one process answers for all of them.
    std::string command = std::string("TZ=") + GetParam() + " " + kSystemPython +
                          " -c 'import sys, time\nfor t in sys.argv[1:]: print(time.asctime(time.localtime(int(t))))'";
    for (int64_t t : times) command += " " + std::to_string(t);
    std::string out;
    ASSERT_EQ(RunCommand(command, &out), 0);
    size_t at = 0;
    for (int64_t t : times) {
        size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        // The + 1 keeps the newline in the comparison, since the date's own text ends in one as
        // well.
        EXPECT_EQ(DateText(t), out.substr(at, end - at + 1)) << t;
        at = end + 1;
    }
}

TEST_P(DateInZones, EdgesOfTheFields) {
    InZone zone(GetParam());
    ScriptRunner runner;
    // Fields out of range carry over into the next one. Month 12 of 2008 is January 2009, and
    // setYear(111) means 1900 + 111 = 2011. Day 0 of that January is December 31, 2010; hour 25
    // moves on to January 1, 2011 at 1:05:07. Minute 61 then gives 2:01:07 and second -1 gives
    // 2:00:59. A year too far for the text form yields an empty text, not an error.
    RunSteps(runner, {
        // February 30 rolls over into March.
        {"var d = new Date(2008, 1, 30)", "Sat Mar  1 00:00:00 2008\n", ""},
        // Month 0, day 0: the last day of the year before; 108 means 2008 as well.
        {"new Date(2008)", "Mon Dec 31 00:00:00 2007\n", ""},
        {"new Date(108, 0, 1)", "Tue Jan  1 00:00:00 2008\n", ""},
        {"var t = new Date(2008, 4, 2, 9, 5, 7)", "Fri May  2 09:05:07 2008\n", ""},
        {"t.toTimeString()", "09:05:07", ""},
        {"t.toDateString()", "Fri May  2  2008\n", ""},
        {"t.getTime() == t.getTime()", "true", ""},
        {"t.getDate() + \" \" + t.getDay() + \" \" + t.getMonth() + \" \" + t.getYear() + \" \" + t.getFullYear()",
         "2 5 4 108 2008", ""},
        {"t.getHours() + \":\" + t.getMinutes() + \":\" + t.getSeconds()", "9:5:7", ""},
        {"t.setMonth(12)", "null", ""},
        {"t.getFullYear() + \" \" + t.getMonth()", "2009 0", ""},
        {"t.setFullYear(2010)", "null", ""},
        {"t.setYear(111)", "null", ""},
        {"t.getFullYear()", "2011", ""},
        {"t.setDate(0)", "null", ""},
        {"t.getMonth() + \" \" + t.getDate()", "11 31", ""},
        {"t.setHours(25)", "null", ""},
        {"t.getDate() + \" \" + t.getHours()", "1 1", ""},
        {"t.setMinutes(61)", "null", ""},
        {"t.setSeconds(-1)", "null", ""},
        {"t.toTimeString()", "02:00:59", ""},
        // The copy keeps the date, and the copy is a date of its own.
        {"var c = t.copy()", "Sat Jan  1 02:00:59 2011\n", ""},
        {"c.setTime(0)", "null", ""},
        {"c.getFullYear()", "1970", ""},
        {"t.getFullYear()", "2011", ""},
        // A date that has no text of the C run time's form.
        {"var big = new Date(2000000000, 0, 1)", "", ""},
        {"big.toString()", "", ""},
    });
    runner.Run("var x = new Date(1, 2, 3, 4, 5, 6, 7)");
    EXPECT_EQ(runner.errors, "'Date' class constructor was given 7 arguments when 6 were expected.");
}

// One zone without clock changes and one with them.
INSTANTIATE_TEST_SUITE_P(Zones, DateInZones, ::testing::Values("UTC", "Europe/Berlin"));

TEST(DateBerlin, SummerTimeKeepsTheClockTime) {
    InZone zone("Europe/Berlin");
    ScriptRunner runner;
    // Berlin is one hour ahead of UTC in winter, so time 0 is 1 o'clock there. Going from March 29
    // to 31 skips the change and setMonth(0) goes back over it. Adding whole days of 86400 seconds
    // would shift the hour to 13, so 12 shows that the date is rebuilt from its clock fields.
    RunSteps(runner, {
        {"new Date(2008, 6, 1, 12).getHours()", "12", ""},
        // The clock changed on 30 March 2008: the setter keeps the hour on either side.
        {"var d = new Date(2008, 2, 29, 12)", "Sat Mar 29 12:00:00 2008\n", ""},
        {"d.setDate(31)", "null", ""},
        {"d", "Mon Mar 31 12:00:00 2008\n", ""},
        {"d.setMonth(0)", "null", ""},
        {"d.getHours()", "12", ""},
        {"d.setTime(0)", "null", ""},
        {"d.getHours()", "1", ""},
    });
}

TEST(Date, NewDateTakesTheTimeOfConstruction) {
    InitEngine();
    CUnit* prototype = FindPrototypeByName("Date");
    ASSERT_NE(prototype, nullptr);
    // An old time in the prototype makes the difference visible: a new date that merely copied it
    // would hold 1000 and fail the comparison with the current time.
    static_cast<CDate*>(prototype)->time = 1000;
    CUnit* fresh = CreateFromPrototype(prototype);
    // The 5 seconds are leeway between the construction and this check.
    EXPECT_GE(static_cast<CDate*>(fresh)->time, static_cast<int64_t>(time(nullptr)) - 5);
    // A clone, unlike a new date from the prototype, keeps the time of its source.
    CUnit* copy = fresh->Clone(58);
    EXPECT_EQ(static_cast<CDate*>(copy)->time, static_cast<CDate*>(fresh)->time);
    RecycleUnit(copy);
    RecycleUnit(fresh);
}

}  // namespace
