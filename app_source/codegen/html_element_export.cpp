// The HTMLElement's export code: the getURL buttons of its links, the event snippets of its Flash 8
// sprite, and the text of its ActionScript 3 field class.

#include "codegen/html_element_export.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>

#include "core/charset.h"
#include "codegen/button_export.h"
#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "page/fields/html_element.h"
#include "page/items/layout_item.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "object/object_paths.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "swf/edit_text_export.h"
#include "swf/rich_text_export.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/shape_outline.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "values/value_units.h"
#include "timeline/component_paths.h"
#include "timeline/project.h"

namespace {

// The element's registered Flash 8 snippets of the sprite's groups, in the sprite's order.
std::string SpriteEventScripts(CObject* element) {
    // An element outside a project, or a project without a registry, gives an empty script.
    CProject* project = AsProject(element->GetProject(nullptr));
    if (project == nullptr || project->eventScripts == nullptr)
        return {};
    CCodeString text;
    text.exportMode = 4;
    // The four calls share one text, so the order of this list is the order of the code in the
    // sprite.
    for (int32_t group : {2, 1, 32, 4})
        project->eventScripts->WriteEventScripts(element, text, group);
    return text.data != nullptr ? text.data : "";
}

// The UTF-16 units of init_text as the element's character set reads it.
std::vector<char16_t> InitTextUnits(CHTMLElement* element) {
    std::vector<char16_t> out;
    const char* text = element->GetInitText();
    int charset = element->GetCharset();
    // Text that reads as UTF-8 is decoded as such even when the element's character set is a
    // single-byte one.
    bool utf8 = IsMultiByteCharset(charset) || TextReadsAsUtf8(text, charset);
    for (int pos = 0;; pos++) {
        uint32_t c = NextTextChar(text, pos, utf8, utf8 ? 134 : charset);
        if (c == 0)
            break;
        // Units past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00.
        if (c > 0xFFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// The mask drops the top byte, and the number is written in decimal: 0xFF0000 becomes 16711680.
std::string ColourNumber(uint32_t rgb) { return std::to_string(rgb & 0xFFFFFF); }

}  // namespace

std::string HtmlElementUnicodeRange(CHTMLElement* element) {
    if (element->GetBooleanProperty("export_font_outlines"))
        return "U+0020-U+0080";
    // The set both sorts and removes duplicates, so "BAB" gives "U+0041,U+0042". Control
    // characters such as line breaks are left out, and the two halves of a surrogate pair count as
    // separate units.
    std::set<char16_t> units;
    for (char16_t u : InitTextUnits(element))
        if (u > 31)
            units.insert(u);
    std::string out;
    for (char16_t u : units) {
        if (!out.empty())
            out += ',';
        std::string hex = Hex(u);
        // Units below 32 are gone, so the shortest number has two digits and is padded to four;
        // longer ones are written as they are.
        out += hex.size() == 2 ? "U+00" + hex : "U+" + hex;
    }
    return out;
}

const char* HtmlElementScriptBaseClass(CHTMLElement* element) {
    return element->IsFlashStyle() ? "TextField" : "Sprite";
}

// Works in one pass over the input, so the backslashes it adds are not escaped again: a"b becomes
// a\"b. Line breaks must be escaped because they would end the literal. Other bytes pass through
// unchanged.
std::string As3StringBody(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

bool EmbedsFlashFont(CHTMLElement* element) {
    // A null mode counts as not embedding, and the comparison is exact, case included.
    const char* mode = element->GetExportFlashFont();
    return mode != nullptr && std::strcmp(mode, "export") == 0;
}

}  // namespace

std::string As3FontEmbedMember(const char* fontMovie) {
    std::string path;
    // A null path is treated as empty. Backslash and single quote are the two characters that
    // would break the single-quoted literal: C:\a'b.swf becomes C:\\a\'b.swf.
    for (const char* c = fontMovie != nullptr ? fontMovie : ""; *c != 0; ++c) {
        if (*c == '\\' || *c == '\'')
            path += '\\';
        path += *c;
    }
    return "[Embed(source='" + path + "', symbol='myFont')]\nprivate var font2:Class;\n";
}

CHtmlElementAs3Text WriteAs3TextFieldText(CHTMLElement* element, const char* fontMovie) {
    CHtmlElementAs3Text out;
    const bool embed = EmbedsFlashFont(element);
    const char* face = element->GetFontFace();
    std::string faceText = face != nullptr ? face : "Arial";
    if (embed && fontMovie != nullptr)
        out.members = As3FontEmbedMember(fontMovie);
    double points = element->GetFontHeight() + element->GetExportAdjust();
    // Points become pixels at 4/3 and are rounded up: 12 gives 16 and 10 gives 14. The small
    // subtraction stops a rounding error just above a whole number from adding a pixel. A height
    // that is not finite counts as 12 points.
    double em = std::ceil((std::isfinite(points) ? points : 12) * 4.0 / 3.0 - 1e-9);
    // The limits of 1 and 2000 are applied before the cast, so a huge height cannot overflow the
    // integer.
    int32_t size = em < 1 ? 1 : em > 2000 ? 2000 : static_cast<int32_t>(em);
    uint32_t colour = element->GetTextColor();
    // The player HTML, with every unit past ASCII as a character reference.
    std::string html = element->GetPlayerHtml(), text;
    // Character references keep this literal in plain ASCII. A unit such as 0xE9 becomes &#xE9;,
    // and one past 0xFFFF becomes two references, one for each surrogate.
    for (int pos = 0;; pos++) {
        uint32_t c = NextTextChar(html.c_str(), pos, true, 134);
        if (c == 0)
            break;
        if (c < 128)
            text += static_cast<char>(c);
        else if (c > 0xFFFF)
            text += "&#x" + Hex(0xD800 + ((c - 0x10000) >> 10)) + ";&#x" + Hex(0xDC00 + ((c - 0x10000) & 0x3FF)) + ";";
        else
            text += "&#x" + Hex(c) + ";";
    }
    std::string& c = out.constructor;
    c += "var format:TextFormat = new TextFormat;\n";
    c += "format.font = \"" + (embed ? std::string("myFont") : As3StringBody(faceText)) + "\";\n";
    // Black and size 12 are the text field's own defaults, so those two lines are left out when
    // they would change nothing.
    if (colour != 0)
        c += "format.color = " + ColourNumber(colour) + ";\n";
    if (size != 12)
        c += "format.size = " + std::to_string(size) + ";\n";
    if (element->GetFontBold())
        c += "format.bold = true;\n";
    if (element->GetFontItalic())
        c += "format.italic = true;\n";
    c += "format.leftMargin = 2;\n";
    // The casts cut off fractions, so a width of 120.7 is written as 120.
    c += "width = " + std::to_string(static_cast<int64_t>(element->GetBoundsWidth())) + ";\n";
    c += "height = " + std::to_string(static_cast<int64_t>(element->GetBoundsHeight())) + ";\n";
    // The default format applies to text set after it, so this line must come before htmlText.
    c += "defaultTextFormat = format;\n";
    c += "htmlText = \"" + As3StringBody(text) + "\";\n";
    if (embed)
        c += "embedFonts = true;\n";
    if (element->GetBooleanProperty("border")) {
        c += "border = true;\n";
        uint32_t border = element->GetBorderColor(0);
        // The border colour has red in its low byte, while ActionScript wants it in the high one,
        // so the two are swapped: 0x112233 becomes 0x332211. The background below is used in the
        // order it is returned.
        uint32_t rgb = ((border & 0xFF) << 16) | (border & 0xFF00) | ((border >> 16) & 0xFF);
        // A black border and a white background are the player's defaults and need no colour line.
        if (rgb != 0)
            c += "borderColor = " + ColourNumber(rgb) + ";\n";
    }
    if (element->GetBooleanProperty("background")) {
        c += "background = true;\n";
        uint32_t background = element->GetBackgroundColor(true) & 0xFFFFFF;
        if (background != 0xFFFFFF)
            c += "backgroundColor = " + ColourNumber(background) + ";\n";
    }
    return out;
}

std::string WriteAs3SpriteDrawing(CHTMLElement* element, std::string* members, std::string* functions) {
    std::string c;
    int32_t w = element->CanvasWidth(), h = element->CanvasHeight();
    bool border = element->GetBooleanProperty("border"), background = element->GetBooleanProperty("background");
    // The target is a prefix with its dot, so the same helper draws into the sprite's own graphics
    // and into the masker's.
    auto lineTo = [&](const char* target, int32_t x, int32_t y) {
        c += std::string(target) + "lineTo (" + std::to_string(x) + ", " + std::to_string(y) + ");\n";
    };
    if (border || background) {
        int32_t W = w, H = h;
        if (background)
            c += "graphics.beginFill (" + ColourNumber(element->GetBackgroundColor(true)) + ");\n";
        if (border) {
            uint32_t b = element->GetBorderColor(0);
            c += "graphics.lineStyle (1, " + ColourNumber(((b & 0xFF) << 16) | (b & 0xFF00) | ((b >> 16) & 0xFF)) +
                 ");\n";
            // The outline is pulled in by one pixel so that its right and bottom lines stay inside
            // the canvas: 100 by 50 is drawn to 99, 49. A background without a border fills the
            // full size.
            W = w - 1, H = h - 1;
        }
        c += "graphics.moveTo (0, 0);\n";
        lineTo("graphics.", W, 0), lineTo("graphics.", W, H), lineTo("graphics.", 0, H), lineTo("graphics.", 0, 0);
        c += "graphics.endFill();\n";
    }
    // The layout must run first, because contentHeight is read from its result. A page of 300 in a
    // canvas of 200 overflows by 100.
    element->LayoutFromInitText();
    int32_t overflow = element->contentHeight - h;
    if (overflow > 0) {
        if (members != nullptr)
            *members = "public var masker:Sprite = new Sprite;\n";
        // The fill colour is of no account: a mask clips by its shape and is not drawn itself.
        c += "masker.graphics.beginFill (0x008000);\n";
        c += "masker.graphics.moveTo (0, 0);\n";
        lineTo("masker.graphics.", w, 0), lineTo("masker.graphics.", w, h), lineTo("masker.graphics.", 0, h);
        lineTo("masker.graphics.", 0, 0);
        c += "masker.graphics.endFill();\n";
        c += "addChild (masker);\n";
        c += "mask = masker;\n";
    }
    CObject* scroll = element->FindScrollElement();
    // The overflow is above 0 here, so the division written into onScroller cannot be by zero.
    // Callers that pass null for the functions get the mask without the scrolling code.
    if (functions != nullptr && scroll != nullptr && overflow > 0) {
        CString path;
        scroll->GetPath(path, kPathRelative, element, false);
        std::string o = std::to_string(overflow), line = element->IsFlashStyle() ? "1" : std::to_string(element->GetLineHeight());
        std::string& f = *functions;
        // The ratio runs from 0 at the top to 1 at the end. With an overflow of 100, a ratio of
        // 0.5 puts the field at y -50.
        f += "public function moveScroll (ratio:Number):void\n{\nfield.y = -ratio * " + o + ";\n}\n";
        f += "public function clickScroll (lines:int):void\n{\nfield.y -= lines * " + line + ";\n";
        // The position is held between minus the overflow and 0. onScroller then passes the new
        // ratio to the scroll element, a step that moveScroll leaves out.
        f += "if (field.y < -" + o + ") field.y = -" + o + ";\nif (field.y > 0) field.y = 0;\nonScroller();\n}\n";
        f += "public function onScroller ():void\n{\n" + std::string(path.data != nullptr ? path.data : "") +
             ".setRatio (-field.y / " + o + ");\n}\n";
    }
    return c;
}

namespace {

// Registers the element's own snippets first and then hands over to the shared display assembly. A
// unit that is not an HTMLElement, a walk without a registry, or a mode with neither 0x20 nor 0x80
// goes straight to that assembly. Flash style elements contribute text field code, the others
// drawing code.
void AssembleHtmlElementScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    CHTMLElement* element = AsHTMLElement(unit);
    if (element != nullptr && walk.registry != nullptr && (walk.mode & (0x20 | 0x80))) {
        CAs3ExportLists& lists = walk.registry->Lists();
        if (element->IsFlashStyle()) {
            // The built-in compiler's classes are sprites: there the field is the element's picture,
            // the player's own edit text, and the class sets nothing of a text field.
            if (!(walk.mode & 0x20))
                return AssembleDisplayClassScript(walk, unit, holder, parent);
            AddScriptImport(lists, "flash.text.TextField");
            AddScriptImport(lists, "flash.text.TextFormat");
            // The compiler embeds the font of a movie of ours, written when the walk may write files.
            std::string fontMovie;
            if (CProject* copy = AsProject(walk.exportCopy); copy != nullptr && EmbedsFlashFont(element)) {
                std::string full;
                // The claim fills in fontMovie, the path used in the source, and full, the path to
                // write to. The movie is written just when the claim returns true, while the
                // source text uses fontMovie either way.
                if (ClaimOwnComponentFile(walk.componentFiles, element, copy, (walk.flags & 0x1) != 0, full, fontMovie))
                    WriteAs3FontMovie(copy, element, full.c_str());
            }
            // An empty path is passed as null, which leaves out the embed member.
            CHtmlElementAs3Text text = WriteAs3TextFieldText(element, fontMovie.empty() ? nullptr : fontMovie.c_str());
            if (!text.members.empty())
                walk.registry->AddEventScript(element, nullptr, 1, walk.mode, text.members.c_str(), nullptr, 0);
            walk.registry->AddEventScript(element, nullptr, 2, walk.mode, text.constructor.c_str(), nullptr, 0);
        } else {
            std::string members, functions;
            // The scroll functions are asked for in mode 0x20 alone; in mode 0x80 the null turns
            // them off and the mask is still written.
            std::string drawing = WriteAs3SpriteDrawing(element, &members, (walk.mode & 0x20) ? &functions : nullptr);
            if (!members.empty())
                walk.registry->AddEventScript(element, nullptr, 1, walk.mode, members.c_str(), nullptr, 0);
            // The drawing is empty when there is no border, no background and no overflow.
            if (!drawing.empty())
                walk.registry->AddEventScript(element, nullptr, 2, walk.mode, drawing.c_str(), nullptr, 0);
            if (!functions.empty())
                walk.registry->AddEventScript(element, nullptr, 0x10, 0x20, functions.c_str(), nullptr, 0);
        }
    }
    AssembleDisplayClassScript(walk, unit, holder, parent);
}

}  // namespace

// ---- the rendered picture ----

namespace {

// One text run copied into the canvas with its colour and the coverage as alpha, measured as the
// colour's light or dark kind is drawn best: blue on black, or yellow on white.
void RenderRun(CBitmapData* out, CCharItem* run, const CFontItem* font, uint32_t colour) {
    int32_t w = run->width, h = run->height;
    if (w < 1 || h < 1)
        return;
    uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    // The sum of the channels can reach 765. Yellow at 510 counts as light, pure red at 255 as
    // dark.
    bool light = red + green + blue > 384;
    CDeviceContext dc;
    // Two extra columns are drawn and read back below, so ink that runs a little past the measured
    // width is kept.
    if (!dc.CreateBitmap(w + 2, h, 24))
        return;
    dc.FillRect(CRect{0, 0, w + 2, h}, light ? 0 : 0xFFFFFF);
    dc.SetBkMode(kBkTransparent);
    dc.SelectFont(PageFont(font->face.data != nullptr ? font->face.data : "Arial", -HTMLElementFontPixels(*font),
                           font->bold ? kWeightBold : kWeightNormal, font->italic != 0, font->charset));
    // Both text colours differ from their background in the blue channel alone, so that one byte
    // measures the coverage.
    dc.SetTextColor(light ? 0xFF0000 : 0x00FFFF);
    // A run marked wide but without wide text falls back to its byte text.
    if (run->wide && run->wideText.length > 0)
        dc.TextOutWide(0, 0, run->wideText.data, run->wideText.length);
    else if (run->text.length > 0)
        dc.TextOutAnsi(0, 0, run->text.data, run->text.length);
    for (int32_t y = 0; y < h; y++) {
        int32_t ty = run->y + y;
        if (ty < 0 || ty >= out->height)
            continue;
        for (int32_t x = 0; x < w + 2; x++) {
            int32_t tx = run->x + x;
            if (tx < 0 || tx >= out->width)
                continue;
            // Blue is the first byte of a 24-bit pixel. On black it is the coverage itself; on
            // white it is inverted, so a value of 55 means 200.
            uint32_t b = dc.Bits()[static_cast<int64_t>(y) * dc.Stride() + x * 3];
            uint32_t coverage = light ? b : 255 - b;
            // The underline is the run's last row at full coverage, without the two extra columns.
            if (font->underline && y == h - 1 && x < w)
                coverage = 255;
            uint8_t* p = out->PixelAddress(tx, ty);
            // The stronger coverage wins where runs overlap: 200 replaces 120 in both colour and
            // alpha, with no blending. Zero coverage writes nothing, so the gaps stay transparent.
            if (coverage <= p[3])
                continue;
            p[0] = static_cast<uint8_t>(blue), p[1] = static_cast<uint8_t>(green), p[2] = static_cast<uint8_t>(red);
            p[3] = static_cast<uint8_t>(coverage);
        }
    }
}

void FillOpaque(CBitmapData* out, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t bgr) {
    // Right and bottom are exclusive, and the rectangle is clipped to the canvas, so callers may
    // pass one that hangs over the edge or is empty.
    for (int32_t y = std::max(top, 0); y < std::min(bottom, out->height); y++)
        for (int32_t x = std::max(left, 0); x < std::min(right, out->width); x++) {
            uint8_t* p = out->PixelAddress(x, y);
            // The number has blue in its high byte and red in its low byte, matching the canvas
            // order of blue, green, red, alpha.
            p[0] = static_cast<uint8_t>(bgr >> 16), p[1] = static_cast<uint8_t>(bgr >> 8), p[2] = static_cast<uint8_t>(bgr);
            p[3] = 255;
        }
}

void RenderRule(CBitmapData* out, const CLayoutItem* r) {
    int32_t l = r->x, t = r->y, rr = r->x + r->width, b = r->y + r->height;
    // A rule one pixel high has no room for edges and is a plain line.
    if (r->height == 1)
        return FillOpaque(out, l, t, rr, b, 0x909090);
    // The body is inset by a pixel, then framed dark at the top and left and light at the bottom
    // and right, which looks sunken. The dark edges stop short of the far corners, which belong to
    // the light ones.
    FillOpaque(out, l + 1, t + 1, rr - 1, b - 1, 0xD0D0D0);
    FillOpaque(out, l, t, rr - 1, t + 1, 0x808080);
    FillOpaque(out, l, t, l + 1, b - 1, 0x808080);
    FillOpaque(out, l, b - 1, rr, b, 0xFCFCFC);
    FillOpaque(out, rr - 1, t, rr, b, 0xFCFCFC);
}

}  // namespace

CBitmap* RenderHtmlElementToBitmap(CHTMLElement* element) {
    // Both contentHeight and the items used below come from this layout. The canvas takes the
    // greater height, so overflowing text is rendered too.
    element->LayoutFromInitText();
    int32_t w = element->CanvasWidth(), h = std::max(element->contentHeight, element->CanvasHeight());
    auto* canvas = new CBitmap(1);
    // This is the reference handed to the caller on success; the failure path below gives it back.
    AddReference(canvas);
    if (w < 1 || h < 1 || !canvas->SetBitmapSize(w, h, kPixelBgra) || !canvas->CreateBitmapSection()) {
        ReleaseReference(canvas);
        return nullptr;
    }
    CBitmapData* out = canvas->GetBitmapData();
    // Zero alpha is also the starting point for the coverage comparison in RenderRun, so the
    // canvas has to be cleared before any run is drawn.
    std::memset(out->pixels, 0, static_cast<size_t>(out->byteSize));
    // Font and colour are running state: the base font holds until the first visible font item,
    // and each such item affects the items after it.
    const CFontItem* font = &element->baseFont;
    uint32_t colour = font->color;
    for (CLayoutItem* item : element->items) {
        if (!item->visible)
            continue;
        switch (item->GetKind()) {
        case kItemFont:
            font = static_cast<CFontItem*>(item);
            // A font item without colours of its own changes the face but leaves the current
            // colour in force.
            if (font->useColors)
                colour = font->color;
            break;
        case kItemChar:
            RenderRun(out, static_cast<CCharItem*>(item), font, colour);
            break;
        case kItemRule:
            RenderRule(out, item);
            break;
        case kItemImage: {
            auto* image = static_cast<CImageItem*>(item);
            // The picture is loaded by name on first need and set on the item, so a later
            // rendering can find it there.
            if (image->picture == nullptr && image->imageName.length > 0)
                image->SetPicture(LoadPageUnit(element, image->imageName.data));
            CBitmap* picture = AsBitmap(image->picture);
            // Anything that is not a bitmap, or does not load, is skipped; the break leaves the
            // switch and the loop goes on.
            if (picture == nullptr || !picture->EnsureLoaded(true))
                break;
            // The spacing is taken off on both sides: an item 120 wide with hSpace 10 gives a
            // picture 100 wide, 10 to the right of the item.
            picture->SetBounds(item->x + image->hSpace, item->y + image->vSpace, item->width - 2 * image->hSpace,
                               item->height - 2 * image->vSpace);
            picture->ApplySettings();
            picture->DrawIntoCanvas(canvas, nullptr, 0, 0, 0);
            break;
        }
        default:
            break;
        }
    }
    canvas->SetPropertyUnit("compression_mode", NewStringUnit("zip"), 0, nullptr);
    return canvas;
}

bool ExportHtmlElementBitmapMovie(CHTMLElement* element, const char* path) {
    CBitmap* canvas = RenderHtmlElementToBitmap(element);
    if (canvas == nullptr)
        return false;
    int32_t w = canvas->CanvasWidth(), h = canvas->CanvasHeight();
    CSwfExport component(false);
    bool written = false;
    // Each record refers to an earlier one by character id, so the order is fixed: bitmap data,
    // the shape filled with it, the placement of that shape, then the frame that shows it. Without
    // bitmap data nothing is written and the result is false.
    if (CSwfCharacterTag* data = ExportSwfBitmapData(component, canvas)) {
        component.AddSwfRecord(data);
        CSwfDefineShape* shape = ExportSwfBitmapFill(canvas, data->characterId, w, h, false, false, true);
        component.AddSwfRecord(shape);
        CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
        component.AddSwfRecord(
            MakeSwfPlaceObject2(false, false, true, false, 1, shape->characterId, &identity, nullptr, 0, nullptr, 0));
        component.AddSwfRecord(new CSwfShowFrame);
        // SWF measures in twentieths of a pixel, so a canvas of 320 by 200 is passed as 6400 by
        // 4000.
        written = component.movie->WriteFile(path, 6, w * 20, h * 20, 1);
    }
    // Gives back the reference from RenderHtmlElementToBitmap on success and failure alike.
    ReleaseReference(canvas);
    return written;
}

// Has to run before class scripts are assembled or rich text is exported for an HTMLElement, since
// it is what connects those steps to the functions above.
void RegisterHtmlElementExport() {
    CClassScriptRow row{};
    row.assemble = AssembleHtmlElementScript;
    RegisterClassScriptRow(kTypeHTMLElement, row);
    CRichTextHooks hooks;
    hooks.getUrlButton = [](CSwfExportTarget& target, int32_t width, int32_t height, const char* url,
                            const char* window) { return ExportSwfGetUrl(target, width, height, url, window); };
    hooks.eventScripts = SpriteEventScripts;
    SetRichTextHooks(hooks);
}
