/*
 * Fills the frames of an element's build array with scripts, start records, key states and removal
 * records by walking the object tree through saved properties and container items. A coarse class
 * from the type chain decides whether an object is placed as a sprite, carries a timeline or stops
 * a walk because its children are handled in its own frames. For an element with a timeline, the
 * export adds its scripts, records the children's start placement, then records the scenes, and in
 * mode 2 goes on into the children. The last function hands these passes to the timeline and
 * behaviour code through two tables.
 */
#include "codegen/timeline_passes.h"

#include <algorithm>

#include "codegen/frame_code_hooks.h"
#include "core/code_string.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/object.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "values/value_units.h"
#include "timeline/behaviour_passes.h"
#include "timeline/delay.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"

namespace {

// Type ids the class tests look for in an object's type chain.
constexpr int32_t kTypePage = 227;
constexpr int32_t kTypeProject = 240;
constexpr int32_t kTypePathElement = 244;
constexpr int32_t kTypeModel = 265;
constexpr int32_t kTypeButton = 300;
constexpr int32_t kTypeBackground = 330;
constexpr int32_t kTypeLayer = 331;
constexpr int32_t kTypeMaskElement = 335;
constexpr int32_t kTypeTextElement = 336;
constexpr int32_t kTypeSlideShow = 337;
constexpr int32_t kTypeScrollElement = 343;
constexpr int32_t kTypeComboBox = 345;
constexpr int32_t kTypeFlashElement = 350;
constexpr int32_t kTypeTextField = 372;
constexpr int32_t kTypeCollisionLines = 382;
constexpr int32_t kTypeVideo = 1016;

// Property flag of an object that the start records leave out.
constexpr uint32_t kPropNoStartRecord = 0x800;

// Script selectors of the event-script registry.
constexpr uint32_t kEventMembers = 0x1;
// In modes 2 and 4 the scripts of these selectors go into frame 0 of an element's timeline, while
// those of the frame code selector go into frame 1 in every mode.
constexpr uint32_t kEventConstructor = 0x2;
constexpr uint32_t kEventConstructor2 = 0x4;
constexpr uint32_t kEventConstructor3 = 0x20;
constexpr uint32_t kEventFrameCode = 0x100;

// The rows of the class table of the passes.
enum class PassClass {
    kPlain,       // plain objects, containers, events, frames, sounds, input elements, collision lines, paths
    kImage,       // images, layers, text elements, cameras, loaders, the display-object classes
    kPaint,       // vector paintings, SVG and metafile images
    kBitmap,      // the bitmap classes
    kPage,        // the page class
    kBackground,  // backgrounds
    kControl,     // buttons, combo boxes, loaded movies, scroll elements, text fields, edit boxes, HTML elements
    kDocument,    // movies, projects, frame sequences, menus, explosions, masks, videos, slide shows
    kModel,       // 3D models
};

// The first match wins, so the order of the tests is part of the result: an object whose type
// chain holds both kTypeSlideShow and kTypeButton is a kDocument, not a kControl. Null and objects
// that are no image give kPlain, which lets the class tests below return false for null without
// touching the object.
PassClass ClassOf(CObject* o) {
    if (o == nullptr || !o->IsImage()) return PassClass::kPlain;
    if (o->IsA(kTypeModel)) return PassClass::kModel;
    for (int32_t id : {kTypeProject, kTypeMaskElement, kTypeSlideShow, kTypeVideo})
        if (o->IsA(id)) return PassClass::kDocument;
    for (int32_t id : {kTypeButton, kTypeComboBox, kTypeFlashElement, kTypeScrollElement, kTypeTextField,
                       kTypeEditBox, kTypeHTMLElement})
        if (o->IsA(id)) return PassClass::kControl;
    if (o->IsA(kTypeBackground)) return PassClass::kBackground;
    if (o->IsA(kTypePage)) return PassClass::kPage;
    if (o->IsA(kTypeLayer) || o->IsA(kTypeTextElement)) return PassClass::kImage;
    // Path elements and collision lines get this far because they are images, yet they count as
    // plain: the tests below then give them no sprite and no timeline, whatever their IsSprite
    // says.
    if (o->IsA(kTypePathElement) || o->IsA(kTypeCollisionLines)) return PassClass::kPlain;
    if (o->IsA(kTypePaint)) return PassClass::kPaint;
    if (o->IsA(kTypeBitmap)) return PassClass::kBitmap;
    return PassClass::kImage;
}

// Calls f(child, property flags) for every object held by a saved property, in property order.
template <class F>
void ForEachPropertyObject(CObject* object, F f) {
    // The mask picks the properties that count as saved; a property that shares no bit with it is
    // passed over before its value is fetched. The flags go on to f because the start records
    // leave out some children by them.
    const uint32_t mask = object->SavedPropertyMask(false);
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        uint32_t flags = object->PropertyFlags(i);
        if (!(flags & mask)) continue;
        CUnit* value = object->VisitedPropertyValue(i);
        if (value != nullptr && value->IsObject() && IsExportingObject(static_cast<CObject*>(value)))
            f(static_cast<CObject*>(value), flags);
    }
}

// Calls f(item) for every exporting item of a container, in order.
template <class F>
void ForEachExportingItem(CObject* object, F f) {
    // Anything but a container is passed over without a call, so callers can run the property walk
    // and the item walk one after the other on any object.
    if (!object->IsArray()) return;
    CArray* array = static_cast<CArray*>(object);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject() && IsExportingObject(static_cast<CObject*>(item)))
            f(static_cast<CObject*>(item));
    }
}

// The element's frame offset ("frame_delay").
int32_t FrameOffset(CObject* object) {
    // Objects that are no container have offset 0, so the passes can add it to the frame number
    // without a test of their own.
    return object->IsArray() ? static_cast<CArray*>(object)->GetFrameDelay() : 0;
}

// An index below 0 or from kMaxTimelineFrames on gives null, as does a null array. Callers test
// the result, so a state shifted past the limit by a frame offset is dropped instead of written.
CFrame* FrameAt(CArray* frames, int32_t index) {
    if (frames == nullptr || index < 0 || index >= kMaxTimelineFrames) return nullptr;
    return AsFrame(frames->GetFrame(index));
}

// True for Flash 8 (4) and for the two Flash 9 bits (0x20 and 0x80); mode 2 alone is no Flash
// target.
bool IsFlashTarget(uint32_t exportMode) { return (exportMode & (4 | 0x20 | 0x80)) != 0; }

// Appends a script made from the text, with the element as its owner, to the frame's scripts.
bool AddFrameScript(CArray* timeline, int32_t index, CObject* element, const CCodeString& code) {
    // Empty code adds no script, so an element without scripts for a selector leaves the frame as
    // it was. The frame is looked up before the script is created, so a bad index leaves no unit
    // behind to be released.
    if (code.length == 0) return false;
    CFrame* frame = FrameAt(timeline, index);
    if (frame == nullptr) return false;
    CUnit* unit = CreateObjectByName("ActionScript", nullptr);
    if (unit == nullptr || !unit->IsActionScript()) {
        // A unit that turns out not to be a script was still created here and is owned by no
        // frame, so it is given back before leaving.
        if (unit != nullptr) RecycleUnit(unit);
        return false;
    }
    CActionScript* script = static_cast<CActionScript*>(unit);
    script->InitFromText(code.data, element);
    frame->AddScript(script);
    return true;
}

// Collects the element's event scripts for one selector as text and turns them into a single
// script of the frame. The mode is set on the code string before the hook writes into it, so the
// writer finds it there.
bool AddSelectedScripts(CObject* element, CArray* timeline, int32_t index, uint32_t selector, uint32_t exportMode) {
    CCodeString code;
    code.exportMode = static_cast<int32_t>(exportMode);
    EventScriptHooks().writeEventScripts(element, code, selector);
    return AddFrameScript(timeline, index, element, code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Class tests

bool IsExportingObject(CObject* object) { return object != nullptr && object->IsObject(); }

// Decides where a start record goes: the first frame for a sprite, the start frame for the rest.
// Models count as sprites here although they have no timeline, and only the classes left to the
// default ask the object itself.
bool IsTimelineSprite(CObject* object) {
    switch (ClassOf(object)) {
        case PassClass::kPlain: return false;
        case PassClass::kBackground:
        case PassClass::kControl:
        case PassClass::kDocument:
        case PassClass::kModel: return true;
        default: return object->IsSprite();
    }
}

// Tells whether scenes and children's placement are recorded in the object's build array. It
// differs from HasOwnTimeline for backgrounds, which are true here and false there, and for pages,
// which are true here only as sprites.
bool HasTimeline(CObject* object) {
    switch (ClassOf(object)) {
        case PassClass::kPlain:
        case PassClass::kModel: return false;
        case PassClass::kBackground:
        case PassClass::kControl:
        case PassClass::kDocument: return true;
        default: return object->IsSprite();
    }
}

// Tells where the walks that record or remove children stop. A background answers false, so the
// walk of the frames around it goes on into its children, and a bitmap answers true only when its
// type is exactly kTypeBitmap, not one derived from it.
bool HasOwnTimeline(CObject* object) {
    switch (ClassOf(object)) {
        case PassClass::kPlain:
        case PassClass::kModel:
        case PassClass::kBackground: return false;
        case PassClass::kControl:
        case PassClass::kDocument:
        case PassClass::kPage: return true;
        case PassClass::kBitmap: return object->GetTypeId() == kTypeBitmap;
        default: return object->IsSprite();
    }
}

// Says whether a key state of the object is passed on to its children. Images, bitmaps and pages
// pass it on only while they are no sprites; plain objects, and with them plain containers, answer
// false.
bool RecordsChildrenState(CObject* object) {
    switch (ClassOf(object)) {
        case PassClass::kModel: return true;
        case PassClass::kImage:
        case PassClass::kBitmap:
        case PassClass::kPage: return !object->IsSprite();
        default: return false;
    }
}

bool IsTextElementClass(CObject* object) {
    return object != nullptr && object->IsObject() && (object->IsA(kTypePage) || object->IsA(kTypeTextField));
}

// ---------------------------------------------------------------------------------------------
// Element scripts

bool AddElementScriptsToFrame(CObject* element, CArray* timeline, uint32_t exportMode) {
    // Mode 4 fills frame 0 in the order 0x2, 0x1, 0x4, 0x20 and frame 1 with 0x100; mode 2 leaves
    // out 0x1 and 0x20; a Flash 9 mode without these bits adds just the frame code. The scripts
    // are added in the order of the calls, and since |= does not short-circuit, each selector is
    // written even after an earlier one has added something.
    if (element == nullptr || timeline == nullptr) return false;
    bool added = false;
    if (exportMode & 6) {
        added |= AddSelectedScripts(element, timeline, 0, kEventConstructor, exportMode);
        if (exportMode & 4) added |= AddSelectedScripts(element, timeline, 0, kEventMembers, exportMode);
        added |= AddSelectedScripts(element, timeline, 0, kEventConstructor2, exportMode);
    }
    if (exportMode & 4) added |= AddSelectedScripts(element, timeline, 0, kEventConstructor3, exportMode);
    added |= AddSelectedScripts(element, timeline, 1, kEventFrameCode, exportMode);
    return added;
}

bool AddChildrenScriptsToFrames(CObject* element) {
    CImage* image = AsImage(element);
    // The scripts are those of the element itself, written with mode 2 whatever mode the caller
    // exports in. Elements that are no sprites are left alone.
    if (image != nullptr && IsTimelineSprite(element)) AddElementScriptsToFrame(element, image->GetOrCreateBuildArray(), 2);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Frame scripts

int32_t ExportElementFrameScripts(CObject* element, CObject* context, int32_t start, double frameRate,
                                  uint32_t exportMode) {
    // Works on the element's own build array. The result is a frame number: the largest one
    // reached by the element's scenes and, in mode 2, by its container items.
    CImage* image = AsImage(element);
    if (image == nullptr) return 0;
    CArray* build = image->GetOrCreateBuildArray();
    const bool menu = element->IsA(kTypeMenuElement);
    if (!element->IsA(kTypeMovie) && !menu && IsTimelineSprite(element) && (exportMode & 2))
        AddElementScriptsToFrame(element, build, exportMode);
    int32_t result = 0;
    if (HasTimeline(element) && build != nullptr) {
        CFrame* first = FrameAt(build, 0);
        CFrame* at = FrameAt(build, start);
        // Child sprites get their start record in frame 0 and other children in the start frame.
        // When start is 0 both are the same frame.
        if (first != nullptr && at != nullptr) RecordChildrenStartPlacement(element, first, at, true, false, exportMode);
        // Without a context, or when the element is the context, all its scenes are recorded and
        // the context is cleared, so the children below record their full timelines too. With
        // another context, only that object is recorded, and only in the movie it belongs to.
        if (context == nullptr || context == element) {
            result = RecordTimelineState(element, build, start, frameRate, exportMode);
            context = nullptr;
        } else if (context->GetMovie() == element) {
            result = RecordFrameStateAt(context, build, start, frameRate, exportMode);
        }
        build->currentIndex = 0;
    }
    if (exportMode & 2) {
        int32_t children = 0;
        // Children held by properties are exported for their scripts and states, but their frame
        // numbers do not count towards the result; those of the container items below do. Nested
        // timelines start at 0 again, whatever the start of this one.
        ForEachPropertyObject(element, [&](CObject* child, uint32_t) {
            ExportTimelineFrameScripts(child, context, 0, frameRate, exportMode);
        });
        ForEachExportingItem(element, [&](CObject* child) {
            children = std::max(children, ExportTimelineFrameScripts(child, context, 0, frameRate, exportMode));
        });
        result = std::max(result, children);
    }
    return result;
}

int32_t ExportTimelineFrameScripts(CObject* object, CObject* context, int32_t start, double frameRate,
                                   uint32_t exportMode) {
    // Sorts objects by who builds their timeline: movies and frame animations do it themselves, a
    // plain bitmap gets nothing but its scripts, and other images go through
    // ExportElementFrameScripts. Models, pages and text fields are left out with result 0. An
    // object that is no image just passes the walk on to what it holds.
    if (!IsExportingObject(object)) return 0;
    if (object->IsImage()) {
        if (ClassOf(object) == PassClass::kModel || IsTextElementClass(object)) return 0;
        if (CMovie* movie = AsMovie(object)) return movie->MakeTimelineCode(start, frameRate, exportMode);
        if (CAnimateFrames* animation = AsAnimateFrames(object)) {
            animation->BuildTimeline(context, frameRate, exportMode);
            return 0;
        }
        if (object->GetTypeId() == kTypeBitmap) {
            if (exportMode & 2) AddChildrenScriptsToFrames(object);
            return 0;
        }
        return ExportElementFrameScripts(object, context, start, frameRate, exportMode);
    }
    int32_t result = 0;
    ForEachPropertyObject(object, [&](CObject* child, uint32_t) {
        int32_t n = ExportTimelineFrameScripts(child, context, 0, frameRate, exportMode);
        // For a container only its items decide the result; for other objects the properties do,
        // as they have no items.
        if (!object->IsArray()) result = std::max(result, n);
    });
    ForEachExportingItem(object, [&](CObject* child) {
        result = std::max(result, ExportTimelineFrameScripts(child, context, 0, frameRate, exportMode));
    });
    return result;
}

// ---------------------------------------------------------------------------------------------
// Start records

void RecordChildrenStartPlacement(CObject* object, CFrame* a, CFrame* b, bool show, bool force,
                                  uint32_t exportMode) {
    // A property flagged kPropNoStartRecord is skipped with everything below it, as the walk never
    // enters its object.
    ForEachPropertyObject(object, [&](CObject* child, uint32_t flags) {
        if (!(flags & kPropNoStartRecord)) RecordStartPlacement(child, a, b, show, force, exportMode);
    });
    ForEachExportingItem(object, [&](CObject* child) { RecordStartPlacement(child, a, b, show, force, exportMode); });
}

void RecordStartPlacement(CObject* object, CFrame* a, CFrame* b, bool show, bool force, uint32_t exportMode) {
    if (!IsExportingObject(object)) return;
    CImage* image = AsImage(object);
    if (image == nullptr) {
        // An object that is no image has no record of its own, so its children take over the show
        // and force values it was given.
        RecordChildrenStartPlacement(object, a, b, show, force, exportMode);
        return;
    }
    const bool startShow = object->GetStartShowFlag();
    // With force the parent's state replaces the object's own start flag; without it both must be
    // true. An object with flag false under a shown parent is thus hidden when force is false and
    // shown when it is true.
    const bool shown = force ? show : show && startShow;
    // Reached by an object that would start visible but is hidden from above, that is, when show
    // is false. The line added to its constructor code hides it by script as well as by the
    // record's flag.
    if (startShow && !shown)
        EventScriptHooks().addEventScript(object, object->GetProject(nullptr), nullptr, kEventConstructor, exportMode,
                                          "visible = false;\n", nullptr, 0);
    CFrame* frame = IsTimelineSprite(object) ? a : b;
    if (frame != nullptr) {
        CPlaceUnit* record = frame->GetElementChange(object);
        if (record != nullptr) {
            // In the Flash 9 modes the centre of pages and text fields is reset first, because the
            // next lines store the image's state in the record.
            if ((exportMode & 0xa0) && IsTextElementClass(object)) image->ResetCenter();
            record->AddFlags(shown ? kRecordShow : kRecordHide);
            StoreInPlaceUnit(image, record, true, true, IsFlashTarget(exportMode) ? 1 : 0, exportMode);
        }
    }
    if (!HasOwnTimeline(object)) {
        // Below a menu or a layer each child's own start flag still counts; below other images the
        // children simply follow the state found here. An object with its own timeline ends the
        // walk, since its children's records belong in its own frames.
        const bool childForce = !object->IsA(kTypeMenuElement) && !object->IsA(kTypeLayer);
        RecordChildrenStartPlacement(object, a, b, shown, childForce, exportMode);
    }
}

// ---------------------------------------------------------------------------------------------
// Frame states

int32_t RecordFrameStateAt(CObject* object, CArray* frames, int32_t start, double frameRate, uint32_t exportMode) {
    // Returns the frame at which the object's action ends, which the caller uses as the start of
    // the next one. Movies and objects that are not exported take no time and return start.
    if (!IsExportingObject(object)) return start;
    if (AsMovie(object) != nullptr) return start;
    if (RecordsOwnFrameState(object)) return RecordBehaviourFrameState(object, frames, start, frameRate, exportMode);
    if (object->IsDelay()) {
        if (CDelay* delay = dynamic_cast<CDelay*>(object)) return delay->RecordFrameStateAt(frames, start, frameRate, exportMode);
    }
    // The children run one after another: if start is 10 and the first child returns 15, the
    // second begins at 15. Disabled container items are skipped and take no frames, while children
    // held by properties are not tested for it.
    int32_t frame = start;
    ForEachPropertyObject(object, [&](CObject* child, uint32_t) {
        frame = RecordFrameStateAt(child, frames, frame, frameRate, exportMode);
    });
    ForEachExportingItem(object, [&](CObject* child) {
        if (child->enabled) frame = RecordFrameStateAt(child, frames, frame, frameRate, exportMode);
    });
    return frame;
}

int32_t RecordTimelineState(CObject* element, CArray* frames, int32_t start, double frameRate, uint32_t exportMode) {
    // Records the element's enabled scenes, naming and labelling the frame each begins in. The
    // result is the latest end of all scenes, not the end of the last one; an element without a
    // scene list gives 0.
    CImage* image = AsImage(element);
    CUnit* scenes = image != nullptr ? image->GetScenes() : nullptr;
    if (scenes == nullptr || !scenes->IsArray() || frames == nullptr) return 0;
    CArray* list = static_cast<CArray*>(static_cast<CObject*>(scenes));
    int32_t result = 0;
    int32_t g = start;
    for (int32_t i = 0; i < list->Count(); ++i) {
        CUnit* item = list->ItemAt(i);
        if (item == nullptr || !item->IsObject()) continue;
        CObject* scene = static_cast<CObject*>(item);
        if (!IsExportingObject(scene) || !scene->enabled) continue;
        if (CFrame* frame = FrameAt(frames, g)) {
            frame->SetName(scene->GetName(), 0);
            frame->AddEffect(NewLabelUnit(scene->GetName()));
        }
        result = std::max(result, RecordFrameStateAt(scene, frames, g, frameRate, exportMode));
        // Only a scene with the delay flag moves the start of those after it, to the end of the
        // frames made so far. If the array then holds 40 frames, the next scene begins in frame
        // 40; without the flag it begins in the same frame as this one.
        if (scene->GetDelayFlag()) g = frames->Count();
    }
    return result;
}

void RecordChildrenFrameState(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags, int32_t accumulate,
                              bool storePosition, bool storeAlpha, uint32_t exportMode) {
    // Both tests must let the walk through: children with frames of their own, or of a class that
    // does not pass its state on, keep the state they have.
    if (HasOwnTimeline(object) || !RecordsChildrenState(object)) return;
    auto visit = [&](CObject* child) {
        RecordFrameState(child, frames, frame, keyFlags, accumulate, storePosition, storeAlpha, exportMode);
    };
    ForEachPropertyObject(object, [&](CObject* child, uint32_t) { visit(child); });
    ForEachExportingItem(object, visit);
}

void RecordFrameState(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags, int32_t accumulate,
                      bool storePosition, bool storeAlpha, uint32_t exportMode) {
    if (!IsExportingObject(object)) return;
    CImage* image = AsImage(object);
    if (image != nullptr) {
        // The offset shifts this object's record alone, as the children below get the unshifted
        // frame and add their own offset. At frame 12, a parent with offset 3 is recorded in frame
        // 15 and its child with offset 2 in frame 14, not 17.
        if (CFrame* at = FrameAt(frames, frame + FrameOffset(object))) {
            CPlaceUnit* record = at->GetElementChange(object);
            if (record != nullptr) {
                record->AddFlags(keyFlags);
                StoreInPlaceUnit(image, record, storePosition, storeAlpha, accumulate, exportMode);
            }
        }
    }
    if (image != nullptr || object->IsArray()) {
        RecordChildrenFrameState(object, frames, frame, keyFlags, accumulate, storePosition, storeAlpha, exportMode);
    } else if (!HasOwnTimeline(object)) {
        // A plain object without items passes the state straight to what its properties hold,
        // without the class test that RecordChildrenFrameState makes.
        ForEachPropertyObject(object, [&](CObject* child, uint32_t) {
            RecordFrameState(child, frames, frame, keyFlags, accumulate, storePosition, storeAlpha, exportMode);
        });
    }
}

// Climbs to the nearest container with a timeline, whose frames these are, and flags the records
// on the way back down, so the outermost parent comes before the ones inside it. No position or
// alpha is stored for the parents.
void PlaceParentsInFrame(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags) {
    CArray* parent = object != nullptr ? object->GetContainer() : nullptr;
    if (parent == nullptr || HasTimeline(parent)) return;
    PlaceParentsInFrame(parent, frames, frame, keyFlags);
    if (CFrame* at = FrameAt(frames, frame + FrameOffset(parent)))
        if (CPlaceUnit* record = at->GetElementChange(parent)) record->AddFlags(keyFlags);
}

// ---------------------------------------------------------------------------------------------
// Removal records

void RemoveChildrenFromFrame(CObject* object, CArray* frames, int32_t frame) {
    // An object with its own timeline takes its children's records into its own frames, so there
    // is nothing of theirs to remove from these.
    if (HasOwnTimeline(object)) return;
    ForEachPropertyObject(object, [&](CObject* child, uint32_t) { RemoveFromFrame(child, frames, frame); });
    ForEachExportingItem(object, [&](CObject* child) { RemoveFromFrame(child, frames, frame); });
}

void RemoveFromFrame(CObject* object, CArray* frames, int32_t frame) {
    // The removal of an image is added before those of its children, each in the frame shifted by
    // its own offset. Objects that are no image get no removal unit, but their children are still
    // visited.
    if (!IsExportingObject(object)) return;
    if (AsImage(object) != nullptr) {
        if (CFrame* at = FrameAt(frames, frame + FrameOffset(object))) {
            CRemoveUnit* remove = NewRemoveUnit();
            at->AddEffect(remove);
            remove->SetElement(object);
            remove->SetTarget(object, 2);
        }
    }
    RemoveChildrenFromFrame(object, frames, frame);
}

// ---------------------------------------------------------------------------------------------
// Frame code test

bool NeedsFrameCode(CObject* object, bool childrenOnly) {
    if (!IsExportingObject(object)) return false;
    // With childrenOnly the object's own timeline does not end the search; the installed pass
    // needs this because it asks about the very element whose timeline is being built. Further
    // down, an object with its own timeline answers for itself and is not searched.
    if (!childrenOnly && HasOwnTimeline(object)) return false;
    auto needs = [](CObject* child) {
        // A child sprite is enough unless it is a page or a text field; any other child is
        // searched in turn. Once one is found, the remaining children are still walked but no
        // longer tested.
        return (IsTimelineSprite(child) && !IsTextElementClass(child)) || NeedsFrameCode(child, false);
    };
    bool found = false;
    // Containers are judged by their items alone and other objects by their properties, unlike the
    // recording walks, which go through both.
    if (object->IsArray()) {
        ForEachExportingItem(object, [&](CObject* child) { found = found || needs(child); });
    } else {
        ForEachPropertyObject(object, [&](CObject* child, uint32_t) { found = found || needs(child); });
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Installation

void InstallTimelinePasses() {
    // Both tables start zeroed, so an entry not set here stays empty. They must be installed
    // before the timeline and behaviour code calls a pass through them.
    CTimelinePasses passes{};
    passes.addElementScriptsToFrame = [](CObject* element, CArray* frames, uint32_t exportMode) {
        return AddElementScriptsToFrame(element, frames, exportMode) ? 1 : 0;
    };
    passes.needsInitFrame = [](CObject* element, uint32_t) { return NeedsFrameCode(element, true); };
    // The null context makes the element and its children record all their scenes. The frames
    // argument is not used, because the export works on the element's own build array.
    passes.exportTimelineFrameScripts = [](CObject* element, CArray*, int32_t first, double frameRate,
                                           uint32_t exportMode) {
        return ExportElementFrameScripts(element, nullptr, first, frameRate, exportMode);
    };
    // Scenes are recorded from frame 0, and the end frame that RecordTimelineState returns is
    // dropped here.
    passes.recordTimelineState = [](CObject* document, CArray* frames, double frameRate, uint32_t exportMode) {
        RecordTimelineState(document, frames, 0, frameRate, exportMode);
    };
    passes.recordFrameState = [](CObject* object, CArray* frames, int32_t frame, double frameRate,
                                 uint32_t exportMode) {
        return RecordFrameStateAt(object, frames, frame, frameRate, exportMode);
    };
    SetTimelinePasses(passes);
    CBehaviourPasses behaviour{};
    behaviour.placeParentsInFrame = &PlaceParentsInFrame;
    behaviour.recordChildrenFrameState = &RecordChildrenFrameState;
    behaviour.removeChildrenFromFrame = &RemoveChildrenFromFrame;
    SetBehaviourPasses(behaviour);
}
