// The base forms of the input operations: every object offers an event to its children, the object
// values of its saved properties, from the property saved last (drawn last, lying on top) to the
// first. Containers and display elements override these with their own hit tests and coordinates.

#include "object/input_routing.h"

#include "object/array.h"
#include "object/editor_commands.h"
#include "object/object.h"
#include "object/selection.h"
#include "object/selection_commands.h"

namespace {

// The children of an object for input, topmost first.
template <typename Visit>
bool WalkChildren(CObject* self, Visit visit) {
    // Saved properties hold any kind of value, so the walk goes through the list of their indices
    // and picks out the objects.
    self->BuildSavedPropertyList(false);
    // A list that shrinks from 5 entries to 2 while i is 4 makes steps 3 and 2 pass without a
    // visit, and the walk goes on at 1.
    for (int32_t i = self->SavedPropertyCount() - 1; i >= 0; --i) {
        // The list is rebuilt by every walk: read the count again after each child ran.
        if (i >= self->SavedPropertyCount()) continue;
        int32_t index = self->SavedPropertyAt(i);
        // A saved index can lie past the end once a handler has removed properties, so it is
        // checked before the value is read.
        if (index >= self->PropertyCount()) continue;
        CUnit* value = self->PropertyValue(index);
        if (value == nullptr || !value->IsObject()) continue;
        // Held while it handles the event: a handler may take the child out of its parent.
        AddReference(value);
        // The cast relies on the IsObject test above. The answer is kept in a local so that the
        // reference is given back before an early return.
        bool taken = visit(static_cast<CObject*>(value));
        ReleaseReference(value);
        if (taken) return true;
    }
    return false;
}

bool Visible(CObject* child) { return child->IsVisible(); }
bool Running(CObject* child) { return child->IsVisible() && child->enabled != 0 && child->IsRunMode(); }

}  // namespace

// The answers of the children are dropped and the result is false even when a child took the
// button. The 1 handed down marks a nested call; the base forms here leave that parameter unread.
bool CObject::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    // Every visible, enabled, running child gets a run-mode button; nobody stops the walk.
    WalkChildren(this, [&](CObject* child) {
        if (Running(child)) child->OnMouseButton(origin, x, y, buttonState, 1);
        return false;
    });
    return false;
}

// Edit events ask only for visibility, so disabled children and those not in run mode are offered
// them too. The first child to return true ends the walk.
bool CObject::OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditMouseButton(origin, x, y, buttonState, 1);
    });
}

// Searches depth first for source below this object and lets it handle the button itself. The
// receiver is not compared with source, and a hidden child cuts off everything beneath it, so a
// source inside a hidden parent is not reached.
bool CObject::RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        if (!Visible(child)) return false;
        // A source that answers false does not end the search: the remaining siblings are still
        // walked.
        if (child == source) return child->HandleSourceButton(x, y, buttonState);
        return child->RouteButtonEventWithSource(source, x, y, buttonState, 1);
    });
}

// Decides between selecting a child and passing the click into it. A selectable child must be hit
// first; an image is then selected, and any other kind gets the click itself. Children that cannot
// be selected are skipped unless they are arrays.
bool CObject::OnEditClick(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        if (!Visible(child)) return false;
        if (child->IsSelectable()) {
            // A miss returns false so that the walk goes on to the children lying underneath.
            if (!child->HitTest(x, y)) return false;
            if (!child->IsImage()) return child->OnEditClick(origin, x, y, buttonState, 1);
            // In children mode the contents of an image that is not a bitmap get the first chance;
            // only if they decline is the image itself selected.
            if (!child->IsBitmap() && EditorHooks().ChildrenMode() &&
                child->OnEditClick(origin, x, y, buttonState, 1))
                return true;
            ClickSelect(this, child);
            // The click counts as taken whatever ClickSelect did, which keeps objects underneath
            // from being selected by the same click.
            return true;
        }
        // No hit test here: the array gets the click wherever it falls and leaves the testing to
        // its own contents.
        if (child->IsArray()) return child->OnEditClick(origin, x, y, buttonState, 1);
        return false;
    });
}

// Unlike OnMouseButton, this stops at the first child that takes the event and passes its answer
// up.
bool CObject::OnRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Running(child) && child->OnRightButton(origin, x, y, buttonState, 1);
    });
}

bool CObject::OnEditRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditRightButton(origin, x, y, buttonState, 1);
    });
}

bool CObject::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Running(child) && child->OnDoubleClick(origin, x, y, 1);
    });
}

// A child that cannot be selected is left out together with its contents, arrays included, where
// OnEditClick would still go into an array.
bool CObject::OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->IsSelectable() && child->OnEditDoubleClick(origin, x, y, 1);
    });
}

bool CObject::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Running(child) && child->OnMouseMove(origin, x, y, moveState, 1);
    });
}

bool CObject::OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditMouseMove(origin, x, y, moveState, 1);
    });
}

bool CObject::RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    // Checked before the walk, so a call without a source does not rebuild the property list.
    if (source == nullptr) return false;
    // Every object child, visible or not.
    return WalkChildren(this, [&](CObject* child) {
        // Visibility is not asked, so a source that has been hidden still gets its moves here,
        // while RouteButtonEventWithSource would no longer give it buttons.
        if (child == source) return child->HandleSourceMove(x, y, moveState);
        return child->RouteMoveEventWithSource(source, x, y, moveState, 1);
    });
}

bool CObject::OnEditDrag(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditDrag(origin, x, y, moveState, 1);
    });
}

// There is no point to test against, so the lambda returns false throughout and every visible
// child is told, not just the topmost.
void CObject::OnMouseOver() {
    WalkChildren(this, [&](CObject* child) {
        if (Visible(child)) child->OnMouseOver();
        return false;
    });
}

// Visibility is read anew at this moment, so the children told here need not be the same ones that
// OnMouseOver told.
void CObject::OnMouseOut() {
    WalkChildren(this, [&](CObject* child) {
        if (Visible(child)) child->OnMouseOut();
        return false;
    });
}

// Keys carry no position, so stacking order alone decides: the topmost running child that returns
// true keeps the key from the others.
bool CObject::OnKeyDown(uint32_t keyCode, uint32_t messageWord) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnKeyDown(keyCode, messageWord); });
}

bool CObject::OnChar(uint32_t charCode, bool extended) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnChar(charCode, extended); });
}

bool CObject::OnKeyUp(uint32_t keyCode, uint32_t messageWord) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnKeyUp(keyCode, messageWord); });
}

// The default source handlers decline, so the routing walks continue past a source whose class
// does not override them.
bool CObject::HandleSourceButton(int32_t, int32_t, int32_t) { return false; }
bool CObject::HandleSourceMove(int32_t, int32_t, uint32_t) { return false; }

// ---- containers: the items, topmost first ----

namespace {

// What an item needs to be offered an event.
enum ItemTest : uint8_t {
    kOfferVisible,          // visible
    kOfferRunning,          // visible, enabled and in run mode
    kOfferRunningAnyState,  // visible and in run mode (enabled or not)
};

bool Passes(CObject* child, ItemTest test) {
    switch (test) {
        case kOfferVisible: return child->IsVisible();
        case kOfferRunning: return Running(child);
        case kOfferRunningAnyState: return child->IsVisible() && child->IsRunMode();
    }
    // Reached by none of the three enumerators; a value outside the enum passes no test.
    return false;
}

// Offers an event to the items from the last to the first (or, with "frames_on", to the current frame
// item alone, which needs only to be an object, and in run mode for the run tests). Each item is held
// while it handles the event and the count is read again before the next: a handler may remove items,
// its own among them.
template <typename Visit>
bool WalkItems(CArray* self, ItemTest test, Visit visit) {
    if (self->FramesOn()) {
        CUnit* item = self->CurrentFrameItem();
        if (item == nullptr || !item->IsObject()) return false;
        CObject* child = static_cast<CObject*>(item);
        // Passes is not used for a frame item, so being hidden or disabled does not keep the event
        // from it, even under kOfferRunning.
        if (test != kOfferVisible && !child->IsRunMode()) return false;
        AddReference(child);
        bool taken = visit(child);
        ReleaseReference(child);
        // If the current frame declines, the other items are still not asked; the callers go on to
        // the saved properties instead.
        return taken;
    }
    // With 5 items, a handler at i = 4 that leaves only 1 makes the next step, i = 3, jump
    // straight to 0.
    for (int32_t i = self->Count() - 1; i >= 0; --i) {
        if (i >= self->Count()) {
            // Items above were removed meanwhile: go on from the new last one.
            i = self->Count() - 1;
            // All items are gone; without this the loop body would ask for item -1.
            if (i < 0) break;
        }
        CUnit* item = self->ItemAt(i);
        if (item == nullptr || !item->IsObject()) continue;
        CObject* child = static_cast<CObject*>(item);
        // Tested just before each offer, so an item that an earlier handler hid or disabled is
        // passed over in the same walk.
        if (!Passes(child, test)) continue;
        AddReference(child);
        bool taken = visit(child);
        ReleaseReference(child);
        if (taken) return true;
    }
    return false;
}

}  // namespace

// Items come before saved properties, the pattern of most container forms below: an item that
// takes the event keeps it from the properties.
bool CArray::OnKeyDown(uint32_t keyCode, uint32_t messageWord) {
    if (WalkItems(this, kOfferRunning, [&](CObject* child) { return child->OnKeyDown(keyCode, messageWord); }))
        return true;
    // The qualified name calls the base body directly; an unqualified call would enter this
    // override again without end.
    return CObject::OnKeyDown(keyCode, messageWord);
}

bool CArray::OnKeyUp(uint32_t keyCode, uint32_t messageWord) {
    if (WalkItems(this, kOfferRunning, [&](CObject* child) { return child->OnKeyUp(keyCode, messageWord); }))
        return true;
    return CObject::OnKeyUp(keyCode, messageWord);
}

bool CArray::OnChar(uint32_t charCode, bool extended) {
    if (WalkItems(this, kOfferRunning, [&](CObject* child) { return child->OnChar(charCode, extended); }))
        return true;
    return CObject::OnChar(charCode, extended);
}

// Items are told they are nested with a 1, while the base call keeps the caller's own nested
// value.
bool CArray::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    if (WalkItems(this, kOfferRunning, [&](CObject* child) { return child->OnDoubleClick(origin, x, y, 1); }))
        return true;
    return CObject::OnDoubleClick(origin, x, y, nested);
}

bool CArray::OnRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    if (WalkItems(this, kOfferRunning,
                  [&](CObject* child) { return child->OnRightButton(origin, x, y, buttonState, 1); }))
        return true;
    return CObject::OnRightButton(origin, x, y, buttonState, nested);
}

void CArray::OnMouseOver() {
    // The result of the walk is ignored because the lambda takes nothing. With frames on, only the
    // current frame item is told.
    WalkItems(this, kOfferVisible, [](CObject* child) {
        child->OnMouseOver();
        return false;
    });
    CObject::OnMouseOver();
}

void CArray::OnMouseOut() {
    WalkItems(this, kOfferVisible, [](CObject* child) {
        child->OnMouseOut();
        return false;
    });
    CObject::OnMouseOut();
}

bool CArray::OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    if (WalkItems(this, kOfferVisible,
                  [&](CObject* child) { return child->OnEditMouseButton(origin, x, y, buttonState, 1); }))
        return true;
    return CObject::OnEditMouseButton(origin, x, y, buttonState, nested);
}

bool CArray::OnEditRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    if (WalkItems(this, kOfferVisible,
                  [&](CObject* child) { return child->OnEditRightButton(origin, x, y, buttonState, 1); }))
        return true;
    return CObject::OnEditRightButton(origin, x, y, buttonState, nested);
}

bool CArray::OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) {
    if (WalkItems(this, kOfferVisible,
                  [&](CObject* child) { return child->OnEditMouseMove(origin, x, y, moveState, 1); }))
        return true;
    return CObject::OnEditMouseMove(origin, x, y, moveState, nested);
}

// An item can itself be the source, so each one is compared before the search goes into it. Only
// when no item takes the event are the saved properties searched as well.
bool CArray::RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    if (WalkItems(this, kOfferVisible, [&](CObject* child) {
            if (child == source) return child->HandleSourceButton(x, y, buttonState);
            return child->RouteButtonEventWithSource(source, x, y, buttonState, 1);
        }))
        return true;
    return CObject::RouteButtonEventWithSource(source, x, y, buttonState, nested);
}

bool CArray::RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t moveState, int32_t nested) {
    // A null source skips the items and the base form then returns false. Items must be visible
    // unless frames are on, whereas the base form also searches hidden properties.
    if (source != nullptr && WalkItems(this, kOfferVisible, [&](CObject* child) {
            if (child == source) return child->HandleSourceMove(x, y, moveState);
            return child->RouteMoveEventWithSource(source, x, y, moveState, 1);
        }))
        return true;
    return CObject::RouteMoveEventWithSource(source, x, y, moveState, nested);
}

// Takes the same point in two coordinate systems, the outer one and the container's own, and picks
// one per axis for each item.
bool CArray::RouteMouseMove(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t moveState) {
    if (WalkItems(this, kOfferRunning, [&](CObject* child) {
            // Each child gets its own choice: the outer point for an absolute component.
            int32_t absolute = child->IsImage() ? child->PackAbsoluteFlags() : 0;
            // Bit 1 selects the outer x and bit 2 the outer y. With outer (300, 200) and own (40,
            // 30), flags 1 give (300, 30), flags 2 give (40, 200) and flags 3 give (300, 200).
            return child->OnMouseMove(origin, (absolute & 1) ? outerX : x, (absolute & 2) ? outerY : y, moveState, 1);
        }))
        return true;
    // Saved properties get the container's own point; the absolute flags are read for items only.
    return CObject::OnMouseMove(origin, x, y, moveState, 1);
}

bool CArray::RouteMouseButton(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, int32_t buttonState) {
    // Disabled items are offered the button too, unlike moves in RouteMouseMove, and the first
    // item to take it ends the walk.
    if (WalkItems(this, kOfferRunningAnyState, [&](CObject* child) {
            int32_t absolute = child->IsImage() ? child->PackAbsoluteFlags() : 0;
            return child->OnMouseButton(origin, (absolute & 1) ? outerX : x, (absolute & 2) ? outerY : y,
                                        buttonState, 1);
        }))
        return true;
    // The base form returns false in every case, so a true result from this method can only come
    // from an item.
    return CObject::OnMouseButton(origin, x, y, buttonState, 1);
}

bool CArray::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    // Both points are the same here, so the absolute flags of the items make no difference.
    return RouteMouseButton(origin, x, y, x, y, buttonState);
}

bool CArray::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    return RouteMouseMove(origin, x, y, x, y, moveState);
}

bool CArray::OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    // The topmost hit child that can be selected and is being edited: opened when selected.
    bool framesOn = FramesOn();
    CObject* hit = nullptr;
    // This pass only looks for the item and opens nothing; the lambda returns true merely to stop
    // at the topmost match.
    WalkItems(this, kOfferVisible, [&](CObject* child) {
        if (child->IsRunMode() || !child->HitTest(x, y)) return false;
        // A current frame item needs neither to be visible nor selectable to count as hit.
        if (!framesOn && (!child->IsVisible() || !child->IsSelectable())) return false;
        hit = child;
        return true;
    });
    if (hit != nullptr) {
        // A double click on an item that is not selected opens nothing but is still taken, so
        // nothing underneath reacts to it.
        if (IsSelected(hit)) hit->Open();
        return true;
    }
    // No item was hit as an editable whole, so the contents of the items get their chance,
    // including items in run mode or not selectable.
    if (WalkItems(this, kOfferVisible, [&](CObject* child) { return child->OnEditDoubleClick(origin, x, y, 1); }))
        return true;
    return CObject::OnEditDoubleClick(origin, x, y, nested);
}

bool CArray::OnEditClick(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    // Only button state 2 is offered to the items; every other state goes straight to the saved
    // properties.
    if (buttonState != 2) return CObject::OnEditClick(origin, x, y, buttonState, nested);
    bool framesOn = FramesOn();
    if (WalkItems(this, kOfferVisible, [&](CObject* child) {
            if (!child->IsSelectable()) {
                // With frames on, a frame item that cannot be selected passes the click into its items.
                return framesOn && child->IsArray() && child->OnEditClick(origin, x, y, buttonState, 1);
            }
            // Done before the hit test, and for items only: the base form tests its children
            // without it.
            child->UpdateMatrix();
            if (!child->HitTest(x, y)) return false;
            // An item that is no element is not selected here; it receives the click and its
            // answer decides whether the walk goes on.
            if (!child->IsElementKind()) return child->OnEditClick(origin, x, y, buttonState, 1);
            // As in the base form, contents come first in children mode, and the element is
            // selected when they decline.
            if (!child->IsBitmap() && EditorHooks().ChildrenMode() && child->OnEditClick(origin, x, y, buttonState, 1))
                return true;
            ClickSelect(this, child);
            return true;
        }))
        return true;
    return CObject::OnEditClick(origin, x, y, buttonState, nested);
}
