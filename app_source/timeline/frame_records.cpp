/*
 * Changes elements when a timeline frame is applied: a record finds its target, writes its stored
 * values into it, then shows, hides, starts or masks it. StoreInPlaceUnit works the other way,
 * reading an element's state into a PlaceUnit that can later be applied. Records of different
 * frames influence one another through marks kept on the element, such as shownByTimeline and
 * claimedByPlacement. A program-wide counter of element bindings lets CFrame tell whether its
 * lookup of records by element is still valid. Label records only carry a text and change no
 * element.
 */
#include "timeline/frame_records.h"

#include <array>
#include <atomic>
#include <cstring>
#include <set>

#include "core/number_text.h"
#include "core/object_file.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "values/value_class_support.h"
#include "values/value_units.h"

namespace {

const CUnitClass kPlaceUnitClass = {
    kTypePlaceUnit, "PlaceUnit", nullptr, "place", nullptr, nullptr, 0, 0, kCapFrameChange, 0xF0C83C, nullptr, nullptr,
};
const CUnitClass kRemoveUnitClass = {
    kTypeRemoveUnit, "RemoveUnit", nullptr, "remove", nullptr, nullptr, 0, 0, kCapFrameChange, 0x3C78DC, nullptr, nullptr,
};
// A label has kCapFrameChange like the others, so code that casts to CFrameKey on that capability
// must rule out kTypeLabelUnit as well, as CFrame::BindRecords does.
const CUnitClass kLabelUnitClass = {
    kTypeLabelUnit, "LabelUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapFrameChange, 0xC8C8C8, nullptr, nullptr,
};
const CUnitClass kMaskUnitClass = {
    kTypeMaskUnit, "MaskUnit", nullptr, "hide", nullptr, nullptr, 0, 0, kCapFrameChange, kDefaultDisplayColor, nullptr,
    nullptr,
};

// Stream bits of the PlaceUnit's set flags beyond the 13 values.
constexpr uint32_t kBitMorph = 1u << 13;
// These positions are part of the saved format: bits 0 to 12 are the values, 13 the morph, 14 the
// tint and 16 the first placement, with 15 unused. Moving one makes existing files load with the
// wrong fields set.
constexpr uint32_t kBitTint = 1u << 14;
constexpr uint32_t kBitFirstPlacement = 1u << 16;

constexpr int32_t kTypeVideo = 1016;
constexpr int32_t kTypeMovie = 241;
constexpr int32_t kTypeAnimateFrames = 242;
constexpr int32_t kTypeLayer = 331;
constexpr int32_t kTypeFlashElement = 350;

// Colour tints handed to elements live as long as the program: one copy of each distinct record.
const uint8_t* InternTint(const uint8_t record[6]) {
    // Nodes of a std::set stay in place when others are inserted, so a pointer handed out earlier
    // remains valid. Inserting an equal record returns the node already there.
    static std::set<std::array<uint8_t, 6>> tints;
    std::array<uint8_t, 6> key;
    std::memcpy(key.data(), record, 6);
    return tints.insert(key).first->data();
}

// One count for all PlaceUnits, not one per frame: binding a record anywhere makes the record
// index of every frame stale.
std::atomic<uint64_t> g_placeBindings{0};

bool IsTimelineDocument(CObject* object) {
    return object->IsA(kTypeMovie) || object->IsA(kTypeAnimateFrames);
}

// A movie in "wait" mode waits for a script to start its timeline.
bool IsWaitingDocument(CObject* object) {
    if (!IsTimelineDocument(object)) return false;
    const char* mode = object->GetTextProperty("loop_mode");
    return mode != nullptr && std::strcmp(mode, "wait") == 0;
}

template <class T>
T* NewRecord(int32_t typeId) {
    T* record = TakePooledOrNew<T>(typeId);
    return record;
}

// Swaps a counted reference. The new object is held before the old one is released, so it survives
// even if the old one was all that kept it alive, and the slot already has its new value when the
// release runs. Passing null empties the slot.
void HoldObject(CObject*& slot, CObject* object) {
    if (slot == object) return;
    CObject* old = slot;
    slot = object;
    AddReference(object);
    ReleaseReference(old);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFrameKey stream: the low byte of the flag word, then the target path

bool CPlaceUnit::Save(CObjectFile& file) {
    if (!CFrameKey::Save(file)) return false;
    // Packs the set flags into one word. A record with values 0 and 1 and a tint set gives 0x1 +
    // 0x2 + 0x4000 = 0x4003.
    uint32_t bits = 0;
    for (int32_t v = 0; v < kPlaceValueCount; ++v)
        if (valueSet[v]) bits |= 1u << v;
    if (morphSet) bits |= kBitMorph;
    if (tintSet) bits |= kBitTint;
    if (firstPlacement) bits |= kBitFirstPlacement;
    file.WriteVarUInt(static_cast<int32_t>(bits));
    // All the values are written, set or not, so the reader needs no flags to find the next field.
    // They are narrowed to float, so a value such as 0.1 does not come back as exactly the same
    // double.
    for (double v : values) file.WriteNumber(static_cast<float>(v));
    file.WriteNumber(static_cast<float>(morphRatio));
    file.WriteBytes(tint, 6);
    return !file.failed;
}

bool CPlaceUnit::Load(CObjectFile& file) {
    // Reads in exactly the order Save writes: base record, flag word, values, morph ratio, tint. A
    // field added to one has to be added to the other at the same place.
    if (!CFrameKey::Load(file)) return false;
    uint32_t bits = file.ReadVarUInt();
    for (int32_t v = 0; v < kPlaceValueCount; ++v) valueSet[v] = (bits >> v) & 1;
    morphSet = (bits & kBitMorph) != 0;
    tintSet = (bits & kBitTint) != 0;
    firstPlacement = (bits & kBitFirstPlacement) != 0;
    for (double& v : values) v = file.ReadNumber();
    morphRatio = file.ReadNumber();
    file.ReadBytes(tint, 6);
    // The absolute flags and the two morph shapes are not in the stream, so whatever the record
    // had before is cleared. A loaded record may therefore have morphSet without shapes, and
    // ApplyToElement then skips the morph.
    std::memset(absolute, 0, sizeof absolute);
    HoldObject(morphA, nullptr);
    HoldObject(morphB, nullptr);
    // An overrun is noticed only here, after the fields have been overwritten; on false the
    // record's contents are not to be used.
    return !file.Overrun();
}

// ---------------------------------------------------------------------------------------------
// PlaceUnit

CPlaceUnit::~CPlaceUnit() {
    HoldObject(morphA, nullptr);
    HoldObject(morphB, nullptr);
}

const CUnitClass& CPlaceUnit::Class() const { return kPlaceUnitClass; }

// Returns the record to the state of one that sets nothing. The morph shapes go through HoldObject
// so that their references are released rather than just forgotten.
void CPlaceUnit::Reset() {
    CFrameKey::Reset();
    std::memset(valueSet, 0, sizeof valueSet);
    tintSet = morphSet = firstPlacement = 0;
    std::memset(absolute, 0, sizeof absolute);
    static const uint8_t kPlainTint[6] = {1, 1, 1, 0, 0, 0};
    std::memcpy(tint, kPlainTint, 6);
    std::memset(values, 0, sizeof values);
    morphRatio = 0;
    HoldObject(morphA, nullptr);
    HoldObject(morphB, nullptr);
}

// Copies what PlaceUnit adds to its base; Clone leaves the base part to CopyFrom. The morph shapes
// are shared with the source, each record holding its own reference.
void CopyFrameRecordValues(const CPlaceUnit& from, CPlaceUnit& to) {
    std::memcpy(to.valueSet, from.valueSet, sizeof to.valueSet);
    to.tintSet = from.tintSet;
    to.morphSet = from.morphSet;
    to.firstPlacement = from.firstPlacement;
    std::memcpy(to.absolute, from.absolute, sizeof to.absolute);
    std::memcpy(to.tint, from.tint, 6);
    std::memcpy(to.values, from.values, sizeof to.values);
    to.morphRatio = from.morphRatio;
    HoldObject(to.morphA, from.morphA);
    HoldObject(to.morphB, from.morphB);
}

CUnit* CPlaceUnit::Clone(uint32_t) {
    CPlaceUnit* copy = NewPlaceUnit();
    CopyFrameRecordValues(*this, *copy);
    copy->CopyFrom(*this);
    return copy;
}

void CPlaceUnit::SetColorTransform(const uint8_t record[6]) {
    std::memcpy(tint, record, 6);
    tintSet = 1;
}

// The record keeps both shapes alive until the next SetMorph, Reset, Load or its destruction.
void CPlaceUnit::SetMorph(CObject* shapeA, CObject* shapeB, double ratio) {
    HoldObject(morphA, shapeA);
    HoldObject(morphB, shapeB);
    morphRatio = ratio;
    morphSet = 1;
}

uint64_t PlaceUnitBindingsVersion() { return g_placeBindings.load(std::memory_order_relaxed); }

void CPlaceUnit::SetElement(CObject* element) {
    // Counts only a real change of element, so setting the same one again leaves the indexes
    // valid. CFrame::GetElementChange relies on a single step here: it adds its new record to the
    // index only when the version rose by exactly one.
    if (element != CachedElement()) g_placeBindings.fetch_add(1, std::memory_order_relaxed);
    CFrameKey::SetElement(element);
    CImage* image = AsImage(element);
    // The first record bound to an image claims it and becomes its first placement; later records
    // of the same image find the claim and leave their own mark as it was. Apply uses the mark to
    // put the element back to its start values.
    if (image != nullptr && !image->claimedByPlacement) {
        image->claimedByPlacement = 1;
        firstPlacement = 1;
    }
}

const char* CPlaceUnit::AsText(CScriptContext*) {
    // The text is shared by all PlaceUnits: the returned pointer holds good only until the next
    // call, on this record or another.
    static CString text;
    text = "<table cellspacing=2 borderstyle=sunken bgcolor=#E0E0E0><tr><td><font size=1>";
    // Joins two related values when both are set and names the single one otherwise. With x = 10
    // and y = 20 the line is "position = 10, 20"; with y alone it is "position.y = 20"; with
    // neither, no line is added.
    auto pair = [&](const char* both, const char* first, const char* second, int32_t a, int32_t b) {
        if (valueSet[a] && valueSet[b]) {
            text += both;
            text += RealToShortText(values[a]);
            text += ", ";
            text += RealToShortText(values[b]);
            text += "<br>";
        } else if (valueSet[a] || valueSet[b]) {
            int32_t v = valueSet[a] ? a : b;
            text += valueSet[a] ? first : second;
            text += RealToShortText(values[v]);
            text += "<br>";
        }
    };
    auto single = [&](const char* label, int32_t v) {
        if (!valueSet[v]) return;
        text += label;
        text += RealToShortText(values[v]);
        text += "<br>";
    };
    pair("position = ", "position.x = ", "position.y = ", kPlaceX, kPlaceY);
    pair("scale = ", "scale.x = ", "scale.y = ", kPlaceScaleX, kPlaceScaleY);
    pair("sheer = ", "sheer.x = ", "sheer.y = ", kPlaceSheerX, kPlaceSheerY);
    single("rotation x = ", kPlaceRotationX);
    single("rotation y = ", kPlaceRotationY);
    single("rotation = ", kPlaceRotation);
    single("alpha = ", kPlaceAlpha);
    if (tintSet) {
        text += "color = ";
        for (int32_t i = 0; i < 6; ++i) {
            if (i > 0) text += ",";
            text += IntToText(tint[i]);
        }
        text += "<br>";
    }
    if (morphSet) {
        text += "morph = ";
        text += RealToShortText(morphRatio);
        text += "<br>";
    }
    if (flags & kRecordShow) text += "show<br>";
    if (flags & kRecordHide) text += "hide<br>";
    if (flags & kRecordStart) text += "start<br>";
    text += "</font></table>";
    return text.data;
}

void CPlaceUnit::ApplyToElement(CImage* element) {
    struct Component {
        int32_t value;
        int32_t absolute;
        void (*set)(CImage*, double);
    };
    // Ties each stored value to its setter and its absolute flag. The two indices come from
    // separate enumerations, so one cannot stand in for the other.
    static const Component kComponents[] = {
        {kPlaceX, kAbsX, [](CImage* e, double v) { e->SetX(v); }},
        {kPlaceY, kAbsY, [](CImage* e, double v) { e->SetY(v); }},
        {kPlaceRotation, kAbsRotation, [](CImage* e, double v) { e->SetRotation(v); }},
        {kPlaceScaleX, kAbsScaleX, [](CImage* e, double v) { e->SetScaleX(v); }},
        {kPlaceScaleY, kAbsScaleY, [](CImage* e, double v) { e->SetScaleY(v); }},
        {kPlaceSheerX, kAbsSheerX, [](CImage* e, double v) { e->SetSheerX(v); }},
        {kPlaceSheerY, kAbsSheerY, [](CImage* e, double v) { e->SetSheerY(v); }},
        {kPlaceAlpha, kAbsAlpha, [](CImage* e, double v) { e->SetAlpha(v); }},
    };
    // The element's morph: its properties and tagged items go between the two recorded shapes, those
    // kept out of plain copies included (mode 8); the values below then override what they set.
    if (morphSet && morphA != nullptr && morphB != nullptr) element->Interpolate(morphA, morphB, morphRatio, 8);
    for (const Component& c : kComponents) {
        if (!valueSet[c.value]) continue;
        c.set(element, values[c.value]);
        // The flag is passed on even when it is 0, so one left by an earlier record does not stay
        // with the new value.
        element->SetAbsoluteFlag(c.absolute, absolute[c.absolute]);
    }
    // The element gets the interned copy rather than the record's own bytes, which change with the
    // next SetColorTransform and vanish with the record.
    if (tintSet) element->SetColorTint(InternTint(tint));
}

// Writes the values into the element already cached, without resolving the target and without the
// show, hide and start steps of Apply.
void CPlaceUnit::ApplyCached(bool redraw) { ApplyRedrawn(AsImage(CachedElement()), redraw); }

void CPlaceUnit::ApplyRedrawn(CImage* element, bool redraw) {
    if (element == nullptr) return;
    // The two calls enclose the change: the first must run while the element still has its old
    // values, the second once it has the new ones.
    if (redraw) element->InvalidateBeforeChange();
    ApplyToElement(element);
    // The matrix is rebuilt there, once for all the values set.
    if (redraw) element->InvalidateAfterChange();
}

// Applies the values first and the visibility and playback flags after them, so an element is
// already in its new place when it is shown. Returns 0 when there is no target or the record is
// passed over, and 1 otherwise.
int32_t CPlaceUnit::Apply(int32_t mode) {
    CObject* target = GetTargetElement();
    if (target == nullptr) return 0;
    CImage* element = AsImage(target);
    // An image that a show record has put up is left alone by every record without kRecordStart,
    // hiding ones included. A start record gets through and clears the mark, after which other
    // records act on the image again.
    if (!(flags & kRecordStart) && element != nullptr && element->shownByTimeline) return 0;
    if ((mode & kApplySkipSprites) && target->IsSprite()) return 0;
    // Values this record does not set would otherwise keep what earlier play left in them. The
    // restore has to come before the record's own values, which it would overwrite, and the old
    // look is invalidated before it.
    if (firstPlacement && element != nullptr) {
        element->InvalidateBeforeChange();
        element->RestoreStartValues();
    }
    // The target is the kept element: the cast above serves.
    ApplyRedrawn(element, true);
    if (flags & kRecordShow) {
        target->Show(32);
        if (element != nullptr) element->shownByTimeline = 1;
        // Slide shows and movies in "wait" mode are shown but not started. A video plays whatever
        // the mode; another image starts from frame "1" only under kApplyStartTimelines, the mode
        // CFrame::Play passes.
        if (!target->IsSlideShow() && !IsWaitingDocument(target)) {
            if (target->IsA(kTypeVideo))
                target->Play();
            else if (element != nullptr && (mode & kApplyStartTimelines))
                element->GotoAndPlay("1", nullptr);
        }
    }
    if (flags & kRecordStart) {
        if (element != nullptr) element->shownByTimeline = 0;
        if (!target->IsSprite()) target->HideChildren(0x6000);
        target->Show(32);
        target->Update(1);
        if (mode & kApplyStartTimelines) target->playingFlag = 1;
    }
    // An exact comparison: a record that carries any other flag beside kRecordHide does not hide
    // its target here.
    if (flags == kRecordHide) {
        if (element != nullptr) element->shownByTimeline = 0;
        target->Hide(32);
        if ((mode & kApplyStartTimelines) && element != nullptr) element->GotoAndStop("1", nullptr);
    }
    if (flags & kRecordSequence) {
        if (element != nullptr) element->shownByTimeline = 0;
        target->Show(48);
    }
    // Unlike the starts above, a restart does not depend on kApplyStartTimelines.
    if ((flags & kRecordRestart) && element != nullptr) element->GotoAndPlay("1", nullptr);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// RemoveUnit

const CUnitClass& CRemoveUnit::Class() const { return kRemoveUnitClass; }

CUnit* CRemoveUnit::Clone(uint32_t) {
    CRemoveUnit* copy = NewRemoveUnit();
    copy->CopyFrom(*this);
    return copy;
}

// The mode is ignored: the target is hidden in each of them, and a movie or frame animation is
// stopped too.
int32_t CRemoveUnit::Apply(int32_t) {
    CObject* target = GetTargetElement();
    if (target == nullptr) return 0;
    target->Hide(2);
    if (IsTimelineDocument(target)) target->Stop();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// LabelUnit

const CUnitClass& CLabelUnit::Class() const { return kLabelUnitClass; }

CUnit* CLabelUnit::Clone(uint32_t) { return NewLabelUnit(label.data); }

const char* CLabelUnit::GetName() const {
    static CString text;
    text = "Label ";
    text += label.data;
    return text.data;
}

const char* CLabelUnit::AsText(CScriptContext*) {
    static CString text;
    text = "<table cellspacing=4 borderstyle=sunken bgcolor=#FFFFC8><tr><td>\"";
    // The label goes into markup, so characters such as < have to be escaped to show as text;
    // GetName returns the label as it is.
    text += EscapePageText(label.data);
    text += "\"</table>";
    return text.data;
}

bool CLabelUnit::Save(CObjectFile& file) {
    // The text is the whole record: the base's flag word and target path are not written, and Load
    // expects none.
    file.WriteString(label.data);
    return !file.failed;
}

bool CLabelUnit::Load(CObjectFile& file) {
    const char* text = file.ReadString();
    label = text != nullptr ? text : "";
    return !file.Overrun();
}

// ---------------------------------------------------------------------------------------------
// MaskUnit

CMaskUnit::~CMaskUnit() { SetAnimation(nullptr); }

const CUnitClass& CMaskUnit::Class() const { return kMaskUnitClass; }

void CMaskUnit::Reset() {
    CFrameKey::Reset();
    SetAnimation(nullptr);
    kind = 0;
    instanceName.Empty();
}

void CMaskUnit::SetAnimation(CObject* animation) { HoldObject(animation_, animation); }

CUnit* CMaskUnit::Clone(uint32_t) {
    CMaskUnit* copy = NewMaskUnit();
    copy->CopyFrom(*this);
    // The copy refers to the same animation under its own reference; the animation is not cloned.
    copy->SetAnimation(animation_);
    copy->kind = kind;
    return copy;
}

namespace {

// Takes the mask element that "mask_lock" names out of the element's container.
void RemoveLockedMask(CImage* element, CArray* container) {
    // Leaves the "mask_lock" property itself in place, so callers store a new value over it
    // afterwards. A value that is no object, or a mask no longer in this container, is passed
    // over.
    int32_t lock = element->FindProperty("mask_lock");
    if (lock < 0) return;
    CUnit* mask = element->PropertyValue(lock);
    if (container != nullptr && mask != nullptr && mask->IsObject()) {
        if (container->IndexOf(mask) >= 0) container->RemoveUnit(mask, nullptr);
    }
}

}  // namespace

int32_t CMaskUnit::Apply(int32_t mode) {
    // Masks change the container's items, so they take effect only when timelines are being
    // started; an apply without that bit leaves the lists alone. Kind 1 sets a mask, 2 removes it
    // and 3 hides the element; another kind returns 0.
    if (!(mode & kApplyStartTimelines)) return 0;
    CImage* element = AsImage(GetTargetElement());
    if (element == nullptr) return 0;
    CArray* container = element->GetContainer();
    switch (kind) {
        case 1: {
            CUnit* made = CreateObjectByName("MaskElement", nullptr);
            CObject* mask = made != nullptr && made->IsObject() ? static_cast<CObject*>(made) : nullptr;
            if (mask == nullptr || !mask->IsArray()) {
                if (made != nullptr) RecycleUnit(made);
                return 0;
            }
            // Nothing else holds the new mask yet. This reference keeps it alive while it is
            // filled and placed, and is dropped once the container has it.
            AddReference(mask);
            mask->PrepareRun(2, 2, nullptr);
            if (animation_ != nullptr) {
                CObject* animation = animation_;
                // Covers the gap between leaving the old holder and entering the mask, in which
                // neither list holds the animation.
                AddReference(animation);
                if (CArray* holder = animation->GetContainer()) holder->RemoveUnit(animation, nullptr);
                static_cast<CArray*>(mask)->AddUnit(animation, -1, kItemParent);
                ReleaseReference(animation);
            }
            if (container != nullptr) {
                // The old mask has to go before "mask_lock" is overwritten, as that property is
                // the way to find it.
                RemoveLockedMask(element, container);
                element->SetPropertyUnit("mask_lock", mask, 0, nullptr);
                // Looked up after the removal, which may have shifted the items. From [a, old,
                // element, b] the removal leaves [a, element, b], so at is 1; the new mask is
                // appended as item 3 and moved to 1, just before its element: [a, mask, element,
                // b]. An element not found puts the mask at the front.
                int32_t at = container->IndexOf(element);
                container->AddUnit(mask, -1, kItemParent);
                container->MoveItem(container->Count() - 1, at < 0 ? 0 : at);
            }
            ReleaseReference(mask);
            element->RequestRedraw();
            // Started last, when the animation is already inside the mask and the mask is in the
            // container.
            if (animation_ != nullptr) {
                animation_->playingFlag = 1;
                if (CImage* animation = AsImage(animation_)) animation->GotoAndPlay("1", nullptr);
            }
            return 1;
        }
        case 2:
            if (element->FindProperty("mask_lock") >= 0) {
                RemoveLockedMask(element, container);
                // The row is kept and emptied with the null unit, so a second removal finds no
                // mask object to take out.
                element->SetPropertyUnit("mask_lock", GetNullUnit(), 0, nullptr);
            }
            element->RequestRedraw();
            return 1;
        case 3: element->Hide(2); return 1;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Factories

CPlaceUnit* NewPlaceUnit() { return NewRecord<CPlaceUnit>(kTypePlaceUnit); }
CRemoveUnit* NewRemoveUnit() { return NewRecord<CRemoveUnit>(kTypeRemoveUnit); }
CMaskUnit* NewMaskUnit() { return NewRecord<CMaskUnit>(kTypeMaskUnit); }
CLabelUnit* NewLabelUnit(const char* label) {
    CLabelUnit* unit = NewRecord<CLabelUnit>(kTypeLabelUnit);
    unit->label = label != nullptr ? label : "";
    return unit;
}

void RegisterRecordClasses() {
    RegisterClassFactory("PlaceUnit", []() -> CUnit* { return NewPlaceUnit(); });
    RegisterClassFactory("RemoveUnit", []() -> CUnit* { return NewRemoveUnit(); });
    RegisterClassFactory("LabelUnit", []() -> CUnit* { return NewLabelUnit(); });
    RegisterClassFactory("MaskUnit", []() -> CUnit* { return NewMaskUnit(); });
    RegisterClassFactory("PlayUnit", []() -> CUnit* { return NewPlayUnit(); });
    RegisterClassFactory("StopUnit", []() -> CUnit* { return NewStopUnit(); });
}

// ---------------------------------------------------------------------------------------------
// The element's state into a record

void StoreInPlaceUnit(CImage* element, CPlaceUnit* record, bool transform, bool alpha, int32_t mode,
                      uint32_t exportMode) {
    // Picks among three ways of reading the element: its own values with their own absolute flags
    // for mode 0; accumulated values, all marked absolute, for another mode without these export
    // bits; and, with one of them, values that depend on the parent. The transform and alpha
    // arguments choose which groups are written, and the rest of the record is untouched.
    bool flash9 = (exportMode & (0x20 | 0x80)) != 0;
    if (mode != 0 && !flash9) {
        if (transform) {
            record->SetX(element->GetGlobalX(), true);
            record->SetY(element->GetGlobalY(), true);
            record->SetScaleX(element->GetAccumulatedScaleX(), true);
            record->SetScaleY(element->GetAccumulatedScaleY(), true);
            record->SetSheerX(element->GetAccumulatedSheerX(), true);
            record->SetSheerY(element->GetAccumulatedSheerY(), true);
            record->SetRotation(element->GetAccumulatedRotation(), true);
        }
        if (alpha) record->SetAlpha(element->GetAccumulatedAlpha(), true);
        return;
    }
    // Own values (mode 0), or as a Flash 9 parent places the element.
    const uint8_t* abs = element->absoluteFlags;
    double x = element->GetX(), y = element->GetY();
    double values[5] = {element->GetScaleX(), element->GetScaleY(), element->GetSheerX(), element->GetSheerY(),
                        element->GetRotation()};
    // The order is that of the setters at the end: x, y, the two scales, the two sheers, rotation,
    // alpha. The values array starts at the scales, so values[4] goes with own[6].
    bool own[8] = {abs[kAbsX] != 0, abs[kAbsY] != 0, abs[kAbsScaleX] != 0, abs[kAbsScaleY] != 0,
                   abs[kAbsSheerX] != 0, abs[kAbsSheerY] != 0, abs[kAbsRotation] != 0, abs[kAbsAlpha] != 0};
    double a = element->GetAlpha();
    if (mode != 0) {
        CObject* parent = element->GetParentMoveable();
        bool relevant = parent != nullptr && !parent->IsProject();
        CImage* parentElement = relevant ? AsImage(parent) : nullptr;
        bool centred = parentElement != nullptr && !parent->IsA(kTypeLayer) && !parent->IsA(kTypeFlashElement);
        // Cleared for all the parent cases; only the accumulated branch below sets them again.
        // Without a parent, or directly under the project, the element's own values are stored as
        // not absolute.
        for (bool& flag : own) flag = false;
        if (relevant && centred) {
            // Inside an ordinary image the position is taken from the parent's centre: x = 120
            // with a centre at 100 is stored as 20. Scale, sheer, rotation and alpha stay the
            // element's own.
            x -= parentElement->GetCenterX();
            y -= parentElement->GetCenterY();
        } else if (relevant) {
            // A layer, a Flash element or a parent that is no image gives no centre to measure
            // from, so global and accumulated values are stored and marked absolute.
            x = element->GetGlobalX();
            y = element->GetGlobalY();
            values[0] = element->GetAccumulatedScaleX();
            values[1] = element->GetAccumulatedScaleY();
            values[2] = element->GetAccumulatedSheerX();
            values[3] = element->GetAccumulatedSheerY();
            values[4] = element->GetAccumulatedRotation();
            a = element->GetAccumulatedAlpha();
            for (bool& flag : own) flag = true;
        }
    }
    if (transform) {
        record->SetX(x, own[0]);
        record->SetY(y, own[1]);
        record->SetScaleX(values[0], own[2]);
        record->SetScaleY(values[1], own[3]);
        record->SetSheerX(values[2], own[4]);
        record->SetSheerY(values[3], own[5]);
        record->SetRotation(values[4], own[6]);
    }
    if (alpha) record->SetAlpha(a, own[7]);
}
