/*
 * Builds the effect family from one table of kinds and writes the placement effects' keys into
 * timeline frames. The kind number picks the table row, and from it follow the types, the default
 * properties and the C++ class of an effect. The recordPosition script method stores clones of the
 * event's linked elements in "positions"; the place, move and morph effects later pair those
 * clones with the elements by counting the displayable ones in the same order. Kinds without a
 * class of their own use CEffect, whose expansion hooks do nothing. SVG animation texts sit in one
 * shared map, keyed by element serial, until they are cleared.
 */
#include "timeline/effect.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "elements/image.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "timeline/behaviour_passes.h"
#include "timeline/delay.h"
#include "timeline/effect_change.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/project.h"
#include "timeline/scene_event.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kTypeModel = 265;

// The family, in registration order.
constexpr CEffectKind kEffectKinds[] = {
    {kTypeEffect, "Effect", nullptr, "inactive", false, false},
    {kTypeEffectDepth, "EffectDepth", "Depth", "layer", false, false},
    {kTypeEffectOrder, "EffectOrder", "Order", "align_buttons", false, false},
    {kTypeEffectMotion, "EffectMotion", "Motion", "event_move", false, false},
    {kTypeEffectShow, "EffectShow", "Show", "show", false, false},
    {kTypeEffectHide, "EffectHide", "Hide", "hide", false, false},
    {kTypeEffectPlace, "EffectPlace", "Place", "event_set", false, false},
    {kTypeEffectMove, "EffectMove", "Move to", "event_move", true, true},
    {kTypeEffectMorph, "EffectMorph", "Morph to", "event_morph", true, true},
    {kTypeEffectSet, "EffectSet", "Set", "event_set", false, false},
    {kTypeEffectChange, "EffectChange", "Change", "event_change", true, false},
    {kTypeEffectRandom, "EffectRandom", "Random", "event_random", true, false},
    {kTypeEffectRestore, "EffectRestore", "Restore position", "undo", false, false},
    {kTypeEffectWave, "EffectWave", "Wave", "event_wave", true, false},
    {kTypeEffectWarp, "EffectWarp", "Warp", "warp", false, false},
};
// A row's position in the table is the kind number kept in each effect. The class descriptions and
// the factories are indexed by it too, so all three must keep the same order.
constexpr int32_t kEffectKindCount = static_cast<int32_t>(sizeof(kEffectKinds) / sizeof(kEffectKinds[0]));

constexpr uint64_t kEffectCaps = kCapObject | kCapDataValue | kCapDuplicable | kCapEffect;

void RegisterEffectMethods(CUnit* prototype);

const CUnitClass& EffectClassOf(int32_t kind) {
    // Filled on the first call and kept in static storage, so the references handed out stay
    // valid.
    static CUnitClass classes[kEffectKindCount];
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int32_t k = 0; k < kEffectKindCount; ++k) {
            const CEffectKind& e = kEffectKinds[k];
            // Only the Effect row carries the method registration; the other rows leave it null.
            classes[k] = CUnitClass{e.typeId, e.className, e.displayName, e.keyword, nullptr, nullptr, 0, 0,
                                    kEffectCaps, kDefaultDisplayColor, nullptr,
                                    e.typeId == kTypeEffect ? &RegisterEffectMethods : nullptr};
        }
    }
    return classes[kind];
}

CDelay* NewSecondsDelay(double seconds) {
    CDelay* delay = NewDelay();
    delay->SetMode("seconds");
    delay->SetValue(seconds);
    return delay;
}

void DeclareNumbers(CObject* object, std::initializer_list<std::pair<const char*, double>> rows) {
    for (const auto& row : rows) object->DeclareNumber(row.first, row.second, kPropTyped);
}

bool IsFlashNineTarget(uint32_t exportMode) { return (exportMode & (0x20 | 0x80)) != 0; }

// Gives null when the property is absent or holds something other than an array, which includes
// the null unit that stands for no recorded positions.
CArray* ArrayProperty(CObject* object, const char* name) {
    int32_t i = object->FindProperty(name);
    if (i < 0) return nullptr;
    CUnit* value = object->PropertyValue(i);
    return value != nullptr && value->IsObject() && value->IsArray() ? static_cast<CArray*>(value) : nullptr;
}

// Clones of the displayable elements of the list, in order, in a new Array named "Positions".
CArray* BuildPositionsList(const std::vector<CObject*>& elements) {
    CUnit* unit = CreateObjectByName("Array", nullptr);
    if (unit == nullptr || !unit->IsObject() || !unit->IsArray()) return nullptr;
    CArray* list = static_cast<CArray*>(unit);
    list->SetName("Positions", 0);
    for (CObject* element : elements) {
        // Skipped elements take no place in the list, so readers have to skip the same ones. With
        // an image, a 3D model and another image linked, the second image is entry 1, not entry 2.
        if (DisplayableElement(element) == nullptr) continue;
        CUnit* copy = element->Clone(kCloneFull);
        if (copy != nullptr) list->AddUnit(copy, -1, 0);
    }
    return list;
}

CObject* ObjectItem(CArray* list, int32_t k) {
    // An index past the end gives null, which callers counting upwards take as the end of the
    // pairs. A negative index is not tested for.
    if (list == nullptr || k >= list->Count()) return nullptr;
    CUnit* item = list->ItemAt(k);
    return item != nullptr && item->IsObject() ? static_cast<CObject*>(item) : nullptr;
}

// ---- placement effects ----

class CEffectShow : public CEffect {
public:
    using CEffect::CEffect;
    void StepElement(CSceneEvent*, CObject* element, CArray* frames, int32_t s, int32_t, int32_t c, double, double,
                     double, uint32_t exportMode, bool flash) override {
        CImage* image = DisplayableElement(element);
        // The event steps through the whole span, but showing happens once, on its first frame.
        if (image == nullptr || c != s) return;
        CPlaceUnit* key = EffectKeyAt(frames, element, s);
        if (key == nullptr) return;
        // The element's key is made before this call, because PlaceParentsAhead can only put
        // parents in front of a key that the frame already holds.
        PlaceParentsAhead(element, frames, s);
        key->AddFlags(kRecordStart);
        StoreInPlaceUnit(image, key, true, true, flash ? 1 : 0, exportMode);
        // Has to run before the children are recorded, so that their keys take the start state and
        // not what an earlier step left in them.
        RestoreChildrenStartState(element);
        BehaviourPasses().recordChildrenFrameState(element, frames, s, kRecordStart, flash ? 1 : 0, true, true,
                                                    exportMode);
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return new CEffectShow(flags, kind_); }
};

class CEffectHide : public CEffect {
public:
    using CEffect::CEffect;
    void StepElement(CSceneEvent*, CObject* element, CArray* frames, int32_t s, int32_t, int32_t c, double, double,
                     double, uint32_t, bool) override {
        if (c != s || DisplayableElement(element) == nullptr) return;
        // The removal goes to the same delayed frame that EffectKeyAt would use for this element's
        // key, so showing and hiding an array stay in step.
        int32_t delay = element->IsArray() ? static_cast<CArray*>(element)->GetFrameDelay() : 0;
        CFrame* frame = BehaviourFrameAt(frames, s + delay);
        if (frame == nullptr) return;
        CRemoveUnit* remove = NewRemoveUnit();
        frame->AddEffect(remove);
        remove->SetElement(element);
        remove->SetTarget(element, 2);
        BehaviourPasses().removeChildrenFromFrame(element, frames, s);
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return new CEffectHide(flags, kind_); }
};

class CEffectPlace : public CEffect {
public:
    using CEffect::CEffect;
    void WriteSpan(CSceneEvent* event, CArray* frames, int32_t s, int32_t, uint32_t exportMode, bool flash) override {
        // Without recorded positions the effect writes no keys.
        CArray* positions = ArrayProperty(this, "positions");
        if (positions == nullptr) return;
        int32_t k = 0;
        for (CObject* element : event->GetLinkedElements()) {
            CImage* image = DisplayableElement(element);
            if (image == nullptr) continue;
            CObject* recorded = ObjectItem(positions, k++);
            // A list shorter than the linked elements ends the work here, and the remaining
            // elements keep their current state.
            if (recorded == nullptr) break;
            // The same clone serves as both ends with ratio 0, so the element takes the recorded
            // position outright and nothing is blended.
            element->Interpolate(recorded, recorded, 0, 9);
            // The key is filled from the image, so the matrix has to be brought up to date first.
            image->UpdateMatrix();
            CPlaceUnit* key = EffectKeyAt(frames, element, s);
            if (key == nullptr) continue;
            StoreInPlaceUnit(image, key, true, false, flash ? 1 : 0, exportMode);
            key->AddFlags(kRecordStart);
            BehaviourPasses().recordChildrenFrameState(element, frames, s, kRecordStart, 0, true, true, exportMode);
        }
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return new CEffectPlace(flags, kind_); }
};

// EffectMove, and EffectMorph with the morph set on each key.
class CEffectMove : public CEffect {
public:
    using CEffect::CEffect;
    void WriteSpan(CSceneEvent* event, CArray* frames, int32_t s, int32_t e, uint32_t exportMode, bool flash) override;

protected:
    CEffect* MakeSame(uint32_t flags) const override { return new CEffectMove(flags, kind_); }
};

// Writes a key for each displayable element on each frame from s to e, both included, going from
// the state the elements have now to the recorded positions. The elements themselves are changed
// along the way and their state is stored frame by frame.
void CEffectMove::WriteSpan(CSceneEvent* event, CArray* frames, int32_t s, int32_t e, uint32_t exportMode, bool flash) {
    const bool morph = GetTypeId() == kTypeEffectMorph;
    // Kept for the whole call, so the start list, the frame loop and the final pass walk the same
    // elements in the same order.
    const std::vector<CObject*> linked = event->GetLinkedElements();
    // Cloned before the loop because the loop overwrites the elements. Interpolating from the live
    // elements would start each frame from the result of the one before.
    CArray* start = BuildPositionsList(linked);
    if (start == nullptr) return;
    SetPropertyUnit("start_positions", start, 0, nullptr);
    CArray* positions = ArrayProperty(this, "positions");
    if (positions == nullptr) return;
    for (int32_t i = s; i <= e; ++i) {
        const double x = event->GetMotionRatio(s, e, i, 2);
        // Only the first frame carries the start flag: for a span of 10 to 13, frame 10 gets
        // kRecordStart and frames 11 to 13 get kRecordPlaceOnly.
        const int32_t flag = i == s ? kRecordStart : kRecordPlaceOnly;
        int32_t k = 0;
        for (CObject* element : linked) {
            CImage* image = DisplayableElement(element);
            if (image == nullptr) continue;
            CObject* from = ObjectItem(start, k);
            CObject* to = ObjectItem(positions, k);
            // Counted up before the key is looked for, so an element whose key cannot be made
            // still uses up its pair and the next elements keep theirs.
            ++k;
            // Ends this frame only; the outer loop goes on with the next one.
            if (from == nullptr || to == nullptr) break;
            element->Interpolate(from, to, x, 1);
            image->UpdateMatrix();
            CPlaceUnit* key = EffectKeyAt(frames, element, i);
            if (key == nullptr) continue;
            if (morph) key->SetMorph(from, to, x);
            StoreInPlaceUnit(image, key, true, false, flash ? 1 : 0, exportMode);
            key->AddFlags(flag);
            BehaviourPasses().recordChildrenFrameState(element, frames, i, flag, 0, true, true, exportMode);
        }
    }
    // A plain move stops here and leaves the elements as the last frame set them.
    if (!morph) return;
    int32_t k = 0;
    for (CObject* element : linked) {
        if (DisplayableElement(element) == nullptr) continue;
        CObject* to = ObjectItem(positions, k++);
        if (to == nullptr) break;
        // After a morph each element is set directly to its recorded end position. The pairing
        // starts again from 0 and skips the same elements as before.
        element->Interpolate(to, to, 0, 9);
        element->UpdateMatrix();
    }
    // Reached by morphs only, and after the keys have been written: the project gets a note, but
    // the keys stay in the frames.
    if (IsFlashNineTarget(exportMode)) {
        CScriptContext context;
        context.SetProject(AsProject(event->GetProject(nullptr)));
        context.AddProjectNote("Morph effect cannot be exported to Flash 9", nullptr);
    }
}

class CEffectRestore : public CEffect {
public:
    using CEffect::CEffect;
    void BeginElement(CSceneEvent*, CObject* element, CArray* frames, int32_t s, int32_t, uint32_t exportMode,
                      bool flash) override {
        CImage* image = DisplayableElement(element);
        if (image == nullptr) return;
        CPlaceUnit* key = EffectKeyAt(frames, element, s);
        if (key == nullptr) return;
        key->AddFlags(kRecordPlaceOnly);
        // The element goes back to its start state before it is stored, since the key takes
        // whatever state the image has at that moment.
        element->RestoreStartState(false);
        image->UpdateMatrix();
        StoreInPlaceUnit(image, key, true, true, flash ? 1 : 0, exportMode);
        // The key may have been on the frame already with flags from another effect. Passing
        // key->flags gives the children those flags as well as the one added above.
        BehaviourPasses().recordChildrenFrameState(element, frames, s, key->flags, 0, true, true, exportMode);
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return new CEffectRestore(flags, kind_); }
};

}  // namespace

int32_t EffectKindCount() { return kEffectKindCount; }
// The index is not checked; it must lie from 0 to EffectKindCount() - 1.
const CEffectKind& EffectKindAt(int32_t kind) { return kEffectKinds[kind]; }

// Types and class names are added from the general to the particular, so an EffectWave counts as
// Effect, EffectChange and EffectWave. Code that tests for a broader type depends on this chain.
CEffect::CEffect(uint32_t flags, int32_t kind) : CObject(flags), kind_(kind) {
    const CEffectKind& k = kEffectKinds[kind];
    // The Effect row adds its own type further down, so adding it here as well would enter it
    // twice.
    if (k.typeId != kTypeEffect) {
        AddType(kTypeEffect);
        AddClassName("Effect");
    }
    if (k.typeId == kTypeEffectSet || k.typeId == kTypeEffectRandom || k.typeId == kTypeEffectWave) {
        AddType(kTypeEffectChange);
        AddClassName("EffectChange");
    }
    AddType(k.typeId);
    AddClassName(k.className);
    SetName(k.displayName != nullptr ? k.displayName : "Effect", 0);
    delayFlag = k.delayFlag;
    // Flags 0 gives an effect with its types and name but no properties, ready to receive them
    // from a copy.
    if (flags == 0) return;
    // Kinds without a duration get this property too; HasDuration decides whether its length
    // counts.
    DeclareNewUnit("duration", NewSecondsDelay(1.0), kPropTyped | kPropUndoClones);
    // The null unit means that nothing has been recorded yet.
    DeclareNewUnit("positions", GetNullUnit(), 0);
    DeclareNewUnit("morphs", GetNullUnit(), 0);
    switch (k.typeId) {
        case kTypeEffectDepth: DeclareText("element_children", "parents", kPropTyped); break;
        case kTypeEffectOrder:
            DeclareNewUnit("element_delay", NewSecondsDelay(0.2), kPropTyped | kPropUndoClones);
            DeclareText("element_order", "no order", kPropTyped);
            break;
        case kTypeEffectMotion:
            DeclareText("mode", "normal", kPropTyped);
            DeclareBoolean("extra_slow", false, kPropTyped);
            DeclareNumbers(this, {{"over_shoot", 50}, {"cycles", 2}, {"bounce", 60}, {"jerk", 5}});
            break;
        case kTypeEffectChange:
        case kTypeEffectSet:
        case kTypeEffectRandom:
        case kTypeEffectWave: DeclareChangeProperties(this, k.typeId); break;
        default: break;
    }
    // A new effect starts out unmodified, whatever the declarations above did to the mark.
    modified = 0;
}

const CUnitClass& CEffect::Class() const { return EffectClassOf(kind_); }

CEffect* CEffect::MakeSame(uint32_t flags) const { return new CEffect(flags, kind_); }

CUnit* CEffect::Clone(uint32_t flags) {
    // Only the kCloneFresh bit reaches the constructor. Without it the new effect is built with
    // flags 0 and gets its properties from CopyPropertiesTo alone. MakeSame is virtual, so the
    // copy has the same C++ class as this effect.
    CEffect* copy = MakeSame(flags & kCloneFresh);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CEffect::AfterPropertyChange(int32_t index) {
    (void)index;
    modified = 1;
}

// The property is looked up and tested on each call, since its value can be replaced; anything
// other than a delay gives null, and the methods below then treat the length as 0 or do nothing.
CDelay* CEffect::GetDuration() const {
    int32_t i = FindProperty("duration");
    CUnit* value = i >= 0 ? PropertyValue(i) : nullptr;
    return value != nullptr && value->IsObject() && static_cast<CObject*>(value)->IsDelay()
               ? static_cast<CDelay*>(static_cast<CObject*>(value))
               : nullptr;
}

void CEffect::SetDuration(double value, const char* mode) {
    if (CDelay* delay = GetDuration()) {
        delay->SetValue(value);
        delay->SetMode(mode);
    }
}

bool CEffect::IsDurationTotal() const {
    CDelay* delay = GetDuration();
    return HasDuration() && delay != nullptr && delay->GetTotal();
}

int32_t CEffect::GetDurationFrames(double frameRate) {
    CDelay* delay = GetDuration();
    // A kind without a duration counts 0 frames although it holds a delay. With the default of one
    // second at 12 frames a second, EffectMove gives 12 and EffectShow gives 0.
    return HasDuration() && delay != nullptr ? delay->GetFrames(frameRate) : 0;
}

double CEffect::GetDurationSeconds(double frameRate) {
    CDelay* delay = GetDuration();
    return HasDuration() && delay != nullptr ? delay->GetSeconds(frameRate) : 0;
}

// These empty hooks let the event call the whole protocol on any effect, while each class
// overrides only the steps it needs.
void CEffect::BeginElement(CSceneEvent*, CObject*, CArray*, int32_t, int32_t, uint32_t, bool) {}
void CEffect::WriteSpan(CSceneEvent*, CArray*, int32_t, int32_t, uint32_t, bool) {}
void CEffect::StepElement(CSceneEvent*, CObject*, CArray*, int32_t, int32_t, int32_t, double, double, double,
                          uint32_t, bool) {}
void CEffect::StepObject3D(CSceneEvent*, CObject*, CArray*, int32_t, int32_t, int32_t, double, double, double,
                           uint32_t) {}
void CEffect::FinishSpan(CSceneEvent*, CArray*, int32_t) {}
void CEffect::WriteSvgAnimation(CSceneEvent*, CObject*, double, double) {}

CEffect* AsEffect(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsEffect()) return nullptr;
    // The dynamic cast gives null for a unit that reports itself as an effect without being a
    // CEffect.
    return dynamic_cast<CEffect*>(unit);
}

// Must agree with the MakeSame overrides, or a clone would behave differently from its source.
// Move and Morph share a class and are told apart by type id; the setting kinds, EffectWarp and
// Effect itself fall through to the base class.
CEffect* NewEffectOfKind(int32_t kind, uint32_t flags) {
    switch (kEffectKinds[kind].typeId) {
        case kTypeEffectShow: return new CEffectShow(flags, kind);
        case kTypeEffectHide: return new CEffectHide(flags, kind);
        case kTypeEffectPlace: return new CEffectPlace(flags, kind);
        case kTypeEffectMove:
        case kTypeEffectMorph: return new CEffectMove(flags, kind);
        case kTypeEffectRestore: return new CEffectRestore(flags, kind);
        case kTypeEffectChange:
        case kTypeEffectSet:
        case kTypeEffectRandom:
        case kTypeEffectWave: return NewChangeEffect(flags, kind);
        default: return new CEffect(flags, kind);
    }
}

// First has the pass place the parents in the frame, then corrects the order of the keys. If the
// frame does not exist or holds no key for the element, there is nothing to reorder and the
// parents stay as placed.
void PlaceParentsAhead(CObject* element, CArray* frames, int32_t f) {
    BehaviourPasses().placeParentsInFrame(element, frames, f, kRecordStart);
    int32_t delay = element->IsArray() ? static_cast<CArray*>(element)->GetFrameDelay() : 0;
    CFrame* frame = frames != nullptr && f + delay >= 0 && f + delay < frames->Count() ? AsFrame(frames->ItemAt(f + delay))
                                                                                      : nullptr;
    CArray* effects = frame != nullptr ? frame->GetEffects() : nullptr;
    CPlaceUnit* own = frame != nullptr ? frame->FindElementChange(element) : nullptr;
    if (effects == nullptr || own == nullptr) return;
    // Innermost first: each moves in front of the element's key, so the outermost ends up first.
    for (CArray* parent = element->GetContainer(); parent != nullptr; parent = parent->GetContainer()) {
        CPlaceUnit* key = frame->FindElementChange(parent);
        // The climb ends at the first container without a key in this frame; containers further
        // out are not looked at.
        if (key == nullptr) break;
        // Read again for each parent, because a move shifts the element's own key: [own, parent]
        // becomes [parent, own], and own goes from 0 to 1. A parent that is already in front stays
        // where it is.
        const int32_t at = effects->IndexOf(own);
        const int32_t from = effects->IndexOf(key);
        if (from > at) effects->MoveItem(from, at);
    }
}

CImage* DisplayableElement(CObject* object) {
    // The model test comes first, so a 3D model gives null whatever AsImage would make of it.
    if (object == nullptr || object->IsA(kTypeModel)) return nullptr;
    return AsImage(object);
}

CPlaceUnit* EffectKeyAt(CArray* frames, CObject* element, int32_t f) {
    // Only arrays have a frame delay. For f 10 and a delay of 3 the key belongs to frame 13; for
    // any other element it belongs to frame 10.
    int32_t delay = element->IsArray() ? static_cast<CArray*>(element)->GetFrameDelay() : 0;
    CFrame* frame = BehaviourFrameAt(frames, f + delay);
    return frame != nullptr ? frame->GetElementChange(element) : nullptr;
}

void RestoreChildrenStartState(CObject* element) {
    if (!element->IsArray()) return;
    CArray* array = static_cast<CArray*>(element);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject()) static_cast<CObject*>(item)->RestoreStartState(false);
    }
}

double FiniteOrZero(double x) { return std::isfinite(x) ? x : 0; }

namespace {

std::unordered_map<uint64_t, CSvgAnimationTexts>& SvgTexts() {
    static std::unordered_map<uint64_t, CSvgAnimationTexts> texts;
    return texts;
}

}  // namespace

// Creates an empty entry when the element has none. The reference survives later insertions, as
// unordered_map keeps its elements in place, but not ClearSvgAnimationTexts.
CSvgAnimationTexts& SvgAnimationTextsOf(CObject* element) { return SvgTexts()[element->serial]; }

// Looks without creating an entry, so null tells that no texts were ever asked for since the last
// clearing.
const CSvgAnimationTexts* FindSvgAnimationTexts(const CObject* element) {
    auto it = SvgTexts().find(element->serial);
    return it != SvgTexts().end() ? &it->second : nullptr;
}

void ClearSvgAnimationTexts() { SvgTexts().clear(); }

// ---- script methods of every effect ----

namespace {

// The cast is unchecked, so the script methods below depend on being called with an effect as
// self.
CEffect* EffectOf(CUnit* self) { return static_cast<CEffect*>(self); }

// The event that holds the effect, or null.
CSceneEvent* HoldingEvent(CEffect* effect) { return AsSceneEvent(effect->GetParent()); }

// The event's linked elements take the effect's recorded positions, each added to the selection under
// its container; the selection is emptied first in any case.
CUnit* Effect_showPosition(CUnit* self, CMethodCall&) {
    ClearSelection(true);
    CEffect* effect = EffectOf(self);
    CArray* positions = ArrayProperty(effect, "positions");
    CSceneEvent* event = HoldingEvent(effect);
    if (positions == nullptr || event == nullptr) return nullptr;
    int32_t k = 0;
    // The list holds the displayable elements only, as the placement effects read it.
    for (CObject* element : event->GetLinkedElements()) {
        if (DisplayableElement(element) == nullptr) continue;
        CObject* recorded = ObjectItem(positions, k++);
        // Elements beyond the end of the recorded list are neither moved nor selected.
        if (recorded == nullptr) break;
        element->Interpolate(recorded, recorded, 0, 15);
        element->UpdateMatrix();
        AddToSelection(element->GetContainer(), element, true);
    }
    return nullptr;
}

CUnit* Effect_recordPosition(CUnit* self, CMethodCall&) {
    CEffect* effect = EffectOf(self);
    CSceneEvent* event = HoldingEvent(effect);
    if (event == nullptr) return nullptr;
    // The clones replace any earlier recording, and later changes to the elements do not reach
    // them. If the list cannot be built, the earlier recording stays.
    if (CArray* list = BuildPositionsList(event->GetLinkedElements()))
        effect->SetPropertyUnit("positions", list, 0, nullptr);
    return nullptr;
}

CUnit* Effect_clearPosition(CUnit* self, CMethodCall&) {
    // Puts back the null unit the constructor began with. ArrayProperty then gives null, so place,
    // move and morph write no keys and showPosition only empties the selection.
    EffectOf(self)->SetPropertyUnit("positions", GetNullUnit(), 0, nullptr);
    return nullptr;
}

CUnit* Effect_isChange(CUnit* self, CMethodCall&) { return NewBooleanUnit(EffectOf(self)->IsChange()); }

void RegisterEffectMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"showPosition", &Effect_showPosition, 0, 0, "", -1},
        {"recordPosition", &Effect_recordPosition, 0, 0, "", -1},
        {"clearPosition", &Effect_clearPosition, 0, 0, "", -1},
        {"isChange", &Effect_isChange, 0, 0, "", -1},
    };
    RegisterMethodTable(prototype, rows);
}

}  // namespace

void RegisterEffectClasses() {
    // One factory per class: the registry takes a function without state, so each row has its own.
    static constexpr ClassFactory kFactories[kEffectKindCount] = {
#define F(k) []() -> CUnit* { return NewEffectOfKind(k, 1); }
        F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14),
#undef F
    };
    // Ties the handwritten list of factories to the table. With a sixteenth row and still fifteen
    // entries, the last factory would silently be a null pointer.
    static_assert(kEffectKindCount == 15);
    for (int32_t k = 0; k < kEffectKindCount; ++k) {
        // EffectWarp has no row of its own in the start-up table.
        if (kEffectKinds[k].typeId == kTypeEffectWarp) continue;
        // Factories pass flags 1, so effects made by name come with their properties declared. The
        // skipped kind can still be made through NewEffectOfKind.
        RegisterClassFactory(kEffectKinds[k].className, kFactories[k]);
    }
}
