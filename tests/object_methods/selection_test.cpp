// Selection by pointer in the editor: plain, Shift and Control clicks, right clicks, dropping the
// dragged selection (moving or, with Control, copying) with undo, and deleting a selected item.

#include <cstring>

#include "method_test_support.h"
#include "object/selection_commands.h"

namespace {

// An object that counts how often its editing handles are placed and removed.
class CHandled : public CObject {
public:
    // The overrides only count and do not call the base class, so a test can tell from the
    // counters alone whether an item's handles were touched.
    int placed = 0;
    int removed = 0;
    CHandled() : CObject(0) {}
    void PlaceHandles() override { ++placed; }
    void RemoveHandles(CObject*) override { ++removed; }
};

// The selection and the modifier keys are reached through free functions and not through a
// container, so the helpers here set the keys around one action and clear them again.
class Selection : public MethodTest {
protected:
    // A container of handled objects named n0, n1, ...
    static Held<CArray> Row(const char* prefix, int n) {
        Held<CArray> a(new CArray(true));
        for (int i = 0; i < n; ++i) {
            auto* o = new CHandled();
            o->SetName((std::string(prefix) + std::to_string(i)).c_str(), 0);
            // Index -1 appends, so n0 ends up at index 0, n1 at index 1 and so on; the tests rely
            // on that match between name and first position.
            a->AddUnit(o, -1, kItemParent);
        }
        return a;
    }
    static std::string SelectedNames() {
        std::string out;
        for (int32_t i = 0; i < SelectionCount(); ++i) {
            if (i > 0) out += ',';
            out += SelectedAt(i)->GetName();
        }
        return out;
    }
    static void Click(CArray* a, int i, bool shift = false, bool control = false) {
        // The keys must be set before the click, which takes no key arguments. Clearing them
        // afterwards keeps Shift or Control from leaking into the next click or drop.
        SetModifierKeys(shift, control);
        ClickSelect(a, a->ItemAt(i));
        SetModifierKeys(false, false);
    }
    static void Drop(CArray* a, CUnit* target, bool control = false) {
        SetModifierKeys(false, control);
        DropSelection(a, target);
        SetModifierKeys(false, false);
    }
    static std::vector<int32_t> Tags(CArray* a) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < a->Count(); ++i)
            out.push_back(a->TagAt(i));
        return out;
    }
};

TEST_F(Selection, ShiftClickSelectsARange) {
    Held<CArray> a = Row("n", 7);
    Click(a.get(), 2);
    // The plain click on n2 fixes one end of the range and the Shift click on n5 the other, both
    // ends included: 2, 3, 4, 5.
    Click(a.get(), 5, true);
    EXPECT_EQ(SelectedNames(), "n2,n3,n4,n5");
    EXPECT_EQ(GetLastClicked(), a->ItemAt(5));
    EXPECT_TRUE(IsSelectionParent(a.get()));
    // Backwards from the last clicked item.
    Click(a.get(), 4);
    // Going from 4 back to 1 still lists the names in container order. The last clicked item stays
    // n4 here, while the forward range moved it to n5, so in both cases it is the final entry of
    // the range.
    Click(a.get(), 1, true);
    EXPECT_EQ(SelectedNames(), "n1,n2,n3,n4");
    EXPECT_EQ(GetLastClicked(), a->ItemAt(4));
}

TEST_F(Selection, ModifierKeysFollowTheKeyMessages) {
    TrackModifierKey(kVirtualKeyShift, true);
    // A key that is neither Shift nor Control must leave both states as they are.
    TrackModifierKey(0x41, true);
    EXPECT_TRUE(IsShiftKeyDown());
    EXPECT_FALSE(IsControlKeyDown());
    TrackModifierKey(kVirtualKeyControl, true);
    // Releasing Shift clears only Shift; Control, pressed in between, remains down.
    TrackModifierKey(kVirtualKeyShift, false);
    EXPECT_FALSE(IsShiftKeyDown());
    EXPECT_TRUE(IsControlKeyDown());
}

TEST_F(Selection, ControlClickToggles) {
    Held<CArray> a = Row("n", 4);
    Click(a.get(), 0);
    Click(a.get(), 2, false, true);
    Click(a.get(), 3, false, true);
    EXPECT_EQ(SelectedNames(), "n0,n2,n3");
    // A second Control click on n2 takes it out again and leaves the items around it selected.
    Click(a.get(), 2, false, true);
    EXPECT_EQ(SelectedNames(), "n0,n3");
    EXPECT_FALSE(IsSelected(a->ItemAt(2)));
}

TEST_F(Selection, PlainClickOnASelectedItemKeepsOnlyItWithItsHandles) {
    Held<CArray> a = Row("n", 3);
    Click(a.get(), 0);
    Click(a.get(), 1, false, true);
    auto* kept = static_cast<CHandled*>(a->ItemAt(1));
    // The count is taken just before the plain click, so the comparison below shows whether that
    // click alone removed the handles of n1.
    int removedBefore = kept->removed;
    Click(a.get(), 1);
    EXPECT_EQ(SelectedNames(), "n1");
    EXPECT_EQ(kept->removed, removedBefore);
    // n0 leaves the selection, so its handles do have to go.
    EXPECT_GT(static_cast<CHandled*>(a->ItemAt(0))->removed, 0);
}

TEST_F(Selection, ClickInAnotherContainerStartsAFreshSelection) {
    Held<CArray> a = Row("a", 3);
    Held<CArray> b = Row("b", 3);
    Click(a.get(), 0);
    Click(a.get(), 1, false, true);
    // A selection has one parent container. Control would add within a, but in b it drops a's
    // items and starts again with b2.
    Click(b.get(), 2, false, true);
    EXPECT_EQ(SelectedNames(), "b2");
    EXPECT_TRUE(IsSelectionParent(b.get()));
    // With the last click in b there is no range to span, so Shift selects just the clicked item.
    Click(a.get(), 2, true);
    EXPECT_EQ(SelectedNames(), "a2");
}

TEST_F(Selection, RightClickKeepsASelectionThatHoldsTheItem) {
    Held<CArray> a = Row("n", 3);
    Click(a.get(), 0);
    Click(a.get(), 1, false, true);
    RightClickSelect(a.get(), a->ItemAt(1));
    EXPECT_EQ(SelectedNames(), "n0,n1");
    // n2 lies outside the selection n0,n1, so the right click replaces it.
    RightClickSelect(a.get(), a->ItemAt(2));
    EXPECT_EQ(SelectedNames(), "n2");
    SetModifierKeys(true, false);
    // n0 is not selected either, yet with Shift down the right click leaves the selection at n2.
    RightClickSelect(a.get(), a->ItemAt(0));
    EXPECT_EQ(SelectedNames(), "n2");
}

TEST_F(Selection, DropMovesBeforeTheTargetKeepingOrderAndTags) {
    Held<CArray> a = Row("n", 5);
    Click(a.get(), 3);
    Click(a.get(), 1, false, true);
    // The tags are read before the drop, since afterwards the positions no longer match. They must
    // travel with their items: n3 takes tags[3] to index 0 and n1 takes tags[1] to index 1.
    std::vector<int32_t> tags = Tags(a.get());
    // The items land in the order they were selected, n3 then n1, and not in container order.
    Drop(a.get(), a->ItemAt(0));
    EXPECT_EQ(Names(a.get()), "n3,n1,n0,n2,n4");
    EXPECT_EQ(Tags(a.get()), (std::vector<int32_t>{tags[3], tags[1], tags[0], tags[2], tags[4]}));
    EXPECT_EQ(SelectedNames(), "n3,n1");
    // Moving two items makes one undo entry, so a single undo puts both back.
    EXPECT_EQ(UndoHistoryCount(), 1);
    EXPECT_TRUE(PerformGlobalUndo());
    EXPECT_EQ(Names(a.get()), "n0,n1,n2,n3,n4");
}

TEST_F(Selection, DropLaterInTheSameContainerLandsDirectlyBeforeTheTarget) {
    Held<CArray> a = Row("n", 5);
    Click(a.get(), 0);
    // Taking n0 out shifts n3 from index 3 to index 2. The insert position has to follow that
    // shift; using the old index 3 would put n0 after n3.
    Drop(a.get(), a->ItemAt(3));
    EXPECT_EQ(Names(a.get()), "n1,n2,n0,n3,n4");
    // The positions have changed by now: items 0 and 1 are n1 and n2, and these two go to the end.
    Click(a.get(), 0);
    Click(a.get(), 1, true);
    Drop(a.get(), nullptr);  // no target: to the end
    EXPECT_EQ(Names(a.get()), "n0,n3,n4,n1,n2");
}

TEST_F(Selection, DropWithControlCopiesAndLeavesTheOriginals) {
    Held<CArray> a = Row("n", 3);
    Click(a.get(), 1);
    Click(a.get(), 2, false, true);
    // The copies go before n0 at indexes 0 and 1, which pushes the originals to indexes 3 and 4.
    Drop(a.get(), a->ItemAt(0), true);
    EXPECT_EQ(Names(a.get()), "n1,n2,n0,n1,n2");
    // The same name appears twice, so only comparing pointers proves that index 0 holds a new
    // object.
    EXPECT_NE(a->ItemAt(0), a->ItemAt(3));
    EXPECT_EQ(SelectedNames(), "n1,n2");
    // The names of copies and originals are equal, so this checks that the selection has moved to
    // the copies.
    EXPECT_EQ(SelectedAt(0), a->ItemAt(0));
    EXPECT_EQ(UndoHistoryCount(), 1);
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "n0,n1,n2");
}

TEST_F(Selection, DropIntoAnotherContainerMovesAndRecordsBoth) {
    Held<CArray> a = Row("a", 3);
    Held<CArray> b = Row("b", 2);
    Click(a.get(), 0);
    Click(a.get(), 2, false, true);
    // Both items go in before b1 and keep their order, a0 then a2.
    Drop(b.get(), b->ItemAt(1));
    EXPECT_EQ(Names(a.get()), "a1");
    EXPECT_EQ(Names(b.get()), "b0,a0,a2,b1");
    // The moved item must also point back to its new container, not just appear in its list.
    EXPECT_EQ(static_cast<CObject*>(b->ItemAt(1))->GetParent(), b.get());
    EXPECT_TRUE(IsSelectionParent(b.get()));
    // A move between containers changes two lists and leaves one entry for each. Each container
    // then undoes its own half: b gives up the items and a gets them back.
    EXPECT_EQ(UndoHistoryCount(), 2);
    EXPECT_TRUE(b->Undo());
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "a0,a1,a2");
    EXPECT_EQ(Names(b.get()), "b0,b1");
}

TEST_F(Selection, DropOfAContainerIntoItsOwnChildIsRefused) {
    Held<CArray> root(new CArray(true));
    auto* box = new CArray(true);
    box->SetName("box", 0);
    auto* inner = new CArray(true);
    inner->SetName("inner", 0);
    box->AddUnit(inner, -1, kItemParent);
    root->AddUnit(box, -1, kItemParent);
    // Item 0 of root is box, which holds inner. Moving box into inner would make box its own
    // descendant, so the drop must leave both containers unchanged.
    Click(root.get(), 0);
    Drop(inner, nullptr);
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(inner->Count(), 0);
}

TEST_F(Selection, NothingToDropOnTheLastClickedOrASelectedTarget) {
    Held<CArray> a = Row("n", 3);
    Click(a.get(), 0);
    Click(a.get(), 1, false, true);
    // n1 was clicked last, and n0 in the next drop is part of the selection. Neither can serve as
    // the place to insert before, so nothing moves and no undo entry is made.
    Drop(a.get(), a->ItemAt(1));
    Drop(a.get(), a->ItemAt(0));
    EXPECT_EQ(Names(a.get()), "n0,n1,n2");
    EXPECT_EQ(UndoHistoryCount(), 0);
}

TEST_F(Selection, DeleteOnlyASelectedItemOfTheSelectionParent) {
    Held<CArray> a = Row("n", 3);
    Held<CArray> b = Row("b", 1);
    Click(a.get(), 1);
    // n0 is in the right container but not selected; the next call fails the other way, as b is
    // not the parent of the selection. Both leave the counts alone.
    DeleteSelected(a.get(), a->ItemAt(0));
    DeleteSelected(b.get(), b->ItemAt(0));
    EXPECT_EQ(a->Count(), 3);
    EXPECT_EQ(b->Count(), 1);
    DeleteSelected(a.get(), a->ItemAt(1));
    EXPECT_EQ(Names(a.get()), "n0,n2");
    // Undo brings n1 back at its old index 1, not at the end.
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "n0,n1,n2");
}

// The page controls' methods: a click starts a possible drag, a drop ends it.
CUnit* RunRow(const MethodRow* rows, int32_t n, const char* name, CUnit* self, std::initializer_list<CUnit*> args) {
    // Looks the method up by name in the table and calls its handler directly, without going
    // through a script. The first row with the name wins, and the handler's result is passed on
    // unchanged.
    for (int32_t i = 0; i < n; ++i) {
        if (std::strcmp(rows[i].name, name) != 0) continue;
        CMethodCall call(nullptr);
        call.methodName = rows[i].name;
        for (CUnit* u : args) call.AddArgument(u);
        return rows[i].handler(self, call);
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a null result is still
    // returned to the caller.
    ADD_FAILURE() << name;
    return nullptr;
}

TEST_F(Selection, PageControlClickDragAndDrop) {
    Held<CArray> a = Row("n", 3);
    Held<CObject> control(new CObject(0));
    RunRow(kSelectionControlMethods, kSelectionControlMethodCount, "selectClick", control.get(), {a.get(), a->ItemAt(2)});
    EXPECT_TRUE(IsSelectionDragging());
    // The drop uses the selection made by selectClick, so n2 moves before n0, and it also ends the
    // drag. That is why the same call with another target does nothing afterwards.
    RunRow(kSelectionControlMethods, kSelectionControlMethodCount, "selectDrop", control.get(), {a.get(), a->ItemAt(0)});
    EXPECT_FALSE(IsSelectionDragging());
    EXPECT_EQ(Names(a.get()), "n2,n0,n1");
    // Without a drag in progress a drop changes nothing.
    RunRow(kSelectionControlMethods, kSelectionControlMethodCount, "selectDrop", control.get(), {a.get(), a->ItemAt(1)});
    EXPECT_EQ(Names(a.get()), "n2,n0,n1");
    // The list is put in a Held, while the selection parent below is compared as a bare pointer
    // because a already holds it.
    Held<CUnit> list(RunRow(kSelectionInterfaceMethods, kSelectionInterfaceMethodCount, "getSelections", control.get(), {}));
    EXPECT_EQ(Names(static_cast<CArray*>(list.get())), "n2");
    EXPECT_EQ(RunRow(kSelectionInterfaceMethods, kSelectionInterfaceMethodCount, "getSelectionParent", control.get(), {}),
              a.get());
    ReleaseDeferred();
}

}  // namespace
