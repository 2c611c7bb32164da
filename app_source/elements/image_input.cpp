// Pointer and key input of an element: the point mapped into the element, the per-element pointer
// state, the event features run by name, drags started by a press, and the routing on to the
// children.

#include <cmath>
#include <cstring>

#include "elements/image.h"
#include "object/cycle_collector.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "values/value_units.h"

namespace {

// Maps a point into the element (without the chain); false for a point that maps to no number.
bool ToLocal(CImage* e, int32_t x, int32_t y, int32_t& lx, int32_t& ly) { return e->GlobalToLocalInt(lx, ly, x, y, false); }

// The right and bottom edges are outside: with left 0 and right 100, x 99 is in and x 100 is out.
// A rectangle of no width or height therefore contains no point.
bool InsideRect(const CRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool Running(CObject* child) { return child->IsVisible() && child->enabled != 0 && child->IsRunMode(); }

// Whether a pointer move offered to the object would reach nobody: a plain array without items
// whose records hold no object.
bool PassesMoveToNobody(CObject* o) {
    // The descriptor must be that of CArray itself, so a derived class, which may handle moves in
    // its own way, gives false.
    if (o->Descriptor() != CArray::ArrayChain() || static_cast<CArray*>(o)->Count() != 0)
        return false;
    for (int32_t i = 0; i < o->PropertyCount(); ++i) {
        const CUnit* stored = o->StoredPropertyValue(i);
        // The answer leans to false: a record with no stored value, or one that is the
        // g_defaultOnRead marker, counts as a possible object, and the move is then offered as
        // usual.
        if (stored == nullptr || stored->unitKind == CUnit::kUnitKindObject || stored == &g_defaultOnRead)
            return false;
    }
    return true;
}

// Default for the RunFeatureActions hook. The feature is unused, and the target object is handed
// to RunScript twice.
bool RunActionsWithEngine(CObject* feature, CActionScript* actions, CObject* thisObject) {
    (void)feature;
    return RunScript(actions, thisObject, thisObject, 0, nullptr);
}

CElementInputHooks MakeDefaultInputHooks() {
    CElementInputHooks hooks{};
    hooks.RunFeatureActions = &RunActionsWithEngine;
    return hooks;
}

CElementInputHooks g_inputHooks = MakeDefaultInputHooks();

}  // namespace

CElementInputHooks& ElementInputHooks() { return g_inputHooks; }
// Puts the default hooks back, undoing whatever was assigned through the reference from
// ElementInputHooks().
void ResetElementInputHooks() { g_inputHooks = MakeDefaultInputHooks(); }

// Runs the actions of each enabled feature whose type, "event" text and, for a key of zero or
// more, "key" number match. A featureType of 0 accepts features of any type, and a negative key
// skips the key test. The search goes on after a match, so several features can answer one event;
// the result is true if at least one ran.
bool CImage::RunFeatureEvent(int32_t featureType, const char* name, int32_t key) {
    CArray* features = GetFeatures();
    if (features == nullptr)
        return false;
    // The element stays while its features run (a feature may remove it from its parent).
    CUnitHold holdElement(this);
    CUnitHold holdFeatures(features);
    bool ran = false;
    for (int32_t i = 0; i < features->Count(); ++i) {
        CUnit* item = features->ItemAt(i);
        if (!item->IsObject() || (featureType != 0 && item->GetTypeId() != featureType))
            continue;
        CObject* feature = static_cast<CObject*>(item);
        if (!feature->enabled || name[0] == 0)
            continue;
        // Features of a kind keep their records in the same order: the last places found are tried
        // first. A feature without an "event" reads as "": it matches no handler name.
        static thread_local int32_t keptEvent = -1, keptKey = -1, keptActions = -1;
        // The kept places are only hints shared by all elements on a thread. They start at -1, and
        // a result below zero means the feature has no such record.
        const int32_t eventAt = KeepPropertyIndex(feature, keptEvent, "event");
        const char* event = eventAt >= 0 ? feature->PropertyValue(eventAt)->AsText(nullptr) : nullptr;
        if (event == nullptr || std::strcmp(event, name) != 0)
            continue;
        if (key >= 0) {
            const int32_t keyAt = KeepPropertyIndex(feature, keptKey, "key");
            double k = keyAt >= 0 ? feature->PropertyValue(keyAt)->AsNumber(nullptr) : 0;
            // The fraction is dropped before comparing, so a stored 13.7 matches key 13. A feature
            // without a "key" record counts as 0 and matches key 0 alone. Saturating keeps a
            // number beyond the int32 range from an undefined conversion.
            if (SaturateToInt32(std::trunc(k)) != key)
                continue;
        }
        int32_t at = KeepPropertyIndex(feature, keptActions, "actions");
        CUnit* actions = at >= 0 ? feature->PropertyValue(at) : nullptr;
        if (actions == nullptr || !actions->IsActionScript() || !ScriptHasCode(static_cast<CActionScript*>(actions)))
            continue;
        CObject* self = GetSpriteObject();
        // The script may remove its own feature or replace the "actions" record, so both are held
        // until the call returns.
        CUnitHold holdFeature(feature);
        CUnitHold holdActions(actions);
        // The script runs on the object from GetSpriteObject(), or on this element when there is
        // none.
        ElementInputHooks().RunFeatureActions(feature, static_cast<CActionScript*>(actions), self != nullptr ? self : this);
        ran = true;
    }
    return ran;
}

// Stores the local point, runs the roll and move features, then offers the move to the children.
// Only the children decide the result: a feature that ran does not make the move taken. A point
// that can't be mapped leaves the stored state untouched.
bool CImage::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t) {
    int32_t lx, ly;
    if (!ToLocal(this, x, y, lx, ly))
        return false;
    // Handlers and children may drop the last other reference to this element, so it is held until
    // routing is done. Any new return between here and the release must release it too.
    AddReference(this);
    mouseX = lx;
    mouseY = ly;
    // A quiet element skips the bounds and feature work only; the move is still routed to its
    // children.
    if (IsRunMode() && !MoveKnownQuiet()) {
        if (IsSprite()) {
            bool inside = InsideRect(ShownBoundsForMove(), lx, ly);
            if (!inside && pointerInside) {
                // The flag changes before the script runs, so a move arriving during the script
                // does not report the same crossing again. Bit 0 of keys picks the drag names:
                // leaving with keys 1 runs "onDragOut", with keys 0 "onRollOut".
                pointerInside = 0;
                RunFeatureEvent(kTypeFeatureEventMouse, (keys & 1) ? "onDragOut" : "onRollOut");
            } else if (inside && !pointerInside) {
                pointerInside = 1;
                RunFeatureEvent(kTypeFeatureEventMouse, (keys & 1) ? "onDragOver" : "onRollOver");
            }
            if (inside && (FindFeature(kTypeFeatureEventMouse) != nullptr || IsDraggable()))
                ElementShellHooks().SetMouseCursor(kCursorHand);
        }
        // This runs wherever the point lies, inside the bounds or not, and after any roll event of
        // the same move.
        RunFeatureEvent(kTypeFeatureEventMouse, "onMouseMove");
    }
    bool taken = RouteElementMouseMove(origin, x, y, lx, ly, keys);
    ReleaseReference(this);
    return taken;
}

// Offers the move first to the current frame item or the items, then to objects held in the
// records, and stops at the first that takes it. Both the outer and the local point are needed,
// since absolute components use the outer one.
bool CImage::RouteElementMouseMove(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y,
                                   uint32_t keys) {
    auto offer = [&](CObject* child) {
        // Each child gets its own choice: the outer point for an absolute component.
        const int32_t absolute = child->IsImage() ? child->PackAbsoluteFlags() : 0;
        AddReference(child);
        const bool taken = child->OnMouseMove(origin, (absolute & 1) ? outerX : x, (absolute & 2) ? outerY : y, keys, 1);
        ReleaseReference(child);
        return taken;
    };
    if (FramesShown()) {
        // The current frame item alone, which needs only to be an object in run mode.
        CUnit* item = CurrentFrameItem();
        if (item != nullptr && item->IsObject() && static_cast<CObject*>(item)->IsRunMode() &&
            offer(static_cast<CObject*>(item)))
            return true;
    } else if (bool taken = false; RouteItemsByReach(this, origin, outerX, outerY, x, y, keys, taken)) {
        // Many items: handed down at once only to those the point may concern.
        if (taken)
            return true;
    } else {
        // Each item is held while it handles the move and the count is read again before the next: a
        // handler may remove items, its own among them.
        for (int32_t i = Count() - 1; i >= 0; --i) {
            // If a handler cuts five items to two while i is 4, the next pass has i at 3, which is
            // past the end, and restarts at 1. If none are left, the loop ends.
            if (i >= Count()) {
                i = Count() - 1;
                if (i < 0)
                    break;
            }
            CUnit* item = ItemAt(i);
            if (item == nullptr || !item->IsObject() || !Running(static_cast<CObject*>(item)))
                continue;
            if (offer(static_cast<CObject*>(item)))
                return true;
        }
    }
    // The saved records' object values, the record saved last first, at the element's own point.
    if (rare_ == nullptr || rare_->objectRowsDue) {
        // Rare() is needed here because the loop below reads rare_ directly. The bits are rebuilt
        // from nothing, as NoteObjectRow only adds them for a given index; it also clears
        // moveKnownQuiet, so the next move works that out again.
        CImageRare& rare = Rare();
        rare.objectRows[0] = rare.objectRows[1] = 0;
        rare.objectRowsDue = false;
        for (int32_t i = 0; i < PropertyCount(); ++i)
            NoteObjectRow(i);
    }
    const uint32_t mask = SavedPropertyMask(false);
    for (int32_t i = PropertyCount() - 1; i >= 0; --i) {
        // Two 64-bit words serve any number of records, so indexes 128 apart share a bit: record
        // 130 uses word 0, bit 2, as record 2 does. A set bit is thus only a hint, and the value
        // itself is tested below.
        if (!((rare_->objectRows[(i >> 6) & 1] >> (i & 63)) & 1))
            continue;
        // An earlier handler may have removed records, so the index is checked against the present
        // count before its flags are read.
        if (i >= PropertyCount() || !(PropertyFlags(i) & mask))
            continue;
        // A row kept outside its unit holds a number.
        if (i < 15 && ((keptRows_ >> i) & 1))
            continue;
        CUnit* value = PropertyValue(i);
        if (value == nullptr || !value->IsObject() || !Running(static_cast<CObject*>(value)) ||
            PassesMoveToNobody(static_cast<CObject*>(value)))
            continue;
        AddReference(value);
        const bool taken = static_cast<CObject*>(value)->OnMouseMove(origin, x, y, keys, 1);
        ReleaseReference(value);
        if (taken)
            return true;
    }
    return false;
}

// Tries the quicker bounds from ShownBoundsByReach unless frames are shown, and falls back to the
// full local bounds when that gives none.
CRect CImage::ShownBoundsForMove() {
    CRect bounds;
    if (!FramesShown() && ShownBoundsByReach(this, bounds))
        return bounds;
    return GetLocalBounds(1);
}

// True when the element is no sprite and has no features, so a move has nothing to run on it.
bool CImage::MoveKnownQuiet() {
    if (rare_ != nullptr && rare_->moveKnownQuiet)
        return true;
    if (IsSprite() || GetFeatures() != nullptr)
        return false;
    const int32_t sprite = PropertyIndexOf(kImageEnableSprite);
    // The answer is remembered only while the sprite record is missing or holds a shared default.
    // With a value of its own in that record, the test is repeated on every move. NoteObjectRow
    // clears the remembered answer.
    if (sprite < 0 || IsSharedDefault(StoredPropertyValue(sprite)))
        Rare().moveKnownQuiet = true;
    return true;
}

// Marks a record that may hold an object, for the move routing. rare_ must already exist. A bit is
// never cleared here, so one left from a former value stays until the next rebuild.
void CImage::NoteObjectRow(int32_t index) {
    CImageRare& rare = *rare_;
    rare.moveKnownQuiet = false;
    // A negative index stands for all records: every bit is set, so none is passed over meanwhile,
    // and the next routed move rebuilds them.
    if (index < 0) {
        rare.objectRows[0] = rare.objectRows[1] = ~uint64_t{0};
        rare.objectRowsDue = true;
        return;
    }
    if (index >= PropertyCount())
        return;
    const CUnit* stored = StoredPropertyValue(index);
    // Index 70, for example, sets bit 6 of word 1.
    if (stored != nullptr && (stored->unitKind == CUnit::kUnitKindObject || stored == &g_defaultOnRead))
        rare.objectRows[(index >> 6) & 1] |= uint64_t{1} << (index & 63);
}

// In run mode the press and release events come first, then "onMouseUp" or "onMouseDown", which
// run wherever the point lies, and then the children get the button.
bool CImage::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t) {
    HandDownOwedMoves();
    int32_t lx, ly;
    if (!ToLocal(this, x, y, lx, ly))
        return false;
    AddReference(this);
    if (IsRunMode()) {
        bool inside = InsideRect(GetLocalBounds(1), lx, ly);
        // The result is ignored, so starting or ending a drag does not keep the button from the
        // children.
        HandlePressRelease(inside, state);
        if (state == 1)
            RunFeatureEvent(kTypeFeatureEventMouse, "onMouseUp");
        else if (state == 2)
            RunFeatureEvent(kTypeFeatureEventMouse, "onMouseDown");
    }
    bool taken = RouteMouseButton(origin, x, y, lx, ly, state);
    ReleaseReference(this);
    return taken;
}

// Whether the top of the element's parent chain is a project document other than the element.
bool CImage::InProjectDocument() {
    CObject* top = this;
    // The limit ends the walk even if the parent links form a loop.
    for (int32_t depth = 0; depth < 100000; ++depth) {
        CObject* up = top->GetParent();
        if (up == nullptr)
            break;
        top = up;
    }
    return top != this && top->IsProject();
}

// State 2 is a press and state 1 a release. Returns true when a draggable element in a project
// document starts or ends a drag, even if there is no canvas image to tell.
bool CImage::HandlePressRelease(bool inside, int32_t state) {
    if (inside && state == 2) {
        pressedInside = 1;
        RunFeatureEvent(kTypeFeatureEventMouse, "onPress");
        // Tested after "onPress" has run, so a change the script makes to either condition counts
        // for this press.
        if (IsDraggable() && InProjectDocument()) {
            if (CImage* canvas = AsImage(canvasOwner))
                canvas->BeginDrag(this, false);
            return true;
        }
        return false;
    }
    if (state != 1)
        return false;
    if (inside) {
        // This needs no earlier press inside, while "onReleaseOutside" runs only if the press
        // began in the element.
        RunFeatureEvent(kTypeFeatureEventMouse, "onRelease");
    } else if (pressedInside) {
        pressedInside = 0;
        RunFeatureEvent(kTypeFeatureEventMouse, "onReleaseOutside");
    }
    pressedInside = 0;
    if (IsDraggable() && InProjectDocument()) {
        // Reached on any release, inside or out, so EndDrag may be called for an element whose
        // press never called BeginDrag.
        if (CImage* canvas = AsImage(canvasOwner))
            canvas->EndDrag(this);
        return true;
    }
    return false;
}

bool CImage::OnKeyDown(uint32_t keyCode, uint32_t data) {
    HandDownOwedMoves();
    // Clearing the top bit keeps the key from turning negative, which RunFeatureEvent would take
    // as "no key test" and so run the features of every key. The event goes on to CArray whether
    // or not a feature ran.
    if (IsRunMode())
        RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyDown", static_cast<int32_t>(keyCode & 0x7FFFFFFF));
    return CArray::OnKeyDown(keyCode, data);
}

bool CImage::OnKeyUp(uint32_t keyCode, uint32_t data) {
    HandDownOwedMoves();
    if (IsRunMode())
        RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyUp", static_cast<int32_t>(keyCode & 0x7FFFFFFF));
    return CArray::OnKeyUp(keyCode, data);
}

bool CImage::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    HandDownOwedMoves();
    // In run mode an element that is no sprite passes the point on unmapped; otherwise it is
    // mapped first, and a point that can't be mapped ends the event with false.
    if (IsRunMode() && !IsSprite())
        return CArray::OnDoubleClick(origin, x, y, nested);
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnDoubleClick(origin, lx, ly, nested);
}

// Chooses between the unmapped and the local point as OnDoubleClick does.
bool CImage::OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    HandDownOwedMoves();
    if (IsRunMode() && !IsSprite())
        return CArray::OnRightButton(origin, x, y, state, nested);
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnRightButton(origin, lx, ly, state, nested);
}

// The edit handlers and the two routes with a source map the point in every mode, and CArray is
// not called when the mapping fails.
bool CImage::OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnEditMouseButton(origin, lx, ly, state, nested);
}

bool CImage::RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t state, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::RouteButtonEventWithSource(source, lx, ly, state, nested);
}

bool CImage::OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnEditDoubleClick(origin, lx, ly, nested);
}

bool CImage::OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnEditMouseMove(origin, lx, ly, keys, nested);
}

bool CImage::RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t keys, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::RouteMoveEventWithSource(source, lx, ly, keys, nested);
}

bool CImage::OnEditClick(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnEditClick(origin, lx, ly, state, nested);
}
