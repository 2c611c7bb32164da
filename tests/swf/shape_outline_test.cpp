// The shape outline (swf/shape_outline.*): rounding to twips, collinear points, winding, DefineShape3
// records and SVG path data, drawn with painting brushes through their adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/swf_export.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf_brushes.h"
#include "swf/shape_outline.h"
#include "swf/swf_test_util.h"

using swf_test::BrushSettings;
using swf_test::TestBrush;

namespace {

// The tests build a path on an outline from Make with MoveTo, AddLine and AddCurve, then either
// look into the outline's own lists or export it into a CSwfExport and read back the records of
// the last shape. The fixture holds one reference to each outline it made, so the tests don't
// release any themselves.
class ShapeOutlineTest : public swf_test::SwfTest {
protected:
    void TearDown() override {
        // Brushes are locals of the test bodies and are already destroyed here, so releasing an
        // outline must not depend on its brush.
        for (CShapeOutline* o : held_) ReleaseReference(o);
        held_.clear();
        SwfTest::TearDown();
    }

    // An outline held for the test; released at the end.
    CShapeOutline* Make(CShapeBrush* brush) {
        auto* o = new CShapeOutline(brush);
        AddReference(o);
        held_.push_back(o);
        return o;
    }
    std::vector<CShapeOutline*> held_;
};

// The shape the outline added: its SHAPEWITHSTYLE records.
CSwfDefineShape3* LastShape(CSwfExport& target) {
    // Needs a list whose last record is a shape: the cast is unchecked and an empty list would
    // give index -1. Call it only after an export that did not return -1.
    return static_cast<CSwfDefineShape3*>(target.movie->list.At(target.movie->list.Count() - 1));
}

// Filters by dynamic type and keeps the order, so an index into the result counts records of that
// type alone. The pointers are borrowed from the shape, not copies.
template <class T>
std::vector<T*> RecordsOf(CSwfDefineShape3* shape) {
    std::vector<T*> out;
    for (int32_t i = 0; i < shape->shape->records.Count(); ++i) {
        if (auto* r = dynamic_cast<T*>(shape->shape->records.At(i))) out.push_back(r);
    }
    return out;
}

TEST_F(ShapeOutlineTest, RoundingAddsHalfAPixelOnAFourTwipGrid) {
    CShapeOutline* o = Make(nullptr);
    o->MoveTo(10.0, 10.1);
    // The first line after a move opens the contour and gets kind 2. It is kept even on the move's
    // own point, unlike the later line that rounds to the current point.
    o->AddLine(10.0, 10.1);
    o->AddLine(10.04, 10.14);  // rounds to the current point: dropped
    o->AddLine(-0.1, 0.3);
    o->AddCurve(-0.1, 0.3, 50, 50);  // control on the current point: a line
    o->AddCurve(50.01, 50.01, 50.02, 49.99);  // end on the current point: dropped
    o->RoundToTwips();
    ASSERT_EQ(o->twipKinds.Count(), 4);
    const int32_t kinds[4] = {1, 2, 3, 3};
    const int32_t xs[4] = {208, 208, 8, 1008};
    const int32_t ys[4] = {212, 212, 16, 1008};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o->twipKinds.GetInt(i), kinds[i]) << i;
        EXPECT_EQ(o->twipXs.GetInt(i), xs[i]) << i;
        EXPECT_EQ(o->twipYs.GetInt(i), ys[i]) << i;
    }
}

TEST_F(ShapeOutlineTest, CommandsGoToTheSecondPathOnceItHasABrush) {
    TestBrush brush;
    CShapeOutline* o = Make(&brush);
    o->MoveTo(0, 0);
    o->AddLine(1, 1);
    BrushSettings wide;
    wide.hardWidth = 4;  // a rounded line reaches 2 pixels out
    TestBrush end(wide);
    o->SetSource(&end);
    // From here on the first path stays at its two entries, and each command lands in the second
    // lists.
    o->MoveTo(5, 5);
    o->AddLine(6, 7);
    o->AddCurve(8, 9, 10, 11);
    EXPECT_EQ(o->kinds.Count(), 2);
    ASSERT_EQ(o->secondKinds.Count(), 4);
    EXPECT_EQ(o->secondKinds.GetInt(1), 2);
    // A curve takes two entries: kind 4 is its end and kind 5 its control, stored in that order
    // although AddCurve takes the control first.
    EXPECT_EQ(o->secondKinds.GetInt(2), 4);
    EXPECT_EQ(o->secondKinds.GetInt(3), 5);
    // The bounds cover the second path alone, since the first path's point at 0 would pull left
    // below 3. Its points run from (5, 5) to (10, 11), and the 2 pixels of reach give 3, 3, 12 and
    // 13.
    CRectF b = o->GetBounds();
    EXPECT_FLOAT_EQ(b.left, 3);
    EXPECT_FLOAT_EQ(b.top, 3);
    EXPECT_FLOAT_EQ(b.right, 12);
    EXPECT_FLOAT_EQ(b.bottom, 13);
    o->RoundSecondToTwips();
    // Entry 3 is the curve's control, x = 8: 160 + 10 = 170, which drops to 168.
    EXPECT_EQ(o->secondTwipXs.GetInt(3), 8 * 20 + 8);
}

TEST_F(ShapeOutlineTest, CollinearLinePointsGoCurvesAndStartsStay) {
    CShapeOutline* o = Make(nullptr);
    // A rising straight run: the middle points go.
    o->MoveTo(0, 0);
    // Each contour repeats its start point as a line, because that entry (kind 2) is the contour's
    // real start; the move alone does not open one.
    o->AddLine(0, 0);
    o->AddLine(1, 1);
    o->AddLine(2, 2);
    o->AddLine(3, 3);
    // A curve on the same line: its end and control stay, and so does the line after it.
    o->AddCurve(4, 4, 5, 5);
    o->AddLine(6, 6);
    // The next contour starts on the line: its start stays.
    o->MoveTo(7, 7);
    o->AddLine(7, 7);
    o->AddLine(8, 8);
    // Eleven entries become nine: only (1, 1) and (2, 2) go. The line to (3, 3) stays because a
    // curve follows it, and (6, 6) because a move does.
    o->RemoveCollinearPoints();
    const int32_t kinds[] = {1, 2, 3, 4, 5, 3, 1, 2, 3};
    ASSERT_EQ(o->kinds.Count(), 9);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(o->kinds.GetInt(i), kinds[i]) << i;
    EXPECT_EQ(o->xs.GetDouble(2), 3);

    // A curved outline keeps every edge.
    CShapeOutline* round = Make(nullptr);
    round->MoveTo(0, 0);
    round->AddLine(0, 0);
    for (int i = 1; i <= 8; ++i) round->AddCurve(i * 2 - 1, i * 2 - 1, i * 2, i * 2);
    round->RemoveCollinearPoints();
    // The move and the contour's start, then an end and a control for each of the eight curves,
    // though all the points lie on one line.
    EXPECT_EQ(round->kinds.Count(), 2 + 16);
}

TEST_F(ShapeOutlineTest, WindingChoosesTheFillSide) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool counterClockwise;
    };
    // With y growing downwards, the row that counts as counter-clockwise runs clockwise on the
    // stage. Its inside lies to the right of each edge, which is the side fill style 1 paints; the
    // other row has its inside on the left, fill style 0.
    const Row rows[] = {
        {"right, down, left", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},
        {"down, right, up", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, false},
    };
    for (const Row& row : rows) {
        BrushSettings fillOnly;
        fillOnly.line = false;
        TestBrush brush(fillOnly);
        // A fresh export for each row, so that the result is 1 both times and LastShape finds this
        // row's shape.
        CSwfExport target;
        CShapeOutline* o = Make(&brush);
        o->SetFlags(true, true);
        o->MoveTo(row.points[0].first, row.points[0].second);
        for (auto [x, y] : row.points) o->AddLine(x, y);
        EXPECT_EQ(o->IsCounterClockwise(), row.counterClockwise) << row.name;
        ASSERT_EQ(o->ExportSwfShape(target, nullptr, 0), 1);
        auto changes = RecordsOf<CSwfStyleChangeRecord>(LastShape(target));
        ASSERT_EQ(changes.size(), 2u);  // the move, and the contour start that selects the fill
        EXPECT_EQ(changes[1]->stateFillStyle1, row.counterClockwise) << row.name;
        EXPECT_EQ(changes[1]->stateFillStyle0, !row.counterClockwise) << row.name;
        EXPECT_EQ(row.counterClockwise ? changes[1]->fillStyle1 : changes[1]->fillStyle0, 1);
    }
}

TEST_F(ShapeOutlineTest, ShapeRecordsStylesAndBounds) {
    BrushSettings settings;
    settings.hardWidth = 3;
    settings.lineAlpha = 50;
    TestBrush brush(settings);
    CSwfExport target;
    CShapeOutline* o = Make(&brush);
    o->SetFlags(true, true);
    o->MoveTo(10, 10);
    o->AddLine(10, 10);
    o->AddLine(20, 10);
    o->AddCurve(20, 10, 10, 20);  // control on the current point: a straight edge
    o->AddCurve(0, 20, 10, 10);
    EXPECT_EQ(o->ExportSwfShape(target, nullptr, 0), 1);
    CSwfDefineShape3* shape = LastShape(target);
    // The bounds use the plain coordinates, without the half pixel that the edges' points gain:
    // the bottom is (20 + 1.5) x 20 = 430.
    EXPECT_EQ(shape->bounds.left, -30);  // every point, control points too, less the margin: (0 - 1.5) x 20
    EXPECT_EQ(shape->bounds.bottom, 430);
    auto* line = static_cast<CSwfLineStyle*>(shape->shape->lineStyles->styles.At(0));
    EXPECT_EQ(line->width, 60);  // half the hard width x 40
    EXPECT_EQ(line->colour.blue, 255);
    // The brush's alpha is a percentage: 50 x 255 / 100 = 127.5, cut to 127.
    EXPECT_EQ(line->colour.alpha, 127);
    EXPECT_TRUE(line->colour.hasAlpha);
    auto edges = RecordsOf<CSwfStraightEdgeRecord>(shape);
    ASSERT_EQ(edges.size(), 3u);  // the move's 5-twip mark, then two lines
    EXPECT_EQ(edges[1]->deltaX, 200);
    EXPECT_EQ(edges[2]->deltaX, -200);
    EXPECT_EQ(edges[2]->deltaY, 200);
    auto curves = RecordsOf<CSwfCurvedEdgeRecord>(shape);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->controlDeltaX, -200);
    // The anchor delta counts from the control point, not from the curve's start: x goes from 8 to
    // 208 and y from 408 to 208.
    EXPECT_EQ(curves[0]->anchorDeltaX, 200);
    EXPECT_EQ(curves[0]->anchorDeltaY, -200);
    auto changes = RecordsOf<CSwfStyleChangeRecord>(shape);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0]->stateLineStyle);  // line selected at the very start
    EXPECT_FALSE(changes[1]->stateLineStyle);
    EXPECT_TRUE(changes[1]->stateFillStyle0 || changes[1]->stateFillStyle1);
}

TEST_F(ShapeOutlineTest, OnlyAMoveGivesOneStyleChangeAndAFiveTwipEdge) {
    TestBrush brush;
    CSwfExport target;
    CShapeOutline* o = Make(&brush);
    o->MoveTo(1, 1);
    EXPECT_EQ(o->ExportSwfShape(target, nullptr, 0), 1);
    CSwfDefineShape3* shape = LastShape(target);
    ASSERT_EQ(shape->shape->records.Count(), 3);
    auto* change = dynamic_cast<CSwfStyleChangeRecord*>(shape->shape->records.At(0));
    auto* edge = dynamic_cast<CSwfStraightEdgeRecord*>(shape->shape->records.At(1));
    ASSERT_TRUE(change && edge);
    // 1 x 20 + 10 = 30, which drops to 28 on the four-twip grid.
    EXPECT_EQ(change->moveDeltaX, 28);
    EXPECT_EQ(edge->deltaX, 0);
    EXPECT_EQ(edge->deltaY, 5);
    EXPECT_NE(dynamic_cast<CSwfEndShapeRecord*>(shape->shape->records.At(2)), nullptr);
}

TEST_F(ShapeOutlineTest, EmptyPathsExportNothing) {
    TestBrush brush;
    CSwfExport target;
    CShapeOutline* o = Make(&brush);
    // With no commands the export returns -1 and adds no record, so a caller must check the result
    // before using it.
    EXPECT_EQ(o->ExportSwfShape(target, nullptr, 0), -1);
    EXPECT_EQ(target.movie->list.Count(), 0);
    CString svg;
    o->WriteSvgPath(svg, nullptr, 0);
    EXPECT_EQ(svg.length, 0);
}

TEST_F(ShapeOutlineTest, EdgesLongerThanAFieldAreSplit) {
    TestBrush brush;
    CSwfExport target;
    CShapeOutline* o = Make(&brush);
    o->SetFlags(true, true);
    o->MoveTo(0, 0);
    o->AddLine(0, 0);
    o->AddLine(3500, 0);         // 70000 twips
    o->AddLine(3500, 3500);
    o->AddCurve(0, 3500, 0, 0);  // 70000-twip control and anchor deltas
    ASSERT_EQ(o->ExportSwfShape(target, nullptr, 0), 1);
    CSwfDefineShape3* shape = LastShape(target);
    int64_t x = 0, y = 0;
    for (auto* e : RecordsOf<CSwfStraightEdgeRecord>(shape)) {
        // A delta field is signed and at most 17 bits wide, so it reaches only 65535; a 70000-twip
        // edge has to be cut in two.
        EXPECT_LE(e->numBits, 17);
        x += e->deltaX;
        y += e->deltaY;
    }
    // The move's mark, then two pieces for each of the two long lines.
    EXPECT_EQ(RecordsOf<CSwfStraightEdgeRecord>(shape).size(), 1u + 2 + 2);
    for (auto* c : RecordsOf<CSwfCurvedEdgeRecord>(shape)) {
        EXPECT_LE(c->numBits, 17);
        // Summing the pieces shows that cutting loses no twips: the lines add 70000 to x and to y,
        // and the curve takes both back.
        x += c->controlDeltaX + c->anchorDeltaX;
        y += c->controlDeltaY + c->anchorDeltaY;
    }
    EXPECT_GT(RecordsOf<CSwfCurvedEdgeRecord>(shape).size(), 1u);
    // Back at the contour's start; only the move's 5-twip mark remains.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    CByteStream out;
    EXPECT_TRUE(target.movie->WriteToStream(out, 8, 100, 100, 12));
}

TEST_F(ShapeOutlineTest, SvgPathData) {
    TestBrush brush;
    CShapeOutline* o = Make(&brush);
    o->MoveTo(0, 0);
    o->AddLine(10, 10);
    o->AddLine(30, 10);  // horizontal: h
    o->AddLine(30, 20);  // vertical: v
    o->AddLine(10.2, 30);
    o->AddCurve(0, 30, 10, 10);
    CString svg;
    o->WriteSvgPath(svg, nullptr, 0);
    // The contour's start is written as a second M, and the rest is relative. Numbers are rounded
    // twips over 20: 10.2 gives 212, so the line from 30 (608) is -396 / 20 = -19.8. Both of the
    // curve's points count from its start, unlike the anchor in a shape record: control 8 - 212 =
    // -204 gives -10.2, end 208 - 212 = -4 gives -0.2.
    EXPECT_STREQ(svg.data, "<path d=\"M0.4,0.4M10.4,10.4h20v10l-19.8,10q-10.2,0 -0.2,-20\" />\r\n");
}

}  // namespace
