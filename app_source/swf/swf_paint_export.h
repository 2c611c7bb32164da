// Paintings in SWF exports: one shape per fill group, separator group and brush end, stacked above the
// shapes of the fill regions, or the painting rendered into a bitmap when a brush needs effects that
// shapes cannot carry; and morph shapes between two keyframe states of a painting.
#pragma once

#include <cstdint>

#include "swf/shape_outline.h"

class CObject;
class CPaint;
class CStructArray;

// The painting's own records: in the shadow pass (flags bit 2) its shadow, as a bitmap when the shadow
// is soft, else as shapes; otherwise the painting as a bitmap or as shapes. Its child elements and
// its sprite wrapping are the export walk's.
void ExportPaintSwf(CSwfExportTarget& target, CPaint* paint, uint32_t flags);
// True when some brush, with its style prepared, needs the outline renderer.
bool PaintNeedsBitmapExport(CPaint* paint);
// The vector path: shapes placed at successive depths (fill regions flagged 8, lowest).
void ExportPaintSwfShapes(CSwfExportTarget& target, CPaint* paint, uint32_t flags);
// The bitmap path: the painting drawn into a bitmap of its bounds, placed with flags | 4 at the bounds'
// top-left corner.
void ExportPaintSwfBitmapImage(CSwfExportTarget& target, CPaint* paint, uint32_t flags);

// Appends the stroke in the painting's working lists to the outline as path commands; endKind 8, 10
// and 12 close it. The working lists are left as they are.
void BuildExportOutline(CPaint& paint, CShapeOutline& outline, int32_t endKind);
// Draws the control polygon of the curve lists as quadratic curves meeting at midpoints; empties them.
void EmitCurveRun(CPaint& paint, CShapeOutline& outline, bool closed);
// Outlines the region around a seed point (element coordinates) bounded by the flattened segments.
void TraceFillRegion(CPaint& paint, CShapeOutline& outline, CStructArray* segments, double seedX, double seedY);

// The morph shapes of a painting between two keyframe states: one placement (own depth, -1) per
// written record. The painting is left in the end state.
void ExportPaintSwfMorphShape(CSwfExportTarget& target, CPaint* paint, CObject* startState, CObject* endState,
                              uint32_t flags);
// One DefineMorphShape from the outline's two paths and brushes; its id, or -1 when the two paths
// differ in point count, have fewer than 2 points or there is no end brush.
int32_t WriteMorphShape(CSwfExportTarget& target, CShapeOutline& outline, CObject* paint, uint32_t flags);
