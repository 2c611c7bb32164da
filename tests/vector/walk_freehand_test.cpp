// The drawing walk's cases, flood fills at seed points, one-sided light, freehand simplification and
// polylines for extrusion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/image/bitmap.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "vector/vector_test_support.h"

namespace {

using namespace vector_test;

void Add(CBrush* brush, int32_t kind) { brush->AddUnit(NewBrushStrokeUnit(kind), -1, 0); }
void Add(CBrush* brush, double x, double y) { brush->AddUnit(NewVector2DUnit(x, y), -1, 0); }

// A white canvas element.
CBitmap* NewCanvas(int32_t w, int32_t h) {
    auto* b = new CBitmap(1);
    CBitmapData* data = b->GetBitmapData();
    data->SetSize(w, h, kPixelBgr);
    data->AllocatePixels();
    data->SetColor(255, 255, 255, 255);
    data->FillRect(CRect{0, 0, w, h});
    return b;
}

std::vector<int> Pixel(CBitmap* b, int32_t x, int32_t y) {
    CBitmapData* d = b->GetBitmapData();
    d->PixelAt(x, y);
    d->ReadPixel();
    return {d->red, d->green, d->blue};
}

const std::vector<int> kWhite{255, 255, 255};

TEST_F(Vector, FillPointFillsTheRingInsideAndSpreadsThroughAGap) {
    for (bool gap : {false, true}) {
        Held<CPaint> paint(new CPaint(1));
        Held<CBitmap> canvas(NewCanvas(60, 60));
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetFillColor(255, 0, 0);
        brush->SetBoolean(kBrushFillAntialias, false);
        brush->SetLineWidth(1, 0);
        // A ring of lines around (10..30, 10..30); with the gap its right side stops short.
        Add(brush, 5);
        Add(brush, 10, 10), Add(brush, 30, 10);
        Add(brush, gap ? 30 : 30, gap ? 18 : 30);
        if (gap) {
            Add(brush, 7);
            Add(brush, 5);
            Add(brush, 30, 20);
            Add(brush, 30, 30);
        }
        Add(brush, 10, 30), Add(brush, 10, 10);
        Add(brush, 7);
        // A second box to the right that the fill may reach through the gap.
        Add(brush, 5);
        Add(brush, 30, 10), Add(brush, 50, 10), Add(brush, 50, 30), Add(brush, 30, 30);
        Add(brush, 7);
        Add(brush, 11);
        Add(brush, 20, 20);
        ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));
        EXPECT_EQ(Pixel(canvas.get(), 20, 20), (std::vector<int>{255, 0, 0})) << gap;
        EXPECT_EQ(Pixel(canvas.get(), 5, 5), kWhite);
        EXPECT_EQ(Pixel(canvas.get(), 40, 20) == kWhite, !gap) << gap;
    }
}

TEST_F(Vector, OneSidedLightDrawsOneSideOfAClosedSquare) {
    auto sideCounts = [](const char* effect) {
        Held<CBrush> b(NewBrush(nullptr));
        b->SetLineWidth(6, 0);
        b->SetBoolean(kBrushLineLight, true);
        SetText(b.get(), "line_light_effect", effect);
        b->PrepareStyle();
        CPaintCore core;
        core.transformPoints = 0;
        Segments seg;
        core.PushPoint(10, 10, 5), core.PushPoint(30, 10, 5), core.PushPoint(30, 30, 5), core.PushPoint(10, 30, 5);
        core.FlattenOutline(seg.a, 8, nullptr);
        Canvas canvas(40, 40);
        core.DrawLines(&canvas.data, seg.a, 0, seg.Count(), CRect{0, 0, 40, 40}, b.get(), 1, 1, nullptr);
        int inside = 0, outside = 0;
        for (int32_t x = 14; x < 26; ++x) {
            inside += canvas.White(x, 12) ? 0 : 1;   // just inside the top edge
            outside += canvas.White(x, 8) ? 0 : 1;   // just outside it
        }
        return std::pair<int, int>{inside, outside};
    };
    auto both = sideCounts("normal");
    EXPECT_GT(both.first, 0);
    EXPECT_GT(both.second, 0);
    auto upper = sideCounts("upper");
    auto lower = sideCounts("lower");
    EXPECT_TRUE((upper.first == 0) != (upper.second == 0));
    EXPECT_TRUE((lower.first == 0) != (lower.second == 0));
    EXPECT_EQ(upper.first == 0, lower.second == 0);
}

// A child element that counts how often it is drawn.
class CountingChild : public CImage {
public:
    CountingChild() : CImage(1) {}
    bool DrawIntoCanvas(CBitmap*, const CRect*, int32_t, int32_t, uint32_t) override {
        ++draws;
        return true;
    }
    int draws = 0;
};

TEST_F(Vector, WalkOutsideTheClipStillDrawsChildrenWithFlagsZeroOnly) {
    Held<CPaint> paint(new CPaint(1));
    Held<CBitmap> canvas(NewCanvas(40, 40));
    CBrush* brush = paint->GetCurrentBrush();
    Add(brush, 3), Add(brush, 100, 100), Add(brush, 120, 120), Add(brush, 10);
    auto* child = new CountingChild;
    paint->AddUnit(child, -1, kItemParent);
    CRect clip{0, 0, 40, 40};
    EXPECT_TRUE(paint->DrawIntoCanvas(canvas.get(), &clip, 0, 0, 0));
    EXPECT_EQ(child->draws, 1);
    EXPECT_TRUE(paint->DrawIntoCanvas(canvas.get(), &clip, 0, 0, 2));
    EXPECT_TRUE(paint->DrawIntoCanvas(canvas.get(), &clip, 0, 0, 4));
    EXPECT_EQ(child->draws, 1);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(Pixel(canvas.get(), x, y), kWhite);
}

TEST_F(Vector, FillUnderBeforeLinesAndFillOverAfter) {
    for (int32_t closing : {10, 12}) {
        Held<CPaint> paint(new CPaint(1));
        Held<CBitmap> canvas(NewCanvas(40, 40));
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetFillColor(0, 0, 255);
        brush->SetLineWidth(4, 0);
        Add(brush, 5), Add(brush, 10, 10), Add(brush, 30, 10), Add(brush, 30, 30), Add(brush, 10, 30);
        Add(brush, closing);
        ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));
        // Just inside the edge the line lies over the fill, or the fill over the line.
        auto p = Pixel(canvas.get(), 20, 11);
        if (closing == 10)
            EXPECT_EQ(p, (std::vector<int>{0, 0, 0}));
        else
            EXPECT_EQ(p, (std::vector<int>{0, 0, 255}));
    }
}

TEST_F(Vector, ShadowPassThinsLinesOfFilledBrushes) {
    for (double hard : {0.4, 1.2}) {
        Held<CPaint> paint(new CPaint(1));
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetLineWidth(hard, 0);
        brush->SetBoolean(kBrushFill, true);
        Add(brush, 5), Add(brush, 10, 10), Add(brush, 30, 10), Add(brush, 30, 30), Add(brush, 10, 30);
        Add(brush, 10);
        SetNumber(paint.get(), "shadow_soft_width", 0);
        Held<CBitmap> canvas(NewCanvas(40, 40));
        ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 6));
        // Half width: max(0.5, hard) / 2 + 0: 0.25 or 0.6 are within 1.2; thicker ones are drawn.
        EXPECT_TRUE(double(brush->style.halfHard) + brush->style.soft <= 1.2);
        EXPECT_FALSE(brush->style.lineOn);
    }
    Held<CPaint> paint(new CPaint(1));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineWidth(2.6, 0);  // half width 1.3
    Add(brush, 5), Add(brush, 10, 10), Add(brush, 30, 10), Add(brush, 30, 30), Add(brush, 10);
    SetNumber(paint.get(), "shadow_soft_width", 0);
    Held<CBitmap> canvas(NewCanvas(40, 40));
    ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 6));
    EXPECT_TRUE(brush->style.lineOn);
}

TEST_F(Vector, PendingArcPoints) {
    struct Case {
        int32_t lastKind, pending, expectKind;
        bool mirrored;
    };
    const Case cases[] = {{22, 23, 5, false}, {5, 22, 22, true}};
    for (const Case& c : cases) {
        Held<CPaint> paint(new CPaint(1));
        Held<CBitmap> canvas(NewCanvas(40, 40));
        CBrush* brush = paint->GetCurrentBrush();
        Add(brush, 5), Add(brush, 10, 10), Add(brush, c.lastKind), Add(brush, 20, 10);
        paint->pendingPointOn = 1;
        paint->pendingX = 25, paint->pendingY = 20;
        paint->pendingKind = c.pending;
        ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));
        EXPECT_EQ(paint->pendingKind, c.expectKind);
        // The mirrored point (30, 30) lies beyond the pending one and widens the drawn area.
        EXPECT_EQ(Pixel(canvas.get(), 30, 30) != kWhite || Pixel(canvas.get(), 29, 29) != kWhite, c.mirrored);
    }
}

TEST_F(Vector, PencilRunsAreThinnedToSmoothPoints) {
    Held<CPaint> paint(new CPaint(1));
    CBrush* brush = paint->GetCurrentBrush();
    for (int32_t i = 0; i < 10; ++i) {
        Add(brush, i == 0 ? 18 : 19);
        Add(brush, i * 10.0, i * 5.0 + (i % 2) * 0.05);
    }
    paint->SimplifyPencilRuns(brush);
    ASSERT_EQ(brush->Count(), 4);
    EXPECT_EQ(StrokeKindOf(brush->ItemAt(0)), 6);
    EXPECT_EQ(StrokeKindOf(brush->ItemAt(2)), 6);
    EXPECT_DOUBLE_EQ(static_cast<CVector2D*>(brush->ItemAt(3))->x, 90);
    // A stroke that doubles back keeps its turning point.
    Held<CBrush> back(NewBrush(nullptr));
    const double xs[] = {0, 10, 20, 10};
    for (int32_t i = 0; i < 4; ++i) {
        Add(back.get(), i == 0 ? 30 : 31);
        Add(back.get(), xs[i], 0);
    }
    paint->SimplifyBrushRuns(back.get());
    EXPECT_EQ(back->Count(), 6);
    EXPECT_EQ(StrokeKindOf(back->ItemAt(0)), 31);
}

TEST_F(Vector, PolylinesOfARectangleAndOfNestedSquares) {
    Held<CPaint> paint(new CPaint(1));
    CBrush* brush = paint->GetCurrentBrush();
    Add(brush, 3), Add(brush, 10, 20), Add(brush, 50, 40), Add(brush, 7);
    CVector xs, ys, ends;
    paint->BuildPolylines(xs, ys, ends, 10);
    ASSERT_EQ(ends.Count(), 1);
    ASSERT_EQ(xs.Count(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(ys.GetDouble(i) == -20 || ys.GetDouble(i) == -40);
    // Two squares drawn the same way round come out turning opposite ways.
    Held<CPaint> nested(new CPaint(1));
    CBrush* b = nested->GetCurrentBrush();
    Add(b, 5), Add(b, 0, 0), Add(b, 100, 0), Add(b, 100, 100), Add(b, 0, 100), Add(b, 8);
    Add(b, 5), Add(b, 30, 30), Add(b, 70, 30), Add(b, 70, 70), Add(b, 30, 70), Add(b, 8);
    CVector px, py, pe;
    nested->BuildPolylines(px, py, pe, 10);
    ASSERT_EQ(pe.Count(), 2);
    auto turning = [&](int32_t from, int32_t to) {
        double area = 0;
        for (int32_t i = from; i < to; ++i) {
            int32_t j = i + 1 < to ? i + 1 : from;
            area += px.GetDouble(i) * py.GetDouble(j) - px.GetDouble(j) * py.GetDouble(i);
        }
        return area;
    };
    double first = turning(0, pe.GetInt(0)), second = turning(pe.GetInt(0), pe.GetInt(1));
    EXPECT_LT(first * second, 0);
}

}  // namespace

namespace {

// Rows of the canvas that hold a dark pixel in column x.
std::vector<int32_t> DarkRows(CBitmap* b, int32_t x, int32_t h) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < h; ++y)
        if (Pixel(b, x, y)[0] < 128)
            rows.push_back(y);
    return rows;
}

TEST_F(Vector, SegmentKindsCarryOverBrushesAndShortShapesDrawNothing) {
    Held<CPaint> paint(new CPaint(1));
    Held<CBitmap> canvas(NewCanvas(60, 60));
    CBrush* first = paint->GetCurrentBrush();
    first->SetLineWidth(2, 0);
    // Points before any segment kind take kind 0 and draw no line; after kind 5 they do.
    Add(first, 5, 10), Add(first, 55, 10);
    Add(first, 5);
    Add(first, 5, 20), Add(first, 55, 20);
    // A later brush takes the last segment kind of the one before.
    CBrush* second = paint->NewBrush(false, true, true);
    Add(second, 5, 40), Add(second, 55, 40);
    // A rectangle kind followed by one point only draws no rectangle.
    Add(second, 3), Add(second, 20, 50);
    ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));
    for (int32_t x : {10, 30, 50})
        EXPECT_EQ(DarkRows(canvas.get(), x, 60), (std::vector<int32_t>{20, 40})) << x;
    for (int32_t y = 44; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_EQ(Pixel(canvas.get(), x, y), kWhite) << x << "," << y;
}

// A painting keeps its outline from one draw to the next. Every change of what the outline is built
// from, made after a draw, must show at the next draw exactly as in a fresh copy of the painting,
// which keeps nothing: a point moved in place, a shape setting, the painting moved, its curve quality,
// its brush replaced, another origin, and the shadow and own passes in turn.
TEST_F(Vector, AKeptOutlineFollowsEveryChangeOfWhatItWasBuiltFrom) {
    auto bytes = [](CBitmap* b) {
        const CBitmapData* d = b->GetBitmapData();
        return std::vector<uint8_t>(d->pixels, d->pixels + d->byteSize);
    };
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t ox;
        void (*change)(CPaint* paint, int32_t& ox);
    };
    const Case cases[] = {
        {"point moved in place", 0, 0,
         [](CPaint* p, int32_t&) { static_cast<CVector2D*>(p->GetBrush(0)->ItemAt(1))->x += 3; }},
        {"shape setting", 0, 0, [](CPaint* p, int32_t&) { p->GetBrush(0)->SetNumber(kBrushRoundRadius, 90); }},
        {"painting moved", 0, 0, [](CPaint* p, int32_t&) { p->SetPosition(2.25, 1.5); }},
        {"curve quality", 0, 0, [](CPaint* p, int32_t&) { SetNumber(p, "curve_quality", 1000); }},
        {"brush replaced", 0, 0,
         [](CPaint* p, int32_t&) {
             auto* copy = static_cast<CBrush*>(static_cast<CObject*>(p->GetBrush(0)->Clone(kCloneFull)));
             copy->SetNumber(kBrushRoundRadius, 10);
             p->SetSingleBrush(copy);
         }},
        {"another origin", 0, 0, [](CPaint*, int32_t& ox) { ox = -5; }},
        {"shadow pass", 2, 0, [](CPaint*, int32_t&) {}},
    };
    for (const Case& c : cases) {
        Held<CPaint> paint(new CPaint(1));
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetFillColor(40, 90, 200);
        brush->SetLineWidth(1.5, 0.5);
        brush->SetNumber(kBrushFillEdgeHardWidth, 4);
        brush->SetBoolean(kBrushFillLight, true);
        brush->SetNumber(kBrushRoundRadius, 40);
        Add(brush, kStrokeRoundedRectangle), Add(brush, 8, 6), Add(brush, 52, 30), Add(brush, 10);
        SetNumber(paint.get(), "shadow_offset", 3);
        Held<CBitmap> before(NewCanvas(64, 44));
        ASSERT_TRUE(paint->DrawIntoCanvas(before.get(), nullptr, c.ox, 0, 0)) << c.name;
        int32_t ox = c.ox;
        c.change(paint.get(), ox);
        Held<CBitmap> kept(NewCanvas(64, 44)), fresh(NewCanvas(64, 44));
        ASSERT_TRUE(paint->DrawIntoCanvas(kept.get(), nullptr, ox, 0, c.flags)) << c.name;
        Held<CPaint> copy(static_cast<CPaint*>(static_cast<CObject*>(paint->Clone(kCloneFull))));
        ASSERT_TRUE(copy->DrawIntoCanvas(fresh.get(), nullptr, ox, 0, c.flags)) << c.name;
        EXPECT_NE(bytes(kept.get()), bytes(before.get())) << c.name;
        EXPECT_EQ(bytes(kept.get()), bytes(fresh.get())) << c.name;
        // Drawn again unchanged, the kept outline gives the same pixels.
        Held<CBitmap> again(NewCanvas(64, 44));
        ASSERT_TRUE(paint->DrawIntoCanvas(again.get(), nullptr, ox, 0, c.flags)) << c.name;
        EXPECT_EQ(bytes(again.get()), bytes(fresh.get())) << c.name;
    }
}

}  // namespace
