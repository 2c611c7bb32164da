// The pooled allocator against the C run-time heap for mixed small and middle sizes (8 to 4096 bytes),
// on one thread and on four threads at once. Each iteration allocates a batch, touches every block,
// then frees the batch in an interleaved order. Also single alloc/free pairs by size class.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/pool_alloc.h"

namespace {

constexpr int kBatch = 256;

struct Sizes {
    std::vector<int> sizes;
    std::vector<int> freeOrder;
    Sizes() {
        PoolInit();
        unsigned seed = 2531011u;
        for (int i = 0; i < kBatch; i++) {
            seed = seed * 214013u + 2531011u;
            sizes.push_back(8 + static_cast<int>((seed >> 8) % (4096 - 8 + 1)));
        }
        for (int i = 0; i < kBatch; i += 2) freeOrder.push_back(i);
        for (int i = kBatch - 1; i > 0; i -= 2) freeOrder.push_back(i);
    }
};

const Sizes& BatchSizes() {
    static Sizes sizes;
    return sizes;
}

void BM_PoolAllocFree(benchmark::State& state) {
    const Sizes& s = BatchSizes();
    void* blocks[kBatch];
    int got[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            got[i] = s.sizes[i];
            blocks[i] = PoolAlloc(got[i], false);
            static_cast<char*>(blocks[i])[0] = 1;
        }
        benchmark::ClobberMemory();
        for (int i : s.freeOrder) PoolFree(blocks[i], got[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocFree(benchmark::State& state) {
    const Sizes& s = BatchSizes();
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            blocks[i] = malloc(static_cast<size_t>(s.sizes[i]));
            static_cast<char*>(blocks[i])[0] = 1;
        }
        benchmark::ClobberMemory();
        for (int i : s.freeOrder) free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One block of a class taken and given straight back, the common case of a short-lived text or
// vector: what the thread's cache costs per pair.
void BM_PoolPairByClass(benchmark::State& state) {
    PoolInit();
    const int asked = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int size = asked;
        void* p = PoolAlloc(size, false);
        benchmark::DoNotOptimize(p);
        PoolFree(p, size);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PoolPairByClass)->Arg(24)->Arg(100)->Arg(1000)->Arg(4096);
BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(4)->UseRealTime();
