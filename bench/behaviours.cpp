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

#include "core/pool_alloc.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/scene_event.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kElements = 1000;
constexpr int32_t kFrames = 300;
constexpr double kRate = 30;

int64_t AllocatedBytes() {
    int64_t bytes = static_cast<int64_t>(mallinfo2().uordblks);
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i)
        bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}

void Setup() {
    static bool done = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

void SetText(CObject* o, const char* name, const char* text) { o->SetPropertyUnit(name, NewStringUnit(text), 0, nullptr); }
void SetNumber(CObject* o, const char* name, double v) { o->SetPropertyUnit(name, NewNumberUnit(v), 0, nullptr); }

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
            element->SetPosition(e % 40 * 10, e / 40 * 10);
            movie->AddUnit(element, -1, kItemParent);
            const std::string path = "movie[" + name + "]";
            if (e == 0)
                SetText(event, "link", path.c_str());
            else
                links->AddUnit(NewStringUnit(path.c_str()), -1, 0);
            CImage* target = static_cast<CImage*>(element->Clone(kCloneFull));
            target->SetX(target->GetX() + 50);
            positions->AddUnit(target, -1, 0);
        }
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
            for (int32_t k = 0; k < effects->Count(); ++k) n += effects->ItemAt(k)->GetTypeId() == kTypePlaceUnit;
        }
        return n;
    }
};

void BM_ExpandEvent(benchmark::State& state) {
    int64_t bytes = 0, keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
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
    state.counters["ms_per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames / 1000,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_key"] = double(bytes) / double(keys);
    state.counters["keys"] = double(keys) / double(state.iterations());
    state.counters["sizeof_CPlaceUnit"] = sizeof(CPlaceUnit);
}
BENCHMARK(BM_ExpandEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PreviewTick(benchmark::State& state) {
    Scene scene;
    scene.event->RecordFrameStateAt(scene.frames, 0, kRate, 2);
    int32_t f = 0;
    for (auto _ : state) {
        AsFrame(scene.frames->ItemAt(f))->ApplyChanges(1);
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
    for (size_t i = 0; i < from.size(); ++i)
        for (int k = 0; k < 6; ++k) from[i].v[k] = double(i + k), to[i].v[k] = double(i * 2 + k);
    int32_t f = 0;
    for (auto _ : state) {
        const double r = double(f) / kFrames;
        for (size_t i = 0; i < out.size(); ++i)
            for (int k = 0; k < 6; ++k) out[i].v[k] = from[i].v[k] + (to[i].v[k] - from[i].v[k]) * r;
        benchmark::ClobberMemory();
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorInterpolate)->Unit(benchmark::kMicrosecond);

}  // namespace
