// Small per-pixel helpers the line and fill renderers share.
#pragma once

#include <algorithm>
#include <cstdint>

// A colour component through the element's tint (scale in tint[k], offset in tint[k + 3]).
inline int32_t Tinted(int32_t c, const uint8_t* tint, int k) {
    if (tint == nullptr)
        return c;
    return std::min(255, c * tint[k] / 255 + tint[k + 3]);
}

// A value of period 1000 (the renderers' angle units) folded into -500..500.
inline int32_t Fold1000(int32_t a) {
    while (a > 500)
        a -= 1000;
    while (a < -500)
        a += 1000;
    return a;
}
