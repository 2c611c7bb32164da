#include "core/pool_alloc.h"
#include "core/spin_lock.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include <atomic>
#include <mutex>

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
// lock. Only the diagnostics read them. Blocks a thread cuts on its own are added when it takes a
// further stretch of a region, moves blocks onto a shared list, or ends.
int64_t g_made[kPoolClassCount];

// One lock guards every free list; it is held only for a push or a pop, never around the system heap.
// Held that briefly and hardly ever contended, it spins instead of entering the system's mutex on
// every allocation and release.
using PoolSpinLock = CSpinLock;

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

// Asks for the lines of a block (its first 1024 bytes at most) ahead of the writes that will fill
// it. The allocations ask so for the block the next request of the same class will get: a freed block
// has mostly left the processor's caches by the time it is handed out again, and the code that fills
// a fresh block would otherwise wait for each of its lines in turn. Asked one request ahead, the lines
// arrive while the caller works on other things; loading a large document, which fills the blocks the
// document before it freed, spent about a fifth of its time waiting so.
constexpr uintptr_t kLine = 64;
constexpr int kPrefetchBytes = 1024;
// Asks for every line that holds a byte of [from, from + bytes), to be written (kWrite 1) or read (0).
template <int kWrite>
inline void PrefetchLines(const void* from, uintptr_t bytes) {
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    const uintptr_t end = at + bytes;
    for (at &= ~(kLine - 1); at < end; at += kLine) __builtin_prefetch(reinterpret_cast<const void*>(at), kWrite, 3);
}
inline void PrefetchForWrite(const void* block, int size) {
    PrefetchLines<1>(block, static_cast<uintptr_t>(size < kPrefetchBytes ? size : kPrefetchBytes));
}

[[noreturn]] void FailAlloc(const char* format, long long bytes) {
    char text[128];
    snprintf(text, sizeof text, format, bytes);
    FatalError(text);
}

// The second header byte tells where a block came from.
constexpr unsigned char kFromSystem = 0;  // a system allocation of its own
constexpr unsigned char kCut = 1;         // cut from a region

// Set while PoolTryAlloc runs: a system block that cannot be had is answered with null.
constinit thread_local bool t_mayFail = false;

void* NewSystemBlock(int classIndex, size_t usable, bool zero) {
    auto* block = static_cast<unsigned char*>(zero ? calloc(1, usable + kHeader + kSlack)
                                                   : malloc(usable + kHeader + kSlack));
    if (block == nullptr && t_mayFail) return nullptr;
    if (block == nullptr) FailAlloc("Cannot allocate %lld bytes", static_cast<long long>(usable));
    block[kClassByte] = static_cast<unsigned char>(classIndex);
    block[kOriginByte] = kFromSystem;
    if (classIndex < kPoolClassCount) {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        ++g_made[classIndex];
    }
    return block + kHeader;
}

// Freed blocks larger than the largest class are kept for the next large requests, a few of them and
// up to a total size: a text or buffer made afresh a little larger again and again (a text grown by
// concatenation, a stream copied on every step) would otherwise have the system map fresh pages for
// each copy and fault in every one of them. Their usable size is the system's (the header does not
// record it). Guarded by the lock.
constexpr int kKeptLargeCount = 4;
constexpr size_t kKeptLargeMost = size_t{32} << 20;   // a larger block goes straight back
constexpr size_t kKeptLargeTotal = size_t{64} << 20;  // all kept blocks together
struct KeptLarge {
    unsigned char* block;
    size_t usable;
};
KeptLarge g_keptLarge[kKeptLargeCount];
int g_keptLargeCount = 0;
size_t g_keptLargeBytes = 0;

size_t LargeUsable(unsigned char* block) { return SystemBlockSize(block) - kHeader - kSlack; }

// A kept block of at least `usable` bytes and not much more, or null.
unsigned char* TakeKeptLarge(size_t usable) {
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    int best = -1;
    for (int i = 0; i < g_keptLargeCount; ++i) {
        size_t size = g_keptLarge[i].usable;
        if (size >= usable && size / 2 <= usable && (best < 0 || size < g_keptLarge[best].usable)) best = i;
    }
    if (best < 0) return nullptr;
    unsigned char* block = g_keptLarge[best].block;
    g_keptLargeBytes -= g_keptLarge[best].usable;
    g_keptLarge[best] = g_keptLarge[--g_keptLargeCount];
    return block;
}

// Keeps a freed large block, in place of the smallest kept one when all places are taken and that is
// smaller; whatever is not kept goes back to the system.
void KeepLarge(unsigned char* block) {
    size_t usable = LargeUsable(block);
    unsigned char* dropped = block;
    if (usable > static_cast<size_t>(kPoolLargestClass) && usable <= kKeptLargeMost) {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        int place = g_keptLargeCount < kKeptLargeCount ? g_keptLargeCount : -1;
        if (place < 0) {
            place = 0;
            for (int i = 1; i < kKeptLargeCount; ++i)
                if (g_keptLarge[i].usable < g_keptLarge[place].usable) place = i;
            if (g_keptLarge[place].usable >= usable) place = -1;
        }
        size_t leaving = place >= 0 && place < g_keptLargeCount ? g_keptLarge[place].usable : 0;
        if (place >= 0 && g_keptLargeBytes - leaving + usable <= kKeptLargeTotal) {
            dropped = place < g_keptLargeCount ? g_keptLarge[place].block : nullptr;
            if (place == g_keptLargeCount) ++g_keptLargeCount;
            g_keptLargeBytes += usable - leaving;
            g_keptLarge[place] = {block, usable};
        }
    }
    free(dropped);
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

// A stretch of a region, cut from its start.
struct Region {
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;

    size_t Room() const { return static_cast<size_t>(end - next); }
};
// What is left of the newest region; each thread takes a stretch of it at a time and cuts its
// blocks from that stretch alone, without the lock. A thread that cuts again where its last stretch
// ended just lengthens it, so one thread's blocks lie back to back in the order they are made, across
// stretches, as if it cut the region directly.
constexpr int kOrdinary = 0;
constexpr int kApartCut = 1;  // where the blocks asked for apart are cut (PoolAllocApart)
Region g_region[2];
constexpr size_t kApartAlign = 32;
constexpr size_t kStretch = 65536;
static_assert(kStretch % kApartAlign == 0, "a stretch keeps the blocks' boundaries");
// Stretches that ended threads had not cut, as (next, end) pairs; taken before the region is cut further.
CPtrStack g_leftover[2];
CPtrStack g_setAside[kPoolClassCount];

// The region of the blocks asked for apart is written into only as blocks are cut from it: a program
// that makes a few elements does not pay for a whole region of them.
unsigned char* NewRegion(int kind) {
    void* region = MapMemoryRegion(kRegionSize, kind == kOrdinary);
    if (region == nullptr) FailAlloc("Cannot allocate %lld bytes", static_cast<long long>(kRegionSize));
    return static_cast<unsigned char*>(region);
}

// Puts a fresh region in place; the rest of the one before is left unused. Apart, the first block's
// address is the first boundary after its header. The caller holds the lock.
void InstallRegion(int kind, unsigned char* region) {
    g_region[kind].next = kind == kApartCut ? region + kApartAlign - kHeader : region;
    // The last block's slack must stay inside the region.
    g_region[kind].end = region + kRegionSize - kSlack;
}

// Gives a thread's stretch room for `bytes` more if the region has it (the caller holds the lock).
// A stretch that ends where the region's rest begins grows into it; otherwise its rest, too short for
// the block, is left, and the stretch starts over on a leftover stretch or on the region's rest.
void LengthenStretch(Region& stretch, int kind, size_t bytes) {
    Region& shared = g_region[kind];
    if (stretch.end != shared.next || stretch.end == nullptr) {
        CPtrStack& leftover = g_leftover[kind];
        while (leftover.count >= 2) {
            auto* end = static_cast<unsigned char*>(leftover.Pop());
            auto* next = static_cast<unsigned char*>(leftover.Pop());
            if (static_cast<size_t>(end - next) >= bytes) {
                stretch = {next, end};
                return;
            }
            // Too short for the block: its rest is left unused, as at the end of a region.
        }
        stretch = {shared.next, shared.next};
    }
    size_t grow = shared.Room() < kStretch ? shared.Room() : kStretch;
    stretch.end += grow;
    shared.next = stretch.end;
}

// Hands the uncut rest of a thread's stretch back when the thread ends (the caller holds the lock).
void ReturnStretch(Region& stretch, int kind) {
    if (stretch.Room() > 0) {
        if (stretch.end == g_region[kind].next) {
            g_region[kind].next = stretch.next;
        } else {
            g_leftover[kind].Push(stretch.next);
            g_leftover[kind].Push(stretch.end);
        }
    }
    stretch = {};
}

// Bytes a block of each class up to 4096 takes in a region, header and slack included, rounded up to
// 16 bytes or, apart, to 32.
constexpr int kCutClasses = 19;
struct BlockSteps {
    uint32_t bytes[2][kCutClasses];
    constexpr BlockSteps() : bytes() {
        for (int c = 0; c < kCutClasses; ++c) {
            bytes[kOrdinary][c] = static_cast<uint32_t>((kHeader + kClassSizesInit[c] + 15) & ~size_t{15});
            bytes[kApartCut][c] = static_cast<uint32_t>((kHeader + kClassSizesInit[c] + kApartAlign - 1) & ~(kApartAlign - 1));
        }
    }
};
constexpr BlockSteps kSteps;
static_assert(kClassSizesInit[kCutClasses - 1] == 4096 && kLastCutClass < kCutClasses, "cut classes");

// Writes a fresh block's class and origin into its header and returns the caller's address.
inline void* MarkCut(unsigned char* block, int classIndex) {
    block[kOriginByte] = kCut;
    block[kClassByte] = static_cast<unsigned char>(classIndex);
    return block + kHeader;
}

// Compact blocks are cut in runs of 4096 bytes from the region: a gap of 16 bytes that takes the slack
// of the block cut before the run, then 170 blocks back to back. They are counted with the class of
// their size.
constexpr int kCompactClass = 2;
static_assert(kClassSizesInit[kCompactClass] == kPoolCompactSize, "compact blocks count with their class");
constexpr size_t kCompactRun = 4096;
constexpr size_t kCompactGap = 16;
CPtrStack g_compactFree;
// The run a thread cuts from once its own stretch is gone (see ThreadCache).
Region g_compactRun;
// Compact blocks neither on g_compactFree nor in a run: handed out, or in a thread's cache.
int64_t g_compactInUse;

// Each thread keeps the blocks it freed last of the classes up to 4096 bytes (and compact blocks) in a
// cache of its own, on top of the shared free lists: taking or giving back a block then needs no lock.
// Locking for every block showed in every load of a large document: the locked instruction waits for
// all the object stores before it. A cache behaves as the top of its class's free list: a block given
// back is the next one handed out, a cache that runs full moves its older half onto the shared list,
// and an empty one takes the top of the shared list, in the same order. A thread's cache goes back to
// the shared lists when the thread ends; the diagnostics count the asking thread's cache as free.
constexpr int kCachedClasses = kCutClasses;  // the classes up to 4096 bytes
constexpr int kCacheSlots = 64;
constexpr int kCacheMove = kCacheSlots / 2;
constexpr int kCompactSlot = kCachedClasses;  // the compact blocks' cache

// A cache's state.
constexpr uint8_t kUnused = 0;  // the flush at thread end is not in place yet
constexpr uint8_t kOpen = 1;
constexpr uint8_t kClosed = 2;  // the thread is ending: blocks go straight to the shared lists

struct ThreadCache {
    void* blocks[kCachedClasses + 1][kCacheSlots];
    int32_t count[kCachedClasses + 1];
    // Fresh blocks are cut without the lock from the thread's own stretches of the regions, and
    // compact blocks from a run of its own; the shared counts learn of them later (see g_made).
    Region stretch[2];
    Region compactRun;
    int64_t made[kCachedClasses + 1];
    uint8_t state;
};
constinit thread_local ThreadCache t_cache{};

// Blocks of each class (and compact blocks) waiting on the shared lists or set aside. Written under
// the lock; a thread whose cache is empty reads it without, and cuts a fresh block on its own only
// when nothing waits.
std::atomic<int32_t> g_waiting[kCachedClasses + 1];

CPtrStack& SharedListOf(int slot) { return slot == kCompactSlot ? g_compactFree : g_free[slot]; }

// After a change of a shared list or a set-aside list (under the lock).
void NoteWaiting(int slot) {
    if (slot > kCachedClasses) return;
    int32_t waiting = SharedListOf(slot).count + (slot < kCachedClasses ? g_setAside[slot].count : 0);
    g_waiting[slot].store(waiting, std::memory_order_relaxed);
}

// Adds the blocks the thread cut on its own to the shared counts (under the lock).
void FoldMade(ThreadCache& cache) {
    for (int c = 0; c < kCachedClasses; ++c) g_made[c] += cache.made[c];
    g_compactInUse += cache.made[kCompactSlot];
    memset(cache.made, 0, sizeof cache.made);
}

void FlushThreadCache(ThreadCache& cache);
void CloseThreadCache(ThreadCache& cache);

// Registered on a thread's first use of its cache; moves the cache back when the thread ends.
struct ThreadCacheFlush {
    bool armed = false;
    ~ThreadCacheFlush() { CloseThreadCache(t_cache); }
};
thread_local ThreadCacheFlush t_cacheFlush;

// The calling thread's cache, or null once the thread is ending.
inline ThreadCache* Cache() {
    ThreadCache& cache = t_cache;
    if (cache.state != kOpen) [[unlikely]] {
        if (cache.state == kClosed) return nullptr;
        cache.state = kOpen;
        t_cacheFlush.armed = true;  // its first use on this thread registers the flush
    }
    return &cache;
}

// Moves the older half of a full cache onto the shared list (under the lock).
void SpillCache(ThreadCache& cache, int slot) {
    void** blocks = cache.blocks[slot];
    {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        FoldMade(cache);
        CPtrStack& shared = SharedListOf(slot);
        for (int i = 0; i < kCacheMove; ++i) shared.Push(blocks[i]);
        if (slot == kCompactSlot) g_compactInUse -= kCacheMove;
        NoteWaiting(slot);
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
    // The pointers the next refill copies were written when their blocks were freed, often long
    // before: asked for now, they arrive while the cache hands out the blocks just moved.
    if (int next = shared.count < kCacheMove ? shared.count : kCacheMove; next > 0)
        PrefetchLines<0>(shared.data + (shared.count - next), sizeof(void*) * static_cast<size_t>(next));
    if (slot == kCompactSlot) g_compactInUse += n;
    NoteWaiting(slot);
}

// Moves every cached block onto the shared lists (under the lock).
void FlushThreadCacheLocked(ThreadCache& cache) {
    FoldMade(cache);
    for (int slot = 0; slot <= kCachedClasses; ++slot) {
        CPtrStack& shared = SharedListOf(slot);
        for (int i = 0; i < cache.count[slot]; ++i) shared.Push(cache.blocks[slot][i]);
        if (slot == kCompactSlot) g_compactInUse -= cache.count[slot];
        cache.count[slot] = 0;
        NoteWaiting(slot);
    }
}

void FlushThreadCache(ThreadCache& cache) {
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    FlushThreadCacheLocked(cache);
}

// At thread end: the cache goes back, and so do the uncut rests of the thread's stretches and of its
// compact run (whose blocks join the shared free list). Blocks given back from here on (later
// destructors of the thread) go to the shared lists.
void CloseThreadCache(ThreadCache& cache) {
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    FlushThreadCacheLocked(cache);
    ReturnStretch(cache.stretch[kOrdinary], kOrdinary);
    ReturnStretch(cache.stretch[kApartCut], kApartCut);
    // Measured by the room left, so that a thread that never took a run (both ends null) does no
    // arithmetic on a null pointer.
    for (Region& run = cache.compactRun; run.Room() >= kPoolCompactSize; run.next += kPoolCompactSize)
        g_compactFree.Push(run.next);
    cache.compactRun = {};
    NoteWaiting(kCompactSlot);
    cache.state = kClosed;
}

// The blocks of a class waiting in the calling thread's cache.
int CachedCount(int slot) {
    const ThreadCache& cache = t_cache;
    return cache.state == kClosed ? 0 : cache.count[slot];
}

// Blocks the calling thread cut that the shared counts do not include yet.
int64_t UnfoldedCount(int slot) { return t_cache.made[slot]; }

// Puts a freed block into the calling thread's cache when the cache is open and has room for it.
inline bool PushCached(int slot, void* p) {
    ThreadCache& cache = t_cache;
    int32_t n = cache.count[slot];
    if (cache.state != kOpen || n >= kCacheSlots) return false;
    cache.blocks[slot][n] = p;
    cache.count[slot] = n + 1;
    return true;
}

// A compact block when the thread's cache and run have none (or the thread has no cache).
[[gnu::noinline]] void* AllocCompactMissed() {
    ThreadCache* cache = Cache();
    unsigned char* region = nullptr;
    for (;;) {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        if (region != nullptr) InstallRegion(kOrdinary, region);
        void* p = nullptr;
        if (cache != nullptr) {
            RefillCacheLocked(*cache, kCompactSlot);
            if (cache->count[kCompactSlot] > 0) return cache->blocks[kCompactSlot][--cache->count[kCompactSlot]];
        } else {
            p = g_compactFree.Pop();
            NoteWaiting(kCompactSlot);
        }
        if (p == nullptr) {
            // A new run is taken from the thread's stretch, or from the region's rest once the thread
            // is ending.
            Region& run = cache != nullptr ? cache->compactRun : g_compactRun;
            if (run.Room() < kPoolCompactSize) {
                Region& from = cache != nullptr ? cache->stretch[kOrdinary] : g_region[kOrdinary];
                if (cache != nullptr) FoldMade(*cache);
                if (cache != nullptr && from.Room() < kCompactRun) LengthenStretch(from, kOrdinary, kCompactRun);
                if (from.Room() >= kCompactRun) {
                    run = {from.next + kCompactGap, from.next + kCompactRun};
                    from.next += kCompactRun;
                }
            }
            if (run.Room() >= kPoolCompactSize) {
                p = run.next;
                run.next += kPoolCompactSize;
            }
        }
        if (p != nullptr) {
            ++g_compactInUse;
            return p;
        }
        region = NewRegion(kOrdinary);
    }
}

}  // namespace

void* PoolAllocCompact() {
    if constexpr (kLastCutClass < 0) {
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
    } else {
        ThreadCache& cache = t_cache;
        int32_t n = cache.count[kCompactSlot];
        if (n > 0) [[likely]] {
            cache.count[kCompactSlot] = n - 1;
            if (n > 1) PrefetchForWrite(cache.blocks[kCompactSlot][n - 2], kPoolCompactSize);
            return cache.blocks[kCompactSlot][n - 1];
        }
        Region& run = cache.compactRun;
        if (run.Room() >= kPoolCompactSize && g_waiting[kCompactSlot].load(std::memory_order_relaxed) == 0) {
            void* p = run.next;
            run.next += kPoolCompactSize;
            ++cache.made[kCompactSlot];
            return p;
        }
        return AllocCompactMissed();
    }
}

void PoolFreeCompact(void* p) {
    if (p == nullptr) return;
    if constexpr (kLastCutClass >= 0) {
        if (PushCached(kCompactSlot, p)) [[likely]]
            return;
        if (ThreadCache* open = Cache()) {
            if (open->count[kCompactSlot] == kCacheSlots) SpillCache(*open, kCompactSlot);
            open->blocks[kCompactSlot][open->count[kCompactSlot]++] = p;
            return;
        }
    }
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    --g_compactInUse;
    g_compactFree.Push(p);
    NoteWaiting(kCompactSlot);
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

// A block of a class up to 4096 bytes when the thread's cache is empty and its stretch cannot serve
// (or something waits on the shared lists): the top of the shared list, a set-aside block, or a block
// cut afresh, which the region hands out zero-filled already.
[[gnu::noinline]] void* AllocMissed(int index, bool zero, int kind) {
    ThreadCache* cache = Cache();
    const size_t usable = static_cast<size_t>(kPoolClassSizes[index]);
    const size_t step = kSteps.bytes[kind][index];
    unsigned char* region = nullptr;
    for (;;) {
        void* p = nullptr;
        {
            std::lock_guard<PoolSpinLock> guard(PoolLock());
            if (region != nullptr) InstallRegion(kind, region);
            if (cache != nullptr) {
                RefillCacheLocked(*cache, index);
                if (cache->count[index] > 0) p = cache->blocks[index][--cache->count[index]];
                if (int32_t left = cache->count[index]; left > 0)
                    PrefetchForWrite(cache->blocks[index][left - 1], static_cast<int>(usable));
            } else {
                p = g_free[index].Pop();
            }
            if (p == nullptr && index <= kLastCutClass) p = g_setAside[index].Pop();
            NoteWaiting(index);
            if (p == nullptr && index <= kLastCutClass) {
                // A thread that is ending cuts from the region's rest directly.
                Region& cut = cache != nullptr ? cache->stretch[kind] : g_region[kind];
                if (cache != nullptr && cut.Room() < step) {
                    FoldMade(*cache);
                    LengthenStretch(cut, kind, step);
                }
                if (cut.Room() >= step) {
                    unsigned char* block = cut.next;
                    cut.next += step;
                    ++g_made[index];
                    return MarkCut(block, index);
                }
            }
        }
        if (p != nullptr) {
            if (zero) memset(p, 0, usable);
            return p;
        }
        if (index > kLastCutClass) return NewSystemBlock(index, usable, zero);
        // The system is asked outside the lock; should another thread have put a region in place
        // meanwhile, the rest of that one is left unused.
        region = NewRegion(kind);
    }
}

template <bool kApart>
void* AllocBlock(int& size, bool zero);

// Requests of nothing, and of more than 4096 bytes.
template <bool kApart>
[[gnu::noinline]] void* AllocOther(int& size, bool zero) {
    if (size <= 0) {
        size = kPoolClassSizes[0];
        return AllocBlock<kApart>(size, zero);
    }
    int index = PoolClassFor(size);
    if (index == kPoolDirectClass) {
        // The headroom must not carry the size past what an int can report back.
        if (size > INT_MAX - kPoolDirectExtra) FailAlloc("Cannot allocate %lld bytes", size);
        size += kPoolDirectExtra;
        return PoolAllocDirect(size, zero);
    }
    int classSize = kPoolClassSizes[index];
    size = classSize;
    void* p;
    {
        std::lock_guard<PoolSpinLock> guard(PoolLock());
        p = g_free[index].Pop();
    }
    if (p == nullptr) return NewSystemBlock(index, static_cast<size_t>(classSize), zero);
    if (zero) memset(p, 0, static_cast<size_t>(classSize));
    return p;
}

// The common case is a block from the thread's cache or one cut from its stretch, without the lock.
template <bool kApart>
inline void* AllocBlock(int& size, bool zero) {
    if (static_cast<unsigned>(size) - 1u >= static_cast<unsigned>(kSmallTableLimit)) [[unlikely]]
        return AllocOther<kApart>(size, zero);
    const int index = kSmallClasses.index[(size + 7) >> 3];
    size = kClassSizesInit[index];
    ThreadCache& cache = t_cache;
    int32_t n = cache.count[index];
    if (n > 0) [[likely]] {
        void* p = cache.blocks[index][n - 1];
        cache.count[index] = n - 1;
        if (n > 1) PrefetchForWrite(cache.blocks[index][n - 2], size);
        if (zero) memset(p, 0, static_cast<size_t>(size));
        return p;
    }
    if constexpr (kLastCutClass >= 0) {
        constexpr int kind = kApart ? kApartCut : kOrdinary;
        Region& stretch = cache.stretch[kind];
        const size_t step = kSteps.bytes[kind][index];
        if (stretch.Room() >= step && g_waiting[index].load(std::memory_order_relaxed) == 0) {
            unsigned char* block = stretch.next;
            stretch.next += step;
            ++cache.made[index];
            return MarkCut(block, index);
        }
    }
    return AllocMissed(index, zero, kApart ? kApartCut : kOrdinary);
}

// Gives a block back when the thread's cache cannot take it as it is.
[[gnu::noinline]] void FreeMissed(void* p, int index) {
    if (index == kPoolDirectClass) {
        KeepLarge(SystemBlock(p));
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
    NoteWaiting(index);
}

}  // namespace

void* PoolAlloc(int& size, bool zero) { return AllocBlock<false>(size, zero); }

void* PoolAllocApart(int& size, bool zero) { return AllocBlock<true>(size, zero); }

void* PoolAllocArgs(int size, bool zero) { return AllocBlock<false>(size, zero); }

void* PoolTryAlloc(int& size, bool zero) {
    if (size > INT_MAX - kPoolDirectExtra) return nullptr;
    t_mayFail = true;
    void* block = AllocBlock<false>(size, zero);
    t_mayFail = false;
    return block;
}

void* PoolAllocDirect(int size, bool zero) {
    if (size < 0) size = 0;
    if (size > kPoolLargestClass) {
        if (unsigned char* block = TakeKeptLarge(static_cast<size_t>(size))) {
            if (zero) memset(block + kHeader, 0, static_cast<size_t>(size));
            return block + kHeader;
        }
        // Taken from the system in steps of 64 KB: kept again, the block also serves the requests a
        // little larger than this one that usually follow.
        constexpr size_t kStep = size_t{64} << 10;
        size_t whole = (static_cast<size_t>(size) + kHeader + kSlack + kStep - 1) & ~(kStep - 1);
        return NewSystemBlock(kPoolDirectClass, whole - kHeader - kSlack, zero);
    }
    return NewSystemBlock(kPoolDirectClass, static_cast<size_t>(size), zero);
}

void PoolFree(void* p, int /*size*/) {
    if (p == nullptr) return;
    int index = ClassOf(p);
    if (index < kCachedClasses && PushCached(index, p)) [[likely]]
        return;
    FreeMissed(p, index);
}

void* PoolRealloc(void* p, int oldSize, int& newSize) {
    // A large block that stays large is resized by the system, which can move its pages instead of
    // copying them.
    if (p != nullptr && ClassOf(p) == kPoolDirectClass && PoolClassFor(newSize) == kPoolDirectClass) {
        if (newSize > INT_MAX - kPoolDirectExtra) FailAlloc("Cannot allocate %lld bytes", newSize);
        newSize += kPoolDirectExtra;
        return PoolReallocDirect(p, newSize);
    }
    void* fresh = AllocBlock<false>(newSize, false);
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
    for (int i = 0; i < g_keptLargeCount; ++i) free(g_keptLarge[i].block);
    g_keptLargeCount = 0;
    g_keptLargeBytes = 0;
    for (int i = 0; i < kPoolClassCount; ++i) {
        while (void* p = g_free[i].Pop()) {
            if (OriginOf(p) == kCut) {
                g_setAside[i].Push(p);
            } else {
                free(SystemBlock(p));
                --g_made[i];
            }
        }
        NoteWaiting(i);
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
    int64_t own = 0;  // what the asking thread cut and the shared counts do not include yet
    if (classIndex < kCachedClasses) own += UnfoldedCount(classIndex) - CachedCount(classIndex);
    if (classIndex == kCompactClass) own += UnfoldedCount(kCompactSlot) - CachedCount(kCompactSlot);
    std::lock_guard<PoolSpinLock> guard(PoolLock());
    int64_t compact = classIndex == kCompactClass ? g_compactInUse : 0;
    return g_made[classIndex] - g_free[classIndex].count - g_setAside[classIndex].count + compact + own;
}
