// The script methods every element inherits: geometry questions, hit tests, clones, drags, the Flash 8
// movie-clip names and the run controls. The element's own timeline methods (gotoAndPlay and its
// siblings) are registered last, from image_timeline.cpp.
#include <cmath>
#include <cstring>

#include "elements/display_classes.h"
#include "elements/element_tick.h"
#include "elements/image.h"
#include "elements/sprite_method_hooks.h"
#include "object/child_passes.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "values/frame_keys.h"
#include "values/rectangle_value.h"
#include "values/runtime/load_vars.h"
#include "values/value_units.h"

namespace {

// Implements the native functions behind the script methods that elements share, and registers
// them on a prototype. Each function gets the element as self and its arguments through the call
// object, works through the element, its container or its canvas owner, and returns a unit, or a
// null pointer when it has no result. Unsuitable arguments mostly end a call quietly; a few
// methods report a script error instead. The only state kept here is the single set of hooks,
// created on first use so that start-up code can install into it in any order, and consulted when
// a selection or a text field is wanted.
CSpriteMethodHooks& Hooks() {
    static CSpriteMethodHooks hooks{};
    return hooks;
}

}  // namespace

// Null means keep, so two classes can each install one hook in separate calls. A hook can be
// replaced this way but not removed.
void SetSpriteMethodHooks(const CSpriteMethodHooks& hooks) {
    if (hooks.takePendingSelection != nullptr)
        Hooks().takePendingSelection = hooks.takePendingSelection;
    if (hooks.newTextField != nullptr)
        Hooks().newTextField = hooks.newTextField;
}

const CSpriteMethodHooks& SpriteMethodHooks() { return Hooks(); }

namespace {

constexpr int32_t kFlash8 = 4;
constexpr int32_t kRunPrepareMode = 2;
constexpr uint32_t kSetHeldByName = 0x4000;
// A copy made by the clone method: identity, properties and items, sharing what is shared on clone.
constexpr uint32_t kCloneRuntimeCopy = kCloneIdentity | kCloneProperties | kCloneItems | kCloneShareShared;

// Unchecked cast: the functions below may only be registered on prototypes whose instances are
// CImage.
CImage* Element(CUnit* self) { return static_cast<CImage*>(self); }

CUnit* RectangleOf(const CRect& r) { return NewRectangleUnitFromRect(r.left, r.top, r.right, r.bottom); }

// Stands behind updateFeatures, loadMovie and unloadMovie: the names can be called, but nothing
// changes and there is no result.
CUnit* Nothing(CUnit*, CMethodCall&) { return nullptr; }

CUnit* Image_initScripts(CUnit* self, CMethodCall&) {
    Element(self)->CreateDefaultScripts();
    return nullptr;
}

// The length of a script unit's text, 0 when the unit holds no script or no code.
int32_t ScriptTextLength(CUnit* unit) {
    auto* script = dynamic_cast<CActionScript*>(unit);
    const char* text = script != nullptr ? script->GetText() : nullptr;
    return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
}

CUnit* Image_countScriptLines(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    // The sum is of text lengths in bytes, not of lines: a starting script of 40 bytes and no
    // polling script give 40.
    return NewIntegerUnit(ScriptTextLength(element->GetStartingScript()) +
                          ScriptTextLength(element->GetPollingScript()));
}

CUnit* Image_setSelectRectangle(CUnit* self, CMethodCall& call) {
    CUnit* surface = call.Arg(0);
    CRect rect{};
    // The hook clears the surface's selection as it hands it over, so a second call without a new
    // selection leaves the element as it is.
    if (surface != nullptr && Hooks().takePendingSelection != nullptr && Hooks().takePendingSelection(surface, rect))
        Element(self)->SetFromRectangle(rect);
    return nullptr;
}

CUnit* Image_getOriginalRectangle(CUnit* self, CMethodCall&) { return RectangleOf(Element(self)->GetLocalBounds(1)); }

CUnit* Image_getTransformRectangle(CUnit* self, CMethodCall&) {
    return RectangleOf(Element(self)->GetWindowBounds(3));
}

CUnit* Image_resetCenter(CUnit* self, CMethodCall&) {
    Element(self)->CenterOnBounds();
    return nullptr;
}

CUnit* Image_resetPosition(CUnit* self, CMethodCall&) {
    // The reset comes first so that centring works from the reset transform.
    Element(self)->ResetTransform();
    Element(self)->CenterInCanvas(true, true);
    return nullptr;
}

CUnit* Image_centerPosition(CUnit* self, CMethodCall& call) {
    Element(self)->CenterInCanvas(call.ArgBoolean(0), call.ArgBoolean(1));
    return nullptr;
}

CUnit* Image_topLeftPosition(CUnit* self, CMethodCall&) {
    Element(self)->MoveTopLeftToOrigin();
    return nullptr;
}

CUnit* Image_updatePosition(CUnit* self, CMethodCall&) {
    Element(self)->UpdateMatrix();
    return nullptr;
}

CUnit* Image_updateBrush(CUnit* self, CMethodCall&) {
    Element(self)->UpdateBrush();
    return nullptr;
}

CUnit* Image_updatePaint(CUnit* self, CMethodCall&) {
    Element(self)->UpdatePaint();
    return nullptr;
}

CUnit* Image_hasPhysics(CUnit* self, CMethodCall&) { return NewBooleanUnit(Element(self)->HasPhysics()); }

CUnit* Image_hasPhysics3D(CUnit* self, CMethodCall&) { return NewBooleanUnit(Element(self)->Has3DPhysics()); }

// The container an element stands in, as an array, or null.
CArray* ContainerOf(CImage* element) {
    CArray* container = element->GetContainer();
    return container;
}

CArray* CloneArrayOf(CObject* object) {
    // The property may be missing or hold something else; the array test is what makes the cast
    // valid, and callers take null as having no list to keep.
    CUnit* list = object->GetProperty("clone_array", nullptr);
    return list != nullptr && list->IsArray() ? static_cast<CArray*>(list) : nullptr;
}

bool HasCloningFeature(CImage* element) { return element->FindFeature(kTypeFeatureClones) != nullptr; }

CUnit* Image_clone(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    // Only simple sprites need the feature here; destroy asks for it whatever the element is.
    if (!element->IsNotSimpleSprite() && !HasCloningFeature(element)) {
        ReportScriptError("The 'clone' method requires the 'Cloning options' feature", call.ctx);
        return nullptr;
    }
    CImageExtra* extra = element->HasExtra() ? &element->Extra() : nullptr;
    // Without a start state this stays null and modes 1 and 2 yield the same plain copy as other
    // modes.
    CObject* start = extra != nullptr ? extra->startState : nullptr;
    int32_t mode = element->GetCloneMode();
    // The start state keeps the element's properties, not its children: the copy is made of the
    // element, then given the start values (mode 1), or the start values with the element's current
    // position, scale, rotation, alpha and velocities (mode 2).
    CImage* copy = AsImage(element->Clone(kCloneRuntimeCopy));
    if (copy == nullptr)
        return nullptr;
    // Has to precede RestoreStartValues, which takes no argument and works from the state set on
    // the copy.
    copy->SetStartState(start);
    if (start != nullptr && (mode == 1 || mode == 2))
        copy->RestoreStartValues();
    // Runs after the restore so that the current values overwrite the start values just applied.
    if (start != nullptr && mode == 2)
        element->CopyPropertiesTo(copy, kClonePosition | kCloneProperties);
    // This link lets destroy find the element whose clone_array lists the copy.
    copy->SetPropertyUnit("clone_parent", element, 0, call.ctx);
    copy->Rare().runtimeClone = 1;
    // "ball" becomes "ball_copy", and a clone of that "ball_copy_copy". Names are not made unique:
    // two clones of "ball" are both "ball_copy".
    CString name(copy->GetName());
    name += "_copy";
    copy->SetName(name.data, 0);
    // An element outside a container can still be cloned; the copy is then returned without a
    // place in a display list. Otherwise it becomes a sibling with the same four owner links as
    // its source.
    if (CArray* container = ContainerOf(element)) {
        container->AddUnit(copy, -1, kItemParent);
        copy->SetOwners(element->canvasOwner, element->owner, element->spriteAncestor, element->transformParent);
    }
    // Preparation waits until the copy stands in its container with its owners set, and happens
    // only while the source is running.
    if (element->IsRunMode())
        copy->PrepareRun(kPrepareChildren, kRunPrepareMode, call.ctx);
    // Added without kItemParent, the flag used for the container: this list merely records the
    // copy, and destroy takes it out again.
    if (CArray* clones = CloneArrayOf(element))
        clones->AddUnit(copy, -1, 0);
    copy->RefreshArea();
    return copy;
}

CUnit* Image_destroy(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    if (!HasCloningFeature(element)) {
        ReportScriptError("The 'destroy' method requires the 'Cloning options' feature", call.ctx);
        return nullptr;
    }
    // The area is marked while the element still has its place and owners; after the removal there
    // would be nothing to tell what to redraw.
    element->RefreshArea();
    CArray* container = ContainerOf(element);
    if (container == nullptr)
        return nullptr;
    // Keep the element alive until it has left both lists.
    AddReference(element);
    // An element without clone_parent, one that was not made by clone, skips this step and just
    // leaves its container.
    CUnit* parent = element->GetProperty("clone_parent", call.ctx);
    if (parent != nullptr && parent->IsObject())
        if (CArray* clones = CloneArrayOf(static_cast<CObject*>(parent)))
            clones->RemoveUnit(element, call.ctx);
    container->RemoveUnit(element, call.ctx);
    // May drop the last reference, so the element must not be touched after this line.
    ReleaseReference(element);
    return nullptr;
}

CUnit* Image_getBounds(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CUnit* arg = call.Arg(0);
    CObject* ancestor = arg != nullptr && arg->IsObject() ? static_cast<CObject*>(arg) : nullptr;
    // Only a true ancestor will do: a missing or non-object argument, the element itself and an
    // unrelated object all end in the script error.
    if (ancestor == nullptr || ancestor == element || !element->HasAncestor(ancestor)) {
        ReportScriptError("getBounds method was not passed an ancestor", call.ctx);
        return nullptr;
    }
    CImage* top = AsImage(ancestor);
    if (top != nullptr)
        top->SetOwners(nullptr, nullptr, nullptr, nullptr);
    CRect r = element->GetWindowBounds(0xB);
    if (top != nullptr && !ancestor->IsProject()) {
        // Truncation goes towards zero: a centre of (10.7, -3.2) gives 10 and -3, so a rectangle
        // starting at (50, 20) is returned as starting at (40, 23). For a project the bounds are
        // returned unshifted.
        int32_t dx = static_cast<int32_t>(std::trunc(top->GetCenterX()));
        int32_t dy = static_cast<int32_t>(std::trunc(top->GetCenterY()));
        r.left -= dx, r.right -= dx, r.top -= dy, r.bottom -= dy;
    }
    return RectangleOf(r);
}

CUnit* Image_collideRect(CUnit* self, CMethodCall& call) {
    // Also serves hitTest and hitTestObject. An argument that is not an element answers false
    // without a script error.
    CImage* other = AsImage(call.Arg(0));
    if (other == nullptr)
        return NewBooleanUnit(false);
    CRect a = Element(self)->GetWindowBounds(0x12);
    CRect b = other->GetWindowBounds(0x12);
    // Compares bounding rectangles, not shapes, and counts a shared edge: a right of 100 meets a
    // left of 100, but not one of 101.
    bool touch = a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    return NewBooleanUnit(touch);
}

// Maps the "x" and "y" of a script object through the element's chain, in place.
void MapPointObject(CImage* element, CMethodCall& call, bool toGlobal) {
    CUnit* arg = call.Arg(0);
    if (arg == nullptr || !arg->IsObject())
        return;
    CObject* point = static_cast<CObject*>(arg);
    // A missing coordinate counts as 0. Both are read before either is written back, since each
    // result can depend on both inputs, as under a rotation.
    CUnit* xu = point->GetProperty("x", call.ctx);
    CUnit* yu = point->GetProperty("y", call.ctx);
    double x = xu != nullptr ? xu->AsNumber(call.ctx) : 0;
    double y = yu != nullptr ? yu->AsNumber(call.ctx) : 0;
    double ox = 0, oy = 0;
    if (toGlobal)
        element->LocalToGlobal(ox, oy, x, y, true);
    else
        element->GlobalToLocal(ox, oy, x, y, true);
    // The answer goes into the caller's own object; globalToLocal and localToGlobal themselves
    // return nothing.
    point->SetPropertyUnit("x", NewNumberUnit(ox), 0, call.ctx);
    point->SetPropertyUnit("y", NewNumberUnit(oy), 0, call.ctx);
}

CUnit* Image_globalToLocal(CUnit* self, CMethodCall& call) {
    MapPointObject(Element(self), call, false);
    return nullptr;
}

CUnit* Image_localToGlobal(CUnit* self, CMethodCall& call) {
    MapPointObject(Element(self), call, true);
    return nullptr;
}

CUnit* Image_globalX(CUnit* self, CMethodCall&) {
    double x = 0, y = 0;
    // Maps the element's local origin (0, 0), so the result is where that point falls, not the
    // left edge of its bounds.
    Element(self)->LocalToGlobal(x, y, 0, 0, true);
    return NewNumberUnit(x);
}

CUnit* Image_globalY(CUnit* self, CMethodCall&) {
    double x = 0, y = 0;
    Element(self)->LocalToGlobal(x, y, 0, 0, true);
    return NewNumberUnit(y);
}

CUnit* Image_setMask(CUnit* self, CMethodCall& call) {
    CUnit* arg = call.Arg(0);
    CImage* mask = AsImage(arg);
    // Three outcomes: an element becomes the mask, null or undefined removes it, and any other
    // value or a missing argument leaves the present mask alone.
    if (mask != nullptr)
        Element(self)->SetPropertyUnit("mask", mask, 0, call.ctx);
    else if (arg != nullptr && arg->IsNullOrUndefined())
        Element(self)->SetPropertyUnit("mask", GetNullUnit(), 0, call.ctx);
    return nullptr;
}

CUnit* Image_startDrag(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    // The canvas owner runs the drag, so an element without one starts none, though limits given
    // below are still stored.
    if (CImage* canvas = AsImage(element->canvasOwner))
        canvas->BeginDrag(element, call.ArgBoolean(0));
    // Limits count only when all four are given, as left, top, right, bottom; with two to four
    // arguments in total the extra ones are ignored.
    if (call.ArgCount() == 5)
        element->SetDragLimits(call.ArgNumber(1), call.ArgNumber(2), call.ArgNumber(3), call.ArgNumber(4));
    return nullptr;
}

CUnit* Image_stopDrag(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    if (CImage* canvas = AsImage(element->canvasOwner))
        canvas->EndDrag(element);
    return nullptr;
}

// The project canvas's size and the element's window bounds, for the boundary methods; false when
// the top of the element's parent chain is not a project document.
bool StageAndBounds(CImage* element, double& w, double& h, CRect& r) {
    if (!element->InProjectDocument())
        return false;
    CImage* project = AsImage(element->GetRoot());
    if (project == nullptr)
        return false;
    // The outputs are written only on the way to true, so callers have to return on false before
    // using them.
    w = project->CanvasWidth();
    h = project->CanvasHeight();
    r = element->GetWindowBounds(3);
    return true;
}

CUnit* Image_boundaryBounce(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    double w = 0, h = 0;
    CRect r;
    if (!StageAndBounds(element, w, h, r))
        return nullptr;
    // Being on the edge is still inside: on a canvas 400 wide a right of 400 changes nothing and
    // 401 reverses. One call turns one axis at most, horizontal first.
    if (r.left < 0 || r.right > w)
        element->SetVelocityX(-element->GetVelocityX());
    else if (r.top < 0 || r.bottom > h)
        element->SetVelocityY(-element->GetVelocityY());
    return nullptr;
}

CUnit* Image_boundaryJump(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    double w = 0, h = 0;
    CRect r;
    if (!StageAndBounds(element, w, h, r))
        return nullptr;
    // Lands the element just inside the opposite edge. With a canvas 400 wide and an element 50
    // wide jx is 449: bounds of -51 to -1 become 398 to 448, which overlaps the canvas, so the
    // test for the other side does not fire at once.
    double jx = w - 1 + (r.right - r.left);
    double jy = h - 1 + (r.bottom - r.top);
    // The element must be wholly outside before it jumps, and one call moves it along one axis
    // only.
    if (r.right < 0)
        element->SetX(element->GetX() + jx);
    else if (r.left > w)
        element->SetX(element->GetX() - jx);
    else if (r.bottom < 0)
        element->SetY(element->GetY() + jy);
    else if (r.top > h)
        element->SetY(element->GetY() - jy);
    return nullptr;
}

CUnit* Image_boundaryHide(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    double w = 0, h = 0;
    CRect r;
    if (!StageAndBounds(element, w, h, r))
        return nullptr;
    // Hides only what lies entirely beyond an edge; an element still partly in view, or just
    // touching the edge, stays.
    if (r.right < 0 || r.left > w || r.bottom < 0 || r.top > h)
        element->Hide(2);
    return nullptr;
}

CImage* AppendNewSprite(CImage* element) {
    CSprite* sprite = new CSprite(1);
    sprite->SetEnableSprite(true);
    element->AddUnit(sprite, -1, kItemParent);
    return sprite;
}

CUnit* Image_createMovie(CUnit* self, CMethodCall&) { return AppendNewSprite(Element(self)); }

CUnit* Image_createEmptyMovieClip(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CString name(call.ArgText(0));
    (void)call.ArgInteger(1);
    // The second argument is read and its value dropped; the child's place comes from the list it
    // is appended to.
    CImage* sprite = AppendNewSprite(element);
    element->SetPropertyUnit(name.data, sprite, kSetHeldByName, call.ctx);
    return sprite;
}

CUnit* Image_duplicateMovieClip(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CString name(call.ArgText(0));
    (void)call.ArgInteger(1);
    // Checked before cloning, so no copy is made that would have nowhere to go.
    CArray* container = ContainerOf(element);
    if (container == nullptr)
        return nullptr;
    // Unlike clone, this needs no cloning feature, applies no start values and records nothing in
    // clone_array.
    CImage* copy = AsImage(element->Clone(kCloneFull));
    if (copy == nullptr)
        return nullptr;
    CUnit* init = call.ArgCount() > 2 ? call.Arg(2) : nullptr;
    // Only a plain script object is taken as initial values; any other kind of object is ignored
    // without an error. The values are in place before the copy joins the container.
    if (init != nullptr && init->IsObject() && static_cast<CObject*>(init)->GetTypeId() == kTypeObject)
        static_cast<CObject*>(init)->CopyPropertiesTo(copy, kCloneProperties);
    container->AddUnit(copy, -1, kItemParent);
    // The copy is a sibling of its source, so the name is set on the container;
    // createEmptyMovieClip makes a child and sets it on the element.
    container->SetPropertyUnit(name.data, copy, kSetHeldByName, call.ctx);
    copy->SetOwners(element->canvasOwner, element->owner, element->spriteAncestor, element->transformParent);
    copy->RefreshArea();
    return copy;
}

CUnit* Image_removeMovieClip(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    element->RefreshArea();
    // No extra reference is taken, as destroy does, because the element is not used after this
    // removal.
    if (CArray* container = ContainerOf(element))
        container->RemoveUnit(element, call.ctx);
    return nullptr;
}

// With three children the answer is 4. The creating methods discard the depth they are passed, so
// the value does not steer where a new clip goes.
CUnit* Image_getNextHighestDepth(CUnit* self, CMethodCall&) { return NewIntegerUnit(Element(self)->Count() + 1); }

// Answers both getBytesLoaded and getBytesTotal, so a script comparing the two finds loading
// complete.
CUnit* Image_bytes(CUnit*, CMethodCall&) { return NewNumberUnit(100); }

CUnit* Image_swapDepths(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CImage* other = AsImage(call.Arg(0));
    CArray* container = ContainerOf(element);
    // The container must itself be an element; a plain array holding the element is left as it is.
    if (AsImage(container) == nullptr)
        return nullptr;
    int32_t a = container->IndexOf(element);
    // An argument that is no element, or one standing in another container, gives -1 and ends the
    // call. Past the check below other is therefore known to be non-null.
    int32_t b = other != nullptr ? container->IndexOf(other) : -1;
    if (a < 0 || b < 0)
        return nullptr;
    container->SwapAt(a, b);
    element->RefreshArea();
    other->RefreshArea();
    return nullptr;
}

// The build array holding frames, or null.
CArray* BuildFrames(CImage* element) {
    CUnit* build = element->GetBuildArray();
    // Without an array here getBuildElements returns an empty list and renderFrame does nothing.
    return build != nullptr && build->IsObject() && build->IsArray() ? static_cast<CArray*>(build) : nullptr;
}

CUnit* Image_getBuildElements(CUnit* self, CMethodCall&) {
    CArray* list = new CArray(true);
    CArray* frames = BuildFrames(Element(self));
    for (int32_t f = 0; frames != nullptr && f < frames->Count(); ++f) {
        CUnit* frame = frames->ItemAt(f);
        if (frame == nullptr || !frame->IsObject())
            continue;
        CUnit* effects = static_cast<CObject*>(frame)->GetProperty("effects", nullptr);
        if (effects == nullptr || !effects->IsObject() || !effects->IsArray())
            continue;
        CArray* records = static_cast<CArray*>(effects);
        for (int32_t i = 0; i < records->Count(); ++i) {
            auto* record = dynamic_cast<CFrameKey*>(records->ItemAt(i));
            CObject* target = record != nullptr ? record->GetTargetElement() : nullptr;
            // An element targeted in several frames is listed once, at its first appearance.
            if (target != nullptr && list->IndexOf(target) < 0)
                list->AddUnit(target, -1, 0);
        }
    }
    return list;
}

CUnit* Image_renderFrame(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    CArray* frames = BuildFrames(element);
    if (frames == nullptr)
        return nullptr;
    // The order of the two limits matters: index 12 of 10 frames becomes 9, while an empty array
    // gives -1 first and then 0.
    int32_t last = frames->currentIndex;
    if (last >= frames->Count())
        last = frames->Count() - 1;
    if (last < 0)
        last = 0;
    ApplyFramesUpTo(element, last, 4);
    // The surface is updated last so that it takes in the frames just applied.
    if (CObject* surface = element->GetSurfaceObject())
        surface->Update(2);
    return nullptr;
}

// A canvas side as createTextField takes it: truncated, and 0 for what no canvas can be.
int32_t FieldSide(double x) {
    // Written as a negated comparison so that NaN also ends as 0. The upper limit keeps the cast
    // within int32_t: 120.7 gives 120, infinity gives 1000000000.
    if (!(x > 0))
        return 0;
    return x < 1e9 ? static_cast<int32_t>(x) : 1000000000;
}

CUnit* Image_createTextField(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CString name(call.ArgText(0));
    (void)call.ArgInteger(1);
    double x = call.ArgNumber(2), y = call.ArgNumber(3);
    int32_t width = FieldSide(call.ArgNumber(4)), height = FieldSide(call.ArgNumber(5));
    // Until the hook is installed the call returns nothing and adds nothing to the element.
    if (Hooks().newTextField == nullptr)
        return nullptr;
    CImage* field = Hooks().newTextField(x, y, width, height);
    if (field == nullptr)
        return nullptr;
    // The new field is not held by anything when it arrives; adding it to the element gives it a
    // holder before it is named.
    element->AddUnit(field, -1, kItemParent);
    element->SetPropertyUnit(name.data, field, kSetHeldByName, call.ctx);
    field->RefreshArea();
    return field;
}

CUnit* Image_loadVariables(CUnit* self, CMethodCall& call) {
    CString url(call.ArgText(0));
    CString method(call.ArgCount() > 1 ? call.ArgText(1) : "");
    LoadVarsRequest(Element(self), Element(self), url.data, method.data, call.ctx);
    return nullptr;
}

CUnit* Image_dirty(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    // Links and matrix are renewed before the refresh, so the area marked matches the new state.
    element->UpdateOwnerLinks();
    element->UpdateMatrix();
    element->RefreshArea();
    return nullptr;
}

CUnit* Image_reset(CUnit* self, CMethodCall&) {
    CImage* element = Element(self);
    // Marked before and after the restore: first where the element was, then where the start
    // values put it. Without the first, its old image could remain.
    element->RefreshArea();
    element->RestoreStartValues();
    element->RefreshArea();
    return nullptr;
}

CUnit* Image_restart(CUnit* self, CMethodCall& call) {
    // An element that belongs to no project has nothing to restart, and the call passes without an
    // error.
    if (CObject* project = Element(self)->GetProject(call.ctx))
        GetBuiltinServices().restartProject(project);
    return nullptr;
}

}  // namespace

// The display-list methods of Flash 9 scripts (container_methods.cpp).
void RegisterImageContainerMethods(CUnit* prototype);

void RegisterImageMethods(CUnit* prototype) {
    // A row holds the script name, the function, the least and greatest argument counts, the
    // parameter text and a last value that is kFlash8 for the movie-clip names and -1 for the
    // rest. Several names may share a function.
    static const MethodRow rows[] = {
        {"initScripts", &Image_initScripts, 0, 0, "", -1},
        {"countScriptLines", &Image_countScriptLines, 0, 0, "", -1},
        {"updateFeatures", &Nothing, 0, 0, "", -1},
        {"setSelectRectangle", &Image_setSelectRectangle, 1, 1, "rect", -1},
        {"getOriginalRectangle", &Image_getOriginalRectangle, 0, 0, "", -1},
        {"getTransformRectangle", &Image_getTransformRectangle, 0, 0, "", -1},
        {"resetCenter", &Image_resetCenter, 0, 0, "", -1},
        {"resetPosition", &Image_resetPosition, 0, 0, "", -1},
        {"centerPosition", &Image_centerPosition, 2, 2, "horz, vert", -1},
        {"topLeftPosition", &Image_topLeftPosition, 0, 0, "", -1},
        {"updatePosition", &Image_updatePosition, 0, 0, "", -1},
        {"updateBrush", &Image_updateBrush, 0, 0, "", -1},
        {"updatePaint", &Image_updatePaint, 0, 0, "", -1},
        {"hasPhysics", &Image_hasPhysics, 0, 0, "", -1},
        {"hasPhysics3D", &Image_hasPhysics3D, 0, 0, "", -1},
        {"clone", &Image_clone, 0, 0, "", -1},
        {"destroy", &Image_destroy, 0, 0, "", -1},
        {"getBounds", &Image_getBounds, 1, 1, "surface", -1},
        {"collideRect", &Image_collideRect, 1, 1, "image", -1},
        {"hitTest", &Image_collideRect, 1, 1, "image", -1},
        {"hitTestObject", &Image_collideRect, 1, 1, "image", -1},
        {"globalToLocal", &Image_globalToLocal, 1, 1, "point", -1},
        {"localToGlobal", &Image_localToGlobal, 1, 1, "point", -1},
        {"globalX", &Image_globalX, 0, 0, "", -1},
        {"globalY", &Image_globalY, 0, 0, "", -1},
        {"setMask", &Image_setMask, 1, 1, "mask", -1},
        {"startDrag", &Image_startDrag, 1, 5, "center [, left, top, right, bottom]", -1},
        {"stopDrag", &Image_stopDrag, 0, 0, "", -1},
        {"boundaryBounce", &Image_boundaryBounce, 0, 0, "", -1},
        {"boundaryJump", &Image_boundaryJump, 0, 0, "", -1},
        {"boundaryHide", &Image_boundaryHide, 0, 0, "", -1},
        {"getBuildElements", &Image_getBuildElements, 0, 0, "", -1},
        {"createMovie", &Image_createMovie, 0, 0, "", kFlash8},
        {"createEmptyMovieClip", &Image_createEmptyMovieClip, 2, 2, "", kFlash8},
        {"duplicateMovieClip", &Image_duplicateMovieClip, 2, 3, "", kFlash8},
        {"removeMovieClip", &Image_removeMovieClip, 0, 0, "", kFlash8},
        {"getNextHighestDepth", &Image_getNextHighestDepth, 0, 0, "", kFlash8},
        {"loadVariables", &Image_loadVariables, 1, 2, "", kFlash8},
        {"loadMovie", &Nothing, 1, 2, "", kFlash8},
        {"unloadMovie", &Nothing, 0, 0, "", kFlash8},
        {"getBytesLoaded", &Image_bytes, 0, 0, "", kFlash8},
        {"getBytesTotal", &Image_bytes, 0, 0, "", kFlash8},
        {"createTextField", &Image_createTextField, 6, 6, "", kFlash8},
        {"swapDepths", &Image_swapDepths, 1, 1, "image", kFlash8},
    };
    static const MethodRow runRows[] = {
        {"dirty", &Image_dirty, 0, 0, "", -1},
        {"reset", &Image_reset, 0, 0, "", -1},
        {"restart", &Image_restart, 0, 0, "", -1},
    };
    // The tables go in one after another around the container and timeline methods, with
    // renderFrame after them all; a new row belongs in the table whose place in that sequence it
    // needs.
    RegisterMethodTable(prototype, rows);
    RegisterImageContainerMethods(prototype);
    RegisterMethodTable(prototype, runRows);
    RegisterImageTimelineMethods(prototype);
    static const MethodRow lastRows[] = {
        {"renderFrame", &Image_renderFrame, 0, 0, "", -1},
    };
    RegisterMethodTable(prototype, lastRows);
}
