// The reading of a brush's stroke stream that every walk over a painting shares: points join the
// working lists with the current segment kind, point and shape kinds take their points, and each end
// kind asks for the lists to be flattened. flatten(endKind) is called wherever the lists end a stroke;
// group(kind, seed) at each group end: 10, 12, 14 fills, 13 separators, 11 fill points with their seed
// point (already consumed) or null. The segment kind carries on from one brush to the next.
#pragma once

#include <cstdint>

#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/outline.h"
#include "vector/stroke_stream.h"

template <class Flatten, class Group>
void WalkStrokeStream(CPaintCore& paint, CBrush* brush, int32_t& segmentKind, Flatten flatten, Group group) {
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
}

