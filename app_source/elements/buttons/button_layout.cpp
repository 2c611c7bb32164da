// The generated backgrounds of a button: one painting per state (normal, mouse over, button down,
// button on) drawn with the button's brushes in the shape of "background_style", with an optional
// glow line and a shadow, plus copies of the normal content for the states that have none; and the
// rounded default look of text buttons.

#include <cmath>
#include <cstring>

#include "elements/buttons/button.h"
#include "object/property_flags.h"
#include "values/color_value.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace {

struct StyleRow {
    const char* style;
    int32_t kind;
};
// These are the texts "background_style" is compared with, exactly and by case. "none" has no row,
// so it yields kind 0 like an unknown style.
constexpr StyleRow kStyles[] = {
    {"square", kStrokeRectangle},          {"bevelled", kStrokeBevelledRectangle},
    {"shape", kStrokeShapedRectangle},     {"rounded", kStrokeRoundedRectangle},
    {"circular", kStrokeCircularRectangle}, {"oval", kStrokeCircle},
};

// The cast happens only after the type id matches, so callers can pass null or whatever a property
// holds and test the result for null.
CBrush* AsBrush(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->GetTypeId() == kTypeBrush
               ? static_cast<CBrush*>(unit)
               : nullptr;
}

}  // namespace

const char* const kButtonStateBrushNames[3] = {"mouse_over_brush", "button_down_brush", "button_on_brush"};

// The brush comes back without a reference, so a caller that keeps or drops it must add one first,
// as NewButtonStateBrush and ApplyDefaultAppearance do.
CBrush* NewButtonBrush(bool rounded) {
    CBrush* brush = NewBrush("Brush");
    if (!rounded) {
        brush->SetLineColor(128, 128, 128);
        brush->SetFillColor(240, 240, 240);
        brush->SetNumber(kBrushFillEdgeHardWidth, 4);
        brush->SetBoolean(kBrushLine, true);
        return brush;
    }
    brush->SetFillColor(232, 232, 232);
    brush->SetLineColor(128, 128, 128);
    brush->SetNumber(kBrushFillEdgeHardWidth, 4);
    brush->SetBoolean(kBrushFillLight, true);
    brush->SetNumber(kBrushLightShadePercent, 60);
    brush->SetNumber(kBrushRoundRadius, 40);
    brush->SetNumber(kBrushLineHardWidth, 0);
    brush->SetFillGradient(new CGradient(true));
    return brush;
}

CBrush* NewButtonStateBrush(bool rounded, int32_t state) {
    CBrush* brush = NewButtonBrush(rounded);
    // The source brush has no holder yet; adding a reference and releasing it after the clone is
    // what disposes of it.
    AddReference(brush);
    auto* copy = static_cast<CBrush*>(static_cast<CObject*>(brush->Clone(kBrushCopyFlags)));
    ReleaseReference(brush);
    if (rounded) {
        // The fills step up from the normal 232: 240 for mouse over and button down, 248 for
        // button on. Plain state brushes keep the colours of the normal brush.
        const uint8_t fill = state == 2 ? 248 : 240;
        copy->SetLineColor(128, 128, 128);
        copy->SetFillColor(fill, fill, fill);
    }
    return copy;
}

namespace {

CBrush* ButtonBrush(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i < 0 ? nullptr : AsBrush(o->PropertyValue(i));
}

// Sets a property of the target to a copy (clone flags 58) of the source's value of that name.
void CopyValue(CObject* target, const CObject* source, const char* name) {
    // When the source lacks the property, the target keeps its own value.
    int32_t i = source->FindProperty(name);
    if (i < 0)
        return;
    CUnit* copy = HeldCopy(source->PropertyValue(i), kCloneFull);
    if (copy == nullptr)
        return;
    target->SetPropertyUnit(name, copy, 0, nullptr);
    ReleaseReference(copy);
}

// Rounds toward zero, so -3.7 becomes -3. NaN becomes 0, and values beyond the 32-bit range are
// clamped, because a plain cast of either would be undefined.
int32_t Truncate(double v) { return std::isnan(v) ? 0 : SaturateToInt32(std::trunc(v)); }

struct StateRow {
    const char* paintName;
    const char* brush;      // null: the button's own brush alone
    const char* glow;
    const char* glowColor;
    const char* alpha;
};
// The row order must match the shift and sets arrays in Layout, which are read with the same
// index.
constexpr StateRow kStates[] = {
    {"normal background", nullptr, "normal_glow", "normal_glow_color", "normal_background_alpha"},
    {"mouse over background", "mouse_over_brush", "mouse_over_glow", "mouse_over_glow_color",
     "mouse_over_background_alpha"},
    {"button down background", "button_down_brush", "button_down_glow", "button_down_glow_color",
     "button_down_background_alpha"},
    {"button on background", "button_on_brush", "button_on_glow", "button_on_glow_color",
     "button_on_background_alpha"},
};

}  // namespace

int32_t ButtonShapeKind(const char* style) {
    if (style != nullptr)
        for (const StyleRow& row : kStyles)
            if (std::strcmp(row.style, style) == 0)
                return row.kind;
    return 0;
}

void AppendButtonShape(CBrush* brush, const char* style, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t kind = ButtonShapeKind(style);
    if (brush == nullptr || kind == 0)
        return;
    brush->AddUnit(NewBrushStrokeUnit(kind), -1, kItemParent);
    brush->AddUnit(NewVector2DUnit(left, top), -1, kItemParent);
    brush->AddUnit(NewVector2DUnit(right, bottom), -1, kItemParent);
    brush->AddUnit(NewBrushStrokeUnit(kStrokeFillUnder), -1, kItemParent);
}

// Clears what the previous layout made, settles the rectangle, puts one painting into each
// existing state set, then fills the sets that have no content with copies of the normal one. The
// early returns come after the clearing, so style "none" or empty content leaves the button
// without backgrounds.
void CButton::Layout(const CRect* rect, bool expand) {
    UpdateOwnerLinks();
    RedrawSelf();
    const char* styleText = GetTextProperty("background_style");
    CString style(styleText != nullptr ? styleText : "");
    if (CImage* fade = GetAnimationElements())
        fade->ClearArray(0);
    // This must precede the measuring below: an old background still in place would count as
    // content, and its padding would be added again.
    RemoveGeneratedStateElements();
    if (std::strcmp(style.data, "none") == 0) {
        DeclareBoolean("onion_skin", true, kPropTyped);
        return;
    }
    DeclareBoolean("onion_skin", false, kPropTyped);
    CRect bounds = GetLocalBounds(0x20);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
        return;
    const double ew = GetNumberProperty("extra_width"), eh = GetNumberProperty("extra_height");
    const double er = GetNumberProperty("extra_right"), eb = GetNumberProperty("extra_bottom");
    // The width and height extras apply on both sides, the right and bottom extras on one. Content
    // from 0 to 100 with extra_width 10 and extra_right 5 spans -10 to 115.
    double L = bounds.left - ew, T = bounds.top - eh, R = bounds.right + ew + er, B = bounds.bottom + eh + eb;
    if (rect != nullptr) {
        L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
        if (expand)
            L -= ew, T -= eh, R += ew + er, B += eh + eb;
        // The final rectangle, extras included, is stored so that later calls without a rectangle
        // reuse it.
        CUnit* kept = NewRectangleUnitFromFloatRect(static_cast<float>(L), static_cast<float>(T),
                                                    static_cast<float>(R), static_cast<float>(B));
        AddReference(kept);
        SetPropertyUnit("button_rect", kept, 0, nullptr);
        ReleaseReference(kept);
    } else {
        // A stored rectangle wins over the measured content and is taken as it stands; expand
        // plays no part here, so the extras are not added twice.
        int32_t i = FindProperty("button_rect");
        CUnit* kept = i >= 0 ? PropertyValue(i) : nullptr;
        if (kept != nullptr && kept->GetTypeId() == kTypeRectangle) {
            const CRectF& r = static_cast<CRectangle*>(kept)->bounds;
            L = r.left, T = r.top, R = r.right, B = r.bottom;
        }
    }
    // These shifts offset the movement PrepareRun gives the sets. With a shadow offset of 5, a
    // hover set raised by 2 gets 7 and a pressed set lowered by 2 gets 3, so the shadow stays in
    // place while the button seems to move.
    const int32_t shift[] = {0, GetMouseOverOffset(), -GetButtonDownOffset(), -GetButtonOnOffset()};
    CImage* sets[] = {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements()};
    CBrush* brush = ButtonBrush(this, "brush");
    for (int32_t s = 0; s < 4; ++s) {
        const StateRow& row = kStates[s];
        if (sets[s] == nullptr)
            continue;
        CPaint* paint = new CPaint(1);
        paint->SetName(row.paintName, 0);
        // Index 0 puts the background ahead of the content, and the copying loop further down
        // relies on this when it starts at item 1.
        sets[s]->InsertUnit(0, paint, -1);
        if (brush != nullptr) {
            CBrush* copy = AsBrush(HeldCopy(brush, kBrushCopyFlags));
            if (copy != nullptr) {
                AppendButtonShape(copy, style.data, Truncate(L), Truncate(T), Truncate(R), Truncate(B));
                paint->AddBrush(copy);
                CUnit* made = nullptr;
                // Only the line colour, fill colour and gradient come from the state brush;
                // widths, radius and other settings remain those of the button's own brush. made
                // is set only when a temporary default had to be built, and is released after the
                // copying.
                if (const CBrush* colours = row.brush != nullptr ? StateBrushToRead(row.brush, made) : nullptr) {
                    CopyValue(copy, colours, "line_color");
                    CopyValue(copy, colours, "fill_color");
                    CopyValue(copy, colours, "fill_gradient");
                }
                ReleaseReference(made);
                ReleaseReference(copy);
            }
            if (GetBooleanProperty(row.glow)) {
                CBrush* glow = NewBrush(nullptr);
                AddReference(glow);
                // The glow starts from the button's own brush, then becomes a thin line without
                // fill in the state's glow colour. It is drawn one unit inside the background:
                // edges at 0 and 100 give a glow from 1 to 99.
                brush->CopyPropertiesTo(glow, kCloneProperties | kCloneSharedWithCopies);
                int32_t c = FindProperty(row.glowColor);
                CUnit* colour = c >= 0 ? HeldCopy(PropertyValue(c), kCloneFull) : nullptr;
                if (colour != nullptr) {
                    glow->SetLineColorValue(colour, true);
                    ReleaseReference(colour);
                }
                glow->SetBoolean(kBrushLine, true);
                glow->SetBoolean(kBrushFill, false);
                glow->SetNumber(kBrushLineHardWidth, 0.7);
                glow->SetNumber(kBrushLineSoftWidth, 0.7);
                AppendButtonShape(glow, style.data, Truncate(L + 1), Truncate(T + 1), Truncate(R - 1), Truncate(B - 1));
                paint->AddBrush(glow);
                ReleaseReference(glow);
            }
        }
        paint->SetShadowOn(GetShadowOn());
        paint->SetPropertyUnit("shadow_offset", NewNumberUnit(GetShadowOffset() + shift[s]), 0, nullptr);
        paint->SetPropertyUnit("shadow_alpha", NewNumberUnit(GetNumberProperty("shadow_alpha")), 0, nullptr);
        // The property is a percentage and the painting takes a fraction, so 80 becomes 0.8.
        paint->SetAlpha(GetNumberProperty(row.alpha) / 100);
        SetLayoutGenerated(paint, true);
        paint->modified = 0;
    }
    CImage* normal = sets[0];
    for (int32_t s = 1; s < 4 && normal != nullptr; ++s) {
        // A count of one means the set holds nothing but the background just added. A set with
        // content of its own is left alone.
        if (sets[s] == nullptr || sets[s]->Count() != 1)
            continue;
        for (int32_t i = 1; i < normal->Count(); ++i) {
            CUnit* item = normal->ItemAt(i);
            if (!item->IsObject())
                continue;
            CUnit* copy = HeldCopy(item, kCloneFull);
            if (copy == nullptr)
                continue;
            if (copy->IsObject())
                SetLayoutGenerated(static_cast<CObject*>(copy), true);
            sets[s]->AddUnit(copy, -1, kItemParent);
            ReleaseReference(copy);
        }
    }
    UpdateMatrix();
    Update(1);
}

// With no rectangle given, a rebuild keeps the one stored in "button_rect" if there is one, and
// otherwise measures the content again.
void CButton::Rebuild(bool) { Layout(nullptr, false); }

CBrush* CButton::StateBrushToRead(const char* name, CUnit*& made) {
    made = nullptr;
    int32_t i = FindProperty(name);
    if (i < 0)
        return nullptr;
    // Reading the property value would count as the first read and end the waiting, so a temporary
    // default is made instead and the record stays untouched.
    if (!DefaultWaitsForRead(i))
        return AsBrush(PropertyValue(i));
    made = MakeDefaultOnRead(i);
    AddReference(made);
    return AsBrush(made);
}

// Only properties and the brush recipe are set here; the method does not call Layout itself, so
// the backgrounds follow with the next layout.
void CButton::ApplyDefaultAppearance() {
    CBrush* brush = NewButtonBrush(true);
    AddReference(brush);
    SetPropertyUnit("brush", brush, 3, nullptr);
    ReleaseReference(brush);
    CArray* attach = new CArray(true);
    attach->SetName("Attach images", 0);
    AddReference(attach);
    SetPropertyUnit("attach_images", attach, 3, nullptr);
    ReleaseReference(attach);
    // State brushes still waiting for their first read are made from the new recipe when read.
    roundedBrushes_ = 1;
    for (int32_t k = 0; k < 3; ++k) {
        int32_t i = FindProperty(kButtonStateBrushNames[k]);
        if (i >= 0 && DefaultWaitsForRead(i))
            continue;
        // A brush that has already been read no longer follows the recipe, so it is replaced
        // outright.
        CBrush* copy = NewButtonStateBrush(true, k);
        AddReference(copy);
        SetPropertyUnit(kButtonStateBrushNames[k], copy, 3, nullptr);
        ReleaseReference(copy);
    }
    for (const char* name : {"normal_text_color", "mouse_over_text_color", "button_down_text_color",
                             "button_on_text_color"}) {
        // Each text colour gets its own unit, so that changing one in place cannot alter the other
        // three.
        CUnit* black = NewColorUnit(0, 0, 0, 255);
        AddReference(black);
        SetPropertyUnit(name, black, 0, nullptr);
        ReleaseReference(black);
    }
    CUnit* style = NewStringUnit("rounded");
    AddReference(style);
    SetPropertyUnit("background_style", style, 0, nullptr);
    ReleaseReference(style);
}
