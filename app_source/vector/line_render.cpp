// Line rendering: every pixel near a segment of the group measures its distance to the segment in
// 1/16 pixel and takes its coverage from the hard and soft widths; joins, caps, the edge colour, the
// light effect, textures, masks and alpha are applied per pixel.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/stroke_tables.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "vector/brush.h"
#include "vector/outline.h"
#include "vector/render_shared.h"

namespace {

// What the walk along one row gathers for a pixel: the strongest coverage and, from the nearest
// segment, its distance ratios and light direction.
struct RowPixel {
    int32_t coverage, near, core, lightDir;
};

// Row lists kept between calls: the segments of each row, the segments sorted by first row, the
// row's pixels and mask, and the distance tables of the current group.
struct LineScratch {
    std::vector<int32_t> byFirstRow;
    std::vector<int32_t> firstRow, lastRow;
    std::vector<int32_t> active;
    std::vector<RowPixel> pixels;
    std::vector<uint8_t> maskRow;
    std::vector<int32_t> coverOf, nearOf, coreOf;
};

LineScratch& Scratch() {
    static LineScratch scratch;
    return scratch;
}

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Narrows [first, last] to the pixels x whose value base + slope * x may lie strictly between lo
// and hi; it may keep a pixel more at either end, never drops one that qualifies.
inline void NarrowLinear(int64_t base, int64_t slope, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
    if (slope == 0) {
        if (!(lo < base && base < hi))
            last = first - 1;
        return;
    }
    if (slope < 0) {
        base = -base, slope = -slope;
        int64_t t = lo;
        lo = -hi, hi = -t;
    }
    first = std::max(first, FloorDiv(lo - base, slope));
    last = std::min(last, FloorDiv(hi - base, slope) + 1);
}

// One group's line in sixteenths of a pixel and 0..256 shares: its widths, alpha, edge, light and
// colours.
struct LineLook {
    int32_t hard16, soft16, total16, reach16;
    int32_t lineAlpha, edge256, shine256, shade256, lightAngle;
    bool light, square, oneSided, oppose, lower, invert, texture;
    int32_t colour[3], edgeColour[3];
};

// The look of the brush's line at this scale and alpha; false when the line is scaled to nothing.
// A button's line is held to 15 pixels across.
bool MakeLineLook(const BrushStyle& st, double alphaFactor, double scale, bool buttonMode, const uint8_t* tint,
                  bool hasTexture, LineLook& look) {
    if (!(scale == scale) || scale < 0)
        scale = 0;
    double hard = st.halfHard * scale, soft = st.soft * scale;
    double total = hard + soft;
    if (buttonMode && total > 15) {
        hard *= 15 / total;
        soft *= 15 / total;
        total = 15;
    }
    double reach = st.lineRounded ? total : total * 1.41421356237;
    auto to16 = [](double v) -> int32_t { return !(v > 0) ? 0 : v > 1.0e6 ? 16000000 : static_cast<int32_t>(v * 16); };
    look.hard16 = to16(hard), look.soft16 = to16(soft), look.total16 = to16(total), look.reach16 = to16(reach);
    if (look.total16 <= 0)
        return false;
    look.lineAlpha = std::clamp(ToInt32(double(st.lineAlpha) * alphaFactor * 255), 0, 255);
    look.edge256 = ToInt32(st.lineEdgeFactor * 256);
    look.shine256 = ToInt32(st.shine * 256), look.shade256 = ToInt32(st.shade * 256);
    look.lightAngle = TurnThousandths(st.lightAngle);
    look.light = st.lineLightOn;
    look.square = !st.lineRounded;
    look.oneSided = look.light && st.oneSided, look.oppose = look.light && st.oppose;
    look.lower = look.light && st.lower;
    look.invert = look.light && st.invert;
    for (int k = 0; k < 3; ++k) {
        look.colour[k] = Tinted(st.lineColor[k], tint, k);
        look.edgeColour[k] = Tinted(st.lineEdgeColor[k], tint, k);
    }
    look.texture = st.lineTextureOn && hasTexture;
    return true;
}

// Lists the segments of [first, end) whose boxes, grown by the reach, meet the clip, with the rows
// each touches, sorted by first row. False when none does.
bool BucketSegmentsByRows(LineScratch& sc, CStructArray* segments, int32_t first, int32_t end, const CRect& cl,
                          int32_t reach16) {
    sc.byFirstRow.clear();
    sc.firstRow.assign(static_cast<size_t>(end - first), 0);
    sc.lastRow.assign(static_cast<size_t>(end - first), 0);
    const int64_t clipTop16 = int64_t{cl.top} * 16, clipBottom16 = int64_t{cl.bottom} * 16;
    const int64_t clipLeft16 = int64_t{cl.left} * 16, clipRight16 = int64_t{cl.right} * 16;
    for (int32_t i = first; i < end; ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        int64_t l = int64_t{s.box[0]} - reach16, t = int64_t{s.box[1]} - reach16;
        int64_t r = int64_t{s.box[2]} + reach16, b = int64_t{s.box[3]} + reach16;
        if (r < clipLeft16 || l > clipRight16 || b < clipTop16 || t > clipBottom16)
            continue;
        int64_t r0 = std::max<int64_t>(t >> 4, cl.top), r1 = std::min<int64_t>((b + 15) >> 4, cl.bottom);
        if (r0 >= r1)
            continue;
        sc.firstRow[static_cast<size_t>(i - first)] = static_cast<int32_t>(r0);
        sc.lastRow[static_cast<size_t>(i - first)] = static_cast<int32_t>(r1);
        sc.byFirstRow.push_back(i);
    }
    if (sc.byFirstRow.empty())
        return false;
    std::stable_sort(sc.byFirstRow.begin(), sc.byFirstRow.end(), [&](int32_t a, int32_t b) {
        return sc.firstRow[static_cast<size_t>(a - first)] < sc.firstRow[static_cast<size_t>(b - first)];
    });
    return true;
}

// Coverage from a distance in sixteenths, and the distance as a share of the whole width and of the
// hard width: read from tables for every distance the walk can meet, or measured each time for a
// line too wide for tables.
struct DistanceShares {
    int32_t hard16, soft16, total16;
    bool tables;
    const int32_t *coverOf, *nearOf, *coreOf;

    int32_t FromDistance(int64_t d) const {
        if (d < hard16)
            return 255;
        if (d < total16 && soft16 >= 1)
            return static_cast<int32_t>((total16 - d) * 255 / soft16);
        return -1;
    }
    bool InTable(int64_t d) const { return tables && d >= 0 && d <= total16; }
    int32_t Coverage(int64_t d) const { return InTable(d) ? coverOf[d] : FromDistance(d); }
    int32_t NearShare(int64_t d) const { return InTable(d) ? nearOf[d] : static_cast<int32_t>(d * 256 / total16); }
    int32_t CoreShare(int64_t d) const { return InTable(d) ? coreOf[d] : static_cast<int32_t>(d * 256 / hard16); }
};

DistanceShares MakeDistanceShares(LineScratch& sc, const LineLook& look) {
    constexpr int32_t kTableLimit = 4096;
    const int32_t hard16 = look.hard16, total16 = look.total16;
    DistanceShares shares{hard16, look.soft16, total16, total16 <= kTableLimit, nullptr, nullptr, nullptr};
    if (shares.tables) {
        const size_t n = static_cast<size_t>(total16) + 1;
        sc.coverOf.resize(n), sc.nearOf.resize(n), sc.coreOf.resize(n);
        for (int32_t d = 0; d <= total16; ++d) {
            sc.coverOf[static_cast<size_t>(d)] = shares.FromDistance(d);
            sc.nearOf[static_cast<size_t>(d)] = d * 256 / total16;
            sc.coreOf[static_cast<size_t>(d)] = hard16 > 0 ? static_cast<int32_t>(int64_t{d} * 256 / hard16) : 0;
        }
        shares.coverOf = sc.coverOf.data(), shares.nearOf = sc.nearOf.data(), shares.coreOf = sc.coreOf.data();
    }
    return shares;
}

// The x span on row Y of every active segment, in sixteenths, kept in the segment; returns the
// smallest start and the largest stop through minStart and maxStop.
void MeasureRowSpans(const LineScratch& sc, CStructArray* segments, int64_t Y, int32_t reach16, int64_t& minStart,
                     int64_t& maxStop) {
    minStart = INT64_MAX, maxStop = INT64_MIN;
    for (int32_t i : sc.active) {
        OutlineSegment& s = SegmentAt(segments, i);
        int64_t start, stop;
        if (s.flags == kOutlinePath && s.steep && s.fy2 != s.fy1) {
            int64_t dy = int64_t{s.fy2} - s.fy1;
            int64_t xc = s.fx1 + (Y - s.fy1) * (int64_t{s.fx2} - s.fx1) / dy;
            int64_t half = int64_t{reach16} * s.flength / Abs64(dy);
            start = xc - half, stop = xc + half;
        } else {
            start = int64_t{s.box[0]} - reach16, stop = int64_t{s.box[2]} + reach16;
        }
        start = std::clamp<int64_t>(start, INT32_MIN / 2, INT32_MAX / 2);
        stop = std::clamp<int64_t>(stop, INT32_MIN / 2, INT32_MAX / 2);
        s.spanStart = static_cast<int32_t>(start);
        s.spanEnd = static_cast<int32_t>(stop);
        minStart = std::min(minStart, start);
        maxStop = std::max(maxStop, stop);
    }
}

// A pixel at (X, Y) that segment s covers by a at distance dist, along its length: the pixel keeps
// the strongest coverage, and from the nearest segment the distance shares and light direction.
inline void TakePixel(RowPixel& px, const OutlineSegment& s, const LineLook& look, const DistanceShares& shares,
                      int64_t X, int64_t Y, int32_t a, int64_t dist, int64_t along) {
    px.coverage = std::max(px.coverage, a);
    int32_t r = shares.NearShare(dist);
    if (r >= px.near)
        return;
    px.near = r;
    if (dist < look.hard16 && look.hard16 > 0)
        px.core = shares.CoreShare(dist);
    if (look.light) {
        const int64_t ax = s.fx1, ay = s.fy1, bx = s.fx2, by = s.fy2;
        int64_t cx = ax, cy = ay;
        if ((s.flags & kOutlineDot) == 0 && s.flength != 0) {
            cx = ax + (bx - ax) * along / s.flength;
            cy = ay + (by - ay) * along / s.flength;
        }
        if (X != cx || Y != cy)
            px.lightDir = Fold1000(StrokeAngle(static_cast<int32_t>(X - cx), static_cast<int32_t>(Y - cy)) +
                                   look.lightAngle);
    }
}

// The pixels xa..xb of row Y around a dot: round, or square for square ends. row[0] is pixel xStart.
void MeasureDotOnRow(RowPixel* row, int64_t xStart, int64_t xa, int64_t xb, int64_t Y, const OutlineSegment& s,
                     const LineLook& look, const DistanceShares& shares) {
    const int64_t ax = s.fx1, ay = s.fy1;
    for (int64_t x = xa; x <= xb; ++x) {
        const int64_t X = x * 16;
        int64_t dx = X - ax, dy = Y - ay;
        int64_t dist =
            look.square ? std::max(Abs64(dx), Abs64(dy))
                        : StrokeLength(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN / 2, INT32_MAX / 2)),
                                       static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN / 2, INT32_MAX / 2)));
        int32_t a = shares.Coverage(dist);
        if (a >= 0)
            TakePixel(row[x - xStart], s, look, shares, X, Y, a, dist, 0);
    }
}

// The pixels xa..xb of row Y near a path segment: beside it the distance across, past its ends a
// round end, a square cap, or up to the mitre of the joined segment. row[0] is pixel xStart.
void MeasurePathOnRow(RowPixel* row, int64_t xStart, int64_t xa, int64_t xb, int64_t Y, const OutlineSegment& s,
                      CStructArray* segments, const LineLook& look, const DistanceShares& shares) {
    const int64_t fl = s.flength;
    if (fl <= 0)
        return;
    const int64_t ax = s.fx1, ay = s.fy1, bx = s.fx2, by = s.fy2;
    const int32_t hard16 = look.hard16, soft16 = look.soft16, total16 = look.total16;
    const bool light = look.light, square = look.square, oneSided = look.oneSided, lower = look.lower;
    const int64_t total16Plus = int64_t{total16} + 1;
    // Along and across the segment, scaled by its length: a pixel counts while along lies within the
    // length and across within the width, the same as the quotients' own limits. Both are linear in x,
    // which narrows the span to the band around the segment first.
    const int64_t dxs = bx - ax, dys = by - ay;
    const int64_t alongLow = -total16Plus * fl, alongHigh = (fl + total16Plus) * fl;
    const int64_t acrossLimit = total16Plus * fl;
    const int64_t alongBase = (Y - ay) * dys - ax * dxs, acrossBase = (ay - Y) * dxs - ax * dys;
    NarrowLinear(alongBase, 16 * dxs, alongLow, alongHigh, xa, xb);
    NarrowLinear(acrossBase, 16 * dys, -acrossLimit, acrossLimit, xa, xb);
    const double reciprocal = 1.0 / static_cast<double>(fl);
    for (int64_t x = xa; x <= xb; ++x) {
        const int64_t X = x * 16;
        const int64_t alongScaled = alongBase + X * dxs, acrossScaled = acrossBase + X * dys;
        if (alongScaled <= alongLow || alongScaled >= alongHigh || acrossScaled <= -acrossLimit ||
            acrossScaled >= acrossLimit)
            continue;
        int64_t along = Quotient(alongScaled, fl, reciprocal);
        int64_t perp = Quotient(acrossScaled, fl, reciprocal);
        if (lower)
            perp = -perp;
        if (oneSided && perp < 0)
            continue;
        const int64_t ap = Abs64(perp);
        auto mitre = [&](int32_t link, int64_t px, int64_t py) -> bool {
            const OutlineSegment& o = SegmentAt(segments, s.index + link);
            int32_t a1 = s.fangle, a2 = o.fangle;
            if (a1 > a2 + 500)
                a2 += 1000;
            else if (a2 > a1 + 500)
                a1 += 1000;
            int32_t sn = 0, cs = 0;
            SinCos256((a1 + a2) / 2, sn, cs);
            return ((X - px) * sn + (Y - py) * cs) / 256 < 0;
        };
        auto capCoverage = [&](int64_t beyond) -> int32_t {
            if (ap < hard16 && beyond < hard16)
                return 255;
            if (ap < total16 && beyond < total16) {
                int64_t c = 255;
                if (ap > hard16 && soft16 > 0)
                    c = std::min<int64_t>(c, (total16 - ap) * 255 / soft16);
                if (beyond > hard16 && soft16 > 0)
                    c = std::min<int64_t>(c, (total16 - beyond) * 255 / soft16);
                return static_cast<int32_t>(std::min<int64_t>(c, 255));
            }
            return -1;
        };
        int32_t a = -1;
        int64_t dist = 0;
        // A square end: beyond a join nothing, before it the line's own cover, with no join a square
        // cap reaching `beyond` past the end point. The mitre line through the join point splits the
        // two segments' shares: the pixels behind it along the mean direction belong to the segment
        // that ends there, the pixels ahead of it to the one that starts there.
        auto squareEnd = [&](int32_t link, int64_t px, int64_t py, int64_t beyond, bool atStart) {
            if (link != 0 && s.index + link >= 0 && s.index + link < segments->Count()) {
                if (mitre(link, px, py) != atStart) {
                    a = shares.Coverage(ap);
                    dist = ap;
                } else {
                    a = 0;
                    dist = total16;
                }
            } else {
                a = capCoverage(beyond);
                dist = light ? ap : std::max(ap, beyond);
            }
        };
        if (along < 0 && square && (s.flags & kOutlineStartPiece)) {
            squareEnd(s.prevLink, ax, ay, -along, true);
        } else if (along > fl && square && (s.flags & kOutlineEndPiece)) {
            squareEnd(s.nextLink, bx, by, along - fl, false);
        } else if (along < 0) {
            dist = StrokeLength(static_cast<int32_t>(X - ax), static_cast<int32_t>(Y - ay));
            a = shares.Coverage(dist);
            along = 0;
        } else if (along > fl) {
            dist = StrokeLength(static_cast<int32_t>(X - bx), static_cast<int32_t>(Y - by));
            a = shares.Coverage(dist);
            along = fl;
        } else {
            a = shares.Coverage(ap);
            dist = ap;
        }
        if (a >= 0)
            TakePixel(row[x - xStart], s, look, shares, X, Y, a, dist, along);
    }
}

// One pixel of the line into the canvas: written out for 32-bit pixels, else the canvas's own plot.
inline void PlotLinePixel(CBitmapData* target, bool bgra, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                          int32_t a) {
    if (bgra) {
        PlotBgraPixel(target->PixelAddress(x, y), static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                  static_cast<uint32_t>(b), static_cast<uint32_t>(a));
        return;
    }
    target->SetColor(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
    target->PixelAt(x, y);
    target->PlotPixel();
}

// Colours and plots the measured pixels xStart..xEnd of row y: the line's colour or texture, the edge
// colour towards the outside, and the light's shine and shade; without the line itself only the edge
// and the light are drawn.
void ShadeLineRow(CPaintCore& core, CBitmapData* target, const BrushStyle& st, const LineLook& look,
                  const LineScratch& sc, int32_t xStart, int32_t xEnd, int32_t y, bool hasMask, const uint8_t* tint) {
    const bool bgra = target->format == kPixelBgra;
    const bool light = look.light, oppose = look.oppose, invert = look.invert, texture = look.texture;
    const int32_t lineAlpha = look.lineAlpha, edge256 = look.edge256;
    const int32_t shine256 = look.shine256, shade256 = look.shade256;
    const int32_t colour[3] = {look.colour[0], look.colour[1], look.colour[2]};
    const int32_t edgeColour[3] = {look.edgeColour[0], look.edgeColour[1], look.edgeColour[2]};
    for (int32_t x = xStart; x <= xEnd; ++x) {
        const RowPixel& px = sc.pixels[static_cast<size_t>(x - xStart)];
        if (px.coverage <= 0)
            continue;
        int32_t near = px.near, core256 = px.core;
        int32_t a = std::min(255, lineAlpha * px.coverage / 255);
        if (hasMask)
            a = AlphaScale(static_cast<uint32_t>(a), sc.maskRow[static_cast<size_t>(x - xStart)]);
        if (oppose) {
            near = 256 - near;
            core256 = 256 - core256;
        }
        int32_t n = 0, w = 0;
        bool edge = st.lineEdgeOn && near > edge256 && edge256 < 256;
        if (edge) {
            n = ((near - edge256) * 256) / (256 - edge256);
            w = std::min(255, n * n / 256);
        }
        int32_t k = 0, sdir = 0, m = 0;
        if (light) {
            k = core256 * 358 / 256;
            if (k > 256)
                k = 512 - k;
            int32_t ad = std::abs(px.lightDir) * 256 / 250;
            sdir = invert ? 256 - ad : ad - 256;
            m = std::abs(sdir) * k / 256;
        }
        if (st.lineOn) {
            int32_t c[3] = {colour[0], colour[1], colour[2]};
            if (texture) {
                uint8_t texel[4];
                if (!core.TextureAt(st.lineTexture, x, y, texel))
                    continue;
                c[0] = Tinted(texel[0], tint, 0), c[1] = Tinted(texel[1], tint, 1), c[2] = Tinted(texel[2], tint, 2);
                a = AlphaScale(static_cast<uint32_t>(a), AlphaScale(static_cast<uint32_t>(st.lineTextureAlpha), texel[3]));
            }
            if (edge)
                for (int q = 0; q < 3; ++q)
                    c[q] = AlphaBlend(static_cast<uint32_t>(c[q]), static_cast<uint32_t>(edgeColour[q]), static_cast<uint32_t>(w));
            if (light) {
                if (sdir > 0) {
                    uint32_t amt = static_cast<uint32_t>(std::min(255, m * shine256 / 256));
                    for (int q = 0; q < 3; ++q)
                        c[q] = AlphaBlend(static_cast<uint32_t>(c[q]), 255, amt);
                } else {
                    uint32_t amt = static_cast<uint32_t>(std::min(255, m * shade256 / 256));
                    for (int q = 0; q < 3; ++q)
                        c[q] = AlphaBlend(static_cast<uint32_t>(c[q]), 0, amt);
                }
            }
            PlotLinePixel(target, bgra, x, y, c[0], c[1], c[2], a);
        } else {
            if (edge)
                PlotLinePixel(target, bgra, x, y, edgeColour[0], edgeColour[1], edgeColour[2], std::min(255, n * n / 256 * a / 255));
            if (light) {
                int32_t amount = std::min(255, m * (sdir > 0 ? shine256 : shade256) / 256 * a / 255);
                int32_t v = sdir > 0 ? 255 : 0;
                PlotLinePixel(target, bgra, x, y, v, v, v, amount);
            }
        }
    }
}

}  // namespace

void CPaintCore::DrawLines(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end,
                           const CRect& clip, CBrush* brush, double alphaFactor, double scale,
                           const uint8_t* tint) {
    if (target == nullptr || segments == nullptr || brush == nullptr || !target->HasPixels())
        return;
    const BrushStyle& st = brush->style;
    if (!st.lineOn && !st.lineEdgeOn && !st.lineLightOn && !st.lineTextureOn)
        return;
    if (target->format == kPixelMask)
        return;
    first = std::max(first, 0);
    end = std::min(end, segments->Count());
    CRect cl{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, target->width),
             std::min(clip.bottom, target->height)};
    if (first >= end || cl.left >= cl.right || cl.top >= cl.bottom)
        return;
    LineLook look;
    // A group scaled to nothing draws nothing.
    if (!MakeLineLook(st, alphaFactor, scale, buttonMode != 0, tint,
                      st.lineTextureOn && HasTexture(st.lineTexture), look))
        return;

    LineScratch& sc = Scratch();
    if (!BucketSegmentsByRows(sc, segments, first, end, cl, look.reach16))
        return;
    const DistanceShares shares = MakeDistanceShares(sc, look);
    const bool bgra = target->format == kPixelBgra;

    size_t next = 0;
    sc.active.clear();
    int32_t y0 = sc.firstRow[static_cast<size_t>(sc.byFirstRow[0] - first)];
    for (int32_t y = y0; y < cl.bottom; ++y) {
        while (next < sc.byFirstRow.size() && sc.firstRow[static_cast<size_t>(sc.byFirstRow[next] - first)] <= y)
            sc.active.push_back(sc.byFirstRow[next++]);
        sc.active.erase(std::remove_if(sc.active.begin(), sc.active.end(),
                                       [&](int32_t i) { return sc.lastRow[static_cast<size_t>(i - first)] <= y; }),
                        sc.active.end());
        if (sc.active.empty()) {
            if (next >= sc.byFirstRow.size())
                break;
            continue;
        }
        const int64_t Y = int64_t{y} * 16;
        int64_t minStart = 0, maxStop = 0;
        MeasureRowSpans(sc, segments, Y, look.reach16, minStart, maxStop);
        const int32_t xStart = static_cast<int32_t>(std::max<int64_t>(minStart >> 4, cl.left));
        if (xStart >= cl.right)
            continue;
        sc.maskRow.resize(static_cast<size_t>(cl.right - xStart));
        const bool hasMask = MaskRun(xStart, y, cl.right - xStart, sc.maskRow.data());
        const int32_t xEnd = static_cast<int32_t>(std::min<int64_t>(maxStop >> 4, cl.right - 1));
        if (xEnd < xStart)
            continue;
        sc.pixels.assign(static_cast<size_t>(xEnd - xStart + 1), RowPixel{0, 256, 256, 0});
        // The row's canvas pixels are fetched while the segments are measured.
        if (bgra)
            for (int32_t x = xStart; x <= xEnd; x += 16)
                __builtin_prefetch(target->PixelAddress(x, y), 1);

        // Each segment measures the pixels of its span; the row's segments are taken from the last
        // to the first, and among equally near ones the first taken gives the pixel its shading.
        RowPixel* row = sc.pixels.data();
        for (size_t ri = sc.active.size(); ri-- > 0;) {
            const OutlineSegment& s = SegmentAt(segments, sc.active[ri]);
            int64_t xa = std::max<int64_t>((int64_t{s.spanStart} + 15) >> 4, xStart);
            int64_t xb = std::min<int64_t>(int64_t{s.spanEnd} >> 4, xEnd);
            if ((s.flags & kOutlineDot) != 0)
                MeasureDotOnRow(row, xStart, xa, xb, Y, s, look, shares);
            else
                MeasurePathOnRow(row, xStart, xa, xb, Y, s, segments, look, shares);
        }
        ShadeLineRow(*this, target, st, look, sc, xStart, xEnd, y, hasMask, tint);
    }
}
