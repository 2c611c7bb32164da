/*
 * Moves pixel runs between canvas formats through two shared rows, so a format needs one reader
 * and two writers instead of a converter for each other format. A pass grows the rows to its
 * longest run, stages colours with ReadRow, sets or masks the coverage, may adjust the colours,
 * and then calls a span writer. The opaque writer takes the colour row alone; the blended one also
 * reads the coverage. Coverage stays from one pass to the next, so it must be set anew before a
 * blended write. Only the growing functions look at the row sizes; the others rely on n fitting.
 */
#include "raster/working_rows.h"

#include <cstring>

#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"

namespace {

uint8_t* g_colorRow = nullptr;
// Equals g_colorBytes / 3 after each successful growth; the byte count is what PoolRealloc needs
// as the old size.
int32_t g_colorPixels = 0;   // pixels the colour row holds
int32_t g_colorBytes = 0;
uint8_t* g_alphaRow = nullptr;
// One byte per pixel, so this is also the number of pixels the coverage row holds.
int32_t g_alphaBytes = 0;

// A grown block with the old contents; false leaves the block as it was.
bool Grow(uint8_t*& block, int32_t& bytes, int32_t wanted) {
    int size = wanted;
    void* grown = block == nullptr ? PoolAlloc(size, true) : PoolRealloc(block, bytes, size);
    if (grown == nullptr)
        return false;
    // The globals change only after the allocation has succeeded, so a failure keeps the old
    // pointer and size as a matching pair.
    block = static_cast<uint8_t*>(grown);
    bytes = size;
    return true;
}

// Copied bytewise because a run of 16-bit pixels may start at an address not aligned for uint16_t;
// the word is in the machine's byte order.
uint16_t Word(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

void PutWord(uint8_t* p, uint16_t w) { std::memcpy(p, &w, 2); }

}  // namespace

// Null until the first growth. A growth may move the block, so fetch the pointer again after it.
uint8_t* WorkingColorRow() { return g_colorRow; }
uint8_t* WorkingAlphaRow() { return g_alphaRow; }

bool GrowRowBuffer(int32_t n) {
    if (n < g_alphaBytes)
        return true;
    // The minimum of 1 means that asking for 0 pixels on a fresh row still allocates, and success
    // leaves a usable pointer.
    return Grow(g_alphaRow, g_alphaBytes, n < 1 ? 1 : n);
}

bool GrowColorBuffer(int32_t n) {
    if (n < g_colorPixels)
        return true;
    if (!Grow(g_colorRow, g_colorBytes, 3 * (n < 1 ? 1 : n)))
        return false;
    g_colorPixels = g_colorBytes / 3;
    return true;
}

// The coverage row grows first, and it stays grown if the colour row then fails.
bool GrowWorkingRows(int32_t n) { return GrowRowBuffer(n) && GrowColorBuffer(n); }

void ApplyColorAdjust(const uint8_t* adjust, int32_t n) {
    uint8_t* p = g_colorRow;
    for (int32_t i = 0; i < n; ++i, p += 3) {
        // The row is blue first and the adjustment red first, hence the reversed indices. A
        // component 200 with multiplier 128 and offset 10 becomes 100 + 10 = 110; multiplier 255
        // with offset 0 changes nothing.
        p[0] = AlphaScaleAdd(p[0], adjust[2], adjust[5]);
        p[1] = AlphaScaleAdd(p[1], adjust[1], adjust[4]);
        p[2] = AlphaScaleAdd(p[2], adjust[0], adjust[3]);
    }
}

// ---- run converters ----

void Rgb565ToBgr(const uint8_t* source, uint8_t* target, int32_t n) {
    for (int32_t i = 0; i < n; ++i, source += 2, target += 3) {
        uint16_t w = Word(source);
        // The low bits are filled with ones, so full components read as 255 and zero ones as 7, 3
        // and 7 for blue, green and red. Pack565 shifts those bits out, so an unchanged pixel
        // packs back to the same word.
        target[0] = static_cast<uint8_t>((w & 0x1F) * 8 + 7);
        target[1] = static_cast<uint8_t>(((w >> 5) & 0x3F) * 4 + 3);
        target[2] = static_cast<uint8_t>(((w >> 11) & 0x1F) * 8 + 7);
    }
}

void Rgb555ToBgr(const uint8_t* source, uint8_t* target, int32_t n) {
    for (int32_t i = 0; i < n; ++i, source += 2, target += 3) {
        // Bit 15 is not part of any component and is lost here.
        uint16_t w = Word(source);
        target[0] = static_cast<uint8_t>((w & 0x1F) * 8 + 7);
        target[1] = static_cast<uint8_t>(((w >> 5) & 0x1F) * 8 + 7);
        target[2] = static_cast<uint8_t>(((w >> 10) & 0x1F) * 8 + 7);
    }
}

void SwapRgbBgr(const uint8_t* source, uint8_t* target, int32_t n) {
    for (int32_t i = 0; i < n; ++i, source += 3, target += 3) {
        // Holding the first byte lets source and target be the same run.
        uint8_t first = source[0];
        target[1] = source[1];
        target[0] = source[2];
        target[2] = first;
    }
}

void IndexTo16(const uint8_t* source, uint8_t* target, int32_t n, const uint16_t* table) {
    // The index is not checked, so the table needs an entry for each index that occurs in the run.
    for (int32_t i = 0; i < n; ++i, target += 2)
        PutWord(target, table[source[i]]);
}

void IndexTo16Keyed(const uint8_t* source, uint8_t* target, int32_t n, const uint16_t* table, uint8_t key) {
    // The target advances for key pixels too, which keeps both runs in step.
    for (int32_t i = 0; i < n; ++i, target += 2)
        if (source[i] != key)
            PutWord(target, table[source[i]]);
}

void IndexToBgr(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* palette) {
    // Tested ahead of the loop, so a missing palette is reported even when n is 0.
    if (palette == nullptr)
        InternalError();
    for (int32_t i = 0; i < n; ++i, target += 3) {
        // Three bytes per entry: index 5 starts at byte 15. Entries are red first, so the bytes
        // are written in reverse.
        const uint8_t* entry = palette + source[i] * 3;
        target[0] = entry[2];
        target[1] = entry[1];
        target[2] = entry[0];
    }
}

void IndexToBgrKeyed(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* palette, uint8_t key) {
    if (palette == nullptr)
        InternalError();
    for (int32_t i = 0; i < n; ++i, target += 3) {
        if (source[i] == key)
            continue;
        const uint8_t* entry = palette + source[i] * 3;
        target[0] = entry[2];
        target[1] = entry[1];
        target[2] = entry[0];
    }
}

void MapIndexRun(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* map) {
    for (int32_t i = 0; i < n; ++i)
        target[i] = map[source[i]];
}

void MapIndexRunKeyed(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* map, uint8_t key) {
    // The key is compared with the index before mapping; a mapped value that happens to equal the
    // key is still written.
    for (int32_t i = 0; i < n; ++i)
        if (source[i] != key)
            target[i] = map[source[i]];
}

void CopyIndexRunKeyed(const uint8_t* source, uint8_t* target, int32_t n, uint8_t key) {
    for (int32_t i = 0; i < n; ++i)
        if (source[i] != key)
            target[i] = source[i];
}

void MaskKeyIndex(const uint8_t* source, uint8_t* coverage, int32_t n, uint8_t key) {
    // Coverage is only cleared, never raised, so the caller fills it first and several masks can
    // be applied in turn.
    for (int32_t i = 0; i < n; ++i)
        if (source[i] == key)
            coverage[i] = 0;
}

void MaskMatchingKey(const uint8_t* colors, uint8_t* coverage, int32_t n, uint16_t keyWord) {
    uint16_t key = KeyBits555(keyWord);
    for (int32_t i = 0; i < n; ++i, colors += 3) {
        // Places the upper four bits of blue, green and red at bits 1-4, 6-9 and 11-14, the
        // positions KeyBits555 keeps. White gives 0x1E | 0x3C0 | 0x7800 = 0x7BDE. The key word
        // must therefore be 5:5:5, whatever the canvas format.
        uint32_t c = (colors[0] & 0xF0u) >> 3 | (colors[1] & 0xF0u) << 2 | (colors[2] & 0xF0u) << 7;
        if (c == key)
            coverage[i] = 0;
    }
}

// ---- rows of a canvas ----

void CBitmapData::ReadRow(const uint8_t* source, int32_t n, bool multiply) {
    // Only the 32-bit format carries alpha and touches the coverage row; for the others the
    // caller's coverage stands, and multiply has no effect.
    uint8_t* colors = g_colorRow;
    switch (format) {
        case kPixelIndexed: IndexToBgr(source, colors, n, palette); break;
        case kPixel555: Rgb555ToBgr(source, colors, n); break;
        case kPixelBgr: std::memcpy(colors, source, static_cast<size_t>(n) * 3); break;
        case kPixelBgra: {
            uint8_t* coverage = g_alphaRow;
            if (multiply) {
                for (int32_t i = 0; i < n; ++i, source += 4, colors += 3) {
                    colors[0] = source[0], colors[1] = source[1], colors[2] = source[2];
                    // Combines the pixel's alpha with coverage already in the row, which must be
                    // filled beforehand: 128 with 128 gives 64.
                    coverage[i] = AlphaScale(coverage[i], source[3]);
                }
            } else {
                for (int32_t i = 0; i < n; ++i, source += 4, colors += 3) {
                    colors[0] = source[0], colors[1] = source[1], colors[2] = source[2];
                    coverage[i] = source[3];
                }
            }
            break;
        }
        case kPixelRgb: SwapRgbBgr(source, colors, n); break;
        case kPixel565: Rgb565ToBgr(source, colors, n); break;
        case kPixelMask:
            // A mask reads as grey, as its pixels do one by one.
            for (int32_t i = 0; i < n; ++i, colors += 3)
                colors[0] = colors[1] = colors[2] = source[i];
            break;
        default: break;
    }
}

void CBitmapData::WriteSpanOpaque(uint8_t* target, int32_t n) {
    const uint8_t* colors = g_colorRow;
    switch (format) {
        case kPixelIndexed:
            for (int32_t i = 0; i < n; ++i, colors += 3)
                target[i] = CachedPaletteIndex(colors[2], colors[1], colors[0]);
            break;
        case kPixel555:
            for (int32_t i = 0; i < n; ++i, colors += 3, target += 2)
                PutWord(target, Pack555(colors[2], colors[1], colors[0]));
            break;
        case kPixelBgr: std::memcpy(target, colors, static_cast<size_t>(n) * 3); break;
        case kPixelBgra:
            for (int32_t i = 0; i < n; ++i, colors += 3, target += 4)
                target[0] = colors[0], target[1] = colors[1], target[2] = colors[2], target[3] = 255;
            break;
        case kPixelRgb: SwapRgbBgr(colors, target, n); break;
        case kPixel565:
            for (int32_t i = 0; i < n; ++i, colors += 3, target += 2)
                PutWord(target, Pack565(colors[2], colors[1], colors[0]));
            break;
        // A mask has no colour to store, so an opaque span simply becomes full coverage.
        case kPixelMask: std::memset(target, 255, static_cast<size_t>(n)); break;
        default: break;
    }
}

namespace {

// The blended writers by target format: coverage 0 leaves the pixel, 255 replaces it.
void BlendIndexed(CBitmapData* canvas, uint8_t* target, const uint8_t* colors, const uint8_t* coverage, int32_t n) {
    const uint8_t* palette = canvas->palette;
    for (int32_t i = 0; i < n; ++i, colors += 3) {
        uint32_t c = coverage[i];
        if (c == 0)
            continue;
        // Without a palette the old index has no colour to blend with, so partial coverage
        // replaces the pixel as well.
        if (c == 255 || palette == nullptr) {
            target[i] = canvas->CachedPaletteIndex(colors[2], colors[1], colors[0]);
            continue;
        }
        // An index cannot be blended itself: its palette colour is mixed with the new one and the
        // result is looked up as an index again.
        const uint8_t* entry = palette + target[i] * 3;
        target[i] = canvas->CachedPaletteIndex(AlphaBlend(entry[0], colors[2], c), AlphaBlend(entry[1], colors[1], c),
                                               AlphaBlend(entry[2], colors[0], c));
    }
}

template <bool k565>
void BlendWords(uint8_t* target, const uint8_t* colors, const uint8_t* coverage, int32_t n) {
    for (int32_t i = 0; i < n; ++i, colors += 3, target += 2) {
        uint32_t c = coverage[i];
        if (c == 0)
            continue;
        uint8_t r = colors[2], g = colors[1], b = colors[0];
        // At full coverage the old word is not needed, so the unpacking is skipped.
        if (c != 255) {
            uint8_t tr, tg, tb;
            if (k565)
                Unpack565(Word(target), tr, tg, tb);
            else
                Unpack555(Word(target), tr, tg, tb);
            r = AlphaBlend(tr, r, c);
            g = AlphaBlend(tg, g, c);
            b = AlphaBlend(tb, b, c);
        }
        // Packing truncates, so faint coverage can vanish: white over black at coverage 7 gives 7,
        // and 7 >> 3 is 0 in a 5-bit component. At 128 the component becomes 16 of 31.
        PutWord(target, k565 ? Pack565(r, g, b) : Pack555(r, g, b));
    }
}

template <bool kSwap>
void Blend24(uint8_t* target, const uint8_t* colors, const uint8_t* coverage, int32_t n) {
    for (int32_t i = 0; i < n; ++i, colors += 3, target += 3) {
        uint32_t c = coverage[i];
        // The colour row is blue first; kSwap exchanges the outer bytes for targets that store red
        // first.
        uint8_t b0 = kSwap ? colors[2] : colors[0];
        uint8_t b2 = kSwap ? colors[0] : colors[2];
        if (c == 255) {
            target[0] = b0, target[1] = colors[1], target[2] = b2;
        } else if (c != 0) {
            // Each term of AlphaBlend is truncated, so mixing a colour with itself can lose one:
            // 100 over 100 at coverage 128 gives 50 + 49 = 99.
            target[0] = AlphaBlend(target[0], b0, c);
            target[1] = AlphaBlend(target[1], colors[1], c);
            target[2] = AlphaBlend(target[2], b2, c);
        }
    }
}

void Blend32(uint8_t* target, const uint8_t* colors, const uint8_t* coverage, int32_t n) {
    for (int32_t i = 0; i < n; ++i, colors += 3, target += 4) {
        uint32_t c = coverage[i];
        if (c == 255) {
            target[0] = colors[0], target[1] = colors[1], target[2] = colors[2], target[3] = 255;
        } else if (c != 0) {
            uint32_t a = target[3];
            // The share weighs the new colour against the target's own alpha, so it must be
            // computed from the old alpha before target[3] is overwritten.
            uint32_t s = SourceShare(a, c);
            target[0] = AlphaBlend(target[0], colors[0], s);
            target[1] = AlphaBlend(target[1], colors[1], s);
            target[2] = AlphaBlend(target[2], colors[2], s);
            target[3] = CompositeAlpha(a, c);
        }
    }
}

}  // namespace

void CBitmapData::WriteSpanBlended(uint8_t* target, int32_t n) {
    const uint8_t* colors = g_colorRow;
    const uint8_t* coverage = g_alphaRow;
    switch (format) {
        case kPixelIndexed: BlendIndexed(this, target, colors, coverage, n); break;
        case kPixel555: BlendWords<false>(target, colors, coverage, n); break;
        case kPixel565: BlendWords<true>(target, colors, coverage, n); break;
        case kPixelBgr: Blend24<false>(target, colors, coverage, n); break;
        case kPixelRgb: Blend24<true>(target, colors, coverage, n); break;
        case kPixelBgra: Blend32(target, colors, coverage, n); break;
        // The coverage bytes themselves become the mask; nothing is blended, the colour row is
        // ignored, and zeros are stored too.
        case kPixelMask: std::memcpy(target, coverage, static_cast<size_t>(n)); break;
        default: break;
    }
}
