// The collection unit: every item held with one reference while it is in the list.
#include "values/collection_unit.h"

#include "object/array.h"
#include "object/deferred_release.h"
#include "support/test_env.h"
#include "values/value_units.h"

TEST(CollectionUnit, PushingTwiceHoldsTwoReferences) {
    CCollectionUnit* list = NewCollectionUnit();
    CUnit* n = NewNumberUnit(1);
    list->Push(n);
    list->Push(n);
    EXPECT_EQ(n->refCount, 2);
    list->RemoveAll(n);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(n->refCount, -1);  // both released: back in its pool
    RecycleUnit(list);
}

TEST(CollectionUnit, InsertSetRemoveAndMove) {
    CCollectionUnit* list = NewCollectionUnit();
    CUnit* a = NewIntegerUnit(1);
    CUnit* b = NewIntegerUnit(2);
    CUnit* c = NewIntegerUnit(3);
    list->Push(a);
    list->Push(c);
    list->InsertAt(1, b);
    EXPECT_EQ(list->At(1), b);
    list->InsertAt(3, a);  // at the count: appended
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(a->refCount, 2);
    list->MoveItems(0, 2, 2);  // c and a to the front, in order
    EXPECT_EQ(list->At(0), c);
    EXPECT_EQ(list->At(1), a);
    EXPECT_EQ(list->At(2), a);
    EXPECT_EQ(list->At(3), b);
    CUnit* d = NewIntegerUnit(4);
    list->SetAt(0, d);
    EXPECT_EQ(c->refCount, -1);
    EXPECT_EQ(d->refCount, 1);
    list->RemoveAt(1);
    EXPECT_EQ(a->refCount, 1);
    CUnit* popped = list->Pop();
    EXPECT_EQ(popped, b);
    EXPECT_EQ(b->refCount, 1);  // the caller holds the list's reference now
    ReleaseReference(b);
    list->PopAndRelease();
    EXPECT_EQ(list->Count(), 1);
    list->tag = 107;
    list->name = "loop";
    list->Clear();
    EXPECT_EQ(list->tag, 0);
    EXPECT_EQ(list->name.length, 0);
    EXPECT_EQ(d->refCount, -1);
    RecycleUnit(list);
}

TEST(CollectionUnit, TakenItemsLiveUntilTheStatementEnds) {
    CCollectionUnit* list = NewCollectionUnit();
    CUnit* n = NewNumberUnit(5);
    list->Push(n);
    CUnit* taken = list->TakeLast();
    EXPECT_EQ(taken, n);
    EXPECT_EQ(n->refCount, 0);
    EXPECT_EQ(n->AsNumber(nullptr), 5);
    EXPECT_EQ(DeferredReleaseCount(), 1);
    ReleaseDeferred();
    EXPECT_EQ(n->refCount, -1);
    RecycleUnit(list);
}

TEST(CollectionUnit, CopiesAndAppends) {
    CCollectionUnit* list = NewCollectionUnit();
    list->Push(NewStringUnit("a"));
    list->Push(NewNumberUnit(2));
    CCollectionUnit* copy = list->Copy(58);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_NE(copy->At(0), list->At(0));
    EXPECT_STREQ(copy->At(0)->AsText(nullptr), "a");
    EXPECT_TRUE(copy->FirstIsType(6));
    EXPECT_FALSE(copy->FirstIsType(3));
    copy->AppendAll(*copy);  // appending a list to itself doubles it once
    EXPECT_EQ(copy->Count(), 4);
    copy->InsertAllAt(1, *list);
    EXPECT_EQ(copy->Count(), 6);
    EXPECT_EQ(copy->At(1), list->At(0));
    EXPECT_EQ(list->At(0)->refCount, 2);
    RecycleUnit(copy);
    EXPECT_EQ(list->At(0)->refCount, 1);
    CCollectionUnit* empty = NewCollectionUnit();
    EXPECT_FALSE(empty->FirstIsType(6));
    RecycleUnit(empty);
    RecycleUnit(list);
}

TEST(CollectionUnit, ItemsToAndFromContainers) {
    CCollectionUnit* list = NewCollectionUnit();
    list->Push(NewIntegerUnit(1));
    list->Push(NewIntegerUnit(2));
    auto* array = new CArray(false);
    AddReference(array);
    list->AddAllTo(array);
    ASSERT_EQ(array->Count(), 2);
    EXPECT_EQ(array->ItemAt(1), list->At(1));
    EXPECT_EQ(list->At(1)->refCount, 2);
    CCollectionUnit* back = NewCollectionUnit();
    back->AppendItemsOf(array);
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(back->At(0), list->At(0));
    EXPECT_EQ(list->At(0)->refCount, 3);
    RecycleUnit(back);
    ReleaseReference(array);
    EXPECT_EQ(list->At(0)->refCount, 1);
    RecycleUnit(list);
}
