/*
 * Checks that released records are kept and handed out again, empty, by the next acquire from the
 * same pool. Reuse is shown by comparing pointers, so the order of acquires and releases in each
 * test matters. Released records are inspected on purpose: the pool keeps the record itself while
 * its storage is freed.
 */
#include "core/record_pool.h"

#include "core/string_list.h"
#include "core/vector.h"
#include "support/test_env.h"

TEST(RecordPool, ElementArrayComesBackEmptyWithTheNewElementSize) {
    CStructArray* array = AcquireElementArray(8);
    EXPECT_EQ(array->size, 8);
    EXPECT_EQ(array->Count(), 0);
    // Gives the array storage, so that the checks after the release have something to see freed.
    for (int i = 0; i < 10; i++) array->Add(nullptr);
    ReleaseElementArray(array);
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(array->allocated, 0);
    EXPECT_EQ(array->data, nullptr);
    CStructArray* again = AcquireElementArray(12);
    EXPECT_EQ(again, array);
    // The element size is set at each acquire and does not linger from the last user.
    EXPECT_EQ(again->size, 12);
    EXPECT_EQ(again->Count(), 0);
    ReleaseElementArray(again);
}

TEST(RecordPool, ScratchPoolsAreLastInFirstOutAndSeparate) {
    CVector* a = AcquireScratchArray3();
    CVector* b = AcquireScratchArray3();
    a->PushInt(1);
    b->PushPointer(a);
    ReleaseScratchArray3(a);
    ReleaseScratchArray3(b);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(AcquireScratchArray3(), b);
    EXPECT_EQ(AcquireScratchArray3(), a);

    // The release call decides the pool: a came from pool 3 and now lies in pool 2.
    ReleaseScratchArray2(a);
    CVector* fromPool1 = AcquireScratchArray1();
    EXPECT_NE(fromPool1, a);
    EXPECT_EQ(AcquireScratchArray2(), a);
    ReleaseScratchArray1(fromPool1);
    ReleaseScratchArray4(a);
    EXPECT_EQ(AcquireScratchArray4(), a);
    ReleaseScratchArray4(a);
    ReleaseScratchArray4(b);
}

TEST(RecordPool, ListsOfPooledRecordsGoBackItemByItem) {
    CVector arrays;
    CVector* first = AcquireScratchArray1();
    CVector* second = AcquireScratchArray1();
    second->PushDouble(2.5);
    arrays.PushPointer(first);
    arrays.PushPointer(second);
    // Releases in list order, so second ends on top and comes back first.
    ReleaseScratchArrayList(arrays);
    EXPECT_EQ(arrays.data, nullptr);
    EXPECT_EQ(AcquireScratchArray1(), second);
    EXPECT_EQ(AcquireScratchArray1(), first);
    ReleaseScratchArray1(first);
    ReleaseScratchArray1(second);

    CVector lists;
    CStringList* list = AcquireStringList();
    list->Add("text");
    // Adds a null item, which the release must cope with.
    list->Add(nullptr);
    lists.PushPointer(list);
    ReleaseStringLists(lists);
    EXPECT_EQ(lists.Count(), 0);
    CStringList* again = AcquireStringList();
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), 0);
    ReleaseStringList(again);
}
