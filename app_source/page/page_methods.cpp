// The 45 script methods of "HTML": updates and reloads, the page history, editing the text, the
// drawing state of the item whose script runs, popup menus beside that item, and the slider window.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/paths.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/selection.h"
#include "object/selection_commands.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "page/fields/text_field.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "values/value_units.h"

namespace {

// Turns script calls on a page into work on the page object and on the shared page host. Each
// script method takes the unit it was called on, casts it to the page through Me, reads its
// arguments from the call, and returns a result unit or nullptr. Editing and scrolling go straight
// to the page, while queued updates, menus and sliders are handed to the host as requests. Methods
// that draw or place things beside an item depend on the page's currentItem, which is set
// elsewhere. The table at the end ties script names and argument counts to these functions.
CHTML* Me(CUnit* self) { return static_cast<CHTML*>(static_cast<CObject*>(self)); }

// The kind is tested before the static_cast, so callers get either a real button item or nullptr.
// The state methods below therefore do nothing when no item is current or the current one is of
// another kind.
CButtonItem* CurrentButton(CHTML* page) {
    CLayoutItem* item = page->currentItem;
    return item != nullptr && item->GetKind() == kItemButton ? static_cast<CButtonItem*>(item) : nullptr;
}

void SetCurrentState(CHTML* page, int32_t state) {
    if (CButtonItem* button = CurrentButton(page)) button->state = static_cast<uint8_t>(state);
}

// A page without an owner window is left alone here; Reparse has a direct fallback for that case.
CUnit* Update(CUnit* self, CMethodCall&) {
    if (CObject* owner = Me(self)->GetOwnerWindow()) PageHost()->QueueUpdate(owner, 1);
    return nullptr;
}

CUnit* Reparse(CUnit* self, CMethodCall&) {
    CHTML* page = Me(self);
    // With an owner window the work is handed to the host's queue; without one there is nothing to
    // queue against, so the page is updated within this call. ReparseNow takes the direct way in
    // both cases.
    if (CObject* owner = page->GetOwnerWindow()) PageHost()->QueueUpdate(owner, 4);
    else page->Update(4);
    return nullptr;
}

CUnit* ReparseNow(CUnit* self, CMethodCall&) {
    Me(self)->Update(4);
    return nullptr;
}

CUnit* Reformat(CUnit* self, CMethodCall&) {
    Me(self)->Reformat();
    return nullptr;
}

CUnit* Link(CUnit* self, CMethodCall& call) {
    CString url(call.ArgText(0));
    return NewBooleanUnit(Me(self)->LoadPage(url.data, true));
}

// Goes one step along a history: the newest entry of `from` is loaded, the current page joins `to`.
CUnit* Step(CHTML* page, CStringList& from, CStringList& to) {
    // Both lists stay untouched when the page has no file name or there is nowhere to go, and the
    // script gets false.
    if (page->pageFileName.length == 0 || from.Count() == 0) return NewBooleanUnit(false);
    // The entry is copied before RemoveAt drops it from the list. The current name is then added
    // to the other list before LoadPage, while it still names the page being left. With back [A,
    // B] and page C, going back loads B and leaves back [A] and forward [C]; going on again loads
    // C and restores back [A, B].
    CString entry(from.GetAt(from.Count() - 1));
    from.RemoveAt(from.Count() - 1);
    to.Add(page->pageFileName.data);
    return NewBooleanUnit(page->LoadPage(entry.data, false));
}

CUnit* Back(CUnit* self, CMethodCall&) { return Step(Me(self), Me(self)->backHistory, Me(self)->forwardHistory); }

CUnit* Next(CUnit* self, CMethodCall&) { return Step(Me(self), Me(self)->forwardHistory, Me(self)->backHistory); }

CUnit* FindText(CUnit* self, CMethodCall& call) {
    CString what(call.ArgText(0));
    return NewBooleanUnit(Me(self)->FindText(what.data, call.ArgBoolean(1), call.ArgBoolean(2)));
}

CUnit* ReplaceText(CUnit* self, CMethodCall& call) {
    CString with(call.ArgText(0));
    Me(self)->ReplaceText(with.data);
    return nullptr;
}

CUnit* ReplaceAllText(CUnit* self, CMethodCall& call) {
    CString what(call.ArgText(0)), with(call.ArgText(1));
    Me(self)->ReplaceAllText(what.data, with.data, call.ArgBoolean(2), call.ArgBoolean(3));
    return nullptr;
}

CUnit* GetSelection(CUnit* self, CMethodCall&) {
    CHTML* page = Me(self);
    // Without a selection the script gets no value at all, not an empty string.
    if (!page->hasSelection) return nullptr;
    CString text, wide;
    page->ItemRangeText(page->selStart, page->selEnd, text, wide);
    return NewStringUnit(text.data);
}

// Acts only for a page that belongs to an input item of a host page; the focus is set in that host
// page, on that item. For other pages the call has no effect.
CUnit* SetFocus(CUnit* self, CMethodCall&) {
    CHTML* page = Me(self);
    if (page->ownerInput != nullptr && page->hostPage != nullptr) page->hostPage->SetFocusItem(page->ownerInput, true, true);
    return nullptr;
}

CUnit* GetText(CUnit* self, CMethodCall&) { return NewStringUnit(Me(self)->GetSourceText()); }

// The undo state is saved before anything changes, and ShowSelection runs while the selection
// fields still hold the old range. Only then do start, end and anchor collapse onto the caret.
CUnit* ClearText(CUnit* self, CMethodCall&) {
    CHTML* page = Me(self);
    page->SaveUndo(7);
    page->ShowSelection(false, true);
    page->selStart = page->selEnd = page->anchor = page->caret;
    page->ReturnUnitsToCache();
    return nullptr;
}

// Appends to the source text without asking for an update here, so a script can add several pieces
// and then call showText once. SetText, by contrast, updates at once.
CUnit* AddText(CUnit* self, CMethodCall& call) {
    Me(self)->AppendSourceText(call.ArgText(0));
    return nullptr;
}

CUnit* InsertText(CUnit* self, CMethodCall& call) {
    CHTML* page = Me(self);
    CString text(call.ArgText(0));
    page->InsertPlainText(text.data, -1, true);
    // The anchor follows the caret to its place after the insertion, so no range is left between
    // the two when the page is refreshed.
    page->anchor = page->caret;
    page->RefreshAfterEdit(true, true, true, false, true);
    return nullptr;
}

CUnit* SetText(CUnit* self, CMethodCall& call) {
    CString text(call.ArgText(0));
    Me(self)->SetText(text.data);
    Me(self)->Update(4);
    return nullptr;
}

CUnit* ShowText(CUnit* self, CMethodCall&) {
    Me(self)->Update(4);
    return nullptr;
}

// The caret never lands on the end item.
CUnit* MoveCaret(CUnit* self, CMethodCall& call) {
    CHTML* page = Me(self);
    double offset = std::trunc(call.ArgNumber(0));
    // A NaN or infinite offset counts as 0, and fractions were cut off above, so 3.7 moves by 3
    // and -3.7 by -3.
    double target = page->caret + (std::isfinite(offset) ? offset : 0);
    // The last index is size - 1, so the limit is one before it. With 10 items the limit is 8:
    // from caret 5 an offset of 3 is accepted and 4 is refused. With no items or one, the limit is
    // negative and every target is refused. The check is made on doubles, before the cast, so a
    // huge offset cannot overflow the index.
    double limit = static_cast<double>(page->items.size()) - 2;
    if (target < 0 || target > limit) return nullptr;
    auto index = static_cast<int32_t>(target);
    // A target that is not a text item leaves the caret where it was; the search does not go on to
    // the next text item.
    if (!page->items[static_cast<size_t>(index)]->IsText()) return nullptr;
    page->caret = index;
    page->ScrollToCaret(nullptr, nullptr, nullptr);
    page->ShowCaret();
    return nullptr;
}

CUnit* MenuOver(CUnit* self, CMethodCall&) { SetCurrentState(Me(self), 13); return nullptr; }
CUnit* MenuDown(CUnit* self, CMethodCall&) { SetCurrentState(Me(self), 14); return nullptr; }
CUnit* ButtonUp(CUnit* self, CMethodCall&) { SetCurrentState(Me(self), 1); return nullptr; }
CUnit* ButtonDown(CUnit* self, CMethodCall&) { SetCurrentState(Me(self), 2); return nullptr; }
CUnit* ButtonInverse(CUnit* self, CMethodCall&) { SetCurrentState(Me(self), 4); return nullptr; }

// Goes back to the state stored in the button's own controlKind rather than to a fixed number, so
// it undoes any of the states set above.
CUnit* ButtonNormal(CUnit* self, CMethodCall&) {
    if (CButtonItem* button = CurrentButton(Me(self))) button->state = button->controlKind;
    return nullptr;
}

CUnit* SelectDraw(CUnit* self, CMethodCall& call) {
    CButtonItem* button = CurrentButton(Me(self));
    CUnit* unit = call.Arg(0);
    if (button == nullptr || unit == nullptr) return nullptr;
    if (IsSelected(unit)) button->state = 4;
    else if (button->state == 4) button->state = button->controlKind;
    return nullptr;
}

CUnit* SelectClick(CUnit*, CMethodCall& call) {
    ClickSelect(call.Arg(0), call.Arg(1));
    return nullptr;
}

CUnit* SelectRightClick(CUnit*, CMethodCall& call) {
    RightClickSelect(call.Arg(0), call.Arg(1));
    return nullptr;
}

// The drop is carried out before the drag is ended, and clearing clickValid then marks the page's
// pending click as no longer valid.
CUnit* SelectDrop(CUnit* self, CMethodCall& call) {
    DropSelection(call.Arg(0), call.Arg(1));
    EndSelectionDrag();
    Me(self)->clickValid = false;
    return nullptr;
}

CUnit* SelectDelete(CUnit*, CMethodCall& call) {
    DeleteSelected(call.Arg(0), call.Arg(1));
    return nullptr;
}

// ---- popup menus ----

enum class MenuPlace { kBelow, kBeside, kPointer };

// Shared by all the menu openers: picks a place, fills one request and hands it to the host. An
// empty source opens nothing.
void OpenPageMenu(CHTML* page, CMethodCall& call, MenuPlace place, bool isText) {
    CString source(call.ArgText(0));
    if (source.length == 0) return;
    CButtonItem* item = CurrentButton(page);
    // Without a current button there is no box to place the menu against, so it opens at the
    // pointer instead. The exception is a submenu given as text, which is not opened at all. Past
    // this block item is non-null for the below and beside places, which the branches further down
    // rely on.
    if (item == nullptr && place != MenuPlace::kPointer) {
        if (isText && place == MenuPlace::kBeside) return;
        place = MenuPlace::kPointer;
    }
    CPageMenuRequest request;
    request.owner = page->GetOwnerWindow();
    request.page = page;
    // Points into the local string, so the pointer is good only until this function returns.
    request.source = source.data;
    request.isText = isText;
    request.dialogArguments = call.ArgCount() > 1 ? call.Arg(1) : nullptr;
    int32_t sx = page->GetScrollX(), sy = page->GetScrollY();
    if (place == MenuPlace::kBelow) {
        // Item positions are in page coordinates, so the scroll offsets are taken off. An item at
        // x 100, y 300, 80 wide and 20 high, with the page scrolled down by 250, gives 102, 70 for
        // a menu below and 180, 50 for one beside.
        request.x = item->x + 2 - sx;
        request.y = item->y + item->height - sy;
        request.alternativeX = request.x;
    } else if (place == MenuPlace::kBeside) {
        request.x = item->x + item->width - sx;
        request.y = item->y - sy;
        request.alternativeX = 0;
    } else {
        int32_t x = 0, y = 0;
        PageHost()->GetPointerPosition(page, x, y);
        request.x = x;
        request.y = y;
        request.alternativeX = x;
    }
    PageHost()->OpenMenu(request);
}

CUnit* OpenMenu(CUnit* self, CMethodCall& call) { OpenPageMenu(Me(self), call, MenuPlace::kBelow, false); return nullptr; }
CUnit* OpenMenuString(CUnit* self, CMethodCall& call) { OpenPageMenu(Me(self), call, MenuPlace::kBelow, true); return nullptr; }
CUnit* OpenSubMenu(CUnit* self, CMethodCall& call) { OpenPageMenu(Me(self), call, MenuPlace::kBeside, false); return nullptr; }
CUnit* OpenSubMenuString(CUnit* self, CMethodCall& call) { OpenPageMenu(Me(self), call, MenuPlace::kBeside, true); return nullptr; }

CUnit* OpenClickMenu(CUnit* self, CMethodCall& call) {
    int32_t n = call.ArgCount();
    // The table row for this method gives 0 and -1 as its counts instead of 1 and 2, so the number
    // of arguments is checked here and reported with its own message.
    if (n < 1 || n > 2) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Method 'openClickMenu (html_file {, dialogArguments})' was given %d parameters when 1 or 2 were expected",
                      n);
        ReportError(text);
        return nullptr;
    }
    OpenPageMenu(Me(self), call, MenuPlace::kPointer, false);
    return nullptr;
}

// A menu request carries both the page and its owner window, so the host is asked to close for
// each of them; IsMenuOpen looks at the same pair.
CUnit* CloseMenu(CUnit* self, CMethodCall&) {
    PageHost()->CloseMenu(Me(self));
    if (CObject* owner = Me(self)->GetOwnerWindow()) PageHost()->CloseMenu(owner);
    return nullptr;
}

CUnit* IsMenuOpen(CUnit* self, CMethodCall&) {
    CObject* owner = Me(self)->GetOwnerWindow();
    return NewBooleanUnit(PageHost()->IsMenuOpen(Me(self)) || (owner != nullptr && PageHost()->IsMenuOpen(owner)));
}

CUnit* Nothing(CUnit*, CMethodCall&) { return nullptr; }

CUnit* EditSource(CUnit* self, CMethodCall&) {
    CHTML* page = Me(self);
    CString tried;
    // The places are tried in this order and the first match is opened. A size of 0 still counts
    // as found, since only a negative size is passed over. The path is built afresh in each round,
    // and the error names the last one tried.
    for (const char* base : {"face:", "face:../common/", "face:extras/"}) {
        CFilePath path(base);
        path.AppendText(page->GetFileName());
        path.AddDefaultExtension("html");
        tried = path;
        if (FileSizeOf(path.data) >= 0) return PageHost()->OpenDocument(path.data);
    }
    ReportErrorWithText("Cannot find file: ", tried.data);
    return nullptr;
}

CUnit* ReturnValue(CUnit* self, CMethodCall& call) {
    CObject* owner = Me(self)->GetOwnerWindow();
    // The value is passed on only when the page's owner is a popup window; elsewhere the call is
    // ignored.
    if (owner != nullptr && owner->GetTypeId() == kTypePopupWindow) PageHost()->SetReturnValue(owner, call.Arg(0));
    return nullptr;
}

CUnit* OpenSlider(CUnit* self, CMethodCall& call) {
    CHTML* page = Me(self);
    CString property(call.ArgText(0)), onChange(call.ArgText(5)), onMouseUp(call.ArgText(6));
    CPageSliderRequest request;
    request.page = page;
    request.script = page->pageScript;
    // The object the slider works on comes from the "object" property of the page's script, and is
    // null for a page without a script.
    request.object = page->pageScript != nullptr ? page->pageScript->GetProperty("object", call.ctx) : nullptr;
    request.property = property.data;
    request.minimum = call.ArgNumber(1);
    request.maximum = call.ArgNumber(2);
    request.increment = call.ArgNumber(3);
    request.range = call.ArgNumber(4);
    request.onChange = onChange.data;
    request.onMouseUp = onMouseUp.data;
    PageHost()->OpenSlider(request);
    return nullptr;
}

// The scroll bar element linked to this field; without one, a new bar is made beside the field in its
// container, linked to it by its project path.
CUnit* GetScrollElement(CUnit* self, CMethodCall&) {
    // Me casts without checking, so the dynamic_cast is what tells whether this page really is a
    // text field. Other pages get the null unit.
    auto* field = dynamic_cast<CTextFieldBase*>(Me(self));
    if (field == nullptr)
        return GetNullUnit();
    if (CObject* found = field->FindScrollElement())
        return found;
    CArray* container = field->GetContainer();
    if (container == nullptr)
        return GetNullUnit();
    // A failed creation and an object of another type both end up as nullptr here, so one check
    // covers them.
    auto* scroll = dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
    if (scroll == nullptr)
        return GetNullUnit();
    // This reference is held while the bar is named, linked and put in the container, and is given
    // up only after the rebuild.
    AddReference(scroll);
    scroll->SetDefaultName();
    scroll->startShowFlag = field->startShowFlag;
    CString path;
    field->GetPath(path, kPathProject, nullptr, true);
    CUnit* link = NewStringUnit(path.data != nullptr ? path.data : "");
    AddReference(link);
    scroll->SetPropertyUnit("link", link, 0, nullptr);
    ReleaseReference(link);
    container->AddUnit(scroll, -1, kItemParent);
    // Comes after the link and the container are set, so that the rebuild can see both.
    scroll->Rebuild(false);
    ReleaseReference(scroll);
    return scroll;
}

CUnit* ClickScroll(CUnit* self, CMethodCall& call) {
    CHTML* page = Me(self);
    double lines = call.ArgNumber(0);
    // The product is cut towards zero: 2.5 lines of 15 move by 37. A value that is not finite
    // skips the move, but the page is still redrawn.
    if (std::isfinite(lines)) page->SetScrollY(page->GetScrollY() + static_cast<int32_t>(lines * page->GetLineHeight()));
    RedrawPage(page, 1);
    return nullptr;
}

CUnit* MoveScroll(CUnit* self, CMethodCall& call) {
    CHTML* page = Me(self);
    double ratio = call.ArgNumber(0);
    // The span is the part of the page that lies outside the canvas. With a limit of 1000 and a
    // canvas of 400 it is 600, so a ratio of 0.25 scrolls to 150. When the span is 0 or less there
    // is nothing to scroll and only the redraw is done.
    int32_t span = page->scrollLimitY - page->LayoutCanvasHeight();
    if (std::isfinite(ratio) && span > 0) page->SetScrollY(static_cast<int32_t>(ratio * span));
    RedrawPage(page, 1);
    return nullptr;
}

// Each row holds the script name, the function, the least and greatest argument counts, and the
// parameter text. Functions here index their arguments by position, so a change of counts or order
// must be made in both places.
const MethodRow kPageMethods[] = {
    {"update", &Update, 0, 0, "", -1},
    {"reparse", &Reparse, 0, 0, "", -1},
    {"reparseNow", &ReparseNow, 0, 0, "", -1},
    {"reformat", &Reformat, 0, 0, "", -1},
    {"link", &Link, 1, 1, "url", -1},
    {"back", &Back, 0, 0, "", -1},
    {"next", &Next, 0, 0, "", -1},
    {"findText", &FindText, 3, 3, "find_what, match_case, whole_word", -1},
    {"replaceText", &ReplaceText, 1, 1, "replace_with", -1},
    {"replaceAllText", &ReplaceAllText, 4, 4, "find_what, replace_with, match_case, whole_word", -1},
    {"getSelection", &GetSelection, 0, 0, "", -1},
    {"setFocus", &SetFocus, 0, 0, "", -1},
    {"getText", &GetText, 0, 0, "", -1},
    {"clearText", &ClearText, 0, 0, "", -1},
    {"addText", &AddText, 1, 1, "text", -1},
    {"insertText", &InsertText, 1, 1, "text", -1},
    {"setText", &SetText, 1, 1, "text", -1},
    {"showText", &ShowText, 0, 0, "", -1},
    {"moveCaret", &MoveCaret, 1, 1, "offset", -1},
    {"menuOver", &MenuOver, 0, 0, "", -1},
    {"menuDown", &MenuDown, 0, 0, "", -1},
    {"buttonUp", &ButtonUp, 0, 0, "", -1},
    {"buttonDown", &ButtonDown, 0, 0, "", -1},
    {"buttonInverse", &ButtonInverse, 0, 0, "", -1},
    {"buttonNormal", &ButtonNormal, 0, 0, "", -1},
    {"selectDraw", &SelectDraw, 1, 1, "object", -1},
    {"selectClick", &SelectClick, 2, 2, "parent, child", -1},
    {"selectRightClick", &SelectRightClick, 2, 2, "parent, child", -1},
    {"selectDrop", &SelectDrop, 2, 2, "parent, child", -1},
    {"selectDelete", &SelectDelete, 2, 2, "parent, child", -1},
    {"openMenu", &OpenMenu, 1, 2, "file {, dialogArguments}", -1},
    {"openMenuString", &OpenMenuString, 1, 2, "html {, dialogArguments}", -1},
    {"openSubMenu", &OpenSubMenu, 1, 2, "file {, dialogArguments}", -1},
    {"openSubMenuString", &OpenSubMenuString, 1, 2, "html {, dialogArguments}", -1},
    {"openClickMenu", &OpenClickMenu, 0, -1, "file {, dialogArguments}", -1},
    {"closeMenu", &CloseMenu, 0, 0, "", -1},
    {"isMenuOpen", &IsMenuOpen, 0, 0, "", -1},
    {"showHTML", &Nothing, 0, 0, "", -1},
    {"showSource", &Nothing, 0, 0, "", -1},
    {"editSource", &EditSource, 0, 0, "", -1},
    {"returnValue", &ReturnValue, 1, 1, "return_value", -1},
    {"openSlider", &OpenSlider, 7, 7, "property, min_value, max_value, min_increment, on_change, on_mouseup", -1},
    {"getScrollElement", &GetScrollElement, 0, 0, "", -1},
    {"clickScroll", &ClickScroll, 1, 1, "lines", -1},
    {"moveScroll", &MoveScroll, 1, 1, "ratio", -1},
};

}  // namespace

void RegisterPageMethods(CUnit* prototype) { RegisterMethodTable(prototype, kPageMethods); }

// Taken from the table's size, so it follows when rows are added or removed.
int32_t PageMethodCount() { return static_cast<int32_t>(sizeof kPageMethods / sizeof kPageMethods[0]); }
