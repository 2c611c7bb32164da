// The pending frame and playing state of an element's own timeline, and the element tick.

#include <cstring>

#include "elements/element_tick.h"
#include "elements/image.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/passes.h"
#include "object/script_context.h"
#include "script/compiled_units.h"
#include "script/event_scripts.h"
#include "script/function_call.h"
#include "values/collection_unit.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

constexpr uint32_t kHideForRebuild = 0x7008;
constexpr int32_t kApplyRebuild = 2;
constexpr int32_t kApplyJumpFlags = 16;

// The hooks start out null and live in a function-local static, so they exist on first use
// whatever the start-up order. Callers test each hook before using it.
CElementFrameHooks& FrameHooks() {
    static CElementFrameHooks hooks{};
    return hooks;
}

// The build array holding frames, or null.
CArray* BuildFrames(CImage* element) {
    CUnit* build = element->GetBuildArray();
    if (build == nullptr || !build->IsObject() || !build->IsArray()) return nullptr;
    return static_cast<CArray*>(build);
}

// Items tick when they are enabled objects; of the objects held by saved properties only enabled
// elements do (a property's behaviour units, scenes and build frames are no children of the tree).
bool TicksAsChild(CUnit* unit) { return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->enabled; }
bool TicksAsProperty(CObject* object) { return AsImage(object) != nullptr && object->enabled; }

// Sends "poll" with the frame period to each poll object, the last registered first: a script
// function held as the object's poll property, or the object's own method.
void PollObjects(CCollectionUnit* objects, double period, CScriptContext* ctx) {
    // Going backwards with a fresh Count() each round copes with a shrinking list. With 3 objects,
    // if the poll at index 2 leaves only one, index 1 is skipped and index 0 is still polled.
    for (int32_t i = objects->Count() - 1; i >= 0; --i) {
        if (i >= objects->Count()) continue;  // a poll may remove others
        CUnit* unit = objects->At(i);
        if (unit == nullptr || !unit->IsObject()) continue;
        CObject* object = static_cast<CObject*>(unit);
        // The reference keeps the object alive through its own poll, which may take it out of the
        // list.
        AddReference(object);
        int32_t at = object->FindProperty("poll");
        // A function stored in the property wins; any other value, or no property, leads to the
        // object's own method.
        CUnit* held = at >= 0 ? object->PropertyValue(at) : nullptr;
        if (held != nullptr && held->IsFunction()) {
            CCollectionUnit* arguments = new CCollectionUnit();
            AddReference(arguments);
            arguments->Push(NewNumberUnit(period));
            CFunctionUnit* function = static_cast<CFunctionUnit*>(held);
            // The function is held during the call because the script may replace the poll
            // property it came from.
            AddReference(function);
            // A method call on the object: the object is this.
            if (function->script != nullptr) CallFunction(function->script, function, arguments, object, ctx, kCallPlain);
            ReleaseReference(function);
            ReleaseReference(arguments);
        } else {
            CMethodCall call(ctx);
            call.AddArgument(NewNumberUnit(period));
            object->CallMethod("poll", call);
        }
        ReleaseReference(object);
    }
}

}  // namespace

void SetElementFrameHooks(const CElementFrameHooks& hooks) { FrameHooks() = hooks; }

// Rebuilds the state before a frame by hiding the children and applying frames 0 to last in order.
// A last of -1 applies none, so a jump to frame 0 only hides the children. Hiding also happens
// when there are no frames or no hook.
void ApplyFramesUpTo(CImage* element, int32_t last, int32_t flags) {
    element->HideChildren(kHideForRebuild);
    CArray* frames = BuildFrames(element);
    if (frames == nullptr || FrameHooks().applyFrame == nullptr) return;
    AddReference(frames);
    for (int32_t i = 0; i <= last && i < frames->Count(); ++i)
        FrameHooks().applyFrame(frames->ItemAt(i), flags | kApplyRebuild);
    ReleaseReference(frames);
}

// Walks the tree for one tick. An element goes to CImage::Tick, which calls back here for its
// children; other objects only pass the tick on. Without kTickReal nothing below is reached.
void TickObject(CObject* object, double frameRate, uint32_t flags, CScriptContext* ctx) {
    if (object == nullptr || !(flags & kTickReal)) return;
    if (CImage* element = AsImage(object)) {
        element->Tick(frameRate, flags, ctx);
        return;
    }
    ForEachSavedChild(object, [&](CObject* child) {
        if (TicksAsProperty(child)) TickObject(child, frameRate, flags, ctx);
    });
    if (!object->IsArray()) return;
    CArray* array = static_cast<CArray*>(object);
    // With frames on, only the current frame's item ticks; the other items stand still.
    if (array->FramesOn()) {
        CUnit* frame = array->CurrentFrameItem();
        if (TicksAsChild(frame)) TickObject(static_cast<CObject*>(frame), frameRate, flags, ctx);
        return;
    }
    // Count() is read again each round, since a child's tick can change the array.
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (TicksAsChild(item)) TickObject(static_cast<CObject*>(item), frameRate, flags, ctx);
    }
}

// One tick runs in a fixed order: polls, the element's own timeline, children, the script of the
// frame reached, then physics and the frame events. The last two need a sprite and a frame rate
// above zero.
void CImage::Tick(double frameRate, uint32_t flags, CScriptContext* ctx) {
    HandDownOwedMoves();
    // Scripts run below may drop the last outside reference, so the element holds itself. This and
    // PushObject are undone at the end, so an early return between them would leave both
    // unbalanced.
    AddReference(this);
    if (ctx != nullptr) ctx->PushObject(this);
    const bool sprite = IsSprite();
    // A rate of zero is kept out here because the period is its inverse: 25 frames per second
    // gives 0.04.
    if (sprite && frameRate > 0) {
        CImageExtra* extra = rare_ != nullptr ? rare_->extra.get() : nullptr;
        if (extra != nullptr && extra->pollObjects != nullptr && extra->pollObjects->Count() > 0) {
            CCollectionUnit* objects = extra->pollObjects;
            AddReference(objects);
            PollObjects(objects, 1.0 / frameRate, ctx);
            ReleaseReference(objects);
        }
    }
    // Holds a reference to the frame to play after the children have ticked, so the frame survives
    // even if a child's tick removes it from the build array.
    CUnit* reached = nullptr;
    CArray* frames = BuildFrames(this);
    if (frames != nullptr && frames->Count() > 0) {
        AddReference(frames);
        // A goto taken here plays its frame this tick; another round follows only when rebuilding the
        // frames before it set a new pending frame.
        bool again = true;
        while (again) {
            again = false;
            bool jump = false;
            // A tick without time (the first of a run) shows the current frame and moves nothing.
            if (frameRate != 0 && PendingFrame() != -1) {
                // A frame past either end (nextFrame on the last one) is dropped.
                int32_t pending = PendingFrame();
                // The request is cleared before it is checked and before the rebuild. An
                // out-of-range frame is thus not tried again next tick, and a value found after
                // the rebuild must be a new request.
                Rare().pendingFrame = -1;
                if (pending < 0 || pending >= frames->Count()) break;
                frames->SetCurrentIndex(pending);
                jump = true;
            } else if (frameRate != 0 && playingFlag) {
                // Result 2 is handled like a goto, with a rebuild of the earlier frames; result 1
                // ends playing.
                int32_t result = frames->NextIndex((flags & kTickWrap) != 0);
                if (result == 2) jump = true;
                if (result == 1) Stop();
            }
            int32_t current = frames->currentIndex;
            if (current < 0 || current >= frames->Count()) break;
            // A frame already shown is not played again, so a stopped timeline does nothing here
            // and a goto to the shown frame has no effect. The default of -1 matches no valid
            // index, which lets the first tick show its frame.
            if (current == (rare_ != nullptr ? rare_->lastShownFrame : -1)) break;
            // A jump to frame 4 applies frames 0 to 3 here; frame 4 itself is left to playFrame
            // below. A plain step to the next frame needs no rebuild.
            if (jump) ApplyFramesUpTo(this, current - 1, kApplyJumpFlags);
            Rare().lastShownFrame = current;
            again = frameRate != 0 && PendingFrame() != -1;
            // When another round follows, its frame replaces this one, so only the last frame
            // reached is played.
            if (reached != nullptr) ReleaseReference(reached);
            reached = frames->ItemAt(current);
            AddReference(reached);
        }
        ReleaseReference(frames);
    }
    if (!IsAnimateFrames() && !IsA(kTypeExplosionElement)) {
        ForEachSavedChild(this, [&](CObject* child) {
            if (TicksAsProperty(child)) TickObject(child, frameRate, flags, ctx);
        });
        for (int32_t i = 0; i < Count(); ++i) {
            CUnit* item = ItemAt(i);
            if (TicksAsChild(item)) TickObject(static_cast<CObject*>(item), frameRate, flags, ctx);
        }
    }
    if (reached != nullptr) {
        if (FrameHooks().playFrame != nullptr) FrameHooks().playFrame(reached, ctx);
        ReleaseReference(reached);
    }
    if (sprite) {
        if (HasPhysics() && frameRate > 0) StepPhysics(1.0 / frameRate, true);
        if (frameRate > 0) {
            // The element's registered script runs first, then its features, and the queued
            // listener calls come last.
            RunRegisteredEventScript(this, "onEnterFrame", ctx);
            RunFeatureEvent(kTypeFeatureEventFrame, "onEnterFrame");
            TickFeatures(kTypeFeatureBoundary, ctx);
            RunQueuedListenerCalls(ctx);
        }
        if (HasScrollTiles()) MatchTileCopies();
    }
    if (ctx != nullptr) ctx->PopObject();
    ReleaseReference(this);
}

// Only stores a request for the next tick with time. It counts from the current index, not from a
// pending one, so two calls before that tick still move one frame.
void CImage::NextFrame() {
    if (CArray* frames = BuildFrames(this)) Rare().pendingFrame = frames->currentIndex + 1;
}

// On frame 0 this stores -1, which is the mark for no request, so the timeline stays under its
// playing flag.
void CImage::PrevFrame() {
    if (CArray* frames = BuildFrames(this)) Rare().pendingFrame = frames->currentIndex - 1;
}

void CImage::GotoAndStop(const char* frame, CScriptContext* ctx) {
    CArray* frames = BuildFrames(this);
    if (frames == nullptr) return;
    int32_t index = frames->FindFrameIndex(frame, ctx);
    // A negative index leaves an earlier request in place, yet the element still stops.
    if (index >= 0) Rare().pendingFrame = index;
    Stop();
}

void CImage::GotoAndPlay(const char* frame, CScriptContext* ctx) {
    // A null or empty name changes nothing, not even the playing flag. A name that gives a
    // negative index still starts playing.
    if (frame == nullptr || frame[0] == 0) return;
    CArray* frames = BuildFrames(this);
    if (frames == nullptr) return;
    int32_t index = frames->FindFrameIndex(frame, ctx);
    if (index >= 0) Rare().pendingFrame = index;
    playingFlag = 1;
}

namespace {

// The cast is unchecked, so these methods must be registered only on a prototype whose units are
// CImage.
CImage* Element(CUnit* self) { return static_cast<CImage*>(self); }

CUnit* Image_gotoAndPlay(CUnit* self, CMethodCall& call) {
    Element(self)->GotoAndPlay(call.ArgText(0), call.ctx);
    return nullptr;
}

CUnit* Image_gotoAndStop(CUnit* self, CMethodCall& call) {
    Element(self)->GotoAndStop(call.ArgText(0), call.ctx);
    return nullptr;
}

CUnit* Image_nextFrame(CUnit* self, CMethodCall&) {
    Element(self)->NextFrame();
    return nullptr;
}

CUnit* Image_prevFrame(CUnit* self, CMethodCall&) {
    Element(self)->PrevFrame();
    return nullptr;
}

}  // namespace

void RegisterImageTimelineMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"gotoAndPlay", &Image_gotoAndPlay, 1, 1, "frame", -1},
        {"gotoAndStop", &Image_gotoAndStop, 1, 1, "frame", -1},
        {"nextFrame", &Image_nextFrame, 0, 0, "", -1},
        {"prevFrame", &Image_prevFrame, 0, 0, "", -1},
    };
    RegisterMethodTable(prototype, rows);
}
