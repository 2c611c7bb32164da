// Pointer presses and releases on pages: controls, inputs, tab strips, buttons with their scripts,
// links and bound values, and the caret placed by the pointer.

#include <cctype>
#include <cstring>

#include "core/registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "elements/scrollbar.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "platform/input_state.h"
#include "values/value_units.h"

namespace {

// Turns pointer presses and releases on a page into focus changes, bound-value assignments,
// scripts and caret moves. OnMouseButton offers a press to controls, inputs, tab strips, the
// drop-down page and buttons in that order, and the first taker ends the search; a press nobody
// takes places the caret. What a press starts is remembered in captureInput, pressedControl or a
// button's pressed flag, and the matching release is steered by these. Bound values change by
// building an assignment as text and evaluating it against the item's own object or else the
// page's.
bool IsMenuPage(const CHTML* page) { return page->fontKind == 5; }

CInputItem* AsInput(CLayoutItem* item) { return dynamic_cast<CInputItem*>(item); }

// Whether the value is written as it stands ("true", "false" or a leading digit) or quoted.
bool IsLiteralValue(const char* value) {
    // Only the first character is tested for a digit, so "3" is written bare while "-3" is quoted.
    return strcmp(value, "true") == 0 || strcmp(value, "false") == 0 ||
           std::isdigit(static_cast<unsigned char>(value[0]));
}

// Quotes and backslashes get a backslash in front so that the text stays one string when
// evaluated: a"b becomes "a\"b".
void AppendQuoted(CString& out, const char* value) {
    out.Append("\"");
    for (const char* p = value; *p != 0; p++) {
        if (*p == '"' || *p == '\\') out.Append("\\");
        out.AppendBytes(1, p);
    }
    out.Append("\"");
}

// Evaluates the name; true (with the truth in `truth`) when it is defined.
bool EvaluateDefined(CHTML* page, const char* name, CObject* object, bool& truth) {
    // `truth` is left untouched when the name is undefined, so callers set it beforehand and use
    // it only after a true result.
    CUnit* value = page->EvaluateWith(name, object);
    if (value == nullptr || value->IsNullOrUndefined()) return false;
    truth = value->AsBoolean(nullptr);
    return true;
}

// The prefixes are compared without regard to case. A link that matches none of them is treated by
// PressOnButton as a page to load.
bool IsOutsideLink(const char* link) {
    return CompareNoCaseN(link, "http:", 5) == 0 || CompareNoCaseN(link, "https:", 6) == 0 ||
           CompareNoCaseN(link, "mailto:", 7) == 0;
}

// Undoes what PressOnButton did to the look: styles 1 and 2 return from state 2 to 1, and style 3
// returns to its controlKind. Other styles had no state change on the press and get none here.
void Unpress(CButtonItem* button) {
    button->pressed = 0;
    if (button->style == 1 || button->style == 2) button->state = 1;
    else if (button->style == 3) button->state = button->controlKind;
}

}  // namespace

// ---- the caret by pointer ----

void CHTML::MoveCaretToPoint(int32_t x, int32_t y, bool newAnchor) {
    // The selection is hidden while selStart and selEnd still hold the old bounds, and shown again
    // once the new ones are set.
    ShowSelection(false, true);
    auto last = static_cast<int32_t>(items.size()) - 1;
    if (last < 0) return;
    int32_t c = caret < 0 ? 0 : caret > last ? last : caret;
    // Item 0 is not a caret position while other items follow it; it is used only when it is the
    // sole item.
    int32_t floor = last >= 1 ? 1 : 0;
    auto stop = [this](int32_t i) { return items[static_cast<size_t>(i)]->IsTextOrEnd(); };
    CLayoutItem* item = items[static_cast<size_t>(c)];
    if (y < item->y) {
        // The row is found first. c follows each stop passed on the way up, so a point above the
        // content leaves the caret on the topmost stop instead of failing.
        for (int32_t i = c - 1; i >= floor; i--) {
            if (!stop(i)) continue;
            c = i;
            if (items[static_cast<size_t>(i)]->y <= y) break;
        }
    } else if (y >= item->y + item->height) {
        for (int32_t i = c + 1; i <= last; i++) {
            if (!stop(i)) continue;
            c = i;
            if (items[static_cast<size_t>(i)]->y + items[static_cast<size_t>(i)]->height > y) break;
        }
    }
    item = items[static_cast<size_t>(c)];
    // Then the column is found. The caret stands before item c, so it moves back while the point
    // lies left of a stop's middle. With 10 wide items at 0, 10 and 20 and x = 12, starting at 20,
    // the item at 10 is taken (12 < 15) and the one at 0 ends the walk (12 >= 5).
    if (x < item->x + item->width / 2) {
        for (int32_t i = c - 1; i >= floor; i--) {
            if (!stop(i)) continue;
            CLayoutItem* it = items[static_cast<size_t>(i)];
            // A stop that ends above the point belongs to an earlier row, so the walk stops before
            // leaving the row found above.
            if (it->y + it->height <= y || x >= it->x + it->width / 2) break;
            c = i;
        }
    } else {
        // `half` is half the width of the stop just passed, so x must lie beyond that item's
        // middle to step past it. With 10 wide items at 0, 10 and 20 and x = 17, the caret ends
        // before the item at 20, because 17 > 20 - 5.
        int32_t half = item->width / 2;
        for (int32_t i = c + 1; i <= last; i++) {
            if (!stop(i)) continue;
            CLayoutItem* it = items[static_cast<size_t>(i)];
            if (it->y > y || x <= it->x - half) break;
            c = i;
            half = it->width / 2;
        }
    }
    if (c < floor) c = floor;
    caret = c;
    // An anchor left outside the current items is moved to the caret before the selection bounds
    // are worked out from it.
    if (anchor < floor || anchor > last) anchor = c;
    // Without virtual space, the Up and Down keys aim for preferredX, so a pointer move has to
    // reset it.
    if (!virtualSpace) preferredX = items[static_cast<size_t>(c)]->x;
    if (newAnchor) anchor = caret;
    selStart = anchor < caret ? anchor : caret;
    selEnd = anchor < caret ? caret : anchor;
    ShowSelection(true, true);
    // Item lines count from 0 and the status line from 1.
    PageHost()->ShowStatusLine(items[static_cast<size_t>(c)]->line + 1);
    ShowCaret();
}

// Places the caret first, then widens the range from there over letters, digits and underscores.
// The range is half open: with "foo" at items 3 to 5 and the caret at 4, start becomes 3 and end
// 6. If neither neighbour of the caret is a word character, the selection is empty.
void CHTML::SelectWordAt(int32_t x, int32_t y) {
    MoveCaretToPoint(x, y, true);
    auto last = static_cast<int32_t>(items.size()) - 1;
    if (last < 1) return;
    auto word = [this](int32_t i) {
        CLayoutItem* it = items[static_cast<size_t>(i)];
        // Tabs and line breaks end a word, and the length test keeps the first byte from being
        // read out of an empty item.
        if (it->GetKind() != kItemChar || it->GetTextLength() < 1) return false;
        char c = it->GetText()[0];
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    int32_t start = caret, end = caret;
    while (start - 1 >= 1 && word(start - 1)) start--;
    while (end < last && word(end)) end++;
    ShowSelection(false, true);
    // The anchor goes to the start and the caret to the end, so a later Shift move extends from
    // the start of the word.
    selStart = anchor = start;
    selEnd = caret = end;
    ShowSelection(true, true);
    ShowCaret();
}

// ---- presses and releases ----

namespace {

// Controls take a press: pressed, told, "onClick"; radio buttons and check boxes redraw.
bool PressControl(CHTML* p, void* window, int32_t px, int32_t py) {
    // The first visible control under the point takes the press. Items in the list that are not a
    // CInputItem still get the press and the script, but no pressed flag.
    for (CLayoutItem* item : p->controls) {
        if (!item->visible || !item->HitTest(px, py)) continue;
        if (CInputItem* input = AsInput(item)) input->pressed = 1;
        // Stays set until ReleaseControl, so the release reaches this control even if the pointer
        // has left it by then.
        p->pressedControl = item;
        item->OnMouseButton(window, px, py, 2);
        p->RunItemScript(item, "onClick");
        int32_t kind = item->GetKind();
        if (kind == kItemRadio || kind == kItemCheckBox) RedrawPage(p, 2);
        return true;
    }
    return false;
}

bool PressInput(CHTML* p, void* window, int32_t px, int32_t py) {
    std::vector<CLayoutItem*> list = p->inputs;
    for (CLayoutItem* item : list) {
        if (!item->visible || !item->HitTest(px, py)) continue;
        p->SetFocusItem(item, true, true);
        p->captureInput = item;
        // The editor is given this page's coordinates with global = 1, which makes it subtract the
        // position of the item that holds it.
        if (CHTML* editor = p->EditorOf(item)) editor->OnMouseButton(window, px, py, 2, 1);
        p->RunItemScript(item, "onClick");
        return true;
    }
    return false;
}

// A read-only page showing a drop-down's value opens the list when pressed inside the item.
bool PressDropdownPage(CHTML* p, int32_t x, int32_t y) {
    CLayoutItem* owner = p->ownerInput;
    if (!p->readOnly || owner == nullptr || owner->GetKind() != kItemDropdown) return false;
    // x and y are taken without the scroll offset and compared with the size of the owning item,
    // whose value this page shows. Points on the very edge, such as x = 0, do not open the list.
    if (x <= 0 || y <= 0 || x >= owner->width || y >= owner->height) return false;
    static_cast<CDropdownItem*>(owner)->OpenList(p);
    return true;
}

// Strips are tried from the end of the list, so the last one wins where two overlap. Pressing the
// tab that is already current uses up the press but runs no script and redraws nothing.
bool PressTab(CHTML* p, int32_t px, int32_t py) {
    for (auto it = p->tabControls.rbegin(); it != p->tabControls.rend(); ++it) {
        auto* control = static_cast<CTabControlItem*>(*it);
        int32_t tab = control->TabAt(px, py);
        if (tab < 0) continue;
        if (tab == control->currentTab) return true;
        // A tab without a caption or script yields an empty string, so it can still be switched
        // to.
        CString caption(control->captions.GetAt(tab) != nullptr ? control->captions.GetAt(tab) : "");
        CString script(control->clickScripts.GetAt(tab) != nullptr ? control->clickScripts.GetAt(tab) : "");
        bool reparse = control->reparse != 0;
        // The bound name receives the caption, quoted even if it looks like a number: name view
        // with caption All evaluates view = "All".
        if (control->name.length > 0) {
            CString assignment(control->name);
            assignment.Append(" = ");
            AppendQuoted(assignment, caption.data);
            p->EvaluateWith(assignment.data, control->object != nullptr ? control->object : p->boundObject);
        }
        // The tab is switched before its script runs, so the script already finds the new tab as
        // current.
        control->currentTab = tab;
        if (script.length > 0) p->EvaluateWith(script.data, control->object != nullptr ? control->object : p->boundObject);
        if (reparse) p->Update(4);
        else RedrawPage(p, 2);
        return true;
    }
    return false;
}

// Finishes what PressControl began, without a hit test. The bound value changes here on release;
// "onClick" already ran on the press, so it sees the old value.
bool ReleaseControl(CHTML* p, void* window, int32_t px, int32_t py) {
    CLayoutItem* control = p->pressedControl;
    CInputItem* input = AsInput(control);
    control->OnMouseButton(window, px, py, 1);
    p->RunItemScript(control, "onMouseUp");
    bool change = false;
    const char* name = input != nullptr ? input->GetAttribute("name") : nullptr;
    CObject* object = input != nullptr && input->object != nullptr ? input->object : p->boundObject;
    // A radio button assigns its own value: "3" gives name = 3 and "abc" gives name = "abc". A
    // missing value attribute assigns an empty string.
    if (control->GetKind() == kItemRadio && name != nullptr && name[0] != 0) {
        const char* value = input->GetAttribute("value");
        CString assignment(name);
        assignment.Append(" = ");
        if (value != nullptr && IsLiteralValue(value)) assignment.Append(value);
        else AppendQuoted(assignment, value != nullptr ? value : "");
        p->EvaluateWith(assignment.data, object);
        change = true;
    } else if (control->GetKind() == kItemCheckBox && name != nullptr && name[0] != 0) {
        bool truth = false;
        // A check box flips its name only if the name is defined. An undefined name is left alone,
        // and then no "onChange" runs.
        if (EvaluateDefined(p, name, object, truth)) {
            CString assignment(name);
            assignment.Append(truth ? " = false" : " = true");
            p->EvaluateWith(assignment.data, object);
            change = true;
        }
    }
    if (input != nullptr && input->pressed) {
        input->pressed = 0;
        RedrawPage(p, 2);
    }
    // The control's "onChange" runs before the page's, and the refresh chosen by reparse comes
    // last, so it shows what both scripts changed.
    if (change) {
        p->RunItemScript(control, "onChange");
        p->RunPageScript("onChange");
        int32_t reparse = input != nullptr ? input->reparse : 0;
        if (reparse == 1) p->Update(6);
        else if (reparse == 4) PageHost()->UpdateAllWindows(0x24);
    }
    // Cleared last, so the scripts above still find the control set as the pressed one.
    p->pressedControl = nullptr;
    return true;
}

// Runs a button's script with the popup menus hidden; false when the page is a menu (it may be gone).
bool RunButtonScript(CHTML* p, CButtonItem* button, const char* attribute) {
    // currentItem tells the script which button it runs for. It is reset only on pages that are
    // not menus; after a false result the caller must leave at once without using the page or the
    // button.
    p->currentItem = button;
    PageHost()->HidePopupMenus();
    p->RunItemScript(button, attribute);
    PageHost()->DestroyHiddenPopupMenus();
    if (IsMenuPage(p)) return false;
    p->currentItem = nullptr;
    return true;
}

// Filled by PressOnButton or ReleaseOnButton and acted on by ClickButtons. `change` runs the
// "onChange" scripts and `action` permits the refresh chosen by reparse, but nothing is refreshed
// unless `redraw` is set too.
struct ButtonOutcome {
    bool redraw = false;
    bool change = false;
    bool action = false;
    bool done = false;  // the handler returns at once
};

void ReleaseOnButton(CHTML* p, CButtonItem* button, ButtonOutcome& out) {
    if (!button->pressed) {
        // A press on a drop-down that moved onto an entry of its list chooses the entry on release.
        if (button->HasAttribute("optionMouseUp") && button->owner != nullptr && !p->ignoreRelease) {
            button->owner->SelectOption(button);
            PageHost()->CloseMenu(nullptr);
            out.redraw = true;
            return;
        }
        // The pointer was pressed elsewhere and let go over this button, which counts as a drop.
        if (button->HasAttribute("onDrop")) {
            p->currentItem = button;
            p->RunItemScript(button, "onDrop");
            p->currentItem = nullptr;
            out.redraw = out.action = true;
        }
        return;
    }
    // The button is put back before its scripts run, so they find it released.
    Unpress(button);
    out.redraw = true;
    if (button->HasAttribute("optionMouseUp")) {
        if (button->owner != nullptr) button->owner->SelectOption(button);
        PageHost()->CloseMenu(nullptr);
    }
    if (button->HasAttribute("onMouseUp")) {
        if (!RunButtonScript(p, button, "onMouseUp")) {
            out.done = true;
            return;
        }
        out.change = out.action = true;
    }
}

// Works through the button's attributes in a fixed order: link, list option, bound value, registry
// setting, then the "onClick" script, which therefore sees the values already changed.
void PressOnButton(CHTML* p, CButtonItem* button, ButtonOutcome& out) {
    button->pressed = 1;
    if (button->style == 1 || button->style == 2) button->state = 2;
    else if (button->style == 3) button->state = 3;
    out.redraw = true;
    if (const char* href = button->GetAttribute("href")) {
        // The link is held in its own string, so it does not depend on the button while another
        // page loads. A link ends the press: no value is set and "onClick" does not run.
        CString link(href);
        if (IsOutsideLink(link.data)) PageHost()->OpenLink(link.data);
        else if (IsMenuPage(p)) ReportError("Cannot use HREF in a menu");
        else p->LoadPage(link.data, true);
        out.done = true;
        return;
    }
    if (button->HasAttribute("optionDrop") && button->owner != nullptr && button->owner->GetKind() == kItemDropdown)
        static_cast<CDropdownItem*>(button->owner)->OpenList(p);
    if (button->HasAttribute("onClick") && button->owner != nullptr) button->owner->SelectOption(button);
    CObject* object = button->object != nullptr ? button->object : p->boundObject;
    const char* name = button->GetAttribute("name");
    if (name != nullptr && name[0] != 0) {
        CString target(name);
        const char* value = button->GetAttribute("value");
        // Without a value attribute the button toggles its name, provided it is defined, and
        // counts as a change. With one, the value is assigned as quoted text, so value 3 gives
        // name = "3", and no "onChange" follows.
        if (value == nullptr) {
            bool truth = false;
            if (EvaluateDefined(p, target.data, object, truth)) {
                target.Append(truth ? " = false" : " = true");
                p->EvaluateWith(target.data, object);
                out.change = out.action = true;
            }
        } else {
            target.Append(" = ");
            AppendQuoted(target, value);
            p->EvaluateWith(target.data, object);
            out.action = true;
        }
    }
    // Toggles the stored number: 0 becomes 1, and anything else, such as 5, becomes 0.
    if (const char* setting = button->GetAttribute("registry")) {
        int number = GetRegistryNumber(p->registryBase.data, nullptr, setting, 0);
        SetRegistryNumber(p->registryBase.data, nullptr, setting, number == 0 ? 1 : 0);
        out.action = true;
    }
    if (button->HasAttribute("onClick")) {
        if (!RunButtonScript(p, button, "onClick")) {
            out.done = true;
            return;
        }
        out.action = true;
    }
    if (button->HasAttribute("title")) PageHost()->HideTooltip();
}

bool ClickButtons(CHTML* p, void* window, int32_t px, int32_t py, bool press) {
    // Buttons pressed earlier but no longer under the pointer are released first, without
    // "onMouseUp", so dragging off a button cancels it.
    if (!press) {
        for (CLayoutItem* item : p->buttons) {
            auto* button = static_cast<CButtonItem*>(item);
            if (button->pressed && !(button->visible && button->HitTest(px, py))) {
                Unpress(button);
                RedrawPage(p, 2);
            }
        }
    }
    // Searched from the end of the list, so the last button wins where several overlap.
    for (auto it = p->buttons.rbegin(); it != p->buttons.rend(); ++it) {
        auto* button = static_cast<CButtonItem*>(*it);
        if (!button->visible || !button->HitTest(px, py)) continue;
        ButtonOutcome out;
        // Read before the handlers run, so the refresh below follows the setting the button had
        // when the event arrived.
        uint8_t reparse = button->reparse;
        if (press) PressOnButton(p, button, out);
        else ReleaseOnButton(p, button, out);
        if (out.done) return true;
        p->dragSelecting = false;
        if (out.change) {
            p->RunItemScript(button, "onChange");
            p->RunPageScript("onChange");
        }
        // OnMouseButton sets clickValid before the search; if it has been cleared since, the
        // refresh is skipped. Without an action, a button with any reparse setting is merely
        // redrawn in its new look.
        if (out.redraw && p->clickValid) {
            if (out.action && reparse == 8) PageHost()->PostClose(window);
            else if (out.action && reparse == 1) p->Update(6);
            else if (out.action && reparse == 4) PageHost()->UpdateAllWindows(6);
            else RedrawPage(p, p->deferBlur ? 0x82 : 2);
        }
        return true;
    }
    return false;
}

}  // namespace

bool CHTML::OnMouseButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) {
    // With global set, the point is in the coordinates of the page around this one: x = 120 with
    // the item at 100 becomes 20.
    if (CLayoutItem* place = global != 0 ? PlacingItem() : nullptr) {
        x -= place->x;
        y -= place->y;
    }
    // The scrollbars do not scroll with the content, so they are asked before the scroll offset is
    // added.
    if (CScrollbar* bars = ShownScrollbars(); bars != nullptr && bars->OnMouseButton(window, x, y, phase, 0)) return true;
    int32_t px = x + GetScrollX(), py = y + GetScrollY();
    bool press = phase == 2;
    // Each return below has to release this reference again.
    AddReference(this);  // scripts may release the page
    bool handled = true;
    if (!press) {
        dragSelecting = false;
        // The release is swallowed before any target sees it. The flag stays set until the next
        // press clears it.
        if (ignoreRelease) {
            ReleaseReference(this);
            return false;
        }
        // The input that took the press also gets the release, wherever the pointer is now; its
        // script runs before its editor is told.
        if (captureInput != nullptr) {
            CLayoutItem* input = captureInput;
            RunItemScript(input, "onMouseUp");
            if (CHTML* editor = EditorOf(input)) editor->OnMouseButton(window, px, py, 1, 1);
            captureInput = nullptr;
            ReleaseReference(this);
            return true;
        }
    } else {
        ignoreRelease = false;
        // A press outside the focused item drops the focus before the targets are tried. With
        // deferBlur this waits until the press has found no taker, so a button can be pressed
        // while the input keeps its focus.
        if (focusItem != nullptr && !deferBlur && !focusItem->HitTest(px, py)) SetFocusItem(nullptr, true, true);
    }
    clickValid = true;
    bool menu = IsMenuPage(this);
    if (press && (PressControl(this, window, px, py) || PressInput(this, window, px, py) || PressTab(this, px, py) ||
                  PressDropdownPage(this, x, y))) {
    } else if (!press && pressedControl != nullptr) {
        ReleaseControl(this, window, px, py);
    } else if (ClickButtons(this, window, px, py, press)) {
    } else {
        handled = false;
        if (!menu && !items.empty() && press && !(pageFlags & kPageFile)) {
            // Shift keeps the old anchor and so extends the selection. A plain press sets a new
            // anchor and starts a drag, which OnMouseMove carries on.
            if (IsShiftKeyDown()) {
                MoveCaretToPoint(px, py, false);
            } else {
                MoveCaretToPoint(px, py, true);
                dragSelecting = true;
                virtualColumn = 0;
            }
        }
        if (press && focusItem != nullptr && deferBlur && !focusItem->HitTest(px, py)) SetFocusItem(nullptr, true, true);
        currentItem = &pageItem;
        RunPageScript(press ? "onClick" : "onMouseUp");
        currentItem = nullptr;
    }
    ReleaseReference(this);
    return handled;
}
