// The monotonic high-resolution clock used for frame and timer timing: ticks since its first reading,
// never running backwards, and the ticks per second.
#pragma once

#include <cstdint>

// Ticks elapsed since the first call (which gives 0); a raw reading at or below the previous one adds
// nothing.
int64_t GetHighResolutionTime();
// Ticks per second.
int64_t GetHighResolutionFrequency();

// Tests drive the clock by hand: a raw counter source and its frequency in place of the system's
// monotonic clock (null restores it). The next reading starts the elapsed count again at 0.
void SetHighResolutionClockSource(int64_t (*source)(), int64_t frequency);

// Sleeps the calling thread for the milliseconds (at least).
void SleepMilliseconds(int32_t milliseconds);
