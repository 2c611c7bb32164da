// Memory taken from the system in large regions, for the pooled allocator, and the calling thread's
// native stack.
#pragma once

#include <cstddef>
#include <cstdint>

// A region of `size` bytes (a power of two) aligned to its size, so the system can back it with large
// pages, and filled with pages at once (touching fresh pages one by one costs a fault each). Null when
// the system has no memory to give. Regions are never given back.
// Without populate, the pages are neither made ahead nor large: they cost memory only as they are
// first written.
void* MapMemoryRegion(size_t size, bool populate = true);

// Asks the system to back the whole pages inside [p, p + size) with large pages as they are first
// touched, for a big buffer about to be filled (a fault per 4096-byte page costs more than the copy).
// Only a hint: nothing changes for the caller, and memory the allocator owns stays its own. With
// populate, the pages are made at once (for a buffer that is about to be written whole): the system
// then fills the range with large pages in one call instead of one fault per page.
void AdviseLargePages(void* p, size_t size, bool populate = false);

// The lowest usable address of the calling thread's stack; null when the system does not tell.
void* ThreadStackLowest();
// Bytes of native stack left to the calling thread below the caller's frame. Deeply recursive readers
// (scripts, documents) stop with a report before the stack runs out.
long NativeStackLeft();
// The usable size of a block the system heap handed out (at least what was asked for).
size_t SystemBlockSize(void* block);

// The machine's physical memory in bytes; 0 when the system does not tell.
int64_t PhysicalMemoryBytes();
