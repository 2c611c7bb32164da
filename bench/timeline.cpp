// Building and applying the change records of a 1,000-frame, 500-element movie: time per frame and
// bytes allocated per record (the pool's and the C library's counters), against an anchor in the same binary that
// copies 500 matrices (six doubles each) from a frame table into 500 separately allocated structs.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/pool_alloc.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "values/value_units.h"

// The bytes handed out: blocks of the pool's classes up to 4096 bytes (cut from its own regions, which
// the C library does not see) by the pool's counts, everything else by the C library's counters.
namespace {
int64_t AllocatedBytes() {
    int64_t bytes = static_cast<int64_t>(mallinfo2().uordblks);
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i)
        bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}
}  // namespace

namespace {

constexpr int32_t kFrames = 1000;
constexpr int32_t kElements = 500;

void Setup() {
    static bool done = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

struct Scene {
    CMovie* movie = nullptr;
    std::vector<CImage*> elements;
    Scene() {
        Setup();
        movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
        AddReference(movie);
        for (int32_t e = 0; e < kElements; ++e) {
            CImage* element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
            movie->AddUnit(element, -1, kItemParent);
            elements.push_back(element);
        }
        movie->GetBuild()->GetFrame(kFrames - 1);
    }
    ~Scene() { ReleaseReference(movie); }
    CFrame* Frame(int32_t f) { return AsFrame(movie->GetBuild()->ItemAt(f)); }
    // Every element gets its record in every frame.
    void Build() {
        for (int32_t f = 0; f < kFrames; ++f) {
            CFrame* frame = Frame(f);
            for (int32_t e = 0; e < kElements; ++e) {
                elements[e]->SetX(f + e);
                CPlaceUnit* record = frame->GetElementChange(elements[e]);
                StoreInPlaceUnit(elements[e], record, true, true, 0, 0);
            }
        }
    }
};

void BM_BuildRecords(benchmark::State& state) {
    int64_t records = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        // Records given back by an earlier run would serve this one without the allocator's counts.
        ReleasePooledUnits();
        state.ResumeTiming();
        int64_t before = AllocatedBytes();
        scene->Build();
        bytes += AllocatedBytes() - before;
        records += int64_t(kFrames) * kElements;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_record"] = double(bytes) / double(records);
    state.counters["sizeof_CPlaceUnit"] = sizeof(CPlaceUnit);
}
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyChanges(benchmark::State& state) {
    Scene scene;
    scene.Build();
    int32_t f = 0;
    for (auto _ : state) {
        scene.Frame(f)->ApplyChanges(0);
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyChanges)->Unit(benchmark::kMicrosecond);

// The anchor: one frame's 500 matrices copied into 500 separately allocated structs.
struct Matrix {
    double m[6];
};
void BM_AnchorCopyMatrices(benchmark::State& state) {
    std::vector<Matrix> table(size_t(kFrames) * kElements);
    for (size_t i = 0; i < table.size(); ++i) table[i] = {{double(i), 1, 0, 0, 1, 2}};
    std::vector<std::unique_ptr<Matrix>> targets;
    for (int32_t e = 0; e < kElements; ++e) targets.push_back(std::make_unique<Matrix>());
    int32_t f = 0;
    for (auto _ : state) {
        const Matrix* row = &table[size_t(f) * kElements];
        for (int32_t e = 0; e < kElements; ++e) *targets[e] = row[e];
        benchmark::ClobberMemory();
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorCopyMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
