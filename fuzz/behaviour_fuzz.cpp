// libFuzzer target: any bytes loaded as a movie or as a scene event. A loaded event is put into the
// first scene of a fresh movie holding sprites named a, b and c (its links may name them) with a
// script holder after it. Every scene of the movie is then expanded into the build frames for Flash 8,
// the frames are applied one after another, and each scene's events write their SVG animation. A
// loaded action goes into an actions object of such a movie's scene. Every action list of the tree
// then writes its code for Flash 8, Flash 9 and the preview and is compiled for the preview; every
// feature of every element writes its code for Flash 8 and Flash 9; last the movie plays 60 frames of
// a run on a clock of the target's own, with small loop and recursion limits and no address opened.
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "elements/image.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "core/code_string.h"
#include "core/registry.h"
#include "core/text_string.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "script/builtins.h"
#include "script/event_scripts.h"
#include "timeline/feature.h"
#include "timeline/project_run.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "timeline/action.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/scene_event.h"
#include "values/value_units.h"

namespace {

constexpr double kRate = 30;

CArray* ScenesOf(CImage* element) {
    CUnit* scenes = element->GetScenes();
    return scenes != nullptr && scenes->IsObject() && scenes->IsArray() ? static_cast<CArray*>(static_cast<CObject*>(scenes))
                                                                        : nullptr;
}

// A movie with three sprites whose first scene holds the event (or an actions object holding the
// action) and a script holder.
CMovie* MovieAround(CObject* event) {
    CMovie* movie = AsMovie(CreateObjectByName("Movie", nullptr));
    if (movie == nullptr) return nullptr;
    for (const char* name : {"a", "b", "c"}) {
        CUnit* sprite = CreateObjectByName("Sprite", nullptr);
        if (sprite == nullptr) continue;
        static_cast<CObject*>(sprite)->SetName(name, 0);
        movie->AddUnit(sprite, -1, kItemParent);
    }
    movie->CreateScenesAndBuild();
    CArray* scenes = ScenesOf(movie);
    CUnit* scene = CreateObjectByName("SceneElement", nullptr);
    if (scenes == nullptr || scene == nullptr || !scene->IsArray()) return movie;
    scenes->AddUnit(scene, -1, kItemParent);
    if (AsAction(event) != nullptr) {
        CUnit* holder = CreateObjectByName("ActionsObject", nullptr);
        if (holder == nullptr || !holder->IsObject()) return movie;
        CObject* actions = static_cast<CObject*>(holder);
        static_cast<CArray*>(static_cast<CObject*>(scene))->AddUnit(actions, -1, kItemParent);
        int32_t i = actions->FindProperty("script");
        CUnit* script = i >= 0 ? actions->PropertyValue(i) : nullptr;
        if (script != nullptr && script->IsActionScript()) static_cast<CArray*>(static_cast<CObject*>(script))->AddUnit(event, -1, kItemParent);
    } else {
        static_cast<CArray*>(static_cast<CObject*>(scene))->AddUnit(event, -1, kItemParent);
    }
    if (CUnit* holder = CreateObjectByName("ScriptObject", nullptr))
        static_cast<CArray*>(static_cast<CObject*>(scene))->AddUnit(holder, -1, kItemParent);
    return movie;
}

void WriteSvg(CMovie* movie) {
    CArray* scenes = ScenesOf(movie);
    for (int32_t s = 0; scenes != nullptr && s < scenes->Count(); ++s) {
        CUnit* scene = scenes->ItemAt(s);
        if (scene == nullptr || !scene->IsObject() || !scene->IsArray()) continue;
        CArray* items = static_cast<CArray*>(static_cast<CObject*>(scene));
        double t = 0.1;
        for (int32_t i = 0; i < items->Count(); ++i)
            if (CSceneEvent* event = AsSceneEvent(items->ItemAt(i))) t = event->WriteSvgAnimation(t, kRate);
    }
    ClearSvgAnimationTexts();
}

// Every script unit below the object that holds items writes their code for each mode and is compiled
// for the preview.
void CompileActionLists(CObject* object, std::vector<CObject*>& seen, int32_t depth) {
    if (object == nullptr || depth > 64) return;
    for (CObject* s : seen)
        if (s == object) return;
    seen.push_back(object);
    if (object->IsActionScript() && static_cast<CArray*>(object)->Count() > 0) {
        CActionScript* script = static_cast<CActionScript*>(object);
        for (int32_t mode : {4, 0x20, 2}) {
            CCodeString code;
            code.exportMode = mode;
            GatherSource(script, code);
        }
        script->Reset();
        CScriptContext ctx;
        CompileScript(script, 2, &ctx);
        script->Reset();
    }
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        CUnit* value = object->PropertyValue(i);
        if (value != nullptr && value->IsObject()) CompileActionLists(static_cast<CObject*>(value), seen, depth + 1);
    }
    if (!object->IsArray()) return;
    CArray* items = static_cast<CArray*>(object);
    for (int32_t i = 0; i < items->Count(); ++i) {
        CUnit* item = items->ItemAt(i);
        if (item != nullptr && item->IsObject()) CompileActionLists(static_cast<CObject*>(item), seen, depth + 1);
    }
}

// Every feature of every element below the object writes its code for the mode into the registry.
void AssembleFeatures(CObject* object, const CFeatureExport& out, int32_t depth) {
    if (object == nullptr || depth > 64 || !object->IsArray()) return;
    if (CImage* element = AsImage(object)) {
        CArray* features = element->GetFeatures();
        for (int32_t i = 0; features != nullptr && i < features->Count(); ++i)
            if (auto* feature = dynamic_cast<CFeature*>(features->ItemAt(i))) feature->AssembleScript(out, element);
    }
    CArray* items = static_cast<CArray*>(object);
    for (int32_t i = 0; i < items->Count(); ++i) {
        CUnit* item = items->ItemAt(i);
        if (item != nullptr && item->IsObject()) AssembleFeatures(static_cast<CObject*>(item), out, depth + 1);
    }
}

int64_t g_runMilliseconds = 0;
int64_t RunClock() { return g_runMilliseconds; }

// 60 frames of a run of the movie itself, one tick per frame period of 30 frames a second.
void PlayRun(CMovie* movie) {
    g_runMilliseconds = 0;
    SetHighResolutionClockSource(&RunClock, 1000);
    if (StartProjectRun(movie)) {
        for (int32_t tick = 1; tick <= 60; ++tick) {
            g_runMilliseconds = 34 * int64_t{tick};
            TickIdleObjects();
            ReleaseDeferred();
        }
    }
    StopProjectRun(movie);
    SetHighResolutionClockSource(nullptr, 0);
}

void Run(CMovie* movie) {
    std::vector<CObject*> seen;
    CompileActionLists(movie, seen, 0);
    movie->SaveStartState(true);
    movie->MakeTimelineCode(0, kRate, 4);
    if (CArray* build = movie->GetBuild())
        for (int32_t i = 0; i < build->Count(); ++i)
            if (CFrame* frame = AsFrame(build->ItemAt(i))) frame->ApplyChanges(1);
    movie->RestoreStartState(true);
    WriteSvg(movie);
    for (int32_t mode : {4, 0x20}) {
        CEventScripts registry(movie);
        CScriptContext ctx;
        AssembleFeatures(movie, CFeatureExport{&registry, movie, mode, &ctx}, 0);
    }
    ReleaseDeferred();
    PlayRun(movie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers | fuzz::kFileTypes | fuzz::kScripts, [] {
        // A looping script of a run meets these limits instead of the fuzzer's time limit, and a text
        // doubled in a loop stops at 16 MB.
        SetRegistryNumber("Options", nullptr, "max_iterations", 2000);
        SetRegistryNumber("Options", nullptr, "max_recursions", 40);
        SetMaxTextLength(16 << 20);
        // Nothing leaves the process.
        GetBuiltinServices().openAddress = [](const char*) { return true; };
    });
    CObject* object = LoadObjectFromMemory(data, fuzz::Size(size), "fuzz.movie");
    if (object != nullptr) {
        AddReference(object);
        CMovie* movie = AsMovie(object);
        CMovie* made = nullptr;
        if (movie == nullptr) {
            if (CSceneEvent* event = AsSceneEvent(object)) made = movie = MovieAround(event);
            else if (AsAction(object) != nullptr) made = movie = MovieAround(object);
        }
        if (made != nullptr) AddReference(made);
        if (movie != nullptr) Run(movie);
        if (made != nullptr) ReleaseReference(made);
        ReleaseReference(object);
    }
    ReleaseDeferred();
    return 0;
}
