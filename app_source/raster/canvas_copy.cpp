#include "raster/canvas_copy.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Rows of both canvases from their start pixels; each step moves one row down on both. The walk keeps
// its own row addresses, so source and target may be one buffer.
struct RowWalk {
    CBitmapData* source;
    CBitmapData* target;
    const uint8_t* s;
    uint8_t* t;
    int64_t sourceStep;
    int64_t targetStep;
    void Next() {
        s += sourceStep;
        t += targetStep;
    }
};

int64_t RowStep(const CBitmapData* d) { return d->bottomUp ? -static_cast<int64_t>(d->stride) : d->stride; }

bool SharesPixels(const CBitmapData* a, const CBitmapData* b) {
    return a->pixels < b->pixels + b->byteSize && b->pixels < a->pixels + a->byteSize;
}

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

// One 32-bit source pixel of alpha a (neither 0 nor 255) blended into a 24- or 32-bit pixel, as the
// blended span writer does.
template <int kTargetBytes>
inline void BlendArgbPixel(const uint8_t* s, uint8_t* t, uint32_t a) {
    if (kTargetBytes == 4) {
        uint32_t below = t[3];
        uint32_t share = SourceShare(below, a);
        t[0] = AlphaBlend(t[0], s[0], share);
        t[1] = AlphaBlend(t[1], s[1], share);
        t[2] = AlphaBlend(t[2], s[2], share);
        t[3] = CompositeAlpha(below, a);
    } else {
        t[0] = AlphaBlend(t[0], s[0], a);
        t[1] = AlphaBlend(t[1], s[1], a);
        t[2] = AlphaBlend(t[2], s[2], a);
    }
}

#if defined(__SSE2__)
// c / 255 rounded down for each 16-bit lane: c * 0x8081 >> 23 is exact for every 16-bit c.
inline __m128i Divide255(__m128i c) {
    return _mm_srli_epi16(_mm_mulhi_epu16(c, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// Two pixels (16-bit lanes) of source s over opaque target d: s * a / 255 + d * (255 - a) / 255 per
// component, each term rounded down, as the alpha tables give it.
inline __m128i BlendHalf(__m128i s, __m128i d) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(Divide255(_mm_mullo_epi16(s, a)), Divide255(_mm_mullo_epi16(d, keep)));
}

// Four 32-bit source pixels over four opaque 32-bit target pixels; the result stays opaque.
inline __m128i BlendOverOpaque(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    __m128i low = BlendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i high = BlendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

inline __m128i AlphaBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))); }

// Whether all four 32-bit pixels are opaque, or all four clear.
inline bool AllOpaque(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(AlphaBytes(v), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)))) ==
           0xFFFF;
}
inline bool AllClear(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(AlphaBytes(v), _mm_setzero_si128())) == 0xFFFF;
}

// Four 32-bit source pixels blended by their alpha into four 32-bit target pixels: four opaque ones
// are stored together, four clear ones skipped, the rest blended together over opaque pixels and one
// by one over others.
// The mixed case: neither all four opaque nor all four clear.
inline void BlendMixedArgb4(__m128i v, uint8_t* out) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    if (AllOpaque(d)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), BlendOverOpaque(v, d));
        return;
    }
    alignas(16) uint8_t s[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), v);
    for (int k = 0; k < 4; ++k) {
        uint32_t alpha = s[k * 4 + 3];
        if (alpha == 255)
            std::memcpy(out + k * 4, s + k * 4, 4);
        else if (alpha != 0)
            BlendArgbPixel<4>(s + k * 4, out + k * 4, alpha);
    }
}

inline void BlendArgb4(__m128i v, uint8_t* out) {
    if (AllOpaque(v))
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    else if (!AllClear(v))
        BlendMixedArgb4(v, out);
}
#endif

// A run of 32-bit source pixels blended by their alpha into a 24- or 32-bit target run. Pixels are
// taken four at a time: four opaque ones are copied and four clear ones skipped without arithmetic.
template <int kTargetBytes>
void BlendArgbRun(const uint8_t* s, uint8_t* t, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (kTargetBytes == 4) {
        // Eight at a time: a run of opaque pixels costs one test per eight.
        for (; i + 8 <= n; i += 8, s += 32, t += 32) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            if (__builtin_expect(AllOpaque(_mm_and_si128(v0, v1)), 1)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t), v0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), v1);
                continue;
            }
            BlendArgb4(v0, t);
            BlendArgb4(v1, t + 16);
        }
    }
#endif
    for (; i + 4 <= n; i += 4, s += 16, t += 4 * kTargetBytes) {
#if defined(__SSE2__)
        const __m128i alphas = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i a = _mm_and_si128(v, alphas);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphas)) == 0xFFFF) {
            if (kTargetBytes == 4) {
                // Four opaque pixels are stored as they were loaded: one pass over the source.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t), v);
            } else {
                for (int k = 0; k < 4; ++k)
                    t[k * 3] = s[k * 4], t[k * 3 + 1] = s[k * 4 + 1], t[k * 3 + 2] = s[k * 4 + 2];
            }
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF)
            continue;
        if (kTargetBytes == 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphas), alphas)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t), BlendOverOpaque(v, d));
                continue;
            }
        }
#else
        constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        if ((a & b & kAlphas) == kAlphas) {
            if (kTargetBytes == 4) {
                std::memcpy(t, s, 16);
            } else {
                for (int k = 0; k < 4; ++k)
                    t[k * 3] = s[k * 4], t[k * 3 + 1] = s[k * 4 + 1], t[k * 3 + 2] = s[k * 4 + 2];
            }
            continue;
        }
        if (((a | b) & kAlphas) == 0)
            continue;
#endif
        for (int k = 0; k < 4; ++k) {
            uint32_t alpha = s[k * 4 + 3];
            uint8_t* out = t + k * kTargetBytes;
            if (alpha == 255) {
                out[0] = s[k * 4], out[1] = s[k * 4 + 1], out[2] = s[k * 4 + 2];
                if (kTargetBytes == 4)
                    out[3] = 255;
            } else if (alpha != 0) {
                BlendArgbPixel<kTargetBytes>(s + k * 4, out, alpha);
            }
        }
    }
    for (; i < n; ++i, s += 4, t += kTargetBytes) {
        uint32_t alpha = s[3];
        if (alpha == 255) {
            t[0] = s[0], t[1] = s[1], t[2] = s[2];
            if (kTargetBytes == 4)
                t[3] = 255;
        } else if (alpha != 0) {
            BlendArgbPixel<kTargetBytes>(s, t, alpha);
        }
    }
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
    RowWalk walk{source, target, source->SeekPixel(sx, sy), target->SeekPixel(tx, ty), RowStep(source),
                 RowStep(target)};
    if (walk.s == nullptr || walk.t == nullptr)
        return;
    // When the target's pixels hold the source's (an element drawn into its own canvas), rows are
    // read from a copy of the source area, so no pixel is read after it was written.
    std::vector<uint8_t> copy;
    if (SharesPixels(source, target)) {
        size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(source->bytesPerPixel);
        copy.resize(rowBytes * static_cast<size_t>(h));
        const uint8_t* row = walk.s;
        for (int32_t i = 0; i < h; ++i, row += walk.sourceStep)
            std::memcpy(copy.data() + rowBytes * static_cast<size_t>(i), row, rowBytes);
        walk.s = copy.data();
        walk.sourceStep = static_cast<int64_t>(rowBytes);
    }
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
        if (source->transparent && (target->format == kPixelBgra || target->format == kPixelBgr)) {
            for (int32_t row = 0; row < h; ++row, walk.Next()) {
                if (target->format == kPixelBgra)
                    BlendArgbRun<4>(walk.s, walk.t, w);
                else
                    BlendArgbRun<3>(walk.s, walk.t, w);
            }
            return;
        }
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

int64_t Limit(int64_t v, int bits) {
    const int64_t most = int64_t{1} << bits;
    return v > most ? most : (v < -most ? -most : v);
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

// Calls visit(i, p) for the count sampled positions, p null where no source pixel exists. Spans that
// keep to one source row are walked along that row.
template <class Visit>
inline void WalkSamples(const SourceGrid& grid, Walk walk, int32_t count, Visit visit) {
    if (walk.dy == 0 && walk.ddx == 0 && walk.ddy == 0 && !grid.wrap) {
        int64_t py = walk.y >> 16;
        if (static_cast<uint64_t>(py) >= static_cast<uint64_t>(grid.height)) {
            for (int32_t i = 0; i < count; ++i)
                visit(i, nullptr);
            return;
        }
        const uint8_t* row = grid.base + py * grid.rowStep;
        const uint64_t width = static_cast<uint64_t>(grid.width);
        int64_t x = walk.x;
        int32_t i = 0;
        // With forward steps the positions inside the source, 0 <= x < width * 65536, form one run.
        if (walk.dx > 0) {
            const int64_t end = grid.width << 16;
            int64_t first = x >= 0 ? 0 : (-x + walk.dx - 1) / walk.dx;
            int64_t stop = x >= end ? 0 : (end - x + walk.dx - 1) / walk.dx;
            first = first < count ? first : count;
            stop = stop < count ? stop : count;
            for (; i < first; ++i, x += walk.dx)
                visit(i, nullptr);
            for (; i < stop; ++i, x += walk.dx)
                visit(i, row + (x >> 16) * grid.bytes);
        }
        for (; i < count; ++i, x += walk.dx) {
            int64_t px = x >> 16;
            visit(i, static_cast<uint64_t>(px) < width ? row + px * grid.bytes : nullptr);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i, walk.Step())
        visit(i, grid.At(walk.x, walk.y));
}

// One sampled 32-bit pixel blended by its alpha into a 24- or 32-bit target pixel.
template <int kTargetBytes>
inline void PutArgb(const uint8_t* p, uint8_t* out) {
    uint32_t a = p[3];
    if (a == 255) {
        if (kTargetBytes == 4)
            std::memcpy(out, p, 4);
        else
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
    } else if (a != 0) {
        BlendArgbPixel<kTargetBytes>(p, out, a);
    }
}

// Four sampled 32-bit pixels blended by their alpha into four 32-bit target pixels: four opaque ones
// are stored together, four clear ones skipped, and the rest blended together over opaque pixels.
[[gnu::always_inline]] inline void PutArgb4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                                            const uint8_t* p3, uint8_t* out) {
#if defined(__SSE2__)
    // Loaded straight into vector lanes: moving them there from general registers costs more.
    const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_loadu_si32(p0), _mm_loadu_si32(p1)),
                                         _mm_unpacklo_epi32(_mm_loadu_si32(p2), _mm_loadu_si32(p3)));
    if (__builtin_expect(AllOpaque(v), 1))
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    else if (!AllClear(v))
        BlendMixedArgb4(v, out);
#else
    uint32_t w0, w1, w2, w3;
    std::memcpy(&w0, p0, 4);
    std::memcpy(&w1, p1, 4);
    std::memcpy(&w2, p2, 4);
    std::memcpy(&w3, p3, 4);
    if ((w0 & w1 & w2 & w3) >= 0xFF000000u) {
        std::memcpy(out, &w0, 4);
        std::memcpy(out + 4, &w1, 4);
        std::memcpy(out + 8, &w2, 4);
        std::memcpy(out + 12, &w3, 4);
    } else if (((w0 | w1 | w2 | w3) >> 24) != 0) {
        PutArgb<4>(p0, out);
        PutArgb<4>(p1, out + 4);
        PutArgb<4>(p2, out + 8);
        PutArgb<4>(p3, out + 12);
    }
#endif
}

// Straight steps across rows (a rotation) into a 32-bit target, four samples at a time; a group with
// a position outside the source is put pixel by pixel.
void SampleArgbAcross(const SourceGrid& grid, Walk walk, uint8_t* out, int32_t count) {
    const uint64_t width = static_cast<uint64_t>(grid.width), height = static_cast<uint64_t>(grid.height);
    int64_t x = walk.x, y = walk.y;
    const int64_t dx = walk.dx, dy = walk.dy;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, out += 16) {
        const uint8_t* p[4];
        bool inside = true;
        for (int k = 0; k < 4; ++k, x += dx, y += dy) {
            int64_t px = x >> 16, py = y >> 16;
            bool in = static_cast<uint64_t>(px) < width && static_cast<uint64_t>(py) < height;
            p[k] = in ? grid.base + py * grid.rowStep + px * 4 : nullptr;
            inside = inside && in;
        }
        if (inside) {
            PutArgb4(p[0], p[1], p[2], p[3], out);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            if (p[k] != nullptr)
                PutArgb<4>(p[k], out + 4 * k);
    }
    for (; i < count; ++i, x += dx, y += dy, out += 4)
        if (const uint8_t* p = grid.At(x, y))
            PutArgb<4>(p, out);
}

// 32-bit source pixels sampled and blended by their alpha straight into a 24- or 32-bit target span.
// Into a 32-bit target, straight steps are taken four samples at a time.
template <int kTargetBytes>
void SampleArgb(const SourceGrid& grid, Walk walk, uint8_t* t, int32_t count) {
    const bool straight = kTargetBytes == 4 && walk.ddx == 0 && walk.ddy == 0 && !grid.wrap;
    if (straight && walk.dx > 0 && walk.dy == 0) {
        int64_t py = walk.y >> 16;
        if (static_cast<uint64_t>(py) >= static_cast<uint64_t>(grid.height))
            return;
        const uint8_t* row = grid.base + py * grid.rowStep;
        const int64_t end = grid.width << 16, dx = walk.dx;
        int64_t x = walk.x;
        int64_t first = x >= 0 ? 0 : (-x + dx - 1) / dx;
        int64_t stop = x >= end ? 0 : (end - x + dx - 1) / dx;
        stop = stop < count ? stop : count;
        if (first >= stop)
            return;
        x += first * dx;
        uint8_t* out = t + first * 4;
        int64_t i = first;
        for (; i + 4 <= stop; i += 4, out += 16) {
            const uint8_t* p0 = row + (x >> 16) * 4;
            x += dx;
            const uint8_t* p1 = row + (x >> 16) * 4;
            x += dx;
            const uint8_t* p2 = row + (x >> 16) * 4;
            x += dx;
            const uint8_t* p3 = row + (x >> 16) * 4;
            x += dx;
            PutArgb4(p0, p1, p2, p3, out);
        }
        for (; i < stop; ++i, x += dx, out += 4)
            PutArgb<4>(row + (x >> 16) * 4, out);
        return;
    }
    if (straight && walk.dy != 0) {
        SampleArgbAcross(grid, walk, t, count);
        return;
    }
    WalkSamples(grid, walk, count, [t](int32_t i, const uint8_t* p) {
        if (p != nullptr)
            PutArgb<kTargetBytes>(p, t + i * kTargetBytes);
    });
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
    // Positions beyond any canvas are held where a span of any length cannot overflow them.
    const Walk walk{Limit(x, 46), Limit(y, 46), Limit(dx, 44), Limit(dy, 44), Limit(ddx, 26), Limit(ddy, 26)};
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
    if (sourceAlpha && opacity == 255 && !useKey && style.mask == nullptr && style.colorAdjust == nullptr &&
        (f == kPixelBgra || f == kPixelBgr)) {
        if (f == kPixelBgra)
            SampleArgb<4>(grid, walk, t, count);
        else
            SampleArgb<3>(grid, walk, t, count);
        return;
    }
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
