// Anti-aliased polygon edges: the software 3D renderer and some element outlines draw the edges of
// polygons as smooth lines of a fixed width. The caller collects edges with AddAntialiasedEdge and
// draws them with FillAntialiasedEdges, which gives every pixel near an edge a coverage from its
// distance to the nearest edge, measured in sixteenths of a pixel. Interiors are not filled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rect.h"

class CBitmapData;
class CMaskRunSource;

// One edge; all coordinates in sixteenths of a pixel.
struct CAntialiasedEdge {
    int32_t x0, y0, x1, y1;   // end points, each floor(v x 16 + 0.5)
    int32_t length;           // StrokeLength(x1 - x0, y1 - y0)
    int32_t rowMin, rowMax;   // working: the x range of the edge's influence on the row being drawn
    int32_t bounds[4];        // left, top, right, bottom of the end points, grown by 1
    bool sloped;              // y1 differs from y0
};

using CAntialiasedEdgeArray = std::vector<CAntialiasedEdge>;

// Appends an edge from (x0, y0) to (x1, y1) in pixels; false (and nothing appended) when it is shorter
// than half a pixel in both directions, has no length, or has a coordinate that is not a number.
// Coordinates are held within +-2^24 pixels, far beyond any canvas.
bool AddAntialiasedEdge(CAntialiasedEdgeArray& edges, double x0, double y0, double x1, double y1);

// Plots every pixel of the clip rectangle (clipped to the canvas) that lies within the outer radius of
// an edge: full coverage up to 5/16 pixel from the nearest edge, falling to none at 15/16 (9/16 in thin
// mode). The colour is blended with the coverage scaled by the mask (when given) and by alpha.
void FillAntialiasedEdges(CBitmapData* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, const CMaskRunSource* mask);
