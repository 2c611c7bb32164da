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

namespace {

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
    uint32_t block[16];
    for (uint32_t& b : block)
        b = word;
    for (; n >= 16; n -= 16, p += 64)
        std::memcpy(p, block, 64);
    for (; n > 0; --n, p += 4)
        std::memcpy(p, &word, 4);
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
            std::memmove(to, from0, static_cast<size_t>(h) * target->stride);
            return;
        }
    }
    if (plain) {
        bool upward = source == target && dy > sy;
        for (int32_t i = 0; i < h; ++i) {
            int32_t row = upward ? h - 1 - i : i;
            std::memmove(target->PixelAddress(dx, dy + row), from.At(sx, sy + row), static_cast<size_t>(w) * 4);
        }
        return;
    }
    if (alphaBuffer == nullptr) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* d = target->PixelAddress(dx, dy + y);
            const uint8_t* s = from.At(sx, sy + y);
            for (int32_t x = 0; x < w;) {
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
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = PixelAddress(left, y);
        for (int32_t x = left; x < right; ++x, p += 4) {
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
