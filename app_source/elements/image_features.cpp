// The element's helpers of features, default scripts, clones, drag limits and poll objects.

#include "elements/image.h"

#include <cmath>
#include <cstring>

#include "object/cycle_collector.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "values/rectangle_value.h"

namespace {

// Builds and queries the optional parts attached to an element. Features live in an array property
// that is created on demand, and the drag, clone and event methods search it for a feature and
// read that feature's properties. TickFeatures passes matching enabled features to one hook shared
// by all elements, so nothing is ticked until SetFeatureTickHook has installed it. Poll objects
// and spare clones are kept apart, in the element's extra data.
FeatureTickHook g_featureTick = nullptr;

// Takes no reference on the script; the caller holds it while storing it.
CActionScript* NewNamedScript(const char* name) {
    CActionScript* script = new CActionScript(1);
    script->SetName(name, 0);
    return script;
}

}  // namespace

// Does nothing when the property is missing or already has a value, so an existing list is never
// replaced.
void CImage::CreateFeatures() {
    int32_t i = PropertyIndexOf(kImageFeatures);
    if (i < 0 || !PropertyValue(i)->IsNullOrUndefined())
        return;
    CArray* features = new CArray(true);
    // Holds the new list during the assignment; the matching release afterwards drops only this
    // temporary hold.
    AddReference(features);
    SetPropertyIndex(i, features, kSetQuiet, nullptr);
    ReleaseReference(features);
}

// The argument is a bit mask: 1 asks for the starting script, 2 for the polling script and 3 for
// both. A script already in place is kept.
void CImage::CreateDefaultScripts(uint8_t which) {
    struct DefaultScript {
        uint8_t bit;
        int32_t property;
        const char* name;
    };
    static constexpr DefaultScript kScripts[] = {{1, kImageStartingScript, "When movie starts"},
                                                 {2, kImagePollingScript, "On every frame"}};
    for (const DefaultScript& d : kScripts) {
        if (!(which & d.bit))
            continue;
        int32_t i = PropertyIndexOf(d.property);
        if (i < 0 || !PropertyValue(i)->IsNullOrUndefined())
            continue;
        CActionScript* script = NewNamedScript(d.name);
        AddReference(script);
        SetPropertyIndex(i, script, 0, nullptr);
        ReleaseReference(script);
    }
}

void CImage::CompleteLoadedDefaults() {
    CArray::CompleteLoadedDefaults();
    // The flags are copied and cleared before anything is created, so a repeated or nested call
    // finds no work left.
    uint8_t pending = defaultScriptsPending;
    defaultScriptsPending = 0;
    if (pending & kFeaturesPending)
        CreateFeatures();
    // Masks off the other flags, leaving just the two bits CreateDefaultScripts understands.
    if (pending & 3)
        CreateDefaultScripts(pending & 3);
}

// Assigns fresh arrays unconditionally, replacing what the two properties held;
// GetOrCreateBuildArray is the variant that keeps an existing build array.
void CImage::CreateScenesAndBuild() {
    CArray* scenes = new CArray(true);
    scenes->SetName("Scenes", 0);
    SetPropertyUnit("scenes", scenes, 3, nullptr);
    CArray* build = new CArray(true);
    build->SetName("Build", 0);
    SetPropertyUnit("build_array", build, 3, nullptr);
}

CArray* CImage::GetOrCreateBuildArray() {
    CUnit* held = PropertyUnit(kImageBuildArray);
    // A value that is not an array counts as absent and is replaced below.
    if (held->IsArray())
        return static_cast<CArray*>(held);
    CArray* build = new CArray(true);
    build->SetName("Build", 0);
    SetPropertyUnit("build_array", build, 3, nullptr);
    return build;
}

// Returns the first match in list order, enabled or not, so callers that care must test enabled
// themselves. It matches through IsA, whereas TickFeatures and GetEventActions compare the type id
// exactly.
CObject* CImage::FindFeature(int32_t typeId) const {
    CArray* features = GetFeatures();
    if (features == nullptr)
        return nullptr;
    for (int32_t i = 0; i < features->Count(); ++i) {
        CUnit* item = features->ItemAt(i);
        if (item != nullptr && item->IsObject() && item->IsA(typeId))
            return static_cast<CObject*>(item);
    }
    return nullptr;
}

// A later call replaces the earlier hook for every element, and null switches ticking off.
void SetFeatureTickHook(FeatureTickHook hook) { g_featureTick = hook; }

bool CImage::TickFeatures(int32_t typeId, CScriptContext* ctx) {
    CArray* features = GetFeatures();
    if (features == nullptr || g_featureTick == nullptr)
        return false;
    // The element and its list stay while the features run (their actions may remove either).
    CUnitHold holdElement(this);
    CUnitHold holdFeatures(features);
    bool called = false;
    // Count is read again on each pass because a feature's actions may change the list during the
    // loop.
    for (int32_t i = 0; i < features->Count(); ++i) {
        CUnit* item = features->ItemAt(i);
        if (item == nullptr || !item->IsObject() || item->GetTypeId() != typeId || !static_cast<CObject*>(item)->enabled)
            continue;
        // Keeps the feature alive through its own tick, even if its actions take it out of the
        // list.
        CUnitHold holdFeature(item);
        g_featureTick(static_cast<CObject*>(item), this, ctx);
        called = true;
    }
    return called;
}

// Looks for a feature with this event name and returns its actions object; a typeId of 0 accepts
// any type. With create set, a missing feature is added and given the event name, so the next
// lookup finds it.
CObject* CImage::GetEventActions(int32_t typeId, const char* name, bool create) {
    if (name == nullptr)
        return nullptr;
    auto actionsOf = [](CObject* feature) -> CObject* {
        int32_t at = feature->FindProperty("actions");
        CUnit* actions = at >= 0 ? feature->PropertyValue(at) : nullptr;
        return actions != nullptr && actions->IsObject() ? static_cast<CObject*>(actions) : nullptr;
    };
    if (CArray* features = GetFeatures()) {
        for (int32_t i = 0; i < features->Count(); ++i) {
            CUnit* item = features->ItemAt(i);
            if (item == nullptr || !item->IsObject() || (typeId != 0 && item->GetTypeId() != typeId))
                continue;
            CObject* feature = static_cast<CObject*>(item);
            if (!feature->HasProperty("event") || std::strcmp(feature->GetTextProperty("event"), name) != 0)
                continue;
            // The first match settles the result: a disabled feature yields null, and no second
            // one is created even when create is set.
            return feature->enabled ? actionsOf(feature) : nullptr;
        }
    }
    if (!create)
        return nullptr;
    // AddFeature works from a class name, so a type id without one cannot be created.
    const char* className = TypeNameFromId(typeId);
    if (className == nullptr || className[0] == 0)
        return nullptr;
    CObject* feature = AddFeature(className);
    if (feature == nullptr || !feature->HasProperty("event"))
        return nullptr;
    feature->SetProperty("event", NewStringUnit(name), 0, nullptr);
    return actionsOf(feature);
}

// Reuses a feature that is already there and switches it back on if it was disabled, so repeated
// calls do not add a second one.
void CImage::EnsureDragFeature() {
    CObject* feature = FindFeature(kTypeFeatureDragDrop);
    if (feature == nullptr)
        feature = AddFeature("FeatureDragDrop");
    if (feature != nullptr)
        feature->enabled = 1;
}

// Returns 0 for no cloning, 2 for "position", 3 for "properties" and 1 for any other or absent
// mode. The feature's enabled flag is not consulted.
int32_t CImage::GetCloneMode() {
    if (!IsSprite())
        return 0;
    CObject* feature = FindFeature(kTypeFeatureClones);
    if (feature == nullptr)
        return 0;
    const char* mode = feature->HasProperty("mode") ? feature->GetTextProperty("mode") : "";
    if (std::strcmp(mode, "position") == 0)
        return 2;
    if (std::strcmp(mode, "properties") == 0)
        return 3;
    return 1;
}

// Appends six names, or ten when the element has physics; entries already in the list stay.
void CImage::ListPhysicsProperties(CArray* list) {
    static const char* const kAlways[] = {"x", "y", "scaleX", "scaleY", "rotation", "alpha"};
    static const char* const kPhysics[] = {"velocity_x", "velocity_y", "acceleration_x", "acceleration_y"};
    for (const char* name : kAlways)
        list->AddUnit(NewStringUnit(name), -1, 0);
    if (HasPhysics())
        for (const char* name : kPhysics)
            list->AddUnit(NewStringUnit(name), -1, 0);
}

// Empties the feature list but leaves the array itself in its property.
void CImage::StripBehaviours() {
    SetEnablePhysics(false);
    if (CArray* features = GetFeatures())
        features->ClearArray(0);
}

// Reports the stored rectangle whether or not limits are switched on, so callers must also ask
// GetUseDragLimits. When it returns false, out is untouched.
bool CImage::GetDragLimits(CRect& out) {
    CObject* feature = FindFeature(kTypeFeatureDragDrop);
    if (feature == nullptr)
        return false;
    int32_t i = feature->FindProperty("drag_limits");
    if (i < 0)
        return false;
    CUnit* limits = feature->PropertyValue(i);
    if (limits->GetTypeId() != kTypeRectangle)
        return false;
    const CRectF& r = static_cast<CRectangle*>(limits)->bounds;
    // Rounds outwards so the whole-number box contains the stored one: left 10.4 becomes 10 and
    // right 99.2 becomes 100.
    out.left = SaturateToInt32(std::floor(r.left));
    out.top = SaturateToInt32(std::floor(r.top));
    out.right = SaturateToInt32(std::ceil(r.right));
    out.bottom = SaturateToInt32(std::ceil(r.bottom));
    return true;
}

bool CImage::GetUseDragLimits() {
    CObject* feature = FindFeature(kTypeFeatureDragDrop);
    return feature != nullptr && feature->HasProperty("use_limits") && feature->GetBooleanProperty("use_limits");
}

// Stores the rectangle and switches its use on together. Without a drag feature the call is
// ignored; EnsureDragFeature is what adds one.
void CImage::SetDragLimits(double left, double top, double right, double bottom) {
    CObject* feature = FindFeature(kTypeFeatureDragDrop);
    if (feature == nullptr)
        return;
    // A typed truth value takes the value over without holding the unit.
    CUnit* on = NewBooleanUnit(true);
    feature->SetProperty("use_limits", on, 0, nullptr);
    RecycleIfFree(on);
    CRectangle* limits = NewRectangleUnitFromFloatRect(static_cast<float>(left), static_cast<float>(top),
                                                       static_cast<float>(right), static_cast<float>(bottom));
    feature->SetProperty("drag_limits", limits, 0, nullptr);
}

// Having the feature is not enough: it must be enabled and the element must be a sprite.
bool CImage::IsDraggable() {
    if (!IsSprite())
        return false;
    CObject* feature = FindFeature(kTypeFeatureDragDrop);
    return feature != nullptr && feature->enabled != 0;
}

void CImage::AddPollObject(CUnit* unit) {
    if (unit == nullptr)
        return;
    CImageExtra& extra = Extra();
    // The collection is created with the first object, and the element takes its own reference on
    // it.
    if (extra.pollObjects == nullptr) {
        extra.pollObjects = new CCollectionUnit();
        AddReference(extra.pollObjects);
    }
    extra.pollObjects->Push(unit);
}

void CImage::RemovePollObject(CUnit* unit) {
    // Uses ExtraIfAny so that removing from an element without extra data does not allocate any.
    CImageExtra* extra = ExtraIfAny();
    if (extra == nullptr || extra->pollObjects == nullptr)
        return;
    extra->pollObjects->RemoveAll(unit);
}

// Offers this element to its source's spare list, then does the same for images held in saved
// properties and for child images. An element without a source is not pooled itself, but what it
// contains is still visited.
void CImage::ReturnToClonePool() {
    if (CImage* source = CloneSource()) {
        CVector& spare = source->Extra().spareClones;
        // Guards against listing an element twice, which would let TakeSpareClone hand it out to
        // two users.
        if (spare.FindPointer(this) < 0)
            spare.PushPointer(this);
    }
    // The list has to be built before SavedPropertyCount and SavedPropertyAt are used below.
    BuildSavedPropertyList(false);
    for (int32_t i = 0; i < SavedPropertyCount(); ++i) {
        CImage* held = AsImage(StoredPropertyValue(SavedPropertyAt(i)));
        if (held != nullptr)
            held->ReturnToClonePool();
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (CImage* child = AsImage(ItemAt(i)))
            child->ReturnToClonePool();
}

CImage* CImage::TakeSpareClone() {
    CImageExtra* extra = ExtraIfAny();
    if (extra == nullptr || extra->spareClones.Count() == 0)
        return nullptr;
    // Takes the most recently returned clone, such as index 2 of three, and removes it from the
    // list before handing it out.
    int32_t last = extra->spareClones.Count() - 1;
    CImage* clone = static_cast<CImage*>(extra->spareClones.GetPointer(last));
    extra->spareClones.RemovePointer(last);
    return clone;
}
