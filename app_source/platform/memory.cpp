/*
 * Wraps the Linux calls for mapping memory, advising on page size, and measuring the stack and the
 * machine. The madvise results are ignored on purpose, since a kernel that declines leaves the
 * memory usable. The stack limit is looked up once per thread and cached, which keeps the check
 * cheap enough for every level of a recursion.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void* MapMemoryRegion(size_t size, bool populate) {
    // Twice the size is mapped, and what lies outside the aligned region is unmapped again.
    void* mapped = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(mapped);
    // Rounds up to a multiple of size, which works only for a power of two. With size 0x200000 and
    // start 0x300000, aligned is 0x400000; the head and the tail given back are 0x100000 each.
    uintptr_t aligned = (start + size - 1) & ~(uintptr_t{size} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    uintptr_t tail = start + size * 2 - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    if (populate) {
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        madvise(reinterpret_cast<void*>(aligned), size, MADV_POPULATE_WRITE);
#endif
    } else {
#ifdef MADV_NOHUGEPAGE
        madvise(reinterpret_cast<void*>(aligned), size, MADV_NOHUGEPAGE);
#endif
    }
    return reinterpret_cast<void*>(aligned);
}

void AdviseLargePages(void* p, size_t size, bool populate) {
#ifdef MADV_HUGEPAGE
    const uintptr_t page = 4096;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    // Start rounds up and end rounds down, so neighbours sharing an edge page are untouched:
    // 0x1100 with size 0x3000 gives 0x2000 to 0x4000.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(page - 1);
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (populate) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
#else
    (void)p;
    (void)size;
#endif
    (void)populate;
}

void* ThreadStackLowest() {
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
    }
    return address;
}

long NativeStackLeft() {
    // The stack's lowest address, found once per thread.
    thread_local char* limit = nullptr;
    if (!limit) {
        limit = static_cast<char*>(ThreadStackLowest());
        if (!limit) limit = reinterpret_cast<char*>(1);
    }
    char here;
    return static_cast<long>(&here - limit);
}

size_t SystemBlockSize(void* block) { return malloc_usable_size(block); }
int64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize;
}
