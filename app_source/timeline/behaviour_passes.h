// What the scene events and effects need of the timeline passes that live above this layer: keys for
// the containers above an element, the state of an element's children at a frame, and the removal of
// its children. The code generators install them at start-up; until then they record nothing.
#pragma once

#include <cstdint>

class CArray;
class CObject;

struct CBehaviourPasses {
    // Gives the key flags to every container above the object up to the nearest one with a timeline.
    void (*placeParentsInFrame)(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags);
    // Stores the state of the object's children into their keys at the frame.
    void (*recordChildrenFrameState)(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags,
                                     int32_t accumulate, bool storePosition, bool storeAlpha, uint32_t exportMode);
    // Removal records for the object's children at the frame.
    void (*removeChildrenFromFrame)(CObject* object, CArray* frames, int32_t frame);
};

// Installs the passes (a null member keeps the one installed).
void SetBehaviourPasses(const CBehaviourPasses& passes);
const CBehaviourPasses& BehaviourPasses();

// Whether the object builds its part of a timeline itself (scene events, script holders).
bool RecordsOwnFrameState(CObject* object);
// Its timeline-building operation: expands the object into the frame list from the start frame; the
// frame where the timeline goes on.
int32_t RecordBehaviourFrameState(CObject* object, CArray* frames, int32_t start, double frameRate,
                                  uint32_t exportMode);
