/*
 * Lets the shape outline code paint with a painting's brush in an SWF export. PrepareForPaint
 * fills the cached style of the copied brush, and the line, fill and texture getters read that
 * style, so it has to run before them. StrokeMargin reads the settings instead and can be asked at
 * any time. Without a brush the getters answer no line, no fill, black and an alpha of 1.
 */
#include "swf/swf_brush.h"

#include <cmath>

#include "elements/image.h"
#include "object/property_flags.h"
#include "raster/image/bitmap.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_gradient.h"
#include "vector/brush.h"
#include "vector/gradient.h"

namespace {

// Components are limited to 0..255, so 300 becomes 255 and -5 becomes 0. Alpha is full here
// because opacity is reported separately by LineAlpha and FillAlpha.
CSwfRgba Colour(const int32_t rgb[3]) {
    auto byte = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return SwfRgba(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), 255, true);
}

}  // namespace

CSwfBrush::CSwfBrush(CBrush* source) {
    if (source == nullptr)
        return;
    brush = static_cast<CBrush*>(source->Clone(kCloneFresh | kCloneProperties));
    AddReference(brush);
    texture = source->Property(kBrushFillTextureBitmap);
    AddReference(texture);
}

CSwfBrush::~CSwfBrush() {
    ReleaseReference(brush);
    ReleaseReference(texture);
}

CShapeBrush* CSwfBrush::Clone() {
    auto* copy = new CSwfBrush(nullptr);
    if (brush != nullptr) {
        copy->brush = static_cast<CBrush*>(brush->Clone(kCloneFresh | kCloneProperties));
        AddReference(copy->brush);
        // The style is copied whole, prepared values included, which also brings the other brush's
        // texture and gradient pointers. The next lines point them at the new copy's own elements.
        copy->brush->style = brush->style;
        copy->brush->style.fillTexture = copy->brush->Property(kBrushFillTextureBitmap);
        copy->brush->style.lineTexture = copy->brush->Property(kBrushLineTextureBitmap);
        copy->brush->style.fillGradient = copy->brush->Property(kBrushFillGradient);
    }
    copy->texture = texture;
    AddReference(texture);
    return copy;
}

void CSwfBrush::Release() { delete this; }

void CSwfBrush::PrepareForPaint(CObject* paint, bool shadow) {
    if (brush == nullptr)
        return;
    // Only an image has the shadow settings read here, so the check also guards the cast.
    if (shadow && paint != nullptr && paint->IsImage()) {
        auto* image = static_cast<CImage*>(paint);
        brush->PrepareForPaint(image->GetShadowAlpha(), image->GetShadowSoftWidth());
    } else {
        brush->PrepareStyle();
    }
}

double CSwfBrush::StrokeMargin() {
    if (brush == nullptr)
        return 0;
    // From the settings, leaving the prepared style as it is.
    if (!brush->Boolean(kBrushLine))
        return 0;
    // A hard width of 10 and a soft width of 4 reach 5 + 2.8 = 7.8; without rounding, corners
    // reach the square root of 2 further, about 11.03.
    double reach = brush->NumberClamped(kBrushLineHardWidth, 0.5, 1000) / 2 +
                   brush->NumberClamped(kBrushLineSoftWidth, 0, 1000) * 0.7;
    return brush->Boolean(kBrushLineRounded) ? reach : reach * 1.41421356237;
}

bool CSwfBrush::DrawsLine() { return brush != nullptr && brush->style.lineOn; }
double CSwfBrush::HalfLineWidth() { return brush != nullptr ? brush->style.halfHard : 0; }
double CSwfBrush::SoftWidth() { return brush != nullptr ? brush->style.soft : 0; }
CSwfRgba CSwfBrush::LineColour() { return brush != nullptr ? Colour(brush->style.lineColor) : SwfRgba(0, 0, 0); }
double CSwfBrush::LineAlpha() { return brush != nullptr ? brush->style.lineAlpha : 1; }
bool CSwfBrush::FillsWithColour() { return brush != nullptr && brush->style.fillOn; }
CSwfRgba CSwfBrush::FillColour() { return brush != nullptr ? Colour(brush->style.fillColor) : SwfRgba(0, 0, 0); }
double CSwfBrush::FillAlpha() { return brush != nullptr ? brush->style.fillAlpha : 1; }

int32_t CSwfBrush::ExportSwfBitmap(CSwfExportTarget& target) {
    if (brush == nullptr || !brush->style.fillTextureOn)
        return 0;
    CBitmap* bitmap = AsBitmap(texture);
    if (bitmap == nullptr)
        return 0;
    int32_t id = ExportSwfBitmapCharacter(target, bitmap);
    // Failure arrives as -1, but this method reports no bitmap as 0.
    return id > 0 ? id : 0;
}

CSwfGradientFill* CSwfBrush::ExportSwfGradient(const CRect& bounds) {
    CGradient* gradient = brush != nullptr ? brush->ActiveGradient() : nullptr;
    if (gradient == nullptr)
        return nullptr;
    // The bounds come in twips and the gradient takes pixels: 400 becomes 20.
    CRectF pixels{bounds.left / 20.0f, bounds.top / 20.0f, bounds.right / 20.0f, bounds.bottom / 20.0f};
    // The leading :: is needed, as the plain name would find this member.
    return ::ExportSwfGradient(gradient, pixels);
}
