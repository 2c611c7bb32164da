#include "raster/canvas_copy.h"

#include <cstring>

#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "raster/working_rows.h"

bool PrepareCanvasKey(CCanvasKey& key, CBitmapData* canvas) {
    switch (key.transparencyMode) {
        case kTransparencyIndex:
            if (canvas->format != kPixelIndexed)
                return false;
            if (canvas->palette != nullptr) {
                const uint8_t* entry = canvas->palette + key.keyIndex * 3;
                key.keyWord = Pack555(entry[0], entry[1], entry[2]);
            }
            return true;
        case kTransparencyColor:
        case kTransparencyBackground:
            if (canvas->format == kPixelIndexed)
                key.keyIndex = canvas->NearestPaletteIndex(key.keyRed, key.keyGreen, key.keyBlue);
            key.keyWord = Pack555(key.keyRed, key.keyGreen, key.keyBlue);
            return true;
        case kTransparencyPixel:
            if (canvas->PixelAt(key.keyPixelX, key.keyPixelY) == nullptr || canvas->ReadPixel() == nullptr)
                return false;
            key.keyIndex = canvas->colorIndex;
            key.keyRed = canvas->red;
            key.keyGreen = canvas->green;
            key.keyBlue = canvas->blue;
            key.keyWord = Pack555(canvas->red, canvas->green, canvas->blue);
            return true;
        default: return false;
    }
}

namespace {

// ---- the row converter ----

// Rows of both canvases from their start pixels; each step moves one row down on both.
struct RowWalk {
    CBitmapData* source;
    CBitmapData* target;
    const uint8_t* s;
    uint8_t* t;
    void Next() {
        s = source->RowDown();
        t = target->RowDown();
    }
};

// A direct conversion of one row for the format pair, or false when the pair goes through the working
// rows.
bool CopyRowDirect(const RowWalk& walk, const CCanvasKey& key, int32_t w, bool useKey) {
    PixelFormat s = walk.source->format;
    PixelFormat t = walk.target->format;
    const uint8_t* palette = walk.source->palette;
    if (useKey) {
        if (s != kPixelIndexed)
            return false;
        if (t == kPixelIndexed) {
            if (key.paletteMapValid && key.paletteIndexMap != nullptr)
                MapIndexRunKeyed(walk.s, walk.t, w, key.paletteIndexMap, key.keyIndex);
            else
                CopyIndexRunKeyed(walk.s, walk.t, w, key.keyIndex);
            return true;
        }
        if ((t == kPixel555 || t == kPixel565) && key.paletteWordMap != nullptr) {
            IndexTo16Keyed(walk.s, walk.t, w, key.paletteWordMap, key.keyIndex);
            return true;
        }
        if (t == kPixelBgr && palette != nullptr) {
            IndexToBgrKeyed(walk.s, walk.t, w, palette, key.keyIndex);
            return true;
        }
        return false;
    }
    if (s == kPixelIndexed && t == kPixelIndexed) {
        if (key.paletteMapValid && key.paletteIndexMap != nullptr)
            MapIndexRun(walk.s, walk.t, w, key.paletteIndexMap);
        else
            std::memcpy(walk.t, walk.s, static_cast<size_t>(w));
        return true;
    }
    if (s == kPixelIndexed && (t == kPixel555 || t == kPixel565) && key.paletteWordMap != nullptr) {
        IndexTo16(walk.s, walk.t, w, key.paletteWordMap);
        return true;
    }
    if (s == kPixelIndexed && t == kPixelBgr && palette != nullptr) {
        IndexToBgr(walk.s, walk.t, w, palette);
        return true;
    }
    if (s == kPixel555 && t == kPixelBgr) {
        Rgb555ToBgr(walk.s, walk.t, w);
        return true;
    }
    if (s == kPixel565 && t == kPixelBgr) {
        Rgb565ToBgr(walk.s, walk.t, w);
        return true;
    }
    if (s == t) {
        std::memcpy(walk.t, walk.s, static_cast<size_t>(w) * walk.source->bytesPerPixel);
        return true;
    }
    return false;
}

void MaskKey(CBitmapData* source, const CCanvasKey& key, const uint8_t* s, int32_t n) {
    if (source->format == kPixelIndexed)
        MaskKeyIndex(s, WorkingAlphaRow(), n, key.keyIndex);
    else
        MaskMatchingKey(WorkingColorRow(), WorkingAlphaRow(), n, key.keyWord);
}

}  // namespace

void CopyCanvasRows(CBitmapData* source, CBitmapData* target, const CSourceStyle& style, int32_t sx, int32_t sy,
                    int32_t tx, int32_t ty, int32_t w, int32_t h, bool useKey, uint8_t coverage) {
    if (w <= 0 || h <= 0)
        return;
    RowWalk walk{source, target, source->SeekPixel(sx, sy), target->SeekPixel(tx, ty)};
    if (walk.s == nullptr || walk.t == nullptr)
        return;
    const CCanvasKey& key = *style.key;
    uint8_t* alphaRow = WorkingAlphaRow();
    if (target->format == kPixelMask) {
        // A mask receives the coverage over the whole rectangle.
        for (int32_t row = 0; row < h; ++row, walk.Next())
            std::memset(walk.t, coverage, static_cast<size_t>(w));
        return;
    }
    if (style.mask != nullptr || style.colorAdjust != nullptr || coverage < 255) {
        for (int32_t row = 0; row < h; ++row, walk.Next()) {
            std::memset(alphaRow, coverage, static_cast<size_t>(w));
            if (style.mask != nullptr)
                style.mask->GetMaskRun(tx, ty + row, w, alphaRow);
            source->ReadRow(walk.s, w, true);
            if (style.colorAdjust != nullptr)
                ApplyColorAdjust(style.colorAdjust, w);
            if (useKey)
                MaskKey(source, key, walk.s, w);
            target->WriteSpanBlended(walk.t, w);
        }
        return;
    }
    if (useKey) {
        for (int32_t row = 0; row < h; ++row, walk.Next()) {
            if (CopyRowDirect(walk, key, w, true))
                continue;
            std::memset(alphaRow, 255, static_cast<size_t>(w));
            source->ReadRow(walk.s, w, false);
            MaskKey(source, key, walk.s, w);
            target->WriteSpanBlended(walk.t, w);
        }
        return;
    }
    if (source->format == kPixelBgra) {
        for (int32_t row = 0; row < h; ++row, walk.Next()) {
            source->ReadRow(walk.s, w, false);
            if (source->transparent)
                target->WriteSpanBlended(walk.t, w);
            else
                target->WriteSpanOpaque(walk.t, w);
        }
        return;
    }
    for (int32_t row = 0; row < h; ++row, walk.Next()) {
        if (CopyRowDirect(walk, key, w, false))
            continue;
        source->ReadRow(walk.s, w, false);
        target->WriteSpanOpaque(walk.t, w);
    }
}

namespace {

// ---- the span sampler ----

// Source pixel addresses from 64-bit pixel positions.
struct SourceGrid {
    const uint8_t* base;   // row 0
    int64_t rowStep;       // from row y to row y + 1
    int64_t bytes;
    int64_t width;
    int64_t height;
    bool wrap;

    explicit SourceGrid(const CBitmapData* c, bool wrapAround)
        : base(c->bottomUp ? c->pixels + static_cast<int64_t>(c->height - 1) * c->stride : c->pixels),
          rowStep(c->bottomUp ? -static_cast<int64_t>(c->stride) : c->stride),
          bytes(c->bytesPerPixel),
          width(c->width),
          height(c->height),
          wrap(wrapAround) {}

    const uint8_t* At(int64_t x, int64_t y) const {
        int64_t px = x >> 16, py = y >> 16;
        if (wrap) {
            px %= width;
            py %= height;
            if (px < 0)
                px += width;
            if (py < 0)
                py += height;
        } else if (static_cast<uint64_t>(px) >= static_cast<uint64_t>(width) ||
                   static_cast<uint64_t>(py) >= static_cast<uint64_t>(height)) {
            return nullptr;
        }
        return base + py * rowStep + px * bytes;
    }
};

// Blue, green, red and alpha of a source pixel.
inline void ReadBgra(PixelFormat format, const uint8_t* palette, const uint8_t* p, uint8_t* bgr, uint8_t& a) {
    uint16_t word;
    a = 255;
    switch (format) {
        case kPixelIndexed:
            if (palette != nullptr) {
                const uint8_t* entry = palette + p[0] * 3;
                bgr[0] = entry[2], bgr[1] = entry[1], bgr[2] = entry[0];
            } else {
                bgr[0] = bgr[1] = bgr[2] = 0;
            }
            break;
        case kPixel555:
            std::memcpy(&word, p, 2);
            Unpack555(word, bgr[2], bgr[1], bgr[0]);
            break;
        case kPixelBgr: bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2]; break;
        case kPixelBgra: bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2], a = p[3]; break;
        case kPixelRgb: bgr[0] = p[2], bgr[1] = p[1], bgr[2] = p[0]; break;
        case kPixel565:
            std::memcpy(&word, p, 2);
            Unpack565(word, bgr[2], bgr[1], bgr[0]);
            break;
        case kPixelMask: bgr[0] = bgr[1] = bgr[2] = p[0]; break;
        default: bgr[0] = bgr[1] = bgr[2] = 0; break;
    }
}

inline bool MatchesKey(const uint8_t* bgr, uint16_t keyBits) {
    return KeyBits555(Pack555(bgr[2], bgr[1], bgr[0])) == keyBits;
}

// The walk of source positions with second-order steps.
struct Walk {
    int64_t x, y, dx, dy, ddx, ddy;
    void Step() {
        x += dx;
        y += dy;
        dx += ddx;
        dy += ddy;
    }
};

// Reads the sampled pixels into the working rows; coverage from the pixel is given by `cover`,
// 0 where no source pixel exists.
template <class Cover>
void StageSpan(const CBitmapData* source, const SourceGrid& grid, Walk walk, int32_t count, Cover cover) {
    uint8_t* colors = WorkingColorRow();
    uint8_t* coverage = WorkingAlphaRow();
    PixelFormat format = source->format;
    const uint8_t* palette = source->palette;
    for (int32_t i = 0; i < count; ++i, colors += 3, walk.Step()) {
        const uint8_t* p = grid.At(walk.x, walk.y);
        if (p == nullptr) {
            coverage[i] = 0;
            continue;
        }
        uint8_t a;
        ReadBgra(format, palette, p, colors, a);
        coverage[i] = cover(colors, a);
    }
}

void SampleOpaqueIndexed(CBitmapData* source, CBitmapData* target, const CCanvasKey& key, const SourceGrid& grid,
                         Walk walk, uint8_t* t, int32_t count, bool useKey) {
    const uint8_t* palette = source->palette;
    const uint8_t* map = key.paletteMapValid ? key.paletteIndexMap : nullptr;
    PixelFormat format = target->format;
    for (int32_t i = 0; i < count; ++i, t += target->bytesPerPixel, walk.Step()) {
        const uint8_t* p = grid.At(walk.x, walk.y);
        if (p == nullptr || (useKey && p[0] == key.keyIndex))
            continue;
        uint8_t index = p[0];
        if (format == kPixelIndexed) {
            t[0] = map != nullptr ? map[index] : index;
            continue;
        }
        uint8_t r = 0, g = 0, b = 0;
        if (palette != nullptr)
            r = palette[index * 3], g = palette[index * 3 + 1], b = palette[index * 3 + 2];
        if (format == kPixelBgr) {
            t[0] = b, t[1] = g, t[2] = r;
        } else {
            uint16_t word = format == kPixel555 ? Pack555(r, g, b) : Pack565(r, g, b);
            std::memcpy(t, &word, 2);
        }
    }
}

}  // namespace

void SampleCanvasSpan(CBitmapData* source, CBitmapData* target, const CSourceStyle& style, int32_t tx, int32_t ty,
                      int32_t count, int64_t x, int64_t y, int64_t dx, int64_t dy, int64_t ddx, int64_t ddy,
                      bool useKey, uint8_t opacity, const uint8_t* shade, bool wrap) {
    if (count <= 0 || source->pixels == nullptr || source->width <= 0 || source->height <= 0)
        return;
    uint8_t* t = target->SeekPixel(tx, ty);
    if (t == nullptr)
        return;
    const CCanvasKey& key = *style.key;
    const uint16_t keyBits = KeyBits555(key.keyWord);
    const SourceGrid grid(source, wrap);
    const Walk walk{x, y, dx, dy, ddx, ddy};
    const PixelFormat s = source->format;
    const PixelFormat f = target->format;
    uint8_t* coverage = WorkingAlphaRow();

    if (shade != nullptr) {
        StageSpan(source, grid, walk, count, [&](uint8_t* bgr, uint8_t) -> uint8_t {
            uint8_t cover = useKey && MatchesKey(bgr, keyBits) ? 0 : opacity;
            for (int c = 0; c < 3; ++c) {
                int32_t v = bgr[c] + shade[2 - c] - 192;
                bgr[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
            return cover;
        });
        target->WriteSpanBlended(t, count);
        return;
    }
    // 32-bit sources with their transparent flag set blend by their alpha, as the row converter does.
    bool sourceAlpha = s == kPixelBgra && source->transparent;
    if ((s == kPixelBgra && opacity < 255) || sourceAlpha || style.mask != nullptr || style.colorAdjust != nullptr) {
        StageSpan(source, grid, walk, count, [&](uint8_t*, uint8_t a) -> uint8_t {
            if (s == kPixelBgra && opacity < 255)
                return AlphaScale(a, opacity);
            return s == kPixelBgra ? a : opacity;
        });
        if (style.mask != nullptr) {
            // The mask replaces the coverage where a source pixel was found.
            style.mask->GetMaskRun(tx, ty, count, coverage);
            Walk probe = walk;
            for (int32_t i = 0; i < count; ++i, probe.Step())
                if (grid.At(probe.x, probe.y) == nullptr)
                    coverage[i] = 0;
        }
        if (useKey)
            MaskMatchingKey(WorkingColorRow(), coverage, count, key.keyWord);
        if (style.colorAdjust != nullptr)
            ApplyColorAdjust(style.colorAdjust, count);
        target->WriteSpanBlended(t, count);
        return;
    }
    if (s == kPixelIndexed && (f == kPixelIndexed || f == kPixel555 || f == kPixel565 || f == kPixelBgr)) {
        SampleOpaqueIndexed(source, target, key, grid, walk, t, count, useKey);
        return;
    }
    if (!useKey && s == kPixelBgr && f == kPixelBgr) {
        Walk w = walk;
        for (int32_t i = 0; i < count; ++i, t += 3, w.Step()) {
            const uint8_t* p = grid.At(w.x, w.y);
            if (p != nullptr)
                t[0] = p[0], t[1] = p[1], t[2] = p[2];
        }
        return;
    }
    bool missed = false;
    StageSpan(source, grid, walk, count, [&](uint8_t*, uint8_t) -> uint8_t { return 255; });
    for (int32_t i = 0; i < count && !missed; ++i)
        missed = coverage[i] == 0;
    if (useKey)
        MaskMatchingKey(WorkingColorRow(), coverage, count, key.keyWord);
    if (useKey || missed)
        target->WriteSpanBlended(t, count);
    else
        target->WriteSpanOpaque(t, count);
}
