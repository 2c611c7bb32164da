// Building the letter shapes of a text element: a measuring pass over the text's lines, then one
// painting per letter or one painting for the whole text, with the glyph outlines of a system font.
//
// Lines end at a carriage return and line feed pair, a lone carriage return or a lone line feed, the
// same way in every pass. Characters follow the text rule (core/charset.h). Outlines are read
// unhinted and advances are not rounded, as a player draws movie text.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/drawing.h"
#include "core/text_string.h"
#include "elements/text/text_element.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/stroke_stream.h"

namespace {

const CGlyphMatrix kFlipMatrix = {65536, 0, 0, -65536};
constexpr double kScale = 0.2;  // the font is made 5 times the element's font height

// One step of the walk over a text: a line end, a skipped control byte or a character.
struct TextItem {
    enum Kind { kEnd, kBreak, kSkip, kChar } kind;
    uint32_t code;
    int32_t start;  // bytes of the character
    int32_t end;
};

class TextWalk {
public:
    TextWalk(const char* text, int charset) : text_(text), charset_(charset), utf8_(TextReadsAsUtf8(text, charset)) {}

    TextItem Next() {
        TextItem item{TextItem::kEnd, 0, pos_, pos_};
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == 0)
            return item;
        if (c == 13 || c == 10) {
            pos_ += (c == 13 && text_[pos_ + 1] == 10) ? 2 : 1;
            item.kind = TextItem::kBreak;
        } else if (c < 32) {
            pos_++;
            item.kind = TextItem::kSkip;
        } else {
            int p = pos_;
            item.code = NextTextChar(text_, p, utf8_, charset_);
            item.kind = TextItem::kChar;
            pos_ = p + 1;
        }
        item.end = pos_;
        return item;
    }
    // Whether the next step is a character (nothing is consumed).
    bool CharFollows() const {
        auto c = static_cast<unsigned char>(text_[pos_]);
        return c >= 32;
    }

private:
    const char* text_;
    int charset_;
    bool utf8_;
    int pos_ = 0;
};

struct Measure {
    double ascent = 0;   // A: the greatest height above the baseline
    double bearing = 0;  // B: the first character's left bearing
    double width = 0;    // W: the widest line
    std::vector<double> widths;
    uint32_t largestOutline = 0;
};

// The measuring pass; false when a character's metrics cannot be read.
bool MeasureText(CFont* font, const char* text, int charset, Measure& m) {
    TextWalk walk(text, charset);
    double w = 0, a = 0, b = 0;
    bool first = true;
    auto closeLine = [&]() {
        m.ascent = std::max(m.ascent, a);
        m.bearing = std::max(m.bearing, b);
        m.widths.push_back(w);
        m.width = std::max(m.width, w);
        w = a = b = 0;
    };
    for (TextItem item = walk.Next(); item.kind != TextItem::kEnd; item = walk.Next()) {
        if (item.kind == TextItem::kBreak) {
            closeLine();
            continue;
        }
        if (item.kind == TextItem::kSkip)
            continue;
        CGlyphMetrics gm{};
        int32_t size = FontGlyphOutline(font, item.code, &gm, 0, nullptr, &kFlipMatrix);
        if (size == kGlyphError)
            return false;
        m.largestOutline = std::max(m.largestOutline, static_cast<uint32_t>(size));
        if (first) {
            b = gm.originX * kScale;
            first = false;
        }
        a = std::max(a, (static_cast<double>(gm.blackBoxY) - gm.originY) * kScale);
        // The last character of a line counts with its ink width, so right alignment lines up the ink.
        w += walk.CharFollows() ? FontOutlineAdvance(font, item.code) * kScale : gm.blackBoxX * kScale;
    }
    closeLine();
    return true;
}

// The element's settings the shapes take, copied by value.
void CopyFromElement(CTextElement* element, CPaint* paint) {
    enum Kind { kBool, kNumber, kText };
    static const struct {
        const char* name;
        Kind kind;
    } kCopied[] = {{"shadow_on", kBool},         {"shadow_offset", kNumber},    {"shadow_alpha", kNumber},
                   {"shadow_soft_width", kNumber}, {"compression_mode", kText},  {"compression_quality", kNumber},
                   {"curve_quality", kNumber},    {"advanced", kBool}};
    for (const auto& c : kCopied) {
        if (!element->HasProperty(c.name))
            continue;
        // Only what differs is written: the shape's own defaults mostly hold already.
        if (paint->HasProperty(c.name) &&
            (c.kind == kBool     ? element->GetBooleanProperty(c.name) == paint->GetBooleanProperty(c.name)
             : c.kind == kNumber ? element->GetNumberProperty(c.name) == paint->GetNumberProperty(c.name)
                                 : std::strcmp(element->GetTextProperty(c.name), paint->GetTextProperty(c.name)) == 0))
            continue;
        CUnit* value = c.kind == kBool     ? static_cast<CUnit*>(NewBooleanUnit(element->GetBooleanProperty(c.name)))
                       : c.kind == kNumber ? static_cast<CUnit*>(NewNumberUnit(element->GetNumberProperty(c.name)))
                                           : static_cast<CUnit*>(NewStringUnit(element->GetTextProperty(c.name)));
        AddReference(value);
        paint->SetPropertyUnit(c.name, value, 0, nullptr);
        ReleaseReference(value);
    }
}

// Moves the shape's centre to the middle of its points without moving the shape (it stands at the
// origin, unturned), and records no undo step: the shapes are derived data.
void CentreOnPoints(CPaint* shape) {
    CBrush* brush = shape->GetCurrentBrush();
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int32_t i = 0; i < brush->Count(); i++) {
        CUnit* item = brush->ItemAt(i);
        if (!item->IsVector2D())
            continue;
        auto* p = static_cast<CVector2D*>(item);
        left = any ? std::min(left, p->x) : p->x;
        right = any ? std::max(right, p->x) : p->x;
        top = any ? std::min(top, p->y) : p->y;
        bottom = any ? std::max(bottom, p->y) : p->y;
        any = true;
    }
    if (!any)
        return;
    const double cx = std::floor((left + right) / 2), cy = std::floor((top + bottom) / 2);
    shape->SetCenter(cx, cy);
    shape->SetPosition(cx, cy);
}

}  // namespace

void CTextElement::BuildOutlines(const char* text) {
    ClearArray(1);  // derived shapes: rebuilding them is no change of the document
    if (text == nullptr)
        text = "";
    const bool bold = GetBooleanProperty("font_bold");
    const int32_t weight = bold ? static_cast<int32_t>(GetNumberProperty("font_weight") * 10) : 400;
    const int32_t height = static_cast<int32_t>(GetNumberProperty("font_height") * 5);
    const int charset = CharsetFromName(GetTextProperty("font_charset"));
    const char* face = GetTextProperty("font_face");
    CFont* font = CreateFontEx(face != nullptr ? face : "", height, weight, GetBooleanProperty("font_italic"),
                               charset, true);
    if (font == nullptr)
        return;
    CTextMetrics tm{};
    GetFontMetrics(font, &tm);
    const double lineHeight = (tm.height + tm.externalLeading) / 5;  // whole units, as measured
    const double spacing = GetNumberProperty("font_spacing");
    const double leading = GetNumberProperty("font_leading");
    const double slant = GetNumberProperty("font_italic_percent") / 200;

    Measure m;
    if (!MeasureText(font, text, charset, m)) {
        DeleteFont(font);
        return;
    }
    std::vector<uint8_t> buffer(std::max<uint32_t>(m.largestOutline, 1));

    // Every shape starts as the same fresh painting: the element's brush and settings, shown at start.
    CBrush* textBrush = GetTextBrush();
    auto newShape = [this, textBrush]() {
        CPaint* shape = new CPaint(1);
        if (textBrush != nullptr)
            shape->SetSingleBrush(static_cast<CBrush*>(textBrush->Clone(kCloneFull)));
        CopyFromElement(this, shape);
        shape->startShowFlag = true;
        return shape;
    };

    const char* align = GetTextProperty("align");
    const bool center = align != nullptr && std::strcmp(align, "center") == 0;
    const bool right = align != nullptr && std::strcmp(align, "right") == 0;
    size_t line = 0;
    double x = -m.bearing, y = m.ascent;
    auto alignLine = [&]() {
        double w = line < m.widths.size() ? m.widths[line] : m.width;
        if (center)
            x += (m.width - w) / 2;
        else if (right)
            x += m.width - w;
    };
    alignLine();
    auto readOutline = [&](uint32_t code) -> int32_t {
        int32_t n = FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()), buffer.data(),
                                     &kFlipMatrix);
        return n == kGlyphError ? 0 : n;
    };

    const char* mode = GetTextProperty("letter_mode");
    const bool sprites = mode != nullptr && std::strcmp(mode, "sprites") == 0;
    const bool letters = sprites || (mode != nullptr && std::strcmp(mode, "separate") == 0);
    TextWalk walk(text, charset);
    if (letters) {
        CGlyphMetrics o{};
        FontGlyphOutline(font, 'o', &o, 0, nullptr, &kFlipMatrix);
        const double middle = -static_cast<double>(o.blackBoxY >> 1) * kScale;
        const bool removeSpaces = GetBooleanProperty("remove_spaces");
        const char* name = GetName();
        for (TextItem item = walk.Next(); item.kind != TextItem::kEnd; item = walk.Next()) {
            if (item.kind == TextItem::kBreak) {
                x = -m.bearing;
                y += lineHeight + leading;
                line++;
                alignLine();
                continue;
            }
            if (item.kind == TextItem::kSkip)
                continue;
            const double advance = FontOutlineAdvance(font, item.code) * kScale;
            if (item.code == ' ' && removeSpaces) {
                x += advance + spacing;
                continue;
            }
            CPaint* letter = newShape();
            if (sprites)
                letter->SetEnableSprite(true);
            CString letterName(name != nullptr ? name : "");
            letterName.Append(" - ");
            letterName.AppendBytes(item.end - item.start, text + item.start);
            letter->SetName(letterName.data, 0);
            int32_t n = readOutline(item.code);
            if (CBrushStroke* last = AppendGlyphOutline(letter->GetCurrentBrush(), buffer.data(),
                                                        static_cast<uint32_t>(n), slant, kScale, kScale, 0, 0))
                last->kind = kStrokeFillFont;
            const double half = advance / 2;
            letter->SetPosition(x + half, y + middle);
            letter->SetCenter(half, middle);
            x += advance + spacing;
            letter->modified = false;
            AddUnit(letter, -1, kItemParent);
        }
    } else {
        CPaint* shape = newShape();
        CBrush* brush = shape->GetCurrentBrush();
        for (TextItem item = walk.Next(); item.kind != TextItem::kEnd; item = walk.Next()) {
            if (item.kind == TextItem::kBreak) {
                x = -m.bearing;
                y += lineHeight;
                line++;
                alignLine();
                continue;
            }
            if (item.kind == TextItem::kSkip)
                continue;
            int32_t n = readOutline(item.code);
            // Each glyph is filled by itself, as a player fills the glyphs of a text: the filler's
            // work then grows with the glyphs, not with the square of the whole text's edges.
            if (CBrushStroke* stroke =
                    AppendGlyphOutline(brush, buffer.data(), static_cast<uint32_t>(n), slant, kScale, kScale, x, y))
                stroke->kind = kStrokeFillFont;
            x += FontOutlineAdvance(font, item.code) * kScale + spacing;
        }
        shape->SetName(text, 0);
        CentreOnPoints(shape);
        shape->modified = false;
        AddUnit(shape, -1, kItemParent);
    }
    if (CObject* path = PathController())
        path->UpdateMatrix();
    DeleteFont(font);
}
