#include "raster/antialiased_edges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/stroke_tables.h"
#include "raster/bitmap_data.h"
#include "raster/canvas_copy.h"
#include "raster/pixel_math.h"

namespace {

constexpr int32_t kInnerRadius = 5;
constexpr int32_t kFalloff = 10;
constexpr int32_t kThinFalloff = 4;
// End points are held within this many sixteenths, so that differences and their products stay well
// inside 64 bits and lengths inside 32.
constexpr double kCoordinateLimit = double(1 << 28);

int32_t ToSixteenths(double v) {
    double s = std::floor(v * 16 + 0.5);
    s = std::clamp(s, -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int32_t>(s);
}

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The row buckets: one list per row of the clip, kept for the whole run and reused (they only grow in
// number). Like the other working rows they are shared scratch and not re-entrant.
std::vector<std::vector<int32_t>>& RowBuckets() {
    static std::vector<std::vector<int32_t>> buckets;
    return buckets;
}

// One bit per run of 16 pixels of the clip's row; all zero between rows.
std::vector<uint64_t>& TouchedBlocks() {
    static std::vector<uint64_t> blocks;
    return blocks;
}

// The coverage of the row being drawn, one byte per pixel of the clip; all zero between rows.
std::vector<uint8_t>& CoverageRow() {
    static std::vector<uint8_t> row;
    return row;
}

}  // namespace

bool AddAntialiasedEdge(CAntialiasedEdgeArray& edges, double x0, double y0, double x1, double y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    CAntialiasedEdge e{};
    e.x0 = ToSixteenths(x0);
    e.y0 = ToSixteenths(y0);
    e.x1 = ToSixteenths(x1);
    e.y1 = ToSixteenths(y1);
    int32_t dx = e.x1 - e.x0, dy = e.y1 - e.y0;
    if (dx > -8 && dx < 8 && dy > -8 && dy < 8)
        return false;
    e.length = StrokeLength(dx, dy);
    if (e.length == 0)
        return false;
    e.bounds[0] = std::min(e.x0, e.x1) - 1;
    e.bounds[1] = std::min(e.y0, e.y1) - 1;
    e.bounds[2] = std::max(e.x0, e.x1) + 1;
    e.bounds[3] = std::max(e.y0, e.y1) + 1;
    e.sloped = e.y1 != e.y0;
    edges.push_back(e);
    return true;
}

namespace {

// Files each edge under the rows (of the clip) that its box, grown by reach, touches. Returns the
// first row any edge touches, or the clip's bottom when none does.
int32_t BucketEdgesByRows(const CAntialiasedEdgeArray& edges, const CRect& area, int64_t reach,
                          std::vector<std::vector<int32_t>>& buckets) {
    const int32_t rows = area.Height();
    if (buckets.size() < static_cast<size_t>(rows))
        buckets.resize(static_cast<size_t>(rows));
    for (int32_t j = 0; j < rows; ++j)
        buckets[static_cast<size_t>(j)].clear();
    const int64_t clipLeft = int64_t{area.left} * 16, clipRight = int64_t{area.right} * 16;
    const int64_t clipTop = int64_t{area.top} * 16, clipBottom = int64_t{area.bottom} * 16;
    int32_t firstRow = area.bottom;
    for (size_t i = 0; i < edges.size(); ++i) {
        const CAntialiasedEdge& e = edges[i];
        int64_t left = e.bounds[0] - reach, top = e.bounds[1] - reach;
        int64_t right = e.bounds[2] + reach, bottom = e.bounds[3] + reach;
        if (right < clipLeft || left >= clipRight || bottom < clipTop || top >= clipBottom)
            continue;
        int64_t from = std::max<int64_t>(top >> 4, area.top);
        int64_t to = std::min<int64_t>((bottom + 15) >> 4, area.bottom);
        for (int64_t j = from; j < to; ++j)
            buckets[static_cast<size_t>(j - area.top)].push_back(static_cast<int32_t>(i));
        if (from < to && from < firstRow)
            firstRow = static_cast<int32_t>(from);
    }
    return firstRow;
}

// Raises the coverage (cover, indexed by canvas x) of the pixels of row Y (in sixteenths) that the
// edge reaches to what the edge gives them, and marks their runs of 16 pixels in touched. band holds
// the coverage at each distance up to the outer radius.
void CoverEdgeOnRow(CAntialiasedEdge& e, const CRect& area, int64_t Y, int64_t outer, const uint8_t* band,
                    uint8_t* cover, uint64_t* touched) {
    // The x range on this row: for a sloped edge the range within one pixel of its line, for a
    // horizontal one its extent grown by the outer radius.
    if (e.sloped) {
        int64_t dy = int64_t{e.y0} - e.y1;
        int64_t E = (int64_t{e.y0} - Y) * (int64_t{e.x1} - e.x0) / 16;
        int64_t a = e.x0 + 16 * (E - e.length) / dy;
        int64_t b = e.x0 + 16 * (E + e.length) / dy;
        e.rowMin = ClampToInt32(std::min(a, b));
        e.rowMax = ClampToInt32(std::max(a, b));
    } else {
        e.rowMin = ClampToInt32(int64_t{e.bounds[0]} - outer);
        e.rowMax = ClampToInt32(int64_t{e.bounds[2]} + outer);
    }
    // Pixels beyond the end points' box by more than the outer radius are never covered.
    int64_t from = std::max<int64_t>(e.rowMin, int64_t{e.bounds[0]} - outer - 16);
    int64_t to = std::min<int64_t>(e.rowMax, int64_t{e.bounds[2]} + outer + 16);
    // The pixels whose X = 16 x lies in [from, to], within the clip.
    int64_t first = from >= 0 ? (from + 15) / 16 : -((-from) / 16);
    int64_t last = to >= 0 ? to / 16 : -((-to + 15) / 16);
    first = std::max<int64_t>(first, area.left);
    last = std::min<int64_t>(last, int64_t{area.right} - 1);
    if (first > last)
        return;
    const int64_t ex = int64_t{e.x1} - e.x0, ey = int64_t{e.y1} - e.y0;
    const int64_t length = e.length;
    const int64_t pastEnd = (length + 1) * length;
    const int64_t innerLimit = kInnerRadius * length;
    const int64_t outerLimit = (outer + 1) * length;
    const int64_t py = Y - e.y0;
    bool any = false;
    for (int64_t x = first; x <= last; ++x) {
        const int64_t X = x * 16;
        const int64_t px = X - e.x0;
        // The position along the edge, (px ex + py ey) / length truncated, decides between the
        // end caps and the perpendicular distance; the divisions become comparisons.
        const int64_t along = px * ex + py * ey;
        int64_t c;
        if (along <= -length || along >= pastEnd) {
            int64_t u = along < 0 ? px : X - e.x1;
            int64_t v = along < 0 ? py : Y - e.y1;
            u = u < 0 ? -u : u;
            v = v < 0 ? -v : v;
            // The length is at least the larger component.
            if (u >= outer || v >= outer)
                continue;
            int64_t d = strokeLengthTable[u][v];
            if (d >= outer)
                continue;
            c = band[d];
        } else {
            int64_t across = px * ey - py * ex;
            across = across < 0 ? -across : across;
            if (across < innerLimit)
                c = 255;
            else if (across >= outerLimit)
                continue;
            else if (length < (int64_t{1} << 27))  // the quotient fits 32-bit division
                c = band[static_cast<uint32_t>(across) / static_cast<uint32_t>(length)];
            else
                c = band[across / length];
        }
        uint8_t& slot = cover[x];
        if (c > slot)
            slot = static_cast<uint8_t>(c);
        any = true;
    }
    if (any)
        for (int64_t block = (first - area.left) >> 4; block <= (last - area.left) >> 4; ++block)
            touched[static_cast<size_t>(block >> 6)] |= uint64_t{1} << (block & 63);
}

// The colour, the mask and the colour's alpha as last set on the canvas, for plotting a row.
struct EdgePaint {
    uint8_t red, green, blue, alpha;
    const CMaskRunSource* mask;
    bool direct;          // 32-bit pixels without a mask: plotted here, not through the canvas
    uint32_t opaqueWord;  // the colour as one 32-bit pixel at full alpha
    int32_t plotted;      // the alpha of the canvas's current colour
};

// Plots the covered pixels of row j in the runs that touched marks, clearing the coverage and the
// marks behind it.
void PlotCoveredRow(CBitmapData* target, const CRect& area, int32_t j, uint8_t* cover, uint64_t* touched,
                    size_t blockWords, EdgePaint& paint) {
    const uint8_t red = paint.red, green = paint.green, blue = paint.blue, alpha = paint.alpha;
    const CMaskRunSource* mask = paint.mask;
    const bool direct = paint.direct;
    const uint32_t opaqueWord = paint.opaqueWord;
    int32_t plotted = paint.plotted;
    for (size_t w = 0; w < blockWords; ++w) {
        for (uint64_t bits = touched[w]; bits != 0; bits &= bits - 1) {
            int32_t block = static_cast<int32_t>(w * 64) + std::countr_zero(bits);
            int32_t x0 = area.left + block * 16;
            int32_t x1 = std::min(x0 + 16, area.right);
            if (direct) {
                // 32-bit pixels without a mask: the pixel plot written out, with the colour as one
                // word for full coverage.
                uint8_t* p = target->PixelAddress(x0, j);
                for (int32_t x = x0; x < x1; ++x, p += 4) {
                    uint32_t c = cover[x];
                    if (c == 0)
                        continue;
                    cover[x] = 0;
                    uint32_t a = AlphaScale(c, alpha);
                    if (a == 255) {
                        std::memcpy(p, &opaqueWord, 4);
                    } else if (a != 0) {
                        BlendBgraPixel(p, red, green, blue, a);
                    }
                }
                continue;
            }
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t c = cover[x];
                if (c == 0)
                    continue;
                cover[x] = 0;
                if (mask != nullptr) {
                    uint8_t value = 255;
                    mask->GetMaskRun(x, j, 1, &value);
                    c = AlphaScale(c, value);
                }
                uint8_t a = AlphaScale(c, alpha);
                if (a != plotted) {
                    target->SetColor(red, green, blue, a);
                    plotted = a;
                }
                // (x, j) lies in the clip, which lies in the canvas.
                target->cursor = target->PixelAddress(x, j);
                target->PlotPixel();
            }
        }
        touched[w] = 0;
    }
    paint.plotted = plotted;
}

}  // namespace

void FillAntialiasedEdges(CBitmapData* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, const CMaskRunSource* mask) {
    if (target == nullptr || !target->HasPixels() || edges.empty())
        return;
    CRect area = clip;
    if (!area.ClipTo(target->width, target->height) || area.Width() <= 0 || area.Height() <= 0)
        return;
    BuildStrokeTables();  // the thick edges read the length table directly
    const int64_t falloff = thin ? kThinFalloff : kFalloff;
    const int64_t outer = kInnerRadius + falloff;
    const int64_t reach = 2 * outer;

    // Bucket the edges by the rows their grown boxes touch.
    std::vector<std::vector<int32_t>>& buckets = RowBuckets();
    const int32_t firstRow = BucketEdgesByRows(edges, area, reach, buckets);

    // Each edge of a row's bucket raises the coverage of the pixels of its x range on the row; a
    // pixel's coverage is the largest any edge gives it. The row is then plotted where it is covered.
    std::vector<uint8_t>& coverage = CoverageRow();
    if (coverage.size() < static_cast<size_t>(area.Width()))
        coverage.assign(static_cast<size_t>(area.Width()), 0);
    uint8_t* cover = coverage.data() - area.left;  // indexed by canvas x
    // Which runs of 16 pixels of the row any edge reached, so that the plotting skips the others.
    std::vector<uint64_t>& touched = TouchedBlocks();
    const size_t blockWords = static_cast<size_t>(area.Width() + 1023) / 1024;
    if (touched.size() < blockWords)
        touched.assign(blockWords, 0);
    // The coverage at each distance in sixteenths up to the outer radius.
    uint8_t band[kInnerRadius + kFalloff + 1];
    for (int64_t d = 0; d <= outer; ++d)
        band[d] = static_cast<uint8_t>(d < kInnerRadius ? 255 : (outer - d) * 255 / falloff);
    target->SetColor(red, green, blue, 0);
    EdgePaint paint{red, green, blue, alpha, mask, target->format == kPixelBgra && mask == nullptr,
                    uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16 | 0xFF000000u, 0};
    for (int32_t j = firstRow; j < area.bottom; ++j) {
        const std::vector<int32_t>& bucket = buckets[static_cast<size_t>(j - area.top)];
        if (bucket.empty())
            continue;
        const int64_t Y = int64_t{j} * 16;
        for (int32_t index : bucket)
            CoverEdgeOnRow(edges[static_cast<size_t>(index)], area, Y, outer, band, cover, touched.data());
        PlotCoveredRow(target, area, j, cover, touched.data(), blockWords, paint);
    }
}
