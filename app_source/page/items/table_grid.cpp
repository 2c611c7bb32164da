// The grid of a table item: which cell covers which slot, the widths the cells ask for, the column
// widths worked out from them and the row bottoms of the layout.

#include <algorithm>

#include "orvo_core_error/orvo_core_error.h"
#include "page/items/layout_item.h"

// Keeps a table as rows of slots, each slot naming the cell that covers it, and works out column
// widths and row bottoms from them. AddRow and PlaceCell fill the grid, while cells that reach
// further rows wait in pendingSpans. NextCell later walks the placed cells with the same cursor:
// the slots from cellColumn up to column belong to the current cell. SetCellWidths has to run
// before ComputeColumnWidths, and that before CellWidth. SetCellBottom must have seen the cells
// ending in a row before RowBottom closes it.
void CTableItem::Reset() {
    CLayoutItem::Reset();
    border = borderStyle = hasBackground = badReported = 0;
    borderColor = backgroundColor = 0;
    cellPadding = 3;
    cellSpacing = 0;
    column = rowX = row = rowTop = cellColumn = minWidth = maxWidth = 0;
    rowCount = 0;
    // The grid of an ordinary table stays for the next parse; a larger one goes.
    size_t room = rows.capacity();
    for (const std::vector<CCellSlot>& slots : rows) room += slots.capacity();
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    if (room > kKeptGridSlots) std::vector<std::vector<CCellSlot>>().swap(rows);
    ClearKeepingRoom(columnWidths, kKeptGridSlots);
    ClearKeepingRoom(pendingSpans, kKeptListEntries);
}

void CTableItem::ClearGrid() {
    // With row at -1 the next AddRow opens row 0, and PlaceCell sees that it must open a row
    // itself.
    row = -1;
    column = 0;
    // The vectors in rows stay allocated. rowCount alone says how many are live, and EnsureRow
    // empties the old ones as they come back into use.
    rowCount = 0;
    columnWidths.clear();
    pendingSpans.clear();
    rowX = 0;
    rowTop = 0;
}

// Null for a row outside the live count, so leftover slots of an earlier grid are not reached. The
// pointer is good until EnsureRow grows rows, which may move the vectors.
std::vector<CCellSlot>* CTableItem::GridRow(int32_t r) {
    if (r < 0 || r >= rowCount) return nullptr;
    return &rows[static_cast<size_t>(r)];
}

std::vector<CCellSlot>& CTableItem::EnsureRow(int32_t r) {
    while (rowCount <= r) {
        if (static_cast<int32_t>(rows.size()) <= rowCount) rows.emplace_back();
        // A reused vector may still hold slots of an earlier grid, so it is emptied before it
        // counts as live.
        rows[static_cast<size_t>(rowCount)].clear();
        rowCount++;
    }
    return rows[static_cast<size_t>(r)];
}

void CTableItem::HoldSlots(std::vector<CCellSlot>& slots, const CPendingSpan& span, int32_t r) {
    if (static_cast<int32_t>(slots.size()) < span.endColumn) slots.resize(static_cast<size_t>(span.endColumn));
    for (int32_t c = span.firstColumn; c < span.endColumn; c++) {
        CCellSlot& slot = slots[static_cast<size_t>(c)];
        slot.cell = span.cell;
        slot.widthMode = span.widthMode;
        slot.givenWidth = span.givenWidth;
        // 0 in the row where the cell starts: a span from row 2 held in row 4 gets 2.
        // SkipHeldColumns and RowBottom both depend on this.
        slot.rowOffset = r - span.startRow;
        slot.contentBottom = 0;
    }
}

void CTableItem::AddRow() {
    // At the limit column is not reset, so further cells carry on to the right in the last row.
    if (row + 1 >= kMaxTableRows) return;  // rows past the limit share the last one
    row++;
    column = 0;
    std::vector<CCellSlot>& slots = EnsureRow(row);
    // The cells of earlier rows that reach this one take their slots, in the order they were placed;
    // the spans that end here are done.
    size_t kept = 0;
    for (size_t i = 0; i < pendingSpans.size(); i++) {
        // A copy, because the list is compacted in place while it is read; kept never passes i, so
        // no unread span is overwritten. Example: a cell placed in row 1 with rowSpan 3 has endRow
        // 4. Row 2 holds it and keeps it, row 3 holds it and drops it.
        const CPendingSpan span = pendingSpans[i];
        if (span.startRow < row && row < span.endRow) HoldSlots(slots, span, row);
        if (span.endRow > row + 1) pendingSpans[kept++] = span;
    }
    pendingSpans.resize(kept);
}

// The first column at or after c whose slot is not held by a cell from an earlier row.
int32_t CTableItem::SkipHeldColumns(int32_t r, int32_t c) {
    std::vector<CCellSlot>* slots = GridRow(r);
    if (slots == nullptr) return c;
    // The walk stops at a slot with rowOffset 0, so NextCell lands on a cell that starts in this
    // row instead of passing over it.
    while (c < static_cast<int32_t>(slots->size()) && (*slots)[static_cast<size_t>(c)].cell != nullptr &&
           (*slots)[static_cast<size_t>(c)].rowOffset > 0)
        c++;
    return c;
}

void CTableItem::PlaceCell(CTableCellItem* cell) {
    cell->contents.clear();
    // RowBottom stretches height to the row, so the height is put back first; otherwise an earlier
    // layout would feed into the next one.
    cell->height = cell->heightCopy;
    if (row < 0) AddRow();
    column = SkipHeldColumns(row, column);
    cellColumn = column;
    CPendingSpan span;
    span.cell = cell;
    span.startRow = row;
    span.endRow = std::min(row + cell->rowSpan, kMaxTableRows);
    span.firstColumn = cellColumn;
    // At the column limit the span becomes empty: HoldSlots writes nothing and column stays at
    // cellColumn.
    span.endColumn = std::min(cellColumn + cell->colSpan, kMaxTableColumns);
    span.givenWidth = cell->width;
    span.widthMode = cell->widthMode;
    HoldSlots(EnsureRow(row), span, row);
    if (span.endRow > row + 1) pendingSpans.push_back(span);  // its later rows take it when added
    int32_t lastColumn = span.endColumn;
    column = std::max(lastColumn, cellColumn);
}

int32_t CTableItem::CellSpan(const CCellSlot& slot) const {
    return slot.cell == nullptr ? 1 : slot.cell->colSpan;
}

// Repeats the stepping of PlaceCell without changing the grid. Example: with column 0 held from
// above and a cell of colSpan 2 at column 1, cellColumn becomes 1 and column 3.
void CTableItem::NextCell() {
    column = SkipHeldColumns(row, column);
    cellColumn = column;
    std::vector<CCellSlot>* slots = GridRow(row);
    int32_t span = 1;
    if (slots != nullptr && column < static_cast<int32_t>(slots->size()))
        span = CellSpan((*slots)[static_cast<size_t>(column)]);
    column = std::min(cellColumn + span, kMaxTableColumns);
    if (column < cellColumn) column = cellColumn;
}

void CTableItem::SetCellWidths(int32_t min, int32_t max) {
    std::vector<CCellSlot>* slots = GridRow(row);
    if (slots == nullptr) return;
    for (int32_t c = cellColumn; c < column && c < static_cast<int32_t>(slots->size()); c++) {
        CCellSlot& slot = (*slots)[static_cast<size_t>(c)];
        if (slot.widthMode == 7 || slot.cell == nullptr) continue;
        // A wide cell shares its widths evenly, rounded down: 100 over a colSpan of 3 gives 33 to
        // each slot. colSpan is a divisor here and must not be 0.
        slot.minWidth = min / slot.cell->colSpan;
        slot.maxWidth = max / slot.cell->colSpan;
    }
}

int32_t CTableItem::CellWidth() {
    // No column widths have been worked out. The error is reported once until Reset, and the cell
    // gets width 0.
    if (columnWidths.empty()) {
        if (!badReported) {
            badReported = 1;
            ReportError("Bad HTML table");
        }
        return 0;
    }
    // Summed in 64 bits so that many wide columns cannot overflow before the clamp.
    int64_t sum = 0;
    int32_t end = std::min(column, static_cast<int32_t>(columnWidths.size()));
    for (int32_t c = cellColumn; c < end; c++) sum += columnWidths[static_cast<size_t>(c)];
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX / 4));
}

void CTableItem::SetCellBottom(int32_t bottom) {
    std::vector<CCellSlot>* slots = GridRow(row);
    if (slots == nullptr || cellColumn >= static_cast<int32_t>(slots->size())) return;
    CTableCellItem* cell = (*slots)[static_cast<size_t>(cellColumn)].cell;
    int32_t span = cell == nullptr ? 1 : cell->rowSpan;
    // The bottom goes into the later rows of the cell too, because RowBottom reads it from the row
    // where the cell ends. Rows past the last one are left out.
    for (int32_t r = row; r < row + span && r < rowCount; r++) {
        std::vector<CCellSlot>& s = rows[static_cast<size_t>(r)];
        for (int32_t c = cellColumn; c < column && c < static_cast<int32_t>(s.size()); c++)
            s[static_cast<size_t>(c)].contentBottom = bottom;
    }
}

namespace {

void MoveContents(CTableCellItem* cell, int32_t dy) {
    if (dy == 0) return;
    for (CLayoutItem* item : cell->contents) item->y += dy;
}

}  // namespace

int32_t CTableItem::RowBottom() {
    int32_t bottom = rowTop;
    std::vector<CCellSlot>* slots = GridRow(row);
    if (slots == nullptr) return bottom;
    size_t n = slots->size();
    // A cell counts in the row where its span ends: with rowSpan 3 that is the slot with rowOffset
    // 2. The look at the left neighbour keeps a wide cell from being handled twice.
    auto ends = [&](size_t c) {
        const CCellSlot& s = (*slots)[c];
        if (s.cell == nullptr || s.rowOffset + 1 != s.cell->rowSpan) return false;
        return c == 0 || (*slots)[c - 1].cell != s.cell;  // each cell once
    };
    // The bottom must be final before cells are stretched to it, hence two passes. With heightMode
    // 1 the cell's own height acts as a minimum.
    for (size_t c = 0; c < n; c++) {
        if (!ends(c)) continue;
        const CCellSlot& s = (*slots)[c];
        bottom = std::max(bottom, s.contentBottom);
        if (s.cell->heightMode == 1) bottom = std::max(bottom, s.cell->y + s.cell->height);
    }
    for (size_t c = 0; c < n; c++) {
        if (!ends(c)) continue;
        const CCellSlot& s = (*slots)[c];
        CTableCellItem* cell = s.cell;
        cell->height = bottom - cell->y;
        // The space left under the contents. Example: y 100, contentBottom 130 and bottom 150 give
        // height 50 and free 20; middle alignment moves the contents by 10, bottom alignment by
        // 20.
        int32_t free = cell->height - (s.contentBottom - cell->y);
        if (cell->vAlign == kAlignMiddle)
            MoveContents(cell, free / 2);
        else if (cell->vAlign == kAlignBottom)
            MoveContents(cell, free);
        // Rules are set after the move because they fill the cell whatever its alignment, one
        // pixel short at the top and bottom.
        for (CLayoutItem* item : cell->contents) {
            if (item->GetKind() != kItemVerticalRule) continue;
            item->height = cell->height - 2;
            item->y = cell->y + 1;
        }
    }
    return bottom;
}

// With fixed set, the table fills the available width and grows past it if the minimum widths need
// more. Without it, the table may end up narrower, as wide as its contents ask.
void CTableItem::ComputeColumnWidths(int32_t available, bool fixed) {
    int32_t columns = 0;
    for (int32_t r = 0; r < rowCount; r++) columns = std::max(columns, static_cast<int32_t>(rows[static_cast<size_t>(r)].size()));
    // Rows that spans still hold past the last row count as rows of their own, built one at a time.
    int32_t spannedEnd = rowCount;
    for (const CPendingSpan& span : pendingSpans) {
        spannedEnd = std::max(spannedEnd, span.endRow);
        columns = std::max(columns, span.endColumn);
    }
    std::vector<int64_t> fixedW(static_cast<size_t>(columns), 0), minW(static_cast<size_t>(columns), 0),
        maxW(static_cast<size_t>(columns), 0);
    std::vector<uint8_t> isFixed(static_cast<size_t>(columns), 0);
    std::vector<CCellSlot> spanned;
    for (int32_t r = 0; r < spannedEnd; r++) {
        if (r >= rowCount) {
            spanned.clear();
            for (const CPendingSpan& span : pendingSpans)
                if (span.startRow < r && r < span.endRow) HoldSlots(spanned, span, r);
        }
        const std::vector<CCellSlot>& slots = r < rowCount ? rows[static_cast<size_t>(r)] : spanned;
        for (size_t j = 0; j < slots.size(); j++) {
            const CCellSlot& s = slots[j];
            if (s.cell == nullptr) continue;
            if (s.widthMode == 1) isFixed[j] = 1;
            if (s.widthMode == 3) {
                fixedW[j] = std::max<int64_t>(fixedW[j], s.maxWidth);
                isFixed[j] = 1;
            }
            // A percentage counts only in a table of fixed width: 25 of 400 makes 100. It replaces
            // what earlier rows gave the column, and the maximum below then lifts it to the given
            // and minimum widths.
            if (s.widthMode == 2 && fixed) {
                fixedW[j] = int64_t{s.cell->widthPercent} * available / 100;
                isFixed[j] = 1;
            }
            minW[j] = std::max<int64_t>(minW[j], s.minWidth);
            maxW[j] = std::max<int64_t>(maxW[j], s.maxWidth);
            fixedW[j] = std::max({fixedW[j], int64_t{s.givenWidth}, minW[j]});
        }
    }
    columnWidths.assign(static_cast<size_t>(columns), 0);
    int64_t avail = available;
    auto store = [&](size_t j, int64_t w) { columnWidths[j] = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN / 4, INT32_MAX / 4)); };
    if (!fixed) {
        int64_t sumMin = 0, sumMax = 0;
        for (size_t j = 0; j < fixedW.size(); j++) {
            sumMin += isFixed[j] ? fixedW[j] : minW[j];
            sumMax += isFixed[j] ? fixedW[j] : maxW[j];
        }
        // Everything fits at its widest, so the table shrinks to that sum.
        if (sumMax < avail) {
            for (size_t j = 0; j < fixedW.size(); j++) store(j, isFixed[j] ? fixedW[j] : maxW[j]);
            avail = sumMax;
        } else if (avail - sumMin < 1 || sumMax - sumMin < 1) {
            for (size_t j = 0; j < fixedW.size(); j++) store(j, isFixed[j] ? fixedW[j] : minW[j]);
        } else {
            // The space above the minimum is shared by how much each column could still grow.
            // Example: columns of 50 to 150 and 50 to 350 with 300 available have 200 to share out
            // of 400, and become 100 and 200. The branch before keeps the divisor above 0.
            for (size_t j = 0; j < fixedW.size(); j++)
                store(j, isFixed[j] ? fixedW[j] : minW[j] + (maxW[j] - minW[j]) * (avail - sumMin) / (sumMax - sumMin));
        }
        minWidth = static_cast<int32_t>(std::min<int64_t>(sumMin + 2 * cellSpacing, INT32_MAX / 4));
        maxWidth = static_cast<int32_t>(std::min<int64_t>(sumMax + 2 * cellSpacing, INT32_MAX / 4));
    } else {
        int64_t n = 0, flexMin = 0, flexMax = 0, fixedSum = 0;
        for (size_t j = 0; j < fixedW.size(); j++) {
            if (isFixed[j]) {
                fixedSum += fixedW[j];
            } else {
                n++;
                flexMin += minW[j];
                flexMax += maxW[j];
            }
        }
        // Flexible columns share the remainder equally. Example: fixedSum 100 and two columns of
        // 50 to 100. With 400 available both get 100 + 50, with 250 both get 50 + 25, and with 150
        // they stay at 50. n is not 0 where it divides, since the column at hand was counted.
        for (size_t j = 0; j < fixedW.size(); j++) {
            if (isFixed[j]) {
                store(j, fixedW[j]);
            } else if (avail < flexMax + fixedSum && avail < flexMin + fixedSum) {
                store(j, minW[j]);
            } else if (avail < flexMax + fixedSum) {
                store(j, minW[j] + (avail - fixedSum - flexMin) / n);
            } else {
                store(j, maxW[j] + (avail - fixedSum - flexMax) / n);
            }
        }
        // Even the minimum widths do not fit, so the table becomes wider than it was offered: 200
        // instead of 150 in the example above.
        if (avail < flexMax + fixedSum && avail < flexMin + fixedSum) avail = flexMin + fixedSum;
        minWidth = maxWidth = static_cast<int32_t>(std::min<int64_t>(avail, INT32_MAX / 4));
    }
    width = static_cast<int32_t>(std::min<int64_t>(avail + 2 * cellSpacing, INT32_MAX / 4));
}
