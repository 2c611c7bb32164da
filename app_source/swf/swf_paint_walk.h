// The stream walk that the shape and the morph export of paintings share (internal to swf/).
#pragma once

#include <cstdint>

#include "object/array.h"
#include "swf/shape_outline.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/paint/stream_walk.h"
#include "vector/stroke_stream.h"

namespace swf_paint {

inline CBrush* BrushAt(CArray* brushes, int32_t i) {
    CUnit* unit = brushes->ItemAt(i);
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->GetTypeId() == kTypeBrush
               ? static_cast<CBrush*>(unit)
               : nullptr;
}

inline CShapeOutline* NewOutline(CShapeBrush* brush) {
    auto* outline = new CShapeOutline(brush);
    AddReference(outline);
    return outline;
}

// The walk over one brush's stream shared by the shape and the morph export: the drawing walk's
// reading, with the stroke left in the lists flattened at the end of the brush.
template <class Flatten, class Group>
void WalkBrushStream(CPaint& paint, CBrush* brush, int32_t& segmentKind, Flatten flatten, Group group) {
    WalkStrokeStream(paint, brush, segmentKind, flatten, group);
    flatten(7);
}

}  // namespace swf_paint
