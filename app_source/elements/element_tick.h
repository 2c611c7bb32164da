// The tick of a movie's element tree: one frame of a running movie passed down from the project.
// Every element advances its own timeline (the build array of frames with their change records), its
// children tick, the frame it reached plays, and a sprite steps its physics, polls its poll objects,
// runs its onEnterFrame handler and delivers the listener calls queued by worker threads.
#pragma once

#include <cstdint>

class CImage;
class CObject;
class CScriptContext;
class CUnit;

// Tick flags: a real tick (required for anything to pass down), and wrapping of a timeline that
// reaches its end.
constexpr uint32_t kTickReal = 1;
constexpr uint32_t kTickWrap = 2;

// What the tick needs of the frames of the timeline layer: applying a frame's change records, and
// playing a frame (its records, then its scripts). Installed by the timeline classes; until then
// frames do nothing.
struct CElementFrameHooks {
    void (*applyFrame)(CUnit* frame, int32_t flags);
    void (*playFrame)(CUnit* frame, CScriptContext* ctx);
};
void SetElementFrameHooks(const CElementFrameHooks& hooks);

// The tick of any object of the tree: an element ticks itself (CImage::Tick); another object passes
// the tick to the enabled objects of its saved properties, then, for a container, to its current
// frame when it is a frame list, else to its enabled items in order.
void TickObject(CObject* object, double frameRate, uint32_t flags, CScriptContext* ctx);

// Hides the element's children (hide flags 0x7008), then applies the records of its build frames 0
// to last, inclusive, with the flags and 2; nothing without a build array.
void ApplyFramesUpTo(CImage* element, int32_t last, int32_t flags);
