// The EditBox as a DefineEditText: its font, field record, placement and placement code.

#include "swf/edit_text_export.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/charset.h"
#include "core/text_string.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "object/object_paths.h"
#include "object/passes.h"
#include "page/html.h"
#include "platform/fonts.h"
#include "swf/export_names.h"
#include "swf/rich_text_export.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_fields.h"
#include "swf/swf_font.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// Null until a compiler is installed; placements are then written without their script code.
CEditTextCodeCompiler g_compiler = nullptr;

// The field's text as UTF-8 by the text rule of its character set, without carriage returns.
std::string FieldTextUtf8(const char* text, int charset) {
    // A null text gives an empty string. Dropping '\r' turns a "\r\n" line end into a single "\n",
    // so the player does not see two breaks.
    std::string out;
    if (text == nullptr)
        return out;
    bool utf8 = TextReadsAsUtf8(text, charset);
    for (int pos = 0;; pos++) {
        uint32_t c = NextTextChar(text, pos, utf8, charset);
        if (c == 0)
            break;
        if (c != '\r')
            AppendUtf8CodePoint(out, c);
    }
    return out;
}

// A colour property as 0xRRGGBB: a ColorValue or a number; 0 when the property is missing.
uint32_t ColourProperty(CObject* object, const char* name) {
    int32_t index = object->FindProperty(name);
    if (index < 0)
        return 0;
    CUnit* value = object->PropertyValue(index);
    // Red 255, green 128, blue 0 gives 0xFF8000.
    if (value->GetTypeId() == kTypeColorValue) {
        auto* c = static_cast<CColorValue*>(value);
        return (static_cast<uint32_t>(c->red) << 16) | (c->green << 8) | c->blue;
    }
    double n = value->AsNumber(nullptr);
    // Negative, infinite and NaN values count as black. Larger numbers keep their low 24 bits:
    // 0x1FF0000 becomes 0xFF0000.
    return std::isfinite(n) && n > 0 ? static_cast<uint32_t>(static_cast<int64_t>(n) & 0xFFFFFF) : 0;
}

// The fallback counts only when the property is missing; a property that is present and false
// stays false.
bool BooleanOr(CObject* object, const char* name, bool fallback) {
    return object->FindProperty(name) < 0 ? fallback : object->GetBooleanProperty(name);
}

// The preview's em in pixels for a size in points (96 dots per inch).
int32_t PreviewEm(double points) {
    // 12 points give 16 pixels, and 10 points give 13.33, rounded up to 14. The tiny subtraction
    // keeps a rounding error just above a whole number from adding a pixel. The result stays
    // within 1 to 2000.
    double em = std::ceil(points * 4.0 / 3.0 - 1e-9);
    return em < 1 ? 1 : em > 2000 ? 2000 : static_cast<int32_t>(em);
}

// The gap the preview leaves between lines beyond the font's ascent and descent as the player reads
// them from the exported font, in twips.
int32_t PreviewLeading(const char* face, bool bold, bool italic, int charset, int32_t em,
                       const CSwfDefineFont2* font) {
    // The negative height asks for a font by its em size rather than by its line height, so it
    // matches the em the field is exported with.
    CFont* screen = PageFont(face, -em, bold ? 700 : 400, italic, charset);
    if (screen == nullptr)
        return 0;
    CTextMetrics tm{};
    GetFontMetrics(screen, &tm);
    double line = tm.height + tm.externalLeading;
    // The exported font counts 1024 units to the em. With em 16 and ascent plus descent 1152, the
    // player's line is 18 pixels; a screen line of 19 leaves a gap of 1 pixel, or 20 twips. The
    // gap is negative when the screen line is the shorter one. The font is dereferenced here, so
    // FieldLeading checks it for null first.
    double player = (font->ascent + font->descent) * em / 1024.0;
    double gap = std::round((line - player) * 20);
    return gap < -20000 ? -20000 : gap > 20000 ? 20000 : static_cast<int32_t>(gap);
}

// The field's leading in twips. A device font's record carries no metrics: the player then spaces
// lines by the face's own, so only the face's external leading is left to add.
int32_t FieldLeading(const char* face, bool bold, bool italic, int charset, int32_t em,
                     const CSwfDefineFont2* font) {
    if (font != nullptr && font->ascent + font->descent > 0)
        return PreviewLeading(face, bold, italic, charset, em, font);
    CFont* screen = PageFont(face, -em, bold ? 700 : 400, italic, charset);
    if (screen == nullptr)
        return 0;
    CTextMetrics tm{};
    GetFontMetrics(screen, &tm);
    return tm.externalLeading * 20;
}

int32_t Twips(int32_t pixels) {
    // A pixel is 20 twips. The product is formed in 64 bits so that a huge size is clamped instead
    // of overflowing; negative sizes become 0.
    int64_t t = static_cast<int64_t>(pixels) * 20;
    return t < 0 ? 0 : t > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int32_t>(t);
}

// Margins never fall left of the edge: the field word holds no negative value.
int32_t MarginTwips(int32_t margin) {
    // One pixel is taken off before the conversion: margin 3 gives 40 twips, margin 1 or less
    // gives 0. From 3278 on the product passes 65535 and is clamped to what a 16-bit word holds.
    int64_t t = (static_cast<int64_t>(margin) - 1) * 20;
    return t < 0 ? 0 : t > 65535 ? 65535 : static_cast<int32_t>(t);
}

}  // namespace

// Returns the compiler that was set before, so a caller can put it back afterwards.
CEditTextCodeCompiler SetEditTextCodeCompiler(CEditTextCodeCompiler compiler) {
    CEditTextCodeCompiler before = g_compiler;
    g_compiler = compiler;
    return before;
}

// Gives null when there is nothing to run: no compiler, an ActionScript 3 export, or empty code.
// Callers add the record only when it is not null.
CSwfRecord* CompileEditTextCode(CSwfExport& ex, CObject* element, const char* text) {
    if (g_compiler == nullptr || ex.actionScript3 || text == nullptr || text[0] == 0)
        return nullptr;
    return g_compiler(element, text);
}

// Builds the field record from the box's properties and gets its font from the export, adding the
// font when it is not there yet. The new record is not yet part of the export; ExportTextField
// adds it.
CSwfDefineEditText* MakeEditBoxEditText(CSwfExport& ex, CEditBox* box) {
    int charset = CharsetFromName(box->GetTextProperty("font_charset"));
    bool multiByte = IsMultiByteCharset(charset);
    const char* face = box->GetFontFace();
    if (face == nullptr || face[0] == 0)
        face = "Arial";
    bool bold = box->GetFontBold(), italic = box->GetFontItalic(), outlines = box->GetExportFont();
    CSwfDefineFont2* font = FindOrAddSwfFont2(ex, face, bold, italic, charset, outlines,
                                              box->GetExportCharacters(multiByte));
    std::string text = FieldTextUtf8(box->GetInitText(), multiByte ? 134 : charset);
    double points = box->GetFontHeight();
    // A size that is not a finite number falls back to 12 points, as ceil and the clamps in
    // PreviewEm cannot repair a NaN.
    if (!std::isfinite(points))
        points = 12;
    int32_t em = PreviewEm(points + box->GetExportAdjust());
    int32_t w = box->CanvasWidth(), h = box->CanvasHeight();
    // The bounds are one pixel smaller than the canvas: width 100 gives 99 pixels, or 1980 twips.
    // A canvas of width 0 gives 0, not a negative edge.
    CRect bounds{0, 0, Twips(w - 1), Twips(h - 1)};
    // Opaque black stands unless text_color holds a ColorValue.
    CSwfRgba colour = SwfRgba(0, 0, 0, 255, false);
    int32_t index = box->FindProperty("text_color");
    if (CUnit* c = index >= 0 ? box->PropertyValue(index) : nullptr; c != nullptr && c->GetTypeId() == kTypeColorValue) {
        auto* v = static_cast<CColorValue*>(c);
        colour = SwfRgba(v->red, v->green, v->blue, 255, false);
    }
    int32_t leading = FieldLeading(face, bold, italic, charset, em, font);
    // Sizes go in as twips, so em 16 becomes a font height of 320. The alignment code is lowered
    // by one because DefineEditText counts from 0, which is left. Without a font the font id is 0.
    return new CSwfDefineEditText(
        bounds, true, box->GetMaxLengthOn(), true, box->IsReadOnly(), box->IsPassword(), box->IsMultiline(),
        box->GetWordWrap(), true, outlines, BooleanOr(box, "border", box->borderOn), !box->IsSelectable(), true,
        font != nullptr ? font->characterId : 0, em * 20, colour, box->GetMaxLength(), box->GetAlignmentCode() - 1,
        MarginTwips(box->GetLeftMargin()), MarginTwips(box->GetRightMargin()), 0, leading, "", text.c_str(),
        box->GetBooleanProperty("html"), false);
}

// Null for a box that does not export its font. The extra name "myFont" is the one
// WriteAs3FontMovie exports the font under.
CSwfDefineFont2* AddEditBoxAs3Font(CSwfExport& ex, CEditBox* box) {
    if (box == nullptr || !box->GetExportFont())
        return nullptr;
    int charset = CharsetFromName(box->GetTextProperty("font_charset"));
    const char* face = box->GetFontFace();
    return FindOrAddSwfFont2(ex, face != nullptr && face[0] != 0 ? face : "Arial", box->GetFontBold(),
                             box->GetFontItalic(), charset, true,
                             box->GetExportCharacters(IsMultiByteCharset(charset)), "myFont");
}

void ExportTextField(CSwfExport& ex, CEditBox* box, CSwfPlacementList* list, uint32_t flags) {
    if (box == nullptr || (flags & 2))
        return;
    CSwfDefineEditText* edit = MakeEditBoxEditText(ex, box);
    // Records the placement under the field's character id at the next free depth;
    // WriteTextFieldCode later looks for this entry and writes nothing without it.
    AddSwfPlacement(ex, box, edit->characterId, ex.NextSwfDepth(), 0, 0, 0, nullptr);
    ex.AddSwfRecord(edit);
    if (list != nullptr)
        list->push_back(box);
}

namespace {

std::string ColourLines(CBitmap* field, const std::string& n) {
    std::string code;
    uint32_t border = ColourProperty(field, "border_color");
    // Lines are written only for values that differ from the player's own defaults, black border
    // and white background. A red border gives borderColor = 16711680.
    if (border != 0)
        code += n + ".borderColor = " + std::to_string(border) + ";\r\n";
    // The mask drops whatever stands above the three colour bytes, so the comparison with white
    // sees the colour alone.
    uint32_t background = field->GetBackgroundColor(true) & 0xFFFFFF;
    if (background != 0xFFFFFF)
        code += n + ".backgroundColor = " + std::to_string(background) + ";\r\n";
    return code;
}

std::string ScrollLines(CObject* field, CObject* scroll, const std::string& n) {
    if (scroll == nullptr)
        return {};
    CString path;
    // The path is taken relative to the field, because the script runs on the field and links to
    // the scroll element from there.
    scroll->GetPath(path, kPathRelative, field, false);
    std::string code;
    code += n + ".clickScroll = function (i){ this.scroll += i; }\r\n";
    code += n + ".moveScroll = function (i){ this.scroll = i * (this.maxscroll); }\r\n";
    // The player counts scroll from 1 to maxscroll, so both are lowered by one to give a ratio
    // from 0 to 1: scroll 3 of 5 gives 0.5. The path is escaped because it stands inside a quoted
    // script string.
    code += n + ".onScroller = function (i){ link(\"" + EscapeScriptString(path.data != nullptr ? path.data : "") +
            "\").setRatio((this.scroll - 1) / (this.maxscroll - 1)); }\r\n";
    return code;
}

}  // namespace

// Returns script lines that set up the named field, for either kind of field; anything else, or an
// HTML element not in Flash style, gives an empty string. With statedBackground the background is
// also switched on explicitly.
std::string TextFieldSettingsCode(CObject* field, const char* name, bool statedBackground) {
    std::string n = name != nullptr ? name : "";
    if (CEditBox* box = AsEditBox(field)) {
        // A bordered edit box is filled with its background colour.
        std::string code = statedBackground && BooleanOr(box, "border", box->borderOn) ? n + ".background = true;\r\n" : "";
        code += ColourLines(box, n);
        // A positive order is written as the tab index, 0 takes the field out of the tab sequence,
        // and a negative one writes nothing, leaving the player's own order.
        int32_t t = box->GetTabOrder();
        if (t > 0)
            code += n + ".tabIndex = " + std::to_string(t) + ";\r\n";
        else if (t == 0)
            code += n + ".tabEnabled = false;\r\n";
        return code;
    }
    CHTMLElement* element = AsHTMLElement(field);
    if (element == nullptr || !element->IsFlashStyle())
        return {};
    // The field's one border flag shows both border and background; the lines take away the one the
    // element does not have.
    bool border = element->GetBooleanProperty("border"), background = element->GetBooleanProperty("background");
    std::string code = statedBackground && background ? n + ".background = true;\r\n" : "";
    code += ColourLines(element, n);
    if (background && !border)
        code += n + ".border = false;\r\n";
    else if (border && !background)
        code += n + ".background = false;\r\n";
    return code;
}

std::string EditBoxPlacementCode(CEditBox* box, const char* name) {
    std::string n = name != nullptr ? name : "";
    return TextFieldSettingsCode(box, name) + ScrollLines(box, box->FindScrollElement(), n);
}

// Writes the place record of a box whose definition was exported before, then the script that sets
// the field up. It takes the first placement with a real character id; a box without one adds
// nothing.
void WriteTextFieldCode(CSwfExport& ex, CEditBox* box, CSwfRecordList& records, bool withMatrix,
                        bool withColorTransform) {
    CSwfElementState& st = ex.State(box);
    const CSwfPlacement* placement = nullptr;
    for (const CSwfPlacement& p : st.placements)
        if (p.characterId != -1) {
            // Points into the state's placements, so none may be added or removed before the place
            // record is made.
            placement = &p;
            break;
        }
    if (placement == nullptr)
        return;
    if (st.exportName.empty())
        AssignExportName(ex, box);
    std::string name = ex.State(box).exportName;
    std::unique_ptr<CSwfColorTransform> cx;
    // The colour parts stay at 255; only the alpha carries a value, the box's accumulated one.
    if (withColorTransform)
        cx = std::make_unique<CSwfColorTransform>(true, false, 0, 0, 0, 0, 255, 255, 255,
                                                  box->GetAccumulatedAlpha255());
    CSwfElementMatrix m = ComputeSwfMatrix(box, 0, 0, 0, true);
    std::unique_ptr<CSwfMatrix> matrix;
    // The matrix only moves the field, with scale and rotation switched off. Pixels become twips:
    // an offset of 12.5 gives 250.
    if (withMatrix)
        matrix = std::make_unique<CSwfMatrix>(false, 0, 0, false, 0, 0, static_cast<int32_t>(std::lround(m.tx * 20)),
                                              static_cast<int32_t>(std::lround(m.ty * 20)));
    records.Add(MakeSwfPlaceObject2(false, false, true, false, placement->depth, placement->characterId, matrix.get(),
                                    cx.get(), 0, name.c_str(), 0));
    // Marks the box as placed, so that the next PlaceEditBox call takes the general path instead
    // of placing the field again.
    ex.State(box).placed = 1;
    std::string code = EditBoxPlacementCode(box, name.c_str());
    // The action follows the place record because its lines address the field by the name given
    // there.
    if (CSwfRecord* action = CompileEditTextCode(ex, box, code.c_str()))
        records.Add(action);
}

namespace {

void ExportEditBoxDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows)
        return;
    ExportTextField(ex, AsEditBox(unit), list, 0);
}

// The first placement writes the complete field with matrix and colour transform, whatever the
// three switches say. Later calls, and units that are not edit boxes, go through
// ExportElementToSwf, which gets the switches.
void PlaceEditBox(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                  bool alpha) {
    CEditBox* box = AsEditBox(unit);
    if (box == nullptr)
        return ExportElementToSwf(ex, unit, records, position, transform, alpha);
    if (ex.State(box).placed)
        return ExportElementToSwf(ex, unit, records, position, transform, alpha);
    WriteTextFieldCode(ex, box, records, true, true);
}

}  // namespace

// ---- the HTMLElement ----

namespace {

// Only the mode "export" embeds glyphs; a missing mode or any other one leaves the font to the
// player's device.
bool EmbedsFont(CHTMLElement* element) {
    const char* mode = element->GetExportFlashFont();
    return mode != nullptr && std::strcmp(mode, "export") == 0;
}

// The characters whose glyphs an embedded font holds: the page's text, or codes 32 to 127.
std::string FontCharacters(CHTMLElement* element) {
    std::string characters;
    if (!element->GetBooleanProperty("export_font_outlines"))
        return element->GetPageTextUtf8();
    for (int c = 32; c <= 127; c++)
        characters += static_cast<char>(c);
    return characters;
}

}  // namespace

// Null when the element is missing, is not in Flash style, or does not embed its font. An empty
// face becomes Arial, as in MakeHtmlElementEditText, so both ask for the same font.
CSwfDefineFont2* AddHtmlElementAs3Font(CSwfExport& ex, CHTMLElement* element) {
    if (element == nullptr || !element->IsFlashStyle() || !EmbedsFont(element))
        return nullptr;
    // Named by its face, as the field's player HTML names it.
    const char* face = element->GetFontFace();
    return FindOrAddSwfFont2(ex, face != nullptr && face[0] != 0 ? face : "Arial", element->GetFontBold(),
                             element->GetFontItalic(), element->GetCharset(), true, FontCharacters(element).c_str());
}

namespace {

// For a field that is neither kind, AsHTMLElement gives null and so does the result.
CSwfDefineFont2* AddAs3Font(CSwfExport& ex, CObject* field) {
    if (CEditBox* box = AsEditBox(field))
        return AddEditBoxAs3Font(ex, box);
    return AddHtmlElementAs3Font(ex, AsHTMLElement(field));
}

// Every edit box and rich-text element in the tree, each once.
void CollectTextFields(CObject* object, std::vector<CObject*>& fields, std::set<CObject*>& seen) {
    // The set both keeps a field from being listed twice and ends the walk where objects refer
    // back to one another.
    if (object == nullptr || !seen.insert(object).second)
        return;
    if (AsEditBox(object) != nullptr || AsHTMLElement(object) != nullptr)
        fields.push_back(object);
    ForEachSavedChild(object, [&](CObject* child) { CollectTextFields(child, fields, seen); });
    // Items of an array are walked in addition to its saved children; an item met by both ways is
    // taken once thanks to the set.
    if (object->IsArray())
        ForEachObjectItem(static_cast<CArray*>(object), [&](CObject* item) { CollectTextFields(item, fields, seen); });
}

}  // namespace

// Writes a movie that holds nothing but fonts, using an export of its own so that the main one is
// not changed. Returns false without writing when the field embeds no font, and otherwise the
// result of writing the file.
bool WriteAs3FontMovie(CObject* exportCopy, CObject* field, const char* path) {
    CSwfExport own;
    own.project = exportCopy;
    // The field's own font is requested first, as it is the one exported by name below.
    CSwfDefineFont2* font = AddAs3Font(own, field);
    if (font == nullptr)
        return false;
    // The compiled movie keeps one font of a name and style: the file of each field holds the glyphs of
    // every field of the export whose font goes by the same name and style.
    std::vector<CObject*> fields;
    std::set<CObject*> seen;
    CollectTextFields(exportCopy, fields, seen);
    for (CObject* other : fields)
        if (other != field)
            AddAs3Font(own, other);
    // The closing zero goes on after the loop, once no more fonts are looked up or added.
    font->name.AppendChar(0);
    // Exports the font under the name "myFont", so that other code can ask for it by that name.
    own.AddSwfRecord(new CSwfExportAssets(font->characterId, "myFont"));
    // Ends the movie's single frame; definitions have to stand before it.
    own.AddSwfRecord(new CSwfShowFrame);
    return own.movie->WriteFile(path, 9, 20, 20, 1.0);
}

// The counterpart of MakeEditBoxEditText for rich text: the content is the element's player HTML,
// and the field is always read-only, multi-line, wrapped and not selectable, with no length limit.
CSwfDefineEditText* MakeHtmlElementEditText(CSwfExport& ex, CHTMLElement* element) {
    int charset = element->GetCharset();
    const char* face = element->GetFontFace();
    if (face == nullptr || face[0] == 0)
        face = "Arial";
    bool bold = element->GetFontBold(), italic = element->GetFontItalic();
    const bool outlines = EmbedsFont(element);
    std::string html = element->GetPlayerHtml();
    CSwfDefineFont2* font = FindOrAddSwfFont2(ex, face, bold, italic, charset, outlines,
                                              FontCharacters(element).c_str());
    double points = element->GetFontHeight();
    if (!std::isfinite(points))
        points = 12;
    int32_t em = PreviewEm(points + element->GetExportAdjust());
    int32_t w = element->CanvasWidth(), h = element->CanvasHeight();
    CRect bounds{0, 0, Twips(w - 1), Twips(h - 1)};
    uint32_t rgb = element->GetTextColor();
    // Splits 0xRRGGBB into its bytes: 0xFF8000 gives 255, 128 and 0, fully opaque.
    CSwfRgba colour = SwfRgba((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255, false);
    // Either property sets the flag; TextFieldSettingsCode then writes the line that removes the
    // unwanted half.
    bool border = element->GetBooleanProperty("border") || element->GetBooleanProperty("background");
    int32_t leading = FieldLeading(face, bold, italic, charset, em, font);
    return new CSwfDefineEditText(bounds, true, false, true, true, false, true, true, true, outlines, border, true,
                                  true, font != nullptr ? font->characterId : 0, em * 20, colour, 16, 0,
                                  MarginTwips(element->GetLeftMargin()), MarginTwips(element->GetRightMargin()), 0,
                                  leading, "", html.c_str(), true, false);
}

void ExportHtmlElement(CSwfExport& ex, CHTMLElement* element, CSwfPlacementList* list, uint32_t flags) {
    if (element == nullptr || (flags & 2))
        return;
    // The page has to be loaded before its text, size or style can be exported; when that fails,
    // the element is left out.
    if (!element->EnsureLoaded(true))
        return;
    // Flash style becomes one text field, any other style a sprite. If the sprite cannot be made,
    // the element is not added to the list, so the list names only what was defined.
    if (element->IsFlashStyle()) {
        CSwfDefineEditText* edit = MakeHtmlElementEditText(ex, element);
        AddSwfPlacement(ex, element, edit->characterId, ex.NextSwfDepth(), 0, 0, 0, nullptr);
        ex.AddSwfRecord(edit);
    } else if (!ExportRichTextSprite(ex, element)) {
        return;
    }
    if (list != nullptr)
        list->push_back(element);
}

// Only a Flash-style element is a text field in the movie; for the others there is nothing the
// lines could set, so the code is empty.
std::string HtmlElementPlacementCode(CHTMLElement* element, const char* name) {
    if (element == nullptr || !element->IsFlashStyle())
        return {};
    std::string n = name != nullptr ? name : "";
    return TextFieldSettingsCode(element, name) + ScrollLines(element, element->FindScrollElement(), n);
}

namespace {

void ExportHtmlElementDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows)
        return;
    ExportHtmlElement(ex, AsHTMLElement(unit), list, 0);
}

void PlaceHtmlElement(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                      bool alpha) {
    // Read before ExportElementToSwf runs, since the placing itself may change the mark. The setup
    // code goes out only with the first placement, after the records that put the field on the
    // stage.
    bool first = !ex.State(unit).placed;
    ExportElementToSwf(ex, unit, records, position, transform, alpha);
    CHTMLElement* element = AsHTMLElement(unit);
    if (!first || element == nullptr || !element->IsFlashStyle())
        return;
    CSwfElementState& st = ex.State(unit);
    if (st.exportName.empty())
        AssignExportName(ex, unit);
    std::string code = HtmlElementPlacementCode(element, ex.State(unit).exportName.c_str());
    if (CSwfRecord* action = CompileEditTextCode(ex, element, code.c_str()))
        records.Add(action);
}

}  // namespace

// Connects both field types to the export walk by type id; it has to run before an export, or the
// walk would not find these functions. The braces clear the rest of each row, so nothing else is
// set for these types.
void RegisterEditTextRows() {
    CSwfWalkRow row{};
    row.exportDefinitions = ExportEditBoxDefinitions;
    row.placeRecords = PlaceEditBox;
    RegisterSwfWalkRow(kTypeEditBox, row);
    CSwfWalkRow html{};
    html.exportDefinitions = ExportHtmlElementDefinitions;
    html.placeRecords = PlaceHtmlElement;
    RegisterSwfWalkRow(kTypeHTMLElement, html);
}
