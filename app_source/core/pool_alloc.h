// The pooled allocator: 36 size classes from 8 to 1048576 bytes, free lists reused last-freed-first,
// larger requests straight from the system heap with 262144 bytes of headroom. Blocks of the classes
// up to 4096 bytes are cut from large regions of system memory; the others are system allocations
// of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// A stack of pointers whose array lives on the system heap (the pool cannot serve its own free lists).
// The first push allocates 4096 bytes; the array doubles whenever it is full.
struct CPtrStack {
    int32_t count;      // pointers on the stack
    int32_t used;       // bytes used
    int32_t allocated;  // bytes allocated
    void** data;

    void Push(void* p);
    void* Pop();  // null when empty
    void Free();  // releases the array itself
};

constexpr int kPoolClassCount = 36;
constexpr int kPoolDirectClass = 36;
constexpr int kPoolLargestClass = 1048576;
constexpr int kPoolDirectExtra = 262144;
// Texts, vectors and streams whose block holds this many bytes or more grow by half the block at
// least, so that appending piece by piece stays linear; smaller blocks follow the class sizes.
constexpr int kGeometricGrowthFrom = 4096;

extern const int kPoolClassSizes[kPoolClassCount];

void PoolInit();
void* PoolAlloc(int& size, bool zero);
// As PoolAlloc, except that a block cut afresh for a class up to 4096 bytes comes from a region of
// its own, on a 32-byte boundary: the blocks asked for this way (the elements of a movie) lie back to
// back in the order they are made, not among the small blocks made with each of them. A freed block
// goes back to its class as any other and may serve either call.
void* PoolAllocApart(int& size, bool zero);
void* PoolAllocArgs(int size, bool zero);
// As PoolAlloc, for a large block the caller can do without (a canvas's pixels): null when the system
// has no memory for a block of its own, where PoolAlloc would end the program.
void* PoolTryAlloc(int& size, bool zero);
void* PoolAllocDirect(int size, bool zero);
void PoolFree(void* p, int size);
void* PoolRealloc(void* p, int oldSize, int& newSize);
void* PoolReallocDirect(void* p, int newSize);
// Empties every free list: blocks of their own go back to the system, blocks cut from a region are
// kept aside for later allocations of their class.
void PoolReleaseFree();

// Blocks of exactly kPoolCompactSize bytes without a header, 8-byte aligned, for the small value units
// (numbers, integers, unsigned numbers, booleans) that are made by the thousand: a header would double
// them. They go back through PoolFreeCompact only; PoolBlocksInUse counts them with the class of
// their size.
constexpr int kPoolCompactSize = 24;
void* PoolAllocCompact();
void PoolFreeCompact(void* p);

// Class index for a request, or kPoolDirectClass when no class is large enough.
int PoolClassFor(int size);
// Number of blocks waiting on a class's free list (for tests and diagnostics).
int PoolFreeCount(int classIndex);
// Number of blocks of a class handed out and not yet freed (for benchmarks and diagnostics); blocks
// larger than the largest class are not counted.
int64_t PoolBlocksInUse(int classIndex);
