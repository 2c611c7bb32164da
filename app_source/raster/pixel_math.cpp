#include "raster/pixel_math.h"

#include <cstring>

namespace {

constexpr int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

constexpr CAlphaTables MakeAlphaTables() {
    CAlphaTables t{};
    for (int32_t r = 0; r < kAlphaTableRows; ++r) {
        for (int32_t c = 0; c < kAlphaTableColumns; ++c) {
            int32_t product = r * c / 255;
            t.product[r][c] = static_cast<uint8_t>(product > 255 ? 255 : product);
            int32_t inverse = (255 - r) * c / 255;
            t.inverseProduct[r][c] = static_cast<uint8_t>(inverse < 0 ? 0 : inverse);
            if (c == 0) {
                t.sourceShare[r][c] = 0;
                t.compositeAlpha[r][c] = static_cast<uint8_t>(Clamp255(r));
                continue;
            }
            int32_t share = (255 - c) * r / 255 + c;
            t.sourceShare[r][c] = static_cast<uint8_t>(Clamp255(c * 255 / share));
            t.compositeAlpha[r][c] = static_cast<uint8_t>(Clamp255(share));
        }
    }
    return t;
}

}  // namespace

// Worked out by the compiler: the tables lie in the program's read-only data, so a run that never
// blends pays neither the time to fill them nor the memory of their pages.
constexpr CAlphaTables g_alphaTables = MakeAlphaTables();

void Fill24(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, int32_t n) {
    // A few pixels one by one; a long run then copies what is filled onto what follows, doubling.
    const int32_t first = n < 16 ? n : 16;
    for (int32_t i = 0; i < first; ++i) {
        p[3 * i] = b0;
        p[3 * i + 1] = b1;
        p[3 * i + 2] = b2;
    }
    for (int32_t done = first; done < n;) {
        const int32_t step = done < n - done ? done : n - done;
        std::memcpy(p + static_cast<size_t>(done) * 3, p, static_cast<size_t>(step) * 3);
        done += step;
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
