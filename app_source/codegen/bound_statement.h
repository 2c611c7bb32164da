// What the two action compilers share of a statement's bound tokens.
#pragma once

#include "values/collection_unit.h"

class CUnit;

// A bound list made and released here.
class BoundList {
public:
    BoundList() : list_(NewCollectionUnit()) { AddReference(list_); }
    ~BoundList() { ReleaseReference(list_); }
    BoundList(const BoundList&) = delete;
    BoundList& operator=(const BoundList&) = delete;
    CCollectionUnit& operator*() { return *list_; }

private:
    CCollectionUnit* list_;
};

// Whether the last item of a statement's expression leaves a value the statement must drop.
bool LeavesValue(CUnit* last);
