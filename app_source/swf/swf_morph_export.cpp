// Shape tweens of paintings as DefineMorphShape records: the start state's outlines paired one by one
// with the end state's.

#include <algorithm>
#include <climits>
#include <vector>

#include "swf/swf_brush.h"
#include "swf/swf_gradient.h"
#include "swf/swf_paint_export.h"
#include "swf/swf_paint_walk.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "vector/gradient.h"

using swf_paint::BrushAt;
using swf_paint::NewOutline;
using swf_paint::WalkBrushStream;

namespace {

// Kinds of the twip lists. A kCurveEnd entry holds the curve's end point, and the entry after it
// holds the control point.
constexpr int32_t kMove = 1, kStart = 2, kLine = 3, kCurveEnd = 4;

// Pixels to twips, so 10.5 gives 210. NaN becomes 0 and large values stop at the int32 limits.
CRect TwipRect(const CRectF& r) {
    auto t = [](float v) {
        double d = double(v) * 20;
        return d == d ? static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0)) : 0;
    };
    return CRect{t(r.left), t(r.top), t(r.right), t(r.bottom)};
}

// Cuts instead of rounding, so 0.5 gives 127; NaN and negative values give 0.
uint8_t Alpha255(double alpha) {
    double a = alpha * 255;
    return static_cast<uint8_t>(a <= 0 || !(a == a) ? 0 : a >= 255 ? 255 : a);
}

CSwfRgba GradientStop(const CGradient* g, int32_t i) {
    // An end gradient with fewer stops gives its last stop to the missing ones.
    i = std::clamp(i, 0, std::max(g->stopCount - 1, 0));
    const uint8_t* c = g->stopColor[i];
    return SwfRgba(c[0], c[1], c[2], c[3]);
}

// Clamps the index as GradientStop does, so ratio and colour come from the same stop. With two end
// stops, index 3 reads stop 1 in both.
int32_t GradientRatio(const CGradient* g, int32_t i) {
    i = std::clamp(i, 0, std::max(g->stopCount - 1, 0));
    return static_cast<int32_t>(std::clamp(double(g->stopPosition[i]), 0.0, 1.0) * 255);
}

// The fill style of the start brush's settings, or null.
CSwfMorphFillBase* MorphFill(CSwfExportTarget& target, CSwfBrush& start, CSwfBrush& end, const CRectF& startBounds,
                             const CRectF& endBounds) {
    // The start brush alone picks the kind of fill, in the order texture, gradient, solid; the end
    // brush just supplies the values to tween to.
    const BrushStyle& s = start.brush->style;
    if (s.fillTextureOn) {
        // Without a positive bitmap id the code falls through to the gradient or solid fill. The
        // 0x140000 scale is 20 in 16.16, one bitmap pixel per 20 twips, and it is the same in both
        // states.
        int32_t id = start.ExportSwfBitmap(target);
        if (id > 0)
            return new CSwfMorphBitmapFill(true, id, new CSwfMatrix(true, 0x140000, 0x140000, false, 0, 0, 0, 0),
                                           new CSwfMatrix(true, 0x140000, 0x140000, false, 0, 0, 0, 0));
    }
    if (CGradient* g0 = start.brush->ActiveGradient()) {
        CGradient* g1 = end.brush->ActiveGradient();
        // With no gradient at the end, the start gradient serves both states and just its matrix
        // follows the end bounds.
        if (g1 == nullptr)
            g1 = g0;
        g0->Build();
        g1->Build();
        auto* records = new CSwfGradient;
        // The start gradient sets the number of records, so surplus stops of the end gradient are
        // dropped.
        for (int32_t i = 0; i < g0->stopCount; ++i)
            records->AddRecord(new CSwfMorphGradRecord(GradientRatio(g0, i), GradientRatio(g1, i), GradientStop(g0, i),
                                                       GradientStop(g1, i)));
        return new CSwfMorphGradientFill(g0->modeCode == 0, GradientMatrix(g0, startBounds),
                                         GradientMatrix(g1, endBounds), records);
    }
    if (s.fillOn) {
        CSwfRgba a = start.FillColour(), b = end.FillColour();
        a.alpha = Alpha255(start.FillAlpha());
        b.alpha = Alpha255(end.FillAlpha());
        return new CSwfMorphSolidFill(a, b);
    }
    return nullptr;
}

// The walk of one state over every brush; take(brush) gives the outline a brush starts with and
// every group end the next one (null drops the commands).
template <class Take, class FillPoint>
void WalkState(CPaint& paint, Take take, FillPoint fillPoint) {
    CArray* brushes = paint.GetBrushes();
    int32_t segmentKind = 0;
    for (int32_t bi = 0; brushes != nullptr && bi < brushes->Count(); ++bi) {
        CBrush* brush = BrushAt(brushes, bi);
        // An empty brush takes no outline. Both passes pair outlines by the order of take calls,
        // so this rule must stay the same for both.
        if (brush == nullptr || brush->Count() == 0)
            continue;
        CSwfBrush source(brush);
        CShapeOutline* current = take(source, 0, false);
        WalkBrushStream(
            paint, brush, segmentKind,
            [&](int32_t kind) {
                if (current != nullptr)
                    BuildExportOutline(paint, *current, kind);
                // The points are cleared even when no outline takes them; otherwise they would run
                // into the next outline.
                paint.ClearOutline();
            },
            [&](int32_t kind, CVector2D* seed) {
                // Groups ended by kind 11 or 13 keep their line but get no fill.
                if (current != nullptr)
                    current->SetFlags(true, kind != 13 && kind != 11);
                if (kind == 11 && seed != nullptr)
                    fillPoint();
                current = take(source, kind, true);
            });
        // Whatever follows the last group end has not been closed by one, so it is marked as line
        // without fill.
        if (current != nullptr)
            current->SetFlags(true, false);
    }
}

}  // namespace

// Writes one paired outline as a morph record and returns its character id, or -1 when the two
// states cannot be matched. Styles go in first, then the edges of both states side by side, then
// an end record for each.
int32_t WriteMorphShape(CSwfExportTarget& target, CShapeOutline& outline, CObject* paint, uint32_t flags) {
    // Both roundings come before the twip lists are compared and read below.
    outline.RoundSecondToTwips();
    outline.RoundToTwips();
    auto* start = dynamic_cast<CSwfBrush*>(outline.mainBrush);
    auto* end = dynamic_cast<CSwfBrush*>(outline.secondBrush);
    const CVector &k0 = outline.twipKinds, &k1 = outline.secondTwipKinds;
    // The states must have equally long lists of at least two entries. The test stands before the
    // record is allocated, so this return has nothing to free.
    if (start == nullptr || end == nullptr || start->brush == nullptr || end->brush == nullptr || k0.Count() < 2 ||
        k0.Count() != k1.Count())
        return -1;
    CRectF startBounds = outline.GetCurveBounds(), endBounds = outline.GetBounds();
    auto* morph = new CSwfDefineMorphShape(TwipRect(startBounds), TwipRect(endBounds));
    const bool shadow = (flags & 2) != 0;
    start->PrepareForPaint(paint, shadow);
    end->PrepareForPaint(paint, shadow);
    int32_t lineStyle = 0, fillStyle = 0;
    // The start brush decides whether there is a line at all. If it draws none, lineStyle stays 0
    // and the end brush's line is ignored.
    if (start->DrawsLine()) {
        CSwfRgba a = start->LineColour(), b = end->LineColour();
        a.alpha = Alpha255(start->LineAlpha());
        b.alpha = Alpha255(end->LineAlpha());
        // Twice the half width plus the soft width, in twips: a half width of 1.5 and a soft width
        // of 2 give 60 + 40 = 100.
        lineStyle = morph->AddLineStyle(static_cast<int32_t>(start->HalfLineWidth() * 40 + start->SoftWidth() * 20),
                                        static_cast<int32_t>(end->HalfLineWidth() * 40 + end->SoftWidth() * 20), a, b);
    }
    if (CSwfMorphFillBase* fill = MorphFill(target, *start, *end, startBounds, endBounds))
        fillStyle = morph->AddFillStyle(fill);
    morph->EndStyles();
    const BrushStyle& s = start->brush->style;
    // A style is used when the outline asks for it, the start brush has it switched on and a style
    // index was really obtained.
    const bool lineFlag = outline.lineFirst && s.lineOn && lineStyle != 0;
    const bool fillFlag = outline.fillFirst && (s.fillOn || s.fillGradientOn || s.fillTextureOn) && fillStyle != 0;
    // The last point reached in the start state (0) and the end state (1). Edge records hold
    // distances from it, so each branch that draws on from a subpath must update all four values.
    int64_t px0 = INT_MIN, py0 = INT_MIN, px1 = INT_MIN, py1 = INT_MIN;
    const CVector &x0 = outline.twipXs, &y0 = outline.twipYs, &x1 = outline.secondTwipXs, &y1 = outline.secondTwipYs;
    auto edge = [](int64_t dx, int64_t dy) { return new CSwfStraightEdgeRecord(int32_t(dx), int32_t(dy)); };
    for (int32_t j = 0; j < k0.Count() && j < k1.Count(); ++j) {
        int32_t m = k0.GetInt(j), o = k1.GetInt(j);
        // An entry whose kinds differ is skipped in both states. Each branch below adds as many
        // records to one side as to the other, which keeps the edges paired.
        if (m != o)
            continue;
        int64_t sx = x0.GetInt(j), sy = y0.GetInt(j), ex = x1.GetInt(j), ey = y1.GetInt(j);
        if (m == kMove) {
            // A lone point has no length, so it gets an edge of 5 twips, a quarter pixel,
            // downwards in both states. It takes the line style but no fill.
            morph->AddStartEdge(new CSwfStyleChangeRecord(false, lineFlag, false, false, true, int32_t(sx), int32_t(sy),
                                                          0, 0, lineFlag ? lineStyle : 0, nullptr, nullptr));
            morph->AddStartEdge(edge(0, 5));
            morph->AddEndEdge(new CSwfStyleChangeRecord(false, false, false, false, true, int32_t(ex), int32_t(ey), 0,
                                                        0, 0, nullptr, nullptr));
            morph->AddEndEdge(edge(0, 5));
        } else if (m == kStart) {
            // Style indexes go into the start edges alone; the matching end record just moves the
            // pen.
            morph->AddStartEdge(new CSwfStyleChangeRecord(false, lineFlag, false, fillFlag, true, int32_t(sx),
                                                          int32_t(sy), fillFlag ? fillStyle : 0, 0,
                                                          lineFlag ? lineStyle : 0, nullptr, nullptr));
            morph->AddEndEdge(new CSwfStyleChangeRecord(false, false, false, false, true, int32_t(ex), int32_t(ey), 0,
                                                        0, 0, nullptr, nullptr));
            px0 = sx, py0 = sy, px1 = ex, py1 = ey;
        } else if (m == kLine) {
            morph->AddStartEdge(edge(sx - px0, sy - py0));
            morph->AddEndEdge(edge(ex - px1, ey - py1));
            px0 = sx, py0 = sy, px1 = ex, py1 = ey;
        } else if (m == kCurveEnd && j + 1 < k0.Count() && j + 1 < k1.Count()) {
            // Steps onto the control point, so the loop does not read it as an entry of its own.
            // From pen (0,0) with end (100,0) and control (50,40), the record holds (50,40) to the
            // control and then (50,-40) to the end.
            ++j;
            int64_t qx0 = x0.GetInt(j), qy0 = y0.GetInt(j), qx1 = x1.GetInt(j), qy1 = y1.GetInt(j);
            morph->AddStartEdge(new CSwfCurvedEdgeRecord(int32_t(qx0 - px0), int32_t(qy0 - py0), int32_t(sx - qx0),
                                                         int32_t(sy - qy0)));
            morph->AddEndEdge(new CSwfCurvedEdgeRecord(int32_t(qx1 - px1), int32_t(qy1 - py1), int32_t(ex - qx1),
                                                       int32_t(ey - qy1)));
            px0 = sx, py0 = sy, px1 = ex, py1 = ey;
        }
    }
    morph->AddStartEdge(new CSwfEndShapeRecord);
    morph->AddEndEdge(new CSwfEndShapeRecord);
    // Read before the record is handed to the movie or deleted.
    int32_t id = morph->GetCharacterId();
    if (CSwfMovie* movie = target.GetSwfMovie())
        movie->AddRecord(morph);
    else
        delete morph;
    return id;
}

// Walks the painting twice, interpolated at 0 and then at 1. The first walk creates the outlines,
// the second gives the same outlines their end state in the same order, and each pair is then
// written and placed.
void ExportPaintSwfMorphShape(CSwfExportTarget& target, CPaint* paint, CObject* startState, CObject* endState,
                              uint32_t flags) {
    if (paint == nullptr || startState == nullptr || endState == nullptr)
        return;
    // Points are collected with transformPoints off; the painting's own value is put back at the
    // end, so a return added in between must restore it as well.
    const int32_t keptTransform = paint->transformPoints;
    paint->transformPoints = 0;
    std::vector<CShapeOutline*> list;
    paint->Interpolate(startState, endState, 0, 8);
    paint->ClearOutline();
    // Fill points add a placement without a character (-1) during this walk. The second walk
    // passes an empty callback, so they are not added twice.
    WalkState(
        *paint,
        [&](CSwfBrush& source, int32_t, bool) {
            list.push_back(NewOutline(&source));
            return list.back();
        },
        [&]() { target.AddSwfPlacement(paint, -1, -1, flags | 8, 0, 0); });
    paint->ClearOutline();
    paint->Interpolate(startState, endState, 1, 8);
    size_t cursor = 0;
    WalkState(
        *paint,
        [&](CSwfBrush& source, int32_t, bool) -> CShapeOutline* {
            // The end state may ask for more outlines than the start state made. The surplus gets
            // null, and WalkState discards its points.
            if (cursor >= list.size())
                return nullptr;
            CShapeOutline* o = list[cursor++];
            o->SetSource(&source);
            return o;
        },
        []() {});
    for (CShapeOutline* o : list) {
        // A pair that cannot be matched returns -1 and gets no placement, but its outline is still
        // released below.
        int32_t id = WriteMorphShape(target, *o, paint, flags);
        if (id != -1)
            target.AddSwfPlacement(paint, id, -1, flags, 0, 0);
        ReleaseReference(o);
    }
    paint->ClearOutline();
    paint->transformPoints = keptTransform;
}
