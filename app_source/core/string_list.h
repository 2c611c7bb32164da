// An ordered list of privately owned, zero-terminated texts. Every item is a copy in its own pooled
// block (or null), owned and freed by the list, except the borrowed items AddBorrowed appends. Valid
// when zero-filled. Indexes are not checked.
#pragma once

#include <cstdint>

#include "core/vector.h"

class CString;

class CStringList {
public:
    int32_t count = 0;
    CVector sizes;  // 32-bit: usable size of each item's block, 0 for a null item, -1 for a borrowed one
    CVector items;  // pointers to the items' texts

    CStringList() = default;
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    int32_t Count() const { return count; }
    const char* GetAt(int32_t i) const { return static_cast<const char*>(items.GetPointer(i)); }
    const char* operator[](int32_t i) const { return GetAt(i); }

    int32_t Add(const char* text);
    // Appends a text the list does not copy and never frees: it must stay in place while it is an
    // item of the list (removing or replacing it leaves its bytes alone).
    int32_t AddBorrowed(const char* text);
    // Room for n more borrowed texts after the last item, for a reader that appends many at once: it
    // fills the first k slots with non-null texts, then counts them in with CommitBorrowed(k) before
    // any other use of the list.
    const char** BorrowedSlots(int32_t n);
    void CommitBorrowed(int32_t k);
    void InsertAt(int32_t i, const char* text);
    void InsertOrAdd(int32_t i, const char* text);
    void SetAt(int32_t i, const char* text);
    void RemoveAt(int32_t i);
    void RemoveLast();
    // Removes item i and returns its text in a shared buffer (valid until the next TakeAt);
    // null for a null item.
    const char* TakeAt(int32_t i);
    void Clear();
    const char* Last() const { return GetAt(count - 1); }

    int32_t Find(const char* text) const;
    int32_t FindLast(const char* text) const;
    int32_t FindNoCase(const char* text) const;
    int32_t FindInFirst(const char* text, int32_t n) const;  // items 0 to n, n included
    int32_t AddUnique(const char* text);
    int32_t AddUniqueInFirst(const char* text, int32_t n);
    bool ItemEquals(int32_t i, const char* text) const;
    bool operator==(const CStringList& other) const;
    bool operator!=(const CStringList& other) const { return !(*this == other); }

    // The items in order, each after the prefix when one is given, separated by the separator
    // ("," when none is given); a shared buffer valid until the next Join.
    const char* Join(const char* separator, const char* prefix) const;
    void Concatenate(CString& out) const;
    void AppendTo(CStringList& other) const;
    void CopyTo(CStringList& other) const;
    void Move(int32_t to, int32_t from, int32_t n);
    // Cuts the text at each separator (at most maxParts items, -1 for no limit) and appends the
    // pieces to out, trimmed when asked; returns out's count.
    static int32_t Split(CStringList& out, const char* text, const char* separator, int32_t maxParts, bool trim);

private:
    void Store(int32_t i, const char* text, bool insert);
};
