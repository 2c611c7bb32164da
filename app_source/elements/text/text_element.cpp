// The text element: properties, the outline walk of a native glyph buffer into brush strokes, and the
// building of the letter shapes.

#include "elements/text/text_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/drawing.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "platform/settings.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace {

CUnit* Text_generate(CUnit* self, CMethodCall& call);
CUnit* Text_isBeyondFlash(CUnit* self, CMethodCall& call);

const MethodRow kTextMethods[] = {
    {"generate", &Text_generate, 1, 1, "text", -1},
    {"isBeyondFlash", &Text_isBeyondFlash, 0, 0, "", -1},
};

void RegisterTextMethods(CUnit* prototype) { RegisterMethodTable(prototype, kTextMethods); }

const CUnitClass kTextElementClass = {
    kTypeTextElement, "TextElement", "Text", "text", "element_text", "Sprite", 0, 0,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite,
    kDefaultDisplayColor, nullptr, &RegisterTextMethods};

bool AdvancedModeSetting() {
    SettingValue value;
    return SettingsRead("Software\\VORP\\R3\\Options", "advanced_mode", &value) &&
           value.kind == SettingKind::kNumber && value.number != 0;
}

CBrush* AsBrush(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->GetTypeId() == kTypeBrush
               ? static_cast<CBrush*>(unit)
               : nullptr;
}

CPaint* AsPaint(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->GetTypeId() == kTypePaint
               ? static_cast<CPaint*>(unit)
               : nullptr;
}

double FixedToReal(int32_t v) { return static_cast<double>(v) / 65536.0; }

// The y-flipping matrix every outline is read with: y grows downward as on the canvas.
const CGlyphMatrix kFlipMatrix = {65536, 0, 0, -65536};

void AddStroke(CBrush* brush, CBrushStroke*& last, int32_t kind) {
    CBrushStroke* stroke = NewBrushStrokeUnit(kind);
    brush->AddUnit(stroke, -1, kItemParent);
    last = stroke;
}

// Reads a value of type T at offset in the buffer.
template <class T>
T ReadAt(const uint8_t* bytes, uint32_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

CBrushStroke* CTextElement::AppendGlyphOutline(CBrush* brush, const void* buffer, uint32_t size, double slant,
                                               double scaleX, double scaleY, double offsetX, double offsetY) {
    if (brush == nullptr || buffer == nullptr)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    auto add = [&](CGlyphPoint p) {
        double y = FixedToReal(p.y) * scaleY + offsetY;
        double x = FixedToReal(p.x) * scaleX - slant * y + offsetX;
        brush->AddUnit(NewVector2DUnit(x, y), -1, kItemParent);
    };
    CBrushStroke* result = nullptr;
    CBrushStroke* last = nullptr;
    uint32_t pos = 0;
    while (size >= sizeof(CGlyphContourHeader) && pos <= size - sizeof(CGlyphContourHeader)) {
        auto header = ReadAt<CGlyphContourHeader>(bytes, pos);
        if (header.byteSize < sizeof(CGlyphContourHeader) || header.byteSize > size - pos)
            break;
        const uint32_t end = pos + header.byteSize;
        if (header.type != kGlyphContourType) {
            pos = end;
            continue;
        }
        AddStroke(brush, last, kStrokeLineSegment);
        add(header.start);
        CGlyphPoint current = header.start;
        uint32_t at = pos + sizeof(CGlyphContourHeader);
        while (at + sizeof(CGlyphCurveHeader) <= end) {
            auto curve = ReadAt<CGlyphCurveHeader>(bytes, at);
            const uint32_t points = at + sizeof(CGlyphCurveHeader);
            const uint32_t n = curve.pointCount;
            if (n * sizeof(CGlyphPoint) > end - points)
                break;
            auto point = [&](uint32_t i) { return ReadAt<CGlyphPoint>(bytes, points + i * sizeof(CGlyphPoint)); };
            if (curve.kind == kGlyphCurveLine) {
                for (uint32_t i = 0; i < n; i++) {
                    current = point(i);
                    AddStroke(brush, last, kStrokeLineSegment);
                    add(current);
                }
            } else if (curve.kind == kGlyphCurveQSpline) {
                uint32_t i = 0;
                while (i < n) {
                    CGlyphPoint control = point(i);
                    i++;
                    CGlyphPoint to;
                    if (i >= n) {
                        to = control;  // a lone point: the piece ends on it
                    } else if (i == n - 1) {
                        to = point(i);
                        i++;
                    } else {
                        CGlyphPoint a = point(i - 1), b = point(i);
                        to = {static_cast<int32_t>((int64_t{a.x} + b.x) / 2),
                              static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
                    }
                    AddStroke(brush, last, kStrokeBezierSegment);
                    add(control);
                    AddStroke(brush, last, kStrokeLineSegment);
                    add(to);
                    current = to;
                }
            }
            at = points + n * static_cast<uint32_t>(sizeof(CGlyphPoint));
        }
        if (current.x != header.start.x || current.y != header.start.y) {
            AddStroke(brush, last, kStrokeLineSegment);
            add(header.start);
        }
        AddStroke(brush, last, kStrokeCloseFont);
        result = last;
        pos = end;
    }
    return result;
}

// ---- the element ----

CTextElement::CTextElement(uint32_t flags) : CImage(flags) {
    AddType(kTypeTextElement);
    AddClassName("TextElement");
    if (flags != 0)
        DeclareProperties();
}

const CUnitClass& CTextElement::Class() const { return kTextElementClass; }

void CTextElement::DeclareProperties() {
    DeclareText("text", "", kPropTyped);
    DeclareText("font_face", "Arial", kPropTyped);
    DeclareText("font_charset", "normal", kPropTyped);
    DeclareNumber("font_height", 50, kPropTyped);
    DeclareNumber("font_weight", 70, kPropTyped);
    DeclareBoolean("font_bold", false, kPropTyped);
    DeclareBoolean("font_italic", false, kPropTyped);
    DeclareNumber("font_italic_percent", 0, kPropTyped);
    DeclareNumber("font_spacing", 0, kPropTyped);
    DeclareNumber("font_leading", 0, kPropTyped);
    DeclareBoolean("font_fill", true, kPropTyped);
    DeclareText("letter_mode", "separate", kPropTyped);
    DeclareText("align", "left", kPropTyped);
    DeclareBoolean("remove_spaces", false, kPropTyped);
    DeclareNumber("curve_quality", 50, kPropTyped);
    DeclareBoolean("advanced", AdvancedModeSetting(), kPropTyped);
    CBrush* brush = NewBrush("Brush");
    brush->SetFillColor(0, 0, 0);
    brush->SetFillAlpha(1);
    brush->SetLineColor(0, 0, 0);
    brush->SetLineAlpha(1);
    brush->SetBoolean(kBrushLine, false);
    brush->SetNumber(kBrushLineHardWidth, 0.3);
    brush->SetNumber(kBrushFillAntialiasPercent, 50);
    SetPropertyUnit("brush", brush, kPropTyped | kPropBackLink, nullptr);
    DeclareText("compression_mode", "project", kPropTyped);
    DeclareNumber("compression_quality", 90, kPropTyped);
}

CUnit* CTextElement::Clone(uint32_t flags) {
    CTextElement* copy = new CTextElement(1);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

CBrush* CTextElement::GetTextBrush() const {
    int32_t i = FindProperty("brush");
    return i < 0 ? nullptr : AsBrush(PropertyValue(i));
}

void CTextElement::Rebuild(bool) {
    UpdateOwnerLinks();
    RefreshArea();
    ClearSelection(true);
    const char* text = GetTextProperty("text");
    BuildOutlines(text != nullptr ? text : "");
    PassOwnersToChildren(this, canvasOwner, this, IsSprite() ? this : spriteAncestor, this);
    UpdateMatrix();
    RefreshArea();
}

void CTextElement::UpdateBrush() {
    CBrush* brush = GetTextBrush();
    if (brush == nullptr)
        return;
    for (int32_t i = 0; i < Count(); i++)
        if (CPaint* paint = AsPaint(ItemAt(i)))
            brush->CopyPropertiesTo(paint->GetFirstBrush(), kCloneFull);
    Update(1);
}

void CTextElement::ClearChildShadows() {
    for (int32_t i = 0; i < Count(); i++)
        if (CPaint* paint = AsPaint(ItemAt(i)))
            paint->SetPropertyUnit("shadow_on", NewBooleanUnit(false), 0, nullptr);
}

// ---- script methods ----

namespace {

CUnit* Text_generate(CUnit* self, CMethodCall& call) {
    auto* element = static_cast<CTextElement*>(self);
    const char* text = call.ArgText(0);
    element->SetPropertyUnit("text", NewStringUnit(text != nullptr ? text : ""), 0, call.ctx);
    element->Rebuild(false);
    return nullptr;
}

CUnit* Text_isBeyondFlash(CUnit* self, CMethodCall&) {
    CBrush* brush = static_cast<CTextElement*>(self)->GetTextBrush();
    if (brush == nullptr)
        return NewBooleanUnit(false);
    brush->PrepareStyle();
    return NewBooleanUnit(brush->NeedsOutlineRenderer());
}

}  // namespace

void RegisterTextClasses() {
    RegisterClassFactory("TextElement", []() -> CUnit* { return new CTextElement(1); });
}
