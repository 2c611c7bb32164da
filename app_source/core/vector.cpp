/*
 * Implements growable arrays of raw elements (pointers, integers, doubles or bytes), an array of
 * fixed-size records, and a list of byte blocks. The arrays grow through GrowBlock, which may move
 * the block, so an element's address holds only until the next growth. InsertGap and RemoveGap
 * shift the vector's elements and keep count and used in step, while the searches share hint to
 * start near the last hit. The block list keeps three parallel vectors, where one index describes
 * one block, and a stored capacity above 0 marks a block it must free.
 */
#include "core/vector.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/byte_stream.h"
#include "core/number_text.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

constexpr int32_t kPointerSize = static_cast<int32_t>(sizeof(void*));
constexpr int32_t kIntSize = 4;
constexpr int32_t kDoubleSize = 8;

// Grows a pooled block so that it holds at least `needed` bytes (computed wide by the callers, so
// that an overflowing size is seen); from kGeometricGrowthFrom bytes on by half its size at least, so
// that appending one element at a time stays linear; the class size the allocator returns becomes the new capacity. A size past
// what an int can hold ends the program, as any failed allocation does.
constexpr int64_t kMaxBlock = 2147483647 - 262144 - 64;

void GrowBlock(void*& data, int32_t& allocated, int64_t needed) {
    if (needed <= allocated) return;
    if (needed > kMaxBlock) FatalError("Cannot allocate memory");
    int64_t wanted = needed;
    // Past the threshold, a block of 10000 bytes asked to hold 10008 requests 15000, so the next
    // pushes find room without another reallocation.
    if (allocated >= kGeometricGrowthFrom && wanted < int64_t{allocated} + allocated / 2)
        wanted = int64_t{allocated} + allocated / 2;
    // Growing by half can pass the limit although the needed size does not; capping still covers
    // the need and keeps the cast to int in range.
    if (wanted > kMaxBlock) wanted = kMaxBlock;
    int size = static_cast<int>(wanted);
    data = PoolRealloc(data, allocated, size);
    allocated = size;
}

}  // namespace

// ---- CVector ----

CVector::CVector(CVector&& other) noexcept
    : hint(other.hint), count(other.count), used(other.used), allocated(other.allocated), data(other.data) {
    // The source must give up the block, or both destructors would free it. All zeros is a valid
    // empty vector.
    other.hint = other.count = other.used = other.allocated = 0;
    other.data = nullptr;
}

CVector& CVector::operator=(CVector&& other) noexcept {
    if (this != &other) {
        // Free leaves this vector zeroed, so the swaps below hand that empty state to other.
        // Without the self check it would throw away the elements being assigned.
        Free();
        std::swap(hint, other.hint);
        std::swap(count, other.count);
        std::swap(used, other.used);
        std::swap(allocated, other.allocated);
        std::swap(data, other.data);
    }
    return *this;
}

void CVector::Free() {
    PoolFree(data, allocated);
    hint = count = used = allocated = 0;
    data = nullptr;
}

void CVector::Reserve(int64_t bytes) { GrowBlock(data, allocated, bytes); }

// Opens a gap of `size` bytes for element i (i == count appends) and returns its address.
char* CVector::InsertGap(int32_t i, int32_t size) {
    // Growing comes first because it may move the block; base is read only afterwards.
    GrowBlock(data, allocated, int64_t{used} + size);
    char* base = static_cast<char*>(data);
    int32_t at = i * size;
    // With three integers (used 12) and i = 1, at is 4 and 8 bytes move from offset 4 to 8. The
    // ranges overlap, hence memmove.
    if (at < used) memmove(base + at + size, base + at, static_cast<size_t>(used - at));
    used += size;
    count++;
    return base + at;
}

void CVector::RemoveGap(int32_t i, int32_t size) {
    char* base = static_cast<char*>(data);
    int32_t at = i * size;
    // Bytes behind the removed element; 0 for the last one, where nothing has to move. Callers
    // read the element beforehand, since the shift overwrites it.
    int32_t tail = used - at - size;
    if (tail > 0) memmove(base + at, base + at + size, static_cast<size_t>(tail));
    used -= size;
    count--;
}

// Hands back the replaced pointer, because the vector does not release what its elements point at.
void* CVector::SetPointer(int32_t i, void* p) {
    void* old = Pointers()[i];
    Pointers()[i] = p;
    return old;
}

// Slow path of PushPointer, taken when the block has no room. InsertGap has already raised count,
// so the new index is count - 1.
int32_t CVector::PushPointerGrowing(void* p) {
    memcpy(InsertGap(count, kPointerSize), &p, sizeof p);
    return count - 1;
}

void CVector::InsertPointer(int32_t i, void* p) { memcpy(InsertGap(i, kPointerSize), &p, sizeof p); }

void* CVector::RemovePointer(int32_t i) {
    void* p = Pointers()[i];
    RemoveGap(i, kPointerSize);
    return p;
}

// Sets the count without writing to any elements gained, so the caller fills them. Shrinking keeps
// the block.
void CVector::Resize(int32_t n) {
    if (n < 0) n = 0;
    GrowBlock(data, allocated, int64_t{n} * kPointerSize);
    count = n;
    used = n * kPointerSize;
}

void CVector::AppendTo(CVector& other) const {
    if (used <= 0) return;
    // The source address is read after this growth, so appending a vector to itself copies from
    // the block's new place.
    GrowBlock(other.data, other.allocated, int64_t{other.used} + used);
    memcpy(static_cast<char*>(other.data) + other.used, data, static_cast<size_t>(used));
    other.used += used;
    other.count += count;
}

// Scans from the hint to the end, then from 0 up to the element before the hint. A hit at i
// leaves the hint at i - step.
template <class Match>
int32_t CVector::FindFrom(Match match, int32_t step) {
    if (count <= 0) return -1;
    // The stored hint can be negative after a hit near the front, or past the end after removals;
    // both restart at 0.
    if (hint < 0 || hint >= count) hint = 0;
    int32_t start = hint;
    for (int32_t i = start; i < count; i++) {
        if (match(i)) {
            // Starting step elements early lets a repeated search for the same value hit again
            // soon: a hit at 10 with step 4 leaves 6. With duplicates, the index found depends on
            // the hint and need not be the lowest.
            hint = i - step;
            return i;
        }
    }
    for (int32_t i = 0; i < start; i++) {
        if (match(i)) {
            hint = i - step;
            return i;
        }
    }
    return -1;
}

int32_t CVector::FindPointer(const void* p) {
    void** items = Pointers();
    return FindFrom([&](int32_t i) { return items[i] == p; }, 1);
}

int32_t CVector::FindText(const char* text) {
    void** items = Pointers();
    // A null text looks for a null element; the other search skips null elements, which strcmp
    // must not be given.
    if (text == nullptr) return FindFrom([&](int32_t i) { return items[i] == nullptr; }, 4);
    return FindFrom(
        [&](int32_t i) { return items[i] != nullptr && strcmp(static_cast<const char*>(items[i]), text) == 0; }, 4);
}

int32_t CVector::SetInt(int32_t i, int32_t v) {
    int32_t old = Ints()[i];
    Ints()[i] = v;
    return old;
}

int32_t CVector::PushIntGrowing(int32_t v) {
    memcpy(InsertGap(count, kIntSize), &v, sizeof v);
    return count - 1;
}

void CVector::InsertInt(int32_t i, int32_t v) { memcpy(InsertGap(i, kIntSize), &v, sizeof v); }

int32_t CVector::RemoveInt(int32_t i) {
    int32_t v = Ints()[i];
    RemoveGap(i, kIntSize);
    return v;
}

void CVector::ResizeInts(int32_t n) {
    if (n < 0) n = 0;
    Reserve(int64_t{n} * kIntSize);
    count = n;
    used = n * kIntSize;
}

int32_t CVector::FindInt(int32_t v) {
    int32_t* items = Ints();
    return FindFrom([&](int32_t i) { return items[i] == v; }, 1);
}

// Expects ascending order and keeps it. The strict comparison puts v before its equals: 3 into 1,
// 3, 3, 5 goes to index 1.
int32_t CVector::InsertSortedInt(int32_t v) {
    int32_t i = 0;
    while (i < count && Ints()[i] < v) i++;
    InsertInt(i, v);
    return i;
}

double CVector::SetDouble(int32_t i, double x) {
    double old = Doubles()[i];
    Doubles()[i] = x;
    return old;
}

int32_t CVector::PushDouble(double x) {
    memcpy(InsertGap(count, kDoubleSize), &x, sizeof x);
    return count - 1;
}

void CVector::InsertDouble(int32_t i, double x) { memcpy(InsertGap(i, kDoubleSize), &x, sizeof x); }

double CVector::RemoveDouble(int32_t i) {
    double x = Doubles()[i];
    RemoveGap(i, kDoubleSize);
    return x;
}

int32_t CVector::InsertSortedDouble(double x) {
    int32_t i = LowerBoundDouble(x);
    InsertDouble(i, x);
    return i;
}

int32_t CVector::LowerBoundDouble(double x) const {
    int32_t i = 0;
    while (i < count && Doubles()[i] < x) i++;
    return i;
}

// Binary search over ascending values. It gives the first index whose value is not below x, or,
// with after set, the first whose value is above x; count when there is none. For 1, 2, 2, 3 and x
// = 2 that is 1, or 3 with after.
int32_t CVector::SearchDouble(double x, bool after) const {
    if (count <= 0) return 0;
    const double* d = Doubles();
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        // Elements before lo have passed this test and those from hi on have failed it, so lo and
        // hi meet at the boundary.
        bool right = after ? !(x < d[mid]) : d[mid] < x;
        if (right) lo = mid + 1; else hi = mid;
    }
    return lo;
}

// Treats the values as consecutive pairs and returns the index of a pair's first value, moving on
// while the midpoint between this pair's end and the next one's start is below x. For 0, 1, 3, 4,
// 8, 9 and x = 5 the midpoints are 2 and 6, so the result is 2. An x on a midpoint stays with the
// earlier pair.
int32_t CVector::PairMidpointIndex(double x) const {
    const double* d = Doubles();
    int32_t i = 0;
    while (i < count - 2 && (d[i + 1] + d[i + 2]) / 2 < x) i += 2;
    return i;
}

int32_t CVector::PushByte(uint8_t b) {
    *InsertGap(count, 1) = static_cast<char>(b);
    return count - 1;
}

void CVector::InsertByte(int32_t i, uint8_t b) { *InsertGap(i, 1) = static_cast<char>(b); }

uint8_t CVector::RemoveByte(int32_t i) {
    uint8_t b = Bytes()[i];
    RemoveGap(i, 1);
    return b;
}

const char* CVector::JoinInts() const {
    // User-interface thread only, like every shared text buffer.
    static char* buffer = nullptr;
    static int capacity = 0;
    // Each number takes at most 11 characters plus a separator.
    int needed = count * 12 + 1;
    // The old text is not needed, so the buffer is replaced instead of reallocated. Even an empty
    // vector needs 1 byte, so the first call allocates.
    if (needed > capacity) {
        PoolFree(buffer, capacity);
        capacity = needed;
        buffer = static_cast<char*>(PoolAlloc(capacity, false));
    }
    char* out = buffer;
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) *out++ = ',';
        // The 12 bytes hold the longest value, -2147483648, with its terminator; the next
        // separator or the final zero overwrites that terminator.
        out += snprintf(out, 12, "%d", static_cast<int>(Ints()[i]));
    }
    *out = '\0';
    return buffer;
}

const char* CVector::JoinReals(int digits) const {
    static CString joined;  // user-interface thread only
    joined.Empty();
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) joined.Append(",");
        joined.Append(RealToText(Doubles()[i], digits));
    }
    return joined.data;
}

// ---- CStructArray ----

void CStructArray::Free() {
    PoolFree(data, allocated);
    count = 0;
    allocated = 0;
    data = nullptr;
}

void CStructArray::Reserve(int64_t bytes) { GrowBlock(data, allocated, bytes); }

// A null element adds a zeroed record. The slot is computed after growing, as the block may have
// moved.
int32_t CStructArray::Add(const void* element) {
    GrowBlock(data, allocated, (int64_t{count} + 1) * size);
    void* slot = At(count);
    if (element != nullptr) memcpy(slot, element, static_cast<size_t>(size));
    else memset(slot, 0, static_cast<size_t>(size));
    return count++;
}

// Here i may equal count, which appends. The element must lie outside this array, since growing
// and shifting move its records before the copy.
void CStructArray::InsertAt(int32_t i, const void* element) {
    GrowBlock(data, allocated, (int64_t{count} + 1) * size);
    char* slot = static_cast<char*>(At(i));
    memmove(slot + size, slot, static_cast<size_t>(count - i) * static_cast<size_t>(size));
    if (element != nullptr) memcpy(slot, element, static_cast<size_t>(size));
    else memset(slot, 0, static_cast<size_t>(size));
    count++;
}

void CStructArray::SetAt(int32_t i, const void* element) {
    if (element != nullptr) memcpy(At(i), element, static_cast<size_t>(size));
    else memset(At(i), 0, static_cast<size_t>(size));
}

void CStructArray::RemoveAt(int32_t i) {
    char* slot = static_cast<char*>(At(i));
    memmove(slot, slot + size, static_cast<size_t>(count - i - 1) * static_cast<size_t>(size));
    count--;
}

// Records gained are not cleared here, unlike those Add makes from a null element.
void CStructArray::SetCount(int32_t n) {
    if (n < 0) n = 0;
    GrowBlock(data, allocated, int64_t{n} * size);
    count = n;
}

// ---- CBlockList ----

CBlockList::~CBlockList() {
    // Clear reads the capacities to decide what to free, so it must run before the vectors are
    // released.
    Clear();
    capacities.Free();
    lengths.Free();
    blocks.Free();
}

// A capacity of 0 or below is stored as 0, which makes the block borrowed: Clear will not free it.
int32_t CBlockList::Add(void* block, int32_t length, int32_t capacity) {
    capacities.PushInt(capacity > 0 ? capacity : 0);
    lengths.PushInt(length);
    blocks.PushPointer(block);
    return count++;
}

int32_t CBlockList::AddCopy(const void* bytes, int32_t n) {
    if (bytes == nullptr) return Add(nullptr, 0, 0);
    if (n < 0) n = 0;
    // Goes in as the byte count and may come back as the larger class size. Clear must free with
    // that size, so it is stored apart from the length.
    int capacity = n;
    void* block = PoolAlloc(capacity, false);
    if (n > 0) memcpy(block, bytes, static_cast<size_t>(n));
    return Add(block, n, capacity);
}

int32_t CBlockList::AddBorrowed(void* block, int32_t length) { return Add(block, length, 0); }

int32_t CBlockList::AddStream(CByteStream& stream) {
    int32_t index = Add(stream.data, stream.length, stream.capacity);
    // With capacity 0 the stream no longer owns the buffer, so only the list frees it.
    stream.capacity = 0;
    return index;
}

void CBlockList::MoveToStream(int32_t i, CByteStream& stream) { stream.Borrow(Block(i), Length(i)); }

void CBlockList::WriteTo(CByteStream& stream) const {
    for (int32_t i = 0; i < count; i++)
        if (Block(i) != nullptr) stream.WriteBytes(Block(i), Length(i));
}

void CBlockList::Clear() {
    for (int32_t i = count - 1; i >= 0; i--) {
        if (capacities.GetInt(i) > 0) PoolFree(blocks.GetPointer(i), capacities.GetInt(i));
    }
    // The three vectors are emptied together to stay parallel; their own storage is kept for the
    // next blocks.
    capacities.ResizeInts(0);
    lengths.ResizeInts(0);
    blocks.Resize(0);
    count = 0;
}
