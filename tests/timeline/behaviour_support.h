// Shared set-up of the behaviour tests: a movie of named sprites, events linked to them, and the keys
// an expansion wrote.
#pragma once

#include <string>
#include <vector>

#include "codegen/codegen_setup.h"
#include "codegen/timeline_passes.h"
#include "core/random.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/property_flags.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "timeline/behaviour_passes.h"
#include "timeline/delay.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/scene_event.h"
#include "timeline_support.h"
#include "object/document_types.h"
#include "raster/image/bitmap.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace behaviour_test {

using timeline_test::Create;
using timeline_test::Held;

// A path below the source tree.
inline std::string SourcePath(const std::string& rest) {
    std::string path = VORP_SOURCE_DIR;
    path += rest;
    return path;
}

inline void PrepareBehaviours() {
    timeline_test::EnsureSetup();
    // Other tests of the executable may have put the plain passes back.
    InstallTimelinePasses();
}

// PrepareBehaviours with the script engine started (once per executable), for tests that run or
// write scripts.
inline void PrepareBehavioursWithScripts() {
    PrepareBehaviours();
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
}

// PrepareBehavioursWithScripts with, as the program's start does, the class scripts and frame code of
// the Flash 8 export registered; the behaviour passes go in again after them.
inline void PrepareBehavioursForExport() {
    PrepareBehavioursWithScripts();
    static bool codegen = [] {
        RegisterCodegen();
        return true;
    }();
    (void)codegen;
    PrepareBehaviours();
}

// The movie's first scene, made when missing.
inline CArray* FirstScene(CMovie* movie) {
    CUnit* held = movie->GetScenes();
    if (held == nullptr || !held->IsArray()) {
        movie->CreateScenesAndBuild();
        held = movie->GetScenes();
    }
    CArray* scenes = static_cast<CArray*>(static_cast<CObject*>(held));
    if (scenes->Count() == 0) {
        CUnit* scene = CreateObjectByName("SceneElement", nullptr);
        static_cast<CObject*>(scene)->SetName("Scene 1", 0);
        scenes->AddUnit(scene, -1, kItemParent);
    }
    return static_cast<CArray*>(static_cast<CObject*>(scenes->ItemAt(0)));
}

inline CImage* AddElement(CArray* holder, const char* name, const char* className = "Sprite") {
    CImage* element = static_cast<CImage*>(CreateObjectByName(className, nullptr));
    element->SetName(name, 0);
    holder->AddUnit(element, -1, kItemParent);
    return element;
}

inline void SetText(CObject* object, const char* name, const char* text) {
    object->SetPropertyUnit(name, NewStringUnit(text), 0, nullptr);
}
inline void SetNumber(CObject* object, const char* name, double value) {
    object->SetPropertyUnit(name, NewNumberUnit(value), 0, nullptr);
}
inline void SetBoolean(CObject* object, const char* name, bool value) {
    object->SetPropertyUnit(name, NewBooleanUnit(value), 0, nullptr);
}

inline CDelay* DelayOf(CObject* object, const char* name) {
    int32_t i = object->FindProperty(name);
    CUnit* value = i >= 0 ? object->PropertyValue(i) : nullptr;
    return value != nullptr && value->IsObject() ? dynamic_cast<CDelay*>(value) : nullptr;
}

// A new event of the class in the movie, linked to the named elements ("movie[name]").
inline CSceneEvent* AddEvent(CArray* movie, const char* className, const std::vector<std::string>& names) {
    CSceneEvent* event = AsSceneEvent(CreateObjectByName(className, nullptr));
    movie->AddUnit(event, -1, kItemParent);
    CArray* links = static_cast<CArray*>(static_cast<CObject*>(event->PropertyValue(event->FindProperty("links"))));
    for (size_t i = 0; i < names.size(); ++i) {
        std::string path = "movie[" + names[i] + "]";
        if (i == 0)
            SetText(event, "link", path.c_str());
        else
            links->AddUnit(NewStringUnit(path.c_str()), -1, 0);
    }
    return event;
}

template <class T = CEffect>
T* AddEffect(CArray* event, const char* className) {
    T* effect = dynamic_cast<T*>(CreateObjectByName(className, nullptr));
    event->AddUnit(effect, -1, kItemParent);
    return effect;
}

// A frame list of its own for an expansion.
inline CArray* NewFrames() {
    CArray* frames = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
    return frames;
}

// Records the first count elements' positions, moved by dx, as the effect's targets.
inline void RecordPositions(CEffect* effect, const std::vector<CImage*>& elements, double dx, size_t count) {
    CArray* positions = NewFrames();
    positions->SetName("Positions", 0);
    for (size_t i = 0; i < count && i < elements.size(); ++i) {
        CImage* copy = static_cast<CImage*>(elements[i]->Clone(kCloneFull));
        copy->SetX(elements[i]->GetX() + dx);
        positions->AddUnit(copy, -1, 0);
    }
    effect->SetPropertyUnit("positions", positions, 0, nullptr);
}

inline CFrame* FrameOf(CArray* frames, int32_t i) {
    return i >= 0 && i < frames->Count() ? AsFrame(frames->ItemAt(i)) : nullptr;
}

// The element's PlaceUnit in frame i, or null.
inline CPlaceUnit* KeyOf(CArray* frames, int32_t i, CObject* element) {
    CFrame* frame = FrameOf(frames, i);
    return frame != nullptr ? frame->FindElementChange(element) : nullptr;
}

// The frames in which the element has a key.
inline std::vector<int32_t> KeyFrames(CArray* frames, CObject* element) {
    std::vector<int32_t> found;
    for (int32_t i = 0; i < frames->Count(); ++i)
        if (KeyOf(frames, i, element) != nullptr) found.push_back(i);
    return found;
}

// The texts of the scripts of frame i.
inline std::vector<std::string> ScriptTexts(CArray* frames, int32_t i) {
    std::vector<std::string> texts;
    CFrame* frame = FrameOf(frames, i);
    CArray* scripts = frame != nullptr ? frame->GetScripts() : nullptr;
    for (int32_t k = 0; scripts != nullptr && k < scripts->Count(); ++k)
        texts.emplace_back(static_cast<CObject*>(scripts->ItemAt(k))->GetTextProperty("text"));
    return texts;
}

// The records of frame i with the type id.
inline std::vector<CUnit*> RecordsOf(CArray* frames, int32_t i, int32_t typeId) {
    std::vector<CUnit*> found;
    CFrame* frame = FrameOf(frames, i);
    CArray* effects = frame != nullptr ? frame->GetEffects() : nullptr;
    for (int32_t k = 0; effects != nullptr && k < effects->Count(); ++k)
        if (effects->ItemAt(k)->GetTypeId() == typeId) found.push_back(effects->ItemAt(k));
    return found;
}

// A movie of the executable's one browser run: its file, stage size and how long it plays: until it
// has traced the line `until` untilCount times (at most waitMs, then settleMs more), or waitMs when
// until is empty.
struct RuffleMovie {
    std::string file;
    int32_t width;
    int32_t height;
    int32_t waitMs;
    std::string until;
    int32_t untilCount = 1;
    int32_t settleMs = 0;
};
// The action movies' part of that run (action_export_test.cpp): the movies to play, and the judgement
// of the Ruffle driver's output about them.
std::vector<RuffleMovie> ActionRuffleMovies();
void JudgeActionRuffleReports(const std::string& output);

// The picture element saved before features existed (tests/timeline/fixtures/make_old_element.py),
// written afresh and loaded: the Bitmap "ball" at (100, 100), its canvas not made yet; null when the
// file could not be written or loaded.
inline CBitmap* LoadOldBall() {
    const std::string path = TestTempDir() + "/ball20060618.bitmap";
    if (RunCommand(std::string(kSystemPython) + " " + ShellQuote(SourcePath("/tests/timeline/fixtures/make_old_element.py")) +
                   " " + ShellQuote(path)) != 0)
        return nullptr;
    CObject* loaded = LoadObjectFile(path.c_str(), false);
    CBitmap* ball = loaded != nullptr ? AsBitmap(loaded) : nullptr;
    if (ball == nullptr && loaded != nullptr) Held<CObject> dropped(loaded);
    return ball;
}

}  // namespace behaviour_test
