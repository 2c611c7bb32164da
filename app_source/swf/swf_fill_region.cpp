// The outline of a fill point's region: the spans of the region on every pixel row, grown from the
// seed row up and down through gaps in the flattened segments, then joined into chains of span ends
// and the chains into one outline.

#include <algorithm>
#include <cmath>
#include <vector>

#include "swf/swf_paint_export.h"
#include "vector/outline.h"
#include "vector/paint/paint.h"

namespace {

// One pixel row of the traced area. Its index counts from the top of the stroke bounds, while the
// x values in it stay absolute. Touching spans keep their common end twice, as in 2, 5, 5, 9, so
// that the pairing holds.
struct Row {
    std::vector<int32_t> crossings;  // ascending
    std::vector<bool> used;          // per crossing: the interval from it to the next is in a span
    std::vector<int32_t> spans;      // span ends, ascending, in pairs
};

struct Chain {
    std::vector<std::pair<int32_t, int32_t>> points;
};

// Gives 0 for NaN and clamps the rest, since converting a double outside the int32_t range is
// undefined.
int32_t Truncated(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

void InsertSorted(std::vector<int32_t>& list, int32_t v) {
    list.insert(std::lower_bound(list.begin(), list.end(), v), v);
}

// One sweep from row `from` to row `to` (adjacent) through the band between the two rows' y.
bool GrowInto(std::vector<Row>& rows, const std::vector<std::vector<double>>& columns, int32_t from, int32_t to,
              double bandTop, double bandBottom, int32_t left, int32_t right) {
    Row& a = rows[from];
    Row& b = rows[to];
    std::vector<int32_t> added;
    for (size_t s = 0; s + 1 < a.spans.size(); s += 2) {
        int32_t sa = a.spans[s], sb = a.spans[s + 1];
        // Each interval between neighbouring crossings of the target row is a candidate. It must
        // overlap the span by more than a touching end, and once used it isn't added again, which
        // is what makes the growth in TraceFillRegion end.
        for (size_t k = 0; k + 1 < b.crossings.size(); ++k) {
            int32_t c0 = b.crossings[k], c1 = b.crossings[k + 1];
            if (b.used[k] || !(sa < c1 && c0 < sb))
                continue;
            int32_t lo = std::max(c0, sa), hi = std::min(c1, sb);
            bool reached = false;
            // One column strictly inside the overlap is enough if no segment meets it from bandTop
            // to bandBottom, both included. An overlap of 4 to 5 has no such column, so nothing
            // passes through it.
            for (int32_t x = std::max(lo + 1, left); x < hi && x < right && !reached; ++x) {
                const std::vector<double>& cs = columns[x - left];
                auto it = std::lower_bound(cs.begin(), cs.end(), bandTop);
                reached = it == cs.end() || *it > bandBottom;
            }
            if (reached) {
                b.used[k] = true;
                added.push_back(c0);
                added.push_back(c1);
            }
        }
    }
    for (int32_t v : added)
        InsertSorted(b.spans, v);
    return !added.empty();
}

// Expects a list that isn't empty. At equal distance the lower index stays, so the left end wins.
int32_t NearestIndex(const std::vector<int32_t>& ends, int32_t x) {
    int32_t best = 0;
    for (int32_t i = 1; i < static_cast<int32_t>(ends.size()); ++i)
        if (std::abs(ends[i] - x) < std::abs(ends[best] - x))
            best = i;
    return best;
}

// Each pass walks down the rows and moves one end per row into a chain, starting with the end
// nearest x = 0 in the first row that has any. A pass takes at least one end or finds all rows
// empty, so the loop finishes.
std::vector<Chain> BuildChains(std::vector<Row>& rows, int32_t top) {
    std::vector<Chain> chains;
    for (;;) {
        Chain chain;
        int32_t previousX = 0, previousCount = 0, chosen = 0;
        const std::vector<int32_t>* above = nullptr;
        for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r) {
            std::vector<int32_t>& ends = rows[r].spans;
            int32_t count = static_cast<int32_t>(ends.size());
            int32_t pick = -1;
            if (count > previousCount) {
                pick = NearestIndex(ends, previousX);
            } else if (count < previousCount) {
                if (count == 0)
                    break;
                int32_t nearest = NearestIndex(ends, previousX);
                bool closerAbove = false;
                // The row above has already lost this chain's end, so its list holds only the
                // rivals. If one of them lies nearer to the end found here, that end is left for
                // it and the chain stops.
                for (int32_t e : *above)
                    closerAbove |= std::abs(e - ends[nearest]) < std::abs(previousX - ends[nearest]);
                if (closerAbove)
                    break;
                pick = nearest;
            } else if (count > 0) {
                pick = std::min(chosen, count - 1);
            }
            previousCount = count;
            above = &ends;
            if (pick < 0)
                continue;
            chosen = pick;
            previousX = ends[pick];
            chain.points.emplace_back(ends[pick], top + r);
            ends.erase(ends.begin() + pick);
        }
        if (chain.points.empty())
            break;
        chains.push_back(std::move(chain));
    }
    return chains;
}

// Chains are matched by row alone: the next one is the first whose top or bottom lies on the row
// of the last point. With ends 2 and 8 on rows 0 to 2, the left chain runs down to (2, 2), the
// right one is taken backwards from (8, 2) to (8, 0), and the closing line returns to (2, 0).
void JoinChains(CShapeOutline& outline, std::vector<Chain>& chains) {
    if (chains.empty())
        return;
    std::vector<bool> done(chains.size(), false);
    bool haveLast = false, interrupted = false, forwards = true;
    std::pair<int32_t, int32_t> last{0, 0}, first = chains[0].points.front();
    auto emit = [&](const Chain& c, bool forward) {
        int32_t n = static_cast<int32_t>(c.points.size());
        for (int32_t i = 0; i < n; ++i) {
            auto p = c.points[forward ? i : n - 1 - i];
            if (haveLast && p == last)
                continue;
            outline.AddLine(p.first, p.second);
            last = p;
            haveLast = true;
        }
    };
    outline.afterMove = true;
    emit(chains[0], true);
    done[0] = true;
    for (size_t emitted = 1; emitted < chains.size(); ++emitted) {
        int32_t next = -1;
        for (size_t i = 0; i < chains.size() && next < 0; ++i) {
            if (done[i])
                continue;
            if (chains[i].points.front().second == last.second)
                next = static_cast<int32_t>(i), forwards = true;
            else if (chains[i].points.back().second == last.second)
                next = static_cast<int32_t>(i), forwards = false;
        }
        if (next < 0) {
            interrupted = true;
            outline.afterMove = true;
            // A new contour must keep its first point even if it equals the last one written.
            haveLast = false;
            for (size_t i = 0; i < chains.size() && next < 0; ++i)
                if (!done[i])
                    next = static_cast<int32_t>(i);
        }
        emit(chains[next], forwards);
        done[next] = true;
    }
    if (!interrupted)
        outline.AddLine(first.first, first.second);
}

}  // namespace

void TraceFillRegion(CPaint& paint, CShapeOutline& outline, CStructArray* segments, double seedX, double seedY) {
    if (segments == nullptr || segments->Count() < 3)
        return;
    CRect bounds = paint.GetStrokeBounds(1);
    const int32_t left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
    // The 64-bit differences can't overflow, and the limit of 65536 pixels a side bounds the two
    // tables. This return and the later ones add nothing to the outline.
    if (left >= right || top >= bottom || int64_t{right} - left > 1 << 16 || int64_t{bottom} - top > 1 << 16)
        return;
    std::vector<Row> rows(bottom - top);
    std::vector<std::vector<double>> columns(right - left);
    for (int32_t i = 0; i < segments->Count(); ++i) {
        const OutlineSegment& s = SegmentAt(segments, i);
        double x1 = s.cx1, y1 = s.cy1, x2 = s.cx2, y2 = s.cy2;
        for (int32_t y = std::max(top, Truncated(std::floor(std::min(y1, y2))));
             y < bottom && y <= std::max(y1, y2); ++y) {
            // A segment owns its start row but not its end row, so a corner passed on the way down
            // or up counts once; a horizontal segment adds nothing. From (0, 0) to (4, 2), row 1
            // gets x = 2.
            if (!((y1 <= y && y < y2) || (y2 < y && y <= y1)))
                continue;
            double x = y1 == y2 ? x1 : x1 + (x1 - x2) * (y - y1) / (y1 - y2);
            InsertSorted(rows[y - top].crossings, Truncated(x));
        }
        for (int32_t x = std::max(left, Truncated(std::floor(std::min(x1, x2)))); x < right && x <= std::max(x1, x2);
             ++x) {
            // Unlike the row test, this leaves out the left end and counts the right one,
            // whichever way the segment runs.
            if (!((x1 < x && x <= x2) || (x2 < x && x <= x1)))
                continue;
            double y = x1 == x2 ? y1 : y1 + (y1 - y2) * (x - x1) / (x1 - x2);
            std::vector<double>& cs = columns[x - left];
            cs.insert(std::lower_bound(cs.begin(), cs.end(), y), y);
        }
    }
    for (Row& row : rows)
        row.used.assign(row.crossings.size(), false);
    const int32_t r0 = Truncated(seedY) - top, sx = Truncated(seedX);
    if (r0 < 0 || r0 >= static_cast<int32_t>(rows.size()))
        return;
    Row& seedRow = rows[r0];
    auto at = std::lower_bound(seedRow.crossings.begin(), seedRow.crossings.end(), sx);
    // The seed must lie between two crossings: with 2 and 8, x = 5 gives n = 1 and the span 2 to
    // 8, while x = 2 gives n = 0 and no outline.
    size_t n = static_cast<size_t>(at - seedRow.crossings.begin());
    if (n == 0 || n >= seedRow.crossings.size())
        return;
    seedRow.spans = {seedRow.crossings[n - 1], seedRow.crossings[n]};
    seedRow.used[n - 1] = true;
    const int32_t count = static_cast<int32_t>(rows.size());
    // Down and up in turn until neither direction reaches anything new.
    for (bool grew = true; grew;) {
        grew = false;
        // A row reached in a sweep passes the region on within the same sweep, so a U-shaped
        // region seeded in one arm fills in one round; more turns need more rounds.
        for (int32_t r = 0; r + 1 < count; ++r)
            grew |= GrowInto(rows, columns, r, r + 1, top + r, top + r + 1, left, right);
        for (int32_t r = count - 1; r >= 1; --r)
            grew |= GrowInto(rows, columns, r, r - 1, top + r - 1, top + r, left, right);
    }
    std::vector<Chain> chains = BuildChains(rows, top);
    JoinChains(outline, chains);
    outline.RemoveCollinearPoints();
}
