// The plain-text pass of editors and text fields, and pages drawn as elements into other canvases.

#include <algorithm>
#include <string>

#include "page/fields/text_field.h"
#include "page/html.h"
#include "page/page_draw.h"
#include "page/page_draw_support.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "values/color_value.h"

using namespace page_draw;

// Draws straight into the page's own canvas and needs its device context; without one it returns
// and parseState stays as it was. The context's font and background mode are put back after the
// items.
void DrawPlainText(CHTML* page, uint32_t flags) {
    CBitmapData* data = page->GetBitmapData();
    if (data == nullptr || data->memoryDc == nullptr) return;
    CDeviceContext* dc = data->memoryDc.get();
    int savedMode = dc->SetBkMode(kBkTransparent);
    CFont* savedFont = dc->SelectFont(PageFont("Courier", 10, kWeightNormal, false, 0));
    page->UpdateScrollbars();
    const int32_t width = page->CanvasWidth(), height = page->CanvasHeight();
    const CRect clip{0, 0, width, height};
    // A field with its background on is filled whatever its border; drawn into another canvas with the
    // background off, the colour is the key colour that is left out.
    auto* field = dynamic_cast<CTextFieldBase*>(page);
    if (BorderType(page) != 0 || (field != nullptr && field->ShowsBackground())) Fill(dc, clip, page->background);
    const int32_t sx = page->GetScrollX(), sy = page->GetScrollY();
    const bool password = page->IsPassword();
    CFontItem* font = nullptr;
    std::string stars;
    for (CLayoutItem* item : page->items) {
        // Font items are handled before the visibility test, because one scrolled out of view
        // still sets the font and colour of the runs after it.
        if (item->GetKind() == kItemFont) {
            font = static_cast<CFontItem*>(item);
            page->SelectItemFont(dc, font);
            dc->SetTextColor(font->color);
            continue;
        }
        // Item positions are page positions, so the scroll offset is taken off: an item at y 120
        // with height 16, scrolled by 100, covers rows 20 to 36.
        CRect r{item->x - sx, item->y - sy, item->x - sx + item->width, item->y - sy + item->height};
        if (r.left > clip.right || r.right < clip.left || r.top > clip.bottom || r.bottom < clip.top) continue;
        item->visible = 1;
        if (item->GetKind() != kItemChar) continue;
        auto* run = static_cast<CCharItem*>(item);
        // In colour mode 0 the colour of the last font item stays in force; other modes give each
        // run its own.
        if (page->colourMode != 0) dc->SetTextColor(run->color);
        if (password) {
            // One star for each unit of the run's text length, drawn in place of the text. A
            // negative length counts as 0.
            stars.assign(static_cast<size_t>(std::max(run->text.length, 0)), '*');
            dc->TextOutAnsi(r.left, r.top, stars.data(), static_cast<int32_t>(stars.size()));
        } else if (run->wide && run->wideText.length > 0) {
            dc->TextOutWide(r.left, r.top, run->wideText.data, run->wideText.length);
        } else {
            dc->TextOutAnsi(r.left, r.top, run->text.data, run->text.length);
        }
        // The underline is a one-pixel strip along the bottom of the run, in the font's colour.
        if (font != nullptr && font->underline) Fill(dc, CRect{r.left, r.bottom - 1, r.right, r.bottom}, font->color);
    }
    dc->SelectFont(savedFont);
    dc->SetBkMode(savedMode);
    // The border follows the text so that runs cut off at the edge do not paint over it.
    DrawTextBoxBorder(page, dc, clip);
    const PageDrawHooks& hooks = GetPageDrawHooks();
    // The canvas was painted over, so the caret is marked as not drawn and the selection is put
    // back. The scroll bars come after both and lie on top.
    if (hooks.clearCaretDrawn != nullptr) hooks.clearCaretDrawn(page);
    if (hooks.redrawSelection != nullptr) hooks.redrawSelection(page);
    page->UpdateScrollbars();
    PaintPageScrollbars(page, dc, clip);
    if (!(flags & kPageDrawNoInvalidate)) page->InvalidateCanvasRect(clip, flags & kPageDrawRenderNow);
    page->parseState = 3;
}

namespace {

// Changed only when it differs: setting a property asks for a redraw.
void SetTransparencyOff(CHTML* page) {
    if (page->GetTransparencyMode() != kTransparencyOff) page->SetTransparencyMode("off");
}

}  // namespace

// Picks a key colour that contrasts with the text, starting from the average of the target's
// pixels along the middle row of the rectangle. Without pixels, or with that row outside the
// target, the average stays 0.
uint32_t ChooseTextBackground(CBitmap* target, const CRect& rect, uint32_t textColor) {
    uint32_t average = 0;
    CBitmapData* data = target != nullptr ? target->GetBitmapData() : nullptr;
    if (data != nullptr && data->HasPixels()) {
        int32_t y = (rect.top + rect.bottom) / 2;
        int32_t left = std::max(rect.left, 0), right = std::min(rect.right, data->width);
        if (y >= 0 && y < data->height && right > left) data->AveragePixels(left, y, right - left, &average);
    }
    auto grey = [](uint32_t c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3; };
    uint32_t g = grey(average), e = grey(textColor);
    // Text and surroundings already differ enough, so the average is used. White text over
    // 0x202020 has greys of 255 and 32 and gives 0x303030; the OR keeps every channel at 16 or
    // more.
    if ((g <= 85 && e >= 170) || (e <= 85 && g >= 170)) return average | 0x101010;
    // Too little contrast: bright text gets near black and dark text gets white. Black text over
    // 0x808080 ends here with white, because 128 is below 170.
    if (e >= 170) return 0x101010;
    if (e <= 85) return 0xFFFFFF;
    return average | 0x101010;
}

namespace {

bool DrawPageOver(CHTML* page, CBitmap* target, const CRect* clip, int32_t scrollX, int32_t scrollY, uint32_t flags) {
    CRect mapped;
    page->LocalRectToGlobal(mapped, CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()}, true, true);
    // The page's rectangle in the target, with the scroll offset taken off; a page outside the
    // clip is not drawn and returns false.
    mapped = CRect{mapped.left - scrollX, mapped.top - scrollY, mapped.right - scrollX, mapped.bottom - scrollY};
    if (clip != nullptr && !CRect(*clip).Intersects(mapped)) return false;
    const PageDrawHooks& hooks = GetPageDrawHooks();
    bool caretShown = hooks.caretInCanvas != nullptr && hooks.caretInCanvas(page);
    CBitmapData* data = page->GetBitmapData();
    // A caret standing in the canvas stops the repainting, and the canvas is copied with the caret
    // in it.
    if (!caretShown && data != nullptr && data->HasPixels()) {
        bool background = PageHasBackground(page);
        if (flags == kDrawIntoBitmapData) {
            SetTransparencyOff(page);
            // The old pixels are wiped to 255 first, so nothing of an earlier drawing shows where
            // the page paints nothing.
            std::fill(data->pixels, data->pixels + data->byteSize, static_cast<uint8_t>(255));
            RedrawPage(page, kPageDrawNoInvalidate);
        } else if (background) {
            // A page with a background covers its whole area, so the pixels it already has are
            // copied as they are.
            SetTransparencyOff(page);
        } else {
            // Without a background the page is filled with a key colour and drawn over it, and the
            // copy leaves that colour out. The key is chosen again for each drawing, since the
            // target behind the page may have changed.
            uint32_t key = ChooseTextBackground(target, mapped, page->baseFont.color);
            page->SetTransparencyColor(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
            page->SetTransparencyMode("color");
            page->background = key;
            page->ApplySettings();
            data->SetColorRgb(key);
            data->FillRect(CRect{0, 0, data->width, data->height});
            // Invalidation is held back because this already happens inside a drawing.
            RedrawPage(page, kPageDrawNoInvalidate);
        }
    }
    // The qualified call goes to the bitmap's version; a virtual call would come back to this
    // function without end.
    return page->CBitmap::DrawIntoCanvas(target, clip, scrollX, scrollY, flags);
}

}  // namespace

bool DrawPageIntoCanvas(CHTML* page, CBitmap* target, const CRect* clip, int32_t scrollX, int32_t scrollY,
                        uint32_t flags) {
    if (!page->EnsureLoaded(true)) return false;
    if (dynamic_cast<CTextFieldBase*>(page) == nullptr)
        return DrawPageOver(page, target, clip, scrollX, scrollY, flags);
    // A text field drawn into another canvas: the key colour of a field without background is set for
    // this drawing only. Its transparency settings and background colour are as they were afterwards,
    // so drawing it changes nothing that is saved.
    const char* mode = page->GetTextProperty("transparency");
    // Copied as a string, because changing the mode below may change the text the pointer refers
    // to.
    std::string savedMode = mode != nullptr ? mode : "off";
    CUnit* key = page->GetTransparencyColor();
    auto* keyColour = key != nullptr && key->GetTypeId() == kTypeColorValue ? static_cast<CColorValue*>(key) : nullptr;
    uint8_t red = keyColour ? keyColour->red : 0, green = keyColour ? keyColour->green : 0,
            blue = keyColour ? keyColour->blue : 0;
    uint32_t savedBackground = page->background;
    // The previous page is remembered and put back at the end, so drawings may nest.
    CHTML* outer = PageDrawnIntoCanvas();
    SetPageDrawnIntoCanvas(page);
    bool drawn = DrawPageOver(page, target, clip, scrollX, scrollY, flags);
    const char* now = page->GetTextProperty("transparency");
    // The settings are written back if they really changed, as each write asks for a redraw.
    if (now == nullptr || savedMode != now) page->SetTransparencyMode(savedMode.c_str());
    if (keyColour != nullptr && (keyColour->red != red || keyColour->green != green || keyColour->blue != blue))
        page->SetTransparencyColor(red, green, blue);
    page->background = savedBackground;
    SetPageDrawnIntoCanvas(outer);
    return drawn;
}

bool CHTML::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    return DrawPageIntoCanvas(this, target, clip, ox, oy, flags);
}
