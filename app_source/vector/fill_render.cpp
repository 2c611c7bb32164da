// Fill rendering: even-odd scanline fills of one outline group with an anti-aliasing rim, and the
// span painter that applies colour, texture or gradient, soft edge, edge band and light.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/stroke_tables.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/outline.h"
#include "vector/render_shared.h"

namespace {

struct RimEntry {
    int32_t x, y, coverage, angle;
};

// Pixels first..last of a row, painted whole.
struct WholeRun {
    int32_t row, first, last;
};

// A segment near the row being painted, as the effect pass measures its pixels against it: in
// sixteenths, start (ax, ay) and direction (dx, dy) = end - start, with the parts of the cross and dot
// products the row fixes. A pixel whose cross product is reject or more in size lies farther from the
// segment's line than any reach of the brush.
struct NearSegment {
    int64_t ax, dx, dy, fl, rowCross, rowAlong;
    uint64_t reject;
    int64_t lo, hi;  // the pixels of the row that may come below reject lie in lo..hi
    double flReciprocal;  // 1 / fl
    int32_t fangle;
};

struct FillScratch {
    std::vector<std::pair<int64_t, int32_t>> crossings;  // x in 1/16 pixel, fangle
    std::vector<WholeRun> whole;        // the pixels the row pass painted whole, by row
    std::vector<int32_t> active;
    std::vector<RimEntry> rim;
    std::vector<uint8_t> spanMask;      // the mask of the span being painted
    std::vector<NearSegment> nearSegments;  // the segments near the row being painted
    std::vector<const NearSegment*> reached;  // those the pixel being painted may be within reach of
    std::vector<double> atX, atY;           // the element points of the span or rim being painted
    std::vector<int32_t> rimX, rimY;        // the canvas pixels of the rim, to be mapped together
    // The active segments that may cross each row (then each column), line by line: those of line
    // v at lineItems[lineStart[v - first] .. lineStart[v - first + 1]).
    std::vector<int32_t> lineStart, lineItems;
};

FillScratch& Scratch() {
    static FillScratch scratch;
    return scratch;
}

inline int64_t FloorDiv16(int64_t v) { return v >> 4; }

// Inserts before the first equal or larger value; returns the position.
size_t InsertSorted(std::vector<std::pair<int64_t, int32_t>>& list, int64_t x, int32_t angle) {
    auto it = std::lower_bound(list.begin(), list.end(), x,
                               [](const std::pair<int64_t, int32_t>& e, int64_t v) { return e.first < v; });
    size_t pos = static_cast<size_t>(it - list.begin());
    list.insert(it, {x, angle});
    return pos;
}

struct FillParams {
    int32_t fillAlpha, hard16, soft16, reach16, edge256, shine256, shade256, lightAngle;
    double hardReciprocal, softReciprocal, reachReciprocal;  // of hard16, soft16, reach16 (0 for 0)
};

FillParams MakeParams(const CPaintCore& core, const BrushStyle& st, double alpha, double scale) {
    FillParams p{};
    p.fillAlpha = std::clamp(ToInt32(double(st.fillAlpha) * alpha * 255), 0, 255);
    double hardE = st.fillEdgeHard * scale, softE = st.fillEdgeSoft * scale;
    if (!(hardE == hardE))
        hardE = 0;
    if (!(softE == softE))
        softE = 0;
    if (core.buttonMode) {
        hardE = std::min(hardE, 12.0);
        softE = std::min(softE, 8.0);
    }
    double reach = (st.fillEdgeOn || st.fillLightOn) ? std::max(hardE, softE) : softE;
    auto to16 = [](double v) { return !(v > 0) ? 0 : v > 1.0e6 ? 16000000 : static_cast<int32_t>(v * 16); };
    p.hard16 = to16(hardE), p.soft16 = to16(softE), p.reach16 = to16(reach);
    auto reciprocal = [](int32_t v) { return v > 0 ? 1.0 / v : 0.0; };
    p.hardReciprocal = reciprocal(p.hard16), p.softReciprocal = reciprocal(p.soft16);
    p.reachReciprocal = reciprocal(p.reach16);
    p.edge256 = ToInt32(st.fillEdgeFactor * 256);
    p.shine256 = ToInt32(st.shine * 256);
    p.shade256 = ToInt32(st.shade * 256);
    p.lightAngle = TurnThousandths(st.lightAngle);
    return p;
}

// Narrows the pixels lo..hi of a near segment to those whose point may lie within reach of it, as
// MeasurePixel measures: along and perp are the dot and cross products over fl, truncated, so a
// pixel it takes has |cross| < reach fl and -reach fl < dot < (fl + reach) fl (past either end
// the measured length is at least the distance along, while the length table holds the step). The
// offset from the start is (dot dx + cross dy) / (dx^2 + dy^2) across, which bounds the pixels;
// one pixel more either way keeps the doubles' rounding out. False when none is left.
bool NarrowToReach(NearSegment& n, int64_t reach) {
    // Beyond the table's reach the measured length may fall short of the distance along.
    if (reach <= 0 || reach >= kStrokeTableSize || n.fl <= 0)
        return true;
    const double dx = double(n.dx), dy = double(n.dy), squared = dx * dx + dy * dy;
    if (!(squared > 0))
        return true;
    const double fl = double(n.fl), r = double(reach);
    const double a = -r * fl * dx, b = (fl + r) * fl * dx, across = r * fl * std::fabs(dy);
    const double lo = (std::min(a, b) - across) / squared, hi = (std::max(a, b) + across) / squared;
    const double first = std::floor((double(n.ax) + lo) / 16) - 1, last = std::ceil((double(n.ax) + hi) / 16) + 1;
    if (first > double(n.hi) || last < double(n.lo))
        return false;
    if (first > double(n.lo))
        n.lo = static_cast<int64_t>(first);
    if (last < double(n.hi))
        n.hi = static_cast<int64_t>(last);
    return n.lo <= n.hi;
}

// The segments of the group near row Y (sixteenths), within the brush's reach above or below it.
void NearSegmentsOfRow(std::vector<NearSegment>& near, CStructArray* segments, int32_t first, int32_t end,
                       int64_t Y, const FillParams& p, const BrushStyle& st) {
    near.clear();
    // Past the largest reach a pixel takes nothing from a segment.
    int64_t reach = p.soft16 > 0 ? p.soft16 : 0;
    if ((st.fillEdgeOn || st.fillLightOn) && p.reach16 > 0)
        reach = std::max<int64_t>(reach, p.reach16);
    for (int32_t i = first; i < end; ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        if ((s.flags & kOutlineDot) || s.flength == 0)
            continue;
        if (int64_t{s.box[1]} - p.reach16 <= Y && int64_t{s.box[3]} + p.reach16 >= Y) {
            // Made in place, and taken back when the row lies out of its reach.
            NearSegment& n = near.emplace_back();
            n.ax = s.fx1;
            n.dx = int64_t{s.fx2} - s.fx1;
            n.dy = int64_t{s.fy2} - s.fy1;
            n.fl = s.flength;
            n.rowCross = (int64_t{s.fy1} - Y) * n.dx;
            n.rowAlong = (Y - s.fy1) * n.dy;
            n.reject = static_cast<uint64_t>(reach) * static_cast<uint64_t>(std::llabs(n.fl));
            n.fangle = s.fangle;
            n.flReciprocal = 1.0 / double(n.fl);
            n.lo = INT64_MIN / 4, n.hi = INT64_MAX / 4;
            bool keep = true;
            if (n.dy == 0) {
                // The cross product is the same along the row.
                keep = (n.rowCross < 0 ? 0 - static_cast<uint64_t>(n.rowCross) : static_cast<uint64_t>(n.rowCross)) < n.reject;
            } else {
                // cross = rowCross + (16 x - ax) dy is below reject in size between xa and xb; taken in
                // doubles with room for their rounding.
                double c0 = double(n.rowCross) - double(n.ax) * double(n.dy), r = double(n.reject);
                double xa = (-r - c0) / (16.0 * double(n.dy)), xb = (r - c0) / (16.0 * double(n.dy));
                double size = std::fabs(xa) + std::fabs(xb) +
                              (std::fabs(double(n.rowCross)) + std::fabs(double(n.ax) * double(n.dy)) + r) /
                                  (16.0 * std::fabs(double(n.dy)));
                double room = 4 + size * 1e-9;
                double lo = std::min(xa, xb) - room, hi = std::max(xa, xb) + room;
                if (lo > double(n.lo) && lo < double(n.hi))
                    n.lo = static_cast<int64_t>(std::floor(lo));
                if (hi > double(n.lo) && hi < double(n.hi))
                    n.hi = static_cast<int64_t>(std::ceil(hi));
                keep = n.lo <= n.hi;
            }
            if (!keep || !NarrowToReach(n, reach))
                near.pop_back();
        }
    }
}

// What a pixel takes from the segments near its row: k the soft-edge value, e the edge band's, nv
// the nearness and lightDir the light's direction (256, 256, 256, 0 for none).
struct PixelEffect {
    int32_t k, e, nv, lightDir;
};

// The segments whose lo..hi holds x, in the group's order; returns the next x where that changes.
int64_t ReachedAt(std::vector<const NearSegment*>& reached, const std::vector<NearSegment>& near, int64_t x) {
    reached.clear();
    int64_t next = INT64_MAX;
    for (const NearSegment& s : near) {
        if (s.lo > x) {
            next = std::min(next, s.lo);
        } else if (s.hi >= x) {
            reached.push_back(&s);
            next = std::min(next, s.hi + 1);
        }
    }
    return next;
}

// n / d (d above 0) from the reciprocal of d where n is small enough for that to be exact.
inline int64_t QuotientBy(int64_t n, int64_t d, double reciprocal) {
    constexpr int64_t kLimit = int64_t{1} << 52;
    return n > -kLimit && n < kLimit ? Quotient(n, d, reciprocal) : n / d;
}

PixelEffect MeasurePixel(const std::vector<const NearSegment*>& reached, int64_t X, const FillParams& p,
                         const BrushStyle& st) {
    PixelEffect r{256, 256, 256, 0};
    bool softWithin = false, softAny = false, bandWithin = false, bandAny = false;
    for (const NearSegment* sp : reached) {
        const NearSegment& s = *sp;
        // perp < limit exactly when |cross| < limit * |fl|: most pixels leave a segment here.
        const int64_t cross = s.rowCross + (X - s.ax) * s.dy;
        const uint64_t size = cross < 0 ? 0 - static_cast<uint64_t>(cross) : static_cast<uint64_t>(cross);
        if (size >= s.reject)
            continue;
        const int64_t fl = s.fl;
        // along = dot / fl truncated lies in 0..fl (the point is within the segment's length) exactly
        // when -fl < dot < fl (fl + 1), fl being above 0: the quotient is taken only past the ends.
        const int64_t dot = (X - s.ax) * s.dx + s.rowAlong;
        const bool within = dot > -fl && dot < fl * (fl + 1);
        int64_t beyond = 0;
        if (!within) {
            const int64_t along = QuotientBy(dot, fl, s.flReciprocal);
            beyond = std::max(-along, along - fl);
        }
        int64_t perp = std::llabs(QuotientBy(cross, fl, s.flReciprocal));
        // The distance past the segment's end, measured once for both reaches. Within the length
        // table it is trunc(hypot(b, q)), the whole square root of b^2 + q^2, which is below a limit
        // exactly when b^2 + q^2 is below its square: the sum is compared instead of read.
        int64_t squared = -1;
        int32_t length = -1;
        auto inside = [&](int64_t limit) {
            if (perp >= limit)
                return false;
            if (within)
                return true;
            if (squared < 0 && length < 0) {
                const int32_t b = static_cast<int32_t>(std::min<int64_t>(beyond, 1 << 24));
                const int32_t q = static_cast<int32_t>(std::min<int64_t>(perp, 1 << 24));
                if (b < kStrokeTableSize && q < kStrokeTableSize)
                    squared = int64_t{b} * b + int64_t{q} * q;
                else
                    length = StrokeLength(b, q);
            }
            return squared >= 0 ? squared < limit * limit : length < limit;
        };
        if (p.soft16 > 0 && inside(p.soft16)) {
            int32_t hit = static_cast<int32_t>(QuotientBy(perp * 256, p.soft16, p.softReciprocal));
            bool take = within ? (!softWithin || hit < r.k) : (!softWithin && (!softAny || hit > r.k));
            if (within && !softWithin)
                take = true;
            if (take) {
                r.k = hit;
                r.nv = hit;
                softAny = true;
                softWithin = softWithin || within;
            }
        }
        if ((st.fillEdgeOn || st.fillLightOn) && p.reach16 > 0 && inside(p.reach16)) {
            int32_t ev = perp > p.soft16 && p.hard16 > 0
                             ? static_cast<int32_t>(QuotientBy((perp - p.soft16) * 256, p.hard16, p.hardReciprocal))
                             : 0;
            int32_t nvv = static_cast<int32_t>(QuotientBy(perp * 256, p.reach16, p.reachReciprocal));
            bool take = within ? (!bandWithin || ev < r.e) : (!bandWithin && (!bandAny || ev > r.e));
            if (within && !bandWithin)
                take = true;
            if (take) {
                bool changed = ev != r.e;
                r.e = ev;
                r.nv = nvv;
                bandAny = true;
                bandWithin = bandWithin || within;
                if (changed && st.fillLightOn)
                    r.lightDir = Fold1000(p.lightAngle + s.fangle + 250);
            }
        }
    }
    return r;
}

}  // namespace

void CPaintCore::CanvasRunToElement(int32_t x, int32_t y, int32_t n, double* xs, double* ys) {
    for (int32_t i = 0; i < n; ++i)
        CanvasToElement((x + i) + drawOriginX, y + drawOriginY, xs[i], ys[i]);
}

void CPaintCore::CanvasPixelsToElement(const int32_t* px, const int32_t* py, int32_t n, double* xs, double* ys) {
    for (int32_t i = 0; i < n; ++i)
        CanvasToElement(px[i] + drawOriginX, py[i] + drawOriginY, xs[i], ys[i]);
}

namespace {

// What a fill's pixels are shaded with, read from the brush once for many pixels.
struct FillShader {
    CPaintCore& core;
    const BrushStyle& st;
    CGradient* gradient;  // the ramp the colour comes from (none under a texture)
    bool texture;         // the colour comes from the fill texture
    bool source;          // the pixel has a colour of its own, to which edge and light are blended
    const uint8_t* tint;
    int32_t edge256, shine256, shade256;

    FillShader(CPaintCore& c, CBrush* brush, const uint8_t* t, int32_t edge, int32_t shine, int32_t shade)
        : core(c), st(brush->style), gradient(nullptr), texture(false), source(false), tint(t), edge256(edge),
          shine256(shine), shade256(shade) {
        texture = st.fillTextureOn && core.HasTexture(st.fillTexture);
        if (!texture)
            gradient = brush->ActiveGradient();
        source = texture || gradient != nullptr || st.fillOn;
        if (gradient != nullptr && gradient->modeCode != 0)
            BuildGradientTable();
    }

    // Pixel (x, y) of the canvas at p: core, near and lightDir from the segments near it, alpha the
    // fill's, at its element point for a gradient (null: mapped here), mask the mask's value there.
    void Shade(CBitmapData* target, uint8_t* p, int32_t x, int32_t y, int32_t core256, int32_t near, int32_t alpha,
               int32_t lightDir, const double* at, int32_t mask) const;
    // Pixels first..last of row y (at rowStart) out of reach of every segment: as Shade with core,
    // near and light direction 0. The element points and mask values of pixel x are at x - x0.
    void ShadeOutOfReach(CBitmapData* target, uint8_t* rowStart, int32_t first, int32_t last, int32_t y,
                         int32_t alpha, int32_t x0, const double* atX, const double* atY, const uint8_t* mask) const;
};

// The light's shade curve, trunc((v / 256)^0.75 * 256), read from a table for the usual v.
double ShadeCurve(int32_t v) {
    constexpr int32_t kSize = 1024;
    static const std::vector<double> table = [] {
        std::vector<double> t(kSize);
        for (int32_t i = 0; i < kSize; ++i)
            t[static_cast<size_t>(i)] = std::trunc(std::pow(i / 256.0, 0.75) * 256);
        return t;
    }();
    return v >= 0 && v < kSize ? table[static_cast<size_t>(v)] : std::trunc(std::pow(v / 256.0, 0.75) * 256);
}

[[gnu::always_inline]] inline void FillShader::Shade(CBitmapData* target, uint8_t* p, int32_t x, int32_t y,
                                                     int32_t core256, int32_t near, int32_t alpha, int32_t lightDir,
                                                     const double* at, int32_t mask) const {
    int32_t a = alpha;
    int32_t c[3];
    if (texture) {
        uint8_t texel[4];
        if (!core.TextureAt(st.fillTexture, x, y, texel))
            return;
        c[0] = texel[0], c[1] = texel[1], c[2] = texel[2];
        a = AlphaScale(static_cast<uint32_t>(std::clamp(a, 0, 255)), texel[3]);
    } else if (gradient != nullptr) {
        double ex, ey;
        if (at != nullptr)
            ex = at[0], ey = at[1];
        else
            core.CanvasToElement(x + core.drawOriginX, y + core.drawOriginY, ex, ey);
        const uint8_t* rgba = gradient->ramp[gradient->Dithered(gradient->UnditheredIndexAt(ex, ey))];
        c[0] = rgba[0], c[1] = rgba[1], c[2] = rgba[2];
        a = AlphaScale(static_cast<uint32_t>(std::clamp(a, 0, 255)), rgba[3]);
    } else if (st.fillOn) {
        c[0] = st.fillColor[0], c[1] = st.fillColor[1], c[2] = st.fillColor[2];
    }
    a = std::clamp(a, 0, 255);
    if (mask >= 0)
        a = AlphaScale(static_cast<uint32_t>(a), static_cast<uint32_t>(mask));
    const bool light = st.fillLightOn && core256 > 0;
    const bool edge = st.fillEdgeOn && near > edge256 && edge256 < 256;
    int32_t nn = 0;
    if (edge) {
        int32_t n = ((near - edge256) * 256) / (256 - edge256);
        nn = n * n / 256;
    }
    int32_t p1 = 0, p2 = 0, s = 0;
    if (light) {
        p1 = core256 * 358 / 256, p2 = core256 * 308 / 256;
        if (p1 > 256)
            p1 = 512 - p1;
        if (p2 > 256)
            p2 = 512 - p2;
        int32_t ad = std::abs(lightDir) * 256 / 250;
        s = st.fillLightProfile == 2 ? 256 - ad : ad - 256;
    }
    auto shadeAmount = [&]() {
        double d = ShadeCurve(std::abs(s));
        return std::min(255, static_cast<int32_t>(shade256 * (p2 * d / 256) / 256) * a / 255);
    };
    auto shineAmount = [&]() { return std::min(255, static_cast<int32_t>(int64_t{std::abs(s)} * p1 * shine256 / 50000) * a / 255); };
    if (source) {
        if (tint != nullptr)
            for (int k = 0; k < 3; ++k)
                c[k] = Tinted(c[k], tint, k);
        if (edge) {
            uint32_t w = static_cast<uint32_t>(std::min(255, nn * a / 255));
            for (int k = 0; k < 3; ++k)
                c[k] = AlphaBlend(static_cast<uint32_t>(c[k]), static_cast<uint32_t>(st.fillEdgeColor[k]), w);
        }
        if (light) {
            if (s < 1) {
                uint32_t amt = static_cast<uint32_t>(shadeAmount());
                for (int k = 0; k < 3; ++k)
                    c[k] = AlphaBlend(static_cast<uint32_t>(c[k]), 0, amt);
            } else {
                uint32_t amt = static_cast<uint32_t>(shineAmount());
                for (int k = 0; k < 3; ++k)
                    c[k] = AlphaBlend(static_cast<uint32_t>(c[k]), 255, amt);
            }
        }
        target->PlotColorAt(p, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(a));
        return;
    }
    if (edge)
        target->PlotColorAt(p, uint8_t(st.fillEdgeColor[0]), uint8_t(st.fillEdgeColor[1]),
                            uint8_t(st.fillEdgeColor[2]), uint8_t(std::min(255, nn * a / 255)));
    if (light) {
        uint8_t v = s > 0 ? 255 : 0;
        int32_t amount = s > 0 ? shineAmount() : shadeAmount();
        target->PlotColorAt(p, v, v, v, uint8_t(std::clamp(amount, 0, 255)));
    }
}

void FillShader::ShadeOutOfReach(CBitmapData* target, uint8_t* rowStart, int32_t first, int32_t last, int32_t y,
                                 int32_t alpha, int32_t x0, const double* atX, const double* atY,
                                 const uint8_t* mask) const {
    const size_t step = static_cast<size_t>(target->bytesPerPixel);
    // The usual run, without texture, tint or mask on a 32-bit canvas, where neither edge nor light
    // reaches (core and nearness 0): the ramp's colour, or the fill colour, as Shade plots it.
    if (!texture && tint == nullptr && mask == nullptr && target->format == kPixelBgra && !(st.fillEdgeOn && edge256 < 0)) {
        const int32_t a = std::clamp(alpha, 0, 255);
        if (gradient != nullptr && atX != nullptr && atY != nullptr) {
            for (int32_t x = first; x <= last; ++x) {
                const size_t i = static_cast<size_t>(x - x0);
                const uint8_t* rgba = gradient->ramp[gradient->Dithered(gradient->UnditheredIndexAt(atX[i], atY[i]))];
                PlotBgraPixel(rowStart + static_cast<size_t>(x) * 4, rgba[0], rgba[1], rgba[2],
                              AlphaScale(static_cast<uint32_t>(a), rgba[3]));
            }
            return;
        }
        if (gradient == nullptr && st.fillOn) {
            const uint8_t r = uint8_t(st.fillColor[0]), g = uint8_t(st.fillColor[1]), b = uint8_t(st.fillColor[2]);
            for (int32_t x = first; x <= last; ++x)
                PlotBgraPixel(rowStart + static_cast<size_t>(x) * 4, r, g, b, static_cast<uint32_t>(a));
            return;
        }
    }
    for (int32_t x = first; x <= last; ++x) {
        const size_t i = static_cast<size_t>(x - x0);
        const double at[2] = {atX != nullptr ? atX[i] : 0, atY != nullptr ? atY[i] : 0};
        Shade(target, rowStart + static_cast<size_t>(x) * step, x, y, 0, 0, alpha, 0, atX != nullptr ? at : nullptr,
              mask != nullptr ? mask[i] : -1);
    }
}

}  // namespace

void CPaintCore::PaintFillSpans(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end,
                                const CRect& clip, int32_t row, CVector& spans, CBrush* brush, double alpha,
                                double scale, const uint8_t* tint) {
    const BrushStyle& st = brush->style;
    FillParams p = MakeParams(*this, st, alpha, scale);
    CGradient* gradient = brush->ActiveGradient();
    std::vector<uint8_t>& mask = Scratch().spanMask;
    while (spans.count >= 2) {
        int32_t x1 = spans.PopInt();
        int32_t x0 = spans.PopInt();
        x0 = std::max(x0, clip.left);
        x1 = std::min(x1, clip.right - 1);
        if (x0 > x1 || row < clip.top || row >= clip.bottom)
            continue;
        int32_t n = x1 - x0 + 1;
        mask.resize(static_cast<size_t>(n));
        bool hasMask = MaskRun(x0, row, n, mask.data());
        if (brush->IsPlainFill()) {
            if (st.fillTextureOn && HasTexture(st.fillTexture)) {
                for (int32_t x = x0; x <= x1; ++x) {
                    uint8_t texel[4];
                    if (!TextureAt(st.fillTexture, x, row, texel))
                        continue;
                    int32_t a = AlphaScale(static_cast<uint32_t>(p.fillAlpha), texel[3]);
                    if (hasMask)
                        a = AlphaScale(static_cast<uint32_t>(a), mask[static_cast<size_t>(x - x0)]);
                    target->SetColor(uint8_t(Tinted(texel[0], tint, 0)), uint8_t(Tinted(texel[1], tint, 1)),
                                     uint8_t(Tinted(texel[2], tint, 2)), uint8_t(a));
                    target->PixelAt(x, row);
                    target->PlotPixel();
                }
            } else if (gradient != nullptr) {
                // The gradient steps count times from the start: to the pixel after the span.
                double sx, sy, ex, ey;
                CanvasToElement(x0 + drawOriginX, row + drawOriginY, sx, sy);
                CanvasToElement(x1 + 1 + drawOriginX, row + drawOriginY, ex, ey);
                gradient->FillSpan(target, x0, row, sx, sy, ex, ey, n, p.fillAlpha, tint, hasMask ? mask.data() : nullptr);
            } else if (st.fillOn) {
                uint8_t r = uint8_t(Tinted(st.fillColor[0], tint, 0)), g = uint8_t(Tinted(st.fillColor[1], tint, 1)),
                        b = uint8_t(Tinted(st.fillColor[2], tint, 2));
                if (!hasMask) {
                    target->SetColor(r, g, b, uint8_t(p.fillAlpha));
                    target->BlendSpan(x0, row, n);
                } else {
                    for (int32_t x = x0; x <= x1; ++x) {
                        target->SetColor(r, g, b, AlphaScale(static_cast<uint32_t>(p.fillAlpha), mask[static_cast<size_t>(x - x0)]));
                        target->PixelAt(x, row);
                        target->PlotPixel();
                    }
                }
            }
            continue;
        }
        // With effects: each pixel measures its distance to the group's segments near the row.
        BuildStrokeTables();
        std::vector<NearSegment>& near = Scratch().nearSegments;
        NearSegmentsOfRow(near, segments, first, end, int64_t{row} * 16, p, st);
        std::vector<double>& atX = Scratch().atX;
        std::vector<double>& atY = Scratch().atY;
        const FillShader shader(*this, brush, tint, p.edge256, p.shine256, p.shade256);
        const bool mapped = shader.gradient != nullptr;
        if (mapped) {
            atX.resize(static_cast<size_t>(n));
            atY.resize(static_cast<size_t>(n));
            CanvasRunToElement(x0, row, n, atX.data(), atY.data());
        }
        std::vector<const NearSegment*>& reached = Scratch().reached;
        // Pixels out of reach of every segment take nothing from them.
        const int32_t outOfReachAlpha = AlphaScale(static_cast<uint32_t>(p.fillAlpha), 255);
        if (row < 0 || row >= target->height)
            continue;
        uint8_t* const rowStart = target->PixelAddress(0, row);
        const int32_t last = std::min(x1, target->width - 1);
        int64_t change = INT64_MIN;
        for (int32_t x = std::max(x0, 0); x <= last; ++x) {
            if (x >= change)
                change = ReachedAt(reached, near, x);
            if (reached.empty()) {
                const int32_t stop = static_cast<int32_t>(std::min<int64_t>(change - 1, last));
                shader.ShadeOutOfReach(target, rowStart, x, stop, row, outOfReachAlpha, x0, mapped ? atX.data() : nullptr,
                                       mapped ? atY.data() : nullptr, hasMask ? mask.data() : nullptr);
                x = stop;
                continue;
            }
            const PixelEffect fx = MeasurePixel(reached, int64_t{x} * 16, p, st);
            const size_t i = static_cast<size_t>(x - x0);
            int32_t a = AlphaScale(static_cast<uint32_t>(p.fillAlpha), static_cast<uint32_t>(std::min(fx.k, 255)));
            const double at[2] = {mapped ? atX[i] : 0, mapped ? atY[i] : 0};
            shader.Shade(target, rowStart + static_cast<size_t>(x) * static_cast<size_t>(target->bytesPerPixel), x, row, 256 - fx.e,
                         256 - fx.nv, a, fx.lightDir, mapped ? at : nullptr, hasMask ? mask[i] : -1);
        }
    }
    spans.Empty();
}

namespace {

// The gradient is spread over the box of the group's segments in element coordinates.
void PrepareGradient(CGradient* gradient, CStructArray* segments, int32_t first, int32_t end) {
    float l = 3.4e38f, t = 3.4e38f, r = -3.4e38f, b = -3.4e38f;
    for (int32_t i = first; i < end; ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        l = std::min({l, s.x1, s.x2}), t = std::min({t, s.y1, s.y2});
        r = std::max({r, s.x1, s.x2}), b = std::max({b, s.y1, s.y2});
    }
    gradient->PrepareFill(l, t, r, b);
}

// The crossings of row Y with the outline, sorted by x. A segment counts on the rows from its upper
// end down to, not including, its lower end, so a row through a vertex meets the two segments there
// once between them, or not at all where they both end or both start on it, and horizontal segments
// count on no row: every closed outline crosses every row an even number of times.
// The segments looked at are those of a line bucket (see LineBuckets), in the outline's order.
void RowCrossings(FillScratch& sc, CStructArray* segments, int64_t Y, std::span<const int32_t> candidates) {
    auto& cr = sc.crossings;
    cr.clear();
    for (int32_t i : candidates) {
        const OutlineSegment& s = SegmentAt(segments, i);
        if (s.fy1 == s.fy2 || s.box[1] > Y || s.box[3] < Y)
            continue;
        bool in = (Y >= s.fy1 && Y < s.fy2) || (Y >= s.fy2 && Y < s.fy1);
        if (!in)
            continue;
        int64_t x = s.fx1 + (int64_t{s.fx1} - s.fx2) * (Y - s.fy1) / (int64_t{s.fy1} - s.fy2);
        InsertSorted(cr, x, s.fangle);
    }
}

// The active segments that may cross each line first .. end - 1, rows (y = 16 v) or columns
// (x = 16 v), each line's in the order of the active list: a segment may cross the lines from its
// lesser end to its greater one, one more either way. Every line reads its own alone instead of the
// whole list; past a million lines or four million entries, every line reads the whole list.
class LineBuckets {
public:
    LineBuckets(FillScratch& sc, CStructArray* segments, int32_t first, int32_t end, bool rows)
        : sc_(sc), first_(first) {
        const int64_t lines = int64_t{end} - first;
        whole_ = lines <= 0 || lines > kMaxLines;
        if (whole_)
            return;
        auto range = [&](int32_t i, int64_t& lo, int64_t& hi) {
            const OutlineSegment& s = SegmentAt(segments, i);
            const int64_t a = rows ? s.fy1 : s.fx1, b = rows ? s.fy2 : s.fx2;
            lo = std::max<int64_t>(FloorDiv16(std::min(a, b)) - 1, first);
            hi = std::min<int64_t>(FloorDiv16(std::max(a, b)) + 1, int64_t{end} - 1);
            return lo <= hi;
        };
        int64_t total = 0, lo = 0, hi = 0;
        for (int32_t i : sc.active)
            if (range(i, lo, hi))
                total += hi - lo + 1;
        if (total > kMaxItems) {
            whole_ = true;
            return;
        }
        // Each line's count, then where each line starts.
        std::vector<int32_t>& start = sc.lineStart;
        start.assign(static_cast<size_t>(lines) + 1, 0);
        for (int32_t i : sc.active)
            if (range(i, lo, hi))
                for (int64_t v = lo; v <= hi; ++v)
                    ++start[static_cast<size_t>(v - first + 1)];
        for (size_t v = 1; v < start.size(); ++v)
            start[v] += start[v - 1];
        sc.lineItems.resize(static_cast<size_t>(total));
        // Each line's next free place counts up from its start; the shift below brings the starts back.
        for (int32_t i : sc.active)
            if (range(i, lo, hi))
                for (int64_t v = lo; v <= hi; ++v)
                    sc.lineItems[static_cast<size_t>(start[static_cast<size_t>(v - first)]++)] = i;
        for (size_t v = start.size() - 1; v > 0; --v)
            start[v] = start[v - 1];
        start[0] = 0;
    }
    std::span<const int32_t> Of(int32_t line) const {
        if (whole_)
            return sc_.active;
        const size_t v = static_cast<size_t>(line - first_);
        const int32_t* items = sc_.lineItems.data();
        return std::span<const int32_t>(items + sc_.lineStart[v], items + sc_.lineStart[v + 1]);
    }

private:
    static constexpr int64_t kMaxLines = 1 << 20, kMaxItems = 1 << 22;
    FillScratch& sc_;
    int32_t first_;
    bool whole_ = false;
};

// A pixel stands for the square of one pixel around its sample point: pixel p spans
// [16 p - 8, 16 p + 8) in sixteenths. The inside run [from, to) of a row or column gives the pixels
// it covers whole in full, [whole0, whole1], and the pixels its two ends cut through a share of
// their width in sixteenths: first at firstShare, last at lastShare (a share of 0: none). An inside
// run within one pixel gives that pixel alone its width, as firstShare.
struct RunCover {
    int64_t whole0, whole1, first, last;
    int32_t firstShare, lastShare;
};

RunCover CoverOfRun(int64_t from, int64_t to) {
    RunCover c{};
    c.first = FloorDiv16(from + 8);
    c.last = FloorDiv16(to + 8);
    c.firstShare = static_cast<int32_t>(c.first * 16 + 8 - from);
    c.lastShare = static_cast<int32_t>(to - (c.last * 16 - 8));
    if (c.first == c.last) {
        c.firstShare = static_cast<int32_t>(to - from);
        c.lastShare = 0;
        c.whole0 = c.first + 1, c.whole1 = c.first;
        return c;
    }
    c.whole0 = c.first + 1;
    if (c.firstShare == 16)
        c.whole0 = c.first, c.firstShare = 0;
    c.whole1 = c.last - 1;
    return c;
}

// The inside runs of a row between each pair of crossings: the whole pixels become spans, kept in
// the row's list of whole pixels, and with a rim the partial pixels at the run's ends become rim
// entries.
void RowSpansAndRim(FillScratch& sc, const CRect& cl, int32_t y, bool rim, CVector& spans) {
    const auto& cr = sc.crossings;
    for (size_t j = 0; j + 1 < cr.size(); j += 2) {
        RunCover c = CoverOfRun(cr[j].first, cr[j + 1].first);
        if (rim) {
            if (c.firstShare > 0 && c.first >= cl.left && c.first < cl.right)
                sc.rim.push_back({static_cast<int32_t>(c.first), y, c.firstShare * 16, cr[j].second});
            if (c.lastShare > 0 && c.last >= cl.left && c.last < cl.right)
                sc.rim.push_back({static_cast<int32_t>(c.last), y, c.lastShare * 16, cr[j + 1].second});
        }
        if (c.whole0 <= c.whole1 && c.whole1 >= cl.left && c.whole0 < cl.right) {
            int32_t s0 = static_cast<int32_t>(std::max<int64_t>(c.whole0, cl.left));
            int32_t s1 = static_cast<int32_t>(std::min<int64_t>(c.whole1, cl.right - 1));
            spans.PushInt(s0);
            spans.PushInt(s1);
            if (rim)
                sc.whole.push_back({y, s0, s1});
        }
    }
}

// Whether the row pass painted pixel (x, y) whole. The whole runs are kept by row and then by x.
bool PaintedWhole(const FillScratch& sc, int32_t x, int32_t y) {
    auto it = std::lower_bound(sc.whole.begin(), sc.whole.end(), WholeRun{y, x, x}, [](const WholeRun& a, const WholeRun& b) {
        return a.row != b.row ? a.row < b.row : a.last < b.first;
    });
    return it != sc.whole.end() && it->row == y && it->first <= x && x <= it->last;
}

// The rim entries of the columns: the partial pixels where each column enters and leaves the inside,
// save those the row pass painted whole.
void ColumnRim(FillScratch& sc, CStructArray* segments, const CRect& cl, int32_t startCol, int32_t endCol) {
    const LineBuckets columns(sc, segments, startCol, endCol, false);
    for (int32_t x = startCol; x < endCol; ++x) {
        const int64_t X = int64_t{x} * 16;
        auto& cr = sc.crossings;
        cr.clear();
        for (int32_t i : columns.Of(x)) {
            const OutlineSegment& s = SegmentAt(segments, i);
            if (s.fx1 == s.fx2)
                continue;
            bool in = (X >= s.fx1 && X < s.fx2) || (X >= s.fx2 && X < s.fx1);
            if (!in)
                continue;
            int64_t yv = s.fy1 + (int64_t{s.fy1} - s.fy2) * (X - s.fx1) / (int64_t{s.fx1} - s.fx2);
            InsertSorted(cr, yv, s.fangle);
        }
        for (size_t j = 0; j + 1 < cr.size(); j += 2) {
            RunCover c = CoverOfRun(cr[j].first, cr[j + 1].first);
            auto add = [&](int64_t row, int32_t share, int32_t angle) {
                if (share > 0 && row >= cl.top && row < cl.bottom && !PaintedWhole(sc, x, static_cast<int32_t>(row)))
                    sc.rim.push_back({x, static_cast<int32_t>(row), share * 16, angle});
            };
            add(c.first, c.firstShare, cr[j].second);
            add(c.last, c.lastShare, cr[j + 1].second);
        }
    }
}

}  // namespace

void CPaintCore::DrawFills(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end,
                           const CRect& clip, CBrush* brush, double alpha, double scale, const uint8_t* tint) {
    if (target == nullptr || segments == nullptr || brush == nullptr || !target->HasPixels())
        return;
    first = std::max(first, 0);
    end = std::min(end, segments->Count());
    const BrushStyle& st = brush->style;
    if (end - first <= 2)
        return;
    if (!st.fillOn && !st.fillEdgeOn && !st.fillLightOn && !st.fillTextureOn && !st.fillGradientOn)
        return;
    CRect cl{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, target->width),
             std::min(clip.bottom, target->height)};
    if (cl.left >= cl.right || cl.top >= cl.bottom)
        return;
    bool rim = brush->NeedsFillRim();
    if (CGradient* gradient = brush->ActiveGradient())
        PrepareGradient(gradient, segments, first, end);
    FillScratch& sc = Scratch();
    sc.rim.clear();
    sc.whole.clear();
    int64_t minTop = INT64_MAX, minLeft = INT64_MAX, maxBottom = INT64_MIN, maxRight = INT64_MIN;
    sc.active.clear();
    for (int32_t i = first; i < end; ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        if ((s.flags & kOutlineDot) != 0)
            continue;
        if (int64_t{s.box[3]} < int64_t{cl.top} * 16 || int64_t{s.box[1]} > int64_t{cl.bottom} * 16)
            continue;
        sc.active.push_back(i);
        minTop = std::min<int64_t>(minTop, s.box[1]);
        minLeft = std::min<int64_t>(minLeft, s.box[0]);
        maxBottom = std::max<int64_t>(maxBottom, s.box[3]);
        maxRight = std::max<int64_t>(maxRight, s.box[2]);
    }
    if (sc.active.empty())
        return;
    CVector spans;
    int32_t startRow = static_cast<int32_t>(std::max<int64_t>(FloorDiv16(minTop), cl.top));
    // Below the lowest segment and right of the rightmost no row or column crosses anything.
    const int32_t endRow = static_cast<int32_t>(std::min<int64_t>(cl.bottom, FloorDiv16(maxBottom) + 1));
    const int32_t endCol = static_cast<int32_t>(std::min<int64_t>(cl.right, FloorDiv16(maxRight) + 1));
    const LineBuckets rows(sc, segments, startRow, endRow, true);
    for (int32_t y = startRow; y < endRow; ++y) {
        const int64_t Y = int64_t{y} * 16;
        RowCrossings(sc, segments, Y, rows.Of(y));
        RowSpansAndRim(sc, cl, y, rim, spans);
        if (spans.count > 0)
            PaintFillSpans(target, segments, first, end, cl, y, spans, brush, alpha, scale, tint);
    }
    if (!rim)
        return;
    int32_t startCol = static_cast<int32_t>(std::max<int64_t>(FloorDiv16(minLeft), cl.left));
    ColumnRim(sc, segments, cl, startCol, endCol);
    // The rim: partial pixels along the boundary.
    double af = alpha * st.fillAlpha;
    int32_t rimAlpha = std::clamp(ToInt32(af * af * st.antialiasFactor * 128 * 1.41421356237), 0, 255);
    FillParams p = MakeParams(*this, st, alpha, scale);
    const FillShader shader(*this, brush, tint, p.edge256, p.shine256, p.shade256);
    // A gradient is placed at the element points of the rim pixels, mapped all at once.
    const bool mapped = shader.gradient != nullptr;
    if (mapped) {
        sc.rimX.clear();
        sc.rimY.clear();
        for (const RimEntry& r : sc.rim) {
            sc.rimX.push_back(r.x);
            sc.rimY.push_back(r.y);
        }
        sc.atX.resize(sc.rim.size());
        sc.atY.resize(sc.rim.size());
        CanvasPixelsToElement(sc.rimX.data(), sc.rimY.data(), static_cast<int32_t>(sc.rim.size()), sc.atX.data(),
                              sc.atY.data());
    }
    for (size_t i = 0; i < sc.rim.size(); ++i) {
        const RimEntry& r = sc.rim[i];
        if (r.x < cl.left || r.x >= cl.right || r.y < cl.top || r.y >= cl.bottom)
            continue;
        int32_t a = AlphaScale(static_cast<uint32_t>(std::clamp(r.coverage, 0, 255)), static_cast<uint32_t>(rimAlpha));
        int32_t dir = Fold1000(r.angle + p.lightAngle + 250);
        uint8_t maskValue = 255;
        const int32_t mask = MaskRun(r.x, r.y, 1, &maskValue) ? maskValue : -1;
        const double at[2] = {mapped ? sc.atX[i] : 0, mapped ? sc.atY[i] : 0};
        shader.Shade(target, target->PixelAddress(r.x, r.y), r.x, r.y, 256, 256, a, dir, mapped ? at : nullptr, mask);
    }
}

void CPaintCore::FillAtPoint(CBitmapData* target, CStructArray* segments, const CRect& clip, int32_t seedX,
                             int32_t seedY, CBrush* brush, double alpha, double scale, const uint8_t* tint) {
    if (target == nullptr || segments == nullptr || brush == nullptr || !target->HasPixels() || segments->Count() < 3)
        return;
    CRect cl{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, target->width),
             std::min(clip.bottom, target->height)};
    if (cl.left >= cl.right || cl.top >= cl.bottom || seedY < cl.top || seedY >= cl.bottom)
        return;
    const int32_t rows = cl.bottom - cl.top, cols = cl.right - cl.left, count = segments->Count();
    // Row crossings (whole pixels, ascending) with their visited marks, and column crossings.
    std::vector<std::vector<int32_t>> rowCross(static_cast<size_t>(rows));
    std::vector<std::vector<uint8_t>> visited(static_cast<size_t>(rows));
    std::vector<std::vector<double>> colCross(static_cast<size_t>(cols));
    for (int32_t i = 0; i < count; ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        if (s.flags & kOutlineDot)
            continue;
        double x1 = s.cx1, y1 = s.cy1, x2 = s.cx2, y2 = s.cy2;
        if (y1 != y2) {
            double lo = std::min(y1, y2), hi = std::max(y1, y2);
            int32_t r0 = static_cast<int32_t>(std::max<double>(std::ceil(lo), cl.top));
            int32_t r1 = static_cast<int32_t>(std::min<double>(std::floor(hi), cl.bottom - 1));
            for (int32_t r = r0; r <= r1; ++r) {
                double y = r;
                if (!((y1 <= y && y < y2) || (y2 < y && y <= y1)))
                    continue;
                double x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
                rowCross[static_cast<size_t>(r - cl.top)].push_back(static_cast<int32_t>(std::clamp(x, -1.0e9, 1.0e9)));
            }
        }
        if (x1 != x2) {
            double lo = std::min(x1, x2), hi = std::max(x1, x2);
            int32_t c0 = static_cast<int32_t>(std::max<double>(std::floor(lo), cl.left));
            int32_t c1 = static_cast<int32_t>(std::min<double>(std::ceil(hi), cl.right - 1));
            for (int32_t c = c0; c <= c1; ++c) {
                double x = c;
                if (!((x1 < x && x <= x2) || (x2 < x && x <= x1)))
                    continue;
                colCross[static_cast<size_t>(c - cl.left)].push_back(y1 + (y2 - y1) * (x - x1) / (x2 - x1));
            }
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        std::sort(rowCross[static_cast<size_t>(r)].begin(), rowCross[static_cast<size_t>(r)].end());
        visited[static_cast<size_t>(r)].assign(rowCross[static_cast<size_t>(r)].size(), 0);
    }
    for (auto& c : colCross)
        std::sort(c.begin(), c.end());
    // Filled spans per row: pairs of crossing indices (left index; the right one follows it).
    std::vector<std::vector<int32_t>> filled(static_cast<size_t>(rows));
    {
        const auto& cr = rowCross[static_cast<size_t>(seedY - cl.top)];
        size_t j = static_cast<size_t>(std::lower_bound(cr.begin(), cr.end(), seedX) - cr.begin());
        if (j == 0 || j >= cr.size())
            return;
        visited[static_cast<size_t>(seedY - cl.top)][j - 1] = 1;
        filled[static_cast<size_t>(seedY - cl.top)].push_back(static_cast<int32_t>(j - 1));
    }
    // A column between two rows is open when no wall crosses it between their heights.
    auto open = [&](int32_t c, int32_t y0) {
        for (double y : colCross[static_cast<size_t>(c - cl.left)])
            if (y >= y0 && y <= y0 + 1)
                return false;
        return true;
    };
    bool added = true;
    for (int32_t pass = 0; added && pass < 100000; ++pass) {
        added = false;
        bool down = pass % 2 == 0;
        for (int32_t step = 0; step < rows; ++step) {
            int32_t r = down ? step : rows - 1 - step;
            int32_t nr = down ? r + 1 : r - 1;
            if (nr < 0 || nr >= rows)
                continue;
            const auto& cr = rowCross[static_cast<size_t>(r)];
            const auto& ncr = rowCross[static_cast<size_t>(nr)];
            int32_t y0 = cl.top + std::min(r, nr);
            for (size_t f = 0; f < filled[static_cast<size_t>(r)].size(); ++f) {
                size_t li = static_cast<size_t>(filled[static_cast<size_t>(r)][f]);
                int32_t a0 = cr[li], a1 = cr[li + 1];
                for (size_t k = 0; k + 1 < ncr.size(); ++k) {
                    if (visited[static_cast<size_t>(nr)][k])
                        continue;
                    int32_t b0 = ncr[k], b1 = ncr[k + 1];
                    int32_t lo = std::max({a0, b0, cl.left - 1}), hi = std::min({a1, b1, cl.right});
                    bool join = false;
                    for (int32_t c = lo + 1; c < hi && !join; ++c)
                        join = open(c, y0);
                    if (!join)
                        continue;
                    visited[static_cast<size_t>(nr)][k] = 1;
                    auto& list = filled[static_cast<size_t>(nr)];
                    list.insert(std::lower_bound(list.begin(), list.end(), static_cast<int32_t>(k)), static_cast<int32_t>(k));
                    added = true;
                }
            }
        }
    }
    if (CGradient* gradient = brush->ActiveGradient()) {
        double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t li : filled[static_cast<size_t>(row)]) {
                for (int32_t e : {rowCross[static_cast<size_t>(row)][static_cast<size_t>(li)],
                                  rowCross[static_cast<size_t>(row)][static_cast<size_t>(li) + 1]}) {
                    double ex, ey;
                    CanvasToElement(e + drawOriginX, row + cl.top + drawOriginY, ex, ey);
                    l = std::min(l, ex), r = std::max(r, ex), t = std::min(t, ey), b = std::max(b, ey);
                }
            }
        if (l <= r)
            gradient->PrepareFill(float(l), float(t), float(r), float(b));
    }
    CVector spans;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t li : filled[static_cast<size_t>(row)]) {
            int32_t x0 = rowCross[static_cast<size_t>(row)][static_cast<size_t>(li)] + 1;
            int32_t x1 = rowCross[static_cast<size_t>(row)][static_cast<size_t>(li) + 1];
            if (x0 <= x1) {
                spans.PushInt(x0);
                spans.PushInt(x1);
            }
        }
        if (spans.count > 0)
            PaintFillSpans(target, segments, 0, count, cl, row + cl.top, spans, brush, alpha, scale, tint);
    }
}
