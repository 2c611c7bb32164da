// Whole-buffer operations on 32-bit pixels (blue, green, red, alpha in memory): the clipping of copies,
// copies with alpha, colour transforms, fills and the alpha operations of cached element bitmaps.
// Coordinates count rows from the top whatever the row order in memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/random.h"
#include "platform/rect.h"
#include "object/method_call.h"
#include "object/script_context.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "values/color_transform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORP_RUNS_X86 1
#endif



namespace {

#if VORP_RUNS_X86
// The loops below have an AVX2 form, taken when the processor has it; the plain loops give the same
// bytes everywhere else.
bool HasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2") != 0;
    return yes;
}

__attribute__((target("avx2"))) void FillWordsAvx2(uint8_t* p, uint32_t word, int64_t n) {
    for (; n > 0 && (reinterpret_cast<uintptr_t>(p) & 31) != 0; --n, p += 4)
        std::memcpy(p, &word, 4);
    const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(word));
    for (; n >= 32; n -= 32, p += 128) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 64), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 96), v);
    }
    for (; n > 0; --n, p += 4)
        std::memcpy(p, &word, 4);
}

// A copy between blocks that do not overlap, with the stores aligned.
__attribute__((target("avx2"))) void CopyBytesAvx2(uint8_t* d, const uint8_t* s, size_t n) {
    size_t head = (32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31;
    head = head < n ? head : n;
    std::memcpy(d, s, head);
    size_t i = head;
    for (; i + 128 <= n; i += 128) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 64));
        __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 96));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 96), e);
    }
    std::memcpy(d + i, s + i, n - i);
}

// x / 255 rounded down, exact for 0 <= x <= 65,025 in 16- or 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Div255Epi16(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}
__attribute__((target("avx2"))) inline __m256i Div255Epi32(__m256i x) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}

// Source pixels merged over the destination by their alpha, eight at a time; returns how many pixels
// it took (a multiple of 8), the rest is left to the plain loop. Per pixel it is the table arithmetic
// of MergePixel written out: with t = (255 - a) da / 255 + a, the share is a 255 / t (the float
// quotient of numbers below 2^16 truncates exactly), each colour share s / 255 + (255 - share) d / 255,
// the alpha t; alpha 0 leaves the pixel and alpha 255 copies it, as the formula gives.
__attribute__((target("avx2"))) int32_t MergeRunAvx2(uint8_t* d, const uint8_t* s, int32_t n) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i ff = _mm256_set1_epi32(255);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colourFF = _mm256_set1_epi32(0x00FFFFFF);
    // Byte 0 of each pixel to bytes 0 to 2, byte 3 zero.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4,
                                            4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, d += 32, s += 32) {
        __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i srcAlpha = _mm256_and_si256(src, alphaBits);
        if (_mm256_testz_si256(src, alphaBits))
            continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(srcAlpha, alphaBits)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), src);
            continue;
        }
        __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i a = _mm256_srli_epi32(src, 24);
        __m256i da = _mm256_srli_epi32(dst, 24);
        __m256i t = _mm256_add_epi32(Div255Epi32(_mm256_mullo_epi16(_mm256_sub_epi32(ff, a), da)), a);
        __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi16(a, ff)),
                                        _mm256_cvtepi32_ps(_mm256_max_epi32(t, one)));
        __m256i share = _mm256_shuffle_epi8(_mm256_cvttps_epi32(quotient), spread);
        __m256i rest = _mm256_sub_epi8(colourFF, share);
        __m256i lo = _mm256_add_epi16(
            Div255Epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(share, zero))),
            Div255Epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(rest, zero))));
        __m256i hi = _mm256_add_epi16(
            Div255Epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(share, zero))),
            Div255Epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(rest, zero))));
        __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_slli_epi32(t, 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    return i;
}

// The colour transform, eight pixels at a time; returns how many pixels it took. With table set every
// channel is c m / 255 + o (no clamp needed); otherwise (c m >> 8) + o clamped to 0..255, for
// multipliers below 2^23 in size and offsets already held within 2^24.
__attribute__((target("avx2"))) int32_t TransformRunAvx2(uint8_t* p, int32_t n, const int32_t* m, const int32_t* o,
                                                          bool table) {
    int32_t i = 0;
    if (table) {
        const __m256i m16 = _mm256_setr_epi16(
            static_cast<int16_t>(m[0]), static_cast<int16_t>(m[1]), static_cast<int16_t>(m[2]), static_cast<int16_t>(m[3]),
            static_cast<int16_t>(m[0]), static_cast<int16_t>(m[1]), static_cast<int16_t>(m[2]), static_cast<int16_t>(m[3]),
            static_cast<int16_t>(m[0]), static_cast<int16_t>(m[1]), static_cast<int16_t>(m[2]), static_cast<int16_t>(m[3]),
            static_cast<int16_t>(m[0]), static_cast<int16_t>(m[1]), static_cast<int16_t>(m[2]), static_cast<int16_t>(m[3]));
        const __m256i o16 = _mm256_setr_epi16(
            static_cast<int16_t>(o[0]), static_cast<int16_t>(o[1]), static_cast<int16_t>(o[2]), static_cast<int16_t>(o[3]),
            static_cast<int16_t>(o[0]), static_cast<int16_t>(o[1]), static_cast<int16_t>(o[2]), static_cast<int16_t>(o[3]),
            static_cast<int16_t>(o[0]), static_cast<int16_t>(o[1]), static_cast<int16_t>(o[2]), static_cast<int16_t>(o[3]),
            static_cast<int16_t>(o[0]), static_cast<int16_t>(o[1]), static_cast<int16_t>(o[2]), static_cast<int16_t>(o[3]));
        const __m256i zero = _mm256_setzero_si256();
        for (; i + 8 <= n; i += 8, p += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            __m256i lo = _mm256_add_epi16(Div255Epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), m16)), o16);
            __m256i hi = _mm256_add_epi16(Div255Epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), m16)), o16);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(lo, hi));
        }
        return i;
    }
    const __m256i m32 = _mm256_setr_epi32(m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3]);
    const __m256i o32 = _mm256_setr_epi32(o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3]);
    // The packs leave pixels in the order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 8 <= n; i += 8, p += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m256i g0 = _mm256_cvtepu8_epi32(a);
        __m256i g1 = _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8));
        __m256i g2 = _mm256_cvtepu8_epi32(b);
        __m256i g3 = _mm256_cvtepu8_epi32(_mm_srli_si128(b, 8));
        g0 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(g0, m32), 8), o32);
        g1 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(g1, m32), 8), o32);
        g2 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(g2, m32), 8), o32);
        g3 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(g3, m32), 8), o32);
        __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(g0, g1), _mm256_packs_epi32(g2, g3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(packed, order));
    }
    return i;
}
#endif

int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Addresses of pixels of an area, either inside a buffer or in a snapshot of that area.
struct PixelView {
    const uint8_t* origin;  // the pixel at (x0, y0)
    int64_t rowStep;        // bytes from one row to the one below
    int32_t x0;
    int32_t y0;
    const uint8_t* At(int32_t x, int32_t y) const {
        return origin + (static_cast<int64_t>(y) - y0) * rowStep + (static_cast<int64_t>(x) - x0) * 4;
    }
};

PixelView ViewOf(const CBitmapData* d) {
    return PixelView{d->PixelAddress(0, 0), d->bottomUp ? -static_cast<int64_t>(d->stride) : d->stride, 0, 0};
}

// The w x h area at (x, y) of the buffer, copied out so that writes to the buffer leave it as it was.
PixelView Snapshot(const CBitmapData* d, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>& store) {
    store.resize(static_cast<size_t>(w) * h * 4);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(store.data() + static_cast<size_t>(row) * w * 4, d->PixelAddress(x, y + row),
                    static_cast<size_t>(w) * 4);
    return PixelView{store.data(), static_cast<int64_t>(w) * 4, x, y};
}

bool SharesMemory(const CBitmapData* a, const CBitmapData* b) {
    if (a == nullptr || b == nullptr || a->pixels == nullptr || b->pixels == nullptr)
        return false;
    return a->pixels < b->pixels + b->byteSize && b->pixels < a->pixels + a->byteSize;
}

// n copies of the word from p, in blocks of 64 bytes that the compiler stores whole.
void FillWords(uint8_t* p, uint32_t word, int64_t n) {
    if (word == (word & 0xFF) * 0x01010101u) {
        std::memset(p, static_cast<int>(word & 0xFF), static_cast<size_t>(n) * 4);
        return;
    }
#if VORP_RUNS_X86
    if (HasAvx2()) {
        FillWordsAvx2(p, word, n);
        return;
    }
#endif
    uint32_t block[16];
    for (uint32_t& b : block)
        b = word;
    for (; n >= 16; n -= 16, p += 64)
        std::memcpy(p, block, 64);
    for (; n > 0; --n, p += 4)
        std::memcpy(p, &word, 4);
}

// n bytes moved from s to d; the blocks may overlap. Separate blocks take the AVX2 copy with aligned
// stores where the processor has it.
void MoveBytes(uint8_t* d, const uint8_t* s, size_t n) {
#if VORP_RUNS_X86
    if ((d + n <= s || s + n <= d) && HasAvx2()) {
        CopyBytesAvx2(d, s, n);
        return;
    }
#endif
    std::memmove(d, s, n);
}

// The pixels of the rows from top to bottom (exclusive) as one block, when they follow each other in
// memory without padding; null otherwise.
uint8_t* RowBlock(const CBitmapData* d, int32_t top, int32_t bottom) {
    if (d->stride != d->width * 4 || bottom <= top)
        return nullptr;
    return d->PixelAddress(0, d->bottomUp ? bottom - 1 : top);
}

// A source pixel of alpha a drawn over the destination pixel.
inline void MergePixel(uint8_t* d, const uint8_t* s, uint32_t a) {
    if (a == 0)
        return;
    if (a == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    uint32_t share = SourceShare(d[3], a);
    d[0] = AlphaBlend(d[0], s[0], share);
    d[1] = AlphaBlend(d[1], s[1], share);
    d[2] = AlphaBlend(d[2], s[2], share);
    d[3] = CompositeAlpha(d[3], a);
}

}  // namespace

bool CBitmapData::CheckValid32(CMethodCall& call) {
    if (Has32BitPixels())
        return true;
    return ReportScriptError("Invalid BitmapData", call.ctx);
}

bool CBitmapData::ClipRect(const CRect* rect, const int32_t* start, int32_t& left, int32_t& top, int32_t& right,
                           int32_t& bottom) const {
    left = start != nullptr ? std::max(start[0], 0) : 0;
    top = start != nullptr ? std::max(start[1], 0) : 0;
    right = width;
    bottom = height;
    if (rect != nullptr) {
        left = std::max(rect->left, 0);
        top = std::max(rect->top, 0);
        right = std::min(right, rect->right);
        bottom = std::min(bottom, rect->bottom);
    }
    return left < right && top < bottom;
}

bool CBitmapData::ClipCopy(const CBitmapData* source, const CRect* rect, const CBitmapData* target,
                           const int32_t* point, int32_t& sx, int32_t& sy, int32_t& dx, int32_t& dy, int32_t& w,
                           int32_t& h) {
    int64_t x0 = 0, y0 = 0;
    int64_t tx = point != nullptr ? point[0] : 0;
    int64_t ty = point != nullptr ? point[1] : 0;
    int64_t right = source->width, bottom = source->height;
    if (rect != nullptr) {
        x0 = std::max(rect->left, 0);
        y0 = std::max(rect->top, 0);
        right = std::min<int64_t>(right, rect->right);
        bottom = std::min<int64_t>(bottom, rect->bottom);
        if (rect->left < 0)
            tx -= rect->left;
        if (rect->top < 0)
            ty -= rect->top;
    }
    if (tx < 0) {
        x0 -= tx;
        tx = 0;
    }
    if (ty < 0) {
        y0 -= ty;
        ty = 0;
    }
    int64_t cw = std::min(right - x0, target->width - tx);
    int64_t ch = std::min(bottom - y0, target->height - ty);
    sx = ClampInt(x0), sy = ClampInt(y0), dx = ClampInt(tx), dy = ClampInt(ty);
    w = ClampInt(cw), h = ClampInt(ch);
    return cw > 0 && ch > 0;
}

void CBitmapData::CopyPixels(const CBitmapData* source, const CRect* rect, CBitmapData* target, const int32_t* point,
                             bool mergeAlpha, const CBitmapData* alphaBuffer, const int32_t* alphaPoint) {
    int32_t sx, sy, dx, dy, w, h;
    if (!ClipCopy(source, rect, target, point, sx, sy, dx, dy, w, h))
        return;
    std::vector<uint8_t> sourceStore, alphaStore;
    bool plain = alphaBuffer == nullptr && !mergeAlpha;
    // Within one buffer, plain rows move with memmove, from the bottom up when the target lies lower;
    // any other sharing of memory reads from a copy of the source area.
    bool snapshot = SharesMemory(source, target) && !(plain && source == target);
    PixelView from = snapshot ? Snapshot(source, sx, sy, w, h, sourceStore) : ViewOf(source);
    if (plain && !snapshot && sx == 0 && dx == 0 && w == source->width && w == target->width &&
        source->bottomUp == target->bottomUp) {
        uint8_t* to = RowBlock(target, dy, dy + h);
        const uint8_t* from0 = RowBlock(source, sy, sy + h);
        if (to != nullptr && from0 != nullptr) {
            MoveBytes(to, from0, static_cast<size_t>(h) * target->stride);
            return;
        }
    }
    if (plain) {
        bool upward = source == target && dy > sy;
        for (int32_t i = 0; i < h; ++i) {
            int32_t row = upward ? h - 1 - i : i;
            MoveBytes(target->PixelAddress(dx, dy + row), from.At(sx, sy + row), static_cast<size_t>(w) * 4);
        }
        return;
    }
    if (alphaBuffer == nullptr) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* d = target->PixelAddress(dx, dy + y);
            const uint8_t* s = from.At(sx, sy + y);
            int32_t x = 0;
#if VORP_RUNS_X86
            if (HasAvx2()) {
                x = MergeRunAvx2(d, s, w);
                d += static_cast<size_t>(x) * 4, s += static_cast<size_t>(x) * 4;
            }
#endif
            while (x < w) {
                // Runs of opaque pixels are copied whole, runs of clear ones skipped.
                int32_t run = x;
                uint8_t a = s[3];
                if (a == 255 || a == 0) {
                    while (run < w && s[(run - x) * 4 + 3] == a)
                        ++run;
                    if (a == 255)
                        std::memcpy(d, s, static_cast<size_t>(run - x) * 4);
                    d += (run - x) * 4, s += (run - x) * 4, x = run;
                    continue;
                }
                MergePixel(d, s, a);
                d += 4, s += 4, ++x;
            }
        }
        return;
    }
    int32_t ax, ay, ar, ab;
    if (!alphaBuffer->ClipRect(nullptr, alphaPoint, ax, ay, ar, ab))
        return;
    int32_t cols = std::min(w, ar - ax);
    int32_t rows = std::min(h, ab - ay);
    PixelView alpha =
        SharesMemory(alphaBuffer, target) ? Snapshot(alphaBuffer, ax, ay, cols, rows, alphaStore) : ViewOf(alphaBuffer);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* d = target->PixelAddress(dx, dy + y);
        const uint8_t* s = from.At(sx, sy + y);
        const uint8_t* m = alpha.At(ax, ay + y);
        for (int32_t x = 0; x < cols; ++x, d += 4, s += 4, m += 4)
            MergePixel(d, s, AlphaScale(s[3], m[3]));
    }
}

void CBitmapData::GetColorBoundsRect(CRect& out, uint32_t mask, uint32_t color, bool findColor) const {
    int32_t left = width, top = height, right = 0, bottom = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            uint32_t word;
            std::memcpy(&word, p, 4);
            if (((word & mask) == color) != findColor)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    out = CRect{left, top, right + 1, bottom + 1};
}

void CBitmapData::ApplyColorTransform(const CColorTransform& t, const CRect* rect) {
    int32_t left, top, right, bottom;
    if (!Has32BitPixels() || !ClipRect(rect, nullptr, left, top, right, bottom))
        return;
    // Memory order: blue, green, red, alpha.
    const int32_t m[4] = {t.blueMultiplier, t.greenMultiplier, t.redMultiplier, t.alphaMultiplier};
    const int32_t o[4] = {t.blueOffset, t.greenOffset, t.redOffset, t.alphaOffset};
    bool table = true;
    for (int i = 0; i < 4; ++i)
        table = table && o[i] >= 0 && m[i] >= 0 && static_cast<int64_t>(m[i]) + o[i] <= 255;
    // Each channel's result depends on its own value only: one lookup per channel and value.
    // Each table entry holds the channel's result already moved to its byte of the word.
    uint32_t lookup[4][256];
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 256; ++c) {
            uint32_t v;
            if (table) {
                v = static_cast<uint8_t>(AlphaScale(c, m[i] & 0xFF) + (o[i] & 0xFF));
            } else {
                int64_t r = ((static_cast<int64_t>(c) * m[i]) >> 8) + o[i];
                v = static_cast<uint32_t>(std::clamp<int64_t>(r, 0, 255));
            }
            lookup[i][c] = v << (8 * i);
        }
    int32_t runM[4], runO[4];
    bool vector = false;
#if VORP_RUNS_X86
    vector = HasAvx2();
    for (int i = 0; i < 4; ++i) {
        // Beyond these sizes the products leave 32 bits; such transforms take the tables.
        vector = vector && (table || (m[i] > -(1 << 23) && m[i] < (1 << 23)));
        runM[i] = m[i];
        runO[i] = std::clamp(o[i], -(1 << 24), 1 << 24);
    }
#else
    (void)runM, (void)runO, (void)vector;
#endif
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = PixelAddress(left, y);
        int32_t x = left;
#if VORP_RUNS_X86
        if (vector) {
            x += TransformRunAvx2(p, right - left, runM, runO, table);
            p += static_cast<size_t>(x - left) * 4;
        }
#endif
        for (; x < right; ++x, p += 4) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            w = lookup[0][w & 0xFF] | lookup[1][(w >> 8) & 0xFF] | lookup[2][(w >> 16) & 0xFF] | lookup[3][w >> 24];
            std::memcpy(p, &w, 4);
        }
    }
}

void CBitmapData::FillArgb(uint32_t color, uint8_t a, bool whole) {
    if (!Has32BitPixels())
        return;
    uint32_t count = static_cast<uint32_t>(byteSize) / 4;
    if (whole || a == 0) {
        FillWords(pixels, color | static_cast<uint32_t>(a) << 24, count);
        return;
    }
    uint8_t b0 = static_cast<uint8_t>(color >> 16), b1 = static_cast<uint8_t>(color >> 8),
            b2 = static_cast<uint8_t>(color);
    uint8_t* p = pixels;
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        p[0] = b0, p[1] = b1, p[2] = b2;
        if (a != 255)
            p[3] = AlphaScale(p[3], a);
    }
}

void CBitmapData::FillWhite() {
    if (pixels != nullptr)
        std::memset(pixels, 255, static_cast<size_t>(byteSize));
}

void CBitmapData::ClearAlphaWhere(const CBitmapData* other, int32_t dx, int32_t dy) {
    if (!Has32BitPixels() || other == nullptr || !other->Has32BitPixels())
        return;
    int64_t x0 = std::max<int64_t>(0, dx), y0 = std::max<int64_t>(0, dy);
    int64_t x1 = std::min<int64_t>(width, static_cast<int64_t>(dx) + other->width);
    int64_t y1 = std::min<int64_t>(height, static_cast<int64_t>(dy) + other->height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* p = PixelAddress(static_cast<int32_t>(x0), static_cast<int32_t>(y));
        const uint8_t* q = other->PixelAddress(static_cast<int32_t>(x0 - dx), static_cast<int32_t>(y - dy));
        for (int64_t x = x0; x < x1; ++x, p += 4, q += 4)
            if (q[3] != 0)
                p[3] = 0;
    }
}

void CBitmapData::MultiplyAlpha(const CBitmapData* other) {
    if (!Has32BitPixels() || other == nullptr || !other->Has32BitPixels() || other->width != width ||
        other->height != height)
        return;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = PixelAddress(0, y);
        const uint8_t* q = other->PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x, p += 4, q += 4)
            p[3] = AlphaScale(p[3], q[3]);
    }
}

void CBitmapData::BlendTowardsStronger(const CBitmapData* a, const CBitmapData* b) {
    if (!Has32BitPixels() || a == nullptr || b == nullptr || !a->Has32BitPixels() || !b->Has32BitPixels())
        return;
    if (a->width != width || b->width != width || a->height != height || b->height != height)
        return;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = PixelAddress(0, y);
        const uint8_t* pa = a->PixelAddress(0, y);
        const uint8_t* pb = b->PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x, p += 4, pa += 4, pb += 4) {
            if (pa[3] > pb[3])
                MergePixel(p, pa, static_cast<uint32_t>(pa[3] - pb[3]));
            else if (pb[3] > pa[3])
                MergePixel(p, pb, static_cast<uint32_t>(pb[3] - pa[3]));
        }
    }
}

void CBitmapData::DrawOnto(CBitmapData* target, bool blend, int32_t dx, int32_t dy) const {
    if (!Has32BitPixels() || target == nullptr || !target->Has32BitPixels())
        return;
    // The overlap of this buffer placed at (dx, dy) on the target.
    int64_t x0 = std::max<int64_t>(0, dx), y0 = std::max<int64_t>(0, dy);
    int64_t x1 = std::min<int64_t>(target->width, static_cast<int64_t>(dx) + width);
    int64_t y1 = std::min<int64_t>(target->height, static_cast<int64_t>(dy) + height);
    if (x0 >= x1 || y0 >= y1)
        return;
    CRect from{static_cast<int32_t>(x0 - dx), static_cast<int32_t>(y0 - dy), static_cast<int32_t>(x1 - dx),
               static_cast<int32_t>(y1 - dy)};
    const int32_t at[2] = {static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
    CopyPixels(this, &from, target, at, blend, nullptr, nullptr);
}

void CBitmapData::Fill32Rect(const CRect& rect, uint32_t word) {
    int32_t left, top, right, bottom;
    if (!Has32BitPixels() || !ClipRect(&rect, nullptr, left, top, right, bottom))
        return;
    if (left == 0 && right == width) {
        if (uint8_t* block = RowBlock(this, top, bottom)) {
            FillWords(block, word, static_cast<int64_t>(width) * (bottom - top));
            return;
        }
    }
    for (int32_t y = top; y < bottom; ++y)
        FillWords(PixelAddress(left, y), word, right - left);
}

void CBitmapData::Noise(int32_t seed, int32_t low, int32_t high, uint32_t channels, bool grayScale) {
    if (!Has32BitPixels())
        return;
    RandomSeed(seed);
    uint32_t count = static_cast<uint32_t>(byteSize) / 4;
    uint8_t* p = pixels;
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        if (grayScale) {
            uint8_t v = static_cast<uint8_t>(RandomInt(low, high));
            p[0] = p[1] = p[2] = v;
        } else {
            if (channels & 4)
                p[0] = static_cast<uint8_t>(RandomInt(low, high));
            if (channels & 2)
                p[1] = static_cast<uint8_t>(RandomInt(low, high));
            if (channels & 1)
                p[2] = static_cast<uint8_t>(RandomInt(low, high));
        }
        p[3] = (channels & 8) ? static_cast<uint8_t>(RandomInt(low, high)) : 255;
    }
}
