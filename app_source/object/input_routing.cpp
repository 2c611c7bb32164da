// The base forms of the input operations: every object offers an event to its children, the object
// values of its saved properties, from the property saved last (drawn last, lying on top) to the
// first. Containers and display elements override these with their own hit tests and coordinates.

#include "object/input_routing.h"

#include "object/array.h"
#include "object/editor_commands.h"
#include "object/object.h"
#include "object/selection_commands.h"

namespace {

// The children of an object for input, topmost first.
template <typename Visit>
bool WalkChildren(CObject* self, Visit visit) {
    self->BuildSavedPropertyList(false);
    for (int32_t i = self->SavedPropertyCount() - 1; i >= 0; --i) {
        // The list is rebuilt by every walk: read the count again after each child ran.
        if (i >= self->SavedPropertyCount()) continue;
        int32_t index = self->SavedPropertyAt(i);
        if (index >= self->PropertyCount()) continue;
        CUnit* value = self->PropertyValue(index);
        if (value == nullptr || !value->IsObject()) continue;
        // Held while it handles the event: a handler may take the child out of its parent.
        AddReference(value);
        bool taken = visit(static_cast<CObject*>(value));
        ReleaseReference(value);
        if (taken) return true;
    }
    return false;
}

bool Visible(CObject* child) { return child->IsVisible(); }
bool Running(CObject* child) { return child->IsVisible() && child->enabled != 0 && child->IsRunMode(); }

}  // namespace

bool CObject::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    // Every visible, enabled, running child gets a run-mode button; nobody stops the walk.
    WalkChildren(this, [&](CObject* child) {
        if (Running(child)) child->OnMouseButton(origin, x, y, buttonState, 1);
        return false;
    });
    return false;
}

bool CObject::OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditMouseButton(origin, x, y, buttonState, 1);
    });
}

bool CObject::RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        if (!Visible(child)) return false;
        if (child == source) return child->HandleSourceButton(x, y, buttonState);
        return child->RouteButtonEventWithSource(source, x, y, buttonState, 1);
    });
}

bool CObject::OnEditClick(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        if (!Visible(child)) return false;
        if (child->IsSelectable()) {
            if (!child->HitTest(x, y)) return false;
            if (!child->IsImage()) return child->OnEditClick(origin, x, y, buttonState, 1);
            if (!child->IsBitmap() && EditorHooks().ChildrenMode() &&
                child->OnEditClick(origin, x, y, buttonState, 1))
                return true;
            ClickSelect(this, child);
            return true;
        }
        if (child->IsArray()) return child->OnEditClick(origin, x, y, buttonState, 1);
        return false;
    });
}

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
    if (source == nullptr) return false;
    // Every object child, visible or not.
    return WalkChildren(this, [&](CObject* child) {
        if (child == source) return child->HandleSourceMove(x, y, moveState);
        return child->RouteMoveEventWithSource(source, x, y, moveState, 1);
    });
}

bool CObject::OnEditDrag(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t) {
    return WalkChildren(this, [&](CObject* child) {
        return Visible(child) && child->OnEditDrag(origin, x, y, moveState, 1);
    });
}

void CObject::OnMouseOver() {
    WalkChildren(this, [&](CObject* child) {
        if (Visible(child)) child->OnMouseOver();
        return false;
    });
}

void CObject::OnMouseOut() {
    WalkChildren(this, [&](CObject* child) {
        if (Visible(child)) child->OnMouseOut();
        return false;
    });
}

bool CObject::OnKeyDown(uint32_t keyCode, uint32_t messageWord) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnKeyDown(keyCode, messageWord); });
}

bool CObject::OnChar(uint32_t charCode, bool extended) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnChar(charCode, extended); });
}

bool CObject::OnKeyUp(uint32_t keyCode, uint32_t messageWord) {
    return WalkChildren(this, [&](CObject* child) { return Running(child) && child->OnKeyUp(keyCode, messageWord); });
}

bool CObject::HandleSourceButton(int32_t, int32_t, int32_t) { return false; }
bool CObject::HandleSourceMove(int32_t, int32_t, uint32_t) { return false; }
