/*
 * Draws anti-aliased edges into an element's canvas by passing its bitmap data to the raster
 * overload, with a run reader only for a given mask.
 */
#include "raster/image/bitmap_edges.h"

#include "raster/image/bitmap.h"

void FillAntialiasedEdges(CBitmap* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, CImage* mask) {
    if (target == nullptr)
        return;
    CElementMaskRuns reader(mask);
    FillAntialiasedEdges(target->GetBitmapData(), edges, clip, red, green, blue, alpha, thin,
                         mask != nullptr ? &reader : nullptr);
}
