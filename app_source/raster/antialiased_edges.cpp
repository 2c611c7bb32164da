#include "raster/antialiased_edges.h"

#include <algorithm>
#include <cmath>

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
// Vectors longer than this (in sixteenths) are far outside any radius: no table lookup needed.
constexpr int64_t kFar = int64_t{1} << 20;

int32_t ToSixteenths(double v) {
    double s = std::floor(v * 16 + 0.5);
    s = std::clamp(s, -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int32_t>(s);
}

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The length of (a, b) through the tables; a value beyond every radius for vectors far away.
int64_t Distance(int64_t a, int64_t b) {
    if (a <= -kFar || a >= kFar || b <= -kFar || b >= kFar)
        return kFar;
    return StrokeLength(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

// A row bucket entry: the edge and its x range on the row.
struct RowEntry {
    int32_t edge;
    int32_t rowMin;
    int32_t rowMax;
};

// The row buckets: one list per row of the clip, kept for the whole run and reused (they only grow in
// number). Like the other working rows they are shared scratch and not re-entrant.
std::vector<std::vector<int32_t>>& RowBuckets() {
    static std::vector<std::vector<int32_t>> buckets;
    return buckets;
}

std::vector<RowEntry>& RowScratch() {
    static std::vector<RowEntry> row;
    return row;
}

std::vector<RowEntry>& LiveScratch() {
    static std::vector<RowEntry> live;
    return live;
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

void FillAntialiasedEdges(CBitmapData* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, const CMaskRunSource* mask) {
    if (target == nullptr || !target->HasPixels() || edges.empty())
        return;
    CRect area = clip;
    if (!area.ClipTo(target->width, target->height) || area.Width() <= 0 || area.Height() <= 0)
        return;
    const int64_t falloff = thin ? kThinFalloff : kFalloff;
    const int64_t outer = kInnerRadius + falloff;
    const int64_t reach = 2 * outer;
    const int32_t rows = area.Height();

    // Bucket the edges by the rows their grown boxes touch.
    std::vector<std::vector<int32_t>>& buckets = RowBuckets();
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

    std::vector<RowEntry>& row = RowScratch();
    for (int32_t j = firstRow; j < area.bottom; ++j) {
        const std::vector<int32_t>& bucket = buckets[static_cast<size_t>(j - area.top)];
        if (bucket.empty())
            continue;
        const int64_t Y = int64_t{j} * 16;
        // The x range of each edge on this row: for a sloped edge the range within one pixel of its
        // line, for a horizontal one its extent grown by the outer radius.
        row.clear();
        for (int32_t index : bucket) {
            CAntialiasedEdge& e = edges[static_cast<size_t>(index)];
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
            if (e.rowMax < clipLeft || (e.rowMin >> 4) >= area.right)
                continue;
            row.push_back(RowEntry{index, e.rowMin, e.rowMax});
        }
        if (row.empty())
            continue;
        // Sweep the row left to right: an edge joins the active list once X reaches its rowMin and
        // leaves it once X passes its rowMax, so each pixel tests only the edges near it, and runs
        // without any edge are skipped.
        std::sort(row.begin(), row.end(), [](const RowEntry& p, const RowEntry& q) { return p.rowMin < q.rowMin; });
        size_t next = 0;
        std::vector<RowEntry>& live = LiveScratch();
        live.clear();
        int64_t x = std::max<int64_t>(row[0].rowMin >> 4, area.left);
        while (x < area.right) {
            const int64_t X = x * 16;
            while (next < row.size() && row[next].rowMin <= X)
                live.push_back(row[next++]);
            size_t keep = 0;
            for (size_t k = 0; k < live.size(); ++k)
                if (live[k].rowMax >= X)
                    live[keep++] = live[k];
            live.resize(keep);
            if (live.empty()) {
                if (next >= row.size())
                    break;
                // Jump to the first pixel whose X reaches the next edge's rowMin.
                int64_t m = row[next].rowMin;
                int64_t nx = m >= 0 ? (m + 15) / 16 : -((-m) / 16);
                x = std::max(nx, x + 1);
                continue;
            }
            int64_t c = 0;
            for (const RowEntry& entry : live) {
                const CAntialiasedEdge& e = edges[static_cast<size_t>(entry.edge)];
                const int64_t ex = int64_t{e.x1} - e.x0, ey = int64_t{e.y1} - e.y0;
                const int64_t px = X - e.x0, py = Y - e.y0;
                const int64_t t = (px * ex + py * ey) / e.length;
                int64_t d;
                bool capped = true;
                if (t < 0)
                    d = Distance(px, py);
                else if (t > e.length)
                    d = Distance(X - e.x1, Y - e.y1);
                else {
                    d = (px * ey - py * ex) / e.length;
                    d = d < 0 ? -d : d;
                    capped = false;
                }
                int64_t coverage;
                if (d < kInnerRadius)
                    coverage = 255;
                else if (capped ? d >= outer : d > outer)
                    continue;
                else
                    coverage = (outer - d) * 255 / falloff;
                if (coverage > c)
                    c = coverage;
                if (c >= 255)
                    break;
            }
            if (c > 0 && target->PixelAt(static_cast<int32_t>(x), j) != nullptr) {
                uint32_t cover = static_cast<uint32_t>(std::min<int64_t>(c, 255));
                if (mask != nullptr) {
                    uint8_t value = 255;
                    mask->GetMaskRun(static_cast<int32_t>(x), j, 1, &value);
                    cover = AlphaScale(cover, value);
                }
                target->SetColor(red, green, blue, AlphaScale(cover, alpha));
                target->PlotPixel();
            }
            ++x;
        }
    }
}
