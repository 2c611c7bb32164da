// Passes over the objects below an object: the base form visits the objects held by the saved
// properties (or all properties, where stated), the container form also the items. Display
// elements, paints and brushes override some of them to do their own work and then pass on.
#pragma once

#include <cstdint>

#include "object/array.h"
#include "object/object.h"

// The drawing arguments handed down unchanged by the drawing pass.
struct CDrawArgs {
    void* target = nullptr;   // the device context drawn into
    int32_t x = 0;            // origin of the drawing in the target
    int32_t y = 0;
    double scale = 1.0;
    const void* clip = nullptr;
};

// The serial of the last object made whose class does work of its own in AfterLoad, more than
// passing the pass on (a bitmap builds its matrix). A loaded container whose contents were all made
// while its record was read, when no such object was made from the container on, holds none and can
// leave the pass out (a frame does).
extern uint64_t g_lastAfterLoadWorkSerial;

// Each load of a document (CObject::LoadRoot) has a number of its own, never 0. While its records
// are read, LoadInProgress() is that number (0 outside any load); while the after-load pass that
// ends it runs, ClosingAfterLoad() is. An object that may leave that pass out notes the number of
// the load that made it and leaves out only the pass of that same load: a load that stopped
// part-way never runs its pass, and its note then stands for no later one.
uint64_t LoadInProgress();
uint64_t ClosingAfterLoad();
class CLoadNumberScope {
public:
    CLoadNumberScope();
    ~CLoadNumberScope();
    CLoadNumberScope(const CLoadNumberScope&) = delete;
    CLoadNumberScope& operator=(const CLoadNumberScope&) = delete;
    // Marks the after-load pass of this load as running, until the scope ends.
    void BeginAfterLoad();

private:
    uint64_t number_;
    uint64_t outerLoad_;
    uint64_t outerAfterLoad_;
};

// Calls f on every object held by a property flagged with mask (the object's SavedPropertyMask)
// among the records from index from up to count (the records as they stood when the walk started),
// in their order.
template <class F>
void ForEachSavedChildFrom(CObject* object, uint32_t mask, int32_t from, int32_t count, F f) {
    for (int32_t index = from;; ++index) {
        // A call below may shorten the table: the end is taken again after each.
        const int32_t end = count < object->PropertyCount() ? count : object->PropertyCount();
        // Most records are not saved ones (an element has dozens of declared values): they are passed
        // over four at a time, by their flags alone.
        while (index + 4 <= end && !((object->PropertyFlags(index) | object->PropertyFlags(index + 1) |
                                      object->PropertyFlags(index + 2) | object->PropertyFlags(index + 3)) &
                                     mask))
            index += 4;
        while (index < end && !(object->PropertyFlags(index) & mask)) ++index;
        if (index >= end) break;
        CUnit* value = object->VisitedPropertyValue(index);
        if (value != nullptr && value->IsObject()) f(static_cast<CObject*>(value));
    }
}

// Calls f on every object held by a saved property (the saved-property list, in its order).
template <class F>
void ForEachSavedChild(CObject* object, F f) {
    // The records as they stand when the walk starts, read straight from the table (bounds and
    // drawing passes visit every object of a tree, and building its saved list each time costs as much
    // again). Only objects are looked for, so the stored units serve: an element's own numbers stay kept.
    ForEachSavedChildFrom(object, object->SavedPropertyMask(false), 0, object->PropertyCount(), f);
}

// Calls f on every item of the container that is an object, in item order.
template <class F>
void ForEachObjectItem(CArray* array, F f) {
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject()) f(static_cast<CObject*>(item));
    }
}

// A value between two others: numbers linearly, objects through their interpolation; other values
// keep what they hold.
void InterpolateValue(CUnit* value, CUnit* from, CUnit* to, double ratio, uint32_t flags);

// Whether the item is a visible image with its shadow switched on.
bool HasVisibleShadow(CUnit* item);
