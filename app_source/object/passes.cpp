/*
 * Carries operations through a tree of objects by recursion over virtual calls. Downward passes
 * hand the call to objects held by properties, and container forms deal with the items, before or
 * after the properties where both are walked. Redraw, Render and MapPointFromAncestor climb
 * instead, through referrers first and containers next. The interpolation passes write into the
 * receiving object and take their values from others that serve as key states. The load numbers
 * kept by CLoadNumberScope are shared state that works as a stack of nested loads.
 */
#include "object/passes.h"
#include "values/value_interpolation.h"

#include "object/property_flags.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// Calls f on every object held by a property. A default still waiting for its first read is passed
// over: made now, it would be a new object with no content to free.
void ForEachProperty(CObject* object, void (*f)(CObject*)) {
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        CUnit* value = object->StoredPropertyValue(i);
        if (value != nullptr && value->IsObject()) f(static_cast<CObject*>(value));
    }
}

bool IsVisibleObject(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->IsVisible();
}

// The generic descent of the loading pass: the container form for containers, else the base form,
// called without the virtual dispatch so that it reaches below classes that do not pass on.
bool GenericEnsureLoaded(CObject* object, bool flag) {
    // The qualified name fixes only this one call: the objects below are again reached through
    // their own virtual EnsureLoaded.
    if (object->IsArray()) return static_cast<CArray*>(object)->CArray::EnsureLoaded(flag);
    return object->CObject::EnsureLoaded(flag);
}

// The answer is the one the child's own class gives. The generic descent that follows runs for its
// effect alone and its result is dropped.
bool EnsureChildLoaded(CObject* child, bool flag) {
    bool answer = child->EnsureLoaded(flag);
    GenericEnsureLoaded(child, flag);
    return answer;
}

}  // namespace

bool HasVisibleShadow(CUnit* item) {
    if (!IsVisibleObject(item) || !item->IsImage()) return false;
    CObject* object = static_cast<CObject*>(item);
    // HasProperty comes first, so an image without the property counts as one without a shadow.
    return object->HasProperty("shadow_on") && object->GetBooleanProperty("shadow_on");
}

// An object whose ends are not both objects keeps its content. The ratio is not clamped: between
// 10 and 20, 0.25 gives 12.5 and 1.5 gives 25.
void InterpolateValue(CUnit* value, CUnit* from, CUnit* to, double ratio, uint32_t flags) {
    if (value == nullptr || from == nullptr || to == nullptr) return;
    if (value->IsObject()) {
        if (from->IsObject() && to->IsObject())
            static_cast<CObject*>(value)->Interpolate(static_cast<CObject*>(from), static_cast<CObject*>(to), ratio, flags);
        return;
    }
    // A number whose ends cannot both be read as numbers drops to the next test instead of ending
    // here.
    if (value->IsNumber() && from->IsNumberCompatible(false) && to->IsNumberCompatible(false)) {
        double a = from->AsNumber(nullptr);
        double b = to->AsNumber(nullptr);
        value->AssignNumber(a * (1 - ratio) + b * ratio, nullptr);
    } else if (value->IsInterpolable()) {
        InterpolateGeometricValue(value, from, to, ratio);
    }
}

// ---- after loading and the editor's clean-ups ----

uint64_t g_lastAfterLoadWorkSerial = 0;

namespace {
// Only ever counted up, so a load that was abandoned does not give its number to a later one.
uint64_t g_loadsStarted = 0;
uint64_t g_loadInProgress = 0;
uint64_t g_closingAfterLoad = 0;
}  // namespace

uint64_t LoadInProgress() { return g_loadInProgress; }
uint64_t ClosingAfterLoad() { return g_closingAfterLoad; }

// Keeps the outer pair before overwriting it. If load 1 is in its after-load pass and load 2
// starts, the pair goes from 1 and 1 to 2 and 0, and the destructor brings back 1 and 1. Scopes
// must therefore end in the reverse order of their start.
CLoadNumberScope::CLoadNumberScope()
    : number_(++g_loadsStarted), outerLoad_(g_loadInProgress), outerAfterLoad_(g_closingAfterLoad) {
    g_loadInProgress = number_;
    g_closingAfterLoad = 0;
}

CLoadNumberScope::~CLoadNumberScope() {
    g_loadInProgress = outerLoad_;
    g_closingAfterLoad = outerAfterLoad_;
}

// The number of the load in progress stays set as well, so during the after-load pass both
// functions return the same number.
void CLoadNumberScope::BeginAfterLoad() { g_closingAfterLoad = number_; }

void CObject::AfterLoad() {
    ForEachSavedChild(this, [](CObject* child) { child->AfterLoad(); });
}
// Objects in the container's properties finish their pass before the first item starts.
void CArray::AfterLoad() {
    CObject::AfterLoad();
    ForEachObjectItem(this, [](CObject* item) { item->AfterLoad(); });
}

void CObject::ClearBrushEffects() {
    ForEachSavedChild(this, [](CObject* child) { child->ClearBrushEffects(); });
}
void CArray::ClearBrushEffects() {
    CObject::ClearBrushEffects();
    ForEachObjectItem(this, [](CObject* item) { item->ClearBrushEffects(); });
}

void CObject::ClearShadows() {
    ForEachSavedChild(this, [](CObject* child) { child->ClearShadows(); });
}
void CArray::ClearShadows() {
    CObject::ClearShadows();
    ForEachObjectItem(this, [](CObject* item) { item->ClearShadows(); });
}

void CObject::RegisterClones() {
    ForEachSavedChild(this, [](CObject* child) { child->RegisterClones(); });
}
void CArray::RegisterClones() {
    CObject::RegisterClones();
    ForEachObjectItem(this, [](CObject* item) { item->RegisterClones(); });
}

// ---- start states ----

void CObject::SaveStartState(bool flag) {
    ForEachSavedChild(this, [flag](CObject* child) { child->SaveStartState(flag); });
}
void CArray::SaveStartState(bool flag) {
    CObject::SaveStartState(flag);
    ForEachObjectItem(this, [flag](CObject* item) { item->SaveStartState(flag); });
}

// Without the flag, an object that keeps its start state ends the descent, so nothing below it is
// restored either. With the flag that test is passed over at every level these forms reach.
void CObject::RestoreStartState(bool flag) {
    if (!flag && KeepsStartState()) return;
    ForEachSavedChild(this, [flag](CObject* child) { child->RestoreStartState(flag); });
}
void CArray::RestoreStartState(bool flag) {
    // The test is needed here too, because the return in the base form ends only the base walk and
    // the items would still be restored.
    if (!flag && KeepsStartState()) {
        CObject::RestoreStartState(flag);
        return;
    }
    // Items come back before the property children, the reverse of the order in SaveStartState.
    ForEachObjectItem(this, [flag](CObject* item) { item->RestoreStartState(flag); });
    CObject::RestoreStartState(flag);
}

// ---- content ----

void CObject::FreeContent() {
    // Works from the bottom up: a child first frees what lies below it, then releases its own
    // content. The object the pass starts on does not release its own here. All properties are
    // walked, not only the saved ones.
    ForEachProperty(this, [](CObject* child) {
        child->FreeContent();
        child->ReleaseContent();
    });
}
void CArray::FreeContent() {
    ForEachObjectItem(this, [](CObject* item) {
        item->FreeContent();
        item->ReleaseContent();
    });
    CObject::FreeContent();
}

// Clears the pointers of the objects below; the one of the starting object itself is left to the
// caller.
void CObject::ClearCachedPointers() {
    ForEachSavedChild(this, [](CObject* child) {
        child->ClearCachedPointers();
        child->ClearCachedPointer();
    });
}
void CArray::ClearCachedPointers() {
    ForEachObjectItem(this, [](CObject* item) {
        item->ClearCachedPointers();
        item->ClearCachedPointer();
    });
}

// ---- timers and palettes ----

void CObject::OnTimer() {
    // A hidden child is not called, which cuts off everything below it as well.
    ForEachSavedChild(this, [](CObject* child) {
        if (child->IsVisible()) child->OnTimer();
    });
}
void CArray::OnTimer() {
    ForEachObjectItem(this, [](CObject* item) {
        if (item->IsVisible()) item->OnTimer();
    });
    CObject::OnTimer();
}

// The counts pointer goes down unread, so all objects reached add to the same tally.
void CObject::CountPaletteColours(void* counts) {
    ForEachSavedChild(this, [counts](CObject* child) {
        if (child->IsVisible()) child->CountPaletteColours(counts);
    });
}
void CArray::CountPaletteColours(void* counts) {
    CObject::CountPaletteColours(counts);
    ForEachObjectItem(this, [counts](CObject* item) {
        if (item->IsVisible()) item->CountPaletteColours(counts);
    });
}

// ---- loading on demand ----

bool CObject::EnsureLoaded(bool flag) {
    bool answer = true;
    ForEachSavedChild(this, [&answer, flag](CObject* child) {
        // The call stands before the && so that a failed child does not stop the later ones from
        // loading. Answers of true, false, true visit all three and give false. With no visible
        // child the answer is true.
        if (child->IsVisible()) answer = EnsureChildLoaded(child, flag) && answer;
    });
    return answer;
}

bool CArray::EnsureLoaded(bool flag) {
    bool answer = CObject::EnsureLoaded(flag);
    // With frames on, only the current frame is loaded and the other items are left alone. A
    // missing or hidden frame leaves the answer of the property children.
    if (FramesOn()) {
        CUnit* frame = CurrentFrameItem();
        if (IsVisibleObject(frame)) answer = EnsureChildLoaded(static_cast<CObject*>(frame), flag) && answer;
        return answer;
    }
    ForEachObjectItem(this, [&answer, flag](CObject* item) {
        if (item->IsVisible()) answer = EnsureChildLoaded(item, flag) && answer;
    });
    return answer;
}

// ---- redraw and render ----

void CObject::Redraw(bool flag) {
    // Climbs towards the holders; an object with neither referrers nor containers has nothing to
    // do in this form.
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        ReferrerAt(i)->Redraw(flag);
    for (int32_t i = 0; i < ContainerCount(); ++i)
        ContainerAt(i)->Redraw(flag);
}

// Only the children held by saved properties: a plain property may hold an ancestor.
void CObject::RedrawChildren() {
    ForEachSavedChild(this, [](CObject* child) {
        if (child->IsVisible()) child->RequestRedraw();
    });
}

void CArray::RedrawItems() {
    ForEachObjectItem(this, [](CObject* item) {
        if (item->IsVisible()) item->RequestRedraw();
    });
    // Property children are asked only when the container has no surface.
    if (!HasSurface())
        RedrawChildren();
}

// Each holder is rendered even after one has succeeded, because the call is made before the || is
// evaluated. The result tells whether at least one rendered.
bool CObject::Render(uint32_t flags) {
    bool rendered = false;
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        rendered = ReferrerAt(i)->Render(flags) || rendered;
    for (int32_t i = 0; i < ContainerCount(); ++i)
        rendered = ContainerAt(i)->Render(flags) || rendered;
    return rendered;
}

// Searches upwards, depth first, and the first path that reaches the ancestor wins. This form
// shifts nothing: the point is written unchanged where the ancestor itself is met, and false means
// no path led there.
bool CObject::MapPointFromAncestor(CObject* ancestor, int32_t& outX, int32_t& outY, int32_t x, int32_t y) {
    if (ancestor == this) {
        outX = x;
        outY = y;
        return true;
    }
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        if (ReferrerAt(i)->MapPointFromAncestor(ancestor, outX, outY, x, y)) return true;
    for (int32_t i = 0; i < ContainerCount(); ++i)
        if (ContainerAt(i)->MapPointFromAncestor(ancestor, outX, outY, x, y)) return true;
    return false;
}

// ---- drawing ----

bool CObject::Draw(CDrawArgs* args, uint32_t flags) {
    bool drew = false;
    ForEachSavedChild(this, [&drew, args, flags](CObject* child) {
        if (child->IsVisible()) drew = child->Draw(args, flags) || drew;
    });
    return drew;
}

bool CArray::Draw(CDrawArgs* args, uint32_t flags) {
    // Flag 2 asks for the shadow alone, as the calls below show; a container answers it by drawing
    // nothing.
    if (flags & 2) return false;
    bool drew = CObject::Draw(args, flags);
    if (FramesOn()) {
        CUnit* frame = CurrentFrameItem();
        if (frame == nullptr || !frame->IsObject()) return drew;
        CObject* object = static_cast<CObject*>(frame);
        // The shadow goes first so that the image lies over it.
        if (HasVisibleShadow(frame)) drew = object->Draw(args, 2) || drew;
        return object->Draw(args, 0) || drew;
    }
    // Masks take the elements that follow them.
    for (int32_t i = 0; i < Count(); ++i) {
        // This runs over the whole list before any item is drawn, since drawRange relies on the
        // masked counts to know which items to step over.
        CUnit* item = ItemAt(i);
        if (IsVisibleObject(item) && static_cast<CObject*>(item)->IsMaskElement())
            static_cast<CObject*>(item)->CollectMaskedElementsFrom(this, i + 1);
    }
    int32_t first = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (HasVisibleShadow(ItemAt(i))) {
            first = i;
            break;
        }
    }
    // Draws the items from from up to but not including to. With cached set, an item that has a
    // cached drawing uses it.
    auto drawRange = [this, args, &drew](int32_t from, int32_t to, bool cached) {
        for (int32_t i = from; i < to; ++i) {
            CUnit* item = ItemAt(i);
            if (!IsVisibleObject(item)) continue;
            CObject* object = static_cast<CObject*>(item);
            if (cached && object->HasCachedDrawing())
                drew = object->DrawCached(args, 0) || drew;
            else
                drew = object->Draw(args, 0) || drew;
            // A mask at 2 with three masked elements moves i to 5, and the loop step then
            // continues at 6, so items 3 to 5 are not drawn a second time on their own.
            if (object->IsMaskElement()) i += object->MaskedElementCount();
        }
    };
    if (first < 0) {
        drawRange(0, Count(), true);
        return drew;
    }
    // With shadows on items 2 and 4 of five, the order is items 0 and 1, the shadows of 2 and 4,
    // then items 2, 3 and 4. Shadows thus cover the items before the first shadowed one and stay
    // beneath all from it on.
    drawRange(0, first, false);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (!HasVisibleShadow(item)) continue;
        drew = static_cast<CObject*>(item)->Draw(args, 2) || drew;
        CUnit* next = i + 1 < Count() ? ItemAt(i + 1) : nullptr;
        // A mask right after a shadowed image is stepped over, so it gets no shadow turn of its
        // own.
        if (next != nullptr && next->IsObject() && static_cast<CObject*>(next)->IsMaskElement()) ++i;
    }
    drawRange(first, Count(), true);
    return drew;
}

// The left and top edges belong to the object, the right and bottom ones do not: with bounds from
// 10 to 20, 10 hits and 20 misses. Without bounds, or with empty ones, nothing hits.
bool CObject::HitTest(double x, double y) {
    double bounds[4] = {0, 0, 0, 0};
    if (!GetWindowBounds(bounds)) return false;
    if (bounds[2] <= bounds[0] || bounds[3] <= bounds[1]) return false;
    return x >= bounds[0] && x < bounds[2] && y >= bounds[1] && y < bounds[3];
}

// ---- interpolation ----

namespace {

// Runs change(unit) on the value of the property at index, which it may change in place. A shared
// default is changed in a trial copy first and replaced by a copy of its own only when that differs.
template <class Change>
void ChangeValueInPlace(CObject* object, int32_t index, Change change) {
    CUnit* value = object->PropertyValue(index);
    if (IsSharedDefault(value)) {
        CUnit* trial = value->Clone(kCloneFull);
        // The change may run twice, on the trial and then on the object's own copy, so it must
        // depend only on its inputs and give the same result both times.
        change(trial);
        bool same = trial->StrictEquals(value);
        RecycleUnit(trial);
        if (same) return;
        value = object->OwnValueAt(index);
    }
    change(value);
}

}  // namespace

void CObject::Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags) {
    if (from == nullptr || to == nullptr) return;
    // The index runs over the names of from, up to the smaller of the two counts. Each name is
    // then looked up in to and in this object, so its position may differ between them.
    for (int32_t i = 0; i < from->PropertyCount() && i < to->PropertyCount(); ++i) {
        const char* name = from->PropertyName(i);
        int32_t inTo = to->FindProperty(name);
        int32_t own = FindProperty(name);
        if (inTo < 0 || own < 0) continue;
        // Properties with this flag are left as they are unless the caller passes 8.
        if ((PropertyFlags(own) & kPropPasteCopy2) && !(flags & 8)) continue;
        CUnit* a = from->PropertyValue(i);
        CUnit* b = to->PropertyValue(inTo);
        ChangeValueInPlace(this, own, [&](CUnit* value) { InterpolateValue(value, a, b, ratio, flags); });
    }
}

void CArray::Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags) {
    CObject::Interpolate(from, to, ratio, flags);
    if (from == nullptr || to == nullptr || !from->IsArray() || !to->IsArray()) return;
    CArray* a = static_cast<CArray*>(from);
    CArray* b = static_cast<CArray*>(to);
    for (int32_t i = 0; i < a->Count() && i < b->Count(); ++i) {
        // Both ends must hold the same tag at the same index. Tags 1, 2, 3 against 1, 3, 2
        // interpolate only the item tagged 1, which this container may hold at another index.
        if (a->TagAt(i) != b->TagAt(i)) continue;
        CUnit* own = ItemByTag(a->TagAt(i));
        if (own != nullptr && own->IsObject() && a->ItemAt(i)->IsObject() && b->ItemAt(i)->IsObject())
            static_cast<CObject*>(own)->Interpolate(static_cast<CObject*>(a->ItemAt(i)),
                                                    static_cast<CObject*>(b->ItemAt(i)), ratio, flags);
    }
}

namespace {

// The values of the property name in each state object, in state order (states without it left out).
void GatherPropertyValues(CCollectionUnit* states, const char* name, CCollectionUnit* list) {
    for (int32_t s = 0; s < states->Count(); ++s) {
        CUnit* state = states->At(s);
        if (!state->IsObject()) continue;
        int32_t j = static_cast<CObject*>(state)->FindProperty(name);
        if (j >= 0) list->Push(static_cast<CObject*>(state)->PropertyValue(j));
    }
}

// A unit along the list of its key values: objects walk their properties, other values follow their curve.
void UnitAlongCurve(CUnit* unit, CCollectionUnit* list, const int32_t* knots, double t, uint32_t flags) {
    // The gathered values become the states of the next level down, so nested objects are walked
    // by the same method.
    if (unit->IsObject())
        static_cast<CObject*>(unit)->InterpolateCurve(list, knots, t, flags);
    else
        InterpolateValueCurve(unit, list, knots, t);
}

}  // namespace

void CObject::InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags) {
    if (states == nullptr || states->Count() == 0 || !states->At(0)->IsObject()) return;
    CObject* first = static_cast<CObject*>(states->At(0));
    CCollectionUnit list;
    for (int32_t i = 0; i < first->PropertyCount(); ++i) {
        const char* name = first->PropertyName(i);
        int32_t own = FindProperty(name);
        if (own < 0) continue;
        // UnitAlongCurve calls the unit without a null test, so an empty property has to be left
        // out here.
        if (PropertyValue(own) == nullptr) continue;
        GatherPropertyValues(states, name, &list);
        ChangeValueInPlace(this, own, [&](CUnit* value) { UnitAlongCurve(value, &list, knots, t, flags); });
        // The list is reused for the next name and must not carry over the values of this one.
        list.Clear();
    }
}

// Unlike Interpolate, items are found by tag in each state, whatever their index. States that are
// not containers or lack the tag add nothing to the list.
void CArray::InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags) {
    CObject::InterpolateCurve(states, knots, t, flags);
    if (states == nullptr || states->Count() == 0 || !states->At(0)->IsArray()) return;
    CArray* first = static_cast<CArray*>(states->At(0));
    CCollectionUnit list;
    for (int32_t i = 0; i < first->Count(); ++i) {
        int32_t tag = first->TagAt(i);
        CUnit* own = ItemByTag(tag);
        if (own == nullptr) continue;
        for (int32_t s = 0; s < states->Count(); ++s) {
            CUnit* state = states->At(s);
            if (!state->IsArray()) continue;
            CUnit* item = static_cast<CArray*>(state)->ItemByTag(tag);
            if (item != nullptr) list.Push(item);
        }
        UnitAlongCurve(own, &list, knots, t, flags);
        list.Clear();
    }
}

// ---- frames ----

bool CArray::FramesOn() const { return HasProperty("frames_on") && GetBooleanProperty("frames_on"); }

// Gives null for an index outside the items, such as -1 or 3 with three items, so callers must
// test the result.
CUnit* CArray::CurrentFrameItem() const {
    if (currentIndex < 0 || currentIndex >= Count()) return nullptr;
    return ItemAt(currentIndex);
}
