// Frame lists (current frame, stepping, selected frames, delete, copy and paste of frames) and the
// editor commands that containers answer for the selected items.

#include "method_test_support.h"
#include "support/error_sink.h"

namespace {

// Checks two kinds of state on arrays. Frame lists keep a current index and a set of selected
// frames, and delete and copy act on both together. Editor commands instead work on a selection
// shared between arrays, so an array must be its parent before delete or duplicate does anything.
// Copied frames and copied items go through clipboards that tests inspect directly, and edits are
// confirmed by undoing them and reading the names again.
class FrameLists : public MethodTest {};

// A frame list of named frames f0, f1, ...
Held<CArray> FrameList(int n) {
    Held<CArray> list(new CArray(true));
    // Creates the frames; the loop then only names them.
    list->SetFrameCount(n);
    for (int i = 0; i < n; ++i)
        list->ItemAt(i)->SetName(("f" + std::to_string(i)).c_str(), 0);
    return list;
}

// Copies the indices out so that a whole selection compares in one check. They come in ascending
// order, not in the order of selecting.
std::vector<int32_t> Selected(CArray* a) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < a->SelectedFrameCount(); ++i)
        out.push_back(a->SelectedFrameAt(i));
    return out;
}

// An empty list has index -1 and no current item, and stepping back with wrap leaves it so.
TEST_F(FrameLists, CurrentIndexOnEmptyAndStepping) {
    Held<CArray> empty(new CArray(true));
    EXPECT_EQ(empty->ClampCurrentIndex(), -1);
    EXPECT_EQ(empty->GetCurrentItem(), nullptr);
    empty->PrevIndex(true);
    EXPECT_EQ(empty->currentIndex, -1);

    Held<CArray> list = FrameList(3);
    EXPECT_TRUE(list->ItemAt(0)->IsA(230));
    list->SetCurrentIndex(2);
    // The result is not the new index. Without wrap at the last frame it is 1 while the index
    // stays 2; with wrap it is 2, the index just left, while the index becomes 0.
    EXPECT_EQ(list->NextIndex(false), 1);
    EXPECT_EQ(list->currentIndex, 2);
    EXPECT_EQ(list->NextIndex(true), 2);
    EXPECT_EQ(list->currentIndex, 0);
    EXPECT_EQ(list->NextIndex(true), 0);
    // Two steps back without wrap stop at 0; the wrapping step after them goes from 0 to the last
    // frame.
    list->PrevIndex(false);
    list->PrevIndex(false);
    EXPECT_EQ(list->currentIndex, 0);
    list->PrevIndex(true);
    EXPECT_EQ(list->currentIndex, 2);
    // Past the end of three frames, so the index reads back as 2, the last one.
    list->SetCurrentIndex(7);
    EXPECT_EQ(Call(list.get(), "getFrameIndex")->AsNumber(nullptr), 2);
    EXPECT_STREQ(Call(list.get(), "getFrame")->GetName(), "f2");
    Call(list.get(), "showNextFrame");
    EXPECT_EQ(list->currentIndex, 0);
    Call(list.get(), "showPrevFrame");
    EXPECT_EQ(list->currentIndex, 2);
}

TEST_F(FrameLists, SelectingFrames) {
    Held<CArray> list = FrameList(6);
    list->SetCurrentIndex(3);
    // A range runs from the current frame to the given one, so a range onto the current frame
    // itself selects nothing.
    list->SelectFrameRange(3);
    EXPECT_TRUE(Selected(list.get()).empty());
    list->SelectFrameRange(1);
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{1, 2, 3}));
    // Replaces the earlier range and still starts at 3, so selecting a range does not move the
    // current frame.
    list->SelectFrameRange(5);
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{3, 4, 5}));
    list->ToggleFrameSelection(4);
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{3, 5}));
    // Toggling a frame on also makes it current, as the index check below shows.
    list->ToggleFrameSelection(0);
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{0, 3, 5}));
    EXPECT_EQ(list->currentIndex, 0);
    // Selecting a frame that is already selected neither removes it nor lists it twice.
    list->SelectFrame(3);
    EXPECT_EQ(Selected(list.get()).size(), 3u);
    list->GoToFrame(2);
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{2}));
    EXPECT_EQ(list->currentIndex, 2);
}

// The current frame f0 goes together with the selected f1 and f3, and the index then rests on f2.
// One undo brings back the three frames.
TEST_F(FrameLists, DeleteTakesTheCurrentFrameAlongAndUndoRestores) {
    Held<CArray> list = FrameList(5);
    list->SetCurrentIndex(0);
    list->SelectFrame(1);
    list->SelectFrame(3);
    Call(list.get(), "deleteFrames");
    EXPECT_EQ(Names(list.get()), "f2,f4");
    EXPECT_EQ(list->currentIndex, 0);
    EXPECT_TRUE(Selected(list.get()).empty());
    EXPECT_TRUE(list->Undo());
    EXPECT_EQ(Names(list.get()), "f0,f1,f2,f3,f4");
}

// f3 is current and is deleted along with f0 and f1. The index drops by the two frames removed
// before it, 3 - 2 = 1, and so lands on f4.
TEST_F(FrameLists, DeletingBeforeTheCurrentFrameKeepsItCurrent) {
    Held<CArray> list = FrameList(5);
    list->SetCurrentIndex(3);
    list->SelectFrame(0);
    list->SelectFrame(1);
    list->DeleteFrames();
    EXPECT_EQ(Names(list.get()), "f2,f4");
    EXPECT_EQ(list->currentIndex, 1);
}

TEST_F(FrameLists, PastedFramesAreIndependentCopies) {
    Held<CArray> list = FrameList(3);
    list->SetCurrentIndex(1);
    list->SelectFrame(2);
    // Counts the current frame f1 as well as the selected f2.
    EXPECT_EQ(list->CopyFrames(), 2);
    ASSERT_EQ(FrameClipboardCount(), 2);
    list->SetCurrentIndex(0);
    // Inserts before the current frame and selects the pasted ones.
    Call(list.get(), "pasteInsertFrames");
    EXPECT_EQ(Names(list.get()), "f1,f2,f0,f1,f2");
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{0, 1}));
    EXPECT_NE(list->ItemAt(0), FrameClipboardAt(0));
    // Changes the pasted frame to prove that the clipboard keeps its own unit, which must still be
    // named f1 for the next paste.
    list->ItemAt(0)->SetName("changed", 0);
    auto* pasted = static_cast<CObject*>(list->ItemAt(0));
    pasted->SetPropertyUnit("note", S("edited"), 0, nullptr);
    EXPECT_STREQ(FrameClipboardAt(0)->GetName(), "f1");
    EXPECT_FALSE(static_cast<CObject*>(FrameClipboardAt(0))->HasProperty("note"));

    Call(list.get(), "pasteAddFrames");
    EXPECT_EQ(Names(list.get()), "changed,f2,f0,f1,f2,f1,f2");
    EXPECT_EQ(Selected(list.get()), (std::vector<int32_t>{5, 6}));
    // Takes back just the last paste; the frames inserted earlier stay.
    EXPECT_TRUE(list->Undo());
    EXPECT_EQ(Names(list.get()), "changed,f2,f0,f1,f2");
}

TEST_F(FrameLists, NewFramesAfterTheCurrentOne) {
    Held<CArray> list = FrameList(2);
    list->SetCurrentIndex(0);
    static_cast<CObject*>(list->ItemAt(0))->SetPropertyUnit("note", S("first"), 0, nullptr);
    // The copy goes right after the current frame, becomes current and is also the result.
    Held<CUnit> copy = Call(list.get(), "insertCopyFrame");
    ASSERT_TRUE(copy);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->ItemAt(1), copy.get());
    EXPECT_EQ(list->currentIndex, 1);
    EXPECT_STREQ(static_cast<CObject*>(copy.get())->GetProperty("note", nullptr)->AsText(nullptr), "first");
    // Unlike the copy, this frame goes to the end of the list: the current index was 1 and it
    // lands at 3. It starts without the note property.
    Held<CUnit> added = Call(list.get(), "addNewFrame");
    EXPECT_EQ(list->ItemAt(3), added.get());
    EXPECT_EQ(list->currentIndex, 3);
    EXPECT_FALSE(static_cast<CObject*>(added.get())->HasProperty("note"));
    // Sets the total count, so four frames shrink to two.
    Call(list.get(), "allocateFrames", {N(2)});
    EXPECT_EQ(list->Count(), 2);
}

// The property keeps 2.5 on both lists, while GetFrameDelay gives a whole 2. Scaling works from
// the exact value: 2.5 / 5 is 0.5, where 2 / 5 would be 0.4.
TEST_F(FrameLists, FrameDelayReachesNestedLists) {
    Held<CArray> outer = FrameList(1);
    auto* inner = new CArray(true);
    outer->AddUnit(inner, -1, kItemParent);
    EXPECT_EQ(outer->SetFrameDelay(2.5), 2);
    EXPECT_EQ(outer->GetNumberProperty("frame_delay"), 2.5);
    EXPECT_EQ(inner->GetNumberProperty("frame_delay"), 2.5);
    EXPECT_EQ(outer->GetFrameDelay(), 2);
    EXPECT_EQ(outer->ScaledFrameDelay(5), 0.5);
}

TEST_F(FrameLists, ShowAndHideReachOnlyTheCurrentFrameOfAFrameList) {
    Held<CArray> list = FrameList(3);
    list->SetCurrentIndex(1);
    list->EnableFrames();
    list->Hide(8);
    EXPECT_EQ(static_cast<CObject*>(list->ItemAt(0))->visible, 1);
    EXPECT_EQ(static_cast<CObject*>(list->ItemAt(1))->visible, 0);
    list->DisableFrames();
    // Makes the frames visible again first, so that the zeros below come from the Hide that
    // follows and not from the earlier one.
    list->Show(8);
    list->Hide(8);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CObject*>(list->ItemAt(i))->visible, 0) << i;
}

// A number counts from one, so 2 gives index 1, while names match without regard to case, so F2
// gives index 2.
TEST_F(FrameLists, FindFrameByNumberOrName) {
    Held<CArray> list = FrameList(3);
    EXPECT_EQ(list->FindFrameIndex("2", nullptr), 1);
    EXPECT_EQ(list->FindFrameIndex("F2", nullptr), 2);
    ErrorSink sink;
    EXPECT_EQ(list->FindFrameIndex("nope", nullptr), -1);
    EXPECT_EQ(sink.Last(), "Cannot find frame 'nope'");
}

// ---- Editor commands on the selection

class EditorCommands : public MethodTest {};

Held<CArray> Items(std::initializer_list<const char*> names) {
    Held<CArray> a(new CArray(true));
    for (const char* n : names) a->AddUnit(Named(n), -1, kItemParent);
    return a;
}

TEST_F(EditorCommands, CopyPasteDuplicateAndDeleteWithUndo) {
    Held<CArray> a = Items({"a", "b", "c"});
    AddToSelection(a.get(), a->ItemAt(0), false);
    AddToSelection(a.get(), a->ItemAt(2), false);
    Call(a.get(), "onCopy");
    ASSERT_EQ(ItemClipboardCount(), 2);

    // Each copy lands right after its original.
    Call(a.get(), "onDuplicate");
    EXPECT_EQ(Names(a.get()), "a,a,b,c,c");
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "a,b,c");

    // Undo replaced the items, which took them out of the selection.
    AddToSelection(a.get(), a->ItemAt(0), false);
    AddToSelection(a.get(), a->ItemAt(2), false);
    Call(a.get(), "onDelete");
    EXPECT_EQ(Names(a.get()), "b");
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "a,b,c");

    // Pastes at the end and moves the selection to the pasted items, which are copies and not the
    // clipboard's own units.
    Call(a.get(), "onPaste");
    EXPECT_EQ(Names(a.get()), "a,b,c,a,c");
    EXPECT_EQ(SelectionCount(), 2);
    EXPECT_EQ(SelectedAt(0), a->ItemAt(3));
    EXPECT_NE(a->ItemAt(3), ItemClipboardAt(0));
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "a,b,c");
}

// The selection belongs to other, so delete and duplicate on a return false and must leave both
// its items and the undo history untouched.
TEST_F(EditorCommands, CommandsOfAnArrayThatIsNotTheSelectionParent) {
    Held<CArray> a = Items({"a", "b"});
    Held<CArray> other = Items({"x"});
    AddToSelection(other.get(), other->ItemAt(0), false);
    EXPECT_FALSE(a->DeleteSelection());
    EXPECT_FALSE(a->DuplicateSelection());
    EXPECT_EQ(Names(a.get()), "a,b");
    EXPECT_EQ(UndoHistoryCount(), 0);
    // Copy always empties the clipboard; it fills it only from its own selection.
    PutOnItemClipboard(a->ItemAt(0));
    // Returns true although nothing was copied. The item put on the clipboard beforehand makes the
    // emptying visible.
    EXPECT_TRUE(a->CopySelection());
    EXPECT_EQ(ItemClipboardCount(), 0);
    // Takes the selection over from other: the count is 2, not 3.
    EXPECT_TRUE(a->SelectAll());
    EXPECT_EQ(SelectionCount(), 2);
    EXPECT_TRUE(IsSelectionParent(a.get()));
}

TEST_F(EditorCommands, CutIndexAndPasteIndex) {
    Held<CArray> a = Items({"a", "b", "c"});
    Call(a.get(), "cutIndex", {N(0)});
    EXPECT_EQ(Names(a.get()), "b,c");
    ASSERT_EQ(ItemClipboardCount(), 1);
    // Pastes after the given index, so a lands at 2 and is selected.
    Call(a.get(), "pasteIndex", {N(1)});
    EXPECT_EQ(Names(a.get()), "b,c,a");
    EXPECT_TRUE(IsSelected(a->ItemAt(2)));
    // An index out of range adds nothing and records no undo step, so the next undo takes back the
    // good paste and the one after it the cut.
    Call(a.get(), "pasteIndex", {N(9)});
    EXPECT_EQ(a->Count(), 3);
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "b,c");
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Names(a.get()), "a,b,c");
}

TEST_F(EditorCommands, SelectionMethodsOfArrays) {
    Held<CArray> a = Items({"a", "b", "c"});
    EXPECT_STREQ(Call(a.get(), "firstSelection")->GetName(), "a");
    EXPECT_STREQ(Call(a.get(), "nextSelection")->GetName(), "b");
    EXPECT_STREQ(Call(a.get(), "nextSelection")->GetName(), "c");
    // At the last item nextSelection stays there instead of wrapping. Each step replaces the
    // selection, hence the count of 1.
    EXPECT_STREQ(Call(a.get(), "nextSelection")->GetName(), "c");
    EXPECT_EQ(SelectionCount(), 1);
    EXPECT_STREQ(Call(a.get(), "prevSelection")->GetName(), "b");
    // Adds to the selection instead of replacing it, and getSelections lists the items in the
    // order they were selected, b before a.
    Call(a.get(), "selectIndex", {N(0)});
    Held<CUnit> list = Call(a.get(), "getSelections");
    EXPECT_EQ(Names(static_cast<CArray*>(list.get())), "b,a");
    Call(a.get(), "setSelectedTag", {a->ItemAt(2)});
    EXPECT_EQ(Call(a.get(), "getSelectedTag").get(), a->ItemAt(2));
    Held<CArray> empty(new CArray(true));
    EXPECT_FALSE(Call(empty.get(), "firstSelection"));
    EXPECT_FALSE(Call(empty.get(), "nextSelection"));
}

}  // namespace
