// Expanding one scene event that links 1,000 sprites with ten effects (show, move, changes of
// position, scale, rotation, alpha and colour, wave, random and set) over 300 frames: expansion time
// per frame against the 60 fps frame budget, bytes allocated per key (the pool's and the C library's
// counters, lists included), and one preview tick of the result (the records of one frame applied).
// The anchor, in the same binary: 10,000 interpolations of six doubles per frame into preallocated
// structs.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "core/code_string.h"
#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/script_class.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "timeline/feature.h"
#include "shell/startup.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/scene_event.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "bench_setup.h"

void InitScriptKeywordTables();

namespace {

constexpr int32_t kElements = 1000;
constexpr int32_t kFrames = 300;
// 300 frames at 30 per second make each effect last 10 seconds.
constexpr double kRate = 30;

// Bytes in use at this moment, not a running total: callers subtract two readings, and memory
// taken and freed between them does not show. The loop ends at the first pool class above 4,096
// bytes, so it relies on the class sizes being in ascending order.
int64_t AllocatedBytes() {
    int64_t bytes = static_cast<int64_t>(mallinfo2().uordblks);
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i)
        bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}

using bench_support::Setup;
using bench_support::SetupWithScripts;

void SetText(CObject* o, const char* name, const char* text) { o->SetPropertyUnit(name, NewStringUnit(text), 0, nullptr); }
void SetNumber(CObject* o, const char* name, double v) { o->SetPropertyUnit(name, NewNumberUnit(v), 0, nullptr); }

// Holds references on the movie and on the frame array, and releases both at the end. The event is
// a plain pointer without a reference of its own, to be used only while the movie lives.
struct Scene {
    CMovie* movie = nullptr;
    CSceneEvent* event = nullptr;
    CArray* frames = nullptr;
    Scene() {
        Setup();
        movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
        AddReference(movie);
        event = AsSceneEvent(CreateObjectByName("EventMove", nullptr));
        movie->AddUnit(event, -1, kItemParent);
        CArray* links = static_cast<CArray*>(static_cast<CObject*>(event->PropertyValue(event->FindProperty("links"))));
        CArray* positions = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
        for (int32_t e = 0; e < kElements; ++e) {
            CImage* element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
            const std::string name = "e" + std::to_string(e);
            element->SetName(name.c_str(), 0);
            // A grid 40 sprites wide with steps of 10: sprite 85 stands at x = 50, y = 20.
            element->SetPosition(e % 40 * 10, e / 40 * 10);
            movie->AddUnit(element, -1, kItemParent);
            const std::string path = "movie[" + name + "]";
            // The event keeps its first target in "link" and the others in the "links" array, so
            // sprite 0 goes to the former and the remaining 999 to the latter.
            if (e == 0)
                SetText(event, "link", path.c_str());
            else
                links->AddUnit(NewStringUnit(path.c_str()), -1, 0);
            // The end position for the move effect is a full copy of the sprite, 50 further right.
            // There is one for each sprite, sprite 0 included, in the order in which the sprites
            // are linked.
            CImage* target = static_cast<CImage*>(element->Clone(kCloneFull));
            target->SetX(target->GetX() + 50);
            positions->AddUnit(target, -1, 0);
        }
        // Adds an effect that spans all 300 frames and returns it, so the caller can set the value
        // that goes with it. The property name, where there is one, is already set by then.
        auto add = [&](const char* className, const char* property) {
            CEffect* effect = AsEffect(CreateObjectByName(className, nullptr));
            event->AddUnit(effect, -1, kItemParent);
            effect->SetDuration(kFrames / kRate, "seconds");
            effect->delayFlag = false;
            if (property != nullptr) SetText(effect, "property", property);
            return effect;
        };
        add("EffectShow", nullptr);
        add("EffectMove", nullptr)->SetPropertyUnit("positions", positions, 0, nullptr);
        SetNumber(add("EffectChange", "position"), "position_x", 300);
        SetNumber(add("EffectChange", "scale"), "scale_x", 200);
        SetNumber(add("EffectChange", "rotation"), "rotation", 90);
        SetNumber(add("EffectChange", "alpha"), "alpha", 50);
        add("EffectChange", "color")->SetPropertyUnit("color", NewColorUnit(255, 0, 0, 255), 0, nullptr);
        SetNumber(add("EffectWave", "position_y"), "position_y", 20);
        SetNumber(add("EffectRandom", "rotation"), "rotation", 30);
        SetNumber(add("EffectSet", "alpha"), "alpha", 100);
        // Starts empty; RecordFrameStateAt receives it to record into, and Keys and the preview
        // tick read the frames from it afterwards.
        frames = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
        AddReference(frames);
    }
    ~Scene() {
        ReleaseReference(frames);
        ReleaseReference(movie);
    }
    int32_t Keys() const {
        int32_t n = 0;
        for (int32_t f = 0; f < frames->Count(); ++f) {
            CArray* effects = AsFrame(frames->ItemAt(f))->GetEffects();
            // The comparison adds 1 for a place record and 0 for a record of another type, so only
            // place records count as keys.
            for (int32_t k = 0; k < effects->Count(); ++k) n += effects->ItemAt(k)->GetTypeId() == kTypePlaceUnit;
        }
        return n;
    }
};

void BM_ExpandEvent(benchmark::State& state) {
    int64_t bytes = 0, keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets a scene of its own, because the expansion records into the scene's frame
        // array. Building, counting and tearing down happen with the timer paused.
        auto scene = std::make_unique<Scene>();
        // Units left in the pool by the scene's construction could be reused by the expansion
        // without raising the byte counters, so they are released before the first reading.
        ReleasePooledUnits();
        state.ResumeTiming();
        const int64_t before = AllocatedBytes();
        scene->event->RecordFrameStateAt(scene->frames, 0, kRate, 4);
        bytes += AllocatedBytes() - before;
        state.PauseTiming();
        keys += scene->Keys();
        scene.reset();
        state.ResumeTiming();
    }
    // A rate divides the value by the elapsed seconds, and the inversion turns that into time per
    // frame. One pass of 0.6 seconds gives 0.3 / 0.6 = 0.5, inverted 2 milliseconds per frame.
    state.counters["ms_per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames / 1000,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Both sums run over all passes, so this is an average. The bytes are all the memory the
    // expansion leaves in use, lists included, not just the records themselves.
    state.counters["bytes_per_key"] = double(bytes) / double(keys);
    state.counters["keys"] = double(keys) / double(state.iterations());
    state.counters["sizeof_CPlaceUnit"] = sizeof(CPlaceUnit);
}
BENCHMARK(BM_ExpandEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PreviewTick(benchmark::State& state) {
    Scene scene;
    // The expansion runs once, before the timing starts. It has to leave at least one frame, since
    // the loop below reads frame 0 and wraps its index by the frame count.
    scene.event->RecordFrameStateAt(scene.frames, 0, kRate, 2);
    int32_t f = 0;
    for (auto _ : state) {
        AsFrame(scene.frames->ItemAt(f))->ApplyChanges(1);
        // Ticks go through the frames in order and start over after the last, so the result
        // averages over the whole event, not over one frame.
        f = (f + 1) % scene.frames->Count();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewTick)->Unit(benchmark::kMillisecond);

// The anchor: 10,000 interpolations of six doubles into preallocated structs, per frame.
struct State6 {
    double v[6];
};
void BM_AnchorInterpolate(benchmark::State& state) {
    std::vector<State6> from(10000), to(10000), out(10000);
    // The two ends differ by i, which makes the result easy to follow: for i = 100, k = 2 and
    // frame 150, r is 0.5 and the value 102 + 100 * 0.5 = 152.
    for (size_t i = 0; i < from.size(); ++i)
        for (int k = 0; k < 6; ++k) from[i].v[k] = double(i + k), to[i].v[k] = double(i * 2 + k);
    int32_t f = 0;
    for (auto _ : state) {
        const double r = double(f) / kFrames;
        for (size_t i = 0; i < out.size(); ++i)
            for (int k = 0; k < 6; ++k) out[i].v[k] = from[i].v[k] + (to[i].v[k] - from[i].v[k]) * r;
        // Tells the compiler that memory may be read here, so it cannot drop the stores into the
        // output array.
        benchmark::ClobberMemory();
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorInterpolate)->Unit(benchmark::kMicrosecond);

// ---- Action lists ----
// The code of a list of 10,000 actions (assignments, conditions, traces, calls and property settings
// of a linked sprite), compiled for the preview, against compiling the same text as a script's own
// text. Target: at most 1.2x the anchor.

constexpr int32_t kActions = 10000;

// Builds a script whose content is a list of action objects instead of text. The script and the
// movie each have a reference taken here and released at the end.
struct ActionList {
    CMovie* movie = nullptr;
    CActionScript* script = nullptr;
    ActionList() {
        SetupWithScripts();
        movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
        AddReference(movie);
        // This sprite is what the "movie[ball]" links of the actions below refer to.
        CObject* ball = static_cast<CObject*>(CreateObjectByName("Sprite", nullptr));
        ball->SetName("ball", 0);
        movie->AddUnit(ball, -1, kItemParent);
        script = new CActionScript(1);
        AddReference(script);
        movie->AddUnit(script, -1, 0);
        for (int32_t i = 0; i < kActions; ++i) {
            CObject* action = nullptr;
            // Five actions make one group: an assignment, a condition, a property setting, the end
            // of the condition and a frame jump. Since 10,000 is a multiple of 5, the list ends
            // with a whole group; a count with remainder 2 or 3 would leave the last condition
            // without its end.
            switch (i % 5) {
                case 0:
                    action = static_cast<CObject*>(CreateObjectByName("ActionLet", nullptr));
                    SetText(action, "variable", "n");
                    SetText(action, "value", "n + 1");
                    break;
                case 1:
                    action = static_cast<CObject*>(CreateObjectByName("ActionIf", nullptr));
                    SetText(action, "value", "n > 3");
                    break;
                case 2:
                    action = static_cast<CObject*>(CreateObjectByName("ActionSetProperty", nullptr));
                    SetText(action, "link", "movie[ball]");
                    SetText(action, "property", "_alpha");
                    SetText(action, "value", "n");
                    break;
                case 3:
                    action = static_cast<CObject*>(CreateObjectByName("ActionEnd", nullptr));
                    break;
                default:
                    action = static_cast<CObject*>(CreateObjectByName("ActionGotoFrame", nullptr));
                    SetText(action, "link", "movie[ball]");
                    SetText(action, "frame", "2");
                    break;
            }
            script->AddUnit(action, -1, kItemParent);
        }
    }
    ~ActionList() {
        ReleaseReference(script);
        ReleaseReference(movie);
    }
};

void BM_ActionListCompile(benchmark::State& state) {
    ActionList list;
    for (auto _ : state) {
        // Resetting first makes each pass compile the list anew. The context is new in each pass
        // as well, so nothing in it carries over to the next.
        list.script->Reset();
        CScriptContext ctx;
        benchmark::DoNotOptimize(CompileScript(list.script, 2, &ctx));
        // Releases put off during the compile are carried out within the pass, so their cost is
        // measured and they do not pile up from pass to pass.
        ReleaseDeferred();
    }
    state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_ActionListCompile)->Unit(benchmark::kMillisecond);

// The part of it that writes the lines, with the actions warm in the cache.
void BM_ActionListGatherOnly(benchmark::State& state) {
    ActionList list;
    for (auto _ : state) {
        // The text is created and destroyed inside the loop, so its growth from empty is part of
        // the time. Mode 2 is the value the compile benchmarks pass to CompileScript.
        CCodeString text;
        text.exportMode = 2;
        GatherSource(list.script, text);
        benchmark::DoNotOptimize(text.data);
    }
}
BENCHMARK(BM_ActionListGatherOnly)->Unit(benchmark::kMillisecond);

// The anchor: the same text as the script's own text, compiled the same way.
void BM_AnchorScriptCompile(benchmark::State& state) {
    ActionList list;
    CCodeString text;
    text.exportMode = 2;
    // The list is turned into text once, outside the timing; the loop below then compiles that
    // text without going through the action objects.
    GatherSource(list.script, text);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    // The script joins the same movie as the list's own script, so both compile in the same
    // surroundings.
    list.movie->AddUnit(script, -1, 0);
    script->SetText(text.data);
    for (auto _ : state) {
        script->Reset();
        CScriptContext ctx;
        benchmark::DoNotOptimize(CompileScript(script, 2, &ctx));
        ReleaseDeferred();
    }
    // Counted in actions, not lines of text, so the rate compares directly with
    // BM_ActionListCompile.
    state.SetItemsProcessed(state.iterations() * kActions);
    ReleaseReference(script);
}
BENCHMARK(BM_AnchorScriptCompile)->Unit(benchmark::kMillisecond);


// ---- features: one preview tick of 1,000 sprites ----
// Each sprite has a frame feature (one statement) and a "jump" boundary on a 400 x 300 stage; one
// tick runs the frame features, then the boundaries, as the element tick does. The anchor, in the
// same binary: the same 1,000 statements run by RunScript. The ratio is ours/anchor.

struct FeatureSprites {
    // The only reference held is the one on the movie; the two arrays keep plain pointers that are
    // valid while it lives. Entry i of the scripts belongs to entry i of the sprites, and the
    // anchor relies on that pairing.
    CMovie* movie = nullptr;
    std::vector<CImage*> sprites;
    std::vector<CActionScript*> scripts;
    FeatureSprites() {
        SetupWithScripts();
        movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
        AddReference(movie);
        for (auto [property, value] : {std::pair{"bitmap_width", 400}, std::pair{"bitmap_height", 300}}) {
            CUnit* unit = NewNumberUnit(value);
            movie->SetProperty(property, unit, 0, nullptr);
            // The number is needed just for the call above, so it is handed back here if nothing
            // has kept it.
            RecycleIfFree(unit);
        }
        for (int32_t e = 0; e < kElements; ++e) {
            CImage* sprite = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
            const std::string name = "f" + std::to_string(e);
            sprite->SetName(name.c_str(), 0);
            // The last sprite, 999, lands at x = 390, y = 240, so all of them start inside the 400
            // x 300 stage.
            sprite->SetPosition(e % 40 * 10, e / 40 * 10);
            movie->AddUnit(sprite, -1, kItemParent);
            CObject* frame = sprite->AddFeature("FeatureEventFrame");
            CActionScript* actions = FeatureActions(frame);
            // Seven pixels per tick take a sprite from x = 0 to 399 in 57 ticks and past the right
            // edge on the next; one that starts at 390 is past it after two. The boundaries
            // therefore get crossings to handle, not just checks that find nothing.
            actions->SetText("x = x + 7;");
            CObject* boundary = sprite->AddFeature("FeatureBoundary");
            SetText(boundary, "action", "jump");
            sprites.push_back(sprite);
            scripts.push_back(actions);
        }
    }
    ~FeatureSprites() { ReleaseReference(movie); }
};

void BM_FeatureTick(benchmark::State& state) {
    FeatureSprites scene;
    for (auto _ : state) {
        for (CImage* sprite : scene.sprites) {
            // The statement and the boundary run together for each sprite before the next one's
            // turn, so the boundary meets the position that this tick has just set.
            sprite->RunFeatureEvent(kTypeFeatureEventFrame, "onEnterFrame");
            sprite->TickFeatures(kTypeFeatureBoundary, nullptr);
        }
    }
    // One item is a tick of all 1,000 sprites, here and in the anchor.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FeatureTick)->Unit(benchmark::kMillisecond);

void BM_AnchorFeatureScripts(benchmark::State& state) {
    // The scene is the same as for the feature tick, boundaries included, but the loop runs the
    // statements directly and leaves the boundaries alone. The difference between the two is the
    // cost of finding and dispatching features plus the boundary work.
    FeatureSprites scene;
    for (auto _ : state) {
        for (size_t i = 0; i < scene.sprites.size(); ++i)
            RunScript(scene.scripts[i], scene.sprites[i], scene.sprites[i], 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorFeatureScripts)->Unit(benchmark::kMillisecond);
}  // namespace
