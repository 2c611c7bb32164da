// The high-resolution clock (platform/clock.cpp) and local calendar time (platform/local_time.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/local_time.h"

namespace {

// The reading HandClock returns; the test moves it by hand, backwards too, so the expected times
// do not depend on the machine.
int64_t g_counter = 0;
int64_t HandClock() { return g_counter; }

TEST(HighResolutionClock, StartsAtZeroAndNeverRunsBackwards) {
    g_counter = 5000;
    // The source comes with its own frequency, and counting starts from its present reading: 5000
    // becomes time 0.
    SetHighResolutionClockSource(&HandClock, 1000);
    EXPECT_EQ(GetHighResolutionTime(), 0);
    EXPECT_EQ(GetHighResolutionFrequency(), 1000);
    g_counter = 5250;
    EXPECT_EQ(GetHighResolutionTime(), 250);
    g_counter = 5100;  // a reading below the last one adds nothing
    EXPECT_EQ(GetHighResolutionTime(), 250);
    g_counter = 5200;
    // Progress is measured from the latest reading, even one that ran backwards: 250 + (5200 -
    // 5100) = 350.
    EXPECT_EQ(GetHighResolutionTime(), 350);
    SetHighResolutionClockSource(nullptr, 0);
    EXPECT_EQ(GetHighResolutionTime(), 0);
    EXPECT_EQ(GetHighResolutionFrequency(), 1000000000);
    EXPECT_GE(GetHighResolutionTime(), 0);
}

TEST(LocalTime, BreakDownComposeAndText) {
    const char* old = getenv("TZ");
    // Copied because the setenv below may invalidate the string getenv returned.
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    CLocalTime fields;
    ASSERT_TRUE(BreakDownLocalTime(1215000000, fields));  // 2008-07-02 12:00:00 UTC
    EXPECT_EQ(fields.hour, 14);
    EXPECT_EQ(fields.summerTime, 1);
    char text[32];
    ASSERT_TRUE(LocalTimeText(fields, text));
    EXPECT_STREQ(text, "Wed Jul  2 14:00:00 2008\n");
    CLocalTime built;
    built.year = 108;
    built.month = 1;
    // Months count from 0 and years from 1900, so this is 30 February 2008. That month had 29
    // days, so the fields come back as 1 March.
    built.day = 30;
    built.summerTime = -1;
    int64_t seconds = 0;
    ASSERT_TRUE(ComposeLocalTime(built, seconds));
    EXPECT_EQ(built.month, 2);
    EXPECT_EQ(built.day, 1);
    // -1 is one second before 1970 in UTC, not a failure.
    setenv("TZ", "UTC", 1);
    CLocalTime before;
    before.year = 69;
    before.month = 11;
    before.day = 31;
    before.hour = 23;
    before.minute = 59;
    before.second = 59;
    ASSERT_TRUE(ComposeLocalTime(before, seconds));
    EXPECT_EQ(seconds, -1);
    // A year that has no four-digit text.
    CLocalTime far;
    // Roughly 12,675 years after 1970, which gives a year of five digits.
    ASSERT_TRUE(BreakDownLocalTime(400000000000LL, far));
    EXPECT_FALSE(LocalTimeText(far, text));
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

}  // namespace
