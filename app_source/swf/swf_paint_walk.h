// The stream walk that the shape and the morph export of paintings share (internal to swf/).
#pragma once

#include <cstdint>

#include "object/array.h"
#include "swf/shape_outline.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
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

// The walk over one brush's stream shared by the shape and the morph export: before every point
// where the drawing walk flattens, the stroke goes into the current outline. flatten is given the end
// kind; group is told of every group end (10, 12, 14 fills, 13 separator, 11 fill point with its seed
// point or null).
template <class Flatten, class Group>
void WalkBrushStream(CPaint& paint, CBrush* brush, Flatten flatten, Group group) {
    int32_t segmentKind = 0;
    const int32_t count = brush->Count();
    auto pointAt = [&](int32_t j) -> CVector2D* {
        CUnit* item = j < count ? brush->ItemAt(j) : nullptr;
        return item != nullptr && item->IsVector2D() ? static_cast<CVector2D*>(item) : nullptr;
    };
    for (int32_t j = 0; j < count; ++j) {
        CUnit* item = brush->ItemAt(j);
        if (item->IsVector2D()) {
            paint.PushPoint(static_cast<CVector2D*>(item)->x, static_cast<CVector2D*>(item)->y, segmentKind);
            continue;
        }
        if (!item->IsBrushStroke())
            continue;
        int32_t k = static_cast<CBrushStroke*>(item)->kind;
        switch (k) {
            case 7: case 8: case 9:
                flatten(k);
                break;
            case 10: case 12: case 14:
                flatten(k);
                group(k, nullptr);
                break;
            case 13:
                flatten(7);
                group(13, nullptr);
                break;
            case 11: {
                flatten(7);
                CVector2D* seed = pointAt(j + 1);
                if (seed != nullptr)
                    ++j;
                group(11, seed);
                break;
            }
            case 1:
                flatten(7);
                if (CVector2D* p = pointAt(j + 1)) {
                    paint.PushPoint(p->x, p->y, 1);
                    ++j;
                }
                flatten(7);
                break;
            case 2: case 3: case 4: case 15: case 16: case 17: case 35: case 24: case 25: case 26: case 27: case 28:
                flatten(7);
                if (j < count - 2) {
                    for (int step = 0; step < 2; ++step)
                        if (CVector2D* p = pointAt(j + 1)) {
                            paint.PushPoint(p->x, p->y, k);
                            ++j;
                        }
                    paint.AppendShapePath(brush, k);
                    flatten(7);
                }
                break;
            default:
                segmentKind = k;
                break;
        }
    }
    flatten(7);
}

}  // namespace swf_paint
