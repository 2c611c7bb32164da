// The measuring pass: natural sizes of text, fonts and controls, and the two walks over every table
// that give its columns their widths.

#include <algorithm>
#include <cstring>
#include <vector>

#include "page/html.h"
#include "page/items/input_items.h"
#include "platform/device_context.h"
#include "platform/fonts.h"

namespace {

// Walks the flat item list of a page and works out for each line a least and a greatest width,
// with the widest line of a cell deciding what that cell asks of its column. LayoutTable drives
// the walk and calls itself for each table it meets; items that aren't part of a table's structure
// go to MeasureTextItem first and to MeasureControl if that declines them. Both helpers store
// sizes in the items and add to the running widths in MeasureState. The current font lives in the
// page, so nested calls share it, while each call has its own MeasureState.
struct LineWidths {
    int32_t minimum = 0;
    int32_t maximum = 0;
    // The largest values over the lines closed so far; the line in progress counts only after
    // EndLine.
    int32_t maxMinimum = 0;
    int32_t maxMaximum = 0;
    int32_t indent = 0;
    bool gap = false;
    // Folds the open line into the maxima and starts the next one at the indent rather than at 0,
    // so an indented block keeps its margin on every line.
    void EndLine() {
        maxMinimum = std::max(maxMinimum, minimum);
        maxMaximum = std::max(maxMaximum, maximum);
        minimum = maximum = indent;
        gap = false;
    }
    // A line may break between pieces, so the least width is that of the widest piece and the
    // greatest is their sum: pieces of 30, 50 and 20 give 50 and 100.
    void Piece(int32_t w) {
        minimum = std::max(minimum, w);
        maximum += w;
    }
};

// What a cell replaces while its contents are measured: the width on offer, whether that width is
// fixed, and the line around it. The cell's end puts them back.
struct SavedCell {
    int32_t available;
    bool fixed;
    LineWidths widths;
};

// The width of 8-bit text in the selected font: ASCII text adds the advances of its characters
// directly (what the extent of the device context adds up too), other text goes through the context.
int32_t AnsiWidth(CDeviceContext* dc, const char* text, int32_t n) {
    CFont* font = dc->SelectedFont();
    // Summed in 64 bits and capped at a quarter of INT32_MAX on return, so that very long text
    // can't overflow and callers have room to add further widths.
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        auto byte = static_cast<uint8_t>(text[i]);
        // A single byte outside ASCII, or no selected font, drops the partial sum and has the
        // context measure the whole text, not just the rest.
        if (byte >= 0x80 || font == nullptr) {
            int32_t cx = 0, cy = 0;
            dc->GetTextExtentAnsi(text, n, &cx, &cy);
            return cx;
        }
        total += FontCharAdvance(font, byte);
    }
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX / 4));
}

// The running state of one LayoutTable call. charWidth, oWidth and lineHeight follow the latest
// font item; available shrinks inside frames and cells and grows back at their ends.
struct MeasureState {
    CHTML* page = nullptr;
    CDeviceContext* dc = nullptr;
    LineWidths w;
    bool counting = true;
    int32_t charWidth = 0;
    int32_t oWidth = 8;
    int32_t lineHeight = 16;
    int32_t available = 0;
};

// Text, pictures, fonts and line ends; false for the kinds it does not measure.
bool MeasureTextItem(MeasureState& m, CLayoutItem* item, int32_t kind) {
    switch (kind) {
        case kItemChar: {
            auto* c = static_cast<CCharItem*>(item);
            // The size is kept in the item, so the second walk and enclosing tables' walks reuse
            // it and only repeat the width bookkeeping below.
            if (!c->measured) {
                int32_t cx = 0, cy = 0;
                if (m.page->currentFont != nullptr && m.page->currentFont->fixedPitch)
                    cx = m.page->currentFont->oWidth * (c->wide ? c->wideText.length : c->text.length);
                else if (c->wide)
                    m.dc->GetTextExtentWide(c->wideText.data, c->wideText.length, &cx, &cy);
                else
                    cx = AnsiWidth(m.dc, c->text.data, c->text.length);
                c->width = cx;
                c->height = m.lineHeight;
                c->measured = 1;
            }
            if (m.counting) {
                // A word of 40 after a gap and with a space behind it, at a charWidth of 5, gives
                // 50; it raises a smaller minimum to 51 and adds 51 to the maximum.
                int32_t v = c->width + (m.w.gap ? m.charWidth : 0) + (c->spaceAfter ? m.charWidth : 0);
                if (v > m.w.minimum) m.w.minimum = v + 1;
                m.w.maximum += v + 1;
            }
            m.w.gap = false;
            break;
        }
        case kItemImage: case kItemFontEntry: case kItemRectangle:
            m.w.Piece(item->width);
            m.w.gap = true;
            break;
        case kItemButton: {
            auto* b = static_cast<CButtonItem*>(item);
            if (b->style == 1 || b->style == 2 || b->style == 7 || b->style == 8) {
                int32_t v = 2 * b->hPlus + 2 * b->hSpace;
                m.w.minimum += v;
                m.w.maximum += v;
            }
            break;
        }
        case kItemIndentIn: {
            int32_t v = item->width != 0 ? item->width : 4 * m.charWidth;
            m.w.minimum += v;
            m.w.maximum += v;
            m.w.indent += v;
            m.w.gap = false;
            break;
        }
        case kItemIndentOut:
            // The indent is reduced before the line is closed because EndLine starts the next line
            // from it; the floor of 0 covers an outdent with no indent before it.
            m.w.indent = std::max(0, m.w.indent - 4 * m.charWidth);
            m.w.EndLine();
            break;
        case kItemLineEnd: case kItemBreak: case kItemParagraph: case kItemTabPage: case kItemProgress:
        case kItemNewline:
            m.w.EndLine();
            break;
        case kItemPicture: {
            auto* p = static_cast<CPictureItem*>(item);
            CBitmap* bitmap = AsBitmap(p->picture);
            // With no bitmap to ask, the picture takes the room of one oWidth by one line.
            if (bitmap == nullptr) {
                p->width = m.oWidth;
                p->height = m.lineHeight;
            } else {
                p->width = p->hSpace + bitmap->CanvasWidth();
                p->height = bitmap->CanvasHeight();
                bitmap->SetVisible(false);
            }
            // A hanging picture gets its size but takes no room in the line.
            if (!p->hanging) {
                m.w.Piece(p->width);
                m.w.gap = true;
            }
            break;
        }
        case kItemFont: {
            auto* f = static_cast<CFontItem*>(item);
            m.page->currentFont = f;
            // A font is measured on first use only, and this must come before its widths and line
            // height are copied below.
            if (!f->measured) m.page->MeasureFont(m.dc, f, false);
            m.charWidth = f->spaceWidth;
            m.oWidth = f->oWidth;
            m.lineHeight = f->lineHeight;
            break;
        }
        case kItemSpacer:
            // Mode 1 marks a size set on the item itself, which is kept; otherwise the spacer is 8
            // wide and 4 high.
            if (item->heightMode != 1) item->height = 4;
            if (item->widthMode != 1) item->width = 8;
            m.w.Piece(item->width);
            m.w.gap = false;
            break;
    default: return false;
    }
    return true;
}

// Frames and controls.
void MeasureControl(MeasureState& m, CLayoutItem* item, int32_t kind) {
    switch (kind) {
        case kItemGroupBox: {
            auto* g = static_cast<CGroupBoxItem*>(item);
            int32_t cx = 0, cy = 0;
            m.dc->GetTextExtentAnsi(g->caption.data, g->caption.length, &cx, &cy);
            g->captionWidth = cx;
            m.w.minimum += cx + 24;
            m.w.maximum += cx + 24;
            // The frame takes 24 from the contents until kItemGroupBoxEnd gives it back.
            m.available -= 24;
            break;
        }
        case kItemGroupBoxEnd: m.available += 24; break;
        case kItemTabControl: {
            auto* t = static_cast<CTabControlItem*>(item);
            t->tabLeft = 12;
            t->tabWidths.clear();
            int32_t widest = 0, row = 0, rowNumber = -1;
            for (int32_t k = 0; k < t->captions.Count(); k++) {
                const char* caption = t->captions.GetAt(k);
                int32_t cx = 0, cy = 0;
                if (caption != nullptr) m.dc->GetTextExtentAnsi(caption, static_cast<int32_t>(strlen(caption)), &cx, &cy);
                if (t->imageNames.GetAt(k) != nullptr) cx += 4;
                t->tabWidths.push_back(cx);
                int32_t r = k < static_cast<int32_t>(t->tabRowOf.size()) ? t->tabRowOf[static_cast<size_t>(k)] : 0;
                // A change of row number restarts the sum, so tabs of one row must be adjacent.
                // Widths of 40 and 50 in row 0 and 30 in row 1 give sums of 65, 140 and 55, hence
                // a width of 140.
                if (r != rowNumber) {
                    row = 0;
                    rowNumber = r;
                }
                row += cx + 25;
                widest = std::max(widest, row);
            }
            t->width = widest;
            m.w.minimum += widest;
            m.w.maximum += widest;
            m.available -= 2 * t->inset;
            break;
        }
        case kItemTabControlEnd: m.available += 24; break;
        case kItemSliderPicture:
            m.w.Piece(item->width);
            m.w.gap = false;
            break;
        case kItemVerticalRule: {
            int32_t v = item->width + (m.w.gap ? m.charWidth : 0);
            m.w.minimum += v;
            m.w.maximum += v;
            m.w.gap = true;
            break;
        }
        // Until kItemDivisionEnd, text is still measured but adds nothing to the line; other kinds
        // don't look at this flag and go on counting.
        case kItemNoWidth: m.counting = false; break;
        case kItemDivisionEnd: m.counting = true; break;
        case kItemRadio: case kItemCheckBox: {
            item->width = 14;
            item->height = 19;
            int32_t v = 14 + (m.w.gap ? m.charWidth : 0);
            m.w.minimum = std::max(m.w.minimum, v);
            m.w.maximum += v + m.charWidth;
            m.w.gap = true;
            break;
        }
        case kItemPageInput: case kItemTextInput: case kItemTextArea: case kItemPassword: case kItemTime:
        case kItemDropdown: {
            auto* t = static_cast<CTextInputItem*>(item);
            if (kind == kItemPageInput) {
                t->width = t->editor->GetPreferredWidth(0);
                t->height = t->editor->GetPreferredHeight(t->width);
            } else if (kind == kItemTime) {
                auto* time = static_cast<CTimeInputItem*>(t);
                const int32_t digits[3] = {3, 2, 4};
                CTextInputItem* fields[3] = {time->hours, time->minutes, time->seconds};
                t->width = 2;
                for (int32_t i = 0; i < 3; i++) {
                    // At an oWidth of 8 the three fields become 26, 18 and 34 wide.
                    fields[i]->width = digits[i] * m.oWidth + 2;
                    fields[i]->height = m.lineHeight + 4;
                    t->width += fields[i]->width;
                }
                t->height = m.lineHeight + 8;
                // The fields and colons laid out side by side give the item its width; the field
                // being edited keeps the focus.
                CLayoutItem* focused = time->editor->focusItem;
                time->BuildPage();
                time->editor->focusItem = focused;
                time->editor->Layout(1024, false);
                t->width = time->editor->scrollLimitX;
            } else if (kind == kItemDropdown) {
                auto* d = static_cast<CDropdownItem*>(t);
                // The wider of the visible characters and the list decides: 10 characters of 8
                // against a list of 95 gives 95, and 115 with the extra 20.
                int32_t v = std::max(d->visibleChars * m.oWidth, d->listPage->GetPreferredWidth(0));
                d->width = v + 4 + 16;
                d->height = 20 + 4;
            } else if (!t->partOfControl) {
                if (t->widthMode != 1) t->width = t->cols * m.oWidth + 4;
                if (t->heightMode != 1) t->height = t->rows * m.lineHeight + 6;
            }
            int32_t v = t->width + (m.w.gap ? m.charWidth : 0);
            m.w.minimum = std::max(m.w.minimum, v);
            m.w.maximum += v + m.charWidth;
            m.w.gap = true;
            break;
        }
        case kItemSlider: case kItemRuler: case kItemFrames: case kItemColorInput:
            if (item->widthMode == 0) {
                item->width = 120;
                m.w.minimum = 120;
                m.w.maximum += 120;
            } else {
                int32_t v = item->width + (m.w.gap ? m.charWidth : 0);
                m.w.minimum = std::max(m.w.minimum, v);
                m.w.maximum += v + m.charWidth;
                m.w.gap = true;
            }
            break;
        default:
            if (kind >= kItemTreeFirst && kind <= kItemTreeLast) {
                // Rounds the line height down to an even number and adds 2, so 16 and 17 both give
                // 18; without a width of its own the item is square.
                if (item->heightMode != 1) item->height = (m.lineHeight / 2) * 2 + 2;
                if (item->widthMode != 1) item->width = item->height;
                m.w.Piece(item->width);
                m.w.gap = false;
            }
            break;
    }
}

}  // namespace

// A table is walked twice: the first walk gathers what its cells ask for and gives its columns their
// widths, the second hands each cell its column width. A table nested in a cell is met in both walks of
// the table around it, but the first walk reads only the widths it asks for, which its own first walk
// settles; so there it stops after that walk (widthsOnly) and only the second walk lays it out in full.
// The work then grows with the depth times the items rather than doubling with each level.
int32_t CHTML::LayoutTable(CDeviceContext* dc, CTableItem* table, int32_t available, bool fixed, int32_t charWidth,
                           int32_t start, bool widthsOnly) {
    // Counts calls, not passes: a call that goes through its items twice adds one.
    tableWalks++;
    MeasureState m;
    m.page = this;
    m.dc = dc;
    m.available = available;
    m.charWidth = charWidth;
    m.oWidth = currentFont != nullptr ? currentFont->oWidth : 8;
    m.lineHeight = currentFont != nullptr ? currentFont->lineHeight : 16;
    bool secondWalk = false;
    std::vector<SavedCell> saved;
    int32_t n = static_cast<int32_t>(items.size());
    CFontItem* startFont = currentFont;
    const int32_t startCharWidth = charWidth;
    for (int32_t i = start; i < n; i++) {
        CLayoutItem* item = items[static_cast<size_t>(i)];
        int32_t kind = item->GetKind();
        switch (kind) {
        case kItemTable: {
            auto* t = static_cast<CTableItem*>(item);
            // Comes before the recursive call, whose first walk adds the rows and cells anew each
            // time this table is met.
            t->ClearGrid();
            int32_t avail = m.available - m.w.indent;
            bool tableFixed = false;
            if (t->widthMode == 1) {
                avail = t->width;
                tableFixed = true;
            } else if (fixed && t->widthMode == 5) {
                t->width = avail;
                tableFixed = true;
            } else if (fixed && t->widthMode == 2) {
                avail = static_cast<int32_t>(int64_t{t->widthPercent} * avail / 100);
                t->width = avail;
                tableFixed = true;
            }
            // For three nested tables this makes 2, 3 and 4 walks from the outermost inwards,
            // where two full walks at each level would make 2, 4 and 8.
            bool nestedWidthsOnly = widthsOnly || (table != nullptr && !secondWalk);
            int32_t end = LayoutTable(dc, t, avail - 2 * t->cellSpacing, tableFixed, m.charWidth, i + 1, nestedWidthsOnly);
            m.w.Piece(t->minWidth);
            // Piece has already added minWidth, so only the difference is missing: 100 and 250 add
            // 100 and then 150 to the maximum.
            m.w.maximum += t->maxWidth - t->minWidth;
            // A negative result means the items ran out before the table's end, and it is handed
            // up through every level.
            if (end < 0) return -1;
            i = end;
            break;
        }
        case kItemTableEnd:
            // Also ends a walk that has no table of its own when it meets a table end.
            if (table == nullptr || secondWalk) return i;
            table->ComputeColumnWidths(m.available, fixed);
            if (widthsOnly) return i;
            secondWalk = true;
            table->StartRows();
            // One before the first item, as the loop's increment follows. Font, character width
            // and line state go back too, so that the second walk starts as the first did.
            i = start - 1;
            m.page->currentFont = startFont;
            m.charWidth = startCharWidth;
            m.w = LineWidths();
            saved.clear();
            break;
        case kItemRow:
            if (table == nullptr) break;
            if (secondWalk) table->NextRow();
            else table->AddRow();
            break;
        case kItemCell: {
            if (table == nullptr) break;
            auto* cell = static_cast<CTableCellItem*>(item);
            cell->cellPadding = table->cellPadding;
            int32_t width;
            bool cellFixed = false;
            if (!secondWalk) {
                table->PlaceCell(cell);
                width = m.available - m.w.indent;
                if (cell->widthMode == 1) {
                    width = cell->width;
                    cellFixed = true;
                } else if (fixed && cell->widthMode == 2) {
                    width = static_cast<int32_t>(int64_t{cell->widthPercent} * (m.available - m.w.indent) / 100);
                    cellFixed = true;
                }
            } else {
                table->NextCell();
                width = table->CellWidth();
                // A column width counts as fixed, so nested tables with a percentage can resolve
                // it in this walk even if they couldn't in the first.
                cellFixed = true;
            }
            saved.push_back({m.available, fixed, m.w});
            // The contents get the width inside the padding on both sides: a cell of 200 with a
            // padding of 3 leaves 194. SetCellWidths gets the same amount added back.
            m.available = width - 2 * cell->cellPadding;
            fixed = cellFixed;
            m.w = LineWidths();
            break;
        }
        case kItemCellEnd: {
            if (table == nullptr || saved.empty()) break;
            // The last line may have no line end of its own, so it is closed here before the
            // maxima are read.
            m.w.EndLine();
            int32_t padding = 2 * table->cellPadding;
            if (!secondWalk) table->SetCellWidths(m.w.maxMinimum + padding, m.w.maxMaximum + padding);
            m.available = saved.back().available;
            fixed = saved.back().fixed;
            m.w = saved.back().widths;
            saved.pop_back();
            break;
        }
        default:
            if (!MeasureTextItem(m, item, kind)) MeasureControl(m, item, kind);
            break;
        }
    }
    return -1;
}
