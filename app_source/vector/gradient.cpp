// Gradients: the stops, the ramp, linear and radial placements and span filling.

#include "vector/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/random.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "values/color_value.h"
#include "values/matrix_value.h"
#include "values/value_units.h"

// Indexed by the horizontal and vertical distance from the centre, each in 1/256 of the radius.
// Entries exceed 255 towards the far corner, [255][255] being 360, so readers cap the result
// before using it as a ramp index.
uint16_t gradientRadiusTable[256][256];

namespace {

// Declared ahead because kGradientClass takes its address before the method table exists.
void RegisterGradientMethods(CUnit* prototype);

const CUnitClass kGradientClass = {
    kTypeGradient, "Gradient", nullptr, "gradient", "paint_gradient", nullptr, 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable | kCapGradient, kDefaultDisplayColor, nullptr,
    &RegisterGradientMethods};

// One value shared by all gradients, not kept per object; -1 means nothing is picked up.
int32_t g_selectedStop = -1;  // the stop picked up by selectClick

// A float to an int: NaN 0, limited to the int range.
int32_t ToInt(double v) {
    if (!(v == v))
        return 0;
    // The bounds are tested first because casting a double outside the int range is undefined in
    // C++.
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

CArray* NewNamedArray(const char* name) {
    CArray* a = new CArray(true);
    a->SetName(name, 0);
    return a;
}

// Adds to both arrays together, since a stop is the pair of items at the same index. The position
// is in percent.
void AppendStop(CArray* colours, CArray* positions, CUnit* colour, double position) {
    colours->AddUnit(colour, -1, kItemParent);
    positions->AddUnit(NewNumberUnit(position), -1, 0);
}

CUnit* Gradient_addPoint(CUnit* self, CMethodCall&) {
    static_cast<CGradient*>(self)->AddPoint();
    return GetNullUnit();
}

CUnit* Gradient_clearPoints(CUnit* self, CMethodCall&) {
    static_cast<CGradient*>(self)->ClearPoints();
    return GetNullUnit();
}

// The index is stored unchecked; selectDrop tests it against the arrays as they are at the drop.
CUnit* Gradient_selectClick(CUnit*, CMethodCall& call) {
    g_selectedStop = call.ArgInteger(0);
    return GetNullUnit();
}

CUnit* Gradient_selectDrop(CUnit* self, CMethodCall& call) {
    CGradient* g = static_cast<CGradient*>(self);
    int32_t to = call.ArgInteger(0);
    int32_t from = g_selectedStop;
    // Cleared before the checks, so a second drop without a new click does nothing.
    g_selectedStop = -1;
    CArray* colours = g->Colors();
    CArray* positions = g->Positions();
    if (from < 0 || colours == nullptr || positions == nullptr)
        return GetNullUnit();
    // Colour and position move together to keep the pairs intact. Each array is tested against its
    // own length because the two can differ.
    if (from < colours->Count() && to >= 0 && to < colours->Count())
        colours->MoveItem(from, to);
    if (from < positions->Count() && to >= 0 && to < positions->Count())
        positions->MoveItem(from, to);
    g->Build();
    g->RequestRedraw();
    return GetNullUnit();
}

const MethodRow kGradientMethods[] = {
    {"addPoint", &Gradient_addPoint, 0, 0, "", -1},
    {"clearPoints", &Gradient_clearPoints, 0, 0, "", -1},
    {"selectClick", &Gradient_selectClick, 1, 1, "index", -1},
    {"selectDrop", &Gradient_selectDrop, 1, 1, "index", -1},
};

void RegisterGradientMethods(CUnit* prototype) { RegisterMethodTable(prototype, kGradientMethods); }

}  // namespace

void BuildGradientTable() {
    // The initialiser of a function-local static runs once, and other threads reaching it
    // meanwhile wait until it is done.
    static const bool built = [] {
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t j = 0; j < 256; ++j)
                gradientRadiusTable[i][j] = static_cast<uint16_t>(std::hypot(i / 256.0, j / 256.0) * 256);
        return true;
    }();
    (void)built;
}

// With declare false the object gets no properties or stops; Clone uses this form and copies the
// properties in afterwards. With declare true it starts as a linear fade from white to light grey.
CGradient::CGradient(bool declare) : CObject(declare ? 1 : 0) {
    AddType(kTypeGradient);
    AddClassName("Gradient");
    if (!declare)
        return;
    CArray* colours = NewNamedArray("Colors");
    CArray* positions = NewNamedArray("Positions");
    AppendStop(colours, positions, NewColorUnit(255, 255, 255, 255), 0);
    AppendStop(colours, positions, NewColorUnit(192, 192, 192, 255), 100);
    SetPropertyUnit("colors", colours, 4131, nullptr);
    SetPropertyUnit("positions", positions, 4131, nullptr);
    DeclareText("mode", "linear", 1);
    DeclareNumber("angle", 90, 33);
    DeclareNumber("scale_x", 100, 33);
    DeclareNumber("scale_y", 100, 33);
    DeclareNumber("offset_x", 0, 33);
    DeclareNumber("offset_y", 0, 33);
    DeclareBoolean("cache_enable", true, 1);
    DeclareBoolean("dither_enable", false, 1);
    // Derives the ramp once the stops and settings are all in place.
    Build();
}

const CUnitClass& CGradient::Class() const { return kGradientClass; }

CUnit* CGradient::Clone(uint32_t flags) {
    CGradient* copy = new CGradient(false);
    CopyPropertiesTo(copy, flags);
    // The ramp and the other derived fields are not properties, so the copy computes its own.
    copy->Build();
    return copy;
}

// Runs after a change to any property, including ones that Build does not read, such as the angle;
// Build then finds its inputs unchanged and keeps the ramp.
void CGradient::AfterPropertyChange(int32_t index) {
    CObject::AfterPropertyChange(index);
    Build();
}

// Gives null when the property is missing or no longer holds an array, so callers test the result
// before use.
CArray* CGradient::Colors() const {
    int32_t i = FindProperty("colors");
    CUnit* v = i < 0 ? nullptr : PropertyValue(i);
    return v != nullptr && v->IsObject() && v->IsArray() ? static_cast<CArray*>(v) : nullptr;
}

CArray* CGradient::Positions() const {
    int32_t i = FindProperty("positions");
    CUnit* v = i < 0 ? nullptr : PropertyValue(i);
    return v != nullptr && v->IsObject() && v->IsArray() ? static_cast<CArray*>(v) : nullptr;
}

// Copies the script properties into the fixed stop fields, sorts them, and then recomputes slopes
// and ramp if the inputs differ from the last build. The fill code reads these derived fields, not
// the arrays.
void CGradient::Build() {
    dither = GetBooleanProperty("dither_enable");
    const char* mode = GetTextProperty("mode");
    // Another mode text, or none, leaves modeCode as it was.
    if (mode != nullptr && std::strcmp(mode, "linear") == 0)
        modeCode = 0;
    else if (mode != nullptr && std::strcmp(mode, "radial") == 0)
        modeCode = 1;
    CArray* colours = Colors();
    CArray* positions = Positions();
    // The shorter array decides, so a colour without a position, or the reverse, is not used.
    int32_t n = colours != nullptr && positions != nullptr ? std::min(colours->Count(), positions->Count()) : 0;
    // At most eight stops, whatever the arrays hold.
    stopCount = std::min(n, kGradientMaxStops);
    for (int32_t i = 0; i < stopCount; ++i) {
        CUnit* c = colours->ItemAt(i);
        if (c != nullptr && c->IsColor()) {
            CColorValue* cv = static_cast<CColorValue*>(c);
            stopColor[i][0] = cv->red, stopColor[i][1] = cv->green;
            stopColor[i][2] = cv->blue, stopColor[i][3] = cv->alpha;
            CUnit* p = positions->ItemAt(i);
            double position = p != nullptr ? p->AsNumber(nullptr) / 100 : 0;
            // Percent becomes a fraction, with NaN taken as 0. Values beyond 0 to 1 are allowed:
            // 150 gives 1.5, so the ramp ends before reaching that stop's colour.
            stopPosition[i] = static_cast<float>(position == position ? std::clamp(position, -1.0e6, 1.0e6) : 0.0);
        }
    }
    // The slopes and the segment search below need ascending positions. Sorting the copies leaves
    // the script's arrays in their own order.
    for (int32_t i = 0; i + 1 < stopCount; ++i)
        for (int32_t j = i + 1; j < stopCount; ++j)
            if (stopPosition[j] < stopPosition[i]) {
                // The colour has to travel with its position.
                std::swap(stopPosition[i], stopPosition[j]);
                for (int k = 0; k < 4; ++k)
                    std::swap(stopColor[i][k], stopColor[j][k]);
            }
    // The ramp depends only on what was just read: kept while that stays the same, whatever changed
    // the stops (a setter, a script writing into the arrays or into a colour).
    if (rampBuilt && builtModeCode == modeCode && builtDither == dither && builtStopCount == stopCount &&
        std::memcmp(builtStopColor, stopColor, sizeof(stopColor[0]) * size_t(stopCount)) == 0 &&
        std::memcmp(builtStopPosition, stopPosition, sizeof(stopPosition[0]) * size_t(stopCount)) == 0)
        return;
    // The snapshot holds the sorted stops, the same form that the next comparison sees.
    rampBuilt = true;
    builtModeCode = modeCode;
    builtDither = dither;
    builtStopCount = stopCount;
    std::memcpy(builtStopColor, stopColor, sizeof stopColor);
    std::memcpy(builtStopPosition, stopPosition, sizeof stopPosition);
    for (int32_t i = 0; i + 1 < stopCount; ++i) {
        float d = stopPosition[i + 1] - stopPosition[i];
        // Slopes are colour change per unit of t: 0 to 255 over half the ramp gives 510. Two stops
        // at one position make a hard edge, and slope 0 avoids dividing by zero.
        if (d > 0)
            for (int k = 0; k < 4; ++k)
                slope[i][k] = (float(stopColor[i + 1][k]) - float(stopColor[i][k])) / d;
        else
            for (int k = 0; k < 4; ++k)
                slope[i][k] = 0;
        segmentLength[i] = d;
        float sum = std::fabs(slope[i][0]) + std::fabs(slope[i][1]) + std::fabs(slope[i][2]);
        // The weaker the colour change, the wider the scatter. White to grey 192 over the full
        // ramp has slopes of -63, a sum of 189, and so 14 / 189 = 0.074, which becomes 18 ramp
        // entries below. Alpha plays no part.
        ditherAmount[i] = dither && sum > 0 ? (modeCode == 1 ? 10 : 14) / sum : 0;
    }
    for (int32_t i = 0; i < 256; ++i) {
        float t = i / 256.0f;
        // Reset first because the flat parts before the first stop and after the last leave the
        // loop early and stay undithered.
        rampDither[i] = 0;
        if (stopCount == 0) {
            std::memset(ramp[i], 0, 4);
            continue;
        }
        if (t <= stopPosition[0]) {
            std::memcpy(ramp[i], stopColor[0], 4);
            continue;
        }
        if (t >= stopPosition[stopCount - 1]) {
            std::memcpy(ramp[i], stopColor[stopCount - 1], 4);
            continue;
        }
        for (int32_t j = 0; j + 1 < stopCount; ++j) {
            // The first matching segment wins, so an entry exactly on a shared stop is computed
            // from the segment before it.
            if (stopPosition[j] <= t && t <= stopPosition[j + 1]) {
                float s = std::min(std::max(t - stopPosition[j], 0.0f), segmentLength[j]);
                for (int k = 0; k < 4; ++k) {
                    // The change is cut towards zero. From white to grey 192, entry 128 has t =
                    // 0.5 and -31.5 becomes -31, giving 224.
                    int32_t v = stopColor[j][k] + std::clamp(ToInt(double(slope[j][k]) * s), -255, 255);
                    ramp[i][k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
                if (dither)
                    rampDither[i] = std::clamp(ToInt(double(ditherAmount[j]) * 256), 0, 255);
                break;
            }
        }
    }
}

// Sets ax, ay, ox and oy, which turn a point into a ramp position. Linear: t = ax * (x - ox) + ay
// * (y - oy). Radial: the two products are the sides of a right triangle whose hypotenuse is t.
void CGradient::PlaceBox(float left, float top, float right, float bottom) {
    // The floor of 0.001 keeps a zero or negative scale from dividing by zero or flipping the
    // gradient.
    double sx = std::max(GetNumberProperty("scale_x") / 100, 0.001);
    double sy = std::max(GetNumberProperty("scale_y") / 100, 0.001);
    double w = right - left, h = bottom - top;
    // A box of no width or height counts as 1.
    if (!(w > 0))
        w = 1;
    if (!(h > 0))
        h = 1;
    double dx = w * GetNumberProperty("offset_x") / 100;
    double dy = h * GetNumberProperty("offset_y") / 100;
    if (modeCode == 0) {
        double a = GetNumberProperty("angle") * 3.14159265359 / 180;
        // Bends the angle to the box's proportions. At 45 degrees in a 200 by 100 box it becomes
        // about 26.6 degrees, the direction of the diagonal. Square boxes and multiples of 90
        // degrees are left unchanged.
        double b = a - std::sin(2 * a) * (std::atan(w / h) - 0.7853981634);
        ax = static_cast<float>(std::cos(b) / w / sx);
        ay = static_cast<float>(std::sin(b) / h / sy);
        // The origin shifts with the direction so that at 100 percent scale and no offset the box
        // centre is at t = 0.5. At angle 0, t runs from 0 at the left to 1 at the right; at 180
        // degrees it runs the other way.
        ox = static_cast<float>(left + dx - w * (std::cos(b) - 1) / 2);
        oy = static_cast<float>(top + dy - h * (std::sin(b) - 1) / 2);
    } else {
        // At 100 percent scale t reaches 1 at the middle of each side: with w = 200, a point 100
        // from the centre gives 100 * 0.01 = 1. Half the scale ends the ramp halfway there.
        ax = static_cast<float>(2 / w / sx);
        ay = static_cast<float>(2 / h / sy);
        ox = static_cast<float>(dx + (double(left) + right) / 2);
        oy = static_cast<float>(dy + (double(top) + bottom) / 2);
    }
}

// Build comes first because PlaceBox branches on modeCode. A placement given by
// SetFromScriptArrays is kept, and the box is then ignored.
void CGradient::PrepareFill(float left, float top, float right, float bottom) {
    Build();
    if (!placed)
        PlaceBox(left, top, right, bottom);
}

// Places the gradient in a box at the origin whatever placed says, replacing the current ax to oy.
void CGradient::PrepareBox(float w, float h) {
    Build();
    PlaceBox(0, 0, w, h);
}

// Replaces mode, stops and placement with the given arrays and matrix. A null array or matrix is
// refused before anything changes.
bool CGradient::SetFromScriptArrays(const char* fillType, CArray* colours, CArray* alphas, CArray* ratios,
                                    const CMatrix* matrix) {
    if (colours == nullptr || alphas == nullptr || ratios == nullptr || matrix == nullptr)
        return false;
    SetPropertyUnit("mode", NewStringUnit(fillType), 0, nullptr);
    CArray* c = Colors();
    CArray* p = Positions();
    if (c == nullptr || p == nullptr)
        return false;
    c->ClearArray(0);
    p->ClearArray(0);
    // The shortest of the three lists sets the number of stops.
    int32_t n = std::min({colours->Count(), alphas->Count(), ratios->Count()});
    for (int32_t i = 0; i < n; ++i) {
        CColorValue* colour = NewColorUnitFromNumber(colours->ItemAt(i)->AsNumber(nullptr));
        // Alphas come in percent: 100 * 2.5599 = 255.99 is cut to 255, and 50 gives 127. Larger
        // values are held at 255.
        colour->alpha = static_cast<uint8_t>(std::clamp(ToInt(alphas->ItemAt(i)->AsNumber(nullptr) * 2.5599), 0, 255));
        // Ratios run from 0 to 255 and are stored as percent, the inverse of the scaling in
        // WriteRatios.
        AppendStop(c, p, colour, ratios->ItemAt(i)->AsNumber(nullptr) / 2.5599);
    }
    double w = matrix->width, h = matrix->height, r = matrix->rotation;
    if (!(w > 0))
        w = 1;
    if (!(h > 0))
        h = 1;
    // The same formulas as in PlaceBox, with the matrix supplying box, origin and rotation in
    // radians. Scale, offset and the angle correction are not applied.
    if (fillType != nullptr && std::strcmp(fillType, "linear") == 0) {
        ax = static_cast<float>(std::cos(r) / w);
        ay = static_cast<float>(std::sin(r) / h);
        ox = static_cast<float>(matrix->tx - w * (std::cos(r) - 1) / 2);
        oy = static_cast<float>(matrix->ty - h * (std::sin(r) - 1) / 2);
    } else {
        ax = static_cast<float>(2 / w);
        ay = static_cast<float>(2 / h);
        ox = static_cast<float>(w / 2 + matrix->tx);
        oy = static_cast<float>(h / 2 + matrix->ty);
    }
    // Makes PrepareFill leave this placement alone.
    placed = true;
    // The stops were appended after the mode was set, so the ramp has to be brought up to date
    // here.
    Build();
    return true;
}

// Moves the index at random by up to the entry's dither width. The clamp keeps it inside the 256
// ramp entries, for example when index 10 has a width of 18.
int32_t CGradient::DitherStep(int32_t index) const {
    int32_t r = rampDither[index];
    return std::clamp(index + RandomInt(-r, r), 0, 255);
}

int32_t CGradient::RampIndexAt(double x, double y) const {
    // Without the table a radial lookup would read zeros and give index 0 at each point.
    if (modeCode != 0)
        BuildGradientTable();
    return Dithered(UnditheredIndexAt(x, y));
}

// Steps the ramp position across the span with integers instead of evaluating the placement at
// each pixel. It reads the ramp and ax to oy as they stand, so Build and a placement must come
// before it.
void CGradient::FillSpan(CBitmapData* target, int32_t x, int32_t y, double startX, double startY, double endX,
                         double endY, int32_t count, int32_t alpha, const uint8_t* adjust,
                         const uint8_t* mask) const {
    if (count <= 0 || target == nullptr || target->PixelAt(x, y) == nullptr)
        return;
    uint8_t* const row = target->PixelAddress(x, y);
    // Fixed-point steps in 64 bits.
    auto fixed = [](double v) -> int64_t {
        if (!(v == v))
            return 0;
        v *= 65536.0;
        // The limit keeps the difference of two such values, and the stepping over it, well inside
        // 64 bits.
        if (v > 9.0e15)
            return int64_t{9000000000000000};
        if (v < -9.0e15)
            return -int64_t{9000000000000000};
        return static_cast<int64_t>(v);
    };
    int64_t u = 0, du = 0, v = 0, dv = 0;
    if (modeCode == 0) {
        // The index is stepped along the whole span and held to the ramp at each pixel: held at the
        // ends first, a span starting before the gradient would bend its lines of equal colour.
        double t0 = (double(ax) * (startX - ox) + double(ay) * (startY - oy)) * 256;
        double t1 = (double(ax) * (endX - ox) + double(ay) * (endY - oy)) * 256;
        u = fixed(t0);
        // The end point lies one pixel past the last, so dividing by count gives the step per
        // pixel. A 256-pixel span from t = 0 to t = 1 steps by 65536, one ramp index each.
        du = (fixed(t1) - u) / count;
    } else {
        BuildGradientTable();
        // The two axes keep their signs and are stepped separately, so a span can cross the
        // centre; the absolute value is taken at each pixel.
        u = fixed((startX - ox) * ax * 256);
        v = fixed((startY - oy) * ay * 256);
        du = (fixed((endX - ox) * ax * 256) - u) / count;
        dv = (fixed((endY - oy) * ay * 256) - v) / count;
    }
    // Stops at the right edge of the target even if count reaches further.
    for (int32_t i = 0; i < count && x + i < target->width; ++i) {
        int32_t index;
        if (modeCode == 0) {
            // 0x1000000 is 256 in 16-bit fixed point, the first value past the ramp.
            index = u < 0 ? 0 : u >= 0x1000000 ? 255 : static_cast<int32_t>(u >> 16);
        } else {
            int64_t au = (u < 0 ? -u : u) >> 16, av = (v < 0 ? -v : v) >> 16;
            // The inner limits keep the lookup inside the table; the outer one caps the corner
            // distances above 255.
            index = std::min<int32_t>(gradientRadiusTable[std::min<int64_t>(au, 255)][std::min<int64_t>(av, 255)], 255);
            v += dv;
        }
        u += du;
        index = Dithered(std::clamp(index, 0, 255));
        const uint8_t* c = ramp[index];
        // The span's alpha is combined with the ramp entry's own, and further down with the mask
        // byte, so each of the three can thin the pixel.
        int32_t a = AlphaScale(static_cast<uint32_t>(std::clamp(alpha, 0, 255)), c[3]);
        uint8_t r = c[0], g = c[1], b = c[2];
        if (adjust != nullptr) {
            // Bytes 0 to 2 of adjust go with red, green and blue, paired with bytes 3 to 5. Alpha
            // is not tinted.
            r = AlphaScaleAdd(r, adjust[0], adjust[3]);
            g = AlphaScaleAdd(g, adjust[1], adjust[4]);
            b = AlphaScaleAdd(b, adjust[2], adjust[5]);
        }
        if (mask != nullptr)
            a = AlphaScale(static_cast<uint32_t>(a), mask[i]);
        target->PlotColorAt(row + int64_t{i} * target->bytesPerPixel, r, g, b, static_cast<uint8_t>(a));
    }
}

bool CGradient::DrawIntoCanvas(CBitmapData* target, const CRect* clip) {
    if (target == nullptr || !target->HasPixels())
        return false;
    CRect region{0, 0, target->width, target->height};
    if (clip != nullptr)
        region = CRect{std::max(region.left, clip->left), std::max(region.top, clip->top),
                       std::min(region.right, clip->right), std::min(region.bottom, clip->bottom)};
    if (region.left >= region.right || region.top >= region.bottom)
        return false;
    float w = static_cast<float>(target->width), h = static_cast<float>(target->height);
    // The gradient's own size, when both sides are positive, replaces the canvas size for the
    // placement and also limits the area painted.
    if (width > 0 && height > 0)
        w = width, h = height;
    // Must come before the rows, since FillSpan is const and does not build or place anything
    // itself.
    PrepareBox(w, h);
    region.right = std::min(region.right, static_cast<int32_t>(w));
    region.bottom = std::min(region.bottom, static_cast<int32_t>(h));
    // Each row steps from its first pixel to the one after its last, one step a pixel.
    for (int32_t y = region.top; y < region.bottom; ++y)
        FillSpan(target, region.left, y, region.left, y, region.right, y, region.right - region.left, 255, nullptr,
                 nullptr);
    return true;
}

// Recolours an existing stop, or appends one when index is past the end. It does not call Build
// itself; PrepareFill, PrepareBox and the Write methods do so before using the stops.
bool CGradient::SetStopColor(int32_t index, uint32_t packed) {
    CArray* c = Colors();
    CArray* p = Positions();
    if (c == nullptr || p == nullptr || index < 0)
        return false;
    // Red is in the low byte: 0xFF8000 reads as red 0, green 128, blue 255.
    uint8_t r = packed & 0xFF, g = (packed >> 8) & 0xFF, b = (packed >> 16) & 0xFF;
    if (index < c->Count()) {
        CUnit* u = c->ItemAt(index);
        if (u != nullptr && u->IsColor()) {
            CColorValue* cv = static_cast<CColorValue*>(u);
            // The packed value carries no alpha, so the stop keeps its own.
            cv->SetBytes(r, g, b, cv->alpha);
        }
        return true;
    }
    if (c->Count() >= kGradientMaxStops)
        return false;
    // The new stop goes to the end at 50 percent, however far past the end index was.
    AppendStop(c, p, NewColorUnit(r, g, b, 255), 50);
    return true;
}

void CGradient::SetStopPosition(int32_t index, double percent) {
    CArray* p = Positions();
    if (p != nullptr && index >= 0 && index < p->Count())
        p->SetItem(index, NewNumberUnit(percent), nullptr);
}

// The value is on the 0 to 255 scale, unlike the percent alphas of SetFromScriptArrays.
void CGradient::SetStopAlpha(int32_t index, double value) {
    CArray* c = Colors();
    if (c == nullptr || index < 0 || index >= c->Count())
        return;
    CUnit* u = c->ItemAt(index);
    if (u != nullptr && u->IsColor())
        static_cast<CColorValue*>(u)->alpha = static_cast<uint8_t>(ToInt(value));
}

// Goes through the property because Build overwrites the dither field from it.
void CGradient::SetDitherEnable(bool on) { SetPropertyUnit("dither_enable", NewBooleanUnit(on), 0, nullptr); }
void CGradient::SetCacheEnable(bool on) { SetPropertyUnit("cache_enable", NewBooleanUnit(on), 0, nullptr); }

// The three Write methods list the sorted stops from the same derived fields, so their entries
// correspond by position.
void CGradient::WriteRatios(CString& text) {
    Build();
    for (int32_t i = 0; i < stopCount; ++i) {
        if (i > 0)
            text.Append(",");
        // Position 1 gives 255.99 and is written as 255; 0.5 gives 127.995 and is written as 127.
        text.AppendReal(std::floor(stopPosition[i] * 100 * 2.5599));
    }
}

void CGradient::WriteColors(CString& text) {
    Build();
    char buffer[16];
    for (int32_t i = 0; i < stopCount; ++i) {
        if (i > 0)
            text.Append(",");
        // Red is in the high byte here, the reverse of SetStopColor. There is no zero padding:
        // pure blue is written as 0xFF and black as 0x0.
        uint32_t rgb = (uint32_t{stopColor[i][0]} << 16) | (uint32_t{stopColor[i][1]} << 8) | stopColor[i][2];
        std::snprintf(buffer, sizeof buffer, "0x%X", rgb);
        text.Append(buffer);
    }
}

void CGradient::WriteAlphas(CString& text) {
    Build();
    for (int32_t i = 0; i < stopCount; ++i) {
        if (i > 0)
            text.Append(",");
        // Alpha is written as a fraction, 255 becoming 1.
        text.AppendReal(stopColor[i][3] / 255.0);
    }
}

void CGradient::AddPoint() {
    SaveUndo(0);
    CArray* c = Colors();
    CArray* p = Positions();
    if (c != nullptr && p != nullptr && c->Count() < kGradientMaxStops && c->Count() > 0 && p->Count() > 0) {
        // The new stop copies the last one's colour and position, so the two coincide until one is
        // changed. The guard above makes sure both arrays have a last item.
        c->AddUnit(c->Last()->Clone(0), -1, kItemParent);
        p->AddUnit(p->Last()->Clone(0), -1, 0);
    }
    Build();
    RequestRedraw();
}

void CGradient::ClearPoints() {
    SaveUndo(0);
    CArray* c = Colors();
    CArray* p = Positions();
    if (c != nullptr)
        while (c->Count() > 2)
            c->RemovePos(c->Count() - 1, false, nullptr);
    if (p != nullptr)
        while (p->Count() > 2)
            p->RemovePos(p->Count() - 1, false, nullptr);
    Build();
    RequestRedraw();
}
