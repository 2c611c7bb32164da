// The class-script walk over a movie of 1,000 sprites (all with physics, every tenth with clones, 100
// scroll-tiled) for Flash 8 (mode 4) and Flash 9 with the built-in compiler (mode 0x80). Anchor: the
// same final texts written by snprintf into one preallocated buffer. Counters: the registry's bytes (pool
// and C library, held after the walk) per byte of registered text, and the template reads per walk.
//
// A second movie of 1,000 plain sprites with a one-line starting script each is walked against its
// anchor, the translation of those lines alone (TranslateScriptText with the same parts and flags).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/pool_alloc.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/type_registry.h"
#include "object/document_types.h"
#include "platform/files.h"
#include "script/action_script.h"
#include "script/as_output.h"
#include "script/event_scripts.h"
#include "shell/startup.h"
#include "timeline/project.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kSprites = 1000;

// The bytes in use, the text blocks that registries keep for the next one not counted.
int64_t AllocatedBytes() {
    int64_t bytes = static_cast<int64_t>(mallinfo2().uordblks) - static_cast<int64_t>(EventScriptSpareBytes());
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i)
        bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}

// Sets a property to a new value held across the call: a property that keeps no unit of its own (the
// geometry, a canvas's size) leaves the value to go back to its pool.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
void SetBool(CObject* o, const char* name, bool v) { SetHeld(o, name, NewBooleanUnit(v)); }

struct Movie {
    CProject* project = nullptr;
    std::vector<CImage*> sprites;

    Movie() {
        static bool ready = [] {
            CreateSharedUnits();
            RegisterAllLayers();
            RegisterFileTypes();
            SetProgramFolder(VORP_SOURCE_DIR);
            return true;
        }();
        (void)ready;
        project = static_cast<CProject*>(CreateObjectByName("Movie", nullptr));
        AddReference(project);
        SetNumber(project, "frame_rate", 30);
        for (int32_t i = 0; i < kSprites; ++i) {
            auto* e = static_cast<CImage*>(CreateObjectByName("Image", nullptr));
            SetBool(e, "enable_sprite", true);
            SetBool(e, "enable_physics", true);
            SetNumber(e, "x", i % 400);
            SetNumber(e, "velocity_x", 1 + i % 7);
            e->startShowFlag = true;
            if (i % 10 == 0) e->AddFeature("FeatureClones");
            if (i % 10 == 5) {
                SetBool(e, "tile_enable_x", true);
                e->AddFeature("FeatureScrollTiles");
            }
            project->AddUnit(e, -1, kItemParent);
            sprites.push_back(e);
        }
        project->SetOwners(nullptr, nullptr, nullptr, nullptr);
    }
    ~Movie() { ReleaseReference(project); }

    void Walk(int32_t mode) {
        delete project->eventScripts;
        project->eventScripts = nullptr;
        AssembleClassScripts(project, mode, 0, nullptr);
    }

    // Every registered text, in registration order.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        CEventScripts* registry = project->eventScripts;
        for (CObject* o : std::vector<CObject*>{project}) {
            if (const auto* entries = registry->Entries(o))
                for (const CEventScriptEntry& e : *entries) out.push_back(e.code);
        }
        for (CImage* e : sprites)
            if (const auto* entries = registry->Entries(e))
                for (const CEventScriptEntry& entry : *entries) out.push_back(entry.code);
        return out;
    }
};

Movie& TheMovie() {
    static Movie movie;
    return movie;
}

void BM_ClassScriptWalk(benchmark::State& state) {
    Movie& movie = TheMovie();
    const int32_t mode = static_cast<int32_t>(state.range(0));
    int64_t textBytes = 0, registryBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        delete movie.project->eventScripts;
        movie.project->eventScripts = nullptr;
        const int64_t before = AllocatedBytes();
        state.ResumeTiming();
        AssembleClassScripts(movie.project, mode, 0, nullptr);
        state.PauseTiming();
        registryBytes = AllocatedBytes() - before;
        textBytes = 0;
        for (const std::string& t : movie.Texts()) textBytes += static_cast<int64_t>(t.size());
        state.ResumeTiming();
    }
    state.counters["registry_per_text_byte"] = static_cast<double>(registryBytes) / static_cast<double>(textBytes);
    state.counters["text_bytes"] = static_cast<double>(textBytes);
}
BENCHMARK(BM_ClassScriptWalk)->Arg(4)->Arg(0x80)->Unit(benchmark::kMillisecond);

// The anchor: the same texts formatted into one preallocated buffer.
void BM_ClassScriptAnchor(benchmark::State& state) {
    Movie& movie = TheMovie();
    movie.Walk(static_cast<int32_t>(state.range(0)));
    std::vector<std::string> texts = movie.Texts();
    size_t total = 0;
    for (const std::string& t : texts) total += t.size() + 1;
    std::vector<char> buffer(total + 1);
    for (auto _ : state) {
        size_t at = 0;
        for (const std::string& t : texts)
            at += static_cast<size_t>(std::snprintf(buffer.data() + at, buffer.size() - at, "%s", t.c_str()));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_ClassScriptAnchor)->Arg(4)->Arg(0x80)->Unit(benchmark::kMillisecond);

// Plain sprites, each with a one-line starting script.
struct ScriptedMovie {
    CProject* project = nullptr;
    std::vector<CImage*> sprites;

    ScriptedMovie() {
        bench_support::SetupWithScripts();
        SetProgramFolder(VORP_SOURCE_DIR);
        project = static_cast<CProject*>(CreateObjectByName("Movie", nullptr));
        AddReference(project);
        SetNumber(project, "frame_rate", 30);
        for (int32_t i = 0; i < kSprites; ++i) {
            auto* e = static_cast<CImage*>(CreateObjectByName("Image", nullptr));
            SetBool(e, "enable_sprite", true);
            e->startShowFlag = true;
            e->CreateDefaultScripts(1);
            static_cast<CActionScript*>(e->GetStartingScript())->SetText(Line(i).c_str());
            project->AddUnit(e, -1, kItemParent);
            sprites.push_back(e);
        }
        project->SetOwners(nullptr, nullptr, nullptr, nullptr);
    }
    ~ScriptedMovie() { ReleaseReference(project); }

    static std::string Line(int32_t i) { return "rotation = " + std::to_string(i % 360) + ";"; }
};

ScriptedMovie& TheScriptedMovie() {
    static ScriptedMovie movie;
    return movie;
}

void BM_StartingScriptWalk(benchmark::State& state) {
    ScriptedMovie& movie = TheScriptedMovie();
    const int32_t mode = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        delete movie.project->eventScripts;
        movie.project->eventScripts = nullptr;
        state.ResumeTiming();
        AssembleClassScripts(movie.project, mode, 0, nullptr);
    }
}
BENCHMARK(BM_StartingScriptWalk)->Arg(4)->Arg(0x80)->Unit(benchmark::kMillisecond);

// The anchor: each sprite's line translated alone, with the parts and flags the registry uses.
void BM_StartingScriptAnchor(benchmark::State& state) {
    ScriptedMovie& movie = TheScriptedMovie();
    const int32_t mode = static_cast<int32_t>(state.range(0));
    CEventScripts exporter(nullptr);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < kSprites; ++i) lines.push_back(ScriptedMovie::Line(i));
    const int32_t partsFlags = kPartsClassesApart | kPartsVariablesApart | ((mode & 0xa0) ? kPartsFunctionsApart : 0);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int32_t i = 0; i < kSprites; ++i) {
            CCodeString text;
            text.exportMode = mode;
            CExportScriptParts parts(partsFlags);
            TranslateScriptText(text, lines[static_cast<size_t>(i)].c_str(), mode, movie.sprites[static_cast<size_t>(i)],
                                &exporter, &parts, kWriteVariablesApart | kWriteGuardedVariables);
            benchmark::DoNotOptimize(text.data);
            bytes += text.length;
        }
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StartingScriptAnchor)->Arg(4)->Arg(0x80)->Unit(benchmark::kMillisecond);

}  // namespace
