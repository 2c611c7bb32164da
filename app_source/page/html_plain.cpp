// The layout of plain-text pages (one font, real word wrap) and the preferred size of a page.

#include <algorithm>
#include <vector>

#include "core/drawing.h"
#include "page/html.h"
#include "platform/device_context.h"
#include "platform/fonts.h"

// One walk over the items: fonts are measured where they stand, characters when first met (or when a
// run of word characters ahead of them is summed for wrapping; no font item lies inside such a run),
// and each item is placed. A line's centred and right-aligned items move once the line ends; the right
// edge takes every item at its final place.
bool CHTML::MeasureText(bool align) {
    int32_t canvasWidth = LayoutCanvasWidth();
    int32_t right = canvasWidth - rightMargin;
    int32_t x = leftMargin;
    int32_t y = topMargin;
    bool wrap = wordWrap && multiline;
    CDeviceContext dc;
    CFont* courier = PageFont("Courier", 16, kWeightNormal, false, 0);
    CFont* original = dc.SelectFont(courier);
    currentFont = nullptr;
    lineStarts.clear();
    lineStarts.push_back(0);
    auto measure = [&](CCharItem* c) {
        if (c->measured) return;
        int32_t length = c->wide ? c->wideText.length : c->text.length;
        int32_t cx = 0, cy = 0;
        if ((currentFont != nullptr && currentFont->fixedPitch) || isPassword)
            cx = (currentFont != nullptr ? currentFont->oWidth : 8) * length;
        else if (c->wide)
            dc.GetTextExtentWide(c->wideText.data, c->wideText.length, &cx, &cy);
        else
            dc.GetTextExtentAnsi(c->text.data, c->text.length, &cx, &cy);
        c->width = cx;
        c->measured = 1;
    };
    auto movesWithLine = [&](const CLayoutItem* item) {
        return align && (item->hAlign == kAlignCenter || item->hAlign == kAlignRight);
    };
    int32_t lineHeight = 16;
    int32_t stop = 0;
    int32_t lineWidth = 0;
    int32_t rightEdge = leftMargin;
    // The line's items run from lineFirst; lineMoves: one of them is centred or right-aligned.
    size_t lineFirst = 0;
    bool lineMoves = false;
    auto alignLine = [&](size_t end) {
        if (lineMoves) {
            int32_t free = right - leftMargin - lineWidth;
            for (size_t k = lineFirst; k < end; k++) {
                CLayoutItem* item = items[k];
                int32_t kind = item->GetKind();
                if ((kind != kItemChar && kind != kItemTextInput) || !movesWithLine(item)) continue;
                item->x += item->hAlign == kAlignCenter ? free / 2 : free;
                rightEdge = std::max(rightEdge, item->x + item->width);
            }
        }
        lineFirst = end;
        lineMoves = false;
    };
    size_t n = items.size();
    size_t runEnd = 0;
    int32_t runRest = 0;
    for (size_t i = 0; i < n; i++) {
        CLayoutItem* item = items[i];
        item->x = x;
        item->y = y;
        item->line = static_cast<int32_t>(lineStarts.size()) - 1;
        const int32_t kind = item->GetKind();
        bool inLine = false;
        switch (kind) {
        case kItemChar: {
            auto* c = static_cast<CCharItem*>(item);
            measure(c);
            item->height = lineHeight;
            if (wrap && c->IsWordCharacter()) {
                // The width from this character to the end of its run of word characters, with the
                // blank after it: summed once at the run's first character, then shrunk by each one.
                if (i >= runEnd) {
                    runRest = 0;
                    size_t j = i;
                    for (; j < n && items[j]->GetKind() == kItemChar; j++) {
                        auto* next = static_cast<CCharItem*>(items[j]);
                        if (!next->IsWordCharacter()) break;
                        measure(next);
                        runRest += next->width;
                    }
                    if (j < n && items[j]->IsSpace()) {
                        measure(static_cast<CCharItem*>(items[j]));
                        runRest += items[j]->width;
                    }
                    runEnd = j;
                }
                int32_t w = runRest;
                runRest -= item->width;
                if (x + w >= right) {
                    alignLine(i);
                    x = leftMargin;
                    y += lineHeight;
                    lineWidth = 0;
                    lineStarts.push_back(static_cast<int32_t>(i));
                    item->x = x;
                    item->y = y;
                    item->line = static_cast<int32_t>(lineStarts.size()) - 1;
                }
            }
            x += item->width;
            lineWidth += item->width;
            inLine = true;
            break;
        }
        case kItemFont: {
            auto* f = static_cast<CFontItem*>(item);
            currentFont = f;
            MeasureFont(&dc, f, isPassword);
            lineHeight = f->lineHeight;
            stop = f->spaceWidth * tabWidth;
            virtualCharWidth = f->spaceWidth;
            break;
        }
        case kItemNewline:
            alignLine(i);
            item->height = lineHeight;
            x = leftMargin;
            y += lineHeight;
            lineWidth = 0;
            lineStarts.push_back(static_cast<int32_t>(i));
            break;
        case kItemTab: {
            int32_t next = stop > 0 ? leftMargin + ((x - leftMargin) / stop + 1) * stop : x;
            item->width = next - x;
            item->height = lineHeight;
            lineWidth += item->width;
            x = next;
            break;
        }
        case kItemEnd: item->height = lineHeight; break;
        case kItemTextInput:  // a time input's fields stand on the line between its colons
            x += item->width;
            lineWidth += item->width;
            inLine = true;
            break;
        default: break;
        }
        // An item that moves with its line counts for the right edge once it has moved.
        if (inLine && movesWithLine(item)) lineMoves = true;
        else rightEdge = std::max(rightEdge, item->x + item->width);
    }
    alignLine(n);
    y += lineHeight;
    dc.SelectFont(original);
    contentWidth = rightEdge + rightMargin;
    contentHeight = y + bottomMargin;
    scrollLimitX = contentWidth;
    scrollLimitY = contentHeight;
    parseState = 2;
    return true;
}

int32_t CHTML::GetPreferredWidth(int32_t width) {
    if (parseState == 0) Parse();
    if (hasPageWidth) return pageWidth;
    if (width == 0) width = ScreenWidth() - 40;
    Layout(width, false);
    return scrollLimitX + 4 + (hasScrollbars ? ScrollBarWidth() : 0);
}

int32_t CHTML::GetPreferredHeight(int32_t width) {
    if (parseState == 0) Parse();
    if (hasPageHeight) return pageHeight;
    Layout(width, true);
    return scrollLimitY;
}
