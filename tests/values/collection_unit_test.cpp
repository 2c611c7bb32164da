// The collection unit: every item held with one reference while it is in the list.
#include "values/collection_unit.h"

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/token_lists.h"
#include "script/token_units.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

// Exercises a list that takes one reference for each entry, and the functions that turn such a
// list into a result or classify its items. A new unit starts at a count of 0, rises with each
// entry that holds it, and shows -1 once it is back in its pool. Units that are taken or dropped
// rather than released stay readable at 0 until ReleaseDeferred, which stands for the end of a
// statement. The result tests build on this: they check who holds the value that GetListResult
// returns and whether it is shared with the list or a property.
TEST(CollectionUnit, PushingTwiceHoldsTwoReferences) {
    CCollectionUnit* list = NewCollectionUnit();
    CUnit* n = NewNumberUnit(1);
    list->Push(n);
    list->Push(n);
    EXPECT_EQ(n->refCount, 2);
    list->RemoveAll(n);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(n->refCount, -1);  // both released: back in its pool
    // Nobody took a reference on the list itself, so it is handed back directly instead of being
    // released.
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
    // The order a, b, c, a becomes c, a, a, b. Moving changes no counts: a still has the two
    // references from its two entries.
    list->MoveItems(0, 2, 2);  // c and a to the front, in order
    EXPECT_EQ(list->At(0), c);
    EXPECT_EQ(list->At(1), a);
    EXPECT_EQ(list->At(2), a);
    EXPECT_EQ(list->At(3), b);
    CUnit* d = NewIntegerUnit(4);
    // The list held the only reference to c, so replacing it sends c back to its pool.
    list->SetAt(0, d);
    EXPECT_EQ(c->refCount, -1);
    EXPECT_EQ(d->refCount, 1);
    list->RemoveAt(1);
    EXPECT_EQ(a->refCount, 1);
    CUnit* popped = list->Pop();
    EXPECT_EQ(popped, b);
    EXPECT_EQ(b->refCount, 1);  // the caller holds the list's reference now
    ReleaseReference(b);
    // Unlike Pop, this gives up the list's reference itself. The list was d, a and is now d alone.
    list->PopAndRelease();
    EXPECT_EQ(list->Count(), 1);
    list->tag = 107;
    list->name = "loop";
    // Clear resets the tag and the name as well as releasing the items.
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
    // Unlike Pop, TakeLast leaves the caller without a reference: the count falls to 0 and the
    // deferred queue keeps the unit alive.
    CUnit* taken = list->TakeLast();
    EXPECT_EQ(taken, n);
    EXPECT_EQ(n->refCount, 0);
    EXPECT_EQ(n->AsNumber(nullptr), 5);
    // This counts the whole queue, so a test that left deferred units behind in the same process
    // would break it.
    EXPECT_EQ(DeferredReleaseCount(), 1);
    ReleaseDeferred();
    EXPECT_EQ(n->refCount, -1);
    RecycleUnit(list);
}

TEST(CollectionUnit, CopiesAndAppends) {
    CCollectionUnit* list = NewCollectionUnit();
    list->Push(NewStringUnit("a"));
    list->Push(NewNumberUnit(2));
    // The copied string is a new unit with the same text, whereas InsertAllAt below shares the
    // list's units and adds a reference to each.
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
    // Recycling a list gives up its hold on the items, so the shared string drops from 2
    // references to 1.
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
    // The array comes from new, so the test holds a reference and ends its life by releasing it,
    // not by recycling.
    AddReference(array);
    list->AddAllTo(array);
    ASSERT_EQ(array->Count(), 2);
    EXPECT_EQ(array->ItemAt(1), list->At(1));
    EXPECT_EQ(list->At(1)->refCount, 2);
    CCollectionUnit* back = NewCollectionUnit();
    back->AppendItemsOf(array);
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(back->At(0), list->At(0));
    // One reference each for list, array and back: both transfers share the units and leave the
    // source filled.
    EXPECT_EQ(list->At(0)->refCount, 3);
    RecycleUnit(back);
    ReleaseReference(array);
    EXPECT_EQ(list->At(0)->refCount, 1);
    RecycleUnit(list);
}

// The value list of "1, 2": one value is wanted, or the last one counts.
TEST(CollectionUnit, ResultOfAValueList) {
    CreateSharedUnits();
    CCollectionUnit* list = NewCollectionUnit();
    AddReference(list);
    // An empty list yields the shared null unit, even when a copy is asked for.
    EXPECT_EQ(GetListResult(*list, 1, true, true, nullptr, nullptr, nullptr), GetNullUnit());
    CUnit* one = NewNumberUnit(1);
    CUnit* two = NewNumberUnit(2);
    list->Push(one);
    list->Push(two);
    {
        ErrorSink sink;
        // The fourth argument demands a single value. Two items then give an error and the null
        // unit, and the list stays as it was; with false, as below, the last item wins.
        EXPECT_EQ(GetListResult(*list, 0, false, true, nullptr, nullptr, nullptr), GetNullUnit());
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot return more than one expression"});
        EXPECT_EQ(list->Count(), 2);
    }
    CUnit* result = GetListResult(*list, 0, false, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, two);
    EXPECT_EQ(two->refCount, 2);  // the list's and the caller's
    DropReference(result);
    // With the copy flag a simple value comes back as a new unit that outlives the list.
    CUnit* copy = GetListResult(*list, 0, true, false, nullptr, nullptr, nullptr);
    EXPECT_NE(copy, two);
    EXPECT_EQ(copy->AsNumber(nullptr), 2);
    EXPECT_EQ(copy->refCount, 1);
    DropReference(copy);
    ReleaseReference(list);
    EXPECT_EQ(copy->refCount, 0);  // still alive until the statement ends
    EXPECT_EQ(copy->AsNumber(nullptr), 2);
    ReleaseDeferred();
    EXPECT_EQ(DeferredReleaseCount(), 0);
}

TEST(CollectionUnit, AnOperatorLeftLastIsNoResult) {
    CreateSharedUnits();
    CCollectionUnit list;
    list.Push(NewNumberUnit(1));
    list.Push(NewOperatorUnitById(1));
    ErrorSink sink;
    // The last item decides, and here it is the operator. The number before it is not used as a
    // fallback.
    EXPECT_EQ(GetListResult(list, 1, false, false, nullptr, nullptr, nullptr), GetNullUnit());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Expression resolves to an operator"});
    EXPECT_EQ(list.Count(), 2);
}

// A reference to a Number property, resolved and copied, keeps its value when the property changes.
TEST(CollectionUnit, ResolvedAndCopiedReferenceIsIndependent) {
    CreateSharedUnits();
    auto* object = new CObject();
    AddReference(object);
    object->DeclareNumber("x", 5, 0);
    CUnit* held = object->GetProperty("x", nullptr);
    for (int32_t mode : {1, 2}) {
        CCollectionUnit list;
        list.Push(NewNamedReference(kResultProperty, object, "x"));
        CUnit* value = GetListResult(list, mode, true, true, nullptr, nullptr, nullptr);
        EXPECT_TRUE(value->IsNumber()) << mode;
        EXPECT_NE(value, held) << mode;
        // Mode 2 puts the value in place of the reference; mode 1 leaves the list alone.
        EXPECT_EQ(list.At(0)->IsResultUnit(), mode == 1) << mode;
        // The property stores this very unit, so writing 7 into it makes x read 7, while the
        // copied result must stay at 5.
        held->AssignNumber(7, nullptr);  // the variable changes in place
        EXPECT_EQ(value->AsNumber(nullptr), 5) << mode;
        EXPECT_EQ(object->GetNumberProperty("x"), 7) << mode;
        // Puts 5 back so that the second mode starts from the same property value.
        held->AssignNumber(5, nullptr);
        DropReference(value);
        list.Clear();
        ReleaseDeferred();
    }
    // Without the copy flag the property's own value comes back.
    CCollectionUnit list;
    list.Push(NewNamedReference(kResultProperty, object, "x"));
    // The caller gets the unit the property stores, so writing to this result would change x.
    CUnit* value = GetListResult(list, 1, false, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(value, object->GetProperty("x", nullptr));
    DropReference(value);
    // The reference in the list names the object, so the list is emptied and the queue drained
    // before the object is let go.
    list.Clear();
    ReleaseDeferred();
    ReleaseReference(object);
}

TEST(CollectionUnit, StatementAndPlainValueTests) {
    CreateSharedUnits();
    CCollectionUnit list;
    EXPECT_FALSE(list.FirstIsType(-1));
    EXPECT_EQ(list.FirstStatementId(), 0);
    // An empty list has no item that could fail the test, so it passes.
    EXPECT_TRUE(AllPlainValues(list));
    list.Push(NewExpressionUnit(kTokenName, -1, 0, "a"));
    EXPECT_FALSE(list.FirstIsType(-1));
    EXPECT_TRUE(list.FirstIsType(kTokenName));
    EXPECT_EQ(list.FirstStatementId(), 0);
    list.Clear();
    list.Push(NewCommandUnit(124, "return", 0, 0));
    list.Push(NewExpressionUnit(kTokenName, -1, 0, "x"));  // the first two items are not looked at
    // Here -1 matches a command whatever its id, 124 in this case; it matched neither the empty
    // list nor the name token.
    EXPECT_TRUE(list.FirstIsType(-1));
    EXPECT_TRUE(list.FirstIsType(124));
    EXPECT_EQ(list.FirstStatementId(), 124);
    EXPECT_FALSE(list.FirstIsDeclaration());
    list.Push(NewExpressionUnit(kTokenArrayLiteral, -1, 0, ""));
    list.Push(NewNumberUnit(1));
    list.Push(NewExpressionUnit(kTokenComma, ',', 0, ""));
    list.Push(NewStringUnit("s"));
    list.Push(GetNullUnit());
    list.Push(NewExpressionUnit(kTokenBracket, ']', 0, ""));
    EXPECT_TRUE(AllPlainValues(list));
    list.Push(GetNaNUnit());
    EXPECT_FALSE(AllPlainValues(list));
    // Takes the NaN off again, so that the name pushed next is the only reason for the second
    // failure.
    list.PopAndRelease();
    list.Push(NewExpressionUnit(kTokenName, -1, 0, "y"));
    EXPECT_FALSE(AllPlainValues(list));
}
