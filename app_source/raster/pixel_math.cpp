#include "raster/pixel_math.h"

#include <cstring>

CAlphaTables g_alphaTables;

namespace {

bool g_tablesBuilt = false;

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Whatever links the tables also fills them before main, so no drawing path meets empty tables.
const bool g_builtAtLoad = (BuildAlphaTables(), true);

}  // namespace

void BuildAlphaTables() {
    (void)g_builtAtLoad;
    if (g_tablesBuilt)
        return;
    g_tablesBuilt = true;
    for (int32_t r = 0; r < kAlphaTableRows; ++r) {
        for (int32_t c = 0; c < kAlphaTableColumns; ++c) {
            int32_t product = r * c / 255;
            g_alphaTables.product[r][c] = static_cast<uint8_t>(product > 255 ? 255 : product);
            int32_t inverse = (255 - r) * c / 255;
            g_alphaTables.inverseProduct[r][c] = static_cast<uint8_t>(inverse < 0 ? 0 : inverse);
            if (c == 0) {
                g_alphaTables.sourceShare[r][c] = 0;
                g_alphaTables.compositeAlpha[r][c] = static_cast<uint8_t>(Clamp255(r));
                continue;
            }
            int32_t t = (255 - c) * r / 255 + c;
            g_alphaTables.sourceShare[r][c] = static_cast<uint8_t>(Clamp255(c * 255 / t));
            g_alphaTables.compositeAlpha[r][c] = static_cast<uint8_t>(Clamp255(t));
        }
    }
}

void Fill24(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
    }
}

void Fill16Words(uint8_t* p, uint16_t w, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 2)
        std::memcpy(p, &w, 2);
}

void Fill32Words(uint8_t* p, uint32_t d, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 4)
        std::memcpy(p, &d, 4);
}

void Fill32(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int32_t n) {
    uint32_t d = static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
                 static_cast<uint32_t>(b3) << 24;
    Fill32Words(p, d, n);
}
