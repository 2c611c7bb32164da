// Sliders, colour inputs and the timeline controls' sizes.
#include "page/items/item_pools.h"
#include "object/array.h"
#include "page/slider_items.h"
#include "page_draw_support.h"

using namespace page_test;

namespace {

[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

CLayoutItem* FirstOfKind(CHTML* page, int32_t kind) {
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kind) return item;
    return nullptr;
}

TEST(Sliders, DragValuesRoundDownToTheIncrementWithinTheRange) {
    CSliderItem* s = NewSliderItem();
    s->minimum = 0, s->maximum = 10, s->increment = 2;
    s->width = 112;  // 100 pixels of travel
    s->dragStartValue = 0, s->dragStartX = 0;
    const std::pair<int32_t, double> cases[] = {{59, 4}, {60, 6}, {-30, 0}, {500, 10}, {100, 10}, {19, 0}};
    for (auto [x, value] : cases) EXPECT_DOUBLE_EQ(SliderValueAt(*s, x), value) << x;
    s->increment = 0;
    EXPECT_NEAR(SliderValueAt(*s, 59), 5.9, 1e-12);
    // A slider no wider than its thumb does not drag (no division by zero).
    s->width = 12;
    s->value = 3;
    EXPECT_FALSE(SliderCanDrag(*s));
    EXPECT_FALSE(SliderDragTo(s, 80));
    EXPECT_EQ(s->value, 3);
    ReleaseLayoutItem(s);
}

TEST(Sliders, DraggingWritesTheValueBackAndRunsOnChange) {
    Page page("<LET VALUE={level = 2}><INPUT TYPE=slider NAME=level MIN=0 MAX=10 INC=2 onChange={changes = changes + 1}>"
              "<LET VALUE={changes = 0}>");
    ASSERT_TRUE(GiveCanvas(page.get(), 200, 40));
    page->Parse();
    auto* s = static_cast<CSliderItem*>(FirstOfKind(page.get(), kItemSlider));
    if (s == nullptr) GTEST_SKIP() << "the page has no slider item";
    page->Layout(200, true);
    s->width = 112;
    s->value = 2;
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    // The thumb stands at 2/10 of the travel and answers the hit test.
    EXPECT_EQ(s->thumb.left, s->x + 20);
    ASSERT_TRUE(s->HitTest(s->thumb.left + 3, s->y + 5));
    EXPECT_TRUE(SliderDragTo(s, s->thumb.left + 3 + 39));  // +3.9 from 2: 5.9, down to 4
    EXPECT_EQ(s->value, 4);
    EXPECT_EQ(page->Evaluate("level")->AsNumber(nullptr), 4);
    EXPECT_EQ(page->Evaluate("changes")->AsNumber(nullptr), 1);
}

TEST(Sliders, AnEmptyRangeDrawsOnlyTheTrack) {
    Page page("");
    ASSERT_TRUE(GiveCanvas(page.get(), 120, 20));
    CSliderItem* s = NewSliderItem();
    s->x = 0, s->y = 0, s->width = 100;
    s->minimum = s->maximum = 5;
    DrawSlider(s, page->GetBitmapData()->memoryDc.get(), 0, 0);
    EXPECT_EQ(s->thumb.right, s->thumb.left);
    EXPECT_EQ(PixelAt(page.get(), 50, 2), 0xFFFFFFu);  // no thumb above the track
    EXPECT_NE(PixelAt(page.get(), 50, 6), 0xFFFFFFu);  // the track's top line
    ReleaseLayoutItem(s);
}

TEST(ColorInputs, MappingsAndInterpolation) {
    const struct {
        const char* mapping;
        double number, t;
    } cases[] = {{"center", 0, 0.5}, {"center", -100, 0}, {"double", 100, 0.5}, {"inverse", 25, 0.75}, {"", 40, 0.4}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ColorInputNumberToT(c.mapping, c.number), c.t) << c.mapping;
        EXPECT_DOUBLE_EQ(ColorInputTToNumber(c.mapping, c.t), c.number) << c.mapping;
    }
    CColorInputItem* c = NewColorInputItem();
    EXPECT_EQ(c->width, 100);
    EXPECT_EQ(c->height, 13);
    uint8_t out[4];
    ColorInputInterpolate(*c, 0.5, out);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[3], 255);
    c->gamma = 2;
    ColorInputInterpolate(*c, 0.5, out);
    EXPECT_EQ(out[1], 64);
    std::copy(out, out + 4, c->current);
    EXPECT_NEAR(ColorInputInverse(*c), 0.5, 0.01);
    // Equal end colours have no inverse.
    std::fill(c->second, c->second + 4, 0);
    EXPECT_EQ(ColorInputInverse(*c), 0);
    ReleaseLayoutItem(c);
}

// A colour input with mapping "center" reading the number 0 places its knob in the middle; one no
// wider than twice its knob does not drag.
TEST(ColorInputs, KnobFollowsTheBoundNumber) {
    Page page("<LET VALUE={amount = 0}><INPUT TYPE=color NAME=amount MODE=center>");
    page->Parse();
    auto* c = static_cast<CColorInputItem*>(FirstOfKind(page.get(), kItemColorInput));
    if (c == nullptr) GTEST_SKIP() << "the page has no colour input";
    ColorInputBind(c);
    EXPECT_EQ(ColorInputRestingKnob(*c), c->width / 2);
    EXPECT_TRUE(ColorInputPress(c, c->x + c->knob));  // the left end: t 0, "center" -100
    EXPECT_EQ(page->Evaluate("amount")->AsNumber(nullptr), -100);
    EXPECT_TRUE(ColorInputDragTo(c, c->x + c->width));  // clamped to the right end
    EXPECT_EQ(page->Evaluate("amount")->AsNumber(nullptr), 100);
    ColorInputRelease(c);
    c->width = 2 * c->knob;
    EXPECT_FALSE(ColorInputCanDrag(*c));
    EXPECT_FALSE(ColorInputPress(c, c->x + 3));
    EXPECT_EQ(page->Evaluate("amount")->AsNumber(nullptr), 100);
}

TEST(TimelineControls, ContentWidths) {
    CRulerItem* ruler = NewRulerItem();
    ruler->mode = 1;
    EXPECT_EQ(RulerContentWidth(*ruler, 50), 100);
    ruler->mode = 0;
    EXPECT_EQ(RulerContentWidth(*ruler, 10), 9 * 14);
    EXPECT_EQ(RulerContentWidth(*ruler, -1), 9 * 200);
    EXPECT_EQ(FramesScrollRange(-1), 100);
    EXPECT_EQ(FramesScrollRange(6), 90);
    ReleaseLayoutItem(ruler);
}

TEST(ProgressBars, FillToTheirFraction) {
    Page page("");
    ASSERT_TRUE(GiveCanvas(page.get(), 120, 20));
    CProgressItem* p = NewProgressItem();
    p->color = 0x0000FF;
    for (double fraction : {0.0, 0.5, 1.0, 7.0, -1.0}) {
        GiveCanvas(page.get(), 120, 20);
        p->fraction = fraction;
        DrawProgress(p, page->GetBitmapData()->memoryDc.get(), CRect{0, 0, 106, 14});
        int32_t filled = 0;
        for (int32_t x = 0; x < 120; x++) filled += PixelAt(page.get(), x, 7) == 0x0000FFu;
        double clamped = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
        EXPECT_EQ(filled, static_cast<int32_t>(100 * clamped)) << fraction;
    }
    ReleaseLayoutItem(p);
}

}  // namespace

namespace {

std::vector<int32_t> g_applied;

// A slider over a timeline steps through the frames on the way, makes the new one current and keeps
// it inside the scroll area (9 pixels a frame).
TEST(Sliders, TimelineSlidersStepThroughFrames) {
    Page page("<LET VALUE={pos = 0}><LET VALUE={left = 0}><INPUT TYPE=slider NAME=pos scroll=left>");
    page->Parse();
    auto* s = static_cast<CSliderItem*>(FirstOfKind(page.get(), kItemSlider));
    ASSERT_NE(s, nullptr);
    auto* frames = new CArray(true);
    AddReference(frames);
    for (int i = 0; i < 20; i++) frames->AddUnit(NewNumberUnit(i), -1, 0);
    frames->SetCurrentIndex(2);
    s->SetTimeline(frames);
    s->width = 1000;
    s->Prepare();
    EXPECT_EQ(s->maximum, 19);
    EXPECT_EQ(s->value, 2);
    EXPECT_EQ(s->width, 180);  // cut to 9 pixels a frame
    s->width = 60;             // narrower than the frames: the scroll follows
    SetSliderFrameHook([](CUnit*, int32_t index) { g_applied.push_back(index); });
    s->dragStartValue = 2, s->dragStartX = 0;
    EXPECT_TRUE(SliderDragTo(s, 25));  // 25 / 48 x 19 + 2 = 11.9: frame 11
    SetSliderFrameHook(nullptr);
    EXPECT_EQ(g_applied, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(frames->currentIndex, 11);
    EXPECT_EQ(page->Evaluate("pos")->AsNumber(nullptr), 11);
    EXPECT_EQ(page->Evaluate("left")->AsNumber(nullptr), 11 * 9 - 60 + 9);
    s->SetTimeline(nullptr);
    ReleaseReference(frames);
}

}  // namespace

namespace {

// The frames strip paints its cells: every fifth shaded, selected ones black, those after the last
// frame dark, the current one outlined; a press selects the frame under the pointer.
TEST(TimelineControls, FramesStripPaintsAndSelects) {
    Page page("<INPUT TYPE=frames WIDTH=90>");
    page->Parse();
    auto* strip = static_cast<CFramesItem*>(FirstOfKind(page.get(), kItemFrames));
    ASSERT_NE(strip, nullptr);
    auto* frames = new CArray(true);
    AddReference(frames);
    for (int i = 0; i < 7; i++) frames->AddUnit(NewNumberUnit(i), -1, 0);
    frames->SetCurrentIndex(2);
    strip->SetTimeline(frames);
    strip->x = 10, strip->width = 90, strip->height = 28;
    EXPECT_TRUE(FramesPress(strip, 10 + 9 * 3 + 4, false, false));
    EXPECT_EQ(strip->frameUnderPointer, 3);
    EXPECT_TRUE(frames->IsFrameSelected(3));
    EXPECT_FALSE(FramesPress(strip, 10 + 9 * 8, false, false));  // past the last frame
    FramesRelease(strip);
    EXPECT_EQ(strip->frameUnderPointer, -1);
    strip->Prepare();
    strip->PaintControl();
    CBitmap* canvas = TimelineControlBitmap(strip);
    ASSERT_NE(canvas, nullptr);
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = canvas->GetBitmapData()->PixelAddress(x, y);
        return p[2] | p[1] << 8 | static_cast<uint32_t>(p[0]) << 16;
    };
    EXPECT_EQ(at(4, 10), 0xE0E0E0u);        // frame 0: every fifth cell shaded
    EXPECT_EQ(at(9 + 4, 10), 0xF0F0F0u);    // frame 1
    EXPECT_EQ(at(27 + 4, 10), 0x000000u);   // frame 3 selected
    EXPECT_EQ(at(63 + 4, 10), 0xA0A0A0u);   // after the last frame
    EXPECT_EQ(at(9, 10), 0xC0C0C0u);        // a grid line
    EXPECT_EQ(at(18, 1), 0x8080A0u);        // the current frame's outline (160, 128, 128)
    strip->SetTimeline(nullptr);
    ReleaseReference(frames);
}

TEST(TimelineControls, RulersAreDrawnIntoTheirPage) {
    Page page("<INPUT TYPE=ruler seconds WIDTH=100>");
    ASSERT_TRUE(GiveCanvas(page.get(), 140, 40));
    page->Parse();
    page->Layout(140, true);
    auto* ruler = static_cast<CRulerItem*>(FirstOfKind(page.get(), kItemRuler));
    ASSERT_NE(ruler, nullptr);
    RedrawPage(page.get(), kPageDrawInputsOnly | kPageDrawNoInvalidate);
    EXPECT_EQ(ruler->height, 20);  // seconds: 100 wide, no scroll bar
    EXPECT_EQ(PixelAt(page.get(), ruler->x + 3, ruler->y + 12), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(page.get(), ruler->x, ruler->y + ruler->height - 1), 0u);  // the first long tick
}

}  // namespace
