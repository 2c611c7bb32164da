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

// A counted hold on a unit for the length of a call, so that nothing the call runs frees it (a
// script that takes the element out of its parent, say). Letting go lists the unit as a candidate
// only when a collection ran while it was held: without one, every release by others meanwhile
// listed it already (it stays listed until a collection), and the units holding it are those that
// held it before, or more. Holding long-lived units for every run of a frame's features thus fills
// no candidate list, and starts no collection, on its own.
class CUnitHold {
public:
    explicit CUnitHold(CUnit* unit);
    ~CUnitHold();
    CUnitHold(const CUnitHold&) = delete;
    CUnitHold& operator=(const CUnitHold&) = delete;

private:
    CUnit* unit_;
    uint64_t collections_;
};
