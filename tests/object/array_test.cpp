// Containers: tags, flag words, range checks, sorting and the release of removed items
// (object/array.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model_setup.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/selection.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// A counted holder for a test's root objects.
template <typename T>
struct Held {
    T* p;
    // A new unit has no owner, so this reference brings its count to 1. The tests that read
    // refCount count from there.
    explicit Held(T* unit) : p(unit) { AddReference(p); }
    ~Held() { ReleaseReference(p); }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

// An object that records its destruction.
int g_destroyed = 0;
// The counter is shared by the whole file, so a test sets it to 0 before it makes its first
// object.
class CCounted : public CObject {
public:
    CCounted() : CObject(0) {}
    ~CCounted() override { ++g_destroyed; }
};

// A temporary, as the interpreter keeps one: alive until the statement ends.
template <typename T>
T* Temp(T* unit) {
    // The release waits in the deferred list, so the unit can be read until ReleaseDeferred runs.
    DeferRelease(unit);
    return unit;
}

std::vector<std::string> Texts(CArray* a) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < a->Count(); ++i)
        out.push_back(a->ItemText(i));
    return out;
}

std::vector<int32_t> Tags(CArray* a) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < a->Count(); ++i)
        out.push_back(a->TagAt(i));
    return out;
}

// The type registry is set up once, before the first test of the suite makes an array.
class Array : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTypeRegistry(); }
};

TEST_F(Array, NewArrayIdentityAndDeclaredProperties) {
    // The argument decides whether the array declares its own properties. They take the indices 0
    // to 2 in the order checked below; the bare array made with false has none.
    Held<CArray> a(new CArray(true));
    EXPECT_TRUE(a->IsA(220));
    EXPECT_TRUE(a->IsA(221));
    EXPECT_STREQ(a->GetClassName(), "Array");
    EXPECT_TRUE(a->IsArray());
    EXPECT_EQ(a->FindProperty("frames_on"), 0);
    EXPECT_EQ(a->FindProperty("frame_delay"), 1);
    EXPECT_EQ(a->FindProperty("selected_tag"), 2);
    // A new array has no current item, which is -1, since 0 would be the first one.
    EXPECT_EQ(a->currentIndex, -1);
    Held<CArray> bare(new CArray(false));
    EXPECT_EQ(bare->PropertyCount(), 0);
}

TEST_F(Array, AutomaticTagsSkipTagsInUse) {
    Held<CArray> a(new CArray(false));
    // A tag of -1 asks for an automatic one, and these start at 0.
    a->AddUnit(NewNumberUnit(0), -1, 0);
    a->AddUnit(NewNumberUnit(1), -1, 0);
    a->AddUnit(NewNumberUnit(3), 3, 0);  // a given tag does not move the next tag
    // After 0 and 1 the candidate is still 2, although 3 was given by hand in between. The next
    // candidate, 3, is taken, so the last item gets 4.
    a->AddUnit(NewNumberUnit(2), -1, 0);
    a->AddUnit(NewNumberUnit(4), -1, 0);
    EXPECT_EQ(Tags(a.get()), (std::vector<int32_t>{0, 1, 3, 2, 4}));
    EXPECT_EQ(a->ItemByTag(3)->AsInteger(nullptr), 3);
    EXPECT_EQ(a->TagOf(a->ItemAt(4)), 4);
}

TEST_F(Array, AutomaticTagsSkipTagsArrivingByEveryRoute) {
    // Tags given explicitly, moved in from another array or left by removed items are all avoided.
    Held<CArray> a(new CArray(false));
    Held<CArray> b(new CArray(false));
    // Tags 1 and 2 reach the second array by the move and 4 by the insertion, so it never handed
    // out any of them itself.
    a->AddUnit(NewNumberUnit(0), 1, 0);
    a->AddUnit(NewNumberUnit(1), 2, 0);
    a->MoveAllTo(b.get());
    b->InsertUnit(0, NewNumberUnit(2), 4);
    b->AddUnit(NewNumberUnit(3), -1, 0);  // 0 is free
    b->AddUnit(NewNumberUnit(4), -1, 0);  // 1, 2 are taken: 3
    b->AddUnit(NewNumberUnit(5), -1, 0);  // 4 is taken: 5
    EXPECT_EQ(Tags(b.get()), (std::vector<int32_t>{4, 1, 2, 0, 3, 5}));
    // This removes the item inserted in front, which has tag 4.
    b->RemovePos(0, false, nullptr);
    b->AddUnit(NewNumberUnit(6), -1, 0);  // the candidate only moves on: a freed tag is not reused
    EXPECT_EQ(Tags(b.get()).back(), 6);
}

TEST_F(Array, AutomaticTagsSkipTagsAfterTheExtremeTags) {
    // The highest and negative tags given explicitly must not hide a lower tag in use.
    Held<CArray> a(new CArray(false));
    a->AddUnit(NewNumberUnit(0), 0, 0);
    // If the next tag were the highest one plus one, this would overflow. Counting goes on from
    // the low candidate instead: 0 is in use, so the next two are 1 and 2.
    a->AddUnit(NewNumberUnit(1), INT32_MAX, 0);
    a->AddUnit(NewNumberUnit(2), -5, 0);
    a->AddUnit(NewNumberUnit(3), -1, 0);
    a->AddUnit(NewNumberUnit(4), -1, 0);
    EXPECT_EQ(Tags(a.get()), (std::vector<int32_t>{0, INT32_MAX, -5, 1, 2}));
}

TEST_F(Array, FlagWordsDecideReferencesAndParents) {
    Held<CArray> a(new CArray(false));
    Held<CObject> o(new CObject(0));
    // An uncounted item is only pointed to: the count stays at the 1 that Held took, and the item
    // does not learn of a container.
    a->AddUnit(o.get(), -1, kItemUncounted);
    EXPECT_EQ(o->refCount, 1);
    EXPECT_EQ(o->ContainerCount(), 0);
    a->RemovePos(0, false, nullptr);
    EXPECT_EQ(o->refCount, 1);  // nothing released

    // The mark is set on the item to watch it move: after the add it is 0 on the item and 1 on the
    // array.
    o->modified = 1;
    a->AddUnit(o.get(), -1, kItemParent | kItemModified);
    // One reference from Held and one from the array. ClearArray gives the second back and removes
    // the parent link.
    EXPECT_EQ(o->refCount, 2);
    EXPECT_EQ(o->GetParent(), a.get());
    EXPECT_EQ(o->modified, 0);
    EXPECT_EQ(a->modified, 1);  // a root takes the modified mark
    a->ClearArray(0);
    EXPECT_EQ(o->refCount, 1);
    EXPECT_EQ(o->ContainerCount(), 0);
}

TEST_F(Array, RemovePosKeepsTheItemUntilTheStatementEnds) {
    Held<CArray> a(new CArray(false));
    g_destroyed = 0;
    a->AddUnit(new CCounted, -1, kItemParent);
    a->AddUnit(new CCounted, -1, kItemParent);
    // With true the item is handed back and its release is deferred, so the caller may use it
    // until ReleaseDeferred. It already has no container by then.
    CUnit* kept = a->RemovePos(0, true, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(static_cast<CObject*>(kept)->ContainerCount(), 0);
    ReleaseDeferred();
    EXPECT_EQ(g_destroyed, 1);
    // With false nothing is returned and the item is destroyed at once, with no ReleaseDeferred
    // needed.
    EXPECT_EQ(a->RemovePos(0, false, nullptr), nullptr);
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(Array, RangeChecks) {
    ErrorSink sink;
    Held<CArray> a(new CArray(false));
    a->SetName("list", 0);
    a->AddUnit(NewNumberUnit(1), -1, 0);
    // A read out of range gives the null unit, so the caller can go on using the result. A removal
    // out of range gives nullptr, which callers have to test for.
    EXPECT_EQ(a->GetItem(-1, nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "{Array}list array index -1 out of range 1");
    EXPECT_EQ(a->RemovePos(1, false, nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "{Array}list array index 1 out of range 1");

    a->InsertUnit(1, NewNumberUnit(2), -1);  // at the count: appends
    EXPECT_EQ(a->Count(), 2);
    sink.Clear();
    CUnit* spare = NewNumberUnit(3);
    // The count is 2, so 2 would be the last position allowed and 3 would leave a gap. Unlike
    // SetItem, InsertUnit does not fill gaps.
    a->InsertUnit(3, spare, -1);
    EXPECT_EQ(sink.Last(), "[Array]list array index 3 out of range 2");
    EXPECT_EQ(a->Count(), 2);
    // The refused unit was not taken over, so it still belongs to the test, which has to give it
    // back.
    RecycleUnit(spare);
}

TEST_F(Array, ItemAssignmentExtendsWithUndefinedAndIsBounded) {
    ErrorSink sink;
    Held<CArray> a(new CArray(false));
    // Assigning past the end extends the array: positions 0 and 1 are filled with the undefined
    // unit, which makes three items and no error.
    a->SetItem(2, NewNumberUnit(5), nullptr);
    ASSERT_EQ(a->Count(), 3);
    EXPECT_EQ(a->ItemAt(0), GetUndefinedUnit());
    EXPECT_EQ(a->ItemAt(2)->AsInteger(nullptr), 5);
    EXPECT_TRUE(sink.Empty());

    CUnit* far = NewNumberUnit(1);
    // Extending has a limit, so a wild index is reported instead of filling a billion places. The
    // count stays 3 and the unit stays with the caller.
    a->SetItem(1000000000, far, nullptr);
    EXPECT_EQ(a->Count(), 3);
    EXPECT_EQ(sink.Last(), "{Array} array index 1000000000 out of range 3");
    RecycleUnit(far);
}

TEST_F(Array, AssigningAnItemToItsOwnPlaceKeepsIt) {
    Held<CArray> a(new CArray(false));
    g_destroyed = 0;
    CCounted* item = new CCounted;
    a->AddUnit(item, -1, kItemParent);
    // The array holds the only reference. If the old item were released before the new one was
    // counted, the count would reach 0 and the object would be gone before it was stored again.
    a->SetItem(0, item, nullptr);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(a->ItemAt(0), item);
    EXPECT_EQ(item->refCount, 1);
    EXPECT_EQ(item->ContainerCount(), 1);
}

TEST_F(Array, LengthPropertyAndSortConstants) {
    Held<CArray> a(new CArray(false));
    for (int i = 0; i < 4; ++i)
        a->AddUnit(NewNumberUnit(i), -1, 0);
    // The value is wrapped in Temp because the test takes no reference of its own. These units are
    // freed by the ReleaseDeferred at the end.
    CUnit* length = Temp(a->GetProperty("length", nullptr));
    EXPECT_TRUE(length->IsNumber());
    EXPECT_EQ(length->AsInteger(nullptr), 4);
    EXPECT_EQ(Temp(a->GetProperty("NUMERIC", nullptr))->AsInteger(nullptr), 16);
    EXPECT_EQ(Temp(a->GetProperty("CASEINSENSITIVE", nullptr))->AsInteger(nullptr), 1);

    // Setting length changes the array itself: a smaller value drops items from the end.
    a->SetProperty("length", Temp(NewNumberUnit(2)), 0, nullptr);
    EXPECT_EQ(a->Count(), 2);
    a->SetProperty("length", Temp(NewNumberUnit(4)), 0, nullptr);
    ASSERT_EQ(a->Count(), 4);
    // Places gained through length hold the null unit, while those gained by assigning past the
    // end hold the undefined unit.
    EXPECT_EQ(a->ItemAt(3), GetNullUnit());
    a->SetProperty("length", Temp(NewNumberUnit(0)), 0, nullptr);
    EXPECT_EQ(a->Count(), 0);
    ReleaseDeferred();
}

TEST_F(Array, StableSortsMoveTagsAndFlagWordsWithTheirItems) {
    Held<CArray> a(new CArray(false));
    const char* texts[] = {"b", "A", "a"};
    for (const char* t : texts)
        a->AddUnit(NewStringUnit(t), -1, 0);
    Held<CObject> holder(new CObject(0));
    a->AddUnit(holder.get(), -1, kItemUncounted);  // text "" sorts first

    // The second argument ignores case, so "A" and "a" are equal and keep the order they were
    // added in, as tags 1 and 2 show.
    a->Sort(false, true);
    EXPECT_EQ(Texts(a.get()), (std::vector<std::string>{"", "A", "a", "b"}));
    EXPECT_EQ(Tags(a.get()), (std::vector<int32_t>{3, 1, 2, 0}));
    EXPECT_EQ(a->ArrayFlag(0), kItemUncounted);  // the flag word travelled with its item
    // With case, "A" comes before "a" and "a" before "b" by character code, so the order is the
    // same.
    a->Sort(false, false);
    EXPECT_EQ(Texts(a.get()), (std::vector<std::string>{"", "A", "a", "b"}));
    // Had the flag word stayed at position 3, this removal would release a reference that the
    // array never took.
    a->RemovePos(0, false, nullptr);
    EXPECT_EQ(holder->refCount, 1);

    Held<CArray> n(new CArray(false));
    for (double v : {2.0, 10.0, 1.0})
        n->AddUnit(NewNumberUnit(v), -1, 0);
    // Compared as text, "10" comes before "2" because its first character is lower. The numeric
    // sort below puts 2 before 10.
    n->Sort(false, false);
    EXPECT_EQ(Texts(n.get()), (std::vector<std::string>{"1", "10", "2"}));
    n->Sort(true, false);
    EXPECT_EQ(Texts(n.get()), (std::vector<std::string>{"1", "2", "10"}));
    n->Reverse();
    EXPECT_EQ(Texts(n.get()), (std::vector<std::string>{"10", "2", "1"}));
    // The tags were given in the order 2, 10, 1, so 10 has tag 1, 2 has tag 0 and 1 has tag 2.
    EXPECT_EQ(Tags(n.get()), (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(Array, ReversingKeepsAnUncountedItemUncounted) {
    Held<CObject> outside(new CObject(0));
    {
        // The inner scope ends the array while the outside object is still held, so the last check
        // sees what the array's end did to the count.
        Held<CArray> a(new CArray(false));
        a->AddUnit(outside.get(), -1, kItemUncounted);
        a->AddUnit(NewNumberUnit(1), -1, 0);
        a->Reverse();
        EXPECT_EQ(a->ArrayFlag(1), kItemUncounted);
        EXPECT_EQ(outside->refCount, 1);
    }
    // The container went away without releasing the item it never counted.
    EXPECT_EQ(outside->refCount, 1);
}

TEST_F(Array, SortByPropertyAndTextForm) {
    Held<CArray> a(new CArray(false));
    for (double v : {3.0, 1.0, 2.0}) {
        CObject* o = new CObject(0);
        o->DeclareNumber("z", v, 1);
        // Each object is named after its z, so the text form of the array shows the order after
        // sorting.
        o->SetName(std::to_string(static_cast<int>(v)).c_str(), 0);
        a->AddUnit(o, -1, kItemParent);
    }
    a->SortByProperty("z", true, false);
    EXPECT_STREQ(a->AsText(nullptr), "1,2,3");
}

TEST_F(Array, ListItemNamesSkipsUnnamedItems) {
    Held<CArray> a(new CArray(false));
    for (const char* name : {"", "first", "", "second"}) {
        CObject* o = new CObject(0);
        if (*name) o->SetName(name, 0);
        a->AddUnit(o, -1, kItemParent);
    }
    CString names;
    CString indices;
    a->ListItemNames(names, indices);
    EXPECT_STREQ(names.data, "\"first\",\"second\"");
    // The indices are positions in the array, not in the list of names: the unnamed items at 0 and
    // 2 are skipped but still counted.
    EXPECT_STREQ(indices.data, "1,3");
}

TEST_F(Array, AnObjectCannotBeAddedBelowItself) {
    ErrorSink sink;
    Held<CArray> outer(new CArray(false));
    outer->SetName("outer", 0);
    CArray* inner = new CArray(false);
    inner->SetName("inner", 0);
    outer->AddUnit(inner, -1, kItemParent);

    // Parents and children in a ring would hold each other's counts above zero and make any walk
    // up the parents endless. Both the object itself and an ancestor are refused, with -1 as the
    // answer.
    EXPECT_EQ(outer->AddUnit(outer.get(), -1, 7), -1);
    EXPECT_EQ(sink.Last(), "Parent 'outer' cannot be added to child 'outer'");
    EXPECT_EQ(inner->AddUnit(outer.get(), -1, 7), -1);
    EXPECT_EQ(sink.Last(), "Parent 'outer' cannot be added to child 'inner'");
    // The other two ways in must refuse as well. Each of the four attempts reports one error, and
    // none leaves a reference behind: the count is still the 1 of Held.
    inner->InsertUnit(0, outer.get(), -1);
    inner->SetItem(0, outer.get(), nullptr);
    EXPECT_EQ(inner->Count(), 0);
    EXPECT_EQ(outer->refCount, 1);
    EXPECT_EQ(sink.Texts().size(), 4u);
}

TEST_F(Array, MoveAllToCarriesTagsAndParents) {
    Held<CArray> a(new CArray(false));
    Held<CArray> b(new CArray(false));
    CObject* o = new CObject(0);
    a->AddUnit(o, 7, kItemParent);
    a->AddUnit(NewNumberUnit(1), 9, 0);
    a->MoveAllTo(b.get());
    EXPECT_EQ(a->Count(), 0);
    ASSERT_EQ(b->Count(), 2);
    EXPECT_EQ(Tags(b.get()), (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(o->GetParent(), b.get());
    // One container, not two: the move takes the object out of the old array as well as entering
    // it in the new one.
    EXPECT_EQ(o->ContainerCount(), 1);
}

TEST_F(Array, ClearingTakesItemsOutOfTheSelection) {
    Held<CArray> a(new CArray(false));
    CObject* o = new CObject(0);
    a->AddUnit(o, -1, kItemParent);
    // The object has no Held, so clearing the array may end it. The selection must not keep it
    // after that.
    AddToSelection(a.get(), o, false);
    ASSERT_TRUE(IsSelected(o));
    a->ClearArray(0);
    EXPECT_EQ(SelectionCount(), 0);
}

TEST_F(Array, LookupsOfLongListsFollowEveryEdit) {
    // Long lists asked repeatedly answer from a table of first positions: after each edit, every
    // item (one of them held twice) and a stranger must be found where a plain walk finds them,
    // in this list and in a second one holding the same units in another order.
    Held<CArray> a(new CArray(false));
    Held<CArray> b(new CArray(false));
    Held<CObject> stranger(new CObject(0));
    std::vector<CObject*> units;
    for (int32_t i = 0; i < 40; ++i) {
        units.push_back(new CObject(0));
        // The test keeps a reference of its own to every unit, because the edits drop some from
        // the lists and the checks go on asking for them.
        AddReference(units.back());
        a->AddUnit(units.back(), -1, 0);
    }
    for (int32_t i = 39; i >= 0; --i)
        b->AddUnit(units[i], -1, 0);
    // The unit is now at 7 and at 40, and 7 must answer. Once the first edit removes position 7,
    // the second copy has moved down to 39 and must answer instead.
    a->AddUnit(units[7], 100, 0);  // held twice: the first position answers
    // The plain search whose answers the lookups are compared with.
    auto walk = [](CArray* list, CUnit* unit) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->ItemAt(i) == unit)
                return i;
        return -1;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // A table is only used for a list asked repeatedly, so several rounds are needed to check
        // both the walk and the table. The two lists take turns, so an answer that belongs to the
        // other list would show.
        for (int round = 0; round < 5; ++round) {
            for (CArray* list : {a.get(), b.get()}) {
                for (CObject* unit : units) {
                    int32_t at = walk(list, unit);
                    ASSERT_EQ(list->IndexOf(unit), at);
                    ASSERT_EQ(list->TagOf(unit), at >= 0 ? list->TagAt(at) : -1);
                }
                ASSERT_EQ(list->IndexOf(stranger.get()), -1);
                ASSERT_EQ(list->TagOf(stranger.get()), -1);
            }
        }
    };
    // Checked before the first edit too, so that edit meets a list that has already been asked
    // many times.
    check("built");
    struct Edit {
        const char* name;
        void (*apply)(CArray* a, std::vector<CObject*>& units);
    };
    // The edits build on each other: each works on the list the one before left, and the fixed
    // positions fit that order. Reordering them can put an index out of range.
    const Edit edits[] = {
        {"remove the first copy", [](CArray* a, std::vector<CObject*>&) { a->RemovePos(7, false, nullptr); }},
        {"move", [](CArray* a, std::vector<CObject*>&) { a->MoveItem(38, 0); }},
        {"swap", [](CArray* a, std::vector<CObject*>&) { a->SwapAt(1, 20); }},
        {"insert a copy in front", [](CArray* a, std::vector<CObject*>& u) { a->InsertUnit(0, u[30], 200); }},
        {"replace", [](CArray* a, std::vector<CObject*>& u) { a->SetItem(5, u[31], nullptr); }},
        {"reverse", [](CArray* a, std::vector<CObject*>&) { a->Reverse(); }},
        {"append", [](CArray* a, std::vector<CObject*>& u) { a->AddUnit(u[0], -1, 0); }},
        {"move all away", [](CArray* a, std::vector<CObject*>&) {
             Held<CArray> other(new CArray(false));
             a->MoveAllTo(other.get());
         }},
    };
    for (const Edit& edit : edits) {
        // Only the first list is edited. After the last edit it is empty and must answer -1 for
        // every unit, while the second still finds them all.
        edit.apply(a.get(), units);
        check(edit.name);
    }
    b->ClearArray(0);
    check("cleared");
    for (CObject* unit : units)
        ReleaseReference(unit);
}

TEST_F(Array, ItemsTagsAndFlagWordsStayTogetherThroughEveryEditAndGrowth) {
    // Random edits against a plain model, long enough for the block to grow many times, past the
    // point where it grows by half, and to be emptied and filled again.
    struct Entry {
        double value;
        int32_t tag;
        uint32_t word;
        // The comparison covers all three fields, so an item that kept its value but got another
        // item's tag or flag word fails.
        bool operator==(const Entry&) const = default;
    };
    Held<CArray> a(new CArray(false));
    std::vector<Entry> model;
    // The fixed seed repeats the same edits on every run, so a failing step can be found again.
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<int32_t>(rng() % n); };
    int32_t next = 0;
    for (int step = 0; step < 4000; ++step) {
        const int32_t n = a->Count();
        // The first 1500 steps draw from 0 to 5, which never removes, so the list grows long.
        // Later steps draw up to 7 and remove too, and step 2500 is forced to clear the list.
        const int32_t op = step == 2500 ? 9 : pick(step < 1500 ? 6 : 8);
        // An empty list always gets an item, since the other edits need a position and picking
        // from 0 would divide by zero.
        if (op <= 2 || n == 0) {
            // The upper half of the word carries the item's number, so no two added words are the
            // same. With at most 4000 steps the number fits in 16 bits.
            Entry e{static_cast<double>(next), 1000 + next, kItemParent | (static_cast<uint32_t>(next) << 16)};
            ++next;
            a->AddUnit(NewNumberUnit(e.value), e.tag, e.word);
            model.push_back(e);
        } else if (op == 3) {
            Entry e{static_cast<double>(next), 1000 + next, 0};
            ++next;
            // One more than the count, so that inserting at the very end is tried as well.
            int32_t at = pick(static_cast<size_t>(n) + 1);
            a->InsertUnit(at, NewNumberUnit(e.value), e.tag);
            model.insert(model.begin() + at, e);
        } else if (op == 4) {
            // The target is the position after the item was taken out, as the model does it by
            // erasing first. Moving 0 to 2 in a, b, c gives b, c, a.
            int32_t from = pick(static_cast<size_t>(n)), to = pick(static_cast<size_t>(n));
            a->MoveItem(from, to);
            Entry e = model[static_cast<size_t>(from)];
            model.erase(model.begin() + from);
            model.insert(model.begin() + to, e);
        } else if (op == 5) {
            int32_t x = pick(static_cast<size_t>(n)), y = pick(static_cast<size_t>(n));
            a->SwapAt(x, y);
            std::swap(model[static_cast<size_t>(x)], model[static_cast<size_t>(y)]);
        } else if (op <= 7) {
            int32_t at = pick(static_cast<size_t>(n));
            a->RemovePos(at, false, nullptr);
            model.erase(model.begin() + at);
        } else {
            a->ClearArray(0);
            model.clear();
        }
        ASSERT_EQ(a->Count(), static_cast<int32_t>(model.size())) << "step " << step;
        // The count is checked at every step, but the full comparison runs only at every 50th and
        // at the last ten, to keep the test quick.
        if (step % 50 != 0 && step < 3990) continue;
        for (int32_t i = 0; i < a->Count(); ++i) {
            Entry got{a->ItemAt(i)->AsNumber(nullptr), a->TagAt(i), a->ArrayFlag(i)};
            ASSERT_EQ(got, model[static_cast<size_t>(i)]) << "step " << step << " item " << i;
        }
    }
    // Makes sure the run really added enough items to make the block grow as intended.
    EXPECT_GT(next, 1000);
}

TEST_F(Array, AnArrayThatNeverHeldItemsReadsAsEmptyEverywhere) {
    Held<CArray> a(new CArray(true));
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(a->Last(), nullptr);
    EXPECT_EQ(a->IndexOf(a.get()), -1);
    EXPECT_EQ(a->ItemByTag(0), nullptr);
    EXPECT_EQ(a->FindByName("x"), nullptr);
    EXPECT_STREQ(a->AsText(nullptr), "");
    EXPECT_EQ(a->SelectedFrameCount(), 0);
    EXPECT_FALSE(a->IsFrameSelected(0));
    // Sorting, reversing and moving must cope with no items and leave the array usable, which the
    // add at the end proves.
    a->Sort(true, false);
    a->Reverse();
    a->SortByProperty("x", false, false);
    Held<CArray> moved(new CArray(false));
    a->MoveAllTo(moved.get());
    EXPECT_EQ(moved->Count(), 0);
    CUnit* clone = a->Clone(0x11);
    // The clone comes without an owner, so the test takes a reference and its release frees the
    // clone.
    AddReference(clone);
    ASSERT_TRUE(clone->IsArray());
    EXPECT_EQ(static_cast<CArray*>(clone)->Count(), 0);
    ReleaseReference(clone);
    a->ClearArray(0);
    // After all these calls the first item still gets the first tag: none of them used one up.
    EXPECT_EQ(a->AddUnit(NewNumberUnit(5), -1, 0), 0);
    EXPECT_EQ(Tags(a.get()), (std::vector<int32_t>{0}));
}

}  // namespace
