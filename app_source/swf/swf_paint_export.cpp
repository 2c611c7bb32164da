/*
 * Exports a painting to SWF either as vector shapes or as one bitmap. ExportPaintSwf chooses the
 * way by shadow softness or by what the brushes need. On the vector way each brush's stream is
 * walked, its points are turned into lines and quadratic curves by BuildExportOutline, and the
 * finished outlines are placed in order, fill regions first. The painting's point and curve lists
 * serve as shared scratch space, so each step has to leave them empty for the next.
 */
#include "swf/swf_paint_export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/record_pool.h"
#include "raster/image/bitmap.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_brush.h"
#include "swf/swf_paint_walk.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using swf_paint::BrushAt;
using swf_paint::NewOutline;
using swf_paint::WalkBrushStream;

namespace {

// The list of one export: fill regions first, in the order met, then the others in stream order.
struct OutlineList {
    std::vector<CShapeOutline*> outlines;
    int32_t regions = 0;

    void Append(CShapeOutline* o) { outlines.push_back(o); }
    // Inserts after the regions already present, so these keep their order: with [R0, A, B] and
    // one region, R1 gives [R0, R1, A, B] and the count becomes 2.
    void InsertRegion(CShapeOutline* o) { outlines.insert(outlines.begin() + regions++, o); }
    // The list owns one reference to each outline, so code that appends one must not release it as
    // well.
    ~OutlineList() {
        for (CShapeOutline* o : outlines)
            ReleaseReference(o);
    }
};

void StartSubpath(CShapeOutline& outline, double x, double y) {
    outline.afterMove = true;
    outline.AddLine(x, y);
}

// The closed smooth curve: one quadratic curve per control point, meeting at midpoints.
void BuildClosedSmoothCurve(CPaint& paint, CShapeOutline& outline, const std::vector<double>& X,
                            const std::vector<double>& Y, const std::vector<int32_t>& K) {
    const int32_t n = static_cast<int32_t>(K.size());
    paint.curveX.Empty();
    paint.curveY.Empty();
    // Collects the control points. Neighbours wrap round the ends, so with four points, point 0
    // lies between 3 and 1.
    for (int32_t j = 0; j < n; ++j) {
        if (K[j] == kStrokeCurveSegment) {
            int32_t p = (j + n - 1) % n, q = (j + 1) % n;
            paint.AddCurvePointTangents(X[p], Y[p], X[j], Y[j], X[q], Y[q]);
        } else {
            paint.curveX.PushDouble(X[j]);
            paint.curveY.PushDouble(Y[j]);
        }
    }
    // Copied out because the shared lists are emptied before the curve is drawn, which also leaves
    // them empty on the early return.
    const int32_t k = paint.curveX.count;
    std::vector<double> cx(k), cy(k);
    for (int32_t i = 0; i < k; ++i)
        cx[i] = paint.curveX.GetDouble(i), cy[i] = paint.curveY.GetDouble(i);
    paint.curveX.Empty();
    paint.curveY.Empty();
    if (k < 2)
        return;
    // Starts halfway between controls 0 and 1. With three controls the loop uses 1, 2 and 0, and
    // the last curve ends halfway between 0 and 1 again, which closes the shape exactly.
    StartSubpath(outline, (cx[0] + cx[1]) / 2, (cy[0] + cy[1]) / 2);
    for (int32_t i = 1; i <= k; ++i) {
        int32_t c = i % k, d = (i + 1) % k;
        outline.AddCurve(cx[c], cy[c], (cx[c] + cx[d]) / 2, (cy[c] + cy[d]) / 2);
    }
}

// Also true for a null list. ExportPaintSwfShapes returns on true, which is why its brush loop
// needs no null test.
bool AllStreamsEmpty(CArray* brushes) {
    for (int32_t i = 0; brushes != nullptr && i < brushes->Count(); ++i)
        if (CBrush* b = BrushAt(brushes, i); b != nullptr && b->Count() > 0)
            return false;
    return true;
}

}  // namespace

// Draws the collected control points as quadratic curves that join at midpoints, then empties the
// lists. An open run of P0 to P3 uses P0, P1 and P2 as controls and ends exactly on P3; a closed
// one stops halfway between its last two points. A single point draws nothing.
void EmitCurveRun(CPaint& paint, CShapeOutline& outline, bool closed) {
    const int32_t n = paint.curveX.count;
    auto X = [&](int32_t i) { return paint.curveX.GetDouble(i); };
    auto Y = [&](int32_t i) { return paint.curveY.GetDouble(i); };
    for (int32_t i = 0; i < (closed ? n - 1 : n - 2); ++i)
        outline.AddCurve(X(i), Y(i), (X(i) + X(i + 1)) / 2, (Y(i) + Y(i + 1)) / 2);
    if (!closed && n > 1)
        outline.AddCurve(X(n - 2), Y(n - 2), X(n - 1), Y(n - 1));
    paint.curveX.Empty();
    paint.curveY.Empty();
}

// Converts the collected stroke points to outline commands, choosing by the kind of each point and
// of its two neighbours. Curve points gather in the shared curve lists until the run ends, and
// EmitCurveRun then draws them.
void BuildExportOutline(CPaint& paint, CShapeOutline& outline, int32_t endKind) {
    int32_t n = paint.pointKind.count;
    if (n == 0)
        return;
    // A copy: the flattening that follows reads the lists as they are.
    std::vector<double> X(n), Y(n);
    std::vector<int32_t> K(n);
    for (int32_t i = 0; i < n; ++i)
        X[i] = paint.pointX.GetDouble(i), Y[i] = paint.pointY.GetDouble(i), K[i] = paint.pointKind.GetInt(i);
    outline.afterMove = true;
    if (n > 2 && IsClosingKind(endKind)) {
        // A closed stroke made of curve points alone has no corner to start from, so it is drawn
        // as a loop of midpoints.
        if (std::all_of(K.begin(), K.end(), IsCurveKind)) {
            BuildClosedSmoothCurve(paint, outline, X, Y, K);
            return;
        }
        // Turns the closed stroke until it no longer starts on a Bezier point, moving the three
        // lists together: kinds B, B, L, C become L, C, B, B. The count stops the loop when all
        // points are Bezier.
        for (int32_t turns = 0; turns < n && K[0] == kStrokeBezierSegment; ++turns) {
            std::rotate(X.begin(), X.begin() + 1, X.end());
            std::rotate(Y.begin(), Y.begin() + 1, Y.end());
            std::rotate(K.begin(), K.begin() + 1, K.end());
        }
        // Repeats the first point as a line segment to close the stroke. Raising n lets the last
        // original point see it as its next neighbour.
        if (IsSegmentKind(K[n - 1])) {
            X.push_back(X[0]), Y.push_back(Y[0]), K.push_back(kStrokeLineSegment);
            ++n;
        }
    }
    auto plain = [](int32_t k) { return IsPencilKind(k) ? int32_t{kStrokeLineSegment} : k; };
    paint.curveX.Empty();
    paint.curveY.Empty();
    auto pushCurve = [&](int32_t i) {
        paint.curveX.PushDouble(X[i]);
        paint.curveY.PushDouble(Y[i]);
    };
    for (int32_t i = 0; i < n; ++i) {
        // A missing neighbour counts as kind 0. Pencil kinds are treated as line segments on all
        // three positions.
        int32_t g = plain(i > 0 ? K[i - 1] : 0), u = plain(K[i]), v = plain(i + 1 < n ? K[i + 1] : 0);
        bool between = IsSegmentKind(g) && IsSegmentKind(v) && i > 0 && i + 1 < n;
        if (u == kStrokePoint) {
            outline.MoveTo(X[i], Y[i]);
        } else if (u == kStrokeLine) {
            StartSubpath(outline, X[i], Y[i]);
            if (i + 1 < n)
                outline.AddLine(X[i + 1], Y[i + 1]);
            // The line used up two points, so the index skips the second one and the next point
            // starts afresh.
            outline.afterMove = true;
            ++i;
        } else if (u == kStrokeStraight) {
            StartSubpath(outline, X[i], Y[i]);
        } else if (u == kStrokeLineSegment) {
            // A line segment after a curve point is where that curve ends, so its point closes the
            // run instead of adding a straight line.
            if (IsCurveKind(g)) {
                pushCurve(i);
                EmitCurveRun(paint, outline, false);
            } else {
                outline.AddLine(X[i], Y[i]);
            }
        } else if (u == kStrokeCurveSegment && between) {
            paint.AddCurvePointTangents(X[i - 1], Y[i - 1], X[i], Y[i], X[i + 1], Y[i + 1]);
        } else if (IsArcKind(u) && between) {
            double ex = 0, ey = 0;
            paint.AddArcPoints(X[i - 1], Y[i - 1], X[i], Y[i], X[i + 1], Y[i + 1], u == kStrokeAntiArcSegment, ex, ey);
            EmitCurveRun(paint, outline, false);
            // The arc may end somewhere other than the given point. Storing its real end in the
            // copy makes the next segment continue from there.
            X[i + 1] = ex, Y[i + 1] = ey;
        } else if (IsCurveKind(u)) {
            // After a segment point this is a control point and is collected; otherwise it is the
            // first point and goes to the outline directly. The run is drawn as soon as no segment
            // follows.
            if (IsSegmentKind(g))
                pushCurve(i);
            else
                outline.AddLine(X[i], Y[i]);
            if (!IsSegmentKind(v))
                EmitCurveRun(paint, outline, false);
        }
    }
    paint.curveX.Empty();
    paint.curveY.Empty();
}

// One brush that needs the outline renderer sends the whole painting to the bitmap way. Each style
// is prepared before it is asked.
bool PaintNeedsBitmapExport(CPaint* paint) {
    CArray* brushes = paint->GetBrushes();
    for (int32_t i = 0; brushes != nullptr && i < brushes->Count(); ++i) {
        CBrush* brush = BrushAt(brushes, i);
        if (brush == nullptr)
            continue;
        brush->PrepareStyle();
        if (brush->NeedsOutlineRenderer())
            return true;
    }
    return false;
}

void ExportPaintSwfShapes(CSwfExportTarget& target, CPaint* paint, uint32_t flags) {
    CArray* brushes = paint->GetBrushes();
    if (AllStreamsEmpty(brushes))
        return;
    const int32_t keptTransform = paint->transformPoints;
    paint->transformPoints = 0;
    // Emptied once for the whole export, not per brush; the fill regions are traced from these
    // segments.
    CStructArray* segments = AcquireElementArray(sizeof(OutlineSegment));
    segments->SetCount(0);
    paint->ClearOutline();
    OutlineList list;
    int32_t segmentKind = 0;
    for (int32_t bi = 0; bi < brushes->Count(); ++bi) {
        CBrush* brush = BrushAt(brushes, bi);
        if (brush == nullptr)
            continue;
        CSwfBrush source(brush);
        CShapeOutline* current = NewOutline(&source);
        // Files the current outline and puts a new one in its place. The callbacks below hold
        // current by reference, so they go on with the new one.
        auto finish = [&](bool lines, bool fill) {
            current->SetFlags(lines, fill);
            list.Append(current);
            current = NewOutline(&source);
        };
        WalkBrushStream(
            *paint, brush, segmentKind,
            [&](int32_t kind) {
                BuildExportOutline(*paint, *current, kind);
                paint->FlattenOutline(segments, kind, brush);
            },
            [&](int32_t kind, CVector2D* seed) {
                finish(true, kind != 13 && kind != 11);
                // The region is a separate outline with fill and no line, traced from the seed
                // point. It goes to the front of the list, ahead of the lines already filed.
                if (kind == 11 && seed != nullptr) {
                    CShapeOutline* region = NewOutline(&source);
                    TraceFillRegion(*paint, *region, segments, seed->x, seed->y);
                    region->SetFlags(false, true);
                    list.InsertRegion(region);
                }
            });
        // The points after the last group end form an outline too, with line but no fill.
        current->SetFlags(true, false);
        list.Append(current);
    }
    for (size_t i = 0; i < list.outlines.size(); ++i) {
        // An outline that yields no character takes no depth either. Regions sit at the front, so
        // the index alone tells which placements get flag 8.
        int32_t id = list.outlines[i]->ExportSwfShape(target, paint, flags);
        if (id != -1)
            target.AddSwfPlacement(paint, id, target.NextSwfDepth(),
                                   flags | (static_cast<int32_t>(i) < list.regions ? 8u : 0u), 0, 0);
    }
    paint->ClearOutline();
    ReleaseElementArray(segments);
    paint->transformPoints = keptTransform;
}

void ExportPaintSwfBitmapImage(CSwfExportTarget& target, CPaint* paint, uint32_t flags) {
    // Works on a clone, so the position, rotation, scale and centre of the painting itself stay as
    // they are.
    auto* clone = static_cast<CPaint*>(paint->Clone(26));
    AddReference(clone);
    // Drawn in its own coordinates.
    clone->SetPosition(0, 0);
    clone->SetRotation(0);
    clone->SetScale(1, 1);
    clone->SetCenter(0, 0);
    CRect bounds = clone->GetStrokeBounds(1);
    // Nothing to draw. The clone's reference must be given back on this way out too.
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        ReleaseReference(clone);
        return;
    }
    const char* modeText = paint->GetTextProperty("compression_mode");
    CString mode(modeText != nullptr ? modeText : "project");
    double quality = paint->GetNumberProperty("compression_quality");
    // "project" means automatic compression, with the project's quality if it has that property
    // and the painting's own otherwise.
    if (std::strcmp(mode.data, "project") == 0) {
        mode = "auto";
        CObject* project = target.GetSwfProject();
        if (project != nullptr && project->FindProperty("compression_quality") >= 0)
            quality = project->GetNumberProperty("compression_quality");
    }
    int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    auto* bitmap = new CBitmap(1);
    AddReference(bitmap);
    bool gif = std::strcmp(mode.data, "gif") == 0;
    // Gif mode takes the pixel format without alpha. If the bitmap cannot be set up, nothing is
    // exported and both objects are still released.
    if (bitmap->SetBitmapSize(w, h, gif ? kPixelBgr : kPixelBgra) && bitmap->AllocateBitmap()) {
        bitmap->SetPropertyUnit("compression_mode", NewStringUnit(mode.data), 0, nullptr);
        bitmap->SetPropertyUnit("compression_quality", NewNumberUnit(quality), 0, nullptr);
        uint32_t background = 0xFFFFFF;
        CObject* project = target.GetSwfProject();
        if (project != nullptr && project->FindProperty("background_color") >= 0)
            background = static_cast<uint32_t>(project->GetNumberProperty("background_color"));
        bitmap->GetBitmapData()->FillArgb(background, 0, true);
        // The same left and top serve for drawing and for placing the shape. Bounds from (-5,-3)
        // to (95,47) give a bitmap of 100 by 50 whose corner goes back to (-5,-3).
        clone->DrawIntoCanvas(bitmap, nullptr, bounds.left, bounds.top, flags | 4);
        ExportSwfBitmapShape(target, bitmap, w, h, false, IsSmoothRender(target, bitmap), false, bounds.left,
                             bounds.top, nullptr, nullptr, paint, flags | 4);
    }
    ReleaseReference(bitmap);
    ReleaseReference(clone);
}

void ExportPaintSwf(CSwfExportTarget& target, CPaint* paint, uint32_t flags) {
    if (paint == nullptr)
        return;
    // In a shadow pass the soft width alone decides: above 1 the shadow becomes a bitmap,
    // otherwise shapes. The bitmap way gets a fixed flag value, here and below, so other bits of
    // flags do not reach it.
    if ((flags & 2) != 0) {
        if (paint->GetShadowSoftWidth() > 1)
            ExportPaintSwfBitmapImage(target, paint, 2);
        else
            ExportPaintSwfShapes(target, paint, flags);
        return;
    }
    if (PaintNeedsBitmapExport(paint))
        ExportPaintSwfBitmapImage(target, paint, 0);
    else
        ExportPaintSwfShapes(target, paint, flags);
}
