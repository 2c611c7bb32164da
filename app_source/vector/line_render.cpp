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

// Row lists kept between calls: the segments of each row, and the segments sorted by first row.
struct LineScratch {
    std::vector<int32_t> byFirstRow;
    std::vector<int32_t> firstRow, lastRow;
    std::vector<int32_t> active;
    std::vector<int32_t> row;
};

LineScratch& Scratch() {
    static LineScratch scratch;
    return scratch;
}

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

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
    const int32_t hard16 = to16(hard), soft16 = to16(soft), total16 = to16(total), reach16 = to16(reach);
    // A group scaled to nothing draws nothing.
    if (total16 <= 0)
        return;
    const int32_t lineAlpha = std::clamp(ToInt32(double(st.lineAlpha) * alphaFactor * 255), 0, 255);
    const int32_t edge256 = ToInt32(st.lineEdgeFactor * 256);
    const int32_t shine256 = ToInt32(st.shine * 256), shade256 = ToInt32(st.shade * 256);
    const int32_t lightAngle = TurnThousandths(st.lightAngle);
    const bool light = st.lineLightOn;
    const bool square = !st.lineRounded;
    const bool oneSided = light && st.oneSided, oppose = light && st.oppose, lower = light && st.lower;
    const bool invert = light && st.invert;
    int32_t colour[3], edgeColour[3];
    for (int k = 0; k < 3; ++k) {
        colour[k] = Tinted(st.lineColor[k], tint, k);
        edgeColour[k] = Tinted(st.lineEdgeColor[k], tint, k);
    }
    const bool texture = st.lineTextureOn && HasTexture(st.lineTexture);

    // Bucketing by rows.
    LineScratch& sc = Scratch();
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
        return;
    std::stable_sort(sc.byFirstRow.begin(), sc.byFirstRow.end(), [&](int32_t a, int32_t b) {
        return sc.firstRow[static_cast<size_t>(a - first)] < sc.firstRow[static_cast<size_t>(b - first)];
    });
    size_t next = 0;
    sc.active.clear();
    int32_t y0 = sc.firstRow[static_cast<size_t>(sc.byFirstRow[0] - first)];
    std::vector<uint8_t> maskRow;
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
        sc.row.assign(sc.active.begin(), sc.active.end());
        int64_t minStart = INT64_MAX;
        for (int32_t i : sc.row) {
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
        }
        int32_t xStart = static_cast<int32_t>(std::max<int64_t>(minStart >> 4, cl.left));
        bool hasMask = false;
        if (xStart < cl.right) {
            maskRow.resize(static_cast<size_t>(cl.right - xStart));
            hasMask = MaskRun(xStart, y, cl.right - xStart, maskRow.data());
        }
        for (int32_t x = xStart; x < cl.right && !sc.row.empty(); ++x) {
            const int64_t X = int64_t{x} * 16;
            int32_t coverage = 0, near = 256, core = 256, lightDir = 0;
            for (int32_t ri = static_cast<int32_t>(sc.row.size()) - 1; ri >= 0; --ri) {
                const OutlineSegment& s = SegmentAt(segments, sc.row[static_cast<size_t>(ri)]);
                if (s.spanStart > X)
                    continue;
                if (s.spanEnd < X) {
                    sc.row.erase(sc.row.begin() + ri);
                    continue;
                }
                const int64_t ax = s.fx1, ay = s.fy1, bx = s.fx2, by = s.fy2;
                int32_t a = -1;
                int64_t dist = 0;
                int64_t along = 0;
                bool dot = (s.flags & kOutlineDot) != 0;
                auto fromDistance = [&](int64_t d) -> int32_t {
                    if (d < hard16)
                        return 255;
                    if (d < total16 && soft16 >= 1)
                        return static_cast<int32_t>((total16 - d) * 255 / soft16);
                    return -1;
                };
                if (dot) {
                    int64_t dx = X - ax, dy = Y - ay;
                    dist = square ? std::max(Abs64(dx), Abs64(dy))
                                  : StrokeLength(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN / 2, INT32_MAX / 2)),
                                                 static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN / 2, INT32_MAX / 2)));
                    a = fromDistance(dist);
                    if (a < 0)
                        continue;
                } else {
                    const int64_t fl = s.flength;
                    if (fl == 0)
                        continue;
                    along = ((X - ax) * (bx - ax) + (Y - ay) * (by - ay)) / fl;
                    int64_t perp = ((ay - Y) * (bx - ax) + (ax - X) * (ay - by)) / fl;
                    if (along < -total16 || along > fl + total16 || Abs64(perp) > total16)
                        continue;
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
                    int32_t index = s.index;
                    bool linkOk = true;
                    (void)index;
                    if (along < 0 && square && (s.flags & kOutlineStartPiece)) {
                        if (s.prevLink != 0 && (linkOk = s.index + s.prevLink >= 0 && s.index + s.prevLink < segments->Count())) {
                            // A start beyond the join gives nothing here.
                            if (mitre(s.prevLink, ax, ay)) {
                                a = fromDistance(ap);
                                dist = ap;
                            } else {
                                a = 0;
                                dist = total16;
                            }
                        } else {
                            a = capCoverage(-along);
                            dist = light ? ap : std::max(ap, -along);
                        }
                        if (a < 0)
                            continue;
                    } else if (along > fl && square && (s.flags & kOutlineEndPiece)) {
                        if (s.nextLink != 0 && s.index + s.nextLink >= 0 && s.index + s.nextLink < segments->Count()) {
                            if (mitre(s.nextLink, bx, by)) {
                                a = fromDistance(ap);
                                dist = ap;
                            } else {
                                a = 0;
                                dist = total16;
                            }
                        } else {
                            a = capCoverage(along - fl);
                            dist = light ? ap : std::max(ap, along - fl);
                        }
                        if (a < 0)
                            continue;
                    } else if (along < 0) {
                        dist = StrokeLength(static_cast<int32_t>(X - ax), static_cast<int32_t>(Y - ay));
                        a = fromDistance(dist);
                        if (a < 0)
                            continue;
                        along = 0;
                    } else if (along > fl) {
                        dist = StrokeLength(static_cast<int32_t>(X - bx), static_cast<int32_t>(Y - by));
                        a = fromDistance(dist);
                        if (a < 0)
                            continue;
                        along = fl;
                    } else {
                        a = fromDistance(ap);
                        if (a < 0)
                            continue;
                        dist = ap;
                    }
                    (void)linkOk;
                }
                coverage = std::max(coverage, a);
                int32_t r = static_cast<int32_t>(dist * 256 / total16);
                if (r < near) {
                    near = r;
                    if (dist < hard16 && hard16 > 0)
                        core = static_cast<int32_t>(dist * 256 / hard16);
                    if (light) {
                        int64_t cx = ax, cy = ay;
                        if (!dot && s.flength != 0) {
                            cx = ax + (bx - ax) * along / s.flength;
                            cy = ay + (by - ay) * along / s.flength;
                        }
                        if (X != cx || Y != cy)
                            lightDir = Fold1000(StrokeAngle(static_cast<int32_t>(X - cx), static_cast<int32_t>(Y - cy)) +
                                                lightAngle);
                    }
                }
            }
            if (sc.row.empty() && coverage == 0)
                break;
            if (coverage <= 0)
                continue;
            int32_t a = std::min(255, lineAlpha * coverage / 255);
            if (hasMask)
                a = AlphaScale(static_cast<uint32_t>(a), maskRow[static_cast<size_t>(x - xStart)]);
            if (oppose) {
                near = 256 - near;
                core = 256 - core;
            }
            int32_t n = 0, w = 0;
            bool edge = st.lineEdgeOn && near > edge256 && edge256 < 256;
            if (edge) {
                n = ((near - edge256) * 256) / (256 - edge256);
                w = std::min(255, n * n / 256);
            }
            int32_t k = 0, sdir = 0, m = 0;
            if (light) {
                k = core * 358 / 256;
                if (k > 256)
                    k = 512 - k;
                int32_t ad = std::abs(lightDir) * 256 / 250;
                sdir = invert ? 256 - ad : ad - 256;
                m = std::abs(sdir) * k / 256;
            }
            if (st.lineOn) {
                int32_t c[3] = {colour[0], colour[1], colour[2]};
                if (texture) {
                    uint8_t texel[4];
                    if (!TextureAt(st.lineTexture, x, y, texel))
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
                target->SetColor(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(a));
                target->PixelAt(x, y);
                target->PlotPixel();
            } else {
                if (edge) {
                    target->SetColor(uint8_t(edgeColour[0]), uint8_t(edgeColour[1]), uint8_t(edgeColour[2]),
                                     uint8_t(std::min(255, n * n / 256 * a / 255)));
                    target->PixelAt(x, y);
                    target->PlotPixel();
                }
                if (light) {
                    int32_t amount = std::min(255, m * (sdir > 0 ? shine256 : shade256) / 256 * a / 255);
                    uint8_t v = sdir > 0 ? 255 : 0;
                    target->SetColor(v, v, v, uint8_t(amount));
                    target->PixelAt(x, y);
                    target->PlotPixel();
                }
            }
        }
    }
}
