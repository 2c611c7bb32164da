// Gradients in SWF and SVG exports: the MATRIX that maps the SWF gradient square onto a box, the
// gradient fill style, and a Gradient element on the stage as a stage-sized filled rectangle.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/text_string.h"
#include "swf/shape_outline.h"

class CArray;
class CGradient;
class CSwfGradientFill;
class CSwfMatrix;

// The MATRIX terms: scale and rotate-skew in 16.16 fixed point, the translation in twips.
struct SwfGradientMatrixTerms {
    int32_t scaleX, scaleY, rotateSkew0, rotateSkew1, translateX, translateY;
};

// For bounds in pixels. "scale_x" and "scale_y" below 0.1 percent count as 0.1 percent.
SwfGradientMatrixTerms GradientMatrixTerms(CGradient* gradient, const CRectF& bounds);
CSwfMatrix* GradientMatrix(CGradient* gradient, const CRectF& bounds);
// A linear (0x10) or radial (0x12) fill with one record per stop.
CSwfGradientFill* ExportSwfGradient(CGradient* gradient, const CRectF& bounds);

// A Gradient element on the stage: a shape of the movie's canvas size filled with the gradient, placed
// at the next depth. Nothing in a shadow pass (flags bit 2). The character id, or -1.
int32_t ExportGradientElementSwf(CSwfExportTarget& target, CGradient* gradient, CArray* exportList, uint32_t flags);
// The same element as SVG: the definition inside defs, then the rectangle. Nothing in a shadow pass.
void ExportGradientElementSvg(CGradient* gradient, CString& out, uint32_t flags);
