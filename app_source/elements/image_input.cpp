// Pointer and key input of an element: the point mapped into the element, the per-element pointer
// state, the event features run by name, drags started by a press, and the routing on to the
// children.

#include <cmath>
#include <cstring>

#include "elements/image.h"
#include "script/action_script.h"
#include "script/interpreter.h"

namespace {

// Maps a point into the element (without the chain); false for a point that maps to no number.
bool ToLocal(CImage* e, int32_t x, int32_t y, int32_t& lx, int32_t& ly) { return e->GlobalToLocalInt(lx, ly, x, y, false); }

bool InsideRect(const CRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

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
void ResetElementInputHooks() { g_inputHooks = MakeDefaultInputHooks(); }

bool CImage::RunFeatureEvent(int32_t featureType, const char* name, int32_t key) {
    CArray* features = GetFeatures();
    if (features == nullptr)
        return false;
    // The element stays while its features run (a feature may remove it from its parent).
    AddReference(this);
    AddReference(features);
    bool ran = false;
    for (int32_t i = 0; i < features->Count(); ++i) {
        CUnit* item = features->ItemAt(i);
        if (!item->IsObject() || item->GetTypeId() != featureType)
            continue;
        CObject* feature = static_cast<CObject*>(item);
        if (!feature->enabled || !feature->HasProperty("event") ||
            std::strcmp(feature->GetTextProperty("event"), name) != 0)
            continue;
        if (key >= 0) {
            double k = feature->HasProperty("key") ? feature->GetNumberProperty("key") : 0;
            if (SaturateToInt32(std::trunc(k)) != key)
                continue;
        }
        int32_t at = feature->FindProperty("actions");
        CUnit* actions = at >= 0 ? feature->PropertyValue(at) : nullptr;
        if (actions == nullptr || !actions->IsActionScript())
            continue;
        CObject* self = GetSpriteObject();
        AddReference(feature);
        AddReference(actions);
        ElementInputHooks().RunFeatureActions(feature, static_cast<CActionScript*>(actions), self != nullptr ? self : this);
        ReleaseReference(actions);
        ReleaseReference(feature);
        ran = true;
    }
    ReleaseReference(features);
    ReleaseReference(this);
    return ran;
}

bool CImage::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t) {
    int32_t lx, ly;
    if (!ToLocal(this, x, y, lx, ly))
        return false;
    AddReference(this);
    mouseX = lx;
    mouseY = ly;
    if (IsRunMode()) {
        CRect r = GetLocalBounds(1);
        if (IsSprite()) {
            bool inside = InsideRect(r, lx, ly);
            if (!inside && pointerInside) {
                pointerInside = 0;
                RunFeatureEvent(kTypeFeatureEventMouse, (keys & 1) ? "onDragOut" : "onRollOut");
            } else if (inside && !pointerInside) {
                pointerInside = 1;
                RunFeatureEvent(kTypeFeatureEventMouse, (keys & 1) ? "onDragOver" : "onRollOver");
            }
            if (inside && (FindFeature(kTypeFeatureEventMouse) != nullptr || IsDraggable()))
                ElementShellHooks().SetMouseCursor(kCursorHand);
        }
        RunFeatureEvent(kTypeFeatureEventMouse, "onMouseMove");
    }
    bool taken = RouteMouseMove(origin, x, y, lx, ly, keys);
    ReleaseReference(this);
    return taken;
}

bool CImage::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t) {
    int32_t lx, ly;
    if (!ToLocal(this, x, y, lx, ly))
        return false;
    AddReference(this);
    if (IsRunMode()) {
        bool inside = InsideRect(GetLocalBounds(1), lx, ly);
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
    for (int32_t depth = 0; depth < 100000; ++depth) {
        CObject* up = top->GetParent();
        if (up == nullptr)
            break;
        top = up;
    }
    return top != this && top->IsProject();
}

bool CImage::HandlePressRelease(bool inside, int32_t state) {
    if (inside && state == 2) {
        pressedInside = 1;
        RunFeatureEvent(kTypeFeatureEventMouse, "onPress");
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
        RunFeatureEvent(kTypeFeatureEventMouse, "onRelease");
    } else if (pressedInside) {
        pressedInside = 0;
        RunFeatureEvent(kTypeFeatureEventMouse, "onReleaseOutside");
    }
    pressedInside = 0;
    if (IsDraggable() && InProjectDocument()) {
        if (CImage* canvas = AsImage(canvasOwner))
            canvas->EndDrag(this);
        return true;
    }
    return false;
}

bool CImage::OnKeyDown(uint32_t keyCode, uint32_t data) {
    if (IsRunMode())
        RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyDown", static_cast<int32_t>(keyCode & 0x7FFFFFFF));
    return CArray::OnKeyDown(keyCode, data);
}

bool CImage::OnKeyUp(uint32_t keyCode, uint32_t data) {
    if (IsRunMode())
        RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyUp", static_cast<int32_t>(keyCode & 0x7FFFFFFF));
    return CArray::OnKeyUp(keyCode, data);
}

bool CImage::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    if (IsRunMode() && !IsSprite())
        return CArray::OnDoubleClick(origin, x, y, nested);
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnDoubleClick(origin, lx, ly, nested);
}

bool CImage::OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    if (IsRunMode() && !IsSprite())
        return CArray::OnRightButton(origin, x, y, state, nested);
    int32_t lx, ly;
    return ToLocal(this, x, y, lx, ly) && CArray::OnRightButton(origin, lx, ly, state, nested);
}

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
