// The shape outline's brush: a copy of a painting's brush, read through its cached style. The outline
// prepares the copy (the plain style, or the shadow style of the painting in a shadow pass) and asks
// it for line and fill settings, the gradient fill and the texture bitmap's character.
#pragma once

#include "swf/shape_outline.h"

class CBrush;
class CUnit;

class CSwfBrush : public CShapeBrush {
public:
    // Keeps a copy of the brush's settings, taken now, and the brush's texture element itself (a
    // texture is one element of the movie, shared by every shape that uses it).
    explicit CSwfBrush(CBrush* brush);
    ~CSwfBrush() override;
    CSwfBrush(const CSwfBrush&) = delete;
    CSwfBrush& operator=(const CSwfBrush&) = delete;

    CShapeBrush* Clone() override;
    void Release() override;
    void PrepareForPaint(CObject* paint, bool shadow) override;
    double StrokeMargin() override;
    bool DrawsLine() override;
    double HalfLineWidth() override;
    double SoftWidth() override;
    CSwfRgba LineColour() override;
    double LineAlpha() override;
    bool FillsWithColour() override;
    CSwfRgba FillColour() override;
    double FillAlpha() override;
    int32_t ExportSwfBitmap(CSwfExportTarget& target) override;
    CSwfGradientFill* ExportSwfGradient(const CRect& bounds) override;

    CBrush* brush = nullptr;     // the copy, one reference
    CUnit* texture = nullptr;    // the fill texture of the source brush, one reference
};
