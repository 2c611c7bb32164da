/*
 * Picks a palette from a 15-bit colour histogram and finds the palette entry nearest to a colour.
 * Selection packs the used bins together and brings the largest counts to the front. Lookups are
 * remembered per 15-bit colour, so whoever changes a palette must call InvalidatePaletteCache
 * before the next cached lookup.
 */
#include "raster/palette_lookup.h"

#include <cstring>

#include "core/pool_alloc.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"

int32_t SelectPopularColors(int32_t* counts, uint16_t* colors, int32_t n) {
    int32_t m = 0;
    for (int32_t bin = 0; bin < kColorBins; ++bin) {
        if (counts[bin] == 0)
            continue;
        // m never passes bin, so packing in place overwrites only counts already read.
        counts[m] = counts[bin];
        colors[m] = static_cast<uint16_t>(bin);
        ++m;
    }
    if (n >= m)
        return m;
    // A selection sort stopped after n rounds. With n = 2, the pairs (5, bin 3), (9, bin 7), (2,
    // bin 9) become 9, 5, 2 and colours 7 and 3 are kept.
    for (int32_t j = 0; j < n; ++j) {
        int32_t best = j;
        for (int32_t k = j + 1; k < m; ++k)
            if (counts[k] > counts[best])
                best = k;
        if (best == j)
            continue;
        int32_t count = counts[j];
        counts[j] = counts[best];
        counts[best] = count;
        uint16_t color = colors[j];
        colors[j] = colors[best];
        colors[best] = color;
    }
    return n;
}

int32_t BuildPaletteFromHistogram(uint8_t* palette, int32_t* histogram, int32_t n) {
    int size = kColorBins * 2;
    uint16_t* colors = static_cast<uint16_t*>(PoolAlloc(size, false));
    if (colors == nullptr)
        return 0;
    int32_t count = SelectPopularColors(histogram, colors, n);
    // Entries beyond the colours found stay black.
    std::memset(palette, 0, kPaletteBytes);
    for (int32_t i = 0; i < count && i < 256; ++i)
        Unpack555(colors[i], palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
    PoolFree(colors, size);
    return count;
}

uint8_t CBitmapData::NearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const {
    if (palette == nullptr)
        return 0;
    int32_t best = 0;
    // Larger than any possible distance, 3 * 31 * 31 = 2883, so entry 0 always sets the first real
    // bound. Among equal distances the lowest index wins.
    int32_t bound = 0x3000;
    int32_t r5 = r / 8, g5 = g / 8, b5 = b / 8;
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* entry = palette + i * 3;
        int32_t dr = entry[0] / 8 - r5, dg = entry[1] / 8 - g5, db = entry[2] / 8 - b5;
        int32_t d = db * db + dg * dg + dr * dr;
        if (d < bound) {
            best = i;
            if (d == 0)
                break;
            bound = d;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t CBitmapData::CachedPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    // Without a palette every lookup answers 0; no cache is needed for that.
    if (palette == nullptr)
        return 0;
    if (nearestIndex == nullptr || nearestValid == nullptr) {
        int size = kNearestTableBytes;
        if (nearestIndex == nullptr)
            nearestIndex = static_cast<uint8_t*>(PoolAlloc(size, true));
        size = kNearestTableBytes;
        if (nearestValid == nullptr)
            nearestValid = static_cast<uint8_t*>(PoolAlloc(size, true));
        if (nearestIndex == nullptr || nearestValid == nullptr)
            return 0;
    }
    uint16_t k = Pack555(r, g, b);
    // A separate flag is needed because index 0 is a valid answer.
    if (nearestValid[k] == 0) {
        nearestIndex[k] = NearestPaletteIndex(r, g, b);
        nearestValid[k] = 1;
    }
    return nearestIndex[k];
}

void CBitmapData::InvalidatePaletteCache() {
    // Clearing the flags is enough; old indices are not read until they are rewritten.
    if (nearestValid != nullptr)
        std::memset(nearestValid, 0, kNearestTableBytes);
}
