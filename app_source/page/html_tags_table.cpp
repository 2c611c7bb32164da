// Tables, frames and tab controls: start and end items in the flat list, with just enough state to
// close what the markup leaves open.

#include <algorithm>
#include <cstring>

#include "page/html_color.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"

namespace {

// Translates a style name to its number. An unknown name returns the current style, so a
// BORDERCOLOR that already switched the border on is not undone.
uint8_t BorderStyle(const char* v, uint8_t current) {
    if (CompareNoCase(v, "SUNKEN") == 0) return 4;
    if (CompareNoCase(v, "RAISED") == 0) return 3;
    if (CompareNoCase(v, "RIDGE") == 0) return 6;
    if (CompareNoCase(v, "GROOVE") == 0) return 5;
    return current;
}

// Reads a width in one of four forms. "50%" gives mode 2 with 50 per cent, and a plain number
// gives mode 1. "EXACT" is understood only when exact is true, as for cells, and "MAX" only when
// it is false, as for tables; otherwise the word goes down the number path.
void SetWidth(CLayoutItem* item, const char* v, bool exact) {
    size_t n = strlen(v);
    if (n > 0 && v[n - 1] == '%') {
        item->widthMode = 2;
        item->widthPercent = static_cast<uint8_t>(std::clamp(AttributeInt(v), 0, 255));
    } else if (exact && CompareNoCase(v, "EXACT") == 0) {
        item->widthMode = 3;
        item->widthPercent = 0;
    } else if (!exact && CompareNoCase(v, "MAX") == 0) {
        item->widthMode = 5;
    } else {
        item->widthMode = 1;
        item->width = AttributeInt(v);
    }
}

// Limits the number before narrowing it, so 300 becomes 255 instead of wrapping round to 44.
uint8_t ByteOf(const char* v) { return static_cast<uint8_t>(std::clamp(AttributeInt(v), 0, 255)); }

}  // namespace

// lastPart tells which table part was opened last and so what still has to be closed: the table
// itself, a row, a cell, or 0 for none. Depth counts open tables. Start and end items must come
// out properly nested, as the page keeps them in one flat list.
void CPageInterpreter::TagTable(CPageTag& tag) {
    if (tag.closing) {
        depth--;
        // A cell still open when the table ends is closed from the inside out. PopAlign here
        // matches the PushAlign in TagCell; the one at the end of this branch matches the table's
        // own, so the cell's must come first.
        if (lastPart == kItemCell) {
            Structure(kItemCellEnd);
            PopAlign();
            Structure(kItemRowEnd);
        } else if (lastPart == kItemRow) {
            Structure(kItemRowEnd);
        } else if (lastPart != kItemTable) {
            return;
        }
        Structure(kItemTableEnd);
        Structure(kItemLineEnd);
        // A nested table sits in a cell of the outer one, so with tables still open the state goes
        // back to an open cell and the outer row can continue.
        lastPart = depth > 0 ? kItemCell : 0;
        PopAlign();
        return;
    }
    // A table can nest only inside a cell. One that starts straight after a table or row start
    // ends the unfinished table first, while an open cell is left open to hold the new one.
    if (lastPart == kItemTable) {
        Structure(kItemTableEnd);
        depth--;
    } else if (lastPart == kItemRow) {
        Structure(kItemRowEnd);
        Structure(kItemTableEnd);
        depth--;
    }
    lastPart = kItemTable;
    depth++;
    Structure(kItemLineEnd);
    PushAlign();
    CTableItem* table = NewTableItem();
    // The table itself takes the surrounding alignment, and its contents then start at the left.
    // In centred text the table is centred but its cells are not, until ALIGN says so. The outer
    // value was saved by PushAlign just before.
    table->hAlign = static_cast<uint8_t>(hAlign);
    hAlign = kAlignLeft;
    page->Append(table);
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "BGCOLOR")) {
            table->backgroundColor = ParseHTMLColor(v);
            table->hasBackground = 1;
        } else if (tag.Is(i, "BORDERCOLOR")) {
            table->borderColor = ParseHTMLColor(v);
            // A border colour alone switches on style 2. A style already chosen is kept, so
            // BORDERCOLOR and BORDERSTYLE may come in either order.
            if (table->borderStyle == 0) table->borderStyle = 2;
        } else if (tag.Is(i, "BORDERSTYLE")) {
            table->borderStyle = BorderStyle(v, table->borderStyle);
        } else if (tag.Is(i, "WIDTH")) {
            SetWidth(table, v, false);
        } else if (tag.Is(i, "VPOS")) {
            if (CompareNoCase(v, "MAX") == 0) table->heightMode = 5;
            else if (CompareNoCase(v, "MID") == 0) table->heightMode = 6;
        } else if (tag.Is(i, "BORDER")) {
            table->border = ByteOf(v);
        } else if (tag.Is(i, "CELLPADDING")) {
            table->cellPadding = ByteOf(v);
        } else if (tag.Is(i, "CELLSPACING")) {
            table->cellSpacing = ByteOf(v);
        }
    }
}

// Closing tags for cells and rows may be left out: a new row first ends whatever cell or row is
// open, and a row outside a table gets one supplied. The end tag returns the state to the table,
// ready for another row.
void CPageInterpreter::TagRow(CPageTag& tag) {
    if (tag.closing) {
        if (lastPart == kItemCell) {
            Structure(kItemCellEnd);
            PopAlign();
            Structure(kItemRowEnd);
            lastPart = kItemTable;
        } else if (lastPart == kItemRow) {
            Structure(kItemRowEnd);
            lastPart = kItemTable;
        }
        return;
    }
    CTableRowItem* row = NewTableRowItem();
    if (lastPart == 0) {
        Structure(kItemLineEnd);
        page->Append(NewTableItem());
    } else if (lastPart == kItemCell) {
        // These end items must be in the list before the new row, which is why the row is created
        // above but appended only after this chain.
        Structure(kItemCellEnd);
        PopAlign();
        Structure(kItemRowEnd);
    } else if (lastPart == kItemRow) {
        Structure(kItemRowEnd);
    }
    page->Append(row);
    lastPart = kItemRow;
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (tag.Is(i, "BGCOLOR")) {
            row->backgroundColor = ParseHTMLColor(tag.Value(i));
            row->hasBackground = 1;
        } else if (tag.Is(i, "BORDERCOLOR")) {
            row->borderColor = ParseHTMLColor(tag.Value(i));
            row->hasBorder = 1;
        }
    }
}

// Supplies a missing table or row, ends a cell left open, and then starts the new one. Once past
// the checks, lastPart is a cell or a row; any other state drops the tag.
void CPageInterpreter::TagCell(CPageTag& tag) {
    if (tag.closing) {
        if (lastPart == kItemCell) {
            lastPart = kItemRow;
            Structure(kItemCellEnd);
            PopAlign();
        }
        return;
    }
    if (lastPart == 0) {
        page->Append(NewTableItem());
        page->Append(NewTableRowItem());
        lastPart = kItemRow;
    } else if (lastPart == kItemTable) {
        page->Append(NewTableRowItem());
        lastPart = kItemRow;
    }
    if (lastPart == kItemCell) {
        Structure(kItemCellEnd);
        PopAlign();
    } else if (lastPart != kItemRow) {
        return;
    }
    lastPart = kItemCell;
    // Saves the alignment before ALIGN can change it, so a cell's setting ends with the cell. Code
    // that closes a cell opened here has to call PopAlign once.
    PushAlign();
    CTableCellItem* cell = NewTableCellItem();
    cell->vAlign = static_cast<uint8_t>(vAlign);
    page->Append(cell);
    page->AddChild(cell);
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "BGCOLOR")) {
            cell->backgroundColor = ParseHTMLColor(v);
            cell->hasBackground = 1;
        } else if (tag.Is(i, "BORDER")) {
            cell->borderStyle = 2;
        } else if (tag.Is(i, "BORDERCOLOR")) {
            cell->borderColor = ParseHTMLColor(v);
            if (cell->borderStyle == 0) cell->borderStyle = 2;
        } else if (tag.Is(i, "BORDERSTYLE")) {
            cell->borderStyle = BorderStyle(v, cell->borderStyle);
        } else if (tag.Is(i, "ALIGN")) {
            // ALIGN changes the interpreter's current alignment and so reaches the items that
            // follow in the cell. VALIGN below is written to the cell alone.
            if (CompareNoCase(v, "LEFT") == 0) hAlign = kAlignLeft;
            else if (CompareNoCase(v, "CENTER") == 0) hAlign = kAlignCenter;
            else if (CompareNoCase(v, "RIGHT") == 0) hAlign = kAlignRight;
        } else if (tag.Is(i, "CENTER")) {
            hAlign = kAlignCenter;
        } else if (tag.Is(i, "VALIGN")) {
            if (CompareNoCase(v, "TOP") == 0) cell->vAlign = kAlignTop;
            else if (CompareNoCase(v, "MIDDLE") == 0) cell->vAlign = kAlignMiddle;
            else if (CompareNoCase(v, "BOTTOM") == 0) cell->vAlign = kAlignBottom;
        } else if (tag.Is(i, "WIDTH")) {
            SetWidth(cell, v, true);
        } else if (tag.Is(i, "NOWIDTH")) {
            // Goes into the list after the cell's start item, so it takes its place inside this
            // cell, as do the wrap switches below.
            Structure(kItemNoWidth);
        } else if (tag.Is(i, "WRAP")) {
            Structure(kItemWrapOn);
        } else if (tag.Is(i, "NOWRAP")) {
            Structure(kItemWrapOff);
        } else if (tag.Is(i, "HEIGHT")) {
            cell->height = cell->heightCopy = AttributeInt(v);
            cell->heightMode = 1;
        } else if (tag.Is(i, "CELLPADDING")) {
            cell->cellPadding = ByteOf(v);
        } else if (tag.Is(i, "COLSPAN")) {
            // Keeps the low byte and then insists on at least 1: 0 gives 1, 256 masks to 0 and
            // also gives 1, and 300 gives 44.
            cell->colSpan = std::max<int32_t>(1, AttributeInt(v) & 0xFF);
        } else if (tag.Is(i, "ROWSPAN")) {
            cell->rowSpan = std::max<int32_t>(1, AttributeInt(v) & 0xFF);
        }
    }
}

// Handles three tags by name, with PROGRESS as the remaining case. Only GROUPBOX encloses content
// and needs an end item; the other two are single items.
void CPageInterpreter::TagFrame(CPageTag& tag) {
    const char* n = tag.name.data;
    if (CompareNoCase(n, "GROUPBOX") == 0) {
        if (tag.closing) {
            // Ends the current line first, so the last line of content stays inside the box.
            Structure(kItemLineEnd);
            Structure(kItemGroupBoxEnd);
            return;
        }
        CGroupBoxItem* box = NewGroupBoxItem();
        const char* caption = tag.Find("CAPTION");
        if (caption != nullptr) {
            box->caption = caption;
            box->caption.RemoveLineFeeds();
        }
        page->Append(box);
        return;
    }
    if (CompareNoCase(n, "RECTANGLE") == 0) {
        CRectangleItem* r = NewRectangleItem();
        r->hAlign = static_cast<uint8_t>(hAlign);
        r->vAlign = static_cast<uint8_t>(vAlign);
        for (int32_t i = 0; i < tag.Count(); i++) {
            const char* v = tag.Value(i);
            if (tag.Is(i, "WIDTH")) {
                r->width = AttributeInt(v);
                r->widthMode = 1;
            } else if (tag.Is(i, "HEIGHT")) {
                r->height = AttributeInt(v);
                r->heightMode = 1;
            } else if (tag.Is(i, "COLOR")) {
                r->color = ParseHTMLColor(v);
            } else if (tag.Is(i, "FRAME")) {
                r->SetFrameColor(ParseHTMLColor(v));
            } else if (tag.Is(i, "OBJECT")) {
                CUnit* value = Evaluate(v);
                // Only a colour value is accepted as the object; with anything else the rectangle
                // keeps the colours set by its other attributes.
                if (value != nullptr && value->IsColor()) r->SetObject(value);
            }
        }
        page->AddChild(r);
        page->Append(r);
        return;
    }
    CProgressItem* bar = NewProgressItem();  // PROGRESS
    bar->hAlign = static_cast<uint8_t>(hAlign);
    bar->vAlign = static_cast<uint8_t>(vAlign);
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "HEIGHT")) {
            bar->height = AttributeInt(v);
            bar->heightMode = 1;
        } else if (tag.Is(i, "NAME")) {
            bar->name = v;
        } else if (tag.Is(i, "COLOR")) {
            bar->color = ParseHTMLColor(v);
        }
    }
    page->AddChild(bar);
    page->Append(bar);
}

// TABCONTROL opens a control that later TABROW and TABPAGE tags find through tabControl; outside a
// control those tags do nothing. A named control with "reparse" interprets only the page on show,
// while others have the markup of each page interpreted.
void CPageInterpreter::TagTabs(CPageTag& tag) {
    const char* n = tag.name.data;
    if (CompareNoCase(n, "TABCONTROL") == 0) {
        if (tag.closing) {
            Structure(kItemLineEnd);
            Structure(kItemTabControlEnd);
            tabControl = nullptr;
            return;
        }
        CTabControlItem* control = NewTabControlItem();
        page->Append(control);
        page->tabControls.push_back(control);
        control->object = page->boundObject;
        control->script = page->pageScript;
        for (int32_t i = 0; i < tag.Count(); i++) {
            const char* v = tag.Value(i);
            if (tag.Is(i, "NAME")) control->name = v;
            else if (tag.Is(i, "BGCOLOR")) {
                control->backgroundColor = ParseHTMLColor(v);
                control->hasBackground = 1;
            } else if (tag.Is(i, "margin")) control->inset = AttributeInt(v);
            else if (tag.Is(i, "reparse")) control->reparse = 1;
        }
        tabControl = control;
        return;
    }
    if (tabControl == nullptr) return;
    if (CompareNoCase(n, "TABROW") == 0) {
        // Counted before any page of the row arrives, so a page records its row as the count less
        // one: after the second TABROW that is 1.
        tabControl->tabRows++;
        Structure(kItemTabRow);
        return;
    }
    if (tag.closing) return;  // TABPAGE
    CString caption = tag.Find("caption") != nullptr ? tag.Find("caption") : "";
    caption.RemoveLineFeeds();
    // Captions, click scripts, counts, image names and row numbers share one index per tab, so
    // each page adds to all five, with a null entry where it has nothing to give.
    tabControl->captions.Add(caption.data);
    tabControl->clickScripts.Add(tag.Find("onClick"));
    tabControl->countTexts.Add(tag.Find("count"));
    tabControl->imageNames.Add(nullptr);
    tabControl->tabRowOf.push_back(tabControl->tabRows - 1);
    Structure(kItemLineEnd);
    Structure(kItemTabPage);
    if (!tabControl->reparse || tabControl->name.length == 0) return;
    CString value;
    EvaluateText(tabControl->name.data, value);
    // The control's name is evaluated, and its text picks the tab whose caption is equal. The
    // caption was added just above, so the last index is this tab. Returning here leaves the
    // cursor in place, and the page's content is interpreted next.
    if (value == caption) {
        tabControl->currentTab = tabControl->captions.Count() - 1;  // the tab on show takes no click
        return;
    }
    // Skips the content of a tab that is not on show. The cursor stops on the "<" of the next
    // page, row or control end, so that tag is still interpreted, or on the terminating zero.
    while (*cursor != 0 && CompareNoCaseN(cursor, "<TABPAGE ", 9) != 0 && CompareNoCaseN(cursor, "<TABROW ", 8) != 0 &&
           CompareNoCaseN(cursor, "</TABCONTROL", 12) != 0)
        cursor++;
}
