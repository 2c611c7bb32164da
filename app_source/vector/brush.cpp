// Brushes: their property table, the cached style and the small setters of scripts and importers.

#include "vector/brush.h"

#include <cmath>
#include <cstring>

#include "object/passes.h"
#include "object/property_flags.h"
#include "platform/settings.h"
#include "values/color_value.h"
#include "values/collection_unit.h"
#include "values/value_interpolation.h"
#include "values/value_units.h"
#include "vector/gradient.h"

namespace {

// Shared class record that Class() returns for each brush. Its capability bits mark a brush as an
// object, an array, a data value and something that can be duplicated.
const CUnitClass kBrushClass = {
    kTypeBrush, "Brush", nullptr, "brush", nullptr, nullptr, 0, -1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr};

// The property index of each declared brush property, kept from the first declaration.
int32_t g_brushIndex[kBrushPropertyCount];
// Stays false until DeclareBrushProperties has filled the table. Until then Property ignores the
// zero-filled indices and searches by name. Later declarations write the table again.
bool g_brushIndexKept = false;

// Indexed by the kBrush constants, so the order here must follow the order of those constants.
// Property checks a remembered index against this name, and SetNumber and SetBoolean write through
// it, so a swapped pair would send reads and writes to the wrong property. Too few names would
// leave null pointers at the end, which Property would hand to strcmp.
const char* const kBrushPropertyNames[kBrushPropertyCount] = {
    "line_hard_width", "line_soft_width", "line", "line_edge", "line_light", "line_color", "line_edge_color",
    "line_edge_percent", "line_rounded", "line_dashed", "line_dash_width", "line_dash_space", "show_handles",
    "fill", "fill_edge", "fill_light", "fill_color", "fill_edge_color", "fill_edge_hard_width",
    "fill_edge_soft_width", "fill_edge_percent", "fill_antialias", "fill_antialias_percent", "light_angle",
    "light_shine_percent", "light_shade_percent", "light_round", "line_light_effect", "fill_light_effect",
    "line_texture", "fill_texture", "line_texture_bitmap", "fill_texture_bitmap", "fill_gradient_on",
    "fill_gradient", "line_alpha", "fill_alpha",
    "rect_sheer", "round_pixels", "round_radius", "round_corner1", "round_corner2", "round_corner3",
    "round_corner4", "round_end_left", "round_end_right", "round_angle1", "round_angle2", "round_angle3",
    "round_angle4", "polygon_sides", "star_points", "star_radius", "gear_teeth", "gear_radius",
    "gear_inner_width", "gear_middle_width", "gear_outer_width", "grid_horz", "grid_vert", "grid_horz_inc",
    "grid_vert_inc", "grid_horz_edge", "grid_vert_edge", "grid_left_adjust", "grid_top_adjust",
    "grid_right_adjust", "grid_bottom_adjust",
    "advanced",
};

// True only when the setting can be read, is a number and is not zero; a missing or non-numeric
// setting counts as off. It is read at each declaration, so a changed setting affects the default
// of brushes declared afterwards.
bool AdvancedModeSetting() {
    SettingValue value;
    return SettingsRead("Software\\VORP\\R3\\Options", "advanced_mode", &value) &&
           value.kind == SettingKind::kNumber && value.number != 0;
}

// Takes red, green and blue but not the colour's alpha. A null or non-colour unit yields black, so
// the result of Property can be passed in unchecked.
void ColorBytes(CUnit* v, int32_t out[3]) {
    if (v != nullptr && v->IsColor()) {
        CColorValue* c = static_cast<CColorValue*>(v);
        out[0] = c->red, out[1] = c->green, out[2] = c->blue;
    } else {
        out[0] = out[1] = out[2] = 0;
    }
}

// Pairs the text of a light effect with the profile it selects.
struct LightRow {
    const char* text;
    LightProfile p;
};

// Each row holds a profile number and five flags. The numbers run from 1 to 10, which leaves 0 for
// text that matches no row. Flags add up: "lower oppose" has the flags of "lower" plus the last
// one.
constexpr LightRow kLightRows[] = {
    {"normal", {1, false, false, false, false, false}},
    {"invert", {2, false, false, false, true, false}},
    {"upper", {3, true, true, false, false, false}},
    {"upper invert", {4, true, true, false, true, false}},
    {"upper oppose", {5, true, true, false, false, true}},
    {"upper oppose invert", {6, true, true, false, true, true}},
    {"lower", {7, true, false, true, false, false}},
    {"lower invert", {8, true, false, true, true, false}},
    {"lower oppose", {9, true, false, true, false, true}},
    {"lower oppose invert", {10, true, false, true, true, true}},
};

}  // namespace

// Compares whole strings with case, so "upper invert" cannot stop at the "upper" row and the row
// order does not matter. Null or unknown text gives profile 0 with all flags off.
LightProfile LineLightProfile(const char* text) {
    if (text != nullptr)
        for (const LightRow& row : kLightRows)
            if (std::strcmp(row.text, text) == 0)
                return row.p;
    return LightProfile{0, false, false, false, false, false};
}

// Fills know just two effects. Text that is valid for a line, such as "upper", gives 0 here, as do
// null and unknown text.
int32_t FillLightProfile(const char* text) {
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "normal") == 0)
        return 1;
    if (std::strcmp(text, "invert") == 0)
        return 2;
    return 0;
}

// ---- construction ----

CBrush::CBrush(bool declare) : CArray(declare) {
    // With declare false, neither the brush properties nor the cached style are set up here. The
    // caller then has to supply the properties and call PrepareStyle, as Clone does.
    AddType(kTypeBrush);
    AddClassName("Brush");
    if (declare)
        DeclareBrushProperties();
}

// Creates each property with its default and records the index it received, which Property later
// uses as a shortcut. A new property needs its constant, its entry in kBrushPropertyNames and a
// line here, all three with the same name.
void CBrush::DeclareBrushProperties() {
    // Flag word shared by the shape properties, from rect_sheer to gear_outer_width.
    constexpr uint32_t kShape = 0x80001;
    int32_t* k = g_brushIndex;
    // Makes room up front for all declared properties and four more.
    ReserveProperties(kBrushPropertyCount + 4);
    k[kBrushLineHardWidth] = DeclareNumber("line_hard_width", 0.7, 0x21);
    k[kBrushLineSoftWidth] = DeclareNumber("line_soft_width", 0.7, 0x21);
    k[kBrushLine] = DeclareBoolean("line", true, 1);
    k[kBrushLineEdge] = DeclareBoolean("line_edge", false, 1);
    k[kBrushLineLight] = DeclareBoolean("line_light", false, 1);
    // Colours have no Declare helper here, so SetPropertyUnit creates the property and its
    // returned index goes into the table.
    k[kBrushLineColor] = SetPropertyUnit("line_color", NewColorUnit(0, 0, 0, 255), 0x21, nullptr);
    k[kBrushLineEdgeColor] = SetPropertyUnit("line_edge_color", NewColorUnit(0, 0, 0, 255), 0, nullptr);
    k[kBrushLineEdgePercent] = DeclareNumber("line_edge_percent", 50, 1);
    k[kBrushLineRounded] = DeclareBoolean("line_rounded", true, 1);
    k[kBrushLineDashed] = DeclareBoolean("line_dashed", false, 1);
    k[kBrushLineDashWidth] = DeclareNumber("line_dash_width", 4, 1);
    k[kBrushLineDashSpace] = DeclareNumber("line_dash_space", 4, 1);
    k[kBrushShowHandles] = DeclareBoolean("show_handles", true, 1);
    k[kBrushFill] = DeclareBoolean("fill", true, 1);
    k[kBrushFillEdge] = DeclareBoolean("fill_edge", false, 1);
    k[kBrushFillLight] = DeclareBoolean("fill_light", false, 1);
    k[kBrushFillColor] = SetPropertyUnit("fill_color", NewColorUnit(224, 224, 224, 255), 0x21, nullptr);
    k[kBrushFillEdgeColor] = SetPropertyUnit("fill_edge_color", NewColorUnit(128, 128, 128, 255), 1, nullptr);
    k[kBrushFillEdgeHardWidth] = DeclareNumber("fill_edge_hard_width", 3, 1);
    k[kBrushFillEdgeSoftWidth] = DeclareNumber("fill_edge_soft_width", 0, 1);
    k[kBrushFillEdgePercent] = DeclareNumber("fill_edge_percent", 100, 1);
    k[kBrushFillAntialias] = DeclareBoolean("fill_antialias", true, 1);
    k[kBrushFillAntialiasPercent] = DeclareNumber("fill_antialias_percent", 100, 1);
    k[kBrushLightAngle] = DeclareNumber("light_angle", -45, 1);
    k[kBrushLightShinePercent] = DeclareNumber("light_shine_percent", 100, 1);
    k[kBrushLightShadePercent] = DeclareNumber("light_shade_percent", 100, 1);
    k[kBrushLightRound] = DeclareBoolean("light_round", true, 1);
    k[kBrushLineLightEffect] = DeclareText("line_light_effect", "normal", 1);
    k[kBrushFillLightEffect] = DeclareText("fill_light_effect", "normal", 1);
    k[kBrushLineTexture] = DeclareBoolean("line_texture", false, 1);
    k[kBrushFillTexture] = DeclareBoolean("fill_texture", false, 1);
    // Starting with the null unit makes the property exist and gives it an index. Property
    // therefore returns a unit for it, not nullptr, even when no bitmap has been set.
    k[kBrushLineTextureBitmap] = SetPropertyUnit("line_texture_bitmap", GetNullUnit(), kPropBackLink, nullptr);
    k[kBrushFillTextureBitmap] = SetPropertyUnit("fill_texture_bitmap", GetNullUnit(), kPropBackLink, nullptr);
    k[kBrushFillGradientOn] = DeclareBoolean("fill_gradient_on", false, 1);
    k[kBrushFillGradient] = SetPropertyUnit("fill_gradient", GetNullUnit(), 0x1022, nullptr);
    k[kBrushLineAlpha] = DeclareNumber("line_alpha", 100, 0x21);
    k[kBrushFillAlpha] = DeclareNumber("fill_alpha", 100, 0x21);
    k[kBrushRectSheer] = DeclareNumber("rect_sheer", 0, kShape);
    k[kBrushRoundPixels] = DeclareNumber("round_pixels", 0, kShape);
    k[kBrushRoundRadius] = DeclareNumber("round_radius", 65, kShape);
    k[kBrushRoundCorner1] = DeclareText("round_corner1", "round", kShape);
    k[kBrushRoundCorner2] = DeclareText("round_corner2", "round", kShape);
    k[kBrushRoundCorner3] = DeclareText("round_corner3", "round", kShape);
    k[kBrushRoundCorner4] = DeclareText("round_corner4", "round", kShape);
    k[kBrushRoundEndLeft] = DeclareText("round_end_left", "round", kShape);
    k[kBrushRoundEndRight] = DeclareText("round_end_right", "round", kShape);
    k[kBrushRoundAngle1] = DeclareNumber("round_angle1", 0, kShape);
    k[kBrushRoundAngle2] = DeclareNumber("round_angle2", 0, kShape);
    k[kBrushRoundAngle3] = DeclareNumber("round_angle3", 0, kShape);
    k[kBrushRoundAngle4] = DeclareNumber("round_angle4", 0, kShape);
    k[kBrushPolygonSides] = DeclareNumber("polygon_sides", 5, kShape);
    k[kBrushStarPoints] = DeclareNumber("star_points", 5, kShape);
    k[kBrushStarRadius] = DeclareNumber("star_radius", 40, kShape);
    k[kBrushGearTeeth] = DeclareNumber("gear_teeth", 12, kShape);
    k[kBrushGearRadius] = DeclareNumber("gear_radius", 80, kShape);
    k[kBrushGearInnerWidth] = DeclareNumber("gear_inner_width", 15, kShape);
    k[kBrushGearMiddleWidth] = DeclareNumber("gear_middle_width", 25, kShape);
    k[kBrushGearOuterWidth] = DeclareNumber("gear_outer_width", 15, kShape);
    k[kBrushGridHorz] = DeclareBoolean("grid_horz", true, 1);
    k[kBrushGridVert] = DeclareBoolean("grid_vert", true, 1);
    k[kBrushGridHorzInc] = DeclareNumber("grid_horz_inc", 10, 1);
    k[kBrushGridVertInc] = DeclareNumber("grid_vert_inc", 10, 1);
    k[kBrushGridHorzEdge] = DeclareNumber("grid_horz_edge", 0, 1);
    k[kBrushGridVertEdge] = DeclareNumber("grid_vert_edge", 0, 1);
    k[kBrushGridLeftAdjust] = DeclareNumber("grid_left_adjust", 100, 1);
    k[kBrushGridTopAdjust] = DeclareNumber("grid_top_adjust", 100, 1);
    k[kBrushGridRightAdjust] = DeclareNumber("grid_right_adjust", 100, 1);
    k[kBrushGridBottomAdjust] = DeclareNumber("grid_bottom_adjust", 100, 1);
    k[kBrushAdvanced] = DeclareBoolean("advanced", AdvancedModeSetting(), 1);
    // Set only once the table is complete, and before PrepareStyle, whose lookups can then use the
    // indices.
    g_brushIndexKept = true;
    PrepareStyle();
}

const CUnitClass& CBrush::Class() const { return kBrushClass; }

// Bit 0 of the flags decides whether the copy first declares the defaults. The style is prepared
// last because it is a cache: one built by the constructor would still show the defaults and not
// the copied values.
CUnit* CBrush::Clone(uint32_t flags) {
    CBrush* copy = new CBrush((flags & 1) != 0);
    CopyItemsTo(copy, flags);
    CopyPropertiesTo(copy, flags);
    copy->PrepareStyle();
    return copy;
}

// After the base class has done its part, blends the 2D vector items of the brush. Without two
// array states only the base step applies.
void CBrush::Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags) {
    CArray::Interpolate(from, to, ratio, flags);
    if (from == nullptr || to == nullptr || !from->IsArray() || !to->IsArray())
        return;
    CArray* a = static_cast<CArray*>(from);
    CArray* b = static_cast<CArray*>(to);
    for (int32_t i = 0; i < a->Count(); ++i) {
        CUnit* start = a->ItemAt(i);
        // Items are matched by tag, not by position: tag 7 may be first in one state and fourth in
        // the other and still pair up. An item missing from any of the three brushes, or not a 2D
        // vector, is left as the base step left it.
        CUnit* own = ItemByTag(a->TagAt(i));
        CUnit* end = b->ItemByTag(a->TagAt(i));
        if (start != nullptr && own != nullptr && end != nullptr && own->IsVector2D() && start->IsVector2D() &&
            end->IsVector2D())
            InterpolateValue(own, start, end, ratio, flags);
    }
}

// Works like Interpolate over a whole series of states. The first state supplies the tags, so an
// item that is absent there is not handled here.
void CBrush::InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags) {
    CArray::InterpolateCurve(states, knots, t, flags);
    if (states == nullptr || states->Count() == 0 || !states->At(0)->IsArray())
        return;
    CArray* first = static_cast<CArray*>(states->At(0));
    // One list serves all tags; it is filled with one tag's vectors, used and emptied again.
    CCollectionUnit list;
    for (int32_t i = 0; i < first->Count(); ++i) {
        int32_t tag = first->TagAt(i);
        CUnit* own = ItemByTag(tag);
        if (own == nullptr || !own->IsVector2D())
            continue;
        for (int32_t s = 0; s < states->Count(); ++s) {
            CUnit* state = states->At(s);
            CUnit* item = state->IsArray() ? static_cast<CArray*>(state)->ItemByTag(tag) : nullptr;
            if (item != nullptr && item->IsVector2D())
                list.Push(item);
        }
        // A vector is needed from every state, so that entry s of the list belongs to state s.
        // With four states and three vectors found, the later entries would shift against their
        // states, so the tag is skipped.
        if (list.Count() == states->Count())
            InterpolateValueCurve(own, &list, knots, t);
        // Must run for skipped tags too, or their vectors would mix with those of the next tag.
        list.Clear();
    }
}

CBrush* NewBrush(const char* name) {
    CBrush* brush = new CBrush(true);
    if (name != nullptr)
        brush->SetName(name, 0);
    return brush;
}

// ---- property access ----

CUnit* CBrush::Property(int32_t property) const {
    // The remembered index is only a hint, since a brush may hold its properties in another order.
    // The property argument itself is not checked and must be a valid kBrush constant.
    int32_t i = g_brushIndexKept ? g_brushIndex[property] : -1;
    const char* name = kBrushPropertyNames[property];
    // If the index is outside this brush's range, or the property there has another name, the
    // search by name decides. A property that is not found gives nullptr.
    if (i < 0 || i >= PropertyCount() || PropertyName(i) == nullptr || std::strcmp(PropertyName(i), name) != 0)
        i = FindProperty(name);
    return i < 0 ? nullptr : PropertyValue(i);
}

// A missing property reads as 0.
double CBrush::Number(int32_t property) const {
    CUnit* v = Property(property);
    return v == nullptr ? 0 : v->AsNumber(nullptr);
}

// Limits the value to lo..hi. With 0.5 and 1000, a stored -3 gives 0.5 and 2000 gives 1000.
double CBrush::NumberClamped(int32_t property, double lo, double hi) const {
    double v = Number(property);
    // Written as a negated comparison so that NaN, for which v >= lo is false, also becomes lo.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

bool CBrush::Boolean(int32_t property) const {
    CUnit* v = Property(property);
    return v != nullptr && v->AsBoolean(nullptr);
}

const char* CBrush::Text(int32_t property) const {
    CUnit* v = Property(property);
    return v == nullptr ? "" : v->AsText(nullptr);
}

// Writes by name with a new number unit. The cached style is not refreshed here, so code that
// reads it needs PrepareStyle afterwards.
void CBrush::SetNumber(int32_t property, double value) {
    SetPropertyUnit(kBrushPropertyNames[property], NewNumberUnit(value), 0, nullptr);
}

void CBrush::SetBoolean(int32_t property, bool value) {
    SetPropertyUnit(kBrushPropertyNames[property], NewBooleanUnit(value), 0, nullptr);
}

// line_total_width is computed on each read as hard plus soft width, unclamped; the defaults give
// 0.7 + 0.7 = 1.4.
CUnit* CBrush::GetProperty(const char* name, CScriptContext* ctx) {
    if (name != nullptr && std::strcmp(name, "line_total_width") == 0)
        return NewNumberUnit(Number(kBrushLineHardWidth) + Number(kBrushLineSoftWidth));
    return CArray::GetProperty(name, ctx);
}

// Splits a written line_total_width back into the two stored widths. Up to 1 unit goes to the soft
// part and the rest to the hard part: 5 becomes hard 4 and soft 1, while 0.4 becomes hard 0 and
// soft 0.4. Null counts as 0, and SetLineWidth raises a negative value to 0.
int32_t CBrush::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (name != nullptr && std::strcmp(name, "line_total_width") == 0) {
        double v = value != nullptr ? value->AsNumber(ctx) : 0;
        if (v >= 1)
            SetLineWidth(v - 1, 1);
        else
            SetLineWidth(0, v);
        return 1;
    }
    return CArray::SetProperty(name, value, setFlags, ctx);
}

namespace {

// One hook for all brushes; null means none is called.
void (*g_brushChangeHook)(CBrush* brush) = nullptr;
// Set while the hook runs. It is shared by all brushes, so a change the hook makes to this or
// another brush does not call the hook again and recurse.
bool g_inBrushChange = false;

}  // namespace

void SetBrushChangeHook(void (*hook)(CBrush* brush)) { g_brushChangeHook = hook; }

// The base class reacts first. The hook is then called only for a brush that has parents, and it
// learns which brush changed but not which property.
void CBrush::AfterPropertyChange(int32_t index) {
    CArray::AfterPropertyChange(index);
    if (g_brushChangeHook == nullptr || g_inBrushChange || !HasParents())
        return;
    g_inBrushChange = true;
    g_brushChangeHook(this);
    g_inBrushChange = false;
}

// Turns off switches only. Colours, widths and percentages stay, so an effect switched on again
// looks as it did before.
void CBrush::ClearBrushEffects() {
    SetBoolean(kBrushLineEdge, false);
    SetBoolean(kBrushFillEdge, false);
    SetBoolean(kBrushLineLight, false);
    SetBoolean(kBrushFillLight, false);
    SetBoolean(kBrushLineTexture, false);
}

// ---- the cached style ----

void CBrush::PrepareStyle() {
    // Translates the properties into plain fields, so painting need not look them up and convert
    // them each time. Widths and percentages are limited here, not when stored; the property keeps
    // the raw value.
    BrushStyle& s = style;
    s.lineOn = Boolean(kBrushLine);
    s.lineEdgeOn = Boolean(kBrushLineEdge);
    s.lineLightOn = Boolean(kBrushLineLight);
    s.lineRounded = Boolean(kBrushLineRounded);
    // Half the hard width, measured from the centre of the line. The lower limit of 0.5 keeps at
    // least 0.25 even for a stored width of 0; the default 0.7 gives 0.35.
    s.halfHard = static_cast<float>(NumberClamped(kBrushLineHardWidth, 0.5, 1000) / 2);
    s.soft = static_cast<float>(NumberClamped(kBrushLineSoftWidth, 0, 1000) * 0.7);
    // Inverted percentage: 0 gives 1, 30 gives 0.7 and 100 gives 0.
    s.lineEdgeFactor = static_cast<float>(1 - NumberClamped(kBrushLineEdgePercent, 0, 100) / 100);
    ColorBytes(Property(kBrushLineColor), s.lineColor);
    ColorBytes(Property(kBrushLineEdgeColor), s.lineEdgeColor);
    // Looked up once; its flags are copied further down. The flags come from the line effect
    // alone, as the fill effect supplies only a profile number.
    LightProfile light = LineLightProfile(Text(kBrushLineLightEffect));
    s.lineLightProfile = light.profile;
    s.fillOn = Boolean(kBrushFill);
    s.fillEdgeOn = Boolean(kBrushFillEdge);
    s.fillLightOn = Boolean(kBrushFillLight);
    s.fillAntialias = Boolean(kBrushFillAntialias);
    s.fillEdgeHard = static_cast<float>(NumberClamped(kBrushFillEdgeHardWidth, 0, 1000));
    s.fillEdgeSoft = static_cast<float>(NumberClamped(kBrushFillEdgeSoftWidth, 0, 1000));
    s.fillEdgeFactor = static_cast<float>(1 - NumberClamped(kBrushFillEdgePercent, 0, 100) / 100);
    s.antialiasFactor = static_cast<float>(NumberClamped(kBrushFillAntialiasPercent, 0, 200) / 100);
    ColorBytes(Property(kBrushFillColor), s.fillColor);
    ColorBytes(Property(kBrushFillEdgeColor), s.fillEdgeColor);
    s.fillLightProfile = FillLightProfile(Text(kBrushFillLightEffect));
    s.lineAlpha = static_cast<float>(Number(kBrushLineAlpha) / 100);
    s.fillAlpha = static_cast<float>(Number(kBrushFillAlpha) / 100);
    // Degrees to radians: the default -45 becomes about -0.785.
    s.lightAngle = static_cast<float>(Number(kBrushLightAngle) * 3.14159265359 / 180);
    s.shine = static_cast<float>(NumberClamped(kBrushLightShinePercent, 0, 200) / 100);
    s.shade = static_cast<float>(NumberClamped(kBrushLightShadePercent, 0, 200) / 100);
    s.oneSided = light.oneSided;
    s.upper = light.upper;
    s.lower = light.lower;
    s.invert = light.invert;
    s.oppose = light.oppose;
    s.lineTextureOn = Boolean(kBrushLineTexture);
    s.fillTextureOn = Boolean(kBrushFillTexture);
    // Textures and the gradient are kept as plain pointers to the property's unit, so the style
    // has to be prepared again once a property holds another unit.
    s.lineTexture = Property(kBrushLineTextureBitmap);
    s.fillTexture = Property(kBrushFillTextureBitmap);
    // The texture's own alpha is applied by the painting that samples it.
    s.lineTextureAlpha = 255;
    s.fillGradientOn = Boolean(kBrushFillGradientOn);
    s.fillGradient = Property(kBrushFillGradient);
}

// Overwrites the cached style to paint the brush as a shadow: black, with the given alpha and
// softness and no effects. The properties are untouched, but the style no longer describes the
// brush, so PrepareStyle has to run before normal painting. shadowAlpha is a fraction like
// lineAlpha, where 1 stands for 100 percent.
void CBrush::PrepareForPaint(double shadowAlpha, double shadowSoftWidth) {
    BrushStyle& s = style;
    double sw = shadowSoftWidth;
    s.lineRounded = Boolean(kBrushLineRounded);
    for (int i = 0; i < 3; ++i)
        s.lineColor[i] = s.fillColor[i] = 0;
    s.lineAlpha = s.fillAlpha = static_cast<float>(shadowAlpha);
    // The softness is taken from the hard core and added to the soft rim, so the line's total
    // reach stays the same.
    double halfHard = NumberClamped(kBrushLineHardWidth, 0.5, 1000) / 2 - sw;
    double soft = sw + NumberClamped(kBrushLineSoftWidth, 0, 1000) * 0.7;
    // When the softness exceeds the core, the shortfall comes off the rim. Hard width 4, soft
    // width 1 and softness 3 give a core of 2 - 3 = -1 and a rim of 3.7; they end as 0 and 2.7,
    // the same reach as 2 + 0.7.
    if (halfHard < 0) {
        soft += halfHard;
        halfHard = 0;
    }
    s.halfHard = static_cast<float>(halfHard);
    s.soft = static_cast<float>(soft);
    s.fillEdgeHard = static_cast<float>(NumberClamped(kBrushFillEdgeHardWidth, 0, 1000));
    s.fillEdgeSoft = static_cast<float>(sw + NumberClamped(kBrushFillEdgeSoftWidth, 0, 1000));
    s.lineOn = Boolean(kBrushLine);
    // A gradient or texture also counts as a fill, because their own switches are cleared below
    // and a brush filled only that way would otherwise cast no fill shadow.
    s.fillOn = Boolean(kBrushFill) || Boolean(kBrushFillGradientOn) || Boolean(kBrushFillTexture);
    s.fillAntialias = Boolean(kBrushFillAntialias);
    s.antialiasFactor = 1;
    // With the effects off, NeedsOutlineRenderer depends only on the soft widths, and
    // ActiveGradient returns nullptr.
    s.lineEdgeOn = s.lineLightOn = s.fillEdgeOn = s.fillLightOn = false;
    s.fillGradientOn = s.lineTextureOn = s.fillTextureOn = false;
    s.oneSided = s.upper = s.lower = s.invert = s.oppose = false;
}

// Refreshes only the line fields, and the fill antialias switch when no line is drawn, then
// returns how far the stroke reaches from its centre. The rest of the style keeps its earlier
// values. The default brush gives 0.35 + 0.49 = 0.84.
double CBrush::PrepareFlags() {
    BrushStyle& s = style;
    s.lineOn = Boolean(kBrushLine);
    s.lineEdgeOn = Boolean(kBrushLineEdge);
    s.lineLightOn = Boolean(kBrushLineLight);
    s.lineRounded = Boolean(kBrushLineRounded);
    s.halfHard = static_cast<float>(NumberClamped(kBrushLineHardWidth, 0.5, 1000) / 2);
    s.soft = static_cast<float>(NumberClamped(kBrushLineSoftWidth, 0, 1000) * 0.7);
    if (s.lineOn || s.lineEdgeOn || s.lineLightOn) {
        double reach = double(s.halfHard) + double(s.soft);
        // An unrounded corner extends along the diagonal, farther by the square root of 2: 0.84
        // becomes about 1.19.
        return s.lineRounded ? reach : reach * 1.41421356237;
    }
    // Reached only with line, line edge and line light all off; an antialiased fill then still
    // needs a margin of 1.
    s.fillAntialias = Boolean(kBrushFillAntialias);
    return s.fillAntialias ? 1 : 0;
}

// Reads the cached style, so that must be current. Effect switches count on their own, while
// softness counts only if its line or fill is on. The line's softness is already scaled: a soft
// width of 2 gives 1.4 and does not pass the limit, 3 gives 2.1 and does.
bool CBrush::NeedsOutlineRenderer() const {
    const BrushStyle& s = style;
    return s.lineEdgeOn || s.fillEdgeOn || s.lineLightOn || s.fillLightOn || s.lineTextureOn ||
           (s.lineOn && s.soft > 1.4f) || (s.fillOn && s.fillEdgeSoft > 1.4f);
}

// An antialiased fill needs the rim only while its edge has no soft width of its own.
bool CBrush::NeedsFillRim() const { return style.fillAntialias && !(style.fillEdgeSoft > 0); }

// Looks at edge, light and softness only. A gradient or texture may still be on and has to be
// checked separately.
bool CBrush::IsPlainFill() const { return !style.fillEdgeOn && !style.fillLightOn && !(style.fillEdgeSoft > 0); }

// The property starts as the null unit, so a pointer that is not nullptr may still be no gradient;
// the type tests must come before the cast. Relies on the style, so a gradient just set shows up
// only after PrepareStyle.
CGradient* CBrush::ActiveGradient() const {
    if (!style.fillGradientOn || style.fillGradient == nullptr || !style.fillGradient->IsObject() ||
        !style.fillGradient->IsGradient())
        return nullptr;
    return static_cast<CGradient*>(style.fillGradient);
}

// ---- setters ----

void CBrush::SetFillAlpha(double v) { SetNumber(kBrushFillAlpha, v < 0 ? 0 : v > 100 ? 100 : v); }
// Stores a percentage limited to 0..100: 140 becomes 100 and -5 becomes 0.
void CBrush::SetLineAlpha(double v) { SetNumber(kBrushLineAlpha, v < 0 ? 0 : v > 100 ? 100 : v); }

// Components should be within 0..255, as the cast keeps only the low eight bits and 300 would
// become 44. The colour is stored opaque, since the fill's transparency is the separate fill_alpha
// property. Also switches the fill on.
void CBrush::SetFillColor(int32_t r, int32_t g, int32_t b) {
    SetPropertyUnit("fill_color", NewColorUnit(uint8_t(r), uint8_t(g), uint8_t(b), 255), 0, nullptr);
    SetBoolean(kBrushFill, true);
}

// Same rules as SetFillColor, applied to the line and its switch.
void CBrush::SetLineColor(int32_t r, int32_t g, int32_t b) {
    SetPropertyUnit("line_color", NewColorUnit(uint8_t(r), uint8_t(g), uint8_t(b), 255), 0, nullptr);
    SetBoolean(kBrushLine, true);
}

// A null or non-colour unit keeps the present colour, but the switch is still set, so the call can
// also just turn the fill on or off.
void CBrush::SetFillColorValue(CUnit* colour, bool on) {
    if (colour != nullptr && colour->IsColor())
        SetPropertyUnit("fill_color", colour, 0, nullptr);
    SetBoolean(kBrushFill, on);
}

void CBrush::SetLineColorValue(CUnit* colour, bool on) {
    if (colour != nullptr && colour->IsColor())
        SetPropertyUnit("line_color", colour, 0, nullptr);
    SetBoolean(kBrushLine, on);
}

// Negative widths are stored as 0. A hard width of 0 stays 0 in the property, though PrepareStyle
// treats it as 0.5.
void CBrush::SetLineWidth(double hard, double soft) {
    SetNumber(kBrushLineHardWidth, hard < 0 ? 0 : hard);
    SetNumber(kBrushLineSoftWidth, soft < 0 ? 0 : soft);
}

// Turns the gradient on along with setting it, and leaves the plain fill switch as it is.
void CBrush::SetFillGradient(CGradient* gradient) {
    SetBoolean(kBrushFillGradientOn, true);
    SetPropertyUnit("fill_gradient", gradient, 0, nullptr);
}
