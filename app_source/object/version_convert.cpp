/*
 * Brings one property read from an older file up to later names and value forms.
 * ConvertLoadedProperty compares the file's version with a row of dates and runs the steps that
 * apply in a fixed order on the same name and value, so a later step sees what an earlier one
 * left. A step may rename through a table, change the value in place, or write a vector's x and y
 * into two number properties of the object. An answer of false from a step ends the chain.
 */
#include "object/version_convert.h"

#include <cstring>

#include "core/text_string.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/type_ids.h"
#include "values/value_units.h"

namespace {


bool Is(const CString& name, const char* text) { return std::strcmp(name.data, text) == 0; }

struct Rename {
    const char* from;
    const char* to;
};

// Renames by the first matching row; true when one matched.
template <size_t N>
bool RenameByTable(CString& name, const Rename (&rows)[N]) {
    // Stops at the first match, so a new name is not looked up again in the same table: "click"
    // becomes "click_through" and stays that.
    for (const Rename& row : rows) {
        if (Is(name, row.from)) {
            name = row.to;
            return true;
        }
    }
    return false;
}

// Reads a unit's number, then recycles the unit if nothing holds a reference to it, as with a
// temporary handed back by a property read. The value has to be taken before the unit is recycled.
// Null reads as 0.
double NumberOf(CUnit* unit) {
    double v = unit != nullptr ? unit->AsNumber(nullptr) : 0;
    if (unit != nullptr && unit->refCount == 0) RecycleUnit(unit);
    return v;
}

void SetNumberProperty(CObject* o, const char* name, double value) {
    // The reference is held across the call so that the unit has an owner while the property is
    // set; it is released on both paths.
    CUnit* number = NewNumberUnit(value);
    AddReference(number);
    // An existing property takes the number unit, while a missing one is declared from the plain
    // double.
    if (o->FindProperty(name) >= 0)
        o->SetProperty(name, number, kSetQuiet | kSetInternName, nullptr);
    else
        o->DeclareNumber(name, value, 0);
    ReleaseReference(number);
}

// Declares or sets the two number properties from the vector's x and y, each divided by divisor.
void SplitVector(CObject* o, CUnit* vector, const char* nameX, const char* nameY, double divisor) {
    double x = 0;
    double y = 0;
    GetVectorXY(vector, x, y);
    SetNumberProperty(o, nameX, x / divisor);
    SetNumberProperty(o, nameY, y / divisor);
}

// A vector property that became two number properties, x and y.
struct Split {
    const char* from;
    const char* x;
    const char* y;
};

// Splits the vector by the first row of its name; true when one matched.
template <size_t N>
bool SplitByTable(CObject* o, const CString& name, CUnit* vector, const Split (&rows)[N]) {
    for (const Split& split : rows) {
        if (!Is(name, split.from)) continue;
        SplitVector(o, vector, split.x, split.y, 1);
        return true;
    }
    return false;
}

bool IsButton(CObject* o) {
    return o->IsButton() || o->IsClassName("Button") || o->IsClassName("CheckButton") || o->IsClassName("RadioCheckButton") ||
           o->IsClassName("TextButton");
}

}  // namespace

// For null or a value that is not a 2D vector the answer is false and x and y stay as they were,
// so callers set them beforehand or check the result.
bool GetVectorXY(CUnit* vector, double& x, double& y) {
    if (vector == nullptr || !vector->IsVector2D()) return false;
    x = NumberOf(vector->GetProperty("x", nullptr));
    y = NumberOf(vector->GetProperty("y", nullptr));
    return true;
}

void SetVectorXY(CUnit* vector, double x, double y) {
    if (vector == nullptr || !vector->IsVector2D()) return;
    const char* names[2] = {"x", "y"};
    double values[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        CUnit* number = NewNumberUnit(values[i]);
        AddReference(number);
        vector->SetProperty(names[i], number, 0, nullptr);
        ReleaseReference(number);
    }
}

namespace {

// Each step below converts what the releases before one date wrote. A step that answers false drops
// the property: its value went into other properties, or it is no longer kept.

// Scale and sheer were fractions before they became percent values.
void ConvertPercentVectors(const CString& name, CUnit* u) {
    // For example (1.5, 2) becomes (150, 200) in the same unit. The last branch of
    // SplitVectorByObjectKind divides by 100 again, so scaleX ends as 1.5. A scale or sheer that
    // is not a 2D vector is left alone.
    if (!u->IsVector2D() || !(Is(name, "scale") || Is(name, "sheer"))) return;
    double x = 0;
    double y = 0;
    GetVectorXY(u, x, y);
    SetVectorXY(u, x * 100, y * 100);
}

// Renames of the first releases.
void RenameFirstReleaseNames(CObject* o, CString& name) {
    static const Rename kAlpha[] = {{"opacity", "alpha"}, {"_alpha", "alpha"}};
    static const Rename kBitmap[] = {{"width", "bitmap_width"},   {"_width", "bitmap_width"},
                                     {"height", "bitmap_height"}, {"_height", "bitmap_height"},
                                     {"depth", "color_depth"}};
    static const Rename kCommon[] = {
        {"_rotation", "rotation"},       {"line_opacity", "line_alpha"},
        {"fill_opacity", "fill_alpha"},  {"shadow_opacity", "shadow_alpha"},
        {"trans_index", "transparency_index"}, {"trans_color", "transparency_color"},
        {"trans_pixel", "transparency_pixel"}};
    // The first match ends the step. The bitmap table is tried for bitmaps only, so that width,
    // height and depth of other objects keep their names.
    if (RenameByTable(name, kAlpha) || (o->IsBitmap() && RenameByTable(name, kBitmap)) ||
        RenameByTable(name, kCommon))
        return;
    if (!o->IsGradient() && Is(name, "angle"))
        name = "rotation";
    else if (o->IsA(kTypeHTMLElement) && Is(name, "text"))
        name = "init_text";
}

void RenameEventNames(CString& name) {
    static const Rename kEvents[] = {{"on_click_event", "on_press"},
                                     {"mouse_up_event", "on_release"},
                                     {"mouse_over_event", "on_roll_over"},
                                     {"mouse_out_event", "on_roll_out"},
                                     {"mouse_drag_event", "on_drag_over"}};
    RenameByTable(name, kEvents);
}

// The renames of 2007, and the properties that went then.
bool RenameNamesOf2007(CObject* o, CString& name) {
    static const Rename kRenames[] = {{"position_3d", "positions"},     {"sprite", "enable_sprite"},
                                      {"physics", "enable_physics"},    {"draggable", "drag_enable"},
                                      {"horizontal_tile", "tile_enable_x"}, {"horizontal_tiles", "tile_count_x"},
                                      {"vertical_tile", "tile_enable_y"}, {"vertical_tiles", "tile_count_y"}};
    // The result can be ignored: none of the new names is among those dropped below.
    RenameByTable(name, kRenames);
    if (Is(name, "length") || Is(name, "scroll") || Is(name, "scrollbars")) return false;
    if (Is(name, "selection") && IsButton(o)) return false;
    if (Is(name, "window_rect") && !WindowPositionsEnabled()) return false;
    return true;
}

void RenameProjectNames(CString& name) {
    static const Rename kProject[] = {{"export_font", "export_fonts_as"},
                                      {"sound_compression", "swf_sound_compression"},
                                      {"click", "click_through"},
                                      {"click_url", "click_through_url"},
                                      {"click_target", "click_through_target"}};
    RenameByTable(name, kProject);
}

// Vectors that became pairs of numbers, by the kind of object.
bool SplitVectorByObjectKind(CObject* o, const CString& name, CUnit* u, bool vector) {
    if (o->IsEffect()) {
        // The value of "property" is itself a property name. Its dots become underscores to agree
        // with the split names below, as in "position.x" and "position_x".
        if (u->IsString() && Is(name, "property")) {
            CString text(u->AsText(nullptr));
            text.DotsToUnderscores();
            u->AssignText(text.data, nullptr);
        } else if (vector) {
            // Declared names are kept by pointer: they must outlive the object.
            static const Split kSplits[] = {{"position", "position_x", "position_y"},
                                            {"velocity", "velocity_x", "velocity_y"},
                                            {"scale", "scale_x", "scale_y"},
                                            {"sheer", "sheer_x", "sheer_y"}};
            // The pair replaces the vector, so the record is dropped. Components are copied as
            // they arrive: a scale of 150 gives scale_x 150.
            if (SplitByTable(o, name, u, kSplits)) return false;
        }
    } else if (o->IsGradient()) {
        static const Split kSplits[] = {{"scale", "scale_x", "scale_y"}, {"offset", "offset_x", "offset_y"}};
        if (vector && SplitByTable(o, name, u, kSplits)) return false;
    } else if (std::strncmp(o->GetName(), "Transform", 9) == 0) {
        // The test compares nine characters of the object's name, so longer names that begin with
        // "Transform" come here too.
        static const Split kSplits[] = {{"scale", "scale_x", "scale_y"}, {"sheer", "sheer_x", "sheer_y"}};
        if (vector && SplitByTable(o, name, u, kSplits)) return false;
    } else {
        // In this branch the pair is set beside the vector: the answer stays true and the vector
        // goes on under its own name.
        if (vector && Is(name, "position")) {
            SplitVector(o, u, "x", "y", 1);
        } else if (vector && Is(name, "center")) {
            SplitVector(o, u, "centerX", "centerY", 1);
        } else if (vector && Is(name, "scale")) {
            // Percent to fraction: (150, 200) gives scaleX 1.5 and scaleY 2.
            SplitVector(o, u, "scaleX", "scaleY", 100);
        } else if (vector && Is(name, "sheer")) {
            SplitVector(o, u, "sheerX", "sheerY", 100);
        } else if (u->IsNumber() && Is(name, "alpha")) {
            // An alpha of 50 becomes 0.5 in place. An "opacity" of the first releases gets here
            // too, since an earlier step renamed it to "alpha".
            u->AssignNumber(u->AsNumber(nullptr) / 100, nullptr);
        }
    }
    return true;
}

// A sprite's motion vectors that became pairs of numbers, and its renamed limits.
bool ConvertSpriteMotion(CObject* o, CString& name, CUnit* u, bool vector) {
    static const Split kSplits[] = {
        {"velocity", "velocity_x", "velocity_y"},
        {"acceleration", "acceleration_x", "acceleration_y"},
        {"relative_acceleration", "relative_acceleration_x", "relative_acceleration_y"},
    };
    if (vector && SplitByTable(o, name, u, kSplits)) return false;
    if (Is(name, "velocity_limit_enable")) {
        name = "maximum_velocity_enable";
        return true;
    }
    static const Split kLater[] = {
        {"velocity_limit", "maximum_velocity_x", "maximum_velocity_y"},
        {"scale_rate", "scale_rate_x", "scale_rate_y"},
        {"friction", "friction_x", "friction_y"},
    };
    if (vector && SplitByTable(o, name, u, kLater)) return false;
    if (Is(name, "angular_velocity_limit_enable")) name = "maximum_angular_velocity_enable";
    if (Is(name, "angular_velocity_limit")) name = "maximum_angular_velocity";
    return true;
}

// The vectors that became pairs of numbers early in 2007.
bool SplitVectorsOf2007(CObject* o, CString& name, CUnit* u) {
    bool vector = u->IsVector2D();
    // The object's kind goes first: once it has split a vector, the sprite step must not handle
    // the same record again.
    if (!SplitVectorByObjectKind(o, name, u, vector)) return false;
    // Elements that can be sprites (their sprite flag may not be read yet) carry the motion vectors.
    if ((o->IsSprite() || o->CanBeSprite()) && !ConvertSpriteMotion(o, name, u, vector)) return false;
    // If the model can be a sprite, a 2D vector velocity was already split above; what still
    // arrives here is only renamed.
    if (o->IsModel()) {
        if (Is(name, "velocity")) name = "velocity3D";
        if (Is(name, "angular_velocity")) name = "angular_velocity3D";
    }
    return true;
}

}  // namespace

bool ConvertLoadedProperty(CObject* o, CString& name, CUnit* u, uint32_t v) {
    // Has to run before the splits, because it looks for the names "scale" and "sheer" and
    // produces the percent values that the later division by 100 expects.
    if (v < 20030214) ConvertPercentVectors(name, u);
    if (v < 20030212) RenameFirstReleaseNames(o, name);
    if (v < 20060506) RenameEventNames(name);
    if (v < 20070101 && !RenameNamesOf2007(o, name)) return false;
    // This bound is inclusive and the one above is not: a project of version 20070101 gets these
    // renames but skips RenameNamesOf2007.
    if (v <= 20070101 && o->IsProject()) RenameProjectNames(name);
    if (v <= 20070115 && !SplitVectorsOf2007(o, name, u)) return false;
    if (v < 20071023 && Is(name, "stage")) return false;
    // This last date has to agree with kLastConvertedVersion in the header; a step for newer files
    // needs that constant raised as well.
    if (v <= 20071112 && Is(name, "filters")) return false;
    return true;
}
