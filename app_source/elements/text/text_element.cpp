// The text element: properties, the outline walk of a native glyph buffer into brush strokes, and the
// building of the letter shapes.

#include "elements/text/text_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/drawing.h"
#include "core/glyph_outline.h"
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

// Holds the text element's properties and script methods, and carries a changed text or brush over
// to its letter shapes. A new text goes into the "text" property, and Rebuild then has
// BuildOutlines replace the children; for each glyph that calls AppendGlyphOutline, where a
// StrokeWriter turns the walked contours into strokes of the shape's brush. A change of the
// element's brush takes a shorter way: the hook set in RegisterTextClasses calls UpdateBrush,
// which restyles the existing shapes and leaves their outlines alone.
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

// A missing setting, or one that is not a number, counts as off.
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

// Outline coordinates are 16.16 fixed point: 65536 is 1.0 and 98304 is 1.5.
double FixedToReal(int32_t v) { return static_cast<double>(v) / 65536.0; }

}  // namespace

namespace {

// Turns the walk of a native outline into strokes of a brush.
struct StrokeWriter {
    CBrush* brush;
    double slant, scaleX, scaleY, offsetX, offsetY;
    CBrushStroke* last = nullptr;
    CBrushStroke* result = nullptr;
    CGlyphPoint current{};

    // The stroke is added first and its point right after it, so the pair stays together in the
    // stream. y is worked out before x because the slant uses the finished y. With scales of 0.2,
    // a slant of 0.25 and no offsets, the point (10, -20) gives y = -4 and x = 2 + 1 = 3: points
    // above the baseline have negative y and lean to the right.
    void Point(int32_t kind, CGlyphPoint p) {
        CBrushStroke* stroke = NewBrushStrokeUnit(kind);
        brush->AddUnit(stroke, -1, kItemParent);
        last = stroke;
        double y = FixedToReal(p.y) * scaleY + offsetY;
        double x = FixedToReal(p.x) * scaleX - slant * y + offsetX;
        brush->AddUnit(NewVector2DUnit(x, y), -1, kItemParent);
    }
    void Start(CGlyphPoint p) {
        Point(kStrokeLineSegment, p);
        current = p;
    }
    void Line(CGlyphPoint p) {
        Point(kStrokeLineSegment, p);
        current = p;
    }
    // A curve becomes two strokes, a bezier segment holding the control point and a line segment
    // holding the end point. When the end is implied it is the midpoint of a and b, summed in 64
    // bits so that large coordinates cannot overflow: 3 and -6 give -3 / 2 = -1.
    void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) {
        CGlyphPoint to = b;
        if (implied)  // on the raw fixed values, truncated toward zero
            to = {static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
        Point(kStrokeBezierSegment, control);
        Point(kStrokeLineSegment, to);
        current = to;
    }
    void End(CGlyphPoint start) {
        // The raw integers are compared, so the test is exact and no closing line of zero length
        // is added.
        if (current.x != start.x || current.y != start.y)
            Point(kStrokeLineSegment, start);
        CBrushStroke* stroke = NewBrushStrokeUnit(kStrokeCloseFont);
        brush->AddUnit(stroke, -1, kItemParent);
        // Each contour overwrites this, which leaves the glyph's last close stroke; BuildOutlines
        // turns that one into the stroke that fills the glyph.
        result = stroke;
    }
};

}  // namespace

CBrushStroke* CTextElement::AppendGlyphOutline(CBrush* brush, const void* buffer, uint32_t size, double slant,
                                               double scaleX, double scaleY, double offsetX, double offsetY) {
    if (brush == nullptr || buffer == nullptr)
        return nullptr;
    // The braces fill the members in declaration order, so a new member without a default must not
    // be put among these seven without changing this line.
    StrokeWriter writer{brush, slant, scaleX, scaleY, offsetX, offsetY};
    WalkGlyphOutline(buffer, size, writer);
    return writer.result;
}

// ---- the element ----

CTextElement::CTextElement(uint32_t flags) : CImage(flags) {
    AddType(kTypeTextElement);
    AddClassName("TextElement");
    // With flags of 0 none of these properties are declared; Clone and the class factory pass 1.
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
    // The brush gets its values before it is attached, so that no text element is above it while
    // it is being set up.
    CBrush* brush = NewBrush("Brush");
    brush->SetFillColor(0, 0, 0);
    brush->SetLineColor(0, 0, 0);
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
    // The letter shapes are copied as they are, not built again from the font.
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
    // This comes before BuildOutlines, which discards the old children that a selection could
    // still refer to.
    ClearSelection(true);
    const char* text = GetTextProperty("text");
    BuildOutlines(text != nullptr ? text : "");
    // The children were made just now and need their owner links before the matrix is updated.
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
    CUnit* off = NewBooleanUnit(false);
    // The same unit is passed to every child, so a reference is held across the loop and given up
    // only afterwards.
    AddReference(off);
    for (int32_t i = 0; i < Count(); i++)
        if (CPaint* paint = AsPaint(ItemAt(i)))
            paint->SetPropertyUnit("shadow_on", off, 0, nullptr);
    ReleaseReference(off);
}

// ---- script methods ----

namespace {

CUnit* Text_generate(CUnit* self, CMethodCall& call) {
    auto* element = static_cast<CTextElement*>(self);
    const char* text = call.ArgText(0);
    CUnit* value = NewStringUnit(text != nullptr ? text : "");
    AddReference(value);
    // The property must be set before Rebuild, which reads the text from there and not from the
    // argument. A null argument becomes an empty text.
    element->SetPropertyUnit("text", value, 0, call.ctx);
    ReleaseReference(value);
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
    // A change of the element's own brush restyles every letter; a letter's own brush stays its own.
    SetBrushChangeHook([](CBrush* brush) {
        CObject* holder = brush->GetParentOfType(kTypeTextElement);
        auto* element = holder != nullptr ? dynamic_cast<CTextElement*>(holder) : nullptr;
        // A letter's brush also finds this element as a parent, so only the identity test tells
        // the two apart. It also stops the copying in UpdateBrush from starting another round,
        // should that report changes of the letters' brushes.
        if (element != nullptr && element->GetTextBrush() == brush)
            element->UpdateBrush();
    });
    RegisterClassFactory("TextElement", []() -> CUnit* { return new CTextElement(1); });
}
