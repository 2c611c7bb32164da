#include "core/pool_alloc.h"

#include <cstdint>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/test_env.h"

TEST(PoolAlloc, SizeClassesRoundUp) {
    struct Case { int asked; int got; } cases[] = {
        {0, 8}, {-5, 8}, {1, 8}, {8, 8}, {9, 16}, {49, 64}, {4096, 4096}, {4097, 4620},
        {4620, 4620}, {4621, 6144}, {1048576, 1048576}, {1048577, 1048577 + 262144},
    };
    for (auto c : cases) {
        int size = c.asked;
        void* p = PoolAlloc(size, true);
        EXPECT_EQ(size, c.got) << "asked " << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "asked " << c.asked;
        PoolFree(p, size);
    }
}

TEST(PoolAlloc, DirectBlockIsUsableToItsReportedSize) {
    int size = 1048577;
    auto* p = static_cast<unsigned char*>(PoolAlloc(size, true));
    ASSERT_EQ(size, 1048577 + 262144);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    p[size - 1] = 7;
    int before = PoolFreeCount(kPoolClassCount - 1);
    PoolFree(p, size);  // on no free list of the classes
    EXPECT_EQ(PoolFreeCount(kPoolClassCount - 1), before);
    PoolFree(nullptr, 100);
}

// A large block given back serves the next large request it can hold without the system: a text
// grown by one copy after another then reuses the pages it had, instead of faulting in fresh ones
// for every copy. A request of less than half a kept block's size gets a block of its own.
TEST(PoolAlloc, FreedLargeBlocksServeTheNextLargeRequests) {
    PoolReleaseFree();
    int size = 2 << 20;
    auto* first = static_cast<unsigned char*>(PoolAlloc(size, false));
    memset(first, 0xAB, static_cast<size_t>(size));
    PoolFree(first, size);
    int larger = (2 << 20) + 25;
    auto* kept = static_cast<unsigned char*>(PoolAlloc(larger, false));
    EXPECT_EQ(kept, first);
    EXPECT_EQ(larger, (2 << 20) + 25 + kPoolDirectExtra);
    // The same pages, never given back: fresh pages from the system would read as zeros.
    EXPECT_EQ(kept[size - 1], 0xAB);
    PoolFree(kept, larger);
    larger = (2 << 20) + 25;
    auto* second = static_cast<unsigned char*>(PoolAlloc(larger, true));
    EXPECT_EQ(second, first);
    int nonZero = 0;
    for (int i = 0; i < larger; i++) nonZero += second[i] != 0;
    EXPECT_EQ(nonZero, 0);
    second[larger - 1] = 1;
    PoolFree(second, larger);
    int small = kPoolLargestClass / 2 + 1;  // a pooled block, never a kept large one
    void* pooled = PoolAlloc(small, false);
    EXPECT_NE(pooled, first);
    int quarter = 1048577;  // a direct block, of less than half the size of the 8 MB one kept below
    void* own = PoolAllocDirect((8 << 20), false);
    PoolFree(own, 8 << 20);
    void* apart = PoolAlloc(quarter, false);
    EXPECT_NE(apart, own);
    PoolFree(apart, quarter);
    PoolFree(pooled, small);
    PoolReleaseFree();
}

TEST(PoolAlloc, FreedBlocksAreReusedLastFreedFirst) {
    int a = 20, b = 24, c = 17;  // all class 2 (24 bytes)
    void* pa = PoolAlloc(a, false);
    void* pb = PoolAlloc(b, false);
    int before = PoolFreeCount(2);
    PoolFree(pa, a);
    PoolFree(pb, b);
    EXPECT_EQ(PoolFreeCount(2), before + 2);
    EXPECT_EQ(PoolAlloc(c, false), pb);
    EXPECT_EQ(c, 24);
    // A reused block comes back zero-filled when asked.
    memset(pb, 0xAB, 24);
    PoolFree(pb, 24);
    int d = 23;
    auto* pd = static_cast<unsigned char*>(PoolAlloc(d, true));
    ASSERT_EQ(pd, pb);
    for (int i = 0; i < 24; i++) EXPECT_EQ(pd[i], 0) << i;
    EXPECT_EQ(PoolAlloc(d, false), pa);
    PoolFree(pa, 24);
    PoolFree(pd, 24);
}

TEST(PoolAlloc, ReallocAlwaysTakesANewBlockAndCopies) {
    int size = 24;
    auto* p = static_cast<unsigned char*>(PoolAlloc(size, false));
    for (int i = 0; i < 24; i++) p[i] = static_cast<unsigned char>(i + 1);
    int newSize = 22;
    auto* q = static_cast<unsigned char*>(PoolRealloc(p, 24, newSize));
    EXPECT_NE(q, p);
    EXPECT_EQ(newSize, 24);
    for (int i = 0; i < 24; i++) EXPECT_EQ(q[i], i + 1) << i;
    // Shrinking copies only what fits; growing from null is a plain allocation.
    int small = 8;
    auto* r = static_cast<unsigned char*>(PoolRealloc(q, 24, small));
    EXPECT_EQ(small, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(r[i], i + 1) << i;
    int fresh = 100;
    void* s = PoolRealloc(nullptr, 0, fresh);
    EXPECT_EQ(fresh, 128);
    PoolFree(r, small);
    PoolFree(s, fresh);
}

TEST(PoolAlloc, ReallocDirectKeepsContent) {
    auto* p = static_cast<unsigned char*>(PoolReallocDirect(nullptr, 10));
    memcpy(p, "0123456789", 10);
    p = static_cast<unsigned char*>(PoolReallocDirect(p, 100000));
    EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
    p[99999] = 1;
    PoolFree(p, 100000);
    // A pooled block handed in is moved to a direct block, never resized behind its class's back.
    int size = 16;
    auto* pooled = static_cast<unsigned char*>(PoolAlloc(size, false));
    memcpy(pooled, "abcdefghijklmnop", 16);
    int before = PoolFreeCount(1);
    auto* moved = static_cast<unsigned char*>(PoolReallocDirect(pooled, 4000));
    EXPECT_EQ(memcmp(moved, "abcdefghijklmnop", 16), 0);
    EXPECT_EQ(PoolFreeCount(1), before + 1);
    moved[3999] = 1;
    PoolFree(moved, 4000);
}

TEST(PoolAlloc, ReleaseFreeEmptiesEveryList) {
    void* blocks[kPoolClassCount];
    for (int i = 0; i < kPoolClassCount; i++) {
        int size = kPoolClassSizes[i];
        blocks[i] = PoolAlloc(size, false);
    }
    for (int i = 0; i < kPoolClassCount; i++) PoolFree(blocks[i], kPoolClassSizes[i]);
    for (int i = 0; i < kPoolClassCount; i++) EXPECT_GE(PoolFreeCount(i), 1) << i;
    PoolReleaseFree();
    for (int i = 0; i < kPoolClassCount; i++) EXPECT_EQ(PoolFreeCount(i), 0) << i;
    int size = 40;
    void* p = PoolAlloc(size, true);
    EXPECT_EQ(size, 40);
    PoolFree(p, size);
    EXPECT_EQ(PoolFreeCount(4), 1);
}

TEST(PoolAlloc, ReleasedBlocksComeBackZeroFilledWhenAsked) {
    // After a release the small classes may hand out blocks that were in use before; a zero-filled
    // request must not see what they held.
    for (int size : {8, 40, 384, 4096}) {
        int asked = size;
        auto* p = static_cast<unsigned char*>(PoolAlloc(asked, false));
        memset(p, 0xAB, static_cast<size_t>(asked));
        PoolFree(p, asked);
        PoolReleaseFree();
        auto* q = static_cast<unsigned char*>(PoolAlloc(asked, true));
        int nonZero = 0;
        for (int i = 0; i < asked; i++) nonZero += q[i] != 0;
        EXPECT_EQ(nonZero, 0) << "size " << size;
        PoolFree(q, asked);
    }
}

TEST(PoolAlloc, ManyBlocksOfAClassKeepTheirOwnBytes) {
    // More blocks of each class than one stretch of system memory holds: every block is written
    // to its full size and must still hold its own pattern when all have been written.
    for (int size : {24, 384, 4096}) {
        std::vector<unsigned char*> blocks;
        for (int n = 0; n < 3 * (2 << 20) / size; n++) {
            int asked = size;
            auto* p = static_cast<unsigned char*>(PoolAlloc(asked, false));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            memset(p, n & 0xFF, static_cast<size_t>(asked));
            blocks.push_back(p);
        }
        int bad = 0;
        for (size_t n = 0; n < blocks.size(); n++) {
            for (int i = 0; i < size; i += 8) bad += blocks[n][i] != (n & 0xFF);
            bad += blocks[n][size - 1] != (n & 0xFF);
        }
        EXPECT_EQ(bad, 0) << "size " << size;
        for (unsigned char* p : blocks) PoolFree(p, size);
    }
}

namespace {

// A block written with its slack: size 0 for a compact block.
struct Block {
    unsigned char* p;
    int size;
};

// The bytes that differ from the round each block was written in (perRound blocks to a round).
int WrongBytes(const std::vector<Block>& blocks, size_t perRound) {
    int bad = 0;
    for (size_t k = 0; k < blocks.size(); k++) {
        unsigned char want = static_cast<unsigned char>((k / perRound) & 0xFF);
        int size = blocks[k].size != 0 ? blocks[k].size + 2 : kPoolCompactSize;
        for (int i = 0; i < size; i++) bad += blocks[k].p[i] != want;
    }
    return bad;
}

void FreeAll(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        if (b.size == 0)
            PoolFreeCompact(b.p);
        else
            PoolFree(b.p, b.size);
    }
}

}  // namespace

TEST(PoolAlloc, CompactBlocksBesideCutBlocksKeepTheirBytesAndCounts) {
    // Compact blocks cut between ordinary blocks whose slack is written too: no write may reach a
    // neighbour, every block goes back to where it came from, and the counts return to where they were.
    const int sizes[] = {32, 192, 4096};
    std::vector<int64_t> before;
    for (int c = 0; c < kPoolClassCount; ++c) before.push_back(PoolBlocksInUse(c));
    std::vector<Block> blocks;
    for (int n = 0; n < 3 * (2 << 20) / 1024; n++) {
        auto* compact = static_cast<unsigned char*>(PoolAllocCompact());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(compact) % 8, 0u);
        memset(compact, n & 0xFF, kPoolCompactSize);
        blocks.push_back({compact, 0});
        int asked = sizes[n % 3];
        auto* p = static_cast<unsigned char*>(PoolAlloc(asked, false));
        memset(p, n & 0xFF, static_cast<size_t>(asked) + 2);
        blocks.push_back({p, asked});
    }
    EXPECT_EQ(PoolBlocksInUse(PoolClassFor(kPoolCompactSize)) - before[PoolClassFor(kPoolCompactSize)],
              static_cast<int64_t>(blocks.size() / 2));
    EXPECT_EQ(WrongBytes(blocks, 2), 0);
    FreeAll(blocks);
    for (int c = 0; c < kPoolClassCount; ++c) EXPECT_EQ(PoolBlocksInUse(c), before[c]) << "class " << c;
    // The last compact block freed is the next one handed out.
    void* again = PoolAllocCompact();
    EXPECT_EQ(again, blocks[blocks.size() - 2].p);
    PoolFreeCompact(again);
}

// The sanitizer builds give every block a system allocation of its own: nothing is cut, apart or not.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kBlocksAreCut = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kBlocksAreCut = false;
#else
constexpr bool kBlocksAreCut = true;
#endif
#else
constexpr bool kBlocksAreCut = true;
#endif

TEST(PoolAlloc, BlocksAskedApartFollowEachOtherAndKeepTheirBytes) {
    // Blocks asked apart, each made between ordinary and compact blocks, over more than one region:
    // every block written with its slack keeps its bytes, the apart ones follow each other on 32-byte
    // boundaries, and all go back to their classes.
    std::vector<int64_t> before;
    for (int c = 0; c < kPoolClassCount; ++c) before.push_back(PoolBlocksInUse(c));
    const int apartSizes[] = {512, 768, 1536};
    std::vector<Block> blocks, apart;
    for (int n = 0; n < 3 * (2 << 20) / 1024; n++) {
        int asked = apartSizes[n % 3] - 8;
        auto* a = static_cast<unsigned char*>(PoolAllocApart(asked, false));
        ASSERT_EQ(asked, apartSizes[n % 3]);
        memset(a, n & 0xFF, static_cast<size_t>(asked) + 2);
        blocks.push_back({a, asked});
        apart.push_back({a, asked});
        int ordinary = 192;
        auto* p = static_cast<unsigned char*>(PoolAlloc(ordinary, false));
        memset(p, n & 0xFF, static_cast<size_t>(ordinary) + 2);
        blocks.push_back({p, ordinary});
        auto* compact = static_cast<unsigned char*>(PoolAllocCompact());
        memset(compact, n & 0xFF, kPoolCompactSize);
        blocks.push_back({compact, 0});
    }
    EXPECT_EQ(WrongBytes(blocks, 3), 0);
    if (kBlocksAreCut) {
        // Each fresh block asked apart begins where the one asked before it ends (its header and
        // slack rounded up to the boundary), except where a region ends or a block freed earlier in
        // this process (perhaps an ordinary one) is taken again.
        size_t following = 0, misaligned = 0;
        for (size_t k = 1; k < apart.size(); k++) {
            if (apart[k].p == apart[k - 1].p + ((16 + apart[k - 1].size + 31) & ~31)) {
                following++;
                misaligned += reinterpret_cast<uintptr_t>(apart[k].p) % 32 != 0;
            }
        }
        EXPECT_EQ(misaligned, 0u);
        EXPECT_GE(following, apart.size() * 9 / 10);
    }
    FreeAll(blocks);
    for (int c = 0; c < kPoolClassCount; ++c) EXPECT_EQ(PoolBlocksInUse(c), before[c]) << "class " << c;
    // A block asked apart goes back to its class: an ordinary request takes it again.
    int size = 512;
    EXPECT_EQ(PoolAlloc(size, false), apart[apart.size() - 3].p);
    PoolFree(apart[apart.size() - 3].p, size);
}

TEST(CPtrStack, GrowsByDoublingFromAPage) {
    CPtrStack stack{};
    EXPECT_EQ(stack.Pop(), nullptr);
    const int n = 4096 / static_cast<int>(sizeof(void*)) + 1;
    for (intptr_t i = 1; i <= n; i++) {
        stack.Push(reinterpret_cast<void*>(i));
        EXPECT_EQ(stack.allocated, i * static_cast<intptr_t>(sizeof(void*)) <= 4096 ? 4096 : 8192) << i;
    }
    EXPECT_EQ(stack.count, n);
    EXPECT_EQ(stack.used, n * static_cast<int>(sizeof(void*)));
    for (intptr_t i = n; i >= 1; i--) EXPECT_EQ(stack.Pop(), reinterpret_cast<void*>(i));
    stack.Free();
    EXPECT_EQ(stack.data, nullptr);
    EXPECT_EQ(stack.allocated, 0);
}

// Threads allocate, fill, check and free blocks of mixed sizes at once; a block handed to two
// owners, or a torn free list, shows up as a changed fill pattern (and ThreadSanitizer sees races).
TEST(PoolAlloc, ThreadsAllocateAndFreeAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 4000;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &bad] {
            struct Held { unsigned char* p; int size; };
            Held held[16] = {};
            unsigned seed = 12345u + static_cast<unsigned>(t);
            const auto mark = static_cast<unsigned char>(t + 1);
            for (int round = 0; round < kRounds; round++) {
                seed = seed * 1103515245u + 12345u;
                Held& h = held[(seed >> 8) % 16];
                if (h.p != nullptr) {
                    for (int i = 0; i < h.size; i += 7)
                        if (h.p[i] != mark) bad++;
                    PoolFree(h.p, h.size);
                    h.p = nullptr;
                } else {
                    int size = static_cast<int>((seed >> 12) % 5000);
                    h.p = static_cast<unsigned char*>(PoolAlloc(size, (round & 1) != 0));
                    if (reinterpret_cast<uintptr_t>(h.p) % 16 != 0) bad++;
                    h.size = size;
                    memset(h.p, mark, static_cast<size_t>(size));
                    if ((round % 997) == 0) {
                        int grown = size + 3000;
                        h.p = static_cast<unsigned char*>(PoolRealloc(h.p, size, grown));
                        memset(h.p, mark, static_cast<size_t>(grown));
                        h.size = grown;
                    }
                }
            }
            for (auto& h : held) PoolFree(h.p, h.size);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(PoolAlloc, LongRunsComeBackLastFreedFirstAndAThreadsBlocksOutliveIt) {
    // Runs longer than any per-thread keeping: the blocks come back in exactly the reverse order.
    constexpr int kRun = 300;
    for (int size : {24, 40, 4096}) {
        std::vector<void*> blocks;
        for (int i = 0; i < kRun; ++i) {
            int asked = size;
            blocks.push_back(PoolAlloc(asked, false));
        }
        for (void* p : blocks) PoolFree(p, size);
        for (int i = kRun - 1; i >= 0; --i) {
            int asked = size;
            ASSERT_EQ(PoolAlloc(asked, false), blocks[i]) << size << " " << i;
        }
        for (void* p : blocks) PoolFree(p, size);
    }
    // Compact blocks too.
    std::vector<void*> compact;
    for (int i = 0; i < kRun; ++i) compact.push_back(PoolAllocCompact());
    int64_t inUse = PoolBlocksInUse(2);
    for (void* p : compact) PoolFreeCompact(p);
    EXPECT_EQ(PoolBlocksInUse(2), inUse - kRun);
    for (int i = kRun - 1; i >= 0; --i) ASSERT_EQ(PoolAllocCompact(), compact[i]) << i;
    for (void* p : compact) PoolFreeCompact(p);

    // Blocks a thread gives back before it ends are on the shared lists afterwards.
    const int cls = PoolClassFor(40);
    int freeBefore = PoolFreeCount(cls);
    int64_t inUseBefore = PoolBlocksInUse(cls);
    std::vector<void*> made(kRun);
    std::thread worker([&made] {
        for (void*& p : made) {
            int asked = 40;
            p = PoolAlloc(asked, false);
        }
        for (void* p : made) PoolFree(p, 40);
    });
    worker.join();
    EXPECT_EQ(PoolBlocksInUse(cls), inUseBefore);
    EXPECT_GE(PoolFreeCount(cls), freeBefore);
    EXPECT_GE(PoolFreeCount(cls), kRun);
}

namespace {
// Gives its block back when its thread ends, after everything the pool set up on that thread.
struct FreedAtThreadEnd {
    void* block = nullptr;
    ~FreedAtThreadEnd() { PoolFree(block, 40); }
};
}  // namespace

TEST(PoolAlloc, ABlockGivenBackLateInAThreadsEndIsNotLost) {
    const int cls = PoolClassFor(40);
    int64_t inUseBefore = PoolBlocksInUse(cls);
    std::thread worker([] {
        static thread_local FreedAtThreadEnd late;  // made before the thread's first pool block
        late.block = nullptr;
        int asked = 40;
        late.block = PoolAlloc(asked, false);
    });
    worker.join();
    EXPECT_EQ(PoolBlocksInUse(cls), inUseBefore);
}
