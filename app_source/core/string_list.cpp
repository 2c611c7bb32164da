/*
 * Keeps an ordered list of texts in two parallel vectors: items holds the pointers, sizes the
 * block size each is freed with, and count mirrors their length. A text is either copied into a
 * pooled block the list owns, or borrowed, marked by size -1, and must then stay alive as long as
 * the list refers to it. A change must keep both vectors and count in step, or a later free would
 * use the wrong size. Comparisons treat null as different from an empty text.
 */
#include "core/string_list.h"

#include <cstring>

#include "core/pool_alloc.h"
#include "core/text_string.h"

namespace {

// A private pooled copy of a text (null stays null); size receives the block's usable size.
char* CopyText(const char* text, int32_t& size) {
    if (text == nullptr) {
        size = 0;
        return nullptr;
    }
    size_t length = strlen(text);
    int block = static_cast<int>(length + 1);
    auto* copy = static_cast<char*>(PoolAlloc(block, false));
    memcpy(copy, text, length + 1);
    // PoolAlloc may have raised block to its class size; that value, not length + 1, is what the
    // block must be freed with.
    size = block;
    return copy;
}

constexpr int32_t kBorrowed = -1;

// The sizes of a run of borrowed items, which Clear passes over whole.
constexpr int32_t kBorrowedRun = 64;
struct BorrowedRun {
    int32_t sizes[kBorrowedRun];
    constexpr BorrowedRun() : sizes() {
        for (int32_t& size : sizes) size = kBorrowed;
    }
};
constexpr BorrowedRun kAllBorrowed;

// Frees an item's block unless the item is borrowed.
void FreeItem(void* text, int32_t size) {
    if (size != kBorrowed) PoolFree(text, size);
}

bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return strcmp(a, b) == 0;
}

// Folds only A to Z: 'K' (75) becomes 107 and meets 'k', while bytes from 128 up must match
// exactly.
bool SameTextNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

// The vectors free their blocks themselves.
CStringList::~CStringList() { Clear(); }

void CStringList::Store(int32_t i, const char* text, bool insert) {
    int32_t size = 0;
    char* copy = CopyText(text, size);
    if (insert) {
        items.InsertPointer(i, copy);
        sizes.InsertInt(i, size);
        count++;
    } else {
        // The copy is made first: the text may be the item it replaces.
        void* old = items.SetPointer(i, copy);
        // SetInt hands back the size it replaces, so the old block is freed with its own size and
        // an old borrowed text is left alone.
        FreeItem(old, sizes.SetInt(i, size));
    }
}

int32_t CStringList::Add(const char* text) {
    int32_t size = 0;
    char* copy = CopyText(text, size);
    items.PushPointer(copy);
    sizes.PushInt(size);
    return count++;
}

int32_t CStringList::AddBorrowed(const char* text) {
    items.PushPointer(const_cast<char*>(text));
    sizes.PushInt(text != nullptr ? kBorrowed : 0);
    return count++;
}

// Makes room for n more items and returns the first free slot. The caller writes text pointers
// there, then calls CommitBorrowed with the number written, at most n; nothing may be added or
// removed in between, since the slots begin at the current count.
const char** CStringList::BorrowedSlots(int32_t n) {
    items.ReservePointers(count + n);
    sizes.ReserveInts(count + n);
    return const_cast<const char**>(reinterpret_cast<char**>(items.Pointers())) + count;
}

void CStringList::CommitBorrowed(int32_t k) {
    if (k <= 0) return;
    // Every slot holds a borrowed text: its size is kBorrowed, all bits set.
    static_assert(kBorrowed == -1);
    std::memset(sizes.Ints() + count, 0xFF, static_cast<size_t>(k) * sizeof(int32_t));
    // The vectors' count is in items and used in bytes: with 8-byte pointers, k = 3 adds 24 to
    // items.used and 12 to sizes.used.
    items.count += k;
    items.used += k * static_cast<int32_t>(sizeof(void*));
    sizes.count += k;
    sizes.used += k * static_cast<int32_t>(sizeof(int32_t));
    count += k;
}

void CStringList::InsertAt(int32_t i, const char* text) { Store(i, text, true); }

void CStringList::InsertOrAdd(int32_t i, const char* text) {
    if (i == count) Add(text);
    else InsertAt(i, text);
}

void CStringList::SetAt(int32_t i, const char* text) { Store(i, text, false); }

void CStringList::RemoveAt(int32_t i) {
    int32_t size = sizes.RemoveInt(i);
    FreeItem(items.RemovePointer(i), size);
    count--;
}

void CStringList::RemoveLast() { RemoveAt(count - 1); }

const char* CStringList::TakeAt(int32_t i) {
    static CString taken;  // user-interface thread only
    const char* text = GetAt(i);
    bool isNull = text == nullptr;
    // Copied out before RemoveAt can free the text; the result holds until the next TakeAt on any
    // list.
    taken = text;
    RemoveAt(i);
    return isNull ? nullptr : taken.data;
}

void CStringList::Clear() {
    // A file reader's table borrows nearly all of its many texts: a run of them is passed over by
    // comparing its sizes with a run of kBorrowed at once. Any other run, and the rest below a whole
    // run, is freed item by item, from the last to the first.
    const int32_t* held = sizes.Ints();
    void* const* texts = items.Pointers();
    // With 130 borrowed items, the sizes 66 to 129 and then 2 to 65 are passed over whole, and
    // items 1 and 0 are visited singly.
    for (int32_t i = count; i > 0;) {
        const int32_t run = i < kBorrowedRun ? i : kBorrowedRun;
        if (run == kBorrowedRun && std::memcmp(held + i - run, kAllBorrowed.sizes, sizeof kAllBorrowed.sizes) == 0) {
            i -= run;
            continue;
        }
        for (const int32_t last = i - run; i > last;) {
            --i;
            FreeItem(texts[i], held[i]);
        }
    }
    items.Empty();
    sizes.Empty();
    count = 0;
}

int32_t CStringList::Find(const char* text) const {
    for (int32_t i = 0; i < count; i++)
        if (SameText(GetAt(i), text)) return i;
    return -1;
}

int32_t CStringList::FindLast(const char* text) const {
    for (int32_t i = count - 1; i >= 0; i--)
        if (SameText(GetAt(i), text)) return i;
    return -1;
}

int32_t CStringList::FindNoCase(const char* text) const {
    for (int32_t i = 0; i < count; i++)
        if (SameTextNoCase(GetAt(i), text)) return i;
    return -1;
}

// n is the last index looked at, not a count: n = 2 covers items 0 to 2. A larger n is cut to the
// end of the list, and a negative one finds nothing.
int32_t CStringList::FindInFirst(const char* text, int32_t n) const {
    int32_t last = n < count - 1 ? n : count - 1;
    for (int32_t i = 0; i <= last; i++)
        if (SameText(GetAt(i), text)) return i;
    return -1;
}

int32_t CStringList::AddUnique(const char* text) {
    int32_t i = Find(text);
    return i >= 0 ? i : Add(text);
}

int32_t CStringList::AddUniqueInFirst(const char* text, int32_t n) {
    int32_t i = FindInFirst(text, n);
    return i >= 0 ? i : Add(text);
}

bool CStringList::ItemEquals(int32_t i, const char* text) const {
    const char* item = GetAt(i);
    if (item == text) return true;
    return item != nullptr && text != nullptr && strcmp(item, text) == 0;
}

bool CStringList::operator==(const CStringList& other) const {
    if (count != other.count) return false;
    for (int32_t i = 0; i < count; i++)
        if (!SameText(GetAt(i), other.GetAt(i))) return false;
    return true;
}

// Null items add no text but keep their separator and prefix: "a", null, "b" joined with "," give
// "a,,b". The result is overwritten by the next Join on any list.
const char* CStringList::Join(const char* separator, const char* prefix) const {
    static CString joined;  // user-interface thread only
    if (separator == nullptr) separator = ",";
    joined.Empty();
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) joined.Append(separator);
        if (prefix != nullptr) joined.Append(prefix);
        if (GetAt(i) != nullptr) joined.Append(GetAt(i));
    }
    return joined.data;
}

void CStringList::Concatenate(CString& out) const {
    out.Empty();
    for (int32_t i = 0; i < count; i++)
        if (GetAt(i) != nullptr) out.Append(GetAt(i));
}

void CStringList::AppendTo(CStringList& other) const {
    // Reading count in the loop instead would never end when a list is appended to itself.
    int32_t n = count;  // other may be this list
    for (int32_t i = 0; i < n; i++) other.Add(GetAt(i));
}

void CStringList::CopyTo(CStringList& other) const {
    // Without this the Clear below would destroy the source.
    if (&other == this) return;
    other.Clear();
    AppendTo(other);
}

void CStringList::Move(int32_t to, int32_t from, int32_t n) {
    for (int32_t k = 0; k < n; k++) {
        void* item = items.RemovePointer(from + k);
        // The size travels with its pointer, so a borrowed text stays borrowed and an owned block
        // keeps the size it is freed with.
        int32_t size = sizes.RemoveInt(from + k);
        items.InsertPointer(to + k, item);
        sizes.InsertInt(to + k, size);
    }
}

// Adds the parts to out as copies, after whatever it already holds; the returned count includes
// those earlier items. A maxParts of -1 sets no limit, otherwise the last part takes the rest
// uncut: "a,b,c" with maxParts 2 gives "a" and "b,c". An empty or null text still adds one part,
// while an empty or null separator adds nothing and returns 0.
int32_t CStringList::Split(CStringList& out, const char* text, const char* separator, int32_t maxParts,
                           bool trim) {
    if (separator == nullptr || separator[0] == '\0') return 0;
    if (text == nullptr) text = "";
    size_t sepLength = strlen(separator);
    CString part;
    auto addPart = [&](const char* start, size_t length) {
        part.AssignBytes(static_cast<int>(length), start);
        if (trim) part.Trim();
        out.Add(part.data);
    };
    const char* start = text;
    int32_t cut = 0;
    for (const char* at = strstr(start, separator); at != nullptr && (maxParts == -1 || cut < maxParts - 1);
         at = strstr(start, separator)) {
        addPart(start, static_cast<size_t>(at - start));
        start = at + sepLength;
        cut++;
    }
    addPart(start, strlen(start));
    return out.count;
}
