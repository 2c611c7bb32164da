// libFuzzer target: a painting built from the bytes (stroke kinds, points with NaN and huge values,
// brush, shape and gradient properties, the element's scale), drawn into a 64 x 64 canvas in a normal
// and a shadow pass, measured, and turned into polylines. The kept corpus is replayed by CTest.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "object/array.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "shell/startup.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace {

// Input bytes are spent strictly in order: one byte picks the canvas format, then each operation
// takes an op byte and its own operands. The operations build up a single CPaint, with strokes,
// properties and gradients going to whichever brush was made last. When the bytes or the operation
// limit run out, the finished painting goes through drawing, measuring and conversion, and
// simplifying comes last. Results are mostly dropped, since a run passes by getting through the
// calls.
struct Reader : fuzz::ByteReader {
    using ByteReader::ByteReader;
    // A coordinate or property value: mostly small numbers, sometimes the awkward ones.
    double Number() {
        // Remainders 0 to 6 spend this one byte alone. The other nine go on to read a Short in
        // steps of 1/64, so a Short of 96 gives 1.5.
        uint8_t k = Byte();
        switch (k % 16) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return 1e12;
            case 4: return -1e12;
            case 5: return 1e300;
            case 6: return 0;
            default: return Short() / 64.0;
        }
    }
};

// Callers pass a unit they have just made and keep no reference to. The one taken here holds it
// through SetProperty, and the release leaves it to whatever reference the property took.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

// Texts are paired with brush properties by the input alone, so a property also receives words
// meant for another one.
const char* const kTexts[] = {"round", "square", "bevel", "normal", "invert", "upper", "lower oppose invert",
                              "radial", "linear", ""};

// The index is a byte modulo the number of names, so 45 picks entry 2, "line", out of 43. Adding,
// removing or moving a name changes what the kept corpus selects.
const char* const kBrushNames[] = {
    "line_hard_width", "line_soft_width", "line", "line_edge", "line_light", "line_edge_percent", "line_rounded",
    "fill", "fill_edge", "fill_light", "fill_edge_hard_width", "fill_edge_soft_width", "fill_edge_percent",
    "fill_antialias", "fill_antialias_percent", "light_angle", "light_shine_percent", "light_shade_percent",
    "line_light_effect", "fill_light_effect", "line_alpha", "fill_alpha", "rect_sheer", "round_pixels",
    "round_radius", "round_corner1", "round_corner2", "round_end_left", "round_angle1", "round_angle3",
    "polygon_sides", "star_points", "star_radius", "gear_teeth", "gear_radius", "gear_inner_width",
    "grid_horz_inc", "grid_vert_inc", "grid_horz_edge", "grid_vert_edge", "grid_left_adjust", "grid_bottom_adjust",
    "line_total_width",
};

const char* const kPaintNames[] = {"curve_quality", "freehand_optimize", "scaleX", "scaleY", "rotation", "x", "y",
                                   "alpha", "shadow_soft_width", "shadow_offset"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kAllLayers);
    Reader in{data, size};
    auto* paint = new CPaint(1);
    AddReference(paint);
    auto* canvas = new CBitmap(1);
    AddReference(canvas);
    CBitmapData* pixels = canvas->GetBitmapData();
    pixels->SetSize(64, 64, (in.Byte() & 1) ? kPixelBgra : kPixelBgr);
    pixels->AllocatePixels();
    CBrush* brush = paint->GetCurrentBrush();
    // The limit of 400 operations bounds the time a long input can take.
    for (int32_t ops = 0; in.More() && ops < 400; ++ops) {
        uint8_t op = in.Byte();
        // Stroke kinds and points have two of the nine cases each, so they come up twice as often
        // as the rest. An op byte of 20 leaves 2 and adds a point.
        switch (op % 9) {
            case 0: case 1:
                // Kinds and points are added independently, so a kind may be followed by too few
                // points, too many or none.
                brush->AddUnit(NewBrushStrokeUnit(in.Byte() % 41), -1, 0);
                break;
            case 2: case 3: {
                // The coordinates are read in separate statements because C++ leaves the order of
                // evaluating call arguments open. Reading them inside the call could swap x and y
                // between compilers, and a kept input would change its meaning.
                double x = in.Number();
                double y = in.Number();
                brush->AddUnit(NewVector2DUnit(x, y), -1, 0);
                break;
            }
            case 4: {
                const char* name = kBrushNames[in.Byte() % (sizeof kBrushNames / sizeof kBrushNames[0])];
                if (in.Byte() & 1)
                    SetHeld(brush, name, NewStringUnit(kTexts[in.Byte() % (sizeof kTexts / sizeof kTexts[0])]));
                else
                    SetHeld(brush, name, NewNumberUnit(in.Number()));
                break;
            }
            case 5:
                // Later strokes, brush properties and gradients go to this new brush. The pointer
                // is borrowed from the painting and is not released here.
                brush = paint->NewBrush(false, false, (in.Byte() & 1) != 0);
                break;
            case 6: {
                const char* name = kPaintNames[in.Byte() % (sizeof kPaintNames / sizeof kPaintNames[0])];
                SetHeld(paint, name, NewNumberUnit(in.Number()));
                break;
            }
            case 7: {
                // This function holds its own reference while the gradient is filled in, and gives
                // it up once the brush has been handed the gradient.
                auto* gradient = new CGradient(true);
                AddReference(gradient);
                SetHeld(gradient, "mode", NewStringUnit((in.Byte() & 1) ? "radial" : "linear"));
                SetHeld(gradient, "angle", NewNumberUnit(in.Number()));
                SetHeld(gradient, "scale_x", NewNumberUnit(in.Number()));
                // Between 0 and 11 colors are set. The cast makes the multiplication unsigned, so
                // a large product wraps instead of overflowing.
                for (int32_t n = in.Byte() % 12; n > 0; --n)
                    gradient->SetStopColor(100, static_cast<uint32_t>(in.Short()) * 977u);
                // The index runs from 0 to 8 whatever number of colors was set above, so it can
                // name a stop that none of those calls made.
                gradient->SetStopPosition(in.Byte() % 9, in.Number());
                SetHeld(gradient, "dither_enable", NewBooleanUnit((in.Byte() & 1) != 0));
                brush->SetFillGradient(gradient);
                ReleaseReference(gradient);
                break;
            }
            default:
                // The pending point is written straight into the painting's fields, without
                // passing through a brush. Its kind has the same range, 0 to 40, as the stroke
                // units.
                paint->pendingPointOn = in.Byte() & 1;
                paint->pendingX = static_cast<float>(in.Number());
                paint->pendingY = static_cast<float>(in.Number());
                paint->pendingKind = in.Byte() % 41;
                break;
        }
    }
    CRect clip{0, 0, 64, 64};
    paint->DrawIntoCanvas(canvas, &clip, 0, 0, 0);
    // The second pass has no clip rectangle and nonzero values for the remaining arguments, so it
    // takes other paths than the plain pass above.
    paint->DrawIntoCanvas(canvas, nullptr, 3, -2, 6);
    paint->GetStrokeBounds(0);
    CVector xs, ys, ends;
    paint->BuildPolylines(xs, ys, ends, 8);
    if (CArray* brushes = paint->GetBrushes())
        for (int32_t i = 0; i < brushes->Count(); ++i) {
            // Simplifying waits until drawing, measuring and polylines are done, so those work on
            // the strokes as the input gave them.
            paint->SimplifyPencilRuns(static_cast<CBrush*>(brushes->ItemAt(i)));
            paint->SimplifyBrushRuns(static_cast<CBrush*>(brushes->ItemAt(i)));
        }
    ReleaseReference(canvas);
    ReleaseReference(paint);
    return 0;
}
