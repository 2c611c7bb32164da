// The movie of the SWF writer benchmark, shared with the test of the compressed files' size
// (tests/swf/swf_compression_test.cpp): each frame places ten DefineShape3 (alpha fill, line, 4
// straight and 4 curved edges) at positions that move from frame to frame.
#pragma once

#include <cstdint>

#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"

namespace swf_bench {

inline void BuildMovie(CSwfMovie& movie, int32_t frames) {
    for (int32_t frame = 0; frame < frames; ++frame) {
        for (int32_t i = 0; i < 10; ++i) {
            int32_t x = (i * 37 + frame) % 400 * 20, y = (i * 53 + frame * 3) % 300 * 20;
            auto* shape = new CSwfDefineShape3(CRect{x - 20, y - 20, x + 1620, y + 1420});
            CSwfRgba fill = SwfRgba(200, static_cast<uint8_t>((frame + i) % 256), 40, 180);
            CSwfRgba line = SwfRgba(0, 0, 255, 255);
            shape->AddSolidFill(fill);
            shape->AddLineStyle(40, line);
            shape->EndShape();
            shape->AddShapeRecord(new CSwfStyleChangeRecord(false, true, false, true, true, x, y, 1, 0, 1, nullptr, nullptr));
            shape->AddShapeRecord(new CSwfStraightEdgeRecord(1200, 0));
            shape->AddShapeRecord(new CSwfCurvedEdgeRecord(400, 0, 0, 400));
            shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, 800));
            shape->AddShapeRecord(new CSwfCurvedEdgeRecord(-200, 200, -200, 0));
            shape->AddShapeRecord(new CSwfStraightEdgeRecord(-800, 0));
            shape->AddShapeRecord(new CSwfCurvedEdgeRecord(-200, 0, 0, -200));
            shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, -800));
            shape->AddShapeRecord(new CSwfCurvedEdgeRecord(0, -200, 200, 0));
            shape->AddShapeRecord(new CSwfEndShapeRecord);
            movie.AddRecord(shape);
            CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
            movie.AddRecord(MakeSwfPlaceObject2(false, false, true, false, frame * 10 + i + 1, shape->GetCharacterId(),
                                                &identity, nullptr, 0, nullptr, 0));
        }
        movie.AddRecord(new CSwfShowFrame);
    }
}

}  // namespace swf_bench
