/*
 * Implements two kinds of project document that end up as a build array of frames: a movie made of
 * scenes, and an animation made of a plain list of frames. The movie runs the shared timeline
 * passes over its build array and closes it with a script chosen by its loop mode. The animation
 * walks its frame list and writes place records, remove records and scripts into the build array,
 * stretching each frame by its delay. Both also convert the layout of older files after loading,
 * before the base class does its own upgrade.
 */
#include "timeline/movie.h"

#include <cstdio>
#include <cstring>

#include "core/object_file.h"
#include "core/paths.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/document_types.h"
#include "object/frame_list.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "timeline/delay.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/timeline_passes.h"
#include "values/value_units.h"

namespace {

constexpr uint64_t kDocumentCaps =
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite | kCapBitmap | kCapProject;

const CUnitClass kMovieClass = {kTypeMovie, "Movie", nullptr, "bitmap", "project_movie", "Sprite", 0, 3,
                                kDocumentCaps, kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kAnimateFramesClass = {kTypeAnimateFrames, "AnimateFrames", nullptr, "animation",
                                        "project_animation", "Sprite", 0, 3, kDocumentCaps, kDefaultDisplayColor,
                                        nullptr, nullptr};

// A file's version is compared with these as a plain number. For four of them a file at exactly
// that number needs no conversion; kVersionFramesArray is tested with <=, so a file at that number
// is still converted.
constexpr uint32_t kVersionLoopMode = 20060506;
constexpr uint32_t kVersionScenes = 20021024;
constexpr uint32_t kVersionSceneElements = 20070115;
constexpr uint32_t kVersionBackground = 20070601;
constexpr uint32_t kVersionFramesArray = 20020629;

CArray* ArrayValue(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && unit->IsArray() ? static_cast<CArray*>(unit) : nullptr;
}

CArray* ArrayProperty(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i >= 0 ? ArrayValue(o->PropertyValue(i)) : nullptr;
}

CObject* NewObjectNamed(const char* className) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    if (unit == nullptr) return nullptr;
    if (!unit->IsObject()) {
        // A unit that is not an object goes back to the pool here, so callers get either an object
        // or null and have nothing else to give back.
        RecycleUnit(unit);
        return nullptr;
    }
    return static_cast<CObject*>(unit);
}

// Moves every item of one array to the end of another (the items keep their flag word 2).
void MoveItems(CArray* from, CArray* to) {
    // Taking from the front and adding at the end keeps the order. The two arrays must be
    // different ones, since with a single array the count would never reach zero.
    while (from->Count() > 0) {
        CUnit* item = from->ItemAt(0);
        // The extra reference keeps the item alive between leaving one array and entering the
        // other.
        AddReference(item);
        from->RemovePos(0, false, nullptr);
        to->AddUnit(item, -1, kItemParent);
        ReleaseReference(item);
    }
}

// Whether the file name ends in "." and the extension (any case).
bool HasExtension(const char* fileName, const char* extension) {
    // Only the last dot counts, so "a.b.GIF" has the extension "gif", and a name without a dot has
    // none.
    const char* dot = std::strrchr(fileName, '.');
    return dot != nullptr && CompareNoCase(dot + 1, extension) == 0;
}

}  // namespace

CMovie* AsMovie(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsA(kTypeMovie)) return nullptr;
    return dynamic_cast<CMovie*>(static_cast<CObject*>(unit));
}

CAnimateFrames* AsAnimateFrames(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsA(kTypeAnimateFrames)) return nullptr;
    return dynamic_cast<CAnimateFrames*>(static_cast<CObject*>(unit));
}

// ---------------------------------------------------------------------------------------------
// Movie

CMovie::CMovie(uint32_t flags) : CProject(flags) {
    AddType(kTypeMovie);
    AddClassName("Movie");
    // With flags 0 the object stays bare: no properties, scenes or build array are set up here.
    // Code that can meet such an object must cope with their absence, as GetLoopMode does.
    if (flags == 0) return;
    DeclareBoolean("init_frame", true, kPropTyped);
    DeclareText("loop_mode", "stop", kPropTyped);
    SetPropertyUnit("loading_movie", GetNullUnit(), kPropBackLink | kPropSaved | kPropChild, nullptr);
    DeclareText("loading_movie_mode", "content", kPropTyped);
    CreateScenesAndBuild();
    BuildSavedPropertyList(false);
}

const CUnitClass& CMovie::Class() const { return kMovieClass; }

CUnit* CMovie::Clone(uint32_t flags) {
    CMovie* copy = new CMovie(flags);
    CopyProjectTo(copy, flags);
    return copy;
}

bool CMovie::IsInitFrameOn() const { return GetBooleanProperty("init_frame"); }

const char* CMovie::GetLoopMode() const {
    const char* mode = GetTextProperty("loop_mode");
    // The result is never null, so it can go straight to strcmp. The empty string matches none of
    // the modes, and MakeTimelineCode then adds no closing frame.
    return mode != nullptr ? mode : "";
}

bool CMovie::IsWaitMode() const { return std::strcmp(GetLoopMode(), "wait") == 0; }

void CMovie::SetLoadedVersion(uint32_t version) {
    CProject::SetLoadedVersion(version);
    // The constructor's default is "stop", but a movie older than the loop_mode bound is given
    // "loop".
    if (version < kVersionLoopMode) SetPropertyUnit("loop_mode", NewStringUnit("loop"), kSetQuiet, nullptr);
}

CArray* CMovie::GetBuild() { return ArrayValue(GetBuildArray()); }

// The steps run from the oldest format to the newest, so a very old file passes through all of
// them in one call. The base upgrade comes last and sees the movie in its new layout.
void CMovie::UpgradeLoaded(CObjectFile& file) {
    uint32_t version = file.Version();
    CArray* scenes = ArrayValue(GetScenes());
    if (version < kVersionScenes) {
        OutputMessage("Old movie format cannot be loaded properly into this version");
        if (CArray* events = ArrayProperty(this, "events")) events->ClearArray(0);
        CArray* oldFrames = ArrayProperty(this, "frames");
        if (oldFrames != nullptr && scenes != nullptr) {
            // Each old frame becomes one SceneElement with the same name, holding the frame's
            // events followed by its actions.
            for (int32_t i = 0; i < oldFrames->Count(); ++i) {
                CUnit* item = oldFrames->ItemAt(i);
                if (!item->IsObject()) continue;
                CObject* old = static_cast<CObject*>(item);
                CObject* scene = NewObjectNamed("SceneElement");
                if (scene == nullptr || !scene->IsArray()) continue;
                CArray* sceneItems = static_cast<CArray*>(scene);
                sceneItems->SetName(old->GetName(), 0);
                if (CArray* events = ArrayProperty(old, "events"))
                    for (int32_t e = 0; e < events->Count(); ++e) sceneItems->AddUnit(events->ItemAt(e), -1, kItemParent);
                CArray* actions = ArrayProperty(old, "actions");
                if (actions != nullptr && actions->Count() > 0) {
                    // All actions of a frame go into a single ActionsObject behind the events; a
                    // frame without actions gets no holder.
                    CObject* holder = NewObjectNamed("ActionsObject");
                    if (holder != nullptr && holder->IsArray()) {
                        for (int32_t a = 0; a < actions->Count(); ++a)
                            static_cast<CArray*>(holder)->AddUnit(actions->ItemAt(a), -1, kItemParent);
                        sceneItems->AddUnit(holder, -1, kItemParent);
                    } else if (holder != nullptr) {
                        DestroyUnit(holder);
                    }
                }
                scenes->AddUnit(scene, -1, kItemParent);
            }
            // Emptied only after the loop, because the scenes are filled from units that still sit
            // in the old frames.
            oldFrames->ClearArray(0);
        }
        // The conversion alone must not leave the document marked as modified.
        modified = 0;
    }
    if (version < kVersionSceneElements && scenes != nullptr) {
        for (int32_t i = 0; i < scenes->Count(); ++i) {
            CUnit* item = scenes->ItemAt(i);
            // Scenes that already are SceneElements stay as they are, including those the step
            // above has just made.
            if (!item->IsObject() || !item->IsArray() || static_cast<CObject*>(item)->IsClassName("SceneElement"))
                continue;
            CArray* old = static_cast<CArray*>(item);
            CObject* scene = NewObjectNamed("SceneElement");
            if (scene == nullptr || !scene->IsArray()) continue;
            old->CopyPropertiesTo(scene, kCloneProperties | kCloneIdentity);
            for (int32_t c = 0; c < old->Count(); ++c) static_cast<CArray*>(scene)->AddUnit(old->ItemAt(c), -1, kItemParent);
            // Removing the old scene from the array could free it, so it is held until its
            // replacement is in place.
            AddReference(old);
            scenes->RemovePos(i, false, nullptr);
            scenes->AddUnit(scene, -1, kItemParent);
            // The new scene is added at the end and moved back to the old position. With scenes A,
            // B, C and i = 1, removing B leaves A, C; adding gives A, C, B2; the move gives A, B2,
            // C. The loop index therefore stays valid.
            scenes->MoveItem(scenes->Count() - 1, i);
            ReleaseReference(old);
        }
        modified = 0;
    }
    if (version < kVersionBackground) {
        int32_t at = FindProperty("background_bitmap");
        CUnit* bitmap = at >= 0 ? PropertyValue(at) : nullptr;
        if (GetBooleanProperty("background_bitmap_on") && bitmap != nullptr && bitmap->IsObject() && bitmap->IsBitmap()) {
            CObject* background = NewObjectNamed("Background");
            if (background != nullptr) {
                CObject* picture = static_cast<CObject*>(bitmap);
                // The next line takes the bitmap out of the movie's property, so this reference
                // keeps it alive until the background object has it.
                AddReference(picture);
                SetPropertyUnit("background_bitmap", GetNullUnit(), kSetQuiet, nullptr);
                background->SetPropertyUnit("background_bitmap", picture, kPropBackLink, nullptr);
                background->SetPropertyUnit("background_bitmap_on", NewBooleanUnit(true), 0, nullptr);
                const char* mode = GetTextProperty("background_bitmap_mode");
                background->SetPropertyUnit("background_bitmap_mode", NewStringUnit(mode != nullptr ? mode : ""), 0, nullptr);
                picture->SetPropertyUnit("export_mode", NewStringUnit("project"), 0, nullptr);
                background->SetName("Project background", 0);
                background->Activate();
                AddUnit(background, -1, kItemParent);
                // The background becomes the movie's first child, ahead of the children loaded
                // from the file.
                MoveItem(Count() - 1, 0);
                ReleaseReference(picture);
            }
        }
        // Runs for every file below this version, also when no bitmap was moved, so the movie's
        // own background switch always ends up off.
        SetPropertyUnit("background_bitmap_on", NewBooleanUnit(false), kSetQuiet, nullptr);
    }
    CProject::UpgradeLoaded(file);
}

// Fills in the movie's scripts and returns what the export pass returns. The order matters: the
// depth and stop scripts go in before that pass, while the closing frame is appended after it and
// is not part of what the pass handles.
int32_t CMovie::MakeTimelineCode(int32_t first, double frameRate, uint32_t exportMode) {
    CArray* build = GetOrCreateBuildArray();
    const CTimelinePasses& passes = TimelinePasses();
    CFrame* firstFrame = AsFrame(build->GetFrame(0));
    // Only a movie that is its own project sets the depth base; one nested in another project
    // leaves it out.
    if ((exportMode & 4) && GetProject(nullptr) == this && firstFrame != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "_top_depth = %d;", passes.getSwfDepthBase(this));
        firstFrame->AddScriptText(text);
    }
    int32_t n = passes.addElementScriptsToFrame(this, build, exportMode);
    // n is the build frame where a repeat starts. The element pass suggests it, but init_frame
    // switched off forces 0 and a needed init frame forces 1. The pass above still has to run in
    // each case, since it also adds scripts.
    if (!IsInitFrameOn())
        n = 0;
    else if (passes.needsInitFrame(this, exportMode))
        n = 1;
    const char* mode = GetLoopMode();
    // In wait mode the movie stops on frame n, and the closing script later jumps back to that
    // same frame, so it waits again after each run.
    if (std::strcmp(mode, "wait") == 0)
        if (CFrame* frame = AsFrame(build->GetFrame(n))) frame->AddScriptText("stop();");
    int32_t result = passes.exportTimelineFrameScripts(this, build, first, frameRate, exportMode);
    // The jump target is raised by one unless one of these export bits is set. With first 0 and n
    // 1, mode 0 gives gotoAndPlay(2), and mode 0x08 gives gotoAndPlay(1).
    int32_t k = (exportMode & (0x08 | 0x10 | 0x20 | 0x80)) ? 0 : 1;
    char closing[64] = "";
    if (std::strcmp(mode, "loop") == 0 || std::strcmp(mode, "wait") == 0)
        std::snprintf(closing, sizeof closing, "this.gotoAndPlay(%d)", first + n + k);
    else if (std::strcmp(mode, "restart") == 0)
        std::snprintf(closing, sizeof closing, "restart();");
    else if (std::strcmp(mode, "stop") == 0)
        std::snprintf(closing, sizeof closing, "stop();");
    // The closing script gets a frame of its own at the end, so the scripts of the last content
    // frame are left alone. An unknown loop mode leaves the text empty and adds nothing.
    if (closing[0] != 0) {
        CUnit* unit = NewFrameUnit();
        if (CFrame* frame = AsFrame(unit)) {
            build->AddUnit(frame, -1, kItemParent);
            frame->AddScriptText(closing);
        } else if (unit != nullptr) {
            RecycleUnit(unit);
        }
    }
    build->currentIndex = 0;
    return result;
}

// Plays one frame of an existing build array. It does not create the array, and an index outside
// it is ignored.
void CMovie::PlayFrame(int32_t index, CScriptContext* ctx) {
    CArray* build = GetBuild();
    if (build == nullptr || index < 0 || index >= build->Count()) return;
    if (CFrame* frame = AsFrame(build->ItemAt(index))) frame->Play(ctx);
}

// ---------------------------------------------------------------------------------------------
// AnimateFrames

CAnimateFrames::CAnimateFrames(uint32_t flags) : CProject(flags) {
    AddType(kTypeAnimateFrames);
    AddClassName("AnimateFrames");
    // A bare animation has no "frames" property, so GetFrames returns null; the other methods of
    // this class check for that.
    if (flags == 0) return;
    CArray* frames = new CArray(true);
    frames->SetName("Frames", 0);
    SetPropertyUnit("frames", frames, 0xB00F, nullptr);
    frames->EnableFrames();
    BuildSavedPropertyList(false);
    DeclareBoolean("advanced", true, kPropTyped);
}

const CUnitClass& CAnimateFrames::Class() const { return kAnimateFramesClass; }

CUnit* CAnimateFrames::Clone(uint32_t flags) {
    CAnimateFrames* copy = new CAnimateFrames(flags);
    CopyProjectTo(copy, flags);
    return copy;
}

CArray* CAnimateFrames::GetFrames() const { return ArrayProperty(this, "frames"); }

void CAnimateFrames::UpgradeLoaded(CObjectFile& file) {
    CArray* frames = GetFrames();
    // Files up to this version kept the frames as direct children of the animation, so they are
    // moved into the "frames" array.
    if (file.Version() <= kVersionFramesArray && frames != nullptr) {
        MoveItems(this, frames);
        modified = 0;
    }
    if (frames != nullptr) frames->EnableFrames();
    CProject::UpgradeLoaded(file);
}

// Loads its own format directly. Any other file is opened as a separate object, and if that is an
// animation its frames are moved into this one. The present frames are cleared only once the
// opened object has passed the checks, so a file that fails them leaves this animation's content
// as it was.
bool CAnimateFrames::LoadFile(const char* fileName) {
    CString path(fileName != nullptr ? fileName : "");
    if (HasExtension(path.data, "animation")) return CObject::LoadFile(path.data);
    CObject* opened = HasExtension(path.data, "gif") ? LoadGifFile(path.data) : CreateObjectForFile(path.data);
    if (opened == nullptr) {
        loadFailed = 1;
        return false;
    }
    // Held until the end of the method, because its frames are taken out of it on the way.
    AddReference(opened);
    CAnimateFrames* animation = AsAnimateFrames(opened);
    bool ok = false;
    if (animation != nullptr && animation != this) {
        CArray* frames = GetFrames();
        CArray* source = animation->GetFrames();
        if (frames != nullptr && source != nullptr) {
            frames->ClearArray(0);
            animation->ShareBitmapData(this);
            MoveItems(source, frames);
            frames->EnableFrames();
            AutoZoom();
            modified = 0;
            ok = true;
        }
    }
    // Reached when the file opened as something other than an animation, or when either side lacks
    // a frames array. A file that could not be opened at all has already returned above, without
    // this message.
    if (!ok) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "%s is not a supported animation", EscapePageText(path.data));
        ReportError(MessageBuffer());
        loadFailed = 1;
    }
    ReleaseReference(opened);
    return ok;
}

CRect CAnimateFrames::GetLocalBounds(uint32_t flags) {
    CRect bounds = CProject::GetLocalBounds(flags);
    CArray* frames = GetFrames();
    // With bit 4 or 0x80 set, the caller gets the base bounds without the frames' pictures.
    if (frames == nullptr || (flags & (4 | 0x80))) return bounds;
    // A rectangle without width or without height counts as empty.
    auto empty = [](const CRect& r) { return !(r.left < r.right && r.top < r.bottom); };
    auto unite = [&](CUnit* unit) {
        CFrame* frame = AsFrame(unit);
        for (int32_t e = 0; frame != nullptr && e < frame->Count(); ++e) {
            CImage* picture = AsImage(frame->ItemAt(e));
            // Bit 1 limits the bounds to visible pictures. Below, only bits 1 and 8 are passed on
            // to the picture.
            if (picture == nullptr || ((flags & 1) && !picture->IsVisible())) continue;
            CRect r = picture->GetWindowBounds(flags & 9);
            if (empty(r)) continue;
            // An empty box is replaced rather than joined. From 0,0,0,0 and a picture at
            // 10,10,50,40 the result is 10,10,50,40, whatever Union does with an empty rectangle.
            if (empty(bounds))
                bounds = r;
            else
                bounds.Union(r);
        }
    };
    // While frames are on, only the current frame counts; otherwise the box covers the pictures of
    // all frames.
    if (frames->FramesOn()) {
        unite(frames->CurrentFrameItem());
    } else {
        for (int32_t f = 0; f < frames->Count(); ++f) unite(frames->ItemAt(f));
    }
    return bounds;
}

// Lays the source frames out one after another in the build array, each taking its delay plus one
// positions. An element is placed at its frame's first position and, unless it is kept, removed
// where the next frame begins.
void CAnimateFrames::BuildTimeline(CObject* caller, double frameRate, uint32_t exportMode) {
    if (GetBuildArray() == nullptr || !GetBuildArray()->IsArray()) CreateScenesAndBuild();
    CArray* build = GetOrCreateBuildArray();
    CArray* frames = GetFrames();
    if (frames == nullptr) return;
    frames->DisableFrames();
    const CTimelinePasses& passes = TimelinePasses();
    // A build for the animation itself records its timeline state. A caller that has this
    // animation as its movie is recorded at frame 0, and for other callers nothing is recorded.
    if (caller == nullptr || caller == this)
        passes.recordTimelineState(this, build, frameRate, exportMode);
    else if (caller->GetMovie() == this)
        passes.recordFrameState(caller, build, 0, frameRate, exportMode);
    int32_t i = 0;
    int32_t last = frames->Count() - 1;
    for (int32_t f = 0; f <= last; ++f) {
        CFrame* source = AsFrame(frames->ItemAt(f));
        if (source == nullptr) continue;
        int32_t d = source->GetDelayFrames(frameRate);
        // A negative delay counts as 0, so each source frame takes at least one position.
        if (d < 0) d = 0;
        // Tested before anything of this frame is written, so the build array keeps the frames
        // laid out so far and ends there.
        if (i + d + 1 >= kMaxTimelineFrames) {
            ReportError("The animation is longer than a timeline can be");
            break;
        }
        CFrame* s = AsFrame(build->GetFrame(i));
        if (s == nullptr) break;
        for (int32_t e = 0; e < source->Count(); ++e) {
            CUnit* item = source->ItemAt(e);
            if (!item->IsObject() || !static_cast<CObject*>(item)->IsElementKind()) continue;
            CImage* element = static_cast<CImage*>(static_cast<CObject*>(item));
            element->SetVisible(false);
            CPlaceUnit* place = s->GetElementChange(element);
            place->flags |= kRecordSequence;
            // Mode 0 stores the element's own values, not those accumulated through its ancestors.
            StoreInPlaceUnit(element, place, true, true, 0, exportMode);
            for (int32_t c = 0; c < element->Count(); ++c) {
                CUnit* child = element->ItemAt(c);
                if (child->IsObject()) passes.recordFrameState(static_cast<CObject*>(child), build, i, frameRate, exportMode);
            }
            // An element with the keep flag gets no remove record and stays in place when the next
            // source frame begins.
            if (!element->GetKeepPlaceFlag()) {
                build->GetFrame(i + d);
                // A frame at position 3 with a delay of 2 fills positions 3 to 5, so its elements
                // are removed at 6. After the last source frame there is no next one, so the
                // removal goes into frame 0 and takes effect when the timeline starts over.
                CFrame* at = AsFrame(build->GetFrame(f == last ? 0 : i + d + 1));
                if (at != nullptr) {
                    CRemoveUnit* remove = NewRemoveUnit();
                    remove->flags = kRecordSequence;
                    at->AddEffect(remove);
                    remove->SetElement(element);
                    remove->SetTarget(element, 2);
                }
            }
        }
        // The result is dropped; the call is there for the end position of the delay, which must
        // be reached even when the frame has no elements.
        build->GetFrame(i + d);
        CArray* scripts = source->GetScripts();
        for (int32_t k = 0; scripts != nullptr && k < scripts->Count(); ++k) {
            CUnit* script = scripts->ItemAt(k);
            // Scripts are cloned because the source frame keeps its own for the next build.
            // Scripts without code are left out.
            if (script->IsActionScript() && ScriptHasCode(static_cast<CActionScript*>(script))) s->AddScript(script->Clone(kCloneFull));
        }
        // This script is made for the build, so it is added without cloning, behind the frame's
        // own scripts.
        if (CActionScript* actions = source->MakeActionsScript(exportMode, false)) s->AddScript(actions);
        // Delays of 2, 0 and 3 put the source frames at 0, 3 and 4, and the next free position is
        // 8.
        i += d + 1;
    }
    build->currentIndex = 0;
}
