// The HTMLElement as a pair of sprites: the laid-out page's runs, pictures, rules and links inside the
// core sprite, the frame, mask, scroll tiles and scroll script around it.

#include "swf/rich_text_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/charset.h"
#include "core/text_string.h"
#include "object/object_paths.h"
#include "page/fields/html_element.h"
#include "page/items/layout_item.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "swf/edit_text_export.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/swf_font.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "values/value_units.h"

namespace {

// Both entries may be null; each use tests its entry first.
CRichTextHooks g_hooks;

// A pixel is 20 twips: 12.34 pixels give 246.8, rounded to 247. The clamp keeps the conversion to
// a 32-bit integer within range for huge coordinates.
int32_t Tw(double pixels) {
    double t = std::round(pixels * 20);
    return t < -0x3FFFFFFF ? -0x3FFFFFFF : t > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int32_t>(t);
}

// Places a character by translation alone. A non-zero clip makes it a mask for the depths above
// its own up to and including clip.
CSwfRecord* Place(int32_t depth, int32_t id, double x, double y, const char* name = nullptr, int32_t clip = 0) {
    CSwfMatrix matrix(false, 0, 0, false, 0, 0, Tw(x), Tw(y));
    return MakeSwfPlaceObject2(clip != 0, false, true, false, depth, id, &matrix, nullptr, 0, name, clip);
}

// 0x00BBGGRR as an opaque SWF colour.
CSwfRgba Rgb(uint32_t bgr) { return SwfRgba(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255, false); }

// A rectangle of fill style `fill` as a closed sub-path from (x, y), in twips.
void AddRect(CSwfDefineShape& shape, int32_t fill, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The style change moves the pen and selects the fill; the four edges add up to zero, so the
    // path closes itself. The caller still has to add the end record.
    shape.AddShapeRecord(new CSwfStyleChangeRecord(false, false, true, false, true, x, y, 0, fill, 0, nullptr, nullptr));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(w, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, h));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(-w, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, -h));
}

// A horizontal line of width 10 twips in the colour from (0, y) over w twips.
CSwfDefineShape* LineShape(int32_t w, int32_t h, int32_t y, uint32_t bgr) {
    auto* shape = new CSwfDefineShape2(CRect{0, 0, w, h});
    CSwfRgba colour = Rgb(bgr);
    shape->AddLineStyle(10, colour);
    // Styles go in before EndShape and shape records after it; the other shape builders here keep
    // the same order.
    shape->EndShape();
    shape->AddShapeRecord(new CSwfStyleChangeRecord(false, true, false, false, true, 0, y, 0, 0, 1, nullptr, nullptr));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(w, 0));
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    return shape;
}

// Neighbouring words of one line that share font, colour, top and bottom. The words and the font
// are borrowed from the element's items, so a run must not outlive the layout.
struct Run {
    std::vector<CCharItem*> words;
    CFontItem* font = nullptr;
    uint32_t colour = 0;  // 0x00BBGGRR
    int32_t x = 0, y = 0, right = 0, bottom = 0;
};

// The code points of a word: its wide text, or its bytes by the text rule of the character set.
std::vector<uint32_t> WordCodes(const CCharItem* c, int32_t charset) {
    // The result holds UTF-16 units in both cases, so that wide and byte text can be treated alike
    // by the callers.
    std::vector<uint32_t> out;
    if (c->wide) {
        for (int32_t i = 0; i < c->wideText.length; i++)
            out.push_back(c->wideText.data[i]);
        return out;
    }
    if (c->text.data == nullptr)
        return out;
    bool utf8 = TextReadsAsUtf8(c->text.data, charset);
    for (int pos = 0;; pos++) {
        uint32_t code = NextTextChar(c->text.data, pos, utf8, charset);
        if (code == 0)
            break;
        // Codes above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (code > 0xFFFF) {
            code -= 0x10000;
            out.push_back(0xD800 + (code >> 10));
            out.push_back(0xDC00 + (code & 0x3FF));
        } else {
            out.push_back(code);
        }
    }
    return out;
}

// Writes one to three bytes, which is enough for a single UTF-16 unit: 0x20AC becomes E2 82 AC.
// Surrogate pairs are joined by RunTextUtf8 and do not come here.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string RunTextUtf8(const Run& run, int32_t charset) {
    std::string out;
    for (CCharItem* c : run.words) {
        std::vector<uint32_t> codes = WordCodes(c, charset);
        for (size_t i = 0; i < codes.size(); i++) {
            uint32_t u = codes[i];
            // Joins a pair back into one code and writes four bytes: 0xD83D and 0xDE00 give
            // 0x1F600, written as F0 9F 98 80.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < codes.size()) {
                u = 0x10000 + ((u - 0xD800) << 10) + (codes[i + 1] - 0xDC00);
                i++;
                out += static_cast<char>(0xF0 | (u >> 18));
                out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
                continue;
            }
            AppendUtf8(out, u);
        }
        if (c->spaceAfter)
            out += ' ';
    }
    return out;
}

// Falls back to Arial just as the exported fonts do, so that measuring and drawing use the same
// face as the export.
CFont* RunFont(const CFontItem* f) {
    return PageFont(f->face.data != nullptr ? f->face.data : "Arial", -HTMLElementFontPixels(*f),
                    f->bold ? kWeightBold : kWeightNormal, f->italic != 0, f->charset);
}

// A word with neither wide nor byte text draws nothing.
void DrawWord(CDeviceContext& dc, const CCharItem* c, int32_t x, int32_t y) {
    if (c->wide && c->wideText.length > 0)
        dc.TextOutWide(x, y, c->wideText.data, c->wideText.length);
    else if (c->text.length > 0)
        dc.TextOutAnsi(x, y, c->text.data, c->text.length);
}

// Everything one export of the element keeps while it walks the page.
struct SpriteBuild {
    CSwfExport& ex;
    CHTMLElement* element;
    // One of "system", "export", "bitmap" or "sunken"; with another value ExportRuns drops the
    // text and the rest of the page is still exported.
    std::string mode;
    // The next depth inside the core sprite. It rises with each item, so later items lie above
    // earlier ones.
    int32_t depth = 3;
    int32_t charset = 0;
    // Set in "export" mode only: one text character that gathers the words of the whole page and
    // is placed after the walk.
    std::unique_ptr<CSwfDefineText> text;

    // Records the item in the element's own placement list, which serves as a scratch list until
    // ExportRichTextSprite copies it into the core.
    void PlaceItem(int32_t id, double x, double y) {
        AddSwfPlacement(ex, element, id, depth, 4, x, y, nullptr);
        depth++;
    }

    // A bitmap shape of the canvas placed in the core at (x, y); nothing and no depth when it fails.
    void PlaceBitmap(CBitmap* bitmap, int32_t w, int32_t h, bool fit, int32_t x, int32_t y) {
        // The bitmap export works with the export's own depth counter. The counter is put back
        // afterwards, and the placement just added gets a depth of the core instead, because the
        // picture lives inside that sprite.
        int32_t kept = ex.DepthCounter();
        int32_t id = 0;
        bool smooth = IsSmoothRender(ex, bitmap);
        if (!ExportSwfBitmapShape(ex, bitmap, w, h, false, smooth, fit, x, y, &id, nullptr, element, 4))
            return;
        ex.SetDepthCounter(kept);
        ex.State(element).placements.back().depth = depth++;
    }

    void ExportRunAsEditText(const Run& run);
    void ExportRunAsStaticText(const Run& run);
    void ExportLineAsBitmap(const std::vector<Run>& line, bool sunken);
    void ExportUnderline(const Run& run);
    void ExportRule(CLayoutItem* item);
    void ExportBullet(CLayoutItem* item, uint32_t colour);
    void ExportPicture(CUnit* unit, int32_t x, int32_t y, int32_t w, int32_t h, bool fit);
    void ExportRuns(std::vector<Run>& line);
};

// Writes the run as a text field that the player lays out itself.
void SpriteBuild::ExportRunAsEditText(const Run& run) {
    const CFontItem* f = run.font;
    std::string textUtf8 = RunTextUtf8(run, charset);
    const char* face = f->face.data != nullptr ? f->face.data : "Arial";
    CSwfDefineFont2* font = FindOrAddSwfFont2(ex, face, f->bold != 0, f->italic != 0, element->GetCharset(), false,
                                              textUtf8.c_str());
    int32_t w = run.right - run.x, h = run.bottom - run.y;
    // The field is a tenth larger than the run plus 6 pixels, so a player whose glyphs come out
    // slightly wider still has room: a run of 100 pixels gets 2320 twips, or 116 pixels.
    CRect bounds{0, 0, w * 22 + 120, h * 22 + 120};
    auto* edit = new CSwfDefineEditText(bounds, true, false, true, true, false, true, true, true, false, false, true,
                                        true, font != nullptr ? font->characterId : 0, HTMLElementFontPixels(*f) * 20,
                                        Rgb(run.colour), 16, 0, 0, 0, 0, 40, "", textUtf8.c_str(), false, true);
    ex.AddSwfRecord(edit);
    // Flash text fields keep a gutter of 2 pixels inside their edge; starting 2 pixels earlier
    // puts the letters where the layout had them.
    PlaceItem(edit->characterId, run.x - 2, run.y - 2);
}

// Adds the run's words to the page's shared text character. No placement is made here, since that
// character is placed once as a whole.
void SpriteBuild::ExportRunAsStaticText(const Run& run) {
    const CFontItem* f = run.font;
    const char* face = f->face.data != nullptr ? f->face.data : "Arial";
    bool wide = !run.words.empty() && run.words.front()->wide;
    CSwfDefineFont* font = FindOrAddSwfFont(ex, face, f->bold != 0, f->italic != 0, wide ? 2 : 3);
    CFont* screen = RunFont(f);
    if (font == nullptr || screen == nullptr) {
        depth++;
        return;
    }
    CDeviceContext dc;
    dc.SelectFont(screen);
    CTextMetrics tm{};
    dc.GetTextMetrics(&tm);
    int32_t em = HTMLElementFontPixels(*f);
    for (CCharItem* c : run.words) {
        CSwfRgba colour = Rgb(run.colour);
        // Each word gets a record of its own at its laid-out position, so rounding of advances
        // cannot add up along the line. The y is the baseline, the word's top plus the font's
        // ascent.
        text->AddRecord(new CSwfTextRecord(true, true, true, true, font->characterId, em * 20, &colour, Tw(c->x),
                                           Tw(c->y + tm.ascent)));
        auto* glyphs = new CSwfGlyphEntries;
        // Advances are measured with the screen font in whole pixels and turned into twips. A unit
        // without a glyph is left out together with its advance.
        for (uint32_t code : WordCodes(c, charset)) {
            auto unit = static_cast<char16_t>(code);
            int32_t cx = 0, cy = 0;
            dc.GetTextExtentWide(&unit, 1, &cx, &cy);
            int32_t index = GetSwfFontGlyphIndex(font, code, face, f->bold != 0, f->italic != 0, f->charset);
            if (index >= 0)
                glyphs->Add(index, cx * 20);
        }
        text->AddRecord(glyphs);
    }
    depth++;
}

void SpriteBuild::ExportUnderline(const Run& run) {
    // The line is drawn at y = h, the bottom edge of the run's box.
    int32_t w = Tw(run.right - run.x), h = Tw(run.bottom - run.y);
    CSwfDefineShape* shape = LineShape(w, h, h, run.colour);
    ex.AddSwfRecord(shape);
    PlaceItem(shape->characterId, run.x, run.y);
}

// The runs of one laid-out line drawn into one bitmap at their offsets. Over the element's own
// background each run's box is drawn opaque, the text blended into the background colour as the
// preview blends it (players differ in how they blend partly transparent bitmap pixels). Without a
// background each run's text is written in its colour with the coverage as alpha, a light colour
// measured white on black, a dark one black on white.
void SpriteBuild::ExportLineAsBitmap(const std::vector<Run>& line, bool sunken) {
    // The box around the runs is one pixel wider than the runs, and in sunken mode one pixel
    // taller too, for the white copy drawn one pixel right and down.
    int32_t left = line.front().x, top = line.front().y, right = left, bottom = top;
    for (const Run& r : line) {
        left = std::min(left, r.x), top = std::min(top, r.y);
        right = std::max(right, r.right + 1), bottom = std::max(bottom, r.bottom + (sunken ? 1 : 0));
    }
    int32_t w = right - left, h = bottom - top;
    if (w < 1 || h < 1)
        return;
    CDeviceContext dc;
    auto* canvas = new CBitmap(1);
    // This reference is held for the length of the function; each way out past this point must
    // release it.
    AddReference(canvas);
    if (!dc.CreateBitmap(w, h, 24) || !canvas->SetBitmapSize(w, h, kPixelBgra) || !canvas->CreateBitmapSection()) {
        ReleaseReference(canvas);
        depth++;
        return;
    }
    CBitmapData* out = canvas->GetBitmapData();
    // The canvas starts fully transparent. The branch without a background relies on this, since
    // it compares new coverage with the alpha already in the pixel.
    std::memset(out->pixels, 0, static_cast<size_t>(out->byteSize));
    dc.SetBkMode(kBkTransparent);
    if (element->GetBooleanProperty("background")) {
        dc.FillRect(CRect{0, 0, w, h}, element->GetBackgroundColor(false));
        for (const Run& r : line) {
            dc.SelectFont(RunFont(r.font));
            for (CCharItem* c : r.words) {
                // The white copy is drawn first, so that the word itself covers it where they
                // meet.
                if (sunken) {
                    dc.SetTextColor(0xFFFFFF);
                    DrawWord(dc, c, c->x - left + 1, c->y - top + 1);
                }
                dc.SetTextColor(r.colour);
                DrawWord(dc, c, c->x - left, c->y - top);
            }
            if (r.font->underline)
                dc.FillRect(CRect{r.x - left, r.bottom - 1 - top, r.right - left, r.bottom - top}, r.colour);
        }
        const uint8_t* bits = dc.Bits();
        int32_t stride = dc.Stride();
        // Only the boxes of the runs are copied, as opaque pixels; gaps between the runs stay
        // transparent and show the element's frame shape below. The device bitmap has three bytes
        // per pixel, the canvas four.
        for (const Run& r : line)
            for (int32_t y = r.y - top; y < std::min(h, r.bottom + 1 - top); y++)
                for (int32_t x = r.x - left; x < std::min(w, r.right + 1 - left); x++) {
                    const uint8_t* q = bits + static_cast<int64_t>(y) * stride + x * 3;
                    uint8_t* px = out->PixelAddress(x, y);
                    px[0] = q[0], px[1] = q[1], px[2] = q[2], px[3] = 255;
                }
    } else {
        for (const Run& r : line) {
            uint32_t red = r.colour & 0xFF, green = (r.colour >> 8) & 0xFF, blue = (r.colour >> 16) & 0xFF;
            // The channel sum decides: yellow with 510 counts as light and is measured white on
            // black, pure red with 255 as dark and is measured black on white.
            bool light = red + green + blue > 384;
            uint32_t paper = light ? 0 : 255, ink = light ? 255 : 0;
            CRect box{r.x - left, r.y - top, std::min(w, r.right + 1 - left), std::min(h, r.bottom + 1 - top)};
            dc.FillRect(box, paper | paper << 8 | paper << 16);
            dc.SelectFont(RunFont(r.font));
            for (CCharItem* c : r.words) {
                if (sunken) {
                    // The shadow copy goes into the green channel and the word into the blue one,
                    // so a single drawing yields both coverages. Where the word is drawn over the
                    // shadow it brings green back to the paper value.
                    dc.SetTextColor(paper | ink << 8 | paper << 16);
                    DrawWord(dc, c, c->x - left + 1, c->y - top + 1);
                }
                dc.SetTextColor(paper | paper << 8 | ink << 16);
                DrawWord(dc, c, c->x - left, c->y - top);
            }
            const uint8_t* bits = dc.Bits();
            int32_t stride = dc.Stride();
            for (int32_t y = box.top; y < box.bottom; y++)
                for (int32_t x = box.left; x < box.right; x++) {
                    const uint8_t* q = bits + static_cast<int64_t>(y) * stride + x * 3;
                    int32_t b = q[0], g = q[1];
                    // Coverage is the distance from the paper: for dark text on white, a blue
                    // value of 55 means a coverage of 200. Here t is the word and s the shadow.
                    int32_t t = light ? b : 255 - b, s = light ? g : 255 - g;
                    bool underline = r.font->underline && y == r.bottom - 1 - top && x < r.right - left;
                    uint8_t* px = out->PixelAddress(x, y);
                    if (underline) {
                        px[0] = static_cast<uint8_t>(blue), px[1] = static_cast<uint8_t>(green), px[2] = static_cast<uint8_t>(red);
                        px[3] = 255;
                    } else if (sunken && s > t && s > px[3]) {
                        px[0] = px[1] = px[2] = 255;
                        px[3] = static_cast<uint8_t>(s);
                    } else if (t > px[3]) {
                        px[0] = static_cast<uint8_t>(blue), px[1] = static_cast<uint8_t>(green), px[2] = static_cast<uint8_t>(red);
                        px[3] = static_cast<uint8_t>(t);
                    }
                }
        }
    }
    // These settings must be on the canvas before PlaceBitmap exports it.
    canvas->SetPropertyUnit("compression_mode", NewStringUnit("zip"), 0, nullptr);
    canvas->SetPropertyUnit("compression_on", NewBooleanUnit(true), 0, nullptr);
    canvas->SetPropertyUnit("compression_quality", NewNumberUnit(100), 0, nullptr);
    // A line uses up one depth whether or not its bitmap could be placed.
    int32_t before = depth;
    PlaceBitmap(canvas, w, h, false, left, top);
    if (depth == before)
        depth++;
    ReleaseReference(canvas);
}

// A rule as the preview draws it: one grey pixel row, or a sunken ring around a light grey face.
void SpriteBuild::ExportRule(CLayoutItem* item) {
    // An empty rule writes nothing and takes no depth.
    int32_t w = Tw(item->width), h = Tw(item->height);
    if (w <= 0 || h <= 0)
        return;
    auto* shape = new CSwfDefineShape2(CRect{0, 0, w, h});
    CSwfRgba grey = Rgb(0x909090), shadow = Rgb(0x808080), light = Rgb(0xFCFCFC), face = Rgb(0xD0D0D0);
    if (item->height == 1) {
        shape->AddSolidFill(grey);
        shape->EndShape();
        AddRect(*shape, 1, 0, 0, w, h);
    } else {
        int32_t s = shape->AddSolidFill(shadow), l = shape->AddSolidFill(light), f = shape->AddSolidFill(face);
        shape->EndShape();
        // The rectangles of one colour meet without overlapping: where two overlap, the edges of the
        // shared square cancel and the player leaves it unfilled.
        AddRect(*shape, s, 0, 0, w - 20, 20);
        // With a rule of 10 by 4 pixels, w is 200 and h is 80: the shadow's left side runs from 20
        // to 60, between its top row and the light bottom row. At a height of 2 pixels nothing is
        // left between these rows, so the side and the face are omitted.
        if (h > 40)
            AddRect(*shape, s, 0, 20, 20, h - 40);
        AddRect(*shape, l, 0, h - 20, w, 20);
        AddRect(*shape, l, w - 20, 0, 20, h - 20);
        if (w > 40 && h > 40)
            AddRect(*shape, f, 20, 20, w - 40, h - 40);
    }
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    ex.AddSwfRecord(shape);
    PlaceItem(shape->characterId, item->x, item->y);
}

// A list bullet without a picture as the preview draws it: a filled circle of pixel rows, its centre a
// third into the item and half way down, its radius two ninths of the item's width.
void SpriteBuild::ExportBullet(CLayoutItem* item, uint32_t colour) {
    // Integer division throughout: an item 18 wide and 20 high gives the centre (6, 10) and the
    // radius 4, so the circle is 9 pixels across. Widths below 5 give the radius 0, a single
    // pixel.
    int32_t cx = item->width / 3, cy = item->height / 2, radius = (2 * item->width) / 9;
    if (item->width <= 0 || item->height <= 0 || radius < 0)
        return;
    int32_t left = cx - radius, top = cy - radius, size = 2 * radius + 1;
    auto* shape = new CSwfDefineShape2(CRect{Tw(left), Tw(top), Tw(left + size), Tw(top + size)});
    CSwfRgba fill = Rgb(colour);
    shape->AddSolidFill(fill);
    shape->EndShape();
    for (int32_t dy = -radius; dy <= radius; dy++) {
        // Finds the widest half row that stays inside the circle. For radius 4, dy = 0 gives span
        // 4 and a row of 9 pixels, dy = 3 gives span 2 and 5 pixels, dy = 4 gives one pixel. The
        // rows touch but do not overlap, so their fills do not cancel.
        int32_t span = 0;
        while ((span + 1) * (span + 1) + dy * dy <= radius * radius)
            span++;
        AddRect(*shape, 1, Tw(cx - span), Tw(cy + dy), Tw(2 * span + 1), 20);
    }
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    ex.AddSwfRecord(shape);
    PlaceItem(shape->characterId, item->x, item->y);
}

// A unit that is no bitmap, an empty box or a picture that fails to load leaves neither a
// placement nor a used depth.
void SpriteBuild::ExportPicture(CUnit* unit, int32_t x, int32_t y, int32_t w, int32_t h, bool fit) {
    CBitmap* bitmap = AsBitmap(unit);
    if (bitmap == nullptr || w < 1 || h < 1 || !bitmap->EnsureLoaded(true))
        return;
    // The bounds are set first and the settings and matrix brought up to date after them, so the
    // export sees the picture at its size on the page.
    bitmap->SetBounds(x, y, w, h);
    bitmap->ApplySettings();
    bitmap->UpdateMatrix();
    PlaceBitmap(bitmap, w, h, fit, x, y);
}

// Writes the runs gathered for one line in the element's mode and empties the list, so the walk
// may call it at any break, even with nothing gathered.
void SpriteBuild::ExportRuns(std::vector<Run>& line) {
    if (line.empty())
        return;
    if (mode == "bitmap" || mode == "sunken") {
        ExportLineAsBitmap(line, mode == "sunken");
    } else if (mode == "system" || mode == "export") {
        for (const Run& r : line) {
            if (mode == "system")
                ExportRunAsEditText(r);
            else
                ExportRunAsStaticText(r);
            // Only these two modes need a line shape; the bitmap modes draw the underline into
            // their pixels.
            if (r.font->underline)
                ExportUnderline(r);
        }
    }
    line.clear();
}

// Walks the items in page order, carrying the current font and colour along and gathering words
// until something ends the line.
void WalkPage(SpriteBuild& b) {
    CHTMLElement* e = b.element;
    CFontItem* font = &e->baseFont;
    uint32_t colour = font->color;
    std::vector<Run> line;
    int32_t lastRight = 0, lastBottom = 0;
    for (CLayoutItem* item : e->items) {
        if (!item->visible)
            continue;
        int32_t kind = item->GetKind();
        if (kind == kItemFont) {
            font = static_cast<CFontItem*>(item);
            // A font item without colours of its own leaves the colour in force before it.
            if (font->useColors)
                colour = font->color;
            continue;
        }
        if (kind == kItemChar) {
            auto* c = static_cast<CCharItem*>(item);
            // A word starts a new line when it steps back to the left or begins at or below the
            // lowest bottom so far. With lastBottom at 20, a word further right at y = 12 still
            // joins the line and one at y = 20 does not.
            bool newLine = line.empty() || item->x < lastRight || item->y >= lastBottom;
            if (newLine)
                b.ExportRuns(line);
            // Within a line, a change of font, colour, top or bottom opens a new run, since a run
            // is written with one font, one colour and one box.
            if (line.empty() || line.back().font != font || line.back().colour != colour ||
                line.back().y != item->y || line.back().bottom != item->y + item->height) {
                Run r;
                r.font = font, r.colour = colour, r.x = item->x, r.y = item->y;
                line.push_back(r);
            }
            Run& r = line.back();
            r.words.push_back(c);
            r.right = item->x + item->width;
            r.bottom = item->y + item->height;
            lastRight = r.right;
            // The line's bottom only grows until the next line begins. An item without height
            // counts as one pixel, so that the next word at the same y still joins it.
            lastBottom = std::max(newLine ? 0 : lastBottom, item->y + std::max(item->height, 1));
            continue;
        }
        // Whatever is not text ends the line's runs, so items keep their page order.
        b.ExportRuns(line);
        if (kind == kItemImage) {
            auto* image = static_cast<CImageItem*>(item);
            // A picture named but not yet loaded is fetched now and kept in the item.
            if (image->picture == nullptr && image->imageName.length > 0)
                image->SetPicture(LoadPageUnit(e, image->imageName.data));
            // The item's size includes the spacing on both sides, so the picture is moved in by it
            // once and made smaller by it twice.
            b.ExportPicture(image->picture, item->x + image->hSpace, item->y + image->vSpace,
                            item->width - 2 * image->hSpace, item->height - 2 * image->vSpace, true);
        } else if (kind == kItemRule) {
            b.ExportRule(item);
        } else if (kind == kItemPicture) {
            auto* picture = static_cast<CPictureItem*>(item);
            // A picture item with no picture at all is a plain list bullet; one holding a unit
            // that is no bitmap writes nothing.
            if (CBitmap* bitmap = AsBitmap(picture->picture))
                b.ExportPicture(bitmap, item->x, item->y, bitmap->CanvasWidth(), bitmap->CanvasHeight(), false);
            else if (picture->picture == nullptr)
                b.ExportBullet(item, colour);
        }
    }
    // The last line has no following item to end it.
    b.ExportRuns(line);
}

// The tile offsets of the element's scroll tiles (pixels).
std::vector<std::pair<double, double>> Tiles(CHTMLElement* e) {
    // Empty when the element has no extra data. If the two offset lists differ in length, the
    // shorter one sets the number of tiles.
    std::vector<std::pair<double, double>> out;
    if (!e->HasExtra())
        return out;
    CImageExtra& extra = e->Extra();
    int32_t n = std::min(extra.tileOffsetsX.Count(), extra.tileOffsetsY.Count());
    for (int32_t j = 0; j < n; ++j)
        out.emplace_back(extra.tileOffsetsX.GetDouble(j), extra.tileOffsetsY.GetDouble(j));
    return out;
}

// The frame and fill shape (border, background) or the mask shape of the element's box.
CSwfDefineShape* BoxShape(CHTMLElement* e, int32_t w, int32_t h, bool mask) {
    CRect bounds{0, 0, w * 20, h * 20};
    CSwfDefineShape* shape = mask ? new CSwfDefineShape(bounds) : new CSwfDefineShape2(bounds);
    // A mask is filled whatever the element's properties say and has no border, because only its
    // area matters.
    bool border = !mask && e->GetBooleanProperty("border");
    bool fill = mask || e->GetBooleanProperty("background");
    int32_t line = 0, fillIndex = 0;
    if (border) {
        CSwfRgba c = Rgb(e->GetBorderColor(0));
        line = shape->AddLineStyle(10, c);
    }
    if (fill) {
        CSwfRgba c = Rgb(e->GetBackgroundColor(false));
        fillIndex = shape->AddSolidFill(c);
    }
    shape->EndShape();
    // The fill covers every pixel of the box, as the preview's background does; the border runs
    // through the centres of the outer pixels, the preview's one-pixel frame.
    if (fill)
        AddRect(*shape, fillIndex, 0, 0, w * 20, h * 20);
    if (border) {
        // The border starts half a pixel in, at 10 twips: for a box 100 pixels wide its top edge
        // is 1980 long and runs from 10 to 1990. If a fill was in use, the style change also turns
        // it off, so the border's path does not paint over the box.
        shape->AddShapeRecord(new CSwfStyleChangeRecord(false, true, fill, false, true, 10, 10, 0, 0, line, nullptr,
                                                        nullptr));
        shape->AddShapeRecord(new CSwfStraightEdgeRecord(w * 20 - 20, 0));
        shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, h * 20 - 20));
        shape->AddShapeRecord(new CSwfStraightEdgeRecord(20 - w * 20, 0));
        shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, 20 - h * 20));
    }
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    return shape;
}

std::string Real(double x) {
    CString s;
    s.AppendReal(x);
    return s.data != nullptr ? s.data : "0";
}

}  // namespace

// Replaces both hooks at once; an entry left null switches its feature off.
void SetRichTextHooks(const CRichTextHooks& hooks) { g_hooks = hooks; }

// Builds the outer sprite's script: the event code, a stop and, with a scroll element, the
// functions that move the core and report its position back.
std::string RichTextSpriteScript(CHTMLElement* e, const std::string& events) {
    std::string code = events + "this.stop();\n";
    CObject* scroll = e->FindScrollElement();
    if (scroll == nullptr)
        return code;
    double cy = e->GetCenterY();
    // At least 1, because onScroller divides by it even when the page fits its box.
    double range = std::max(1, e->scrollLimitY - e->CanvasHeight());
    std::string lineH = Real(e->GetLineHeight()), r = Real(range), c = Real(cy), minusC = Real(-cy);
    CString path;
    scroll->GetPath(path, kPathRelative, e, false);
    code += "maxscroll = " + r + ";\r\n";
    // The core's y runs from -cy at the top of the page to -range - cy at its end; clickScroll
    // moves it by i lines and holds it between these two.
    code += "function clickScroll (i){ core._y -= i * " + lineH + "; if (core._y > " + minusC + ") core._y = " +
            minusC + "; if (core._y < -" + r + " - " + c + ") core._y = -" + r + " - " + c + "; onScroller();}\r\n";
    // Takes a ratio, the inverse of what onScroller reports: with cy 50 and range 300,
    // moveScroll(0.5) sets y to -200, and -(-200 + 50) / 300 is 0.5 again.
    code += "function moveScroll (i){ core._y = " + minusC + " - i * " + r + "; }\r\n";
    code += "function onScroller (){ link(\"" + EscapeScriptString(path.data != nullptr ? path.data : "") +
            "\").setRatio(-(core._y + " + c + ") / " + r + "); }\r\n";
    return code;
}

// Lays the page out afresh, gathers its items as placements of the element, moves these into the
// inner sprite and wraps that in the outer one, which the element is finally placed as. Inside the
// outer sprite, depth 1 is the frame, 2 the mask, 3 the core, and the tiles start at 4.
bool ExportRichTextSprite(CSwfExport& ex, CHTMLElement* e) {
    SpriteBuild b{ex, e, e->GetExportExtendedFont(), 3, 0, nullptr};
    // The flag is raised only for this layout and then put back to what it was.
    bool prepared = e->preparedForExport;
    e->preparedForExport = true;
    e->LayoutFromInitText();
    e->preparedForExport = prepared;
    b.charset = e->baseFont.charset;
    double cx = e->GetCenterX(), cy = e->GetCenterY();
    int32_t w = e->CanvasWidth(), h = e->CanvasHeight();
    if (b.mode == "export") {
        // The text's bounds cover the whole page or the box, whichever is larger, since the core
        // can be scrolled beyond the box.
        int32_t pageW = std::max(e->contentWidth, w), pageH = std::max(e->contentHeight, h);
        b.text = std::make_unique<CSwfDefineText>(CRect{0, 0, pageW * 20, pageH * 20}, CSwfMatrix::CSwfMatrixIdentity());
    }
    // The list must be empty before the walk, as whatever it holds afterwards is copied into the
    // core.
    ClearSwfPlacements(ex, e);
    auto* outer = new CSwfSprite;
    auto* inner = new CSwfSprite;
    // The outer sprite has its origin at the element's centre, so its contents are moved back by
    // the centre offsets. The name is the one the scroll script uses.
    outer->AddRecord(Place(3, inner->characterId, -cx, -cy, "core"));
    std::vector<std::pair<double, double>> tiles = Tiles(e);
    // Each tile is one more placement of the same inner sprite, without a name.
    for (size_t i = 0; i < tiles.size(); i++)
        outer->AddRecord(Place(4 + static_cast<int32_t>(i), inner->characterId, tiles[i].first - cx,
                               tiles[i].second - cy));
    WalkPage(b);
    // Links are placed after the page's items and so lie above them.
    for (CLayoutItem* item : e->buttons) {
        auto* link = static_cast<CButtonItem*>(item);
        if (!link->HasAttribute("href") || g_hooks.getUrlButton == nullptr)
            continue;
        // A link that holds nothing laid out has no area (its bounds stay inverted).
        CItemRect r = link->Bounds();
        // Computed in 64 bits, so that subtracting inverted bounds cannot overflow.
        int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
        if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF)
            continue;
        int32_t id = g_hooks.getUrlButton(ex, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                          link->GetAttribute("href"), link->GetAttribute("target"));
        if (id != 0)
            b.PlaceItem(id, r.left, r.top);
    }
    if (b.text != nullptr) {
        // The id is read and the text placed before release gives the text up to the export.
        b.PlaceItem(b.text->characterId, 0, 0);
        ex.AddSwfRecord(b.text.release());
    }
    // The gathered placements become records of the inner sprite. The list is then cleared, so
    // that the element is left with a single placement, that of the outer sprite.
    CSwfElementState& st = ex.State(e);
    for (const CSwfPlacement& p : st.placements)
        inner->AddRecord(Place(p.depth, p.characterId, p.x, p.y));
    ClearSwfPlacements(ex, e);
    inner->AddRecord(new CSwfShowFrame);
    AddSwfPlacement(ex, e, outer->characterId, ex.NextSwfDepth(), 0, cx, cy, nullptr);
    // Counts the insertions at the head of the outer sprite's list, which put the frame and the
    // mask ahead of the core's placement.
    int32_t at = 0;
    if (e->GetBooleanProperty("border") || e->GetBooleanProperty("background")) {
        CSwfDefineShape* frame = BoxShape(e, w, h, false);
        ex.AddSwfRecord(frame);
        outer->list.Insert(at++, Place(1, frame->characterId, -cx, -cy));
    }
    if (b.mode != "system") {
        CSwfDefineShape* mask = BoxShape(e, w, h, true);
        int32_t maskId = mask->characterId;
        outer->list.Insert(at++, mask);
        // The clip depth 3 makes the mask cut the core at depth 3 to the element's box.
        outer->list.Insert(at++, Place(2, maskId, -cx, -cy, nullptr, 3));
    }
    std::string events = g_hooks.eventScripts != nullptr ? g_hooks.eventScripts(e) : std::string();
    // Without a compiled action the sprite is still written, just without a script.
    if (CSwfRecord* action = CompileEditTextCode(ex, e, RichTextSpriteScript(e, events).c_str()))
        outer->AddRecord(action);
    outer->AddRecord(new CSwfShowFrame);
    // The inner sprite is added first because the outer one places it, and a SWF character must be
    // defined before it is used.
    ex.AddSwfRecord(inner);
    ex.AddSwfRecord(outer);
    return true;
}
