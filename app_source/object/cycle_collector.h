// The cycle collector: reference counting alone never frees units that hold each other (an object
// holding itself in a property, a parent and its children holding each other). A traced unit whose
// count drops to a value other than 0 becomes a candidate (ReleaseReference); CollectCycles finds the
// candidates and the traced units they reach that nothing outside them holds, by trial deletion
// (Bacon and Rajan, 2001), and frees them.
//
// CollectCycles runs only where no code holds a unit by a plain pointer without counting it: after a
// top-level script run, when the program is idle, at the end of a test or a fuzz input; and only on
// the main thread, whose candidates they are (other threads' units are never candidates).
#pragma once

#include <cstdint>

#include "object/object_forward.h"

// Script runs on the thread hold collection off: CollectCycles does nothing while one is under way
// (a modal loop or a message pump inside a run never collects).
extern thread_local int32_t g_cycleCollectionHolds;
struct CycleCollectionHold {
    CycleCollectionHold() { ++g_cycleCollectionHolds; }
    ~CycleCollectionHold() { --g_cycleCollectionHolds; }
    CycleCollectionHold(const CycleCollectionHold&) = delete;
    CycleCollectionHold& operator=(const CycleCollectionHold&) = delete;
};

// Frees every garbage cycle among the units reachable from the candidates; returns the number of
// units it freed. Does nothing while it runs already.
int32_t CollectCycles();
// CollectCycles when the candidates have grown past kCycleCandidateBound.
int32_t CollectCyclesIfMany();
// For the idle step: CollectCycles when the candidates are many or half a second has passed since
// the last collection.
int32_t CollectCyclesWhenIdle();
// The number of candidates waiting.
int32_t CycleCandidateCount();
constexpr int32_t kCycleCandidateBound = 4096;
// Takes a unit off the candidates (a unit leaving memory or its pool).
void ForgetCycleCandidate(CUnit* unit);
