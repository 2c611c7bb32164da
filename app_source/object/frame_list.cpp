// A container as a frame list: the current index is the current frame, the selected frames are item
// positions, and a program-wide clipboard keeps copied frames.

#include "object/frame_list.h"

#include <cmath>
#include <cstdio>

#include "core/text_string.h"
#include "core/vector.h"
#include "object/array.h"
#include "object/editor_commands.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// Used both to recognise a frame and to create one, so NewFrameUnit and IsFrame agree on the type.
constexpr int32_t kFrameTypeId = 230;

// Each entry owns one counted reference, taken in CopyFrames and given back in
// ClearFrameClipboard. The list is built on first use.
CVector& Frames() {
    static CVector list;
    return list;
}

bool IsFrame(CUnit* unit) { return unit != nullptr && unit->IsA(kFrameTypeId); }

}  // namespace

int32_t FrameClipboardCount() { return Frames().Count(); }
CUnit* FrameClipboardAt(int32_t i) { return static_cast<CUnit*>(Frames().GetPointer(i)); }

void ClearFrameClipboard() {
    CVector& list = Frames();
    while (list.Count() > 0) {
        auto* unit = static_cast<CUnit*>(list.GetPointer(list.Count() - 1));
        // The entry leaves the list before its reference is dropped, so code that runs during the
        // release never finds a dead unit on the clipboard.
        list.RemovePointer(list.Count() - 1);
        ReleaseReferenceTagged(unit, "ClearFrameClipboard");
    }
}

CUnit* NewFrameUnit() { return CreateObjectById(kFrameTypeId); }

// ---------------------------------------------------------------------------------------------
// The current item

int32_t CArray::ClampCurrentIndex() {
    // The lower bound must come first. On an empty list 0 is then cut to Count() - 1, which gives
    // -1, the sign for no current item; a later call on a filled list brings -1 back to 0.
    if (currentIndex < 0) currentIndex = 0;
    if (currentIndex > Count() - 1) currentIndex = Count() - 1;
    return currentIndex;
}

CUnit* CArray::GetCurrentItem() {
    int32_t index = ClampCurrentIndex();
    if (index == -1) return nullptr;
    return GetItem(index, nullptr);
}

CUnit* CArray::GetLastItem() {
    if (Count() == 0) return nullptr;
    return GetItem(Count() - 1, nullptr);
}

// Returns 0 when it moved forward, 1 when it stayed at the end, and 2 when it wrapped to the
// start. Wrapping an empty list also stores 0 and returns 2; ClampCurrentIndex turns that into -1
// again.
int32_t CArray::NextIndex(bool wrap) {
    if (currentIndex < Count() - 1) {
        ++currentIndex;
        return 0;
    }
    if (wrap) {
        currentIndex = 0;
        return 2;
    }
    return 1;
}

// Wrapping on an empty list stores -1. Without wrap the index stays where it is.
void CArray::PrevIndex(bool wrap) {
    if (currentIndex > 0)
        --currentIndex;
    else if (wrap)
        currentIndex = Count() - 1;
}

void CArray::RefreshCurrentItem() {
    // The stored index can be -1 or out of date after removals, so it is checked here but not
    // corrected.
    if (currentIndex >= 0 && currentIndex <= Count() - 1) {
        CUnit* item = ItemAt(currentIndex);
        if (item->IsObject()) static_cast<CObject*>(item)->RequestRedraw();
    }
}

// ---------------------------------------------------------------------------------------------
// Selected frames

bool CArray::IsFrameSelected(int32_t index) {
    // A list without side data has no selected frames, so the answer is false before EditSide is
    // touched.
    return HasSide() && EditSide().selectedFrames.FindInt(index) >= 0;
}

// Keeps the positions ascending and free of duplicates, which DeleteFrames relies on. With {1, 4}
// selected, adding 3 stops at entry 4, sets at to 1 and gives {1, 3, 4}. The index is not checked
// against the item count.
void CArray::SelectFrame(int32_t index) {
    CVector& selectedFrames = SelectedFrames();
    int32_t n = selectedFrames.Count();
    int32_t at = n;
    for (int32_t i = 0; i < n; ++i) {
        int32_t entry = selectedFrames.GetInt(i);
        if (entry == index) return;
        if (entry > index) {
            at = i;
            break;
        }
    }
    selectedFrames.InsertInt(at, index);
}

void CArray::SelectCurrentFrame() {
    if (currentIndex >= 0 && currentIndex < Count() && !IsFrameSelected(currentIndex)) SelectFrame(currentIndex);
}

void CArray::DeselectFrames() {
    if (HasSide()) EditSide().selectedFrames.Free();
}

// Selects from the current frame to end, both included and in either direction: current 5 and end
// 2 select 2 to 5. The current index stays put, so repeated calls stretch from the same anchor. An
// end equal to the current index leaves nothing selected.
void CArray::SelectFrameRange(int32_t end) {
    DeselectFrames();
    if (end == currentIndex) return;
    int32_t low = end < currentIndex ? end : currentIndex;
    int32_t high = end < currentIndex ? currentIndex : end;
    for (int32_t i = low; i <= high; ++i)
        SelectFrame(i);
}

// Selecting a frame also makes it current; deselecting one leaves the current index alone.
void CArray::ToggleFrameSelection(int32_t index) {
    int32_t at = HasSide() ? EditSide().selectedFrames.FindInt(index) : -1;
    if (at < 0) {
        SelectFrame(index);
        currentIndex = index;
    } else {
        EditSide().selectedFrames.RemoveInt(at);
    }
}

void CArray::GoToFrame(int32_t index) {
    // The redraw is requested twice, here for the frame being left and at the end for the new one,
    // because RefreshCurrentItem works on whatever currentIndex holds at that moment.
    RefreshCurrentItem();
    ::ClearSelection(true);
    DeselectFrames();
    SelectFrame(index);
    currentIndex = index;
    RefreshCurrentItem();
}

// ---------------------------------------------------------------------------------------------
// Deleting, copying and pasting frames

void CArray::DeleteFrames() {
    // The undo state has to be saved before anything is hidden or removed.
    SaveUndo(kUndoAll);
    CUnit* current = GetCurrentItem();
    if (current != nullptr && current->IsObject()) static_cast<CObject*>(current)->Hide(32);
    SelectCurrentFrame();
    // Removal runs from the highest position down, so the lower positions still to come stay
    // valid. With five frames, {1, 3} selected and current 3, removing 3 leaves the index alone
    // and removing 1 lowers it to 2, which is now the former frame 4.
    for (int32_t i = SelectedFrameCount() - 1; i >= 0; --i) {
        int32_t index = SelectedFrameAt(i);
        if (index < currentIndex) --currentIndex;
        RemovePos(index, false, nullptr);
    }
    DeselectFrames();
    // Fetching the item again clamps the index, so when the tail was removed the new last frame is
    // shown. An emptied list gives null and nothing is shown.
    current = GetCurrentItem();
    if (current != nullptr && current->IsObject()) static_cast<CObject*>(current)->Show(32);
}

// The clipboard refers to the frames themselves, not to copies. Cloning happens at paste time, so
// changes made to a frame after copying appear in what is pasted.
int32_t CArray::CopyFrames() {
    ClearFrameClipboard();
    SelectCurrentFrame();
    for (int32_t i = 0; i < SelectedFrameCount(); ++i) {
        int32_t index = SelectedFrameAt(i);
        // Selected positions are not kept in step with every change to the list, so those outside
        // it are skipped.
        if (index < 0 || index >= Count()) continue;
        CUnit* frame = ItemAt(index);
        AddReferenceTagged(frame, "CArray::CopyFrames");
        Frames().PushPointer(frame);
    }
    return SelectedFrameCount();
}

void CArray::PasteInsertFrames() {
    // Leaving before SaveUndo means an empty clipboard creates no undo step and keeps the
    // selection.
    if (FrameClipboardCount() == 0) return;
    DeselectFrames();
    SaveUndo(kUndoAll);
    // Pasted frames go in front of the current one. An empty list clamps to -1, which is raised to
    // 0 for the first insertion.
    int32_t at = ClampCurrentIndex();
    if (at < 0) at = 0;
    for (int32_t i = 0; i < FrameClipboardCount(); ++i) {
        CUnit* copy = HeldCopy(FrameClipboardAt(i));
        if (copy == nullptr) continue;
        int32_t before = Count();
        InsertUnit(at, copy, -1);
        ReleaseReference(copy);
        // An unchanged count means the list refused the copy, and the release above has already
        // let it go. The position advances only on success, so two frames pasted at 2 land on 2
        // and 3 without a gap.
        if (Count() == before) continue;
        SelectFrame(at);
        ++at;
    }
}

void CArray::PasteAddFrames() {
    if (FrameClipboardCount() == 0) return;
    DeselectFrames();
    SaveUndo(kUndoAll);
    for (int32_t i = 0; i < FrameClipboardCount(); ++i) {
        CUnit* copy = HeldCopy(FrameClipboardAt(i));
        if (copy == nullptr) continue;
        // AddUnit reports the position it used, or a negative value when nothing was added; only
        // real positions are selected.
        int32_t index = AddUnit(copy, -1, kItemParent);
        ReleaseReference(copy);
        if (index >= 0) SelectFrame(index);
    }
}

// ---------------------------------------------------------------------------------------------
// Making frames

void CArray::SetFrameCount(int32_t n) {
    // Both breaks prevent an endless loop, since Count() would stop growing if a frame could not
    // be made or added. The reference held around AddUnit lets the release free a refused frame.
    while (Count() < n) {
        CUnit* frame = NewFrameUnit();
        if (frame == nullptr) break;
        AddReference(frame);
        int32_t index = AddUnit(frame, -1, kItemParent);
        ReleaseReference(frame);
        if (index < 0) break;
    }
    // The second test stops the loop at an empty list when n is negative.
    while (Count() > n && Count() > 0)
        RemovePos(Count() - 1, false, nullptr);
}

CUnit* CArray::GetFrame(int32_t index) {
    // Fills the list up to the requested position: index 4 on a list of two adds three frames. A
    // negative index adds none and goes straight to GetItem.
    while (index >= Count()) {
        CUnit* frame = NewFrameUnit();
        if (frame == nullptr) break;
        AddReference(frame);
        int32_t added = AddUnit(frame, -1, kItemParent);
        ReleaseReference(frame);
        if (added < 0) break;
    }
    return GetItem(index, nullptr);
}

void CArray::AddNewFrame(CUnit* frame) {
    // Taken before the add, Count() is the position the appended frame will have.
    currentIndex = Count();
    AddUnit(frame, -1, kItemParent);
}

// The frame a new-frame command adds: a copy of the current frame or a new one, with its default name.
static CUnit* MakeNewFrame(CArray* list, bool copy) {
    // The result carries one reference that the caller must release. A copy is made only if the
    // current item really is a frame; an empty list or another kind of item gets a new frame
    // instead.
    CUnit* current = list->GetCurrentItem();
    CUnit* frame = nullptr;
    if (copy && IsFrame(current))
        frame = current->Clone(kCloneFull);
    else
        frame = NewFrameUnit();
    if (frame == nullptr) return nullptr;
    AddReference(frame);
    if (frame->IsObject()) static_cast<CObject*>(frame)->SetDefaultName();
    return frame;
}

static void UpdateSurfaceOf(CArray* list) {
    CObject* surface = list->GetSurfaceObject();
    if (surface != nullptr) surface->Update(1);
}

CUnit* CArray::InsertNewFrame(bool copy) {
    SaveUndo(kUndoAll);
    ::ClearSelection(true);
    DeselectFrames();
    CUnit* frame = MakeNewFrame(this, copy);
    if (frame == nullptr) return nullptr;
    int32_t before = Count();
    // Inserts just after the current frame. On an empty list -1 + 1 gives 0, and NextIndex then
    // moves the index from -1 to 0, onto the new frame.
    InsertUnit(ClampCurrentIndex() + 1, frame, -1);
    bool added = Count() > before;
    ReleaseReference(frame);
    // After the release only the list's own reference keeps the frame alive, so a frame that was
    // not added must not be returned.
    if (!added) return nullptr;
    NextIndex(false);
    UpdateSurfaceOf(this);
    return frame;
}

CUnit* CArray::AppendNewFrame(bool copy) {
    SaveUndo(kUndoAll);
    ::ClearSelection(true);
    DeselectFrames();
    // Set before MakeNewFrame so that a copy is taken from the last frame, and so that NextIndex
    // lands on the appended one: with three frames the index goes to 2, then to 3.
    currentIndex = Count() - 1;
    CUnit* frame = MakeNewFrame(this, copy);
    if (frame == nullptr) return nullptr;
    int32_t index = AddUnit(frame, -1, kItemParent);
    ReleaseReference(frame);
    if (index < 0) return nullptr;
    NextIndex(false);
    UpdateSurfaceOf(this);
    return frame;
}

// ---------------------------------------------------------------------------------------------
// Frame list properties

void CArray::EnableFrames() {
    int32_t index = FindProperty("frames_on");
    if (index >= 0) SetPropertyIndex(index, NewBooleanUnit(true), 0, nullptr);
}

void CArray::DisableFrames() {
    int32_t index = FindProperty("frames_on");
    if (index >= 0) SetPropertyIndex(index, NewBooleanUnit(false), 0, nullptr);
}

// Assigns a number into a property's value in place, without a change notification.
static void AssignFrameDelay(CObject* object, double n) {
    int32_t index = object->FindProperty("frame_delay");
    if (index < 0) return;
    CUnit* value = object->OwnValueAt(index);
    // A shared value is left alone, because assigning in place would change it for its other
    // holders too.
    if (value != nullptr && !value->IsShared()) value->AssignNumber(n, nullptr);
}

int32_t CArray::SetFrameDelay(double n) {
    AssignFrameDelay(this, n);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = GetItem(i, nullptr);
        if (!item->IsObject()) continue;
        auto* object = static_cast<CObject*>(item);
        // An item with its own delay is assigned directly and not entered; an array without one
        // passes the delay on to its items. The return value counts this list's direct items, not
        // the ones changed.
        if (object->HasOwnFrameDelay())
            AssignFrameDelay(object, n);
        else if (item->IsArray())
            static_cast<CArray*>(item)->SetFrameDelay(n);
    }
    return Count();
}

int32_t CArray::GetFrameDelay() { return TruncateToInt32(GetNumberProperty("frame_delay")); }

double CArray::ScaledFrameDelay(double x) { return GetNumberProperty("frame_delay") / x; }

int32_t CArray::FindFrameIndex(const char* text, CScriptContext* ctx) {
    if (text == nullptr) text = "";
    // Text starting with a digit is a one-based frame number, so "3" gives 2, and the result is
    // not checked against the list. Other text is matched against item names without regard to
    // case, and the first match wins.
    if (text[0] >= '0' && text[0] <= '9') return TextToInteger(text) - 1;
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareNoCase(ItemAt(i)->GetName(), text) == 0) return i;
    std::snprintf(MessageBuffer(), 1024, "Cannot find frame '%s'", text);
    ReportScriptError(MessageBuffer(), ctx);
    return -1;
}

void CArray::SetSelectedTag(CUnit* unit) {
    int32_t index = FindProperty("selected_tag");
    if (index < 0) return;
    SetPropertyIndex(index, NewNumberUnit(TagOf(unit)), 0, nullptr);
}

CUnit* CArray::GetSelectedItem() {
    int32_t tag = static_cast<int32_t>(GetNumberProperty("selected_tag"));
    // A stored -1 and a missing property both mean that nothing is selected.
    if (tag == -1 || FindProperty("selected_tag") < 0) return nullptr;
    return ItemByTag(tag);
}
