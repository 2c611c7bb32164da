// Anti-aliased polygon edges drawn into the canvas of an element, with the coverage scaled by a mask
// element (the mask value at each pixel).
#pragma once

#include <cstdint>

#include "raster/antialiased_edges.h"

class CBitmap;
class CImage;

// Draws the edges into the target's canvas within the clip (pixels); see FillAntialiasedEdges of
// raster/antialiased_edges.h. A mask element, when given, scales each pixel's coverage.
void FillAntialiasedEdges(CBitmap* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, CImage* mask);
