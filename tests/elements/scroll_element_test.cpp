// The scroll bar element: the shapes every rebuild gives its parts, its size rules, the arrows' scripts
// for a linked text, setRatio and the handlers a run puts in place.
#include <gtest/gtest.h>

#include <string>

#include "element_test_support.h"
#include "elements/buttons/button.h"
#include "elements/buttons/scroll_element.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/unit_setters.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using namespace element_test;
using test_support::SetBool;
using test_support::SetNumber;
using test_support::SetText;

namespace {

// Creation goes by the registered type name, and the dynamic_cast turns an object of another class
// into null. The result is a raw pointer: a test either wraps it in Held at once or adds it to a
// layer.
CScrollElement* NewScroll() {
    InitElementScripts();
    return dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
}

// Holds two opposite corners, not a corner and a size: {kind, 0, 12, 12, 50} is 38 high. Equality
// is exact on the doubles, so expected values must be ones the layout arithmetic reaches without
// rounding error.
struct Box {
    int32_t kind;
    double x0, y0, x1, y1;
    bool operator==(const Box& o) const {
        return kind == o.kind && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// With this operator gtest prints the corners when a comparison fails. It has to stay in Box's own
// namespace to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "kind " << b.kind << " (" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// Reads a brush as stroke kind, first corner, second corner. A null brush or one with fewer than
// three items gives kind -1, which matches no expected box, so the comparison fails with a
// readable message. The casts are unchecked, so items 1 and 2 must be vectors.
Box BoxOf(CBrush* brush) {
    if (brush == nullptr || brush->Count() < 3)
        return {-1, 0, 0, 0, 0};
    auto* a = static_cast<CVector2D*>(brush->ItemAt(1));
    auto* b = static_cast<CVector2D*>(brush->ItemAt(2));
    return {StrokeKindOf(brush->ItemAt(0)), a->x, a->y, b->x, b->y};
}

// The arrow is the first item among the button's normal elements. In its paint, brush 0 is the
// background box and brush 1 the chevron. A missing button, an empty image or an item that is not
// a paint all give null.
CPaint* ArrowOf(CButton* button) {
    CImage* normal = button != nullptr ? button->GetNormalElements() : nullptr;
    return normal != nullptr && normal->Count() > 0 ? dynamic_cast<CPaint*>(normal->ItemAt(0)) : nullptr;
}

// The -1 values cannot pass for real limits in these tests, so they show up if GetDragLimits
// fails. EXPECT_TRUE does not stop the test, and the rectangle is returned either way.
CRect Limits(CScrollElement* s) {
    CRect r{-1, -1, -1, -1};
    EXPECT_TRUE(s->GetSlider()->GetDragLimits(r));
    return r;
}

}  // namespace

TEST(ScrollElement, DefaultsGiveTheDocumentedShapes) {
    Held<CScrollElement> s(NewScroll());
    ASSERT_NE(s.get(), nullptr);
    EXPECT_TRUE(s->IsA(kTypeScrollElement));
    EXPECT_STREQ(s->Class().displayName, "Scroll");
    EXPECT_STREQ(s->Class().typeKeyword, "scroll_bar");
    CRect b = s->GetLocalBounds(0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 12);
    EXPECT_EQ(b.bottom, 100);
    CBrush* base = s->GetBase()->GetBrush(0);
    EXPECT_EQ(BoxOf(base), (Box{kStrokeRoundedRectangle, 0, 0, 12, 100}));
    EXPECT_EQ(base->Number(kBrushRoundRadius), 40);
    // The arrows take 12 at each end of 100, which leaves a track of 76 from 12 to 88. The slider
    // fills half of it, 38, and so ends at 50; the other 38 is its travel.
    EXPECT_EQ(BoxOf(s->GetSlider()->GetBrush(0)), (Box{kStrokeRoundedRectangle, 0, 12, 12, 50}));
    // The limits bound the slider's position, not its drawn box: position 0 is the box at 12 to
    // 50, and position 38 puts it at 50 to 88, touching the down arrow.
    CRect lim = Limits(s.get());
    EXPECT_EQ(lim.left, 0);
    EXPECT_EQ(lim.top, 0);
    EXPECT_EQ(lim.right, 0);
    EXPECT_EQ(lim.bottom, 38);
    EXPECT_EQ(s->SliderTravel(), 38);
    EXPECT_TRUE(s->GetSlider()->GetSimpleSprite());
    EXPECT_EQ(BoxOf(ArrowOf(s->GetUpButton())->GetBrush(0)), (Box{kStrokeRoundedRectangle, 0, 0, 12, 12}));
    EXPECT_EQ(BoxOf(ArrowOf(s->GetDownButton())->GetBrush(0)), (Box{kStrokeRoundedRectangle, 0, 88, 12, 100}));
    // The up chevron points up around the button's centre (6, 6), one unit being 1 pixel.
    CBrush* chevron = ArrowOf(s->GetUpButton())->GetBrush(1);
    ASSERT_NE(chevron, nullptr);
    auto* tip = static_cast<CVector2D*>(chevron->ItemAt(1));
    EXPECT_EQ(tip->x, 6);
    EXPECT_EQ(tip->y, 4);
    // The down button's centre is (6, 94), so its tip lies 2 below it at 96, mirroring the up tip
    // at 6 - 2 = 4.
    auto* downTip = static_cast<CVector2D*>(ArrowOf(s->GetDownButton())->GetBrush(1)->ItemAt(1));
    EXPECT_EQ(downTip->y, 96);
    // Each new bar has parts of its own.
    Held<CScrollElement> other(NewScroll());
    EXPECT_NE(other->GetSlider(), s->GetSlider());
    EXPECT_NE(ArrowOf(other->GetUpButton()), ArrowOf(s->GetUpButton()));
}

TEST(ScrollElement, RebuildFollowsSizeModeAndStyle) {
    struct Case {
        const char* what;
        double width, height, baseWidth;
        const char* mode;
        const char* style;
        Box base, slider, up, down;
        int32_t travel;
    };
    // base_width is a percentage: 50 of a width of 12 gives a base 6 wide, centred from 3 to 9,
    // while slider and arrows keep the full 12. At height 10 two arrows of 12 do not fit, so each
    // gets 5 and the slider shrinks to nothing at y 5 with no travel.
    const Case cases[] = {
        {"base at half width", 12, 100, 50, "vertical", "rounded", {16, 3, 0, 9, 100}, {16, 0, 12, 12, 50},
         {16, 0, 0, 12, 12}, {16, 0, 88, 12, 100}, 38},
        {"too short for a track", 12, 10, 100, "vertical", "rounded", {16, 0, 0, 12, 10}, {16, 0, 5, 12, 5},
         {16, 0, 0, 12, 5}, {16, 0, 5, 12, 10}, 0},
        {"bullet", 12, 100, 100, "vertical", "bullet", {16, 0, 0, 12, 100}, {3, 0, 12, 12, 50},
         {16, 0, 0, 12, 12}, {16, 0, 88, 12, 100}, 38},
        {"plain rectangles", 12, 100, 100, "vertical", "square", {3, 0, 0, 12, 100}, {3, 0, 12, 12, 50},
         {3, 0, 0, 12, 12}, {3, 0, 88, 12, 100}, 38},
        {"bevelled", 12, 100, 100, "vertical", "bevelled", {35, 0, 0, 12, 100}, {35, 0, 12, 12, 50},
         {35, 0, 0, 12, 12}, {35, 0, 88, 12, 100}, 38},
        // Across, the travel is the limits' width: their height, which setRatio moves by, is 0.
        {"horizontal", 100, 12, 100, "horizontal", "circular", {17, 0, 0, 100, 12}, {17, 12, 0, 50, 12},
         {17, 0, 0, 12, 12}, {17, 88, 0, 100, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bar for each row keeps one row's settings out of the next, and all five properties
        // are set before the Rebuild whose shapes are checked.
        Held<CScrollElement> s(NewScroll());
        SetNumber(s.get(), "scroll_width", c.width);
        SetNumber(s.get(), "scroll_height", c.height);
        SetNumber(s.get(), "base_width", c.baseWidth);
        SetText(s.get(), "mode", c.mode);
        SetText(s.get(), "style", c.style);
        s->Rebuild(false);
        EXPECT_EQ(BoxOf(s->GetBase()->GetBrush(0)), c.base);
        EXPECT_EQ(BoxOf(s->GetSlider()->GetBrush(0)), c.slider);
        EXPECT_EQ(BoxOf(ArrowOf(s->GetUpButton())->GetBrush(0)), c.up);
        EXPECT_EQ(BoxOf(ArrowOf(s->GetDownButton())->GetBrush(0)), c.down);
        EXPECT_EQ(s->SliderTravel(), c.travel);
    }
    // "bullet": round ends of radius 100, each arrow square towards the track.
    Held<CScrollElement> s(NewScroll());
    SetText(s.get(), "style", "bullet");
    s->Rebuild(false);
    EXPECT_EQ(s->GetBase()->GetBrush(0)->Number(kBrushRoundRadius), 100);
    CBrush* up = ArrowOf(s->GetUpButton())->GetBrush(0);
    CBrush* down = ArrowOf(s->GetDownButton())->GetBrush(0);
    EXPECT_EQ(up->Number(kBrushRoundRadius), 100);
    // Corners 3 and 4 face the track on the up arrow, 1 and 2 on the down arrow. The check of one
    // round corner on each catches a style that squares them all.
    EXPECT_STREQ(up->Text(kBrushRoundCorner3), "square");
    EXPECT_STREQ(up->Text(kBrushRoundCorner4), "square");
    EXPECT_STREQ(up->Text(kBrushRoundCorner1), "round");
    EXPECT_STREQ(down->Text(kBrushRoundCorner1), "square");
    EXPECT_STREQ(down->Text(kBrushRoundCorner2), "square");
    EXPECT_STREQ(down->Text(kBrushRoundCorner3), "round");
}

TEST(ScrollElement, SizeAndAutoSize) {
    Held<CScrollElement> s(NewScroll());
    SetBool(s.get(), "auto_size", false);
    // The rectangle is only 2 by 1, so both sizes are raised to the minimum of 4 while the
    // position is taken as given.
    s->SetFromRectangle(CRect{10, 20, 12, 21});
    EXPECT_EQ(s->GetX(), 10);
    EXPECT_EQ(s->GetY(), 20);
    EXPECT_EQ(s->GetNumberProperty("scroll_width"), 4);
    EXPECT_EQ(s->GetNumberProperty("scroll_height"), 4);
    s->SetBoundsRect(5.7, -2.5, 30, 200);
    // Positions are floored: 5.7 would round to 6, and truncation would turn -2.5 into -2.
    EXPECT_EQ(s->GetX(), 5);
    EXPECT_EQ(s->GetY(), -3);

    // With auto_size the bar stands along the target's right edge: target (100, 50)-(300, 250).
    Held<CImage> layer(new CImage(1));
    CImage* box = NewBox(0, 0, 200, 200);
    box->SetName("box", 0);
    box->SetPosition(100, 50);
    box->SetCenter(0, 0);
    layer->AddUnit(box, -1, kItemParent);
    CScrollElement* bar = NewScroll();
    layer->AddUnit(bar, -1, kItemParent);
    CString path;
    // The path is relative to the bar, so box and bar are both placed in the layer before it is
    // asked for.
    box->GetPath(path, kPathRelative, bar, false);
    SetText(bar, "link", path.data);
    EXPECT_EQ(bar->GetTarget(), box);
    bar->Rebuild(false);
    // The right edge is 300 and the box is 200 high; the bar starts at 299 and is 199 high, one
    // less in each case. Its width stays 12.
    EXPECT_EQ(bar->GetX(), 299);
    EXPECT_EQ(bar->GetY(), 50);
    EXPECT_EQ(bar->GetNumberProperty("scroll_height"), 199);
    EXPECT_EQ(bar->GetNumberProperty("scroll_width"), 12);
    // A link naming no element leaves the bar where it is, and there is no target.
    SetText(bar, "link", "relative\\[nothing@99]");
    EXPECT_EQ(bar->GetTarget(), nullptr);
    bar->SetBoundsRect(1, 2, 12, 50);
    bar->Rebuild(false);
    EXPECT_EQ(bar->GetX(), 1);
    EXPECT_EQ(bar->GetNumberProperty("scroll_height"), 50);
}

TEST(ScrollElement, SetRatioMovesTheSliderAlongItsTravel) {
    Held<CScrollElement> s(NewScroll());
    CPaint* slider = s->GetSlider();
    // Each ratio is multiplied by the travel of 38, so 0.5 gives 19. The order matters: ending on
    // 1 leaves the slider at 38, where the drag check below expects it.
    const std::pair<double, double> cases[] = {{0.5, 19}, {0, 0}, {1, 38}};
    for (auto [ratio, y] : cases) {
        CMethodCall call(nullptr);
        call.AddArgument(NewNumberUnit(ratio));
        // Goes through the method name, as a script call would; the later steps call
        // SetRatioPosition directly.
        DispatchMethod(s.get(), "setRatio", call);
        EXPECT_EQ(slider->GetY(), y) << ratio;
    }
    // Not while the user drags it.
    slider->DeclareBoolean("_drag", true, 1);
    s->SetRatioPosition(0.5);
    EXPECT_EQ(slider->GetY(), 38);
    SetBool(slider, "_drag", false);
    s->SetRatioPosition(0.5);
    EXPECT_EQ(slider->GetY(), 19);
    // Nor when the slider has no drag feature.
    slider->GetFeatures()->ClearArray(0);
    // _drag is already false here, so only the missing feature can explain why ratio 0 leaves the
    // slider at 19.
    s->SetRatioPosition(0);
    EXPECT_EQ(slider->GetY(), 19);
}

TEST(ScrollElement, LinkToAPictureLeavesTheArrowScriptsAlone) {
    Held<CImage> layer(new CImage(1));
    CImage* picture = NewBox(0, 0, 50, 50);
    picture->SetName("picture", 0);
    layer->AddUnit(picture, -1, kItemParent);
    CScrollElement* bar = NewScroll();
    layer->AddUnit(bar, -1, kItemParent);
    CString path;
    picture->GetPath(path, kPathRelative, bar, false);
    SetText(bar, "link", path.data);
    bar->Rebuild(false);
    // The link does lead to an element, but a picture is not a text, so the scripts stay empty.
    // One press script and one release script are sampled, from different arrows.
    EXPECT_STREQ(bar->GetUpButton()->GetButtonDownActions()->GetText(), "");
    EXPECT_STREQ(bar->GetDownButton()->GetButtonUpActions()->GetText(), "");
}

TEST(ScrollElement, ARunInstallsTheRepeatAndDragHandlersOnlyWithALink) {
    Held<CScrollElement> s(NewScroll());
    s->PrepareRun(0, 0, nullptr);
    EXPECT_EQ(s->GetEventActions(kTypeFeatureEventFrame, "onEnterFrame", false), nullptr);
    // A negative index means the property does not exist: without a link, a run does not even
    // declare the counters.
    EXPECT_LT(s->FindProperty("clicker"), 0);

    SetText(s.get(), "link", "relative\\[text@1]");
    s->PrepareRun(0, 0, nullptr);
    // The second run must not add to the handlers; the whole text is compared below, so a doubled
    // script would fail.
    s->PrepareRun(0, 0, nullptr);
    auto* frame = dynamic_cast<CActionScript*>(s->GetEventActions(kTypeFeatureEventFrame, "onEnterFrame", false));
    ASSERT_NE(frame, nullptr);
    // While clicker is non-zero, counter goes from 0 to -1 on the first frame, which scrolls at
    // once and resets it to 2. It then passes 1 and 0 and reaches -1 again, so the scroll repeats
    // every third frame.
    EXPECT_STREQ(frame->GetText(),
                 "if (clicker){ counter--; \r\nif (counter < 0){ counter = 2; \r\n"
                 "link(\"relative\\[text@1]\").clickScroll (clicker);}}\r\n");
    // With clicker at 0 the frame script does nothing.
    EXPECT_EQ(s->GetNumberProperty("clicker"), 0);
    EXPECT_EQ(s->GetNumberProperty("counter"), 0);
    CPaint* slider = s->GetSlider();
    EXPECT_FALSE(slider->GetBooleanProperty("_drag"));
    // The 38 in the move script is the travel of a default-sized bar, so position.y / 38 is the
    // inverse of setRatio: y 19 gives 0.5. The _drag flag set and cleared here is the one that
    // makes SetRatioPosition leave the slider alone.
    const std::pair<const char*, const char*> handlers[] = {
        {"onPress", "_drag = true;\r\n"},
        {"onRelease", "_drag = false;\r\n"},
        {"onMouseMove", "if (_drag) link(\"relative\\[text@1]\").moveScroll (position.y / 38);\r\n"},
    };
    for (auto [event, text] : handlers) {
        auto* a = dynamic_cast<CActionScript*>(slider->GetEventActions(kTypeFeatureEventMouse, event, false));
        ASSERT_NE(a, nullptr) << event;
        EXPECT_STREQ(a->GetText(), text) << event;
    }
}
