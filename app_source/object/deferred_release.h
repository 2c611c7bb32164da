// The program-wide deferred-release list: temporaries made while one statement runs, recycled
// after the statement. A unit is on the list at most once.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

// Adds the unit unless it is already listed.
void DeferRelease(CUnit* unit);
// Takes the unit off the list when it is there.
void CancelDeferredRelease(CUnit* unit);
// Recycles every listed unit whose count is 0 and empties the list; held units only leave the list.
void ReleaseDeferred();
// The number of units on the list.
extern int32_t g_deferredReleaseCount;
// ReleaseDeferred when the list holds anything.
inline void ReleaseDeferredIfAny() {
    if (g_deferredReleaseCount != 0) ReleaseDeferred();
}
int32_t DeferredReleaseCount();
