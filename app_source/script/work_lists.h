// Work lists of the script engine: collection lists lent out for one binding or evaluation and given
// back with their arrays, so that running a statement does not grow fresh arrays again. A lent list
// is not reference counted; it comes out empty and goes back emptied (its items released).
#pragma once

#include <cstdint>

class CCollectionUnit;

CCollectionUnit* TakeWorkList();
void GiveBackWorkList(CCollectionUnit* list);

// Releases every item, last first, and keeps the list's array, tag and name.
void ReleaseItems(CCollectionUnit& list);

// Moves every item of from to the end of out with their references, growing out once; from is left
// empty with its array.
void MoveItemsInto(CCollectionUnit& out, CCollectionUnit& from);

// Lets the list hold `more` further items without growing again. The array ends up the size that
// pushing them one by one would have grown it to.
void ReserveItems(CCollectionUnit& list, int32_t more);

// A work list for the length of a scope.
class CWorkList {
public:
    CWorkList() : list_(TakeWorkList()) {}
    ~CWorkList() { GiveBackWorkList(list_); }
    CWorkList(const CWorkList&) = delete;
    CWorkList& operator=(const CWorkList&) = delete;
    CCollectionUnit& operator*() const { return *list_; }
    CCollectionUnit* operator->() const { return list_; }

private:
    CCollectionUnit* list_;
};
