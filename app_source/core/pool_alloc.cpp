#include "core/pool_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include <atomic>
#include <mutex>
#include <thread>

#include "orvo_core_error/orvo_core_error.h"
#include "platform/memory.h"

#define VORP_POOL_CLASS_SIZES                                                                        \
    8, 16, 24, 32, 40, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 4620,  \
        6144, 8192, 12288, 16384, 24576, 32768, 49152, 65536, 98304, 131072, 196608, 262144, 393216,   \
        524288, 786432, 1048576

const int kPoolClassSizes[kPoolClassCount] = {VORP_POOL_CLASS_SIZES};

namespace {

// Every block starts with a 16-byte header, so the caller's address stays 16-byte aligned on 64-bit
// systems; its last byte is the class index and the one before it tells where the block came from.
// Two bytes of slack follow the usable size. Blocks cut from a region lie back to back: a block's
// slack may fall on the first bytes of the next block's header, which nothing uses.
constexpr size_t kHeader = 16;
constexpr size_t kSlack = 2;
constexpr size_t kClassByte = kHeader - 1;
constexpr size_t kOriginByte = kHeader - 2;
static_assert(kOriginByte >= kSlack, "the slack must not reach the next block's class and origin");

CPtrStack g_free[kPoolClassCount];
// Blocks of each class taken from the system or cut from a region and not given back; guarded by the
// lock. Only the diagnostics read them.
int64_t g_made[kPoolClassCount];

// One lock guards every free list; it is held only for a push or a pop, never around the system heap.
// Held that briefly and hardly ever contended, it spins (yielding while another thread holds it)
// instead of entering the system's mutex on every allocation and release.
class PoolSpinLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) {
            while (held_.test(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_;  // clear from the start: no constructor needs to have run
};

constinit PoolSpinLock g_poolLock;

PoolSpinLock& PoolLock() { return g_poolLock; }

// Class index for every request up to 4096 bytes, in steps of 8 bytes: entry k serves sizes up to 8 * k.
constexpr int kSmallTableLimit = 4096;
constexpr int kClassSizesInit[kPoolClassCount] = {VORP_POOL_CLASS_SIZES};

struct SmallClassTable {
    unsigned char index[kSmallTableLimit / 8 + 1];
    constexpr SmallClassTable() : index() {
        int c = 0;
        for (int k = 0; k <= kSmallTableLimit / 8; ++k) {
            while (kClassSizesInit[c] < 8 * k) ++c;
            index[k] = static_cast<unsigned char>(c);
        }
    }
};
constexpr SmallClassTable kSmallClasses;

inline unsigned char* SystemBlock(void* p) { return static_cast<unsigned char*>(p) - kHeader; }
inline int ClassOf(void* p) { return SystemBlock(p)[kClassByte]; }
inline int OriginOf(void* p) { return SystemBlock(p)[kOriginByte]; }

[[noreturn]] void FailAlloc(const char* format, long long bytes) {
    char text[128];
    snprintf(text, sizeof text, format, bytes);
    FatalError(text);
}

// The second header byte tells where a block came from.
constexpr unsigned char kFromSystem = 0;  // a system allocation of its own
constexpr unsigned char kCut = 1;         // cut from a region

void* NewSystemBlock(int classIndex, size_t usable, bool zero) {
    auto* block = static_cast<unsigned char*>(zero ? calloc(1, usable + kHeader + kSlack)
                                                   : malloc(usable + kHeader + kSlack));
    if (block == nullptr) FailAlloc("Cannot allocate %lld bytes", static_cast<long long>(usable));
    block[kClassByte] = static_cast<unsigned char>(classIndex);
    block[kOriginByte] = kFromSystem;
    if (classIndex < kPoolClassCount) {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        ++g_made[classIndex];
    }
    return block + kHeader;
}

// Blocks of the classes up to 4096 bytes are cut one after the other from regions of 2 MB taken from
// the system at once: a large script's first compile makes a hundred thousand blocks, and a system
// allocation for each of them, with the first touch of every fresh page, cost more than the compile's
// own work. A cut block is never given back to the system on its own: PoolReleaseFree sets it aside,
// and set-aside blocks are used again before a region is cut further. The sanitizer builds keep one
// system allocation per block, so that they see every block's bounds.
// (GCC names the sanitizers with macros, clang answers __has_feature.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORP_POOL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VORP_POOL_SANITIZED)
constexpr int kLastCutClass = -1;
#else
constexpr int kLastCutClass = 18;  // 4096 bytes
#endif
constexpr size_t kRegionSize = size_t{2} << 20;

struct Region {
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
};
Region g_region;
// Where the blocks asked for apart are cut (PoolAllocApart), each on a 32-byte boundary.
Region g_apartRegion;
constexpr size_t kApartAlign = 32;
CPtrStack g_setAside[kPoolClassCount];

// The region of the blocks asked for apart is written into only as blocks are cut from it: a program
// that makes a few elements does not pay for a whole region of them.
unsigned char* NewRegion(bool apart = false) {
    void* region = MapMemoryRegion(kRegionSize, !apart);
    if (region == nullptr) FailAlloc("Cannot allocate %lld bytes", static_cast<long long>(kRegionSize));
    return static_cast<unsigned char*>(region);
}

// A set-aside or newly cut block of the class (its free list was empty); apart, it is cut from the
// region of the blocks asked for apart, on a 32-byte boundary.
void* CutBlock(int classIndex, bool zero, bool apart = false) {
    size_t usable = static_cast<size_t>(kPoolClassSizes[classIndex]);
    const size_t align = apart ? kApartAlign : 16;
    size_t step = (kHeader + usable + align - 1) & ~(align - 1);
    Region& cut = apart ? g_apartRegion : g_region;
    for (;;) {
        void* p;
        {
            std::lock_guard<PoolSpinLock> guard(PoolLock());
            p = g_setAside[classIndex].Pop();
            if (p == nullptr && static_cast<size_t>(cut.end - cut.next) >= step) {
                p = cut.next + kHeader;
                cut.next += step;
                SystemBlock(p)[kClassByte] = static_cast<unsigned char>(classIndex);
                SystemBlock(p)[kOriginByte] = kCut;
                ++g_made[classIndex];
            }
        }
        if (p != nullptr) {
            if (zero) memset(p, 0, usable);
            return p;
        }
        // The system is asked outside the lock; should another thread have put a region in place
        // meanwhile, the rest of that one is left unused.
        unsigned char* region = NewRegion(apart);
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        // Apart, the first block's address is the first boundary after its header.
        cut.next = apart ? region + kApartAlign - kHeader : region;
        // The last block's slack must stay inside the region.
        cut.end = region + kRegionSize - kSlack;
    }
}

// Compact blocks are cut in runs of 4096 bytes from the region: a gap of 16 bytes that takes the slack
// of the block cut before the run, then 170 blocks back to back. They are counted with the class of
// their size.
constexpr int kCompactClass = 2;
static_assert(kClassSizesInit[kCompactClass] == kPoolCompactSize, "compact blocks count with their class");
constexpr size_t kCompactRun = 4096;
constexpr size_t kCompactGap = 16;
CPtrStack g_compactFree;
Region g_compactRun;
// Compact blocks neither on g_compactFree nor in the run: handed out, or in a thread's cache.
int64_t g_compactInUse;

// Each thread keeps the blocks it freed last of the classes up to 4096 bytes (and compact blocks) in a
// cache of its own, on top of the shared free lists: taking or giving back a block then needs no lock.
// Locking for every block showed in every load of a large document: the locked instruction waits for
// all the object stores before it. A cache behaves as the top of its class's free list: a block given
// back is the next one handed out, a cache that runs full moves its older half onto the shared list,
// and an empty one takes the top of the shared list, in the same order. A thread's cache goes back to
// the shared lists when the thread ends; the diagnostics count the asking thread's cache as free.
constexpr int kCachedClasses = 19;  // the classes up to 4096 bytes
constexpr int kCacheSlots = 64;
constexpr int kCacheMove = kCacheSlots / 2;
constexpr int kCompactSlot = kCachedClasses;  // the compact blocks' cache

struct ThreadCache {
    void* blocks[kCachedClasses + 1][kCacheSlots];
    int32_t count[kCachedClasses + 1];
    bool registered;  // the flush at thread end is in place
    bool closed;      // the thread is ending: blocks go straight to the shared lists
};
constinit thread_local ThreadCache t_cache{};

void FlushThreadCache(ThreadCache& cache);

// Registered on a thread's first use of its cache; moves the cache back when the thread ends.
struct ThreadCacheFlush {
    bool armed = false;
    ~ThreadCacheFlush() {
        FlushThreadCache(t_cache);
        // Blocks given back from here on (later destructors of the thread) go to the shared lists.
        t_cache.closed = true;
        t_cache.registered = false;
    }
};
thread_local ThreadCacheFlush t_cacheFlush;

// The calling thread's cache, or null once the thread is ending.
inline ThreadCache* Cache() {
    ThreadCache& cache = t_cache;
    if (!cache.registered) [[unlikely]] {
        if (cache.closed) return nullptr;
        cache.registered = true;
        t_cacheFlush.armed = true;  // its first use on this thread registers the flush
    }
    return &cache;
}

CPtrStack& SharedListOf(int slot) { return slot == kCompactSlot ? g_compactFree : g_free[slot]; }

// Moves the older half of a full cache onto the shared list (under the lock).
void SpillCache(ThreadCache& cache, int slot) {
    void** blocks = cache.blocks[slot];
    {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        CPtrStack& shared = SharedListOf(slot);
        for (int i = 0; i < kCacheMove; ++i) shared.Push(blocks[i]);
        if (slot == kCompactSlot) g_compactInUse -= kCacheMove;
    }
    memmove(blocks, blocks + kCacheMove, sizeof(void*) * static_cast<size_t>(cache.count[slot] - kCacheMove));
    cache.count[slot] -= kCacheMove;
}

// Fills an empty cache from the top of the shared list, keeping its order; the caller holds the lock.
void RefillCacheLocked(ThreadCache& cache, int slot) {
    CPtrStack& shared = SharedListOf(slot);
    int n = shared.count < kCacheMove ? shared.count : kCacheMove;
    if (n == 0) return;
    memcpy(cache.blocks[slot], shared.data + (shared.count - n), sizeof(void*) * static_cast<size_t>(n));
    shared.count -= n;
    shared.used -= n * static_cast<int32_t>(sizeof(void*));
    cache.count[slot] = n;
    if (slot == kCompactSlot) g_compactInUse += n;
}

void FlushThreadCache(ThreadCache& cache) {
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    for (int slot = 0; slot <= kCachedClasses; ++slot) {
        CPtrStack& shared = SharedListOf(slot);
        for (int i = 0; i < cache.count[slot]; ++i) shared.Push(cache.blocks[slot][i]);
        if (slot == kCompactSlot) g_compactInUse -= cache.count[slot];
        cache.count[slot] = 0;
    }
}

// The blocks of a class waiting in the calling thread's cache.
int CachedCount(int slot) {
    const ThreadCache& cache = t_cache;
    return cache.closed ? 0 : cache.count[slot];
}

}  // namespace

void* PoolAllocCompact() {
    if (kLastCutClass < 0) {
        // The sanitizer builds see every block's bounds: one system allocation each.
        {
            std::lock_guard<PoolSpinLock> guard(PoolLock());
            if (void* p = g_compactFree.Pop()) {
                ++g_compactInUse;
                return p;
            }
        }
        void* p = malloc(kPoolCompactSize);
        if (p == nullptr) FailAlloc("Cannot allocate %lld bytes", kPoolCompactSize);
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        ++g_compactInUse;
        return p;
    }
    ThreadCache* cache = Cache();
    if (cache != nullptr && cache->count[kCompactSlot] > 0)
        return cache->blocks[kCompactSlot][--cache->count[kCompactSlot]];
    for (;;) {
        {
            std::lock_guard<PoolSpinLock> guard(PoolLock());
            if (cache != nullptr) {
                RefillCacheLocked(*cache, kCompactSlot);
                if (cache->count[kCompactSlot] > 0) return cache->blocks[kCompactSlot][--cache->count[kCompactSlot]];
            }
            void* p = g_compactFree.Pop();
            if (p == nullptr && g_compactRun.end - g_compactRun.next < kPoolCompactSize &&
                static_cast<size_t>(g_region.end - g_region.next) >= kCompactRun) {
                g_compactRun.next = g_region.next + kCompactGap;
                g_compactRun.end = g_region.next + kCompactRun;
                g_region.next += kCompactRun;
            }
            if (p == nullptr && g_compactRun.end - g_compactRun.next >= kPoolCompactSize) {
                p = g_compactRun.next;
                g_compactRun.next += kPoolCompactSize;
            }
            if (p != nullptr) {
                ++g_compactInUse;
                return p;
            }
        }
        unsigned char* region = NewRegion();
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        g_region.next = region;
        g_region.end = region + kRegionSize - kSlack;
    }
}

void PoolFreeCompact(void* p) {
    if (p == nullptr) return;
    if (kLastCutClass >= 0) {
        if (ThreadCache* cache = Cache()) {
            if (cache->count[kCompactSlot] == kCacheSlots) SpillCache(*cache, kCompactSlot);
            cache->blocks[kCompactSlot][cache->count[kCompactSlot]++] = p;
            return;
        }
    }
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    --g_compactInUse;
    g_compactFree.Push(p);
}

void CPtrStack::Push(void* p) {
    if (used + static_cast<int32_t>(sizeof(void*)) > allocated) {
        if (allocated > INT32_MAX / 2) FatalError("Cannot allocate memory");
        int32_t grown = allocated == 0 ? 4096 : allocated * 2;
        void* moved = realloc(data, static_cast<size_t>(grown));
        if (moved == nullptr) FatalError("Cannot allocate memory");
        data = static_cast<void**>(moved);
        allocated = grown;
    }
    data[count++] = p;
    used += static_cast<int32_t>(sizeof(void*));
}

void* CPtrStack::Pop() {
    if (count == 0) return nullptr;
    used -= static_cast<int32_t>(sizeof(void*));
    return data[--count];
}

void CPtrStack::Free() {
    free(data);
    *this = CPtrStack{};
}

int PoolClassFor(int size) {
    if (size <= kSmallTableLimit) return kSmallClasses.index[size <= 0 ? 0 : (size + 7) >> 3];
    if (size > kPoolLargestClass) return kPoolDirectClass;
    int lo = 0, hi = kPoolClassCount - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (kPoolClassSizes[mid] >= size) hi = mid; else lo = mid + 1;
    }
    return lo;
}

void PoolInit() {
    // The free lists start out empty and the lock clear (static storage, set before any code runs).
    // A second call must not drop blocks already on the lists.
    std::lock_guard<PoolSpinLock> guard(PoolLock());
}

namespace {

template <bool kApart>
void* AllocBlock(int& size, bool zero) {
    int index = PoolClassFor(size);
    if (index == kPoolDirectClass) {
        // The headroom must not carry the size past what an int can report back.
        if (size > INT_MAX - kPoolDirectExtra) FailAlloc("Cannot allocate %lld bytes", size);
        size += kPoolDirectExtra;
        return PoolAllocDirect(size, zero);
    }
    int classSize = kPoolClassSizes[index];
    size = classSize;
    void* p = nullptr;
    ThreadCache* cache = index < kCachedClasses ? Cache() : nullptr;
    if (cache != nullptr && cache->count[index] > 0) {
        p = cache->blocks[index][--cache->count[index]];
    } else {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        if (cache != nullptr) {
            RefillCacheLocked(*cache, index);
            if (cache->count[index] > 0) p = cache->blocks[index][--cache->count[index]];
        } else {
            p = g_free[index].Pop();
        }
    }
    if (p == nullptr) {
        if (index <= kLastCutClass) return CutBlock(index, zero, kApart);
        return NewSystemBlock(index, static_cast<size_t>(classSize), zero);
    }
    if (zero) memset(p, 0, static_cast<size_t>(classSize));
    return p;
}

}  // namespace

void* PoolAlloc(int& size, bool zero) { return AllocBlock<false>(size, zero); }

void* PoolAllocApart(int& size, bool zero) { return AllocBlock<true>(size, zero); }

void* PoolAllocArgs(int size, bool zero) { return PoolAlloc(size, zero); }

void* PoolAllocDirect(int size, bool zero) {
    if (size < 0) size = 0;
    return NewSystemBlock(kPoolDirectClass, static_cast<size_t>(size), zero);
}

void PoolFree(void* p, int /*size*/) {
    if (p == nullptr) return;
    int index = ClassOf(p);
    if (index == kPoolDirectClass) {
        free(SystemBlock(p));
        return;
    }
    if (index > kPoolDirectClass) InternalError();
    if (index < kCachedClasses) {
        if (ThreadCache* cache = Cache()) {
            if (cache->count[index] == kCacheSlots) SpillCache(*cache, index);
            cache->blocks[index][cache->count[index]++] = p;
            return;
        }
    }
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    g_free[index].Push(p);
}

void* PoolRealloc(void* p, int oldSize, int& newSize) {
    // A large block that stays large is resized by the system, which can move its pages instead of
    // copying them.
    if (p != nullptr && ClassOf(p) == kPoolDirectClass && PoolClassFor(newSize) == kPoolDirectClass) {
        if (newSize > INT_MAX - kPoolDirectExtra) FailAlloc("Cannot allocate %lld bytes", newSize);
        newSize += kPoolDirectExtra;
        return PoolReallocDirect(p, newSize);
    }
    void* fresh = PoolAlloc(newSize, false);
    int copy = oldSize < newSize ? oldSize : newSize;
    if (p != nullptr && copy > 0) memcpy(fresh, p, static_cast<size_t>(copy));
    PoolFree(p, oldSize);
    return fresh;
}

void* PoolReallocDirect(void* p, int newSize) {
    if (newSize < 0) newSize = 0;
    if (p == nullptr) return PoolAllocDirect(newSize, false);
    int index = ClassOf(p);
    if (index < kPoolDirectClass) {
        // A pooled block must keep its class size; move it into a direct block instead.
        void* fresh = PoolAllocDirect(newSize, false);
        int copy = kPoolClassSizes[index] < newSize ? kPoolClassSizes[index] : newSize;
        if (copy > 0) memcpy(fresh, p, static_cast<size_t>(copy));
        PoolFree(p, kPoolClassSizes[index]);
        return fresh;
    }
    if (index > kPoolDirectClass) InternalError();
    void* moved = realloc(SystemBlock(p), static_cast<size_t>(newSize) + kHeader + kSlack);
    if (moved == nullptr) FailAlloc("Cannot reallocate %lld bytes", newSize);
    return static_cast<unsigned char*>(moved) + kHeader;
}

void PoolReleaseFree() {
    if (ThreadCache* cache = Cache()) FlushThreadCache(*cache);
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    for (int i = 0; i < kPoolClassCount; ++i) {
        while (void* p = g_free[i].Pop()) {
            if (OriginOf(p) == kCut) {
                g_setAside[i].Push(p);
            } else {
                free(SystemBlock(p));
                --g_made[i];
            }
        }
    }
}

int PoolFreeCount(int classIndex) {
    if (classIndex < 0 || classIndex >= kPoolClassCount) return 0;
    int cached = classIndex < kCachedClasses ? CachedCount(classIndex) : 0;
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    return g_free[classIndex].count + cached;
}

int64_t PoolBlocksInUse(int classIndex) {
    if (classIndex < 0 || classIndex >= kPoolClassCount) return 0;
    int64_t cached = classIndex < kCachedClasses ? CachedCount(classIndex) : 0;
    if (classIndex == kCompactClass) cached += CachedCount(kCompactSlot);
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    int64_t compact = classIndex == kCompactClass ? g_compactInUse : 0;
    return g_made[classIndex] - g_free[classIndex].count - g_setAside[classIndex].count + compact - cached;
}
