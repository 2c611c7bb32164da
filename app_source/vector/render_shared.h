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

// n / d truncated towards zero as the divide gives it, from a multiply by the reciprocal 1 / d and
// one correction step; exact while |n| stays below 2^52 and 0 < d.
inline int64_t Quotient(int64_t n, int64_t d, double reciprocal) {
    int64_t q = static_cast<int64_t>(static_cast<double>(n) * reciprocal);
    int64_t r = n - q * d;
    if (n >= 0) {
        if (r < 0)
            --q;
        else if (r >= d)
            ++q;
    } else {
        if (r > 0)
            ++q;
        else if (r <= -d)
            --q;
    }
    return q;
}
