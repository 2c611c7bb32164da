/*
 * Turns raw counter readings into an elapsed count that cannot fall, and puts threads to sleep.
 * The count and the previous reading live in globals shared by all callers.
 */
#include "platform/clock.h"

#include <ctime>

namespace {

int64_t SystemCounter() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr int64_t kSystemFrequency = 1000000000;

int64_t (*g_source)() = &SystemCounter;
int64_t g_frequency = kSystemFrequency;
bool g_started = false;
int64_t g_last = 0;
int64_t g_elapsed = 0;

}  // namespace

int64_t GetHighResolutionTime() {
    int64_t now = g_source();
    if (!g_started) {
        g_started = true;
        g_last = now;
        g_elapsed = 0;
    }
    if (now > g_last) g_elapsed += now - g_last;
    // Follows the counter down as well, so later steps count from the lower value: readings 100,
    // 90, 95 give 0, 0, 5.
    g_last = now;
    return g_elapsed;
}

int64_t GetHighResolutionFrequency() { return g_frequency; }

void SetHighResolutionClockSource(int64_t (*source)(), int64_t frequency) {
    g_source = source != nullptr ? source : &SystemCounter;
    g_frequency = source != nullptr && frequency > 0 ? frequency : kSystemFrequency;
    g_started = false;
}

void SleepMilliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec wait{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into wait, so the next round sleeps just the
    // rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}
