// After warm-up, creating and releasing value units reaches neither the system heap behind the
// pooled allocator nor operator new: every unit comes from its type's pool.
#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/pool_alloc.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

std::atomic<long> g_newCalls{0};

// The allocation functions the counting ones forward to: those of the next library in the search
// order (the C++ run time, or a memory checker that replaces it), so that every new and delete of
// the program meets the same allocator whoever intercepts what.
template <class F>
F Next(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) std::abort();
    return reinterpret_cast<F>(found);
}

}  // namespace

// Every operator new of this test program is counted.
void* operator new(std::size_t size) {
    static auto next = Next<void* (*)(std::size_t)>("_Znwm");
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return next(size);
}
void operator delete(void* p) noexcept {
    static auto next = Next<void (*)(void*)>("_ZdlPv");
    next(p);
}
void operator delete(void* p, std::size_t size) noexcept {
    static auto next = Next<void (*)(void*, std::size_t)>("_ZdlPvm");
    next(p, size);
}

namespace {

void Cycle(int i) {
    CUnit* n = NewNumberUnit(i * 0.5);
    AddReference(n);
    ReleaseReference(n);
    CUnit* k = NewIntegerUnit(i);
    AddReference(k);
    ReleaseReference(k);
    CStringUnit* s = NewStringUnit("steady text");
    s->AssignNumber(i, nullptr);
    AddReference(s);
    ReleaseReference(s);
}

struct HeapState {
    long newCalls;
    size_t inUse;
    size_t mapped;
    int freeBlocks[kPoolClassCount];
};

HeapState Snapshot() {
    HeapState state{};
    state.newCalls = g_newCalls.load();
    struct mallinfo2 info = mallinfo2();
    state.inUse = info.uordblks;
    state.mapped = info.hblkhd;
    for (int c = 0; c < kPoolClassCount; ++c) state.freeBlocks[c] = PoolFreeCount(c);
    return state;
}

}  // namespace

TEST(SteadyState, MillionCyclesTouchNoHeap) {
    // The counter sees operator new, unless a memory checker has taken the function over.
    long counted = g_newCalls.load();
    ::operator delete(::operator new(4));
    bool counting = g_newCalls.load() == counted + 1;
    for (int i = 0; i < 1000; ++i) Cycle(i);
    HeapState before = Snapshot();
    for (int i = 0; i < 1000000; ++i) Cycle(i);
    HeapState after = Snapshot();
    EXPECT_EQ(after.newCalls, before.newCalls);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.mapped, before.mapped);
    for (int c = 0; c < kPoolClassCount; ++c) EXPECT_EQ(after.freeBlocks[c], before.freeBlocks[c]) << c;
    if (!counting) GTEST_SKIP() << "operator new is replaced by a memory checker: its calls are not counted";
}
