// The layout pass: one walk over the items with a pen, breaking lines, keeping the stacks of open
// tables, cells, group boxes and tab controls, then the widths of "max" controls and the vertical
// placing of tables anchored at the bottom or centred.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/drawing.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "platform/device_context.h"
#include "platform/fonts.h"

namespace {

// Running state of the layout walk, shared by the Step functions. left and right bound the current
// block, x and y are where the next item goes, and the line fields collect what EndLine needs to
// close the line. Tables, cells, group boxes and tab controls change the block and restore it when
// they close.
struct Pen {
    int32_t left = 0, right = 0, indent = 0, x = 0, y = 0;
    // lineHeight is the tallest item so far, extraBelow is added to it, and minLineHeight is a
    // floor for the sum: 16 + 8 against a floor of 20 gives 24, against a floor of 30 gives 30.
    int32_t lineWidth = 0, lineHeight = 0, extraBelow = 0, minLineHeight = 0;
    int32_t fontLineHeight = 16, charWidth = 0, lines = 0;
    int32_t canvasHeight = 0;
    // gap asks the next item to leave one space width in front of it; paragraph is true while no
    // further vertical space is wanted, so that a paragraph item adds none.
    bool gap = false, paragraph = true, wrap = true, align = true;
    std::vector<CLayoutItem*> line;
    CButtonItem* button = nullptr;
    CTableItem* table = nullptr;
    CTableRowItem* row = nullptr;
    CTableCellItem* cell = nullptr;
    CGroupBoxItem* box = nullptr;
    CTabControlItem* tabs = nullptr;
    std::vector<int32_t> blocks;  // left, right, indent
    // This stack and the next two grow and shrink together, with one entry for each table around
    // the current one; the current table, row and cell stay in the pointers above.
    std::vector<CTableItem*> tables;
    std::vector<CTableRowItem*> rows;
    std::vector<CTableCellItem*> cells;
    // Unlike the table stacks, boxes and tabStack also take the null that stands for "none open",
    // so each open box or tab control has an entry to restore.
    std::vector<CGroupBoxItem*> boxes;
    std::vector<CTabControlItem*> tabStack;

    void PushBlock() {
        blocks.push_back(left);
        blocks.push_back(right);
        blocks.push_back(indent);
    }
    // Takes the values off in the reverse of PushBlock's order and does nothing when no block is
    // saved. With keepIndent the caller sets the indent itself, as the ends of group boxes and tab
    // controls do.
    void PopBlock(bool keepIndent) {
        if (blocks.size() < 3) return;
        int32_t savedIndent = blocks.back();
        blocks.pop_back();
        right = blocks.back();
        blocks.pop_back();
        left = blocks.back();
        blocks.pop_back();
        if (!keepIndent) indent = savedIndent;
    }

    // Closes the line: aligns its items, records how far right it reached and moves the pen to the
    // start of the next line. With nothing pending the height is 0, so a repeated call leaves y
    // where it is, though it still counts in lines.
    void EndLine() {
        int32_t height = std::max(lineHeight + extraBelow, minLineHeight);
        if (align) {
            // Unused width of the line: with right at 600, left + indent at 20 and a lineWidth of
            // 380 it is 200, so centred items move by 100 and right-aligned ones by 200.
            int32_t free = right - (left + indent) - lineWidth;
            for (CLayoutItem* item : line) {
                // A table got its horizontal position from hAlign when it was opened; a shift here
                // would move it away from its cells, which are already placed.
                if (item->GetKind() != kItemTable) {
                    if (item->hAlign == kAlignCenter) item->x += free / 2;
                    else if (item->hAlign == kAlignRight) item->x += free;
                }
                if (item->vAlign == kAlignTop) item->y = y;
                else if (item->vAlign == kAlignMiddle) item->y = y + (height - item->height) / 2;
                else item->y = y + height - item->height;
            }
        }
        line.clear();
        // Has to run before x is reset below. Only the innermost box and tab control are updated,
        // and their end items use rightmost to fit an unaligned frame to its contents.
        if (box != nullptr && x > box->rightmost) box->rightmost = x;
        if (tabs != nullptr && x > tabs->rightmost) tabs->rightmost = x;
        x = left + indent;
        y += height;
        lines++;
        lineWidth = lineHeight = minLineHeight = extraBelow = 0;
        gap = false;
    }

    // Adds the item to the line, to the current cell and to the cells around the open tables, so
    // an outer cell also lists what its nested tables hold. An entry in cells is null when a table
    // was opened outside a cell of its outer table.
    void Place(CLayoutItem* item) {
        line.push_back(item);
        if (cell != nullptr) cell->contents.push_back(item);
        for (CTableCellItem* c : cells)
            if (c != nullptr) c->contents.push_back(item);
    }

    // An item that would end exactly at right wraps too. The last test keeps an item at the start
    // of a line where it is, however wide, since a new line would give it no more room.
    void WrapCheck(int32_t w) {
        if (wrap && x + w >= right && x > left + indent) EndLine();
    }
};

bool IsBoxStyle(uint8_t style) { return style == 1 || style == 2 || style == 7 || style == 8; }


// Returns false for a kind it does not handle, which passes the item on to the next Step function.
// Cases that leave x or y unset rely on the pen position that Layout stored in the item
// beforehand.
bool StepText(CHTML* page, Pen& pen, CLayoutItem* item, size_t index, int32_t kind) {
    (void)page;
    (void)index;
    switch (kind) {
        case kItemChar: {
            auto* c = static_cast<CCharItem*>(item);
            // The advance covers the word and the spaces around it: width 30 with a pending gap, a
            // space after and a charWidth of 4 makes 38.
            int32_t w = c->width + (pen.gap ? pen.charWidth : 0) + (c->spaceAfter ? pen.charWidth : 0);
            pen.WrapCheck(w);
            pen.lineHeight = std::max(pen.lineHeight, pen.fontLineHeight);
            // WrapCheck clears gap when it breaks the line, so a wrapped word starts flush at the
            // left edge.
            c->x = pen.x + (pen.gap ? pen.charWidth : 0);
            c->y = pen.y;
            pen.x += w;
            pen.lineWidth += w;
            pen.paragraph = pen.gap = false;
            pen.Place(c);
            break;
        }
        case kItemImage:
            pen.WrapCheck(item->width);
            item->x = pen.x;
            item->y = pen.y;
            pen.lineHeight = std::max(pen.lineHeight, item->height);
            // A right float sits at the block's edge and leaves the pen alone, yet its width still
            // counts in lineWidth and so reduces the space that alignment can hand out.
            if (item->hAlign == kAlignFloatRight) item->x = pen.right - item->width;
            else pen.x += item->width;
            pen.lineWidth += item->width;
            pen.paragraph = false;
            pen.gap = true;
            pen.Place(item);
            break;
        case kItemButton: {
            auto* b = static_cast<CButtonItem*>(item);
            // Box styles reserve hPlus + hSpace on the left here and on the right at
            // kItemButtonEnd. extraBelow also gets one share at each end, so a button on a single
            // line makes that line taller by both.
            if (IsBoxStyle(b->style)) {
                pen.x += b->hPlus + b->hSpace;
                pen.lineWidth += b->hPlus + b->hSpace;
                pen.extraBelow = b->vPlus + b->vSpace;
            }
            pen.button = b;
            break;
        }
        case kItemButtonEnd:
            if (pen.button == nullptr) break;
            if (IsBoxStyle(pen.button->style)) {
                pen.x += pen.button->hSpace + pen.button->hPlus;
                pen.lineWidth += pen.button->hSpace + pen.button->hPlus;
                pen.extraBelow += pen.button->vSpace + pen.button->vPlus;
                if (!pen.button->rightIsMax) {
                    pen.x += pen.button->rightOffset;
                    pen.lineWidth += pen.button->rightOffset;
                } else {
                    // In this mode rightOffset becomes an x position just inside the block's right
                    // edge instead of a width to add.
                    pen.button->rightOffset = pen.right - 2;
                }
            } else {
                pen.x += pen.charWidth;
                pen.lineWidth += pen.charWidth;
            }
            pen.button = nullptr;
            break;
        case kItemIndentIn:
            // Without a width of its own the step is four spaces of the current font, 20 for a
            // charWidth of 5.
            pen.indent += item->width != 0 ? item->width : 4 * pen.charWidth;
            pen.x = pen.left + pen.indent;
            pen.gap = false;
            break;
        case kItemIndentOut:
            pen.indent = std::max(0, pen.indent - 4 * pen.charWidth);
            pen.x = pen.left + pen.indent;
            pen.gap = false;
            break;
        case kItemLineEnd:
            pen.EndLine();
            // Layout numbers each item before this step, so the line end itself still belongs to
            // the line it closes and the next item gets the new number. Breaks made by WrapCheck
            // add no entry, so lineStarts follows explicit line ends only.
            page->lineStarts.push_back(static_cast<int32_t>(index));
            break;
        case kItemBreak: case kItemNewline:
            // heightMode 1 fixes the line height. Otherwise an empty line takes the height of the
            // current font, so consecutive breaks leave blank lines.
            if (item->heightMode == 1) pen.lineHeight = item->height;
            else if (pen.lineHeight == 0) pen.lineHeight = pen.fontLineHeight;
            item->height = pen.lineHeight;
            pen.EndLine();
            page->lineStarts.push_back(static_cast<int32_t>(index));
            break;
        case kItemRule: {
            // Closes pending text first, so the rule gets a line of its own. The rule does not go
            // through Place, so EndLine will not align it and its position is worked out here.
            pen.EndLine();
            int32_t free = pen.right - (pen.left + pen.indent);
            item->x = pen.left + pen.indent;
            item->y = pen.y + (pen.fontLineHeight - item->height) / 2;
            // The product is taken in 64 bits so that it cannot overflow. 50 percent of 600 gives
            // 300, and centring then starts the rule 150 further right.
            if (item->widthMode == 2) item->width = static_cast<int32_t>(int64_t{item->widthPercent} * free / 100);
            if (item->hAlign == kAlignCenter) item->x = pen.left + pen.indent + (free - item->width) / 2;
            pen.lineHeight = std::max(pen.fontLineHeight, item->height + 6);
            pen.EndLine();
            pen.paragraph = false;
            break;
        }
        case kItemParagraph:
            // Consecutive paragraph items make one gap, and one at the very top of the page makes
            // none because the flag starts out true.
            if (pen.paragraph) break;
            pen.EndLine();
            pen.y += item->height != 0 ? item->height : pen.fontLineHeight;
            pen.paragraph = true;
            break;
        case kItemPicture: {
            auto* p = static_cast<CPictureItem*>(item);
            pen.lineHeight = std::max(pen.lineHeight, p->height);
            if (!p->hanging) {
                pen.x += p->width;
                pen.lineWidth += p->width;
            } else {
                // A hanging picture stands to the left of the indent without moving the pen, so
                // the text that follows keeps its place; the limit of 0 keeps it on the page.
                p->x = std::max(0, pen.left + pen.indent - p->width);
            }
            p->vAlign = kAlignMiddle;
            pen.paragraph = false;
            pen.Place(p);
            break;
        }
    default: return false;
    }
    return true;
}

// Row and cell items outside a table are ignored together with their ends, which keeps the block
// stack balanced.
bool StepTable(CHTML* page, Pen& pen, CLayoutItem* item, size_t index, int32_t kind) {
    (void)page;
    (void)index;
    switch (kind) {
        case kItemTable: {
            auto* t = static_cast<CTableItem*>(item);
            pen.PushBlock();
            pen.left += pen.indent;
            if (!pen.align) {
                pen.right = pen.left + t->width;
            } else if (t->hAlign == kAlignLeft) {
                pen.right = pen.left + t->width;
            } else if (t->hAlign == kAlignRight) {
                pen.left = pen.right - t->width;
            } else if (t->hAlign == kAlignCenter) {
                // Half of the spare width goes to each side: a block from 0 to 600 and a table
                // width of 200 give 200 to 400.
                int32_t shift = (pen.right - pen.left - t->width) / 2;
                pen.left += shift;
                pen.right -= shift;
            }
            t->x = pen.left;
            t->y = pen.y;
            pen.left += t->cellSpacing;
            pen.right -= t->cellSpacing;
            pen.y += t->cellSpacing;
            pen.indent = 0;
            pen.x = pen.left;
            t->StartRows();
            // The outermost table pushes nothing, so at kItemTableEnd empty stacks mean that no
            // table is left open.
            if (pen.table != nullptr) {
                pen.tables.push_back(pen.table);
                pen.rows.push_back(pen.row);
                pen.cells.push_back(pen.cell);
            }
            pen.table = t;
            pen.row = nullptr;
            pen.cell = nullptr;
            break;
        }
        case kItemTableEnd: {
            CTableItem* t = pen.table;
            if (t == nullptr) break;
            pen.y += t->cellSpacing;
            t->height = pen.y - t->y;
            if (!pen.tables.empty()) {
                pen.table = pen.tables.back();
                pen.row = pen.rows.back();
                pen.cell = pen.cells.back();
                pen.tables.pop_back();
                pen.rows.pop_back();
                pen.cells.pop_back();
            } else {
                pen.table = nullptr;
                pen.row = nullptr;
                pen.cell = nullptr;
            }
            // Comes after the outer cell is restored, so that the table joins that cell's
            // contents. The pen is already below the table: for a table alone on its line with
            // neither top nor middle alignment, EndLine computes y + 0 - height, which is the
            // table's own top again, as in 180 - 80 = 100.
            pen.Place(t);
            pen.PopBlock(false);
            break;
        }
        case kItemRow:
            if (pen.table == nullptr) break;
            // rowX is the left edge of the next cell and moves right as cells are opened.
            pen.table->rowX = pen.left;
            pen.row = static_cast<CTableRowItem*>(item);
            pen.table->NextRow();
            pen.table->SetRowTop(pen.y);
            break;
        case kItemRowEnd: {
            if (pen.table == nullptr) break;
            pen.x = pen.left;
            // Each cell starts again at the row's top, so pen.y reflects only the cell closed
            // last; the row's bottom replaces it when it lies deeper.
            int32_t bottom = pen.table->RowBottom();
            if (bottom > pen.y) pen.y = bottom;
            else pen.y += pen.lineHeight;
            if (pen.row != nullptr) {
                pen.row->height = bottom - pen.row->y;
                pen.row->width = pen.table->width - 2 * pen.table->cellSpacing;
            }
            pen.row = nullptr;
            break;
        }
        case kItemCell: {
            if (pen.table == nullptr) break;
            auto* c = static_cast<CTableCellItem*>(item);
            pen.cell = c;
            pen.PushBlock();
            int32_t before = pen.table->column;
            pen.table->NextCell();
            // Columns held by cells of earlier rows are passed over, and so is their width.
            for (int32_t k = before; k < pen.table->cellColumn && k < static_cast<int32_t>(pen.table->columnWidths.size()); k++)
                pen.table->rowX += pen.table->columnWidths[static_cast<size_t>(k)];
            int32_t w = pen.table->CellWidth();
            int32_t padding = pen.table->cellPadding;
            // With rowX at 100, a width of 80 and a padding of 4 the content runs from 104 to 176,
            // and the next cell starts at 180.
            pen.left = pen.table->rowX + padding;
            pen.right = pen.table->rowX + w - padding;
            c->x = pen.table->rowX;
            c->y = pen.table->rowTop;
            c->width = w;
            pen.table->rowX += w;
            // The previous cell left the pen at its own bottom, so it has to return to the top of
            // the row.
            pen.y = pen.table->rowTop + padding;
            pen.x = pen.left;
            pen.lineWidth = pen.lineHeight = pen.indent = 0;
            pen.paragraph = pen.gap = false;
            break;
        }
        case kItemCellEnd: {
            if (pen.table == nullptr || pen.cell == nullptr) break;
            // The last line must be closed before the bottom is taken, or its height would be
            // missing from the cell.
            pen.EndLine();
            pen.table->SetCellBottom(pen.y + pen.table->cellPadding);
            CTableCellItem* outer = pen.cells.empty() ? nullptr : pen.cells.back();
            // The nearest cell around this table also lists the cell itself; Place has already
            // added the items inside it.
            if (outer != nullptr) outer->contents.push_back(pen.cell);
            pen.cell = nullptr;
            pen.PopBlock(false);
            break;
        }
    default: return false;
    }
    return true;
}

// End items with no open box or tab control are ignored; popping a block for them would take the
// one saved by an enclosing cell or table.
bool StepFrame(CHTML* page, Pen& pen, CLayoutItem* item, size_t index, int32_t kind) {
    (void)page;
    (void)index;
    switch (kind) {
        case kItemFont: {
            auto* f = static_cast<CFontItem*>(item);
            page->currentFont = f;
            // charWidth is 0 until the first font item arrives, so widths measured in spaces are 0
            // before it.
            pen.charWidth = f->spaceWidth;
            pen.fontLineHeight = f->lineHeight;
            page->virtualCharWidth = pen.charWidth;
            break;
        }
        case kItemSpacer:
            // Raises the floor and not lineHeight, so extraBelow is not added on top of the
            // spacer's height.
            pen.minLineHeight = std::max(pen.minLineHeight, item->height);
            pen.x += item->width;
            pen.lineWidth += item->width;
            pen.paragraph = pen.gap = false;
            pen.Place(item);
            break;
        case kItemGroupBox: {
            auto* g = static_cast<CGroupBoxItem*>(item);
            pen.EndLine();
            g->x = pen.x;
            g->y = pen.y;
            pen.boxes.push_back(pen.box);
            g->inset = 12;
            g->captionHeight = pen.fontLineHeight;
            g->rightmost = 0;
            pen.box = g;
            pen.PushBlock();
            pen.left += 12;
            pen.right -= 12;
            pen.indent = 0;
            pen.gap = false;
            pen.paragraph = true;
            // Leaves one and a half text lines for the caption, 24 for a line height of 16.
            pen.y += pen.fontLineHeight * 3 / 2;
            pen.x = pen.left;
            break;
        }
        case kItemGroupBoxEnd: {
            CGroupBoxItem* g = pen.box;
            if (g == nullptr) break;
            pen.PopBlock(true);
            // An aligned box fills its block; an unaligned one ends 12, the inset, beyond the
            // furthest x that EndLine recorded.
            g->width = pen.align ? pen.right - pen.left : g->rightmost - g->x + 12;
            pen.indent = 0;
            pen.x = pen.left;
            pen.y += pen.fontLineHeight;
            g->height = pen.y - g->y;
            if (!pen.boxes.empty()) {
                pen.box = pen.boxes.back();
                pen.boxes.pop_back();
            }
            pen.EndLine();
            break;
        }
        case kItemTabControl: {
            auto* t = static_cast<CTabControlItem*>(item);
            pen.EndLine();
            t->x = pen.x;
            t->y = pen.y;
            pen.tabStack.push_back(pen.tabs);
            t->rightmost = 0;
            t->tabLeft = 12;
            t->tabHeight = pen.fontLineHeight + 9;
            // With a font line height of 16 and two rows the tabs take 2 * 25 = 50, so the content
            // starts 56 below the control's top.
            t->tabsHeight = t->tabHeight * t->tabRows;
            t->tabGap = 6;
            t->bottom = pen.y;
            pen.tabs = t;
            pen.PushBlock();
            pen.left += t->inset;
            pen.right -= t->inset;
            pen.indent = 0;
            pen.gap = false;
            pen.paragraph = true;
            pen.y += 6 + t->tabsHeight;
            t->contentTop = pen.y;
            pen.x = pen.left;
            break;
        }
        case kItemTabPage:
            if (pen.tabs == nullptr) break;
            item->x = pen.tabs->x;
            item->y = pen.tabs->contentTop;
            // This item follows the contents of its page. It records their height and sends the
            // pen back to contentTop, so the pages lie over one another, while bottom keeps the
            // deepest of them.
            item->height = pen.y - pen.tabs->contentTop;
            pen.tabs->bottom = std::max(pen.tabs->bottom, pen.y);
            pen.y = pen.tabs->contentTop;
            pen.indent = 0;
            pen.paragraph = true;
            break;
        case kItemTabControlEnd: {
            CTabControlItem* t = pen.tabs;
            if (t == nullptr) break;
            pen.PopBlock(true);
            if (!pen.align) t->width = std::max(t->width, t->rightmost - t->x + t->inset);
            else t->width = pen.right - pen.left;
            pen.indent = 0;
            pen.x = pen.left;
            // After a page item the pen is back at contentTop, so the height of the control has to
            // come from bottom.
            t->bottom = std::max(t->bottom, pen.y);
            pen.y = t->bottom + 5;
            t->height = pen.y - t->y;
            if (!pen.tabStack.empty()) {
                pen.tabs = pen.tabStack.back();
                pen.tabStack.pop_back();
            }
            pen.EndLine();
            break;
        }
    default: return false;
    }
    return true;
}

// Takes what the other three refused. It returns true whatever the kind, so an item that matches
// no branch is passed over and keeps the position Layout gave it.
bool StepOther(CHTML* page, Pen& pen, CLayoutItem* item, size_t index, int32_t kind) {
    (void)page;
    (void)index;
    switch (kind) {
        case kItemFontEntry: case kItemRectangle: case kItemSliderPicture:
            pen.WrapCheck(item->width);
            pen.lineHeight = std::max(pen.lineHeight, item->height);
            item->x = pen.x;
            pen.x += item->width;
            pen.lineWidth += item->width;
            pen.paragraph = false;
            pen.gap = kind != kItemFontEntry;
            pen.Place(item);
            break;
        case kItemVerticalRule: {
            int32_t w = item->width;
            if (pen.gap) {
                item->x = pen.x + pen.charWidth;
                w += pen.charWidth;
            }
            pen.lineWidth += w;
            item->height = pen.fontLineHeight;
            pen.paragraph = false;
            pen.gap = true;
            pen.Place(item);
            break;
        }
        case kItemProgress:
            item->width = pen.right - pen.left - pen.indent;
            pen.lineHeight = std::max(pen.lineHeight, item->height);
            pen.paragraph = false;
            pen.Place(item);
            break;
        case kItemWrapOn: pen.wrap = true; break;
        case kItemWrapOff: pen.wrap = false; break;
        case kItemTab: {
            int32_t s = pen.charWidth * page->tabWidth;
            int32_t base = pen.left + pen.indent;
            // Guards the division below: the step is 0 before the first font item or with a
            // tabWidth of 0.
            if (s <= 0) {
                item->width = 0;
            } else {
                // Goes to the next stop strictly beyond the pen, counted from the indent. With
                // steps of 40, a pen 85 in moves to 120, and one exactly at 80 moves to 120 as
                // well.
                int32_t stop = base + ((pen.x - base) / s + 1) * s;
                item->width = stop - pen.x;
                pen.x = stop;
            }
            item->height = pen.fontLineHeight;
            pen.gap = false;
            break;
        }
        case kItemEnd: item->height = pen.fontLineHeight; break;

    default:
        break;
    }
            if (kind >= kItemTreeFirst && kind <= kItemTreeLast) {
                pen.WrapCheck(item->width);
                pen.minLineHeight = std::max(pen.minLineHeight, item->height);
                // Top alignment keeps the tree at the line's upper edge when something taller
                // shares the line.
                item->vAlign = kAlignTop;
                item->x = pen.x;
                pen.x += item->width;
                pen.lineWidth += item->width;
                pen.paragraph = pen.gap = false;
                pen.Place(item);
            } else if (kind >= kItemRadio && kind <= kItemColorInput) {
                int32_t w = item->width + (pen.gap ? pen.charWidth : 0);
                pen.WrapCheck(w);
                // heightMode 5 stretches the control down to the bottom margin, so it must follow
                // WrapCheck, which can change y. A canvas of 600, y at 100 and a margin of 10 give
                // 485; inside a table with padding 4 and spacing 2 it is 479.
                if (item->heightMode == 5) {
                    item->height = (pen.canvasHeight - pen.y) - page->bottomMargin - 5;
                    if (pen.table != nullptr) item->height -= pen.table->cellPadding + pen.table->cellSpacing;
                }
                pen.lineHeight = std::max(pen.lineHeight, item->height);
                item->x = pen.x + (pen.gap ? pen.charWidth : 0);
                pen.x += w;
                pen.lineWidth += w;
                pen.paragraph = false;
                pen.gap = kind != kItemColorInput;
                pen.Place(item);
            }
    return true;
}

// Second walk, run once the lines are closed, because it needs final x positions and table
// heights. right follows the usable edge of the innermost cell or tab control, and dy is the
// downward shift passed on to later items.
void PlaceMaxControlsAndTables(CHTML* page, Pen& pen) {
    // Widths of "max" controls, and tables anchored at the bottom or centred.
    int32_t right = pen.right;
    std::vector<int32_t> saved;
    int32_t dy = 0, freeTop = 0, freeBottom = pen.canvasHeight - page->bottomMargin;
    bool centring = false;
    for (CLayoutItem* item : page->items) {
        item->y += dy;
        int32_t kind = item->GetKind();
        if (kind == kItemCell) {
            saved.push_back(right);
            right = item->x + item->width;
        } else if (kind == kItemCellEnd && !saved.empty()) {
            right = saved.back();
            saved.pop_back();
        } else if (kind == kItemTabControl) {
            saved.push_back(right);
            // The controls below subtract charWidth again, so it is given back here: from 600 with
            // inset 12 and charWidth 5 the edge is 593, and a text input ends at 588, exactly the
            // inset from 600.
            right -= static_cast<CTabControlItem*>(item)->inset - pen.charWidth;
        } else if (kind == kItemTabControlEnd && !saved.empty()) {
            right = saved.back();
            saved.pop_back();
        } else if ((kind == kItemTextInput || kind == kItemTextArea || kind == kItemPassword) && item->widthMode == 5) {
            item->width = right - item->x - pen.charWidth;
        } else if (kind == kItemDropdown && static_cast<CDropdownItem*>(item)->fillWidth) {
            item->width = right - item->x - pen.charWidth;
        } else if (kind >= kItemSlider && kind <= kItemColorInput && (item->widthMode == 0 || item->widthMode == 5)) {
            item->width = right - item->x;
            // Layout called Prepare while the item had its old width, so it is called again for
            // the new one.
            item->Prepare();
        } else if (kind == kItemTable) {
            if (item->heightMode == 5) {
                int32_t shift = pen.canvasHeight - page->bottomMargin - (item->y + item->height);
                // Later items, among them the table's own cells, follow through dy; the table has
                // had the old dy already and gets only the new shift. With a canvas of 600, a
                // margin of 10 and a table from 200 to 250 the shift is 340.
                dy += shift;
                item->y += shift;
                freeBottom = item->y;
            } else if (item->heightMode == 6) {
                centring = true;
            } else if (!centring) {
                // Ends up as the bottom of the last ordinary table before the first centred one;
                // items other than tables do not count.
                freeTop = item->y + item->height;
            }
        }
    }
    if (centring) {
        int32_t shift = 0, nesting = 0;
        bool moving = false;
        for (CLayoutItem* item : page->items) {
            int32_t kind = item->GetKind();
            if (!moving && kind == kItemTable && item->heightMode == 6) {
                // Centres the table between freeTop and freeBottom: 100 and 540 with a height of
                // 140 give a top of 250, which leaves 150 on each side.
                shift = (freeTop + freeBottom - item->height) / 2 - item->y;
                moving = true;
                nesting = 0;
            } else if (moving && kind == kItemTable) {
                // Counts tables inside the centred one, so that their end items do not stop the
                // shift too early.
                nesting++;
            }
            if (moving) item->y += shift;
            if (moving && kind == kItemTableEnd) {
                if (nesting == 0) moving = false;
                else nesting--;
            }
        }
    }
}


}  // namespace

// A width of 0 returns false before any item is touched, and plain text pages go to MeasureText
// instead. Without align, lines keep the positions the pen gave them and group boxes are sized to
// their contents.
bool CHTML::Layout(int32_t width, bool align) {
    if (pageFlags & kPagePlainText) return MeasureText(true);
    if (width == 0) return false;
    CDeviceContext dc;
    CFont* courier = PageFont("Courier", 10, kWeightNormal, false, 0);
    CFont* original = dc.SelectFont(courier);
    lineStarts.clear();
    lineStarts.push_back(0);
    currentFont = nullptr;
    Pen pen;
    pen.align = align;
    pen.left = leftMargin;
    pen.right = width - rightMargin - (hasScrollbars ? ScrollBarWidth() : 0);
    pen.x = leftMargin;
    pen.y = topMargin;
    pen.wrap = wordWrap && multiline;
    tableWalks = 0;
    // The walk below reads the widths of tables and columns but does not work them out, so table
    // sizing has to come first.
    LayoutTable(&dc, nullptr, pen.right - pen.left, align, 0, 0);
    pen.canvasHeight = LayoutCanvasHeight();
    for (size_t index = 0; index < items.size(); index++) {
        CLayoutItem* item = items[index];
        // Default position for Step cases that set none; rows also take their height from the y
        // stored here.
        item->x = pen.x;
        item->y = pen.y;
        item->line = static_cast<int32_t>(lineStarts.size()) - 1;
        item->Prepare();
        int32_t kind = item->GetKind();
        // The order matters only in that StepOther comes last, since it accepts whatever it is
        // given.
        if (!StepText(this, pen, item, index, kind) && !StepTable(this, pen, item, index, kind) &&
            !StepFrame(this, pen, item, index, kind))
            StepOther(this, pen, item, index, kind);
    }
    // Closes the last line; otherwise its items would stay unaligned and its height would be
    // missing from contentHeight.
    pen.EndLine();
    PlaceMaxControlsAndTables(this, pen);
    // The device context gets its own font back before it is destroyed at the end of the function.
    dc.SelectFont(original);
    int32_t rightEdge = leftMargin;
    // Runs after the "max" controls have received their widths, so these count in the content
    // width.
    for (CLayoutItem* item : items) rightEdge = std::max(rightEdge, item->x + item->width);
    contentWidth = rightEdge + rightMargin;
    contentHeight = pen.y + bottomMargin;
    // Average line height, rounded to the nearest whole number: 330 over 20 lines is 16.5 and
    // gives 17.
    lineStep = pen.lines > 0 ? static_cast<int32_t>(std::floor((pen.y - topMargin) / static_cast<double>(pen.lines) + 0.5)) : 0;
    scrollLimitX = contentWidth;
    scrollLimitY = contentHeight;
    parseState = 2;
    return true;
}
