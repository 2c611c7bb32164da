// Undo and redo histories of object snapshots (object/undo.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_setup.h"
#include "object/array.h"
#include "object/object.h"
#include "object/selection.h"
#include "object/undo.h"
#include "values/value_units.h"

namespace {

// Drives the undo and redo histories, which all objects share. SaveUndo records an object's state
// before an edit, Undo restores that object's newest record and keeps the replaced state for Redo,
// and TrimUndoHistory cuts the lists down. Because the histories outlive a test, the fixture
// empties them before and after each one, so that the counts a test checks are its own. Tests hold
// their objects with AddReference, since a destroyed object takes its entries with it. The last
// test mixes these operations in a long pseudo-random run and compares them with a simple model.
class Undo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTypeRegistry(); }
    void SetUp() override { TrimUndoHistory(0); }
    void TearDown() override { TrimUndoHistory(0); }
};

double Num(CObject* o, const char* name) { return o->GetNumberProperty(name); }
// Setting a property records nothing by itself; a test calls SaveUndo first when the old value
// should be recoverable.
void SetNum(CObject* o, const char* name, double v) { o->SetProperty(name, NewNumberUnit(v), 0, nullptr); }

TEST_F(Undo, TwoRecordsTwoUndosTwoRedos) {
    CObject* o = new CObject(0);
    AddReference(o);
    o->DeclareNumber("x", 1, 1);
    // Records are taken before the edits, so they hold x = 1 and x = 2. The final 3 is in no
    // record until the first Undo saves it for Redo, which is how two redos lead from 1 through 2
    // back to 3.
    o->SaveUndo(kUndoAll);
    SetNum(o, "x", 2);
    o->SaveUndo(kUndoAll);
    SetNum(o, "x", 3);
    EXPECT_TRUE(o->Undo());
    EXPECT_EQ(Num(o, "x"), 2);
    EXPECT_TRUE(o->Undo());
    EXPECT_EQ(Num(o, "x"), 1);
    // With no record left Undo returns false and must leave x and the redo entries alone, or the
    // two redos below would not end at 3.
    EXPECT_FALSE(o->Undo());
    EXPECT_TRUE(o->Redo());
    EXPECT_TRUE(o->Redo());
    EXPECT_EQ(Num(o, "x"), 3);
    EXPECT_FALSE(o->Redo());
    ReleaseReference(o);
    EXPECT_EQ(UndoHistoryCount(), 0);  // a destroyed object leaves the histories
    EXPECT_EQ(RedoHistoryCount(), 0);
}

// An object that counts the update passes it is given.
class UpdateCounter : public CObject {
public:
    std::vector<uint32_t> updates;
    void Update(uint32_t flags) override {
        updates.push_back(flags);
        CObject::Update(flags);
    }
};

TEST_F(Undo, UndoAndRedoRunTheUpdatePass) {
    auto* o = new UpdateCounter();
    AddReference(o);
    o->DeclareNumber("x", 1, 1);
    o->SaveUndo(kUndoAll);
    SetNum(o, "x", 2);
    // Neither recording nor the plain property write ran an update pass, so the two passes found
    // later come from Undo and Redo, one each with flags 2.
    EXPECT_TRUE(o->updates.empty());
    EXPECT_TRUE(o->Undo());
    EXPECT_TRUE(o->Redo());
    EXPECT_EQ(o->updates, (std::vector<uint32_t>{2, 2}));
    EXPECT_FALSE(o->Redo());  // nothing to redo: no update either
    EXPECT_EQ(o->updates.size(), 2u);
    ReleaseReference(o);
}

TEST_F(Undo, RecordingDropsOnlyThatObjectsRedo) {
    CObject* a = new CObject(0);
    CObject* b = new CObject(0);
    AddReference(a);
    AddReference(b);
    a->DeclareNumber("x", 1, 1);
    b->DeclareNumber("x", 1, 1);
    a->SaveUndo(kUndoAll);
    b->SaveUndo(kUndoAll);
    a->Undo();
    b->Undo();
    EXPECT_EQ(RedoHistoryCount(), 2);
    // A new record makes the states a could redo obsolete, so they are dropped. The redo entry of
    // b belongs to another line of edits and has to stay.
    a->SaveUndo(kUndoAll);
    ASSERT_EQ(RedoHistoryCount(), 1);
    EXPECT_EQ(RedoHistoryObject(0), b);
    ReleaseReference(a);
    ReleaseReference(b);
}

TEST_F(Undo, PropertyFlagsSteerTheSnapshot) {
    CObject* o = new CObject(0);
    AddReference(o);
    // Flag 0x200 keeps a property out of snapshots, so the 5 written after SaveUndo survives the
    // undo.
    o->SetProperty("kept", NewNumberUnit(1), 0x200, nullptr);
    CObject* cloned = new CObject(0);
    cloned->DeclareNumber("v", 1, 1);
    // Flag 0x1000 makes the snapshot store a copy of the object. The "link" property below lacks
    // it, so there the same object is recorded and comes back.
    o->SetProperty("copy", cloned, 0x1000 | 2, nullptr);
    CObject* shared = new CObject(0);
    o->SetProperty("link", shared, 2, nullptr);

    o->SaveUndo(kUndoAll);
    SetNum(o, "kept", 5);
    // This edit goes inside the object and leaves the property itself alone; only a copy taken at
    // SaveUndo can still know that v was 1.
    SetNum(cloned, "v", 9);
    // The snapshot does not become a holder of what it records.
    EXPECT_EQ(shared->ReferrerCount(), 1);
    EXPECT_EQ(shared->GetParent(), o);

    ASSERT_TRUE(o->Undo());
    EXPECT_EQ(Num(o, "kept"), 5);  // never recorded
    // The property has to be read again, because it now holds another object. From here on the old
    // pointer serves only for comparing addresses.
    CObject* restored = static_cast<CObject*>(o->GetProperty("copy", nullptr));
    EXPECT_NE(restored, cloned);   // an independent copy comes back
    EXPECT_EQ(Num(restored, "v"), 1);
    EXPECT_EQ(o->GetProperty("link", nullptr), shared);
    EXPECT_EQ(shared->ReferrerCount(), 1);
    EXPECT_EQ(o->PropertyFlags(o->FindProperty("link")), 2u);  // the flag word is the original one
    ReleaseReference(o);
}

TEST_F(Undo, PropertiesNamedLikeObjectFieldsComeBack) {
    CObject* o = new CObject(0);
    AddReference(o);
    o->classInstance = 1;  // a script class keeps every name in its properties
    o->SetProperty("name", NewStringUnit("first"), 1, nullptr);
    o->SetProperty("visible", NewNumberUnit(1), 0, nullptr);
    o->SaveUndo(kUndoAll);
    o->SetProperty("name", NewStringUnit("second"), 0, nullptr);
    o->SetProperty("visible", NewNumberUnit(2), 0, nullptr);
    // The restored values must land in the properties that the getters below read, even though
    // objects have fields of the same names.
    ASSERT_TRUE(o->Undo());
    EXPECT_STREQ(o->GetTextProperty("name"), "first");
    EXPECT_EQ(Num(o, "visible"), 1);
    ReleaseReference(o);
}

TEST_F(Undo, HolderFlaggedPropertySendsUndoToTheHolder) {
    CObject* holder = new CObject(0);
    AddReference(holder);
    holder->DeclareNumber("h", 1, 1);
    CObject* part = new CObject(0);
    // Flag 0x2000 passes undo calls on the part to its holder, and flag 2 gives the part the
    // parent link that leads there.
    holder->SetProperty("part", part, 0x2000 | 2, nullptr);
    part->SaveUndo(kUndoValues);
    ASSERT_EQ(UndoHistoryCount(), 1);
    EXPECT_EQ(UndoHistoryObject(0), holder);
    // The change is made on the holder after the part was asked to record, so h going from 2 back
    // to 1 shows that the holder's state was recorded.
    SetNum(holder, "h", 2);
    EXPECT_TRUE(part->Undo());
    EXPECT_EQ(Num(holder, "h"), 1);
    EXPECT_TRUE(part->Redo());
    EXPECT_EQ(Num(holder, "h"), 2);
    ReleaseReference(holder);
}

TEST_F(Undo, ContainerRecordedWithValuesOnlyKeepsItsItems) {
    CArray* a = new CArray(true);
    AddReference(a);
    a->AddUnit(NewNumberUnit(1), -1, 0);
    // A record made with kUndoValues leaves the item list out, so undoing it does not remove the
    // second unit, and the count stays 2 through undo and redo.
    a->SaveUndo(kUndoValues);
    a->AddUnit(NewNumberUnit(2), -1, 0);
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(a->Count(), 2);
    EXPECT_TRUE(a->Redo());
    EXPECT_EQ(a->Count(), 2);

    // With kUndoAll the items are part of the record, so a cleared container gets both back.
    a->SaveUndo(kUndoAll);
    a->ClearArray(0);
    EXPECT_TRUE(a->Undo());
    ASSERT_EQ(a->Count(), 2);
    // Tags return with the items: the second unit added has tag 1 again.
    EXPECT_EQ(a->TagAt(1), 1);
    ReleaseReference(a);
}

TEST_F(Undo, TrimKeepsTheNewestAndEmptiesRedo) {
    CObject* o = new CObject(0);
    AddReference(o);
    o->DeclareNumber("x", 0, 1);
    // Each pass records x before changing it, so the 20 records hold 0 to 19 while x ends at 20.
    for (int i = 0; i < 20; ++i) {
        o->SaveUndo(kUndoAll);
        SetNum(o, "x", i + 1);
    }
    // This puts one entry into the redo history, so that the trim has something to empty there. It
    // uses up the record of 19 and leaves those of 0 to 18.
    o->Undo();
    // Trimming removes the oldest first: the 16 records kept hold 3 to 18, and the later cut to 4
    // keeps 15 to 18.
    TrimUndoHistory(16);
    EXPECT_EQ(UndoHistoryCount(), 16);
    EXPECT_EQ(RedoHistoryCount(), 0);
    TrimUndoHistory(4);
    EXPECT_EQ(UndoHistoryCount(), 4);
    // The newest four remain: undoing them all ends at 15.
    while (o->Undo()) {
    }
    EXPECT_EQ(Num(o, "x"), 15);
    ReleaseReference(o);
}

TEST_F(Undo, GlobalUndoWithoutSelectionTakesTheNewestEntry) {
    // A selection left by other code could steer the global undo, so it is cleared to make the
    // newest entry the one that counts.
    ClearSelection(false);
    CObject* a = new CObject(0);
    CObject* b = new CObject(0);
    AddReference(a);
    AddReference(b);
    a->DeclareNumber("x", 1, 1);
    b->DeclareNumber("x", 1, 1);
    a->SaveUndo(kUndoAll);
    SetNum(a, "x", 2);
    b->SaveUndo(kUndoAll);
    SetNum(b, "x", 2);
    EXPECT_TRUE(PerformGlobalUndo());
    // b was recorded last, so it alone goes back; a keeps its 2.
    EXPECT_EQ(Num(b, "x"), 1);
    EXPECT_EQ(Num(a, "x"), 2);
    EXPECT_TRUE(PerformGlobalRedo());
    EXPECT_EQ(Num(b, "x"), 2);
    ReleaseReference(a);
    ReleaseReference(b);
}

// An object that only a snapshot still holds dies while the history is being trimmed; its own
// entries must already be out of the history by then.
int g_dead = 0;
class CMortal : public CObject {
public:
    CMortal() : CObject(0) { DeclareNumber("x", 1, 1); }
    ~CMortal() override { ++g_dead; }
};

TEST_F(Undo, TrimmingSurvivesSnapshotsThatFreeRecordedObjects) {
    CArray* doc = new CArray(true);
    AddReference(doc);
    CMortal* item = new CMortal;
    doc->AddUnit(item, -1, kItemParent);
    doc->SaveUndo(kUndoAll);  // the snapshot holds the item
    doc->RemovePos(0, false, nullptr);
    // The entries now alternate between doc and item. Dropping the first doc entry frees the item
    // while the trim is still running, and the item's own two entries sit further along in the
    // same history.
    item->SaveUndo(kUndoAll);
    doc->SaveUndo(kUndoAll);
    item->SaveUndo(kUndoAll);
    EXPECT_EQ(UndoHistoryCount(), 4);
    // The counter is reset right before the trim, so the single death counted below happened
    // during it.
    g_dead = 0;
    TrimUndoHistory(0);
    EXPECT_EQ(g_dead, 1);
    EXPECT_EQ(UndoHistoryCount(), 0);
    ReleaseReference(doc);
}

TEST_F(Undo, ForgettingAContainerForgetsWhatIsBelowIt) {
    CArray* doc = new CArray(true);
    AddReference(doc);
    CObject* item = new CObject(0);
    item->DeclareNumber("x", 1, 1);
    // kItemParent makes the container the item's parent, which is the link that lets forgetting
    // the container reach the item's entry as well.
    doc->AddUnit(item, -1, kItemParent);
    item->SaveUndo(kUndoAll);
    doc->SaveUndo(kUndoAll);
    EXPECT_EQ(UndoHistoryCount(), 2);
    doc->ForgetUndo();
    EXPECT_EQ(UndoHistoryCount(), 0);
    ReleaseReference(doc);
}

// A scripted run of edits, undos, redos and trims over three objects, checked after every step
// against a model of the two histories.
struct State {
    double x = 0;
    std::string s;
    // Compared by address: the property is set without the copying flag, so an undo must bring
    // back the same object, not an equal one.
    CObject* child = nullptr;
    std::vector<std::pair<int32_t, double>> items;  // tag, value
    bool operator==(const State& o) const {
        return x == o.x && s == o.s && child == o.child && items == o.items;
    }
};

TEST_F(Undo, LongScriptedSequenceRestoresEveryState) {
    CObject* plain = new CObject(0);
    CArray* list = new CArray(true);
    CObject* other = new CObject(0);
    CObject* children[2] = {new CObject(0), new CObject(0)};
    CObject* objects[3] = {plain, list, other};
    for (CObject* o : objects) {
        AddReference(o);
        o->DeclareNumber("x", 0, 1);
        o->DeclareText("s", "", 1);
    }
    // The extra references keep both children alive while they are swapped out of the property, so
    // the addresses kept in the model stay valid.
    for (CObject* c : children)
        AddReference(c);
    plain->SetProperty("child", children[0], 2, nullptr);

    // Reads the live state of object k. Members that do not apply to it keep their defaults, so
    // whole states can be compared.
    auto read = [&](int k) {
        CObject* o = objects[k];
        State st;
        st.x = Num(o, "x");
        st.s = o->GetTextProperty("s");
        if (o == plain)
            st.child = static_cast<CObject*>(o->GetProperty("child", nullptr));
        if (o == list)
            for (int32_t i = 0; i < list->Count(); ++i)
                st.items.emplace_back(list->TagAt(i), list->ItemAt(i)->AsNumber(nullptr));
        return st;
    };
    struct Entry {
        int object;
        State state;
    };
    std::vector<Entry> undo, redo;
    // What the model expects each object to hold now, indexed like objects.
    State current[3] = {read(0), read(1), read(2)};

    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // A fixed seed and generator make each run identical, so a failing step number can be
        // reproduced. Unsigned arithmetic wraps by definition, and the upper 16 bits are used
        // because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int undone = 0, redone = 0;
    for (int step = 0; step < 10000; ++step) {
        int k = static_cast<int>(next(3));
        CObject* o = objects[k];
        // Of the ten values, 0 to 3 record and edit, 4 to 6 undo, 7 and 8 redo, and 9 trims.
        uint32_t op = next(10);
        if (op < 4) {
            o->SaveUndo(kUndoAll);
            undo.push_back({k, current[k]});
            // Only entries of object k go. Walking from the back keeps the indices still to be
            // visited valid after an erase.
            for (size_t i = redo.size(); i-- > 0;)
                if (redo[i].object == k)
                    redo.erase(redo.begin() + static_cast<ptrdiff_t>(i));
            // Some draws change nothing, such as case 2 on the third object. The record was still
            // made, so both sides must count it.
            switch (next(4)) {
                case 0: SetNum(o, "x", step); break;
                case 1: o->SetProperty("s", NewStringUnit(std::to_string(step).c_str()), 0, nullptr); break;
                case 2:
                    if (o == plain)
                        o->SetProperty("child", children[next(2)], 2, nullptr);
                    else if (o == list)
                        list->AddUnit(NewNumberUnit(step), -1, 0);
                    break;
                default:
                    // The check for an empty list also keeps next from being called with 0, which
                    // would divide by zero.
                    if (o == list && list->Count() > 0)
                        list->RemovePos(static_cast<int32_t>(next(static_cast<uint32_t>(list->Count()))), false,
                                        nullptr);
                    break;
            }
        } else if (op < 7 || op < 9) {
            bool isUndo = op < 7;
            std::vector<Entry>& from = isUndo ? undo : redo;
            std::vector<Entry>& to = isUndo ? redo : undo;
            bool expected = false;
            // The newest entry of this object is taken, even when entries of other objects are
            // newer. Its present state moves to the opposite history before being replaced.
            for (size_t i = from.size(); i-- > 0;) {
                if (from[i].object == k) {
                    to.push_back({k, current[k]});
                    current[k] = from[i].state;
                    from.erase(from.begin() + static_cast<ptrdiff_t>(i));
                    expected = true;
                    break;
                }
            }
            // The model has already moved, so expected says whether an entry existed; the real
            // call must agree, including when it returns false.
            bool done = isUndo ? o->Undo() : o->Redo();
            ASSERT_EQ(done, expected) << "step " << step;
            (isUndo ? undone : redone) += done;
        } else {
            int32_t n = static_cast<int32_t>(next(40));
            TrimUndoHistory(n);
            // The model keeps its oldest entry at the front, so erasing there matches a trim that
            // keeps the newest n. Redo is emptied whatever n is.
            while (static_cast<int32_t>(undo.size()) > n)
                undo.erase(undo.begin());
            redo.clear();
        }
        // All three objects are compared, not just the one acted on, so a restore that touches a
        // neighbour fails at that step.
        for (int j = 0; j < 3; ++j) {
            // After an edit the model adopts the live state. After an undo, redo or trim it keeps
            // its own prediction, so restoring is what gets tested here, not editing.
            if (j == k && op < 4)
                current[j] = read(j);
            ASSERT_TRUE(read(j) == current[j]) << "step " << step << " object " << j;
        }
        ASSERT_EQ(UndoHistoryCount(), static_cast<int32_t>(undo.size())) << "step " << step;
        ASSERT_EQ(RedoHistoryCount(), static_cast<int32_t>(redo.size())) << "step " << step;
    }
    // These minimums make sure that enough undos and redos really found an entry; otherwise the
    // run could pass while testing little.
    EXPECT_GT(undone, 500);
    EXPECT_GT(redone, 200);
    for (CObject* o : objects)
        ReleaseReference(o);
    for (CObject* c : children)
        ReleaseReference(c);
    // No trim comes before this check: the objects' destruction alone has to clear their remaining
    // entries.
    EXPECT_EQ(UndoHistoryCount(), 0);
}

}  // namespace
