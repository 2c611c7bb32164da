// The caret, the selection, keeping the caret in view, the common finish of every edit, and the input
// focus between the inputs of a page.

#include <cstring>

#include "core/drawing.h"
#include "elements/scrollbar.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "raster/bitmap_data.h"

namespace {

// Inverts a rectangle of the canvas (page coordinates less the scroll position).
void InvertOnCanvas(CHTML* page, int32_t left, int32_t top, int32_t width, int32_t height, bool invalidate) {
    CBitmapData* data = page->GetBitmapData();
    // Without pixels, or with fewer than three bytes per pixel, nothing is drawn.
    if (data == nullptr || !data->HasPixels() || data->bytesPerPixel < 3) return;
    left -= page->GetScrollX();
    top -= page->GetScrollY();
    // The far edges are taken before clipping, so a cut on the left does not shift the right one.
    // Example: left 10, scroll 15 and width 20 cover canvas columns 0 to 14.
    int32_t right = left + width, bottom = top + height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > data->width) right = data->width;
    if (bottom > data->height) bottom = data->height;
    if (left >= right || top >= bottom) return;
    for (int32_t y = top; y < bottom; y++) {
        uint8_t* p = data->PixelAddress(left, y);
        for (int32_t x = left; x < right; x++, p += data->bytesPerPixel) {
            // Inverting twice restores the pixel, which is how the caret and the selection are
            // erased. A fourth byte, if there is one, stays untouched.
            p[0] ^= 0xFF;
            p[1] ^= 0xFF;
            p[2] ^= 0xFF;
        }
    }
    if (invalidate) page->InvalidateCanvasRect(CRect{left, top, right, bottom}, 0);
}

// Gives -1 for an empty page, so loops up to it do not run; the cast comes before the subtraction
// to keep it signed.
int32_t LastIndex(const CHTML* page) { return static_cast<int32_t>(page->items.size()) - 1; }

}  // namespace

// ---- the caret ----

void CHTML::ShowCaret() {
    if (!(pageFlags & kPageEditable) || readOnly || caret < 0 || caret > LastIndex(this)) return;
    caretOn = true;
    CLayoutItem* item = items[static_cast<size_t>(caret)];
    // In virtual space the caret may stand past its item: x 40, virtualColumn 3 and a character
    // width of 8 give 63.
    int32_t x = item->x - 1 + (virtualSpace ? virtualColumn * virtualCharWidth : 0);
    PlaceCaret(x < 0 ? 0 : x, item->y, item->height);
}

void CHTML::PlaceCaret(int32_t x, int32_t y, int32_t height) {
    if (!caretOn) return;
    // The old caret must be erased before the fields change, since ToggleCaret inverts whatever
    // rectangle they hold.
    if (caretDrawn) ToggleCaret(false);
    caretX = x;
    caretY = y + 1;
    caretHeight = height - 2;
    // A moved caret starts a full blink period, so it stays visible while it is being moved.
    blinkCount = 0;
    ToggleCaret(false);
}

// The same inversion draws and erases, so the caret rectangle, the scroll position and the pixels
// below must be unchanged between the two calls.
void CHTML::ToggleCaret(bool updateNow) {
    InvertOnCanvas(this, caretX, caretY, 2, caretHeight, updateNow);
    caretDrawn = !caretDrawn;
}

void CHTML::HideCaret() {
    if (caretDrawn) ToggleCaret(false);
    // Stops the blinking in OnTimer and makes PlaceCaret do nothing until ShowCaret turns it on
    // again.
    caretOn = false;
}

void CHTML::OnTimer() {
    // The caret flips on every fifth tick while it is on.
    if (caretOn && ++blinkCount >= 5) {
        blinkCount = 0;
        ToggleCaret(true);
    }
    CBitmap::OnTimer();
}

// ---- the selection ----

void CHTML::ShowSelection(bool shown, bool invalidate) {
    // An empty or reversed range has no pixels to invert, so only the flag is cleared.
    if (selStart >= selEnd) {
        hasSelection = false;
        return;
    }
    // Painting happens only on a change of state, as a second inversion would undo the first. To
    // change selStart or selEnd, hide the selection first, then set them, then show it again.
    if (hasSelection != shown) {
        // selEnd is exclusive, so it may be one past the last item.
        int32_t end = selEnd <= LastIndex(this) + 1 ? selEnd : LastIndex(this) + 1;
        for (int32_t i = selStart < 0 ? 0 : selStart; i < end; i++) {
            CLayoutItem* item = items[static_cast<size_t>(i)];
            if (item->visible && item->IsTextOrEnd()) InvertOnCanvas(this, item->x, item->y, item->width, item->height, invalidate);
        }
        // Text under a bar was inverted with it: the bars go back on top.
        if (CScrollbar* bars = ShownScrollbars()) bars->Paint(GetBitmapData(), nullptr);
    }
    hasSelection = shown;
}

// Sets the range without painting it. The last text or end item becomes selEnd, so it is not
// inverted itself and the caret stands on it. A page without such items keeps its old state.
void CHTML::SelectAllItems() {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i <= LastIndex(this); i++)
        if (items[static_cast<size_t>(i)]->IsTextOrEnd()) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return;
    selStart = first;
    selEnd = last;
    caret = selEnd;
    anchor = selStart;
    hasSelection = selEnd > selStart;
}

void CHTML::SelectToEnd() {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i <= LastIndex(this); i++)
        if (items[static_cast<size_t>(i)]->IsTextOrEnd()) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return;
    selStart = first;
    caret = last;
}

bool CHTML::SelectAll() {
    // The old range has to be un-inverted before SelectAllItems replaces it.
    ShowSelection(false, true);
    SelectAllItems();
    // SelectAllItems has already set the flag though nothing is painted; left set, it would make
    // ShowSelection skip the painting.
    hasSelection = false;
    ShowSelection(true, true);
    ShowCaret();
    Update(1);
    return true;
}

void CHTML::ClearSelection() {
    // Must come before the range collapses, because ShowSelection paints nothing for an empty one.
    ShowSelection(false, true);
    selStart = selEnd = anchor = caret;
    Update(1);
}

// ---- keeping the caret in view ----

CLayoutItem* CHTML::ScrollToCaret(int32_t* xOut, int32_t* yOut, bool* scrolledOut) {
    if (scrolledOut != nullptr) *scrolledOut = false;
    // On this exit xOut and yOut are left as they were.
    if ((pageFlags & kPageFile) || items.empty()) return nullptr;
    if (caret > LastIndex(this)) caret = LastIndex(this);
    if (caret < 0) caret = 0;
    CLayoutItem* item = items[static_cast<size_t>(caret)];
    int32_t x = item->x - 1;
    if (virtualSpace && virtualCharWidth > 0) {
        x += virtualColumn * virtualCharWidth;
        int32_t scrollWidth = scrollLimitX > LayoutCanvasWidth() ? scrollLimitX : LayoutCanvasWidth();
        if (x >= scrollWidth) {
            // Pulls the caret back to the last whole column inside the scroll width. Example: item
            // x 100, character width 8, scroll width 200 and virtualColumn 20 would put it at 259;
            // the column becomes 12 and x 195.
            virtualColumn = (scrollWidth - item->x - 1) / virtualCharWidth;
            if (virtualColumn < 0) virtualColumn = 0;
            x = item->x - 1 + virtualColumn * virtualCharWidth;
        }
    }
    if (x < 0) x = 0;
    int32_t y = item->y;
    int32_t bottom = y + item->height;
    if (xOut != nullptr) *xOut = x;
    if (yOut != nullptr) *yOut = y;
    // Without scrollbars there is nothing to move, but the position has already been handed out.
    if (!HasPageScrollbars()) return item;
    int32_t viewWidth = LayoutCanvasWidth() - ScrollBarWidth();
    int32_t viewHeight = LayoutCanvasHeight();
    int32_t sx = GetScrollX(), sy = GetScrollY();
    int32_t nx = sx, ny = sy;
    // Scrolls just far enough to put the caret at the margin. Example: x 400 in a view of 300 with
    // rightMargin 20 and no scroll gives 122, so the right edge of the caret, at 402, lands on
    // 280.
    if (x + 1 < sx + leftMargin) nx = x - leftMargin;
    else if (x + 1 > sx + viewWidth - rightMargin) nx = x + 2 - viewWidth + rightMargin;
    if (y + 1 < sy + topMargin) ny = y - topMargin;
    else if (bottom - 1 > sy + viewHeight - bottomMargin) ny = bottom - viewHeight + bottomMargin;
    if (nx != sx) SetScrollX(nx);
    if (ny != sy) SetScrollY(ny);
    // The positions are read back, so it counts as scrolled only if one really changed.
    if (scrolledOut != nullptr) *scrolledOut = GetScrollX() != sx || GetScrollY() != sy;
    return item;
}

// ---- the common finish ----

void CHTML::RefreshAfterEdit(bool redraw, bool remeasure, bool selectionChanged, bool extend, bool showCaret) {
    // Measuring comes first, since ScrollToCaret works from the item positions.
    if (remeasure) MeasureText(true);
    bool scrolled = false;
    CLayoutItem* item = ScrollToCaret(nullptr, nullptr, &scrolled);
    // The caret and selection are drawn relative to the scroll position, so after a scroll the
    // page is drawn afresh.
    if (scrolled) redraw = true;
    if (caretDrawn) ToggleCaret(false);
    if (selectionChanged) ShowSelection(false, true);
    if (remeasure && colourMode != 0) ColourSyntax();
    if (redraw || remeasure) DrawPagePlainText(this);
    if (extend) {
        // Orders the two ends: anchor 8 and caret 3 select items 3 to 7. ShowSelection paints here
        // only if the previous selection was hidden, which selectionChanged does above.
        selStart = anchor < caret ? anchor : caret;
        selEnd = anchor < caret ? caret : anchor;
        ShowSelection(true, true);
    } else if (selectionChanged) {
        // Without extending, the next extension starts from the new caret.
        anchor = caret;
    }
    if (showCaret && item != nullptr) {
        // Drawn after the page and the selection, so the inversion lies over the final pixels.
        ShowCaret();
        PageHost()->ShowStatusLine(item->line + 1);
    }
}

// ---- the input focus ----

void CHTML::SetFocusItem(CLayoutItem* item, bool withScripts, bool restoreColour) {
    if (item != nullptr) PageHost()->SetLastFocusedInput(item);
    if (item != nullptr && item == focusItem) {
        CHTML* editor = EditorOf(item);
        // The focused editor is given this background further down, so it marks an input that
        // needs nothing more. Another background lets the whole change of focus run again.
        if (editor == nullptr || editor->background == 0xFFFFFF) return;
    }
    if (focusItem != nullptr) {
        // Kept in a local because the scripts below may move the focus; the later comparison
        // checks for that.
        CLayoutItem* old = focusItem;
        if (withScripts) {
            RunItemScript(old, "onBlur");
            RunPageScript("onChange");
        }
        if (CHTML* editor = EditorOf(old)) {
            // The editor is a page of its own and may have a focused input, which is dropped
            // first, without scripts.
            if (focusItem == old) editor->SetFocusItem(nullptr, false, false);
            if (restoreColour) {
                editor->ShowSelection(false, true);
                editor->background = editor->normalBackground;
            }
            editor->HideCaret();
            if (withScripts) {
                editor->OnBlur(false);
                editor->Update(1);
            }
        }
        focusItem = nullptr;
    }
    if (item == nullptr) return;
    // The page's own caret goes away, as typing now belongs to the input.
    HideCaret();
    focusItem = item;
    PageHost()->TakeKeyboardFocus(this);
    CHTML* editor = EditorOf(item);
    if (editor != nullptr) {
        if (withScripts) editor->OnFocus();
        // ShowCaret needs items to stand on, so an editor with parseState 0 is parsed before it.
        if (editor->parseState == 0) editor->Parse();
        editor->ShowCaret();
        editor->background = 0xFFFFFF;
        editor->Update(1);
    }
    // Runs once focusItem and the editor are set up, so the script finds the new focus in place.
    if (withScripts) RunItemScript(item, "onFocus");
    if (publishEditor && editor != nullptr && pageScript != nullptr) {
        pageScript->SetPropertyUnit("editor", editor, 0x380, nullptr);
        PageHost()->SetCurrentEditor(editor);
    }
}

void CHTML::OnFocus() {
    ShowCaret();
    if (pageItem.HasAttribute("onFocus")) {
        RunPageScript("onFocus");
        // The page is redrawn only when it has a handler, whose script may have changed it.
        RedrawPage(this, 2);
    }
}

void CHTML::OnBlur(bool keepColour) {
    HideCaret();
    // The focused input loses its focus before the page's own onBlur runs. keepColour is passed on
    // inverted, as restoreColour.
    if (focusItem != nullptr) SetFocusItem(nullptr, true, !keepColour);
    if (pageItem.HasAttribute("onBlur")) {
        RunPageScript("onBlur");
        RedrawPage(this, 2);
    }
}

namespace {

// Depends on the order of the kind constants: any kind numbered between these two counts as a text
// input.
bool IsTextInputKind(int32_t kind) { return kind >= kItemTextInput && kind <= kItemPassword; }

void FocusAndSelect(CHTML* page, CLayoutItem* item) {
    page->SetFocusItem(item, true, true);
    if (CHTML* editor = page->EditorOf(item)) {
        // SelectAllItems looks through the parsed items, so an unparsed editor would have nothing
        // to select.
        if (editor->parseState == 0) editor->Parse();
        editor->SelectAllItems();
    }
}

}  // namespace

void CHTML::FocusNextInput() {
    if (focusItem == nullptr) return;
    auto n = static_cast<int32_t>(inputs.size());
    int32_t from = -1;
    for (int32_t i = 0; i < n; i++)
        if (inputs[static_cast<size_t>(i)] == focusItem) from = i;
    if (from < 0) return;
    // Wraps round the end and stops before coming back to the start: of 4 inputs, the one after
    // index 3 is 0. If no other text input exists, the focus stays.
    for (int32_t step = 1; step < n; step++) {
        CLayoutItem* item = inputs[static_cast<size_t>((from + step) % n)];
        if (IsTextInputKind(item->GetKind())) {
            FocusAndSelect(this, item);
            return;
        }
    }
}

void CHTML::FocusPreviousInput() {
    if (focusItem == nullptr) return;
    auto n = static_cast<int32_t>(inputs.size());
    int32_t from = -1;
    for (int32_t i = 0; i < n; i++)
        if (inputs[static_cast<size_t>(i)] == focusItem) from = i;
    if (from < 0) return;
    for (int32_t step = 1; step < n; step++) {
        // Adding n keeps the left side of the remainder positive: from 0 with 4 inputs, one step
        // back gives 3.
        CLayoutItem* item = inputs[static_cast<size_t>((from - step + n) % n)];
        if (IsTextInputKind(item->GetKind())) {
            FocusAndSelect(this, item);
            return;
        }
    }
}

// Only records the binding; nothing is evaluated here, and a null expression becomes an empty one.
void CHTML::BindEditor(CObject* script, const char* expression, CObject* unit) {
    bindScript = script;
    bindExpression = expression != nullptr ? expression : "";
    bindUnit = unit;
}

void CHTML::ReloadInputByName(const char* name) {
    if (name == nullptr) return;
    // The loop goes on after a match, so several text inputs with the same name are all reloaded,
    // and the expression is evaluated again for each. The comparison is case-sensitive.
    for (CLayoutItem* item : inputs) {
        auto* input = dynamic_cast<CTextInputItem*>(item);
        const char* own = input != nullptr ? input->GetAttribute("name") : nullptr;
        if (own == nullptr || strcmp(own, name) != 0) continue;
        CUnit* value = Evaluate(name);
        // A null value empties the input.
        CString text(value != nullptr ? value->AsText(nullptr) : "");
        input->editor->ResetState();
        input->editor->SetText(text.data);
        input->editor->Update(1);
    }
}
