// Page drawing, the items: text runs, pictures, rules, bullets, group boxes, tab strips, rectangles,
// progress bars, tree connectors, check boxes and radio buttons, and the embedded inputs.

#include <algorithm>
#include <cstring>
#include <vector>

#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_control_pictures.h"
#include "page/page_draw.h"
#include "page/page_draw_internal.h"
#include "page/page_draw_support.h"
#include "page/slider_items.h"
#include "page/vector_frames.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace page_draw {

namespace {

// Paints the contents of a page in item order. DrawItems carries the font in force from item to
// item, leaves out kinds the flags do not ask for and items outside the clip, and hands the rest
// to DrawItem, which picks a painter by kind. For tab controls, LayOutTabs places the tabs for
// both the frame and the caption pass, and the two skip functions steer the item loop so that just
// the current page is painted. Bound inputs evaluate their expressions while being drawn, and
// embedded inputs are brought up to date as pages of their own and then copied in.
bool IsMultibyteCharset(int32_t charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

// Text of a caption: UTF-8 as wide text under a multibyte page character set, else 8-bit text.
void DrawCaption(CHTML* page, CDeviceContext* dc, int32_t x, int32_t y, const char* text) {
    if (text == nullptr || text[0] == 0) return;
    int32_t n = static_cast<int32_t>(std::strlen(text));
    if (IsMultibyteCharset(page->baseFont.charset)) {
        // One unit per byte is enough room, since no character takes more UTF-16 units than it has
        // bytes. The returned count sets the length drawn, so no end mark is needed.
        std::vector<char16_t> units(static_cast<size_t>(n) + 1);
        int32_t count = CharsetTextToUnits(134, text, n, units.data(), n + 1);
        dc->TextOutWide(x, y, units.data(), count);
    } else {
        dc->TextOutAnsi(x, y, text, n);
    }
}

// One placed tab: its index among the captions, its left and upper position in page coordinates,
// and its width with the padding on both sides.
struct TabBox {
    int32_t tab, x, y, w;
};

// The tabs in drawing order: rows without the current tab first, its row last.
std::vector<TabBox> LayOutTabs(CHTML* page, CTabControlItem* c) {
    int32_t count = c->captions.Count();
    // Sets c->currentTab before the order is worked out. Both drawing functions rely on this call
    // and read the field afterwards.
    ComputeCurrentTab(page, c);
    // A tab without an entry in tabRowOf counts as row 0, so the arrays may be shorter than the
    // list of captions.
    auto rowOf = [&](int32_t k) { return k < static_cast<int32_t>(c->tabRowOf.size()) ? c->tabRowOf[static_cast<size_t>(k)] : 0; };
    int32_t currentRow = c->currentTab >= 0 ? rowOf(c->currentTab) : 0;
    std::vector<int32_t> order;
    int32_t rows = 0;
    for (int32_t k = 0; k < count; k++) rows = std::max(rows, rowOf(k) + 1);
    // The row of the current tab moves to the end and so lands next to the page body. With rows 0,
    // 0, 1, 1 and tab 1 current, the order is 2, 3, 0, 1.
    for (int32_t r = 0; r < rows; r++)
        if (r != currentRow)
            for (int32_t k = 0; k < count; k++)
                if (rowOf(k) == r) order.push_back(k);
    for (int32_t k = 0; k < count; k++)
        if (rowOf(k) == currentRow) order.push_back(k);
    std::vector<TabBox> boxes;
    int32_t x = c->x + 3, y = c->y;
    for (size_t i = 0; i < order.size(); i++) {
        int32_t k = order[i];
        int32_t width = k < static_cast<int32_t>(c->tabWidths.size()) ? c->tabWidths[static_cast<size_t>(k)] : 0;
        // The padding tabLeft is added on both sides: a text width of 40 with tabLeft 6 gives 52,
        // and the next tab starts 53 further on, leaving a gap of one pixel.
        int32_t w = width + 2 * c->tabLeft;
        boxes.push_back({k, x, y, w});
        x += w + 1;
        // A change of row number between neighbours in the order starts a new line. Lines overlap
        // by two pixels: with tabHeight 20 the second begins 18 below the first.
        if (i + 1 < order.size() && rowOf(order[i + 1]) != rowOf(k)) {
            x = c->x + 3;
            y += c->tabHeight - 2;
        }
    }
    return boxes;
}

}  // namespace

void ComputeCurrentTab(CHTML* page, CTabControlItem* c) {
    int32_t count = c->captions.Count();
    // The default is set first, so an undefined value or one that matches no caption leaves tab 0
    // current.
    c->currentTab = count > 0 ? 0 : -1;
    if (count == 0 || c->name.length == 0) return;
    CUnit* value = EvaluateQuiet(page, c->name.data, c->object != nullptr ? c->object : page->boundObject);
    if (IsUndefinedValue(value)) return;
    const char* text = value->AsText(nullptr);
    // The comparison is exact, and with equal captions the first one wins.
    for (int32_t k = 0; k < count; k++)
        if (std::strcmp(c->captions.GetAt(k) ? c->captions.GetAt(k) : "", text ? text : "") == 0) {
            c->currentTab = k;
            return;
        }
}

size_t SkipTabPage(std::vector<CLayoutItem*>& items, size_t index) {
    int32_t depth = 0;
    size_t i = index + 1;
    for (; i < items.size(); i++) {
        int32_t kind = items[i]->GetKind();
        // Nested tab controls are counted, so that the end item of an inner control is not taken
        // for the end of this one.
        if (kind == kItemTabControl) depth++;
        if (kind == kItemTabControlEnd) {
            if (depth == 0) break;
            depth--;
        }
        items[i]->visible = 0;
    }
    // Without an end item the last index is returned, which makes the caller's loop stop after its
    // next step.
    return i < items.size() ? i : items.size() - 1;
}

// The item index of the current tab page's TABPAGE item after the control at index; the items of the
// pages before it are set not visible.
size_t SkipToCurrentPage(std::vector<CLayoutItem*>& items, size_t index, int32_t currentTab) {
    int32_t depth = 0, page = -1;
    for (size_t i = index + 1; i < items.size(); i++) {
        int32_t kind = items[i]->GetKind();
        if (kind == kItemTabControl) depth++;
        if (kind == kItemTabControlEnd) {
            // The control ended before the wanted page came. Returning the item before the end
            // lets the caller's loop go on with the end item itself.
            if (depth == 0) return i - 1;
            depth--;
        }
        // Pages count at depth 0 only, so those of a nested control do not shift the number. For
        // tab 1, the first TABPAGE makes page 0 and is hidden with its items, and the second is
        // returned.
        if (depth == 0 && kind == kItemTabPage && ++page == currentTab) return i;
        if (page >= 0) items[i]->visible = 0;
    }
    return items.size() - 1;
}

void DrawTabFrames(CHTML* page, const DrawPass& pass, CTabControlItem* c) {
    std::vector<TabBox> boxes = LayOutTabs(page, c);
    const int32_t ox = -pass.scrollX, oy = -pass.scrollY;
    const TabBox* current = nullptr;
    for (const TabBox& t : boxes) {
        if (t.tab == c->currentTab) {
            // Points into boxes, which must not change while the pointer is in use. The current
            // tab is left to DrawTabControlFrame, which draws it together with the body.
            current = &t;
            continue;
        }
        // Tabs other than the current one start two pixels lower, so the current tab stands out
        // above them.
        CRect tab{t.x + ox, t.y + 2 + oy, t.x + t.w + ox, t.y + c->tabHeight + oy};
        if (c->hasBackground) Fill(pass.dc, Shrink(tab, 1), c->backgroundColor);
        // The frame reaches four pixels below the tab. Later rows and the control frame are drawn
        // after it and over that part.
        CRect tall{tab.left, tab.top, tab.right, t.y + c->tabHeight + 4 + oy};
        if (t.tab == c->hotTab) DrawHoverHighlight(page, Shrink(tall, 1), pass.clip);
        DrawRaisedButtonFrame(page, tall, pass.clip);
    }
    uint32_t colour = c->hasBackground ? c->backgroundColor : page->background;
    CRect body{c->x + ox, c->y + c->tabsHeight + oy, c->x + c->width + ox, c->y + c->height + oy};
    // The current tab is drawn wider than its box: with x 10 and w 52 it starts at 8 and is 57
    // wide, two pixels more on the left and three on the right. Without tabs the width is 0.
    double tabX = current != nullptr ? current->x - 2 + ox : body.left;
    double tabWidth = current != nullptr ? current->w + 5 : 0;
    // Measured up from the bottom of the strip and not from the box, which holds because
    // LayOutTabs puts the current row last.
    double tabTop = c->y + c->tabsHeight - c->tabHeight - 1 + oy;
    // Colours are 0x00BBGGRR, so the lowest byte is red and the three parts are passed as red,
    // green, blue.
    DrawTabControlFrame(page, body, pass.clip, tabX, tabTop, tabWidth, colour & 0xFF, (colour >> 8) & 0xFF,
                        (colour >> 16) & 0xFF);
}

void DrawTabCaptions(CHTML* page, const DrawPass& pass, CTabControlItem* c) {
    std::vector<TabBox> boxes = LayOutTabs(page, c);
    const int32_t ox = -pass.scrollX, oy = -pass.scrollY;
    // One rectangle per caption, indexed by tab number and not by drawing order. They are kept in
    // page coordinates, so the scroll offset is not applied to them.
    c->tabRects.assign(static_cast<size_t>(c->captions.Count()), CItemRect{0, 0, 0, 0});
    pass.dc->SetTextColor(c->color);
    const TabBox* current = nullptr;
    for (const TabBox& t : boxes) {
        c->tabRects[static_cast<size_t>(t.tab)] = CItemRect{t.x, t.y + 2, t.x + t.w, t.y + c->tabHeight};
        if (t.tab == c->currentTab) {
            current = &t;
            continue;
        }
        int32_t shift = 0;
        const char* count = c->countTexts.GetAt(t.tab);
        if (count != nullptr && count[0] != 0) {
            // The caption moves as soon as a count expression exists, whatever it yields, so it
            // does not jump when the count changes to or from zero.
            shift = 3;
            CUnit* value = EvaluateQuiet(page, count, c->object != nullptr ? c->object : page->boundObject);
            // The number is cut to an integer first: 0.5 becomes 0 and gives no dot, 1 or -1 gives
            // one.
            if (value != nullptr && static_cast<int32_t>(value->AsNumber(nullptr)) != 0)
                FillCircle(pass.dc, t.x + c->tabLeft - 3 + ox, t.y + (c->tabHeight - 2) / 2 + 3 + oy, 2, 0xFFFFFF);
        }
        DrawCaption(page, pass.dc, t.x + c->tabLeft + shift + ox, t.y + c->tabGap + oy, c->captions.GetAt(t.tab));
    }
    // The current caption is drawn last and two pixels further left, in line with its wider tab.
    // It gets no dot.
    if (current != nullptr)
        DrawCaption(page, pass.dc, current->x + c->tabLeft - 2 + ox, current->y + c->tabGap + oy,
                    c->captions.GetAt(current->tab));
}

namespace {

void DrawTextRun(CHTML* page, const DrawPass& pass, CCharItem* run, CFontItem* font) {
    (void)page;
    CRect r = CanvasRect(pass, run);
    pass.dc->SetTextColor(run->color);
    // A run marked wide but without wide text falls back to its 8-bit text.
    if (run->wide && run->wideText.length > 0) pass.dc->TextOutWide(r.left, r.top, run->wideText.data, run->wideText.length);
    else pass.dc->TextOutAnsi(r.left, r.top, run->text.data, run->text.length);
    // The underline is a one-pixel strip in the colour of the font, not of the run, so a hovered
    // run in the link colour keeps an underline in the font's own colour.
    if (font != nullptr && font->underline)
        Fill(pass.dc, CRect{r.left, r.bottom - 1, r.right, r.bottom}, font->color);
}

void DrawRule(const DrawPass& pass, CLayoutItem* item, bool vertical) {
    CRect r = CanvasRect(pass, item);
    // The thickness of a rule is its width when vertical, else its height. One pixel leaves no
    // room for a ring and gives a flat line.
    if ((vertical ? item->width : item->height) == 1) {
        Fill(pass.dc, r, 0x909090);
    } else {
        SunkenRing(pass.dc, r);
        Fill(pass.dc, Shrink(r, 1), 0xD0D0D0);
    }
}

void DrawBullet(CHTML* page, const DrawPass& pass, CPictureItem* bullet) {
    if (bullet->picture != nullptr) {
        // Nothing else draws the picture of a page item, so it is drawn here at the bullet's place.
        DrawPicture(page, bullet->picture, bullet->x, bullet->y, pass.clip);
        return;
    }
    CRect r = CanvasRect(pass, bullet);
    // The dot is placed and sized from the item: with width 18 its centre is 6 from the left and
    // its size argument is 4. Integer division makes that argument 0 below width 5.
    FillCircle(pass.dc, r.left + (r.right - r.left) / 3, r.top + (r.bottom - r.top) / 2, (2 * bullet->width) / 9,
               bullet->color);
}

void DrawGroupBox(CHTML* page, const DrawPass& pass, CGroupBoxItem* g, uint32_t textColor) {
    CRect r = CanvasRect(pass, g);
    // The frame starts at half the caption height, so its upper line runs behind the middle of the
    // caption: 8 pixels down for a caption of 16.
    CRect box{r.left, r.top + g->captionHeight / 2, r.right, r.bottom};
    SunkenRing(pass.dc, box);
    RaisedRing(pass.dc, Shrink(box, 1));
    if (g->caption.length == 0) return;
    // The corner lies above the frame, so its pixel shows what is behind the box. That colour then
    // blanks the line behind the caption, two pixels wider on each side.
    uint32_t under = pass.dc->GetPixel(r.left, r.top);
    if (under != kNoColor)
        Fill(pass.dc, CRect{r.left + g->inset - 2, r.top, r.left + g->inset + g->captionWidth + 2, r.top + g->captionHeight},
             under);
    pass.dc->SetTextColor(textColor);
    DrawCaption(page, pass.dc, r.left + g->inset, r.top, g->caption.data);
}

void DrawRectangleItem(const DrawPass& pass, CRectangleItem* item) {
    CRect r = CanvasRect(pass, item);
    uint32_t colour = item->color;
    // A bound colour object takes the place of the item's own colour. Its parts are packed with
    // red lowest: red 0xFF, green 0x80 and blue 0 give 0x0080FF.
    if (item->object != nullptr && item->object->IsColor()) {
        auto* c = static_cast<CColorValue*>(item->object);
        colour = c->red | c->green << 8 | static_cast<uint32_t>(c->blue) << 16;
    }
    Fill(pass.dc, r, colour);
    if (item->hasFrame) Frame(pass.dc, r, item->frameColor);
}

void DrawTree(const DrawPass& pass, CLayoutItem* item) {
    CRect r = CanvasRect(pass, item);
    int32_t kind = item->GetKind();
    int32_t cx = r.left + item->width / 2, cy = r.top + item->height / 2;
    // Kind 32 runs the line through and branches right, 33 stops at the branch, and 34 only runs
    // through. Kinds 35 and 36 have a box but no lines.
    if (kind == 32) {
        DottedVertical(pass.dc, cx, r.top, r.bottom, 0);
        DottedHorizontal(pass.dc, cx, r.right, cy, 0);
    } else if (kind == 33) {
        DottedVertical(pass.dc, cx, r.top, cy, 0);
        DottedHorizontal(pass.dc, cx, r.right, cy, 0);
    } else if (kind == 34) {
        DottedVertical(pass.dc, cx, r.top, r.bottom, 0);
    } else if (kind >= 35) {
        // The lines leave a gap for the box that DrawTreeBox adds: they stop 6 above the centre
        // and go on 7 below or to the right of it. Kinds 37 and 38 also continue downwards.
        if (kind >= 37) {
            DottedVertical(pass.dc, cx, r.top + 1, cy - 6, 0);
            DottedHorizontal(pass.dc, cx + 7, r.right, cy, 0);
        }
        if (kind == 37 || kind == 38) DottedVertical(pass.dc, cx, cy + 7, r.bottom, 0);
    }
}

void DrawTreeBox(CHTML* page, const DrawPass& pass, CLayoutItem* item) {
    int32_t kind = item->GetKind();
    if (kind < 35) return;
    bool plus = kind == 35 || kind == 37 || kind == 39;
    // Worked out in page coordinates, unlike the canvas pixels in DrawTree, because DrawPicture is
    // given the page position.
    int32_t cx = item->x + item->width / 2, cy = item->y + item->height / 2;
    DrawPicture(page, ControlPicture(plus ? 121 : 120), cx - 6, cy - 6, pass.clip);
}

// Radio buttons and check boxes bound to values.
void DrawCheckItem(CHTML* page, const DrawPass& pass, CInputItem* input) {
    bool radio = input->GetKind() == kItemRadio;
    const char* name = input->GetAttribute("name");
    const char* value = input->GetAttribute("value");
    bool on = false;
    if (name != nullptr) {
        CUnit* v = EvaluateQuiet(page, name, input->object != nullptr ? input->object : page->boundObject);
        // A named value that is undefined draws no picture at all, rather than an unchecked one.
        if (IsUndefinedValue(v)) return;
        if (radio) {
            const char* text = v->AsText(nullptr);
            on = std::strcmp(text != nullptr ? text : "", value != nullptr ? value : "") == 0;
        } else {
            on = v->AsBoolean(nullptr);
        }
    } else if (radio) {
        if (value == nullptr) return;
        CUnit* v = EvaluateQuiet(page, value, input->object != nullptr ? input->object : page->boundObject);
        on = v != nullptr && v->AsBoolean(nullptr);
    }
    // Each look has a pair of ids, and the pressed one follows the plain one. A checked check box
    // is 103 and becomes 104 while pressed.
    int32_t id = radio ? (on ? 118 : 116) : (on ? 103 : 101);
    if (input->pressed) id += 1;
    DrawPicture(page, ControlPicture(id), input->x, input->y + 3, pass.clip);
}

// A page sized to the item and brought up to date: parsed and laid out when needed, then drawn.
void UpdateEmbeddedPage(CHTML* editor, CLayoutItem* item) {
    CBitmapData* data = editor->GetBitmapData();
    if (data == nullptr || item->width <= 0 || item->height <= 0) return;
    // The canvas is made anew when it is missing or its size differs from the item's. If that
    // fails the update ends here, with the old canvas already freed.
    if (data->memoryDc == nullptr || data->width != item->width || data->height != item->height) {
        data->Free();
        if (!data->SetSize(item->width, item->height, kPixelBgr) || !data->CreateDibSection()) return;
        // The state is lowered to 1 at most, so the page is laid out again for the new size. A
        // page still at 0 stays there and is parsed first.
        editor->parseState = editor->parseState > 1 ? 1 : editor->parseState;
    }
    const PageDrawHooks& hooks = GetPageDrawHooks();
    if (hooks.updatePage != nullptr) {
        hooks.updatePage(editor);
        return;
    }
    if (editor->parseState == 0) editor->Parse();
    if (editor->parseState <= 1) editor->Layout(item->width, false);
    // No invalidation is asked for, since DrawEmbedded copies the result into the outer page,
    // whose own draw sees to that.
    RedrawPage(editor, kPageDrawNoInvalidate);
}

void DrawEmbedded(CHTML* page, const DrawPass& pass, CLayoutItem* item, CHTML* editor) {
    if (editor == nullptr) return;
    editor->Show(0);
    editor->SetPosition(item->x, item->y);
    UpdateEmbeddedPage(editor, item);
    CRect area = CanvasRect(pass, item);
    CRect clipped = area;
    // The copied area is limited to clip and canvas, and the source starts at the same offset. An
    // input at x -20 is copied from its column 20 to canvas column 0.
    CRect bounds = pass.clip;
    if (bounds.Intersect(CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()}) && clipped.Intersect(bounds) &&
        clipped.left < clipped.right && clipped.top < clipped.bottom && editor->HasPixels())
        CBitmap::CopyRows(editor, page, clipped.left - area.left, clipped.top - area.top, clipped.left, clipped.top,
                          clipped.right - clipped.left, clipped.bottom - clipped.top, false, 255);
    // DrawPage invalidates after full draws only, so in an inputs-only draw the input has to
    // report its own area.
    if ((pass.flags & kPageDrawInputsOnly) && !(pass.flags & kPageDrawNoInvalidate)) page->InvalidateCanvasRect(area, 0);
}

void RefreshTextInput(CHTML* page, CTextInputItem* input) {
    const char* name = input->GetAttribute("name");
    CHTML* editor = input->editor;
    if (name == nullptr || editor == nullptr) return;
    CUnit* v = EvaluateQuiet(page, name, input->object != nullptr ? input->object : page->boundObject);
    // A null result shows as empty text, so an input whose binding gives nothing is cleared.
    const char* text = v != nullptr ? v->AsText(nullptr) : "";
    if (text == nullptr) text = "";
    // Equal text ends the update here, so a redraw does not reset an editor whose content has not
    // changed.
    if (editor->sourceText == text) return;
    const PageDrawHooks& hooks = GetPageDrawHooks();
    // The order is reset, password mark, text: the text set last then meets an editor already in
    // its final mode.
    if (hooks.resetEditor != nullptr) hooks.resetEditor(editor);
    if (input->GetKind() == kItemPassword) editor->isPassword = true;
    editor->SetText(text);
}

bool Wanted(uint32_t flags, int32_t kind) {
    if (flags & kPageDrawProgressOnly) return kind == kItemProgress;
    // Tab controls and tab pages must be let through with the inputs. Without them DrawItems would
    // not skip hidden pages and would draw inputs lying on them.
    if (flags & kPageDrawInputsOnly)
        return kind == kItemTabControl || kind == kItemTabPage || kind == kItemTextInput || kind == kItemRuler ||
               kind == kItemFrames;
    return true;
}

// One item of step 9 other than a font change.
void DrawItem(CHTML* page, const DrawPass& pass, CLayoutItem* item, CFontItem* font) {
    int32_t kind = item->GetKind();
    switch (kind) {
        case kItemChar: DrawTextRun(page, pass, static_cast<CCharItem*>(item), font); break;
        case kItemImage: {
            auto* image = static_cast<CImageItem*>(item);
            CBitmap* bitmap = AsBitmap(image->picture);
            // The picture is loaded at the first draw that needs it and kept on the item, so later
            // draws find it there. If it cannot be loaded as a bitmap, nothing is drawn.
            if (bitmap == nullptr && image->imageName.length > 0) {
                image->SetPicture(LoadCachedPageUnit(page, image->imageName.data));
                bitmap = AsBitmap(image->picture);
            }
            if (bitmap == nullptr) return;
            // The spacing comes off both sides: width 100 with hSpace 5 leaves a picture 90 wide,
            // starting 5 further right.
            bitmap->SetBounds(image->x + image->hSpace, image->y + image->vSpace, image->width - 2 * image->hSpace,
                              image->height - 2 * image->vSpace);
            bitmap->Show(0);
            bitmap->ApplySettings();
            bitmap->DrawIntoCanvas(page, &pass.clip, pass.scrollX, pass.scrollY, 0);
            break;
        }
        case kItemRule: DrawRule(pass, item, false); break;
        case kItemVerticalRule: DrawRule(pass, item, true); break;
        case kItemPicture: DrawBullet(page, pass, static_cast<CPictureItem*>(item)); break;
        case kItemGroupBox: DrawGroupBox(page, pass, static_cast<CGroupBoxItem*>(item), font ? font->color : 0); break;
        case kItemTabControl: DrawTabCaptions(page, pass, static_cast<CTabControlItem*>(item)); break;
        case kItemRectangle: DrawRectangleItem(pass, static_cast<CRectangleItem*>(item)); break;
        case kItemFontEntry: {
            auto* entry = static_cast<CFontEntry*>(item);
            CRect r = CanvasRect(pass, item);
            // The preview is read row by row as width times height colours. A shorter one is not
            // drawn, as the loops would read past its end.
            if (entry->preview.size() < static_cast<size_t>(entry->width) * entry->height) break;
            for (int32_t y = 0; y < entry->height; y++)
                for (int32_t x = 0; x < entry->width; x++)
                    pass.dc->SetPixel(r.left + x, r.top + y, entry->preview[static_cast<size_t>(y) * entry->width + x]);
            break;
        }
        case kItemSliderPicture: DrawPicture(page, ControlPicture(141), item->x, item->y, pass.clip); break;
        case kItemProgress: {
            auto* progress = static_cast<CProgressItem*>(item);
            // DrawProgress gets no page argument, so the item must know its page before the call.
            progress->page = page;
            DrawProgress(progress, pass.dc, CanvasRect(pass, item));
            break;
        }
        case kItemRadio: case kItemCheckBox: DrawCheckItem(page, pass, static_cast<CInputItem*>(item)); break;
        case kItemSlider:
            DrawSlider(static_cast<CSliderItem*>(item), pass.dc, -pass.scrollX, -pass.scrollY);
            if ((pass.flags & kPageDrawInputsOnly) && !(pass.flags & kPageDrawNoInvalidate))
                page->InvalidateCanvasRect(CanvasRect(pass, item), 0);
            break;
        case kItemColorInput:
            PaintColorInput(static_cast<CColorInputItem*>(item), pass.dc, -pass.scrollX, -pass.scrollY);
            if ((pass.flags & kPageDrawInputsOnly) && !(pass.flags & kPageDrawNoInvalidate))
                page->InvalidateCanvasRect(CanvasRect(pass, item), 0);
            break;
        case kItemRuler: case kItemFrames: {
            item->Prepare();
            item->PaintControl();
            auto* input = static_cast<CInputItem*>(item);
            CBitmap* bitmap = TimelineControlBitmap(input);
            if (bitmap != nullptr) {
                // The control has painted into a bitmap of its own; just the part inside the clip
                // is copied, from the matching offset.
                CRect area = CanvasRect(pass, item);
                CRect clipped = area;
                if (clipped.Intersect(pass.clip) && clipped.left < clipped.right && clipped.top < clipped.bottom)
                    CBitmap::CopyRows(bitmap, page, clipped.left - area.left, clipped.top - area.top, clipped.left,
                                      clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top, false, 255);
            }
            break;
        }
        default:
            if (kind >= kItemTreeFirst && kind <= kItemTreeLast) {
                DrawTree(pass, item);
                DrawTreeBox(page, pass, item);
            } else if (kind == kItemPageInput || kind == kItemReserved ||
                       (kind >= kItemTextInput && kind <= kItemPassword) || kind == kItemTime ||
                       kind == kItemDropdown) {
                auto* input = static_cast<CInputItem*>(item);
                // Tested before the editor field is used. An input without an editor draws
                // nothing.
                if (!input->HasEditor()) return;
                auto* text = static_cast<CTextInputItem*>(item);
                if ((kind >= kItemTextInput && kind <= kItemPassword) || kind == kItemDropdown) {
                    if (pass.flags & kPageDrawSkipTextInputs) return;
                    if (kind != kItemDropdown) RefreshTextInput(page, text);
                }
                if (kind == kItemDropdown) {
                    auto* dropdown = static_cast<CDropdownItem*>(item);
                    // The value is refreshed before the page is built from it, and both come
                    // before text->editor is read for drawing.
                    dropdown->RefreshValue();
                    dropdown->BuildPage();
                }
                if (kind == kItemTime) {
                    const char* name = input->GetAttribute("name");
                    if (name != nullptr) {
                        CUnit* v = EvaluateQuiet(page, name, input->object);
                        // A null result keeps the seconds already set, and the page is built
                        // either way.
                        if (v != nullptr) static_cast<CTimeInputItem*>(item)->SetSeconds(v->AsNumber(nullptr));
                    }
                    static_cast<CTimeInputItem*>(item)->BuildPage();
                }
                DrawEmbedded(page, pass, item, text->editor);
            }
            break;
    }
}

}  // namespace

void DrawItems(CHTML* page, const DrawPass& pass) {
    std::vector<CLayoutItem*>& items = page->items;
    // Null until the first font item; text before it gets no underline, and a group box caption is
    // drawn in black.
    CFontItem* font = nullptr;
    for (size_t i = 0; i < items.size(); i++) {
        CLayoutItem* item = items[i];
        int32_t kind = item->GetKind();
        // Font items are handled ahead of Wanted, so partial draws also have the right font
        // selected when they reach an item they draw.
        if (kind == kItemFont) {
            font = static_cast<CFontItem*>(item);
            if (font->useColors) page->SelectItemFont(pass.dc, font);
            continue;
        }
        if (!Wanted(pass.flags, kind)) continue;
        if (kind == kItemTabPage) {
            // Reached after the items of the current page have been drawn. The remaining pages are
            // marked not visible and jumped over.
            i = SkipTabPage(items, i);
            continue;
        }
        bool inside = Inside(pass, item);
        if (inside) {
            DrawItem(page, pass, item, font);
            // Set for items that meet the clip, even when DrawItem returned early. Items outside
            // it keep the mark they had.
            item->visible = 1;
        }
        // Only the current page of a tab control is drawn, whether or not its strip was.
        if (kind == kItemTabControl) {
            auto* control = static_cast<CTabControlItem*>(item);
            // DrawTabCaptions works out the current tab for a strip inside the clip. For one
            // outside it must be done here, or the skip would use an old tab.
            if (!inside) ComputeCurrentTab(page, control);
            if (control->currentTab >= 0) i = SkipToCurrentPage(items, i, control->currentTab);
        }
    }
}

}  // namespace page_draw
