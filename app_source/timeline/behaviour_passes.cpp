/*
 * Holds one shared table of functions through which scene events and effects reach timeline passes
 * of a higher layer, and forwards frame-state recording to the objects that do it themselves. The
 * table starts with functions that do nothing, and installing replaces them one by one, so callers
 * can call a member without testing it for null.
 */
#include "timeline/behaviour_passes.h"

#include "object/object.h"
#include "timeline/scene_event.h"

namespace {

CBehaviourPasses Plain() {
    CBehaviourPasses passes{};
    passes.placeParentsInFrame = [](CObject*, CArray*, int32_t, int32_t) {};
    passes.recordChildrenFrameState = [](CObject*, CArray*, int32_t, int32_t, int32_t, bool, bool, uint32_t) {};
    passes.removeChildrenFromFrame = [](CObject*, CArray*, int32_t) {};
    return passes;
}

CBehaviourPasses g_passes = Plain();

// Ignoring null lets an installer supply some passes without wiping out the others.
template <class F>
void Take(F& slot, F value) {
    if (value != nullptr) slot = value;
}

}  // namespace

void SetBehaviourPasses(const CBehaviourPasses& passes) {
    Take(g_passes.placeParentsInFrame, passes.placeParentsInFrame);
    Take(g_passes.recordChildrenFrameState, passes.recordChildrenFrameState);
    Take(g_passes.removeChildrenFromFrame, passes.removeChildrenFromFrame);
}

const CBehaviourPasses& BehaviourPasses() { return g_passes; }

// Must accept the same types as RecordBehaviourFrameState handles.
bool RecordsOwnFrameState(CObject* object) {
    return AsSceneEvent(object) != nullptr || AsScriptObject(object) != nullptr;
}

int32_t RecordBehaviourFrameState(CObject* object, CArray* frames, int32_t start, double frameRate,
                                  uint32_t exportMode) {
    if (CSceneEvent* event = AsSceneEvent(object)) return event->RecordFrameStateAt(frames, start, frameRate, exportMode);
    if (CScriptObject* holder = AsScriptObject(object))
        return holder->RecordFrameStateAt(frames, start, frameRate, exportMode);
    // Other objects take no frames: the timeline goes on where it was.
    return start;
}
