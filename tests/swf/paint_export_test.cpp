// Paintings in SWF exports: the outline builder's path commands, the shapes of fill groups and fill
// regions with their placements, the bitmap path for effects shapes cannot carry, and morph shapes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "swf/swf_export.h"
#include "object/model_setup.h"
#include "swf/swf_paint_export.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "swf_brushes.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using namespace swf_test;

namespace {

// A brush's content is the order of these calls: one argument adds a command kind, two add a
// point. A kind unit goes in before the points it governs.
void Add(CBrush* brush, int32_t kind) { brush->AddUnit(NewBrushStrokeUnit(kind), -1, 0); }
void Add(CBrush* brush, double x, double y) { brush->AddUnit(NewVector2DUnit(x, y), -1, 0); }

// A square ring of lines around (x0, y0)-(x1, y1), ended with kind.
void Square(CBrush* brush, double x0, double y0, double x1, double y1, int32_t end) {
    // The corners run from (x0, y0) along the y0 side and round to (x0, y1). The side back to the
    // first corner is not added, so closing the ring is left to the end unit: 8 for a closed
    // stroke, 10 for a fill.
    Add(brush, 5);
    Add(brush, x0, y0), Add(brush, x1, y0), Add(brush, x1, y1), Add(brush, x0, y1);
    Add(brush, end);
}

// Fixture that owns the reference-counted paintings and outlines a test makes through it, so a
// test that stops early at a failed ASSERT still gives them back.
class PaintExport : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        EnsureTypeRegistry();
    }
    void TearDown() override {
        // Released before the base class tears down, while its setup is still in place.
        for (CUnit* u : held_)
            ReleaseReference(u);
        SwfTest::TearDown();
    }
    // The reference taken here belongs to the fixture. A test must not release the painting
    // itself, or TearDown would release it a second time.
    CPaint* NewPaint() {
        auto* p = new CPaint(1);
        AddReference(p);
        held_.push_back(p);
        return p;
    }
    // Built without a brush as its source, which is enough for reading back path commands. The
    // morph tests make their own outlines where they need a brush.
    CShapeOutline* NewOutline() {
        auto* o = new CShapeOutline(nullptr);
        AddReference(o);
        held_.push_back(o);
        return o;
    }
    // One reference per entry. A test that creates an object by hand may push it here, but must
    // take the reference first.
    std::vector<CUnit*> held_;
};

// One step of an outline's path. The kinds seen in these tests are 1 for a dot, 2 for the start of
// a subpath, 3 for a line, and 4 followed by 5 for a curve.
struct Command {
    int32_t kind;
    double x, y;
};

// Joins the outline's three parallel lists by index. The length comes from kinds, so xs and ys
// must hold at least as many entries.
std::vector<Command> Commands(CShapeOutline* o) {
    std::vector<Command> out;
    for (int32_t i = 0; i < o->kinds.Count(); ++i)
        out.push_back({o->kinds.GetInt(i), o->xs.GetDouble(i), o->ys.GetDouble(i)});
    return out;
}

// Picks the records of one type in their written order, skipping the others. The pointers are
// borrowed from the shape and last no longer than the export that owns it.
template <class T>
std::vector<T*> RecordsOf(CSwfDefineShape* shape) {
    std::vector<T*> out;
    for (int32_t i = 0; i < shape->shape->records.Count(); ++i)
        if (auto* r = dynamic_cast<T*>(shape->shape->records.At(i)))
            out.push_back(r);
    return out;
}

// Finds the tag that defines a placement's character. The search ends at the first tag with that
// id, so null means either that no tag has it or that the tag is not a shape; callers check before
// use.
CSwfDefineShape* ShapeOf(CSwfExport& target, int32_t id) {
    for (int32_t i = 0; i < target.movie->list.Count(); ++i)
        if (target.movie->list.At(i)->GetCharacterId() == id)
            return dynamic_cast<CSwfDefineShape*>(target.movie->list.At(i));
    return nullptr;
}

TEST_F(PaintExport, OutlineBuilderPaths) {
    CPaint* paint = NewPaint();
    // 5, p1, 5, p2, 5, p3 closed by a fill: a subpath from p1, lines to p2, p3 and back to p1.
    CShapeOutline* triangle = NewOutline();
    paint->PushPoint(10, 10, 5), paint->PushPoint(50, 10, 5), paint->PushPoint(30, 40, 5);
    BuildExportOutline(*paint, *triangle, 10);
    std::vector<Command> t = Commands(triangle);
    // One subpath start and three lines. Three points give two lines between them, and the fill
    // adds the third, back to (10, 10).
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].kind, 2);
    EXPECT_EQ(t[1].kind, 3);
    EXPECT_EQ(t[3].kind, 3);
    EXPECT_EQ(t[3].x, 10);
    EXPECT_EQ(t[3].y, 10);
    EXPECT_EQ(paint->PointCount(), 3);  // the working lists stay for the flattening
    // The builder leaves its points in the painting, so without this the next path would start
    // with the triangle's three points still in the lists.
    paint->ClearOutline();

    // A closed stroke of curve points c0..c3: a subpath at the midpoint of c0 and c1, then exactly four
    // curves, the last ending at the start.
    CShapeOutline* smooth = NewOutline();
    paint->PushPoint(0, 0, 6), paint->PushPoint(40, 0, 6), paint->PushPoint(40, 40, 6), paint->PushPoint(0, 40, 6);
    BuildExportOutline(*paint, *smooth, 8);
    std::vector<Command> s = Commands(smooth);
    // The start plus two entries for each of four curves, nine in all. A tenth or eleventh would
    // mean a doubled closing curve.
    ASSERT_EQ(s.size(), 1u + 4 * 2);
    EXPECT_EQ(s[0].kind, 2);
    EXPECT_EQ(s[0].x, 20);
    EXPECT_EQ(s[0].y, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[1 + 2 * i].kind, 4);
        EXPECT_EQ(s[2 + 2 * i].kind, 5);
    }
    // Index 7 is 1 + 2 * 3, the kind 4 entry of the fourth pair. A curve's end point is therefore
    // stored in the first entry of its pair, not in the kind 5 entry after it.
    EXPECT_EQ(s[7].x, 20);  // the last curve ends on the start
    EXPECT_EQ(s[7].y, 0);
    paint->ClearOutline();

    // A separate straight line (kind 2) and a dot (kind 1).
    CShapeOutline* line = NewOutline();
    paint->PushPoint(1, 1, 2), paint->PushPoint(9, 1, 2), paint->PushPoint(5, 5, 1);
    BuildExportOutline(*paint, *line, 7);
    std::vector<Command> l = Commands(line);
    // The two kind 2 points give a start and a line, and the kind 1 point adds a single entry with
    // no start before it.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].kind, 2);
    EXPECT_EQ(l[1].kind, 3);
    EXPECT_EQ(l[2].kind, 1);
    paint->ClearOutline();
}

TEST_F(PaintExport, FillGroupGivesOneShapeWithLineAndFill) {
    CPaint* paint = NewPaint();
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetFillColor(255, 0, 0);
    brush->SetLineColor(0, 0, 255);
    Add(brush, 5);
    Add(brush, 10, 10), Add(brush, 50, 10), Add(brush, 30, 40);
    Add(brush, 10);
    CSwfExport target;
    ExportPaintSwf(target, paint, 0);
    const auto& placements = target.State(paint).placements;
    ASSERT_EQ(placements.size(), 1u);  // the empty brush end writes nothing
    CSwfDefineShape* shape = ShapeOf(target, placements[0].characterId);
    ASSERT_NE(shape, nullptr);
    // Tag 32 is DefineShape3, whose colours carry alpha.
    EXPECT_EQ(shape->tagCode, 32);
    auto changes = RecordsOf<CSwfStyleChangeRecord>(shape);
    // A single style change sets the position, the line and the fill together, so the outline is
    // drawn once and not once for the fill and again for the line.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0]->stateLineStyle);
    // Which of the two fill slots is used depends on the side of the path the fill lies on, so
    // either is accepted.
    EXPECT_TRUE(changes[0]->stateFillStyle0 || changes[0]->stateFillStyle1);
    // 10 pixels are 200 twips and the offset makes 208. An exact half pixel would give 210, which
    // is not a multiple of 4.
    EXPECT_EQ(changes[0]->moveDeltaX, 10 * 20 + 8);  // half a pixel on the 4-twip grid
    EXPECT_EQ(RecordsOf<CSwfStraightEdgeRecord>(shape).size(), 3u);
    CByteStream out;
    EXPECT_TRUE(target.movie->WriteToStream(out, 8, 2000, 2000, 12));
}

TEST_F(PaintExport, FillRegionsLieBelowEveryOtherShape) {
    // The squares span 10 to 50 and 55 to 90 across, and 10 to 50 down. A seed at (30, 30) falls
    // in the first, (70, 30) in the second and (80, 80) in neither.
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> seeds;
        size_t regions;
    };
    const Row rows[] = {
        {"inside", {{30, 30}}, 1},
        {"outside", {{80, 80}}, 0},
        {"two", {{30, 30}, {70, 30}}, 2},
    };
    for (const Row& row : rows) {
        CPaint* paint = NewPaint();
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetFillColor(0, 255, 0);
        Square(brush, 10, 10, 50, 50, 8);
        Square(brush, 55, 10, 90, 50, 8);
        for (auto [x, y] : row.seeds) {
            // Kind 11 and the point after it form one seed, from which the exporter looks for the
            // enclosed region.
            Add(brush, 11);
            Add(brush, x, y);
        }
        CSwfExport target;
        ExportPaintSwfShapes(target, paint, 0);
        const auto& placements = target.State(paint).placements;
        size_t regions = 0;
        for (size_t i = 0; i < placements.size(); ++i) {
            // Flag 8 marks a placement as a fill region.
            bool region = (placements[i].flags & 8) != 0;
            if (region) {
                // The index equals the count of regions so far just as long as nothing else came
                // before. With one region and one other shape ahead, a region at index 2 would
                // meet a count of 1 and fail.
                EXPECT_EQ(i, regions) << row.name << ": a region above another shape";
                ++regions;
                CSwfDefineShape* shape = ShapeOf(target, placements[i].characterId);
                ASSERT_NE(shape, nullptr);
                for (auto* change : RecordsOf<CSwfStyleChangeRecord>(shape))
                    EXPECT_FALSE(change->stateLineStyle) << row.name;  // fill only
                // The squares are 40 and 35 pixels wide, so a filled one exceeds 600 twips. The
                // right limit is 52 pixels for one region, just past the first square's edge at
                // 50, and 92 for two, just past the second's at 90.
                EXPECT_GT(shape->bounds.right - shape->bounds.left, 30 * 20) << row.name;
                EXPECT_LT(shape->bounds.right, 52 * 20 + (row.regions == 2 ? 40 * 20 : 0)) << row.name;
            }
        }
        EXPECT_EQ(regions, row.regions) << row.name;
        // The squares' own outlines must be placed as well, even in the row whose seed finds no
        // region.
        EXPECT_GT(placements.size(), regions) << row.name;
    }
}

TEST_F(PaintExport, EffectsAndSoftShadowsGoOutAsBitmaps) {
    struct Row {
        const char* name;
        int32_t property;  // a brush effect switched on, or -1
        double shadowSoft;
        uint32_t flags;
        bool bitmap;
    };
    const Row rows[] = {
        {"plain", -1, 0, 0, false},
        {"line edge", kBrushLineEdge, 0, 0, true},
        {"line light", kBrushLineLight, 0, 0, true},
        {"soft shadow", -1, 3, 2, true},
        {"hard shadow", -1, 0, 2, false},
    };
    for (const Row& row : rows) {
        CPaint* paint = NewPaint();
        CBrush* brush = paint->GetCurrentBrush();
        brush->SetFillColor(255, 0, 0);
        if (row.property >= 0)
            brush->SetBoolean(row.property, true);
        paint->SetPropertyUnit("shadow_soft_width", NewNumberUnit(row.shadowSoft), 0, nullptr);
        Square(brush, 10, 10, 40, 30, 10);
        CSwfExport target;
        // Flag 2 asks for the shadow copy. The soft width is set in each row, but the bitmap is
        // expected where a width of 3 meets this flag, while a hard shadow stays a shape.
        ExportPaintSwf(target, paint, row.flags);
        const auto& placements = target.State(paint).placements;
        ASSERT_FALSE(placements.empty()) << row.name;
        // Flag 4 marks a placement drawn through a bitmap.
        bool bitmap = (placements[0].flags & 4) != 0;
        EXPECT_EQ(bitmap, row.bitmap) << row.name;
        EXPECT_EQ(placements[0].flags & 2, static_cast<int32_t>(row.flags & 2)) << row.name;
        if (bitmap) {
            ASSERT_EQ(placements.size(), 1u) << row.name;
            // A bitmap character and a shape filled with it, at the bounds' corner.
            CSwfDefineShape* shape = ShapeOf(target, placements[0].characterId);
            ASSERT_NE(shape, nullptr) << row.name;
            EXPECT_NE(dynamic_cast<CSwfBitmapFill*>(shape->shape->fillStyles->styles.At(0)), nullptr);
            // The bounds may reach outside the square's corner at (10, 10) to take in the stroke
            // or the blur, so the position may be smaller but not larger.
            EXPECT_LE(placements[0].x, 10);
            EXPECT_LE(placements[0].y, 10);
        }
        CByteStream out;
        EXPECT_TRUE(target.movie->WriteToStream(out, 8, 2000, 2000, 12)) << row.name;
    }
}

// A painting whose one brush holds the points, closed by a fill.
CPaint* StatePaint(const std::vector<std::pair<double, double>>& points, CGradient* gradient) {
    // The caller owns the returned reference and must release it, since the fixture does not hold
    // this painting.
    auto* paint = new CPaint(1);
    AddReference(paint);
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetFillColor(255, 0, 0);
    if (gradient != nullptr)
        brush->SetFillGradient(gradient);
    Add(brush, 5);
    for (auto [x, y] : points)
        Add(brush, x, y);
    Add(brush, 10);
    return paint;
}

// The end state: a copy of the start whose points are moved (keyframes are copies of one painting).
CPaint* EndState(CPaint* start, const std::vector<std::pair<double, double>>& points, CGradient* gradient) {
    // Cloning keeps the same units in the same order, so both states pair up point by point.
    // Surplus points in the list are ignored, and vectors beyond its end keep their start
    // position.
    auto* end = static_cast<CPaint*>(start->Clone(58));
    AddReference(end);
    CBrush* brush = end->GetCurrentBrush();
    size_t n = 0;
    for (int32_t i = 0; i < brush->Count() && n < points.size(); ++i)
        if (brush->ItemAt(i)->IsVector2D()) {
            auto* p = static_cast<CVector2D*>(brush->ItemAt(i));
            p->x = points[n].first, p->y = points[n].second;
            ++n;
        }
    if (gradient != nullptr)
        brush->SetFillGradient(gradient);
    return end;
}

CSwfDefineMorphShape* MorphOf(CSwfExport& target) {
    for (int32_t i = 0; i < target.movie->list.Count(); ++i)
        if (auto* m = dynamic_cast<CSwfDefineMorphShape*>(target.movie->list.At(i)))
            return m;
    return nullptr;
}

TEST_F(PaintExport, MorphOfASquareIntoAWiderRectangle) {
    CPaint* start = StatePaint({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, nullptr);
    CPaint* end = EndState(start, {{0, 0}, {60, 0}, {60, 20}, {0, 20}}, nullptr);
    // A third copy, because the export changes the painting it is given; start and end stay as the
    // two states to read from.
    CPaint* paint = static_cast<CPaint*>(start->Clone(58));
    AddReference(paint);
    CSwfExport target;
    ExportPaintSwfMorphShape(target, paint, start, end, 0);
    const auto& placements = target.State(paint).placements;
    CSwfDefineMorphShape* morph = MorphOf(target);
    ASSERT_NE(morph, nullptr);
    int32_t startLines = 0, endLines = 0;
    for (int32_t i = 0; i < morph->startEdges.records.Count(); ++i)
        startLines += dynamic_cast<CSwfStraightEdgeRecord*>(morph->startEdges.records.At(i)) != nullptr;
    for (int32_t i = 0; i < morph->endEdges.records.Count(); ++i)
        endLines += dynamic_cast<CSwfStraightEdgeRecord*>(morph->endEdges.records.At(i)) != nullptr;
    // Three given sides and the closing one. Both edge lists need the same count, as a morph moves
    // each start edge to its partner.
    EXPECT_EQ(startLines, 4);
    EXPECT_EQ(endLines, 4);
    // The right side moves from 20 to 60 pixels. Comparing the difference cancels whatever offset
    // or line width both states share.
    EXPECT_EQ(morph->endBounds.right - morph->startBounds.right, 40 * 20);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].depth, -1);
    // The painting is left in the end state.
    CVector2D* moved = static_cast<CVector2D*>(paint->GetCurrentBrush()->ItemAt(2));
    EXPECT_EQ(moved->x, 60);
    CByteStream out;
    EXPECT_TRUE(target.movie->WriteToStream(out, 8, 2000, 2000, 12));
    for (CUnit* u : std::vector<CUnit*>{paint, start, end})
        ReleaseReference(u);
}

TEST_F(PaintExport, MorphOutlinesOfDifferentPointCountsWriteNothing) {
    TestBrush brush;
    CSwfExport target;
    CShapeOutline* o = NewOutline();
    // Five points against six.
    auto* fresh = new CShapeOutline(&brush);
    AddReference(fresh);
    held_.push_back(fresh);
    fresh->SetFlags(true, true);
    const double start[5][2] = {{0, 0}, {20, 0}, {30, 10}, {20, 20}, {0, 20}};
    const double end[6][2] = {{0, 0}, {20, 0}, {30, 10}, {25, 15}, {20, 20}, {0, 20}};
    for (auto& p : start)
        fresh->AddLine(p[0], p[1]);
    // Setting a source again starts the end state: lines added before it belong to the start
    // outline, those after it to the end outline.
    fresh->SetSource(&brush);
    for (auto& p : end)
        fresh->AddLine(p[0], p[1]);
    EXPECT_EQ(WriteMorphShape(target, *fresh, nullptr, 0), -1);
    // Without an end brush, nothing either.
    o->AddLine(0, 0);
    o->AddLine(5, 5);
    EXPECT_EQ(WriteMorphShape(target, *o, nullptr, 0), -1);
    // Both refused calls wrote to the same export, so an empty list shows that neither left a
    // partial tag behind.
    EXPECT_EQ(target.movie->list.Count(), 0);
}

TEST_F(PaintExport, MorphGradientWithFewerEndStopsTakesTheLastStop) {
    auto* g0 = new CGradient(true);
    AddReference(g0);
    g0->SetStopColor(2, 0x00FF00);  // three stops: white at 0, green at 50, grey at 100
    auto* g1 = new CGradient(true);  // two stops: white and red
    AddReference(g1);
    // Colours are packed with red in the lowest byte, so 0x0000FF is the red that the last record
    // is checked for.
    g1->SetStopColor(1, 0x0000FF);
    BrushSettings startSettings, endSettings;
    startSettings.gradient = g0;
    endSettings.gradient = g1;
    TestBrush startBrush(startSettings), endBrush(endSettings);
    auto* o = new CShapeOutline(&startBrush);
    AddReference(o);
    held_.push_back(o);
    o->SetFlags(true, true);
    // Both outlines have four points, so the point counts match and the gradients' stop counts are
    // the one mismatch under test.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {20, 0}, {20, 20}, {0, 0}})
        o->AddLine(x, y);
    o->SetSource(&endBrush);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {40, 0}, {40, 20}, {0, 0}})
        o->AddLine(x, y);
    CSwfExport target;
    ASSERT_GT(WriteMorphShape(target, *o, nullptr, 0), 0);
    CSwfDefineMorphShape* morph = MorphOf(target);
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->fillStyles.Count(), 1);
    auto* fill = dynamic_cast<CSwfMorphGradientFill*>(morph->fillStyles.styles.At(0));
    ASSERT_NE(fill, nullptr);
    // The larger stop count, here the start's, sets the number of records. Start stop i is paired
    // with end stop min(i, 1), which gives 0, 1, 1.
    ASSERT_EQ(fill->gradient->records.Count(), 3);
    auto* middle = static_cast<CSwfMorphGradRecord*>(fill->gradient->records.At(1));
    auto* last = static_cast<CSwfMorphGradRecord*>(fill->gradient->records.At(2));
    EXPECT_EQ(middle->startColour.green, 255);
    EXPECT_EQ(middle->endRatio, 255);  // paired with the end gradient's stop 1, its last
    EXPECT_EQ(last->endRatio, 255);    // the missing stop takes the last stop too
    EXPECT_EQ(last->endColour.red, 255);
    EXPECT_EQ(last->endColour.blue, 0);
    CByteStream out;
    EXPECT_TRUE(target.movie->WriteToStream(out, 8, 2000, 2000, 12));
    ReleaseReference(g0);
    ReleaseReference(g1);
}

}  // namespace
