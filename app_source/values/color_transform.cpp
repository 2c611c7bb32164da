/*
 * Holds a colour transform as eight integers and presents it to scripts with multipliers as
 * fractions and offsets as whole numbers. A property name is looked up in a name table, and its
 * position there selects the member through Field, which cloning and construction use as well.
 * Apart from scripts, ColorTransformFromSettings fills the colour channels from a feature's
 * percentages and tint colour.
 */
#include "values/color_transform.h"

#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "values/color_value.h"
#include "values/value_class_support.h"

namespace {

void RegisterColorTransformMethods(CUnit* prototype);

const CUnitClass kColorTransformClass = {
    kTypeColorTransform, "ColorTransform", nullptr, nullptr, nullptr, nullptr, 0, 8,
    kCapDeletedOnRelease, kDefaultDisplayColor, nullptr, &RegisterColorTransformMethods,
};

// Multipliers first, in the order of the constructor's arguments.
const char* const kTransformNames[] = {
    "redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
    "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset",     nullptr,
};

// The order must match kTransformNames, because callers pass a name's position as i. The
// multipliers must stay at 0 to 3, since the i < 4 tests decide by position which values are
// scaled by 255. The index is not checked here.
int32_t* Field(CColorTransform* t, int32_t i) {
    int32_t* fields[8] = {&t->redMultiplier, &t->greenMultiplier, &t->blueMultiplier, &t->alphaMultiplier,
                          &t->redOffset,     &t->greenOffset,     &t->blueOffset,     &t->alphaOffset};
    return fields[i];
}

// Accepted for compatibility; the transform stays as it is.
CUnit* ColorTransform_concat(CUnit*, CMethodCall&) { return nullptr; }

const MethodRow kColorTransformMethods[] = {{"concat", &ColorTransform_concat, 1, 1, "", -1}};

void RegisterColorTransformMethods(CUnit* prototype) { RegisterMethodTable(prototype, kColorTransformMethods); }

// The fallback applies only when the property is missing; a setting that is present counts even
// when it is 0.
double Setting(CObject* feature, const char* name, double fallback) {
    return feature->HasProperty(name) ? feature->GetNumberProperty(name) : fallback;
}

}  // namespace

const CUnitClass& CColorTransform::Class() const { return kColorTransformClass; }

CUnit* CColorTransform::Clone(uint32_t) {
    CColorTransform* copy = NewColorTransformUnit();
    for (int32_t i = 0; i < 8; ++i) *Field(copy, i) = *Field(this, i);
    return copy;
}

bool CColorTransform::HasProperty(const char* name) const { return NameIndex(name, kTransformNames) >= 0; }

CUnit* CColorTransform::GetProperty(const char* name, CScriptContext* ctx) {
    int32_t i = NameIndex(name, kTransformNames);
    if (i < 0) return CUnit::GetProperty(name, ctx);
    if (i < 4) return NewNumberUnit(*Field(this, i) / 255.0);
    return NewIntegerUnit(*Field(this, i));
}

// Multipliers are scaled and truncated: 0.5 becomes 127.5, is stored as 127 and reads back as
// about 0.498. Offsets are stored unscaled.
int32_t CColorTransform::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    int32_t i = NameIndex(name, kTransformNames);
    if (i < 0)
        ReportNoProperty(name, ctx);
    else if (i < 4)
        *Field(this, i) = TruncateToInt32(value->AsNumber(ctx) * 255);
    else
        *Field(this, i) = value->AsInteger(ctx);
    return -1;
}

void CColorTransform::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    for (int32_t i = 0; i < 8; ++i) {
        // Arguments left out keep their members' present values, so a single argument of 0.5 sets
        // redMultiplier to 127 and nothing else.
        if (i >= call.ArgCount()) break;
        double v = call.ArgNumber(i);
        *Field(this, i) = TruncateToInt32(i < 4 ? v * 255 : v);
    }
}

void CColorTransform::SetIdentity() {
    redOffset = greenOffset = blueOffset = alphaOffset = 0;
    redMultiplier = greenMultiplier = blueMultiplier = alphaMultiplier = 255;
}

bool CColorTransform::IsNotIdentity() const {
    return redMultiplier != 255 || greenMultiplier != 255 || blueMultiplier != 255 || alphaMultiplier != 255 ||
           redOffset != 0 || greenOffset != 0 || blueOffset != 0 || alphaOffset != 0;
}

bool CColorTransform::StaysInByteRange() const {
    if (redOffset < 0 || greenOffset < 0 || blueOffset < 0) return false;
    // A multiplier of 0 or more gives its largest result at channel value 255, which is multiplier
    // + offset: 200 + 55 passes, 200 + 56 does not. Alpha is not examined.
    return redMultiplier + redOffset <= 255 && greenMultiplier + greenOffset <= 255 &&
           blueMultiplier + blueOffset <= 255;
}

CColorTransform* NewColorTransformUnit() { return new CColorTransform(); }

void ColorTransformFromSettings(CObject* feature, CColorTransform& transform) {
    double tint = Setting(feature, "tintmul", 0);
    // The tint's share on the 255 scale: tintmul 50 gives 127, and with the default 160 each
    // offset starts at 127 * 160 / 255 = 79.
    int32_t k = TruncateToInt32(tint / 100 * 255);
    int32_t r = 160, g = 160, b = 160;
    int32_t tintIndex = feature->FindProperty("tintcol");
    if (tintIndex >= 0 && feature->PropertyValue(tintIndex)->IsColor()) {
        CColorValue* colour = static_cast<CColorValue*>(feature->PropertyValue(tintIndex));
        r = colour->red;
        g = colour->green;
        b = colour->blue;
    }
    transform.redOffset = k * r / 255;
    transform.greenOffset = k * g / 255;
    transform.blueOffset = k * b / 255;
    // Added on top of the tint offsets, so those must be assigned first. Each unit of brightness
    // or channel offset counts 2: brightness 10 adds 20.
    int32_t brightness = TruncateToInt32(Setting(feature, "brightness", 0) * 2);
    transform.redOffset += brightness + TruncateToInt32(Setting(feature, "redoff", 0) * 2);
    transform.greenOffset += brightness + TruncateToInt32(Setting(feature, "greenoff", 0) * 2);
    transform.blueOffset += brightness + TruncateToInt32(Setting(feature, "blueoff", 0) * 2);
    // What the tint leaves of the original colour, scaled by contrast: tintmul 50 and contrast 50
    // give 0.25, stored as 63 when the channel multiplier is 100.
    double m = (1 - tint / 100) * (Setting(feature, "contrast", 100) / 100);
    transform.redMultiplier = TruncateToInt32(Setting(feature, "redmul", 100) / 100 * m * 255);
    transform.greenMultiplier = TruncateToInt32(m * Setting(feature, "greenmul", 100) / 100 * 255);
    transform.blueMultiplier = TruncateToInt32(m * Setting(feature, "bluemul", 100) / 100 * 255);
}
