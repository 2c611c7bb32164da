// Keys and typed characters on pages: scrolling keys and their page attributes on ordinary pages, and
// the caret moves and editing keys of editor pages.

#include <cstring>

#include "page/html.h"
#include "page/items/input_items.h"
#include "page/items/item_pools.h"
#include "page/page_host.h"
#include "platform/input_state.h"

namespace {

// Turns key presses and typed characters into scrolling, caret moves and edits. A focused input's
// editor gets them first; otherwise OnKeyDown sends them to ScrollKey on ordinary pages, or
// through SelectionKey and then EditingKey on editable ones, while OnChar inserts text. The caret
// is an index into items and stands before that item, and virtualColumn counts columns beyond the
// end of a line. Key handlers change the caret and items directly and note in KeyOutcome what
// RefreshAfterEdit must bring up to date.
constexpr uint32_t kKeyBack = 8, kKeyTab = 9, kKeyReturn = 13, kKeyPageUp = 0x21, kKeyPageDown = 0x22,
                   kKeyEnd = 0x23, kKeyHome = 0x24, kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27,
                   kKeyDown = 0x28, kKeyInsert = 0x2D, kKeyDelete = 0x2E, kKeyCloseBracket = 0xDD;

CLayoutItem* NewTabItem() { return NewStructureItem(kItemTab); }
CLayoutItem* NewNewlineItem() { return NewStructureItem(kItemNewline); }

// Used by OnChar to turn virtual columns into real spaces.
CLayoutItem* NewSpaceItem() {
    CCharItem* item = NewCharacterItem();
    item->text = " ";
    return item;
}

// A typed character: a byte up to 255, a wide character above.
CLayoutItem* NewTypedCharacter(uint32_t c) {
    CCharItem* item = NewCharacterItem();
    if (c < 256) {
        char byte = static_cast<char>(c);
        item->text.AssignBytes(1, &byte);
    } else {
        item->wide = 1;
        // The item takes a single 16 bit unit, so a code above 0xFFFF, such as 0x1F600, is stored
        // as the replacement character 0xFFFD.
        item->wideText.AppendChar(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
    return item;
}

// Gives -1 when the page has no items, so callers must rule that out before indexing with it.
int32_t Last(const CHTML* p) { return static_cast<int32_t>(p->items.size()) - 1; }
CLayoutItem* At(const CHTML* p, int32_t i) { return p->items[static_cast<size_t>(i)]; }

// The first and last item of line n.
void LineRange(const CHTML* p, int32_t n, int32_t& first, int32_t& last) {
    auto lines = static_cast<int32_t>(p->lineStarts.size());
    // A line number out of range selects all items instead of failing.
    if (n < 0 || n >= lines) {
        first = 0;
        last = Last(p);
        return;
    }
    first = p->lineStarts[static_cast<size_t>(n)];
    if (n > 0 && first <= Last(p) && At(p, first)->GetKind() == kItemNewline) first++;
    if (n + 1 < lines) {
        last = p->lineStarts[static_cast<size_t>(n + 1)];
        // If the next line begins with an ordinary item, the text was wrapped without a break, and
        // this line ends one item earlier.
        if (last <= Last(p) && At(p, last)->GetKind() != kItemNewline) last--;
    } else {
        last = Last(p);
    }
    if (last > Last(p)) last = Last(p);
}

int32_t LineOf(const CHTML* p, int32_t index) { return index >= 0 && index <= Last(p) ? At(p, index)->line : 0; }

int32_t FirstStopFrom(const CHTML* p, int32_t i) {
    while (i < Last(p) && !At(p, i)->IsTextOrEnd()) i++;
    // If no stop follows, this is the last item, so the result can still be indexed.
    return i;
}

int32_t PreviousText(const CHTML* p, int32_t i) {
    // Item 0 is never returned. When nothing is found the result is i itself, which callers use to
    // tell that there is nothing before the caret.
    for (int32_t k = i - 1; k >= 1; k--)
        if (At(p, k)->IsText()) return k;
    return i;
}

bool IsBlank(CLayoutItem* item) {
    int32_t kind = item->GetKind();
    return kind == kItemTab || (kind == kItemChar && item->IsSpace());
}

// Gives 0 for whatever is not a character item of exactly one byte, so such items never match a
// bracket or a space.
char CharOf(CLayoutItem* item) {
    if (item->GetKind() != kItemChar) return 0;
    const char* t = item->GetText();
    return t != nullptr && item->GetTextLength() == 1 ? t[0] : 0;
}

// Width of the nearest space before the caret, for virtual space.
void TakeVirtualWidth(CHTML* p) {
    // If no space with a width precedes the caret, the width from an earlier call stays in use.
    for (int32_t k = p->caret - 1; k >= 0; k--)
        if (At(p, k)->GetKind() == kItemChar && At(p, k)->IsSpace() && At(p, k)->width > 0) {
            p->virtualCharWidth = At(p, k)->width;
            return;
        }
}

// The bracket partner of the caret character, or -1.
int32_t BracketPartner(const CHTML* p) {
    static const char kPairs[] = "()[]{}";
    char c = p->caret <= Last(p) ? CharOf(At(p, p->caret)) : 0;
    // The test for 0 is needed because strchr would find the string's terminator and report it as
    // a bracket.
    const char* at = c != 0 ? strchr(kPairs, c) : nullptr;
    if (at == nullptr) return -1;
    auto pos = static_cast<int32_t>(at - kPairs);
    bool opening = pos % 2 == 0;
    // Openers sit at even places with their closers right after them, so clearing or setting the
    // lowest bit gives the pair: ']' at 3 yields '[' at 2 and ']' at 3.
    char open = kPairs[pos & ~1], close = kPairs[pos | 1];
    int32_t depth = 0;
    // The scan starts on the bracket itself, which raises depth to 1, and ends where depth returns
    // to 0. For "(a(b))" from the first bracket, depth runs 1, 1, 2, 2, 1, 0 and the last bracket
    // is the partner. Other kinds of bracket are ignored.
    for (int32_t i = p->caret; i >= 0 && i <= Last(p); i += opening ? 1 : -1) {
        char k = CharOf(At(p, i));
        if (k == open) depth += opening ? 1 : -1;
        else if (k == close) depth += opening ? -1 : 1;
        if (depth == 0) return i;
    }
    return -1;
}

}  // namespace

// ---- keys of pages that are not editable ----

namespace {

// A scrolling key is offered to the page's own attribute, then to the host's hot key script, and
// only then scrolls.
bool ScrollKey(CHTML* p, uint32_t key, bool shift, bool control) {
    const char* attribute = nullptr;
    switch (key) {
    case kKeyPageUp: attribute = "onPgUp"; break;
    case kKeyPageDown: attribute = "onPgDown"; break;
    case kKeyEnd: attribute = "onEnd"; break;
    case kKeyHome: attribute = "onHome"; break;
    case kKeyLeft: attribute = "onLeft"; break;
    case kKeyRight: attribute = "onRight"; break;
    case kKeyUp: attribute = "onUp"; break;
    case kKeyDown: attribute = "onDown"; break;
    case kKeyInsert:
    case 'C':
        if (control) p->Copy();
        return true;
    case kKeyDelete:
        // Shift+Delete cuts, so the copy has to come before the selection is removed.
        if (shift) p->Copy();
        p->DeleteSelection();
        p->Update(6);
        return true;
    default: return false;
    }
    if (p->pageItem.HasAttribute(attribute)) {
        p->currentItem = &p->pageItem;
        p->RunPageScript(attribute);
        p->currentItem = nullptr;
        return true;
    }
    if (PageHost()->RunHotKeyScript(attribute)) return true;
    // One line less than the visible height, so a line stays in view for orientation: 300 high
    // with lineStep 20 scrolls by 280.
    int32_t view = p->LayoutCanvasHeight() - p->lineStep;
    switch (key) {
    case kKeyPageUp: p->SetScrollY(p->GetScrollY() - view); break;
    case kKeyPageDown: p->SetScrollY(p->GetScrollY() + view); break;
    case kKeyEnd: p->SetScrollY(1000000); break;
    case kKeyHome: p->SetScrollY(0); break;
    case kKeyUp: p->SetScrollY(p->GetScrollY() - p->lineStep); break;
    case kKeyDown:
        // In a main window pane the Down key is used up without scrolling.
        if (PageHost()->IsMainWindowPane(p->GetOwnerWindow())) return true;
        p->SetScrollY(p->GetScrollY() + p->lineStep);
        break;
    // Left and Right can have scripts but no scrolling of their own; they still count as handled.
    default: return true;
    }
    p->Update(2);
    return true;
}

// Keys that act on a shown selection first; true when the key is done.
bool SelectionKey(CHTML* p, uint32_t key, bool shift, bool control, bool& dropSelection) {
    // After a deletion the caret stands elsewhere, so the column that Up and Down aim for is taken
    // anew.
    auto keepX = [p]() { p->preferredX = At(p, p->caret)->x; };
    switch (key) {
    case kKeyBack:
        p->DeleteSelection();
        keepX();
        return true;
    case kKeyDelete:
        if (shift) p->Copy();
        p->DeleteSelection();
        keepX();
        return true;
    case 'X':
        if (control) {
            p->Copy();
            p->DeleteSelection();
            keepX();
        }
        // Copying and cutting go on to EditingKey, which does nothing more for them, so that the
        // refresh at the end of OnKeyDown still runs.
        return false;
    case 'C':
    case kKeyInsert:
        if (control) p->Copy();
        return false;
    case kKeyHome:
    case kKeyEnd:
    case kKeyUp:
    case kKeyDown:
        // Without Shift the selection is to go, but the caret move itself is left to EditingKey.
        if (!shift) dropSelection = true;
        return false;
    case kKeyLeft:
    case kKeyRight:
        if (shift) return false;
        // Plain Left or Right only collapses the selection: with 3 to 7 selected the caret goes to
        // 3 or 7 and no further.
        p->caret = p->anchor = key == kKeyLeft ? p->selStart : p->selEnd;
        p->virtualColumn = 0;
        p->RefreshAfterEdit(false, false, true, false, true);
        return true;
    case kKeyCloseBracket:
        if (control) dropSelection = true;
        return false;
    default: return false;
    }
}

}  // namespace

// ---- editing keys ----

namespace {

// Collects what a key did so that OnKeyDown can refresh once at the end. `horizontal` makes
// preferredX follow the caret; plain Up and Down leave it false, so the column survives passing
// through a short line.
struct KeyOutcome {
    bool redraw = false;
    bool remeasure = false;
    bool selectionChanged = false;
    bool extend = false;
    bool horizontal = false;
};

// Must run before the caret moves, because a new selection is anchored at the old caret. An
// existing selection keeps its anchor.
void ShiftHandling(CHTML* p, bool shift, KeyOutcome& out) {
    if (!shift) return;
    if (!p->hasSelection) p->anchor = p->caret;
    out.extend = true;
    out.selectionChanged = true;
}

// Walks line `line` from its first item towards the target x: to each item whose left is not beyond it.
void WalkLineTo(CHTML* p, int32_t line, int32_t targetX, bool stops) {
    int32_t first = 0, last = 0;
    LineRange(p, line, first, last);
    first = FirstStopFrom(p, first);
    int32_t i = first;
    while (i + 1 <= last) {
        CLayoutItem* next = At(p, i + 1);
        // Moving down may step onto an end item, moving up only onto text. With items at 0, 8, 16
        // and 24 and target 20, the walk ends at 16.
        bool eligible = stops ? next->IsTextOrEnd() : next->IsText();
        if (!eligible || next->x > targetX) break;
        i++;
    }
    p->caret = i;
    if (!p->virtualSpace) return;
    CLayoutItem* at = At(p, i);
    // When the line ends short of the target, the remaining distance becomes virtual columns: end
    // at 40, target 72 and width 8 give 4. A width of 0 must not reach the division.
    if (i == last && at->x < targetX) {
        TakeVirtualWidth(p);
        p->virtualColumn = p->virtualCharWidth > 0 ? (targetX - at->x) / p->virtualCharWidth : 0;
    } else {
        p->virtualColumn = 0;
    }
}

void VerticalMove(CHTML* p, bool down, bool shift, bool control, KeyOutcome& out) {
    ShiftHandling(p, shift, out);
    CLayoutItem* item = At(p, p->caret);
    if (control) {
        // With Ctrl the view scrolls by one item height and the caret moves as well.
        p->SetScrollY(p->GetScrollY() + (down ? item->height : -item->height));
        out.redraw = true;
    }
    int32_t line = item->line;
    // On the first or last line the caret stays, but an extended selection or a scroll noted above
    // still counts.
    if (down ? line + 1 >= static_cast<int32_t>(p->lineStarts.size()) : line <= 0) return;
    // With virtual space the caret's real place, virtual columns included, is the target.
    // Otherwise it is preferredX, so a short line in between does not lose the column.
    int32_t targetX = p->virtualSpace ? item->x + p->virtualColumn * p->virtualCharWidth : p->preferredX;
    WalkLineTo(p, down ? line + 1 : line - 1, targetX, down);
}

void PageMove(CHTML* p, bool down, bool shift, KeyOutcome& out) {
    ShiftHandling(p, shift, out);
    CLayoutItem* item = At(p, p->caret);
    int32_t amount = p->LayoutCanvasHeight() - item->height;
    // A canvas no taller than one item would give no movement or move the wrong way.
    if (amount < 1) amount = 1;
    p->SetScrollY(p->GetScrollY() + (down ? amount : -amount));
    int32_t found = 0;
    if (down) {
        found = p->caret;
        // Keeps the last text item that lies less than one page below the caret; the loop runs on
        // because later items may still qualify.
        for (int32_t i = p->caret + 1; i < Last(p); i++)
            if (At(p, i)->IsText() && At(p, i)->y < item->y + amount) found = i;
    } else {
        // Going up, the first stop at least one page above is enough. If there is none, found
        // stays 0 and the caret goes to the first line.
        for (int32_t i = p->caret; i >= 0; i--)
            if (At(p, i)->IsTextOrEnd() && At(p, i)->y <= item->y - amount) {
                found = i;
                break;
            }
    }
    int32_t first = 0, last = 0;
    LineRange(p, LineOf(p, found), first, last);
    // The caret goes to the start of the line reached, not to its old column.
    p->caret = FirstStopFrom(p, first);
    p->virtualColumn = 0;
    out.redraw = true;
    out.horizontal = true;
}

void HomeKey(CHTML* p, bool shift, bool control, KeyOutcome& out) {
    p->virtualColumn = 0;
    ShiftHandling(p, shift, out);
    int32_t first = 0, last = 0;
    LineRange(p, control ? 0 : LineOf(p, p->caret), first, last);
    int32_t start = FirstStopFrom(p, first);
    int32_t i = start;
    while (i < last && IsBlank(At(p, i))) i++;
    // On a line with nothing but blanks no character is found, and Home goes to the line start.
    bool found = i <= last && At(p, i)->GetKind() == kItemChar && !IsBlank(At(p, i));
    // Home switches between the first character that is not blank and the line start. With two
    // spaces at 1 and 2 and a letter at 3, the first press goes to 3 and the next to 1.
    p->caret = !found || p->caret == i ? start : i;
    out.horizontal = true;
}

void RightKey(CHTML* p, bool shift, KeyOutcome& out) {
    // Already past the end of the line, the caret only counts one more column; no item is passed.
    if (p->virtualSpace && p->virtualColumn > 0) {
        p->virtualColumn++;
        return;
    }
    ShiftHandling(p, shift, out);
    int32_t first = 0, last = 0;
    LineRange(p, LineOf(p, p->caret), first, last);
    if (p->caret < last) {
        int32_t i = p->caret + 1;
        while (i < last && !At(p, i)->IsTextOrEnd()) i++;
        p->caret = i;
    } else if (p->virtualSpace) {
        TakeVirtualWidth(p);
        p->virtualColumn++;
    } else if (last < Last(p)) {
        p->caret = FirstStopFrom(p, last + 1);
    }
    out.horizontal = true;
}

void EditingKey(CHTML* p, uint32_t key, bool shift, bool control, KeyOutcome& out) {
    switch (key) {
    case kKeyBack:
        if (p->readOnly) break;
        // In virtual space there is no item before the caret to delete, so Backspace just steps
        // back one column.
        if (p->virtualSpace && p->virtualColumn > 0) {
            p->virtualColumn--;
        } else {
            int32_t k = PreviousText(p, p->caret);
            // An unchanged index means nothing precedes the caret, and then no item is removed.
            if (k < p->caret) {
                p->RemoveItem(k);
                p->caret = k;
                out.remeasure = true;
            }
        }
        out.horizontal = true;
        break;
    case kKeyPageUp: PageMove(p, false, shift, out); break;
    case kKeyPageDown: PageMove(p, true, shift, out); break;
    case kKeyEnd: {
        p->virtualColumn = 0;
        ShiftHandling(p, shift, out);
        int32_t first = 0, last = 0;
        if (control) {
            // Ctrl+End looks back for the last text item, and falls back to the final item if
            // there is none.
            last = Last(p);
            while (last > 1 && !At(p, last)->IsText()) last--;
            if (!At(p, last)->IsText()) last = Last(p);
        } else {
            // The last item of the line is its line break, or on a wrapped line its last item.
            LineRange(p, LineOf(p, p->caret), first, last);
        }
        p->caret = last;
        out.horizontal = true;
        break;
    }
    case kKeyHome: HomeKey(p, shift, control, out); break;
    case kKeyLeft:
        if (p->virtualSpace && p->virtualColumn > 0) {
            p->virtualColumn--;
        } else {
            ShiftHandling(p, shift, out);
            p->caret = PreviousText(p, p->caret);
        }
        out.horizontal = true;
        break;
    case kKeyRight: RightKey(p, shift, out); break;
    case kKeyUp: VerticalMove(p, false, shift, control, out); break;
    case kKeyDown: VerticalMove(p, true, shift, control, out); break;
    case kKeyInsert:
        if (shift) p->Paste();
        out.horizontal = true;
        break;
    case 'V':
    case 'Z':
    case 'A':
        if (!control) break;
        // Ctrl+A redoes here; it does not select everything.
        if (key == 'V') p->Paste();
        else if (key == 'Z') p->Undo();
        else p->Redo();
        out.horizontal = true;
        break;
    case kKeyCloseBracket: {
        if (!control) break;
        int32_t partner = BracketPartner(p);
        // Without a partner the caret stays where it is.
        if (partner >= 0) p->caret = partner;
        out.horizontal = true;
        break;
    }
    case kKeyDelete:
        if (p->readOnly || (p->virtualSpace && p->virtualColumn > 0)) break;
        // The caret index is left alone, because the following item moves into its place. The
        // final item is never removed.
        if (p->caret < Last(p) && At(p, p->caret)->IsText()) {
            p->RemoveItem(p->caret);
            out.remeasure = true;
        }
        break;
    default: break;
    }
}

}  // namespace

namespace {

// An embedded editor has no window of its own: what a key changed in it is copied into the canvas of
// the page that holds it, whose window then repaints there.
bool ShowEditorChange(CHTML* page, CLayoutItem* item, CHTML* editor, bool handled) {
    if (!handled || item == nullptr || editor == nullptr || !editor->HasPixels() || !page->HasPixels()) return handled;
    // The item's place is turned into canvas coordinates: an item at y = 500 on a page scrolled by
    // 450 starts at 50.
    CRect area{item->x - page->GetScrollX(), item->y - page->GetScrollY(), 0, 0};
    area.right = area.left + item->width;
    area.bottom = area.top + item->height;
    CRect clipped = area;
    if (!clipped.Intersect(CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()}) || clipped.left >= clipped.right ||
        clipped.top >= clipped.bottom)
        return handled;
    // The source offset skips what was clipped away: if the item begins at -10, copying starts at
    // column 10 of the editor and column 0 of the page.
    CBitmap::CopyRows(editor, page, clipped.left - area.left, clipped.top - area.top, clipped.left, clipped.top,
                      clipped.right - clipped.left, clipped.bottom - clipped.top, false, 255);
    page->InvalidateCanvasRect(clipped, 0);
    return handled;
}

}  // namespace

bool CHTML::OnKeyDown(uint32_t key, uint32_t data) {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return ShowEditorChange(this, focusItem, editor, editor->OnKeyDown(key, data));
    if (key == kVirtualKeyShift) return false;
    bool shift = IsShiftKeyDown(), control = IsControlKeyDown();
    // Plain letters and digits are text and are left to OnChar.
    if (!control && ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))) return false;
    if (control && key == 'F') {
        PageHost()->OpenFindDialog(this);
        return true;
    }
    // Ctrl with a letter that no editing key uses is left to the window: its shortcuts and hot keys
    // (Ctrl+S saves while the caret is in a text box).
    if (control && key >= 'A' && key <= 'Z' && strchr("ACVXZ", static_cast<int>(key)) == nullptr) return false;
    if (!(pageFlags & kPageEditable)) return ScrollKey(this, key, shift, control);
    if (items.empty()) return true;
    // The items may have changed since the last key, so the caret is brought back into range
    // before it is used as an index.
    if (caret > ::Last(this)) caret = ::Last(this);
    if (caret < 0) caret = 0;
    bool dropSelection = false;
    if (hasSelection && SelectionKey(this, key, shift, control, dropSelection)) return true;
    KeyOutcome out;
    out.selectionChanged = dropSelection;
    int32_t before = caret;
    EditingKey(this, key, shift, control, out);
    if (caret > ::Last(this)) caret = ::Last(this);
    if (caret < 0) caret = 0;
    // Taken before the refresh from the item now at the caret; with virtual space the column is
    // worked out from the caret instead.
    if (!virtualSpace && out.horizontal) preferredX = At(this, caret)->x;
    (void)before;
    RefreshAfterEdit(out.redraw, out.remeasure, out.selectionChanged, out.extend, true);
    return true;
}

// Only an embedded editor is offered key releases; the page itself does nothing with them.
bool CHTML::OnKeyUp(uint32_t key, uint32_t data) {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->OnKeyUp(key, data);
    return false;
}

// ---- typed characters ----

namespace {

// Indents (Tab) or outdents (Shift+Tab) the selected lines; false when no line had text.
bool IndentSelection(CHTML* p, bool outdent) {
    int32_t top = LineOf(p, p->selStart);
    // selEnd lies just past the selection, so the line of the item before it is used. A selection
    // ending at the start of a line therefore leaves that line alone.
    int32_t bottom = LineOf(p, p->selEnd > p->selStart ? p->selEnd - 1 : p->selStart);
    bool anyText = false;
    p->ShowSelection(false, true);
    // Lines are done from the bottom up because lineStarts is not renewed until the refresh below;
    // an insertion then shifts only the lines already done.
    for (int32_t line = bottom; line >= top; line--) {
        int32_t first = 0, last = 0;
        LineRange(p, line, first, last);
        int32_t i = first;
        while (i <= last && !At(p, i)->IsText()) i++;
        // A line without characters (only its line break) has nothing to indent.
        if (i > last || i >= Last(p) || At(p, i)->GetKind() == kItemNewline) continue;
        anyText = true;
        if (!outdent) {
            p->InsertItem(i, NewTabItem());
            // The end of the selection and a caret behind the new tab move along with the text, so
            // the same text stays selected.
            p->selEnd++;
            if (p->caret > i) p->caret++;
        } else if (At(p, i)->GetKind() == kItemTab || CharOf(At(p, i)) == ' ') {
            // Outdenting takes away one tab or one space per line; a line that starts with
            // anything else is left as it is.
            p->RemoveItem(i);
            p->selEnd--;
            if (p->caret > i) p->caret--;
        }
    }
    if (!anyText) return false;
    p->virtualColumn = 0;
    p->RefreshAfterEdit(true, true, false, false, true);
    p->ShowSelection(true, true);
    return true;
}

}  // namespace

bool CHTML::OnChar(uint32_t character, bool extended) {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return ShowEditorChange(this, focusItem, editor, editor->OnChar(character, extended));
    if (!(pageFlags & kPageEditable) || readOnly) {
        // Without editing, Enter is the only character used, and it counts as handled even when
        // the page has no "onEnter".
        if (character != '\r') return false;
        if (pageItem.HasAttribute("onEnter")) {
            RunPageScript("onEnter");
            RedrawPage(this, 2);
        }
        return true;
    }
    // Other control characters are refused; Backspace, for one, is already handled by OnKeyDown.
    if (character < 32 && character != '\t' && character != '\r') return false;
    if (!multiline && (character == '\r' || character == '\t')) {
        if (hostPage == nullptr) return true;
        auto* input = dynamic_cast<CInputItem*>(ownerInput);
        // In a single-line editor Enter and Tab belong to the page around it. Enter runs the
        // input's script if there is one and otherwise moves to the next input, as Tab does.
        if (character == '\r' && input != nullptr && input->HasAttribute("onEnter"))
            hostPage->RunItemScript(input, "onEnter");
        else if (character == '\t' && IsShiftKeyDown())
            hostPage->FocusPreviousInput();
        else
            hostPage->FocusNextInput();
        return true;
    }
    if (items.empty()) return true;
    bool selectionChanged = false;
    if (hasSelection && selEnd > selStart) {
        // Tab indents the selected lines. Only when none of them has text does it replace the
        // selection like other characters.
        if (character == '\t' && IndentSelection(this, IsShiftKeyDown())) return true;
        ShowSelection(false, true);
        DeleteRange(selStart, selEnd, true);
        caret = anchor = selStart;
        selEnd = selStart;
        selectionChanged = true;
    }
    if (caret > ::Last(this)) caret = ::Last(this);
    // Text is never inserted before item 0 as long as other items follow it.
    if (caret < 1 && ::Last(this) >= 1) caret = 1;
    // Typing beyond the end of a line first fills the gap with real spaces: virtualColumn 3
    // inserts three and ends at 0, so the character lands where the caret was shown.
    for (; virtualColumn > 0; virtualColumn--) InsertItem(caret++, NewSpaceItem());
    if (character == '\t') {
        InsertItem(caret++, NewTabItem());
    } else if (character == '\r') {
        int32_t first = 0, last = 0;
        LineRange(this, LineOf(this, caret), first, last);
        int32_t tabs = 0;
        // A new line takes over the tabs at the start of the current one, but only those before
        // the caret: with the caret between two tabs it gets one. They are counted before the line
        // break goes in, while the line's range still fits the items.
        for (int32_t i = FirstStopFrom(this, first); i < caret && At(this, i)->GetKind() == kItemTab; i++) tabs++;
        InsertItem(caret++, NewNewlineItem());
        for (int32_t k = 0; k < tabs; k++) InsertItem(caret++, NewTabItem());
        virtualColumn = 0;
    } else {
        InsertItem(caret++, NewTypedCharacter(character));
    }
    RefreshAfterEdit(true, true, selectionChanged, false, true);
    // Read after the refresh has laid out the inserted items, since their positions are not known
    // before.
    if (!virtualSpace) preferredX = At(this, caret)->x;
    return true;
}
