// Pointer moves, hovers and tooltips on pages, double clicks, the right button, the wheel, and the
// pointer entering and leaving a page.

#include "elements/image.h"
#include "elements/scrollbar.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// Follows the pointer over a page and handles double clicks, the right button and the wheel.
// OnMouseMove goes through scrollbars, entering and leaving the page, a pressed control, a
// captured input, hovers, drag selection and finally the cursor shape, and stops at the first
// stage that takes the move. Hovered flags on the items turn a stream of moves into single enter
// and leave events. Editors embedded in inputs are called with global = 1 and convert the point
// themselves.
bool IsMenuPage(const CHTML* page) { return page->fontKind == 5; }

CInputItem* AsInput(CLayoutItem* item) { return dynamic_cast<CInputItem*>(item); }

// Clears the guard against a move handled inside a move on every way out.
struct MoveGuard {
    explicit MoveGuard(CHTML* p) : page(p) { page->inMouseMove = true; }
    ~MoveGuard() { page->inMouseMove = false; }
    // Copying is forbidden because the copy's destructor would clear the flag while the first
    // guard's move is still running.
    MoveGuard(const MoveGuard&) = delete;
    MoveGuard& operator=(const MoveGuard&) = delete;
    CHTML* page;
};

void UpdateControlHovers(CHTML* p, int32_t px, int32_t py, bool forwarded) {
    // Controls left behind are handled before those entered, so hiding the old tooltip cannot take
    // down the new one. A forwarded move counts as having left every visible control and enters
    // none.
    for (CLayoutItem* item : p->controls) {
        CInputItem* input = AsInput(item);
        if (input == nullptr || !item->visible || !input->hovered) continue;
        if (!forwarded && item->HitTest(px, py)) continue;
        input->hovered = 0;
        if (input->HasAttribute("title")) PageHost()->HideTooltip();
    }
    if (forwarded) return;
    for (CLayoutItem* item : p->controls) {
        CInputItem* input = AsInput(item);
        if (input == nullptr || !item->visible || !item->HitTest(px, py)) continue;
        // The hovered flag is not tested here, so the tooltip is requested on each move over the
        // control, unlike in EnterButton.
        if (const char* title = input->GetAttribute("title")) PageHost()->ShowTooltip(p, title);
        input->hovered = 1;
    }
}

// The current tab is never shown as hot, so the pointer over it clears hotTab just as a miss does.
// The page is updated only when hotTab changes: going from tab 1 to tab 2 updates once, and moving
// within tab 2 does nothing more.
bool UpdateTabHovers(CHTML* p, int32_t px, int32_t py) {
    for (CLayoutItem* item : p->tabControls) {
        auto* control = static_cast<CTabControlItem*>(item);
        int32_t tab = control->TabAt(px, py);
        if (tab >= 0 && tab != control->currentTab) {
            if (control->hotTab != tab) {
                control->hotTab = tab;
                p->Update(0x82);
            }
            return true;
        }
        if (control->hotTab != -1) {
            control->hotTab = -1;
            p->Update(0x82);
        }
    }
    return false;
}

void LeaveButtons(CHTML* p, int32_t px, int32_t py, bool forwarded) {
    CLayoutItem* saved = p->currentItem;
    // "onMouseOut" scripts run inside the loop, so it walks a copy that stays the same if a script
    // changes the page's list.
    std::vector<CLayoutItem*> list = p->buttons;
    for (CLayoutItem* item : list) {
        auto* button = static_cast<CButtonItem*>(item);
        if (!button->visible || !button->hovered) continue;
        if (!forwarded && button->HitTest(px, py)) continue;
        // Cleared before the script runs, so the same departure is not reported twice.
        button->hovered = 0;
        uint8_t style = button->style;
        if (style == 5 || style == 6 || style == 1 || style == 7 || style == 8) button->SetHovered(false);
        if (style == 2 || style == 4 || style == 5 || style == 6 || style == 1 || style == 7 || style == 8) {
            // The styles that EnterButton gives a hover state fall back to controlKind. Style 3
            // changes only on a press, so it is missing here.
            button->state = button->controlKind;
            RedrawPage(p, 0x82);
        }
        if (button->HasAttribute("title")) PageHost()->HideTooltip();
        if (button->HasAttribute("onMouseOut")) {
            p->currentItem = button;
            p->RunItemScript(button, "onMouseOut");
            // Restores the item that was current before the loop rather than null, since the move
            // may have come while another item was being served.
            p->currentItem = saved;
            RedrawPage(p, 2);
        }
    }
}

bool EnterButton(CHTML* p, int32_t px, int32_t py, int32_t* cursor) {
    for (CLayoutItem* item : p->buttons) {
        auto* button = static_cast<CButtonItem*>(item);
        if (!button->visible || !button->HitTest(px, py)) continue;
        // The state, tooltip and script belong to the moment of entering. Later moves over the
        // same button only set the cursor.
        if (!button->hovered) {
            button->hovered = 1;
            uint8_t before = button->state;
            switch (button->style) {
            case 2: button->state = 1; break;
            case 4: button->state = 12; break;
            case 5: button->SetHovered(true); button->state = 12; break;
            case 6: button->SetHovered(true); button->state = 5; break;
            case 1: case 7: case 8: button->state = 10; break;
            default: break;
            }
            // Some buttons may already be in their hover state, and styles without one never
            // change, so the stronger update flags are used only after a real change.
            bool stateChanged = button->state != before;
            if (const char* title = button->GetAttribute("title")) PageHost()->ShowTooltip(p, title);
            CLayoutItem* saved = p->currentItem;
            p->currentItem = button;
            p->RunItemScript(button, "onMouseOver");
            p->currentItem = saved;
            uint32_t flags = stateChanged ? 0x82 : 2;
            CObject* owner = p->GetOwnerWindow();
            // An ordinary page with an owner window has its update queued; a menu page, or one
            // without an owner, is redrawn at once.
            if (!IsMenuPage(p) && owner != nullptr) PageHost()->QueueUpdate(owner, flags);
            else RedrawPage(p, flags);
        }
        if (cursor != nullptr) *cursor = kCursorHand;
        return true;
    }
    return false;
}

}  // namespace

bool CHTML::OnMouseMove(void* cursorOut, int32_t x, int32_t y, uint32_t keys, int32_t global) {
    // A script or an embedded page can cause another move while this one is handled; that inner
    // move is refused.
    if (inMouseMove) return false;
    MoveGuard guard(this);
    auto* cursor = static_cast<int32_t*>(cursorOut);
    if (CLayoutItem* place = global != 0 ? PlacingItem() : nullptr) {
        x -= place->x;
        y -= place->y;
    }
    if (CScrollbar* bars = ShownScrollbars(); bars != nullptr && bars->OnMouseMove(cursorOut, x, y, keys, 0)) return true;
    // Without bit 1 in keys no drag is under way, so a capture whose release never reached this
    // page is dropped here.
    if (!(keys & 1)) captureInput = nullptr;
    int32_t px = x + GetScrollX(), py = y + GetScrollY();
    bool forwarded = (keys & 0x80) != 0;
    // While this page is the editor of its host's focused input, entering and leaving are not
    // tracked.
    bool hostFocus = hostPage != nullptr && hostPage->focusItem != nullptr && hostPage->focusItem == ownerInput;
    if (!hostFocus) {
        int32_t w = LayoutCanvasWidth(), h = LayoutCanvasHeight();
        // The unscrolled point is compared with the canvas size. A canvas without a size counts as
        // containing the pointer.
        bool outside = w > 0 && h > 0 && (x < 0 || y < 0 || x >= w || y >= h);
        if (outside) {
            if (pointerInside) {
                // The flag is changed before the script runs, so one crossing gives one call.
                pointerInside = false;
                OnMouseLeave();
            }
            // A plain move outside ends here; a forwarded one goes on so that the hovers below are
            // cleared.
            if (!forwarded) return false;
        } else if (!pointerInside) {
            pointerInside = true;
            OnMouseEnter();
        }
    }
    if (CInputItem* pressed = AsInput(pressedControl); pressed != nullptr && pressed->pressed) {
        int32_t kind = pressed->GetKind();
        // A pressed slider or colour input follows the pointer even when it has left the item,
        // which is why this comes before the hit tests.
        if (kind == kItemSlider || kind == kItemColorInput) {
            pressed->OnMouseMove(cursorOut, px, py, static_cast<int32_t>(keys));
            RedrawPage(this, 2);
            return true;
        }
        if (kind == kItemRuler) return true;
    }
    // The captured input gets the moves wherever they fall on the page, so a text selection begun
    // in it can continue past its edge.
    if (captureInput != nullptr && captureInput->visible) {
        if (CHTML* editor = EditorOf(captureInput)) editor->OnMouseMove(cursorOut, px, py, keys, 1);
        return true;
    }
    UpdateControlHovers(this, px, py, forwarded);
    for (CLayoutItem* item : inputs) {
        if (!item->visible || !item->HitTest(px, py)) continue;
        CHTML* editor = EditorOf(item);
        if (editor != nullptr && editor->OnMouseMove(cursorOut, px, py, keys, 1)) return true;
        // Only the first input under the point is asked. If its editor does not take the move,
        // tabs and buttons still get their turn.
        break;
    }
    if (!forwarded && UpdateTabHovers(this, px, py)) return true;
    // Leaving comes before entering, so one button's "onMouseOut" runs before the next one's
    // "onMouseOver".
    LeaveButtons(this, px, py, forwarded);
    // Passing false keeps the anchor set by the press, so the selection grows from there.
    // Returning before EnterButton keeps buttons from lighting up during the drag.
    if (dragSelecting && (keys & 1) && !(pageFlags & kPageFile)) {
        MoveCaretToPoint(px, py, false);
        bool scrolled = false;
        ScrollToCaret(nullptr, nullptr, &scrolled);
        if (scrolled) RedrawPage(this, 2);
        return true;
    }
    if (forwarded) return false;
    if (EnterButton(this, px, py, cursor)) return true;
    if (pageFlags & kPageEditable) {
        if (cursor != nullptr) *cursor = kPageCursorText;
        return true;
    }
    return false;
}

bool CHTML::OnDoubleClick(void* window, int32_t x, int32_t y, int32_t global) {
    if (CLayoutItem* place = global != 0 ? PlacingItem() : nullptr) {
        x -= place->x;
        y -= place->y;
    }
    // On the scrollbars a double click is just another press.
    if (CScrollbar* bars = ShownScrollbars(); bars != nullptr && bars->OnMouseButton(window, x, y, 2, 0)) return true;
    int32_t px = x + GetScrollX(), py = y + GetScrollY();
    for (CLayoutItem* item : buttons) {
        auto* button = static_cast<CButtonItem*>(item);
        if (!button->visible || !button->HitTest(px, py)) continue;
        // A button without "onDblClick" still uses up the double click, so nothing behind it
        // reacts.
        if (button->HasAttribute("onDblClick")) {
            currentItem = button;
            uint8_t reparse = button->reparse;
            RunItemScript(button, "onDblClick");
            currentItem = nullptr;
            if (reparse != 0) ResetState();
        }
        RedrawPage(this, 2);
        return true;
    }
    // The focused input's editor gets the double click without a hit test here, and its answer is
    // final.
    if (focusItem != nullptr && focusItem->visible)
        if (CHTML* editor = EditorOf(focusItem)) return editor->OnDoubleClick(window, px, py, 1);
    if (pageFlags & kPageEditable) {
        SelectWordAt(px, py);
    } else {
        // A page that is not editable gets the double click as one more press and release. The
        // point has already been converted, so global is 0.
        OnMouseButton(window, x, y, 2, 0);
        OnMouseButton(window, x, y, 1, 0);
    }
    return false;
}

bool CHTML::OnRightButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) {
    if (CLayoutItem* place = global != 0 ? PlacingItem() : nullptr) {
        x -= place->x;
        y -= place->y;
    }
    int32_t px = x + GetScrollX(), py = y + GetScrollY();
    bool press = phase == 2;
    if (press) {
        ignoreRelease = false;
        // Unlike the main button, the right one drops the focus here without regard to deferBlur.
        if (focusItem != nullptr && !focusItem->HitTest(px, py)) SetFocusItem(nullptr, true, true);
    }
    const char* attribute = press ? "onRightClick" : "onRightMouseUp";
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        auto* button = static_cast<CButtonItem*>(*it);
        // A button without the attribute does not stop the search, so one earlier in the list can
        // still answer.
        if (!button->visible || !button->HitTest(px, py) || !button->HasAttribute(attribute)) continue;
        currentItem = button;
        PageHost()->HidePopupMenus();
        RunItemScript(button, attribute);
        PageHost()->DestroyHiddenPopupMenus();
        currentItem = nullptr;
        return true;
    }
    // A press only focuses and captures an input; the edit menu waits for the release.
    if (press) {
        for (CLayoutItem* item : inputs) {
            if (!item->visible || !item->HitTest(px, py)) continue;
            SetFocusItem(item, true, true);
            captureInput = item;
            return true;
        }
        return false;
    }
    // A focused editor may open its own menu first; this page goes on only if it declines.
    if (focusItem != nullptr && focusItem->visible)
        if (CHTML* editor = EditorOf(focusItem); editor != nullptr && editor->OnRightButton(window, px, py, 1, 1))
            return true;
    if (!PageHost()->IsPopupMenuWindow(window)) PageHost()->CloseMenu(nullptr);
    CObject* owner = GetOwnerWindow();
    if (owner != nullptr && (pageFlags & kPageEditorMenu)) {
        CCollectionUnit* arguments = NewCollectionUnit();
        arguments->Push(this);
        arguments->Push(owner);
        CPageMenuRequest request;
        request.owner = owner;
        request.page = this;
        request.source = "menu_script_edit";
        request.x = x;
        request.y = y;
        request.alternativeX = x;
        request.dialogArguments = arguments;
        // The collection is kept referenced until OpenMenu has returned.
        AddReference(arguments);
        PageHost()->OpenMenu(request);
        ReleaseReference(arguments);
    }
    return true;
}

bool CHTML::OnMouseWheel(int32_t delta) {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->OnMouseWheel(delta);
    int32_t step = lineStep > 0 ? lineStep : GetLineHeight();
    // A wheel notch of 120 scrolls three lines up. With step 16, a delta of -240 moves down by 96.
    // The division comes first and drops fractions, so a delta of 60 scrolls nothing.
    SetScrollY(GetScrollY() - delta / 120 * 3 * step);
    RedrawPage(this, 2);
    return true;
}

// Called by OnMouseMove when pointerInside turns true. Pages without the script are not redrawn,
// which keeps plain crossings cheap.
void CHTML::OnMouseEnter() {
    if (!pageItem.HasAttribute("onMouseOver")) return;
    RunPageScript("onMouseOver");
    RedrawPage(this, 2);
}

void CHTML::OnMouseLeave() {
    if (!pageItem.HasAttribute("onMouseOut")) return;
    RunPageScript("onMouseOut");
    RedrawPage(this, 2);
}
