/*
 * Turns a gradient into the SWF fill that maps the gradient square onto a box, and writes a
 * gradient standing on the stage as a canvas-sized rectangle in SWF or SVG. GradientMatrixTerms
 * does the arithmetic, GradientMatrix wraps its terms in a record, and ExportSwfGradient adds the
 * colour stops. The two element exporters share MovieCanvasSize, so both formats get the same
 * rectangle.
 */
#include "swf/swf_gradient.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "object/array.h"
#include "raster/image/bitmap.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "vector/gradient.h"

namespace {

constexpr double kPi = 3.14159265359;

// 16.16 fixed point, cut toward zero and held at the int32 limits: 1.5 gives 98304.
int32_t Fixed(double v) {
    double f = v * 65536;
    // NaN is the one value unequal to itself. std::clamp would let it through, and casting it to
    // an integer is undefined.
    if (!(f == f))
        return 0;
    return static_cast<int32_t>(std::clamp(f, -2147483648.0, 2147483647.0));
}

int32_t Twips(double pixels) {
    double t = pixels * 20;
    if (!(t == t))
        return 0;
    return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

// The pixel size of the canvas of the movie holding the element; outside a movie, the size the
// gradient was given to draw at (0 when there is none).
void MovieCanvasSize(CGradient* gradient, int32_t& width, int32_t& height) {
    CBitmap* movie = AsBitmap(gradient->GetMovie());
    width = movie != nullptr ? movie->CanvasWidth() : std::max<int32_t>(gradient->width, 0);
    height = movie != nullptr ? movie->CanvasHeight() : std::max<int32_t>(gradient->height, 0);
}

}  // namespace

SwfGradientMatrixTerms GradientMatrixTerms(CGradient* gradient, const CRectF& bounds) {
    // Build comes before the properties and stops are read; ExportSwfGradient relies on this call
    // too, as it makes its matrix first.
    gradient->Build();
    double w = double(bounds.right) - bounds.left, h = double(bounds.bottom) - bounds.top;
    // The gradient square is 32768 twips wide, so this is the factor that stretches it over the
    // box: 400 pixels give 8000 / 32768 = 0.2441, or 16000 in fixed point.
    double l = w * 20 / 32768, t = h * 20 / 32768;
    double sx = std::max(gradient->GetNumberProperty("scale_x") / 100, 0.001);
    double sy = std::max(gradient->GetNumberProperty("scale_y") / 100, 0.001);
    double ox = gradient->GetNumberProperty("offset_x") / 100, oy = gradient->GetNumberProperty("offset_y") / 100;
    float cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    SwfGradientMatrixTerms m{};
    // Offsets are percentages of the box, counted from its centre. With a box from 0 to 400 and
    // offset_x 25, that is 200 + 100 = 300 pixels, or 6000 twips.
    m.translateX = Twips(cx + ox * w);
    m.translateY = Twips(cy + oy * h);
    // Mode 0 is linear and uses the angle; the other modes ignore it and keep both skew terms at
    // the zero set by m{}.
    if (gradient->modeCode == 0) {
        double angle = gradient->GetNumberProperty("angle") / 180 * kPi;
        double c = std::cos(angle), s = std::sin(angle);
        m.scaleX = Fixed(l * c * sx);
        m.scaleY = -Fixed(c);
        m.rotateSkew0 = Fixed(t * s * sy);
        m.rotateSkew1 = Fixed(s);
    } else {
        m.scaleX = Fixed(l * sx);
        m.scaleY = Fixed(t * sy);
    }
    return m;
}

CSwfMatrix* GradientMatrix(CGradient* gradient, const CRectF& bounds) {
    SwfGradientMatrixTerms m = GradientMatrixTerms(gradient, bounds);
    return new CSwfMatrix(true, m.scaleX, m.scaleY, true, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY);
}

CSwfGradientFill* ExportSwfGradient(CGradient* gradient, const CRectF& bounds) {
    CSwfMatrix* matrix = GradientMatrix(gradient, bounds);
    auto* records = new CSwfGradient;
    for (int32_t i = 0; i < gradient->stopCount; ++i) {
        const uint8_t* c = gradient->stopColor[i];
        // Position 0.5 becomes 127, as the cast drops the fraction.
        double ratio = std::clamp(double(gradient->stopPosition[i]), 0.0, 1.0) * 255;
        records->AddRecord(new CSwfGradRecord(static_cast<int32_t>(ratio), SwfRgba(c[0], c[1], c[2], c[3])));
    }
    return new CSwfGradientFill(gradient->modeCode == 0, matrix, records);
}

int32_t ExportGradientElementSwf(CSwfExportTarget& target, CGradient* gradient, CArray* exportList, uint32_t flags) {
    if ((flags & 2) != 0 || gradient == nullptr)
        return -1;
    int32_t w = 0, h = 0;
    MovieCanvasSize(gradient, w, h);
    auto* shape = new CSwfDefineShape3(CRect{0, 0, w * 20, h * 20});
    shape->AddFillStyle(ExportSwfGradient(gradient, CRectF{0, 0, float(w), float(h)}));
    shape->EndShape();
    AddFilledRectangleRecords(*shape, w * 20, h * 20);
    // The id is read now because the shape is deleted below when there is no movie to take it.
    int32_t id = shape->GetCharacterId();
    target.AddSwfPlacement(gradient, id, target.NextSwfDepth(), 0, 0, 0);
    if (CSwfMovie* movie = target.GetSwfMovie())
        movie->AddRecord(shape);
    else
        delete shape;
    if (exportList != nullptr)
        exportList->AddUnit(gradient, -1, 0);
    return id;
}

void ExportGradientElementSvg(CGradient* gradient, CString& out, uint32_t flags) {
    if ((flags & 2) != 0 || gradient == nullptr)
        return;
    int32_t w = 0, h = 0;
    MovieCanvasSize(gradient, w, h);
    out += "<defs>\r\n";
    gradient->WriteSvgGradient(out);
    out += "</defs>\r\n";
    out += "<rect x=\"0\" y=\"0\" width=\"";
    out += IntToText(w);
    out += "\" height=\"";
    out += IntToText(h);
    out += "\" style=\"line:none;fill:url(#";
    gradient->SvgId(out);
    out += ")\" />\r\n";
}
