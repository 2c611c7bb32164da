// Editing on the canvas: the handles around an element, the transform tool dragging them, the box
// resize and the commands that reposition an element.
#include <gtest/gtest.h>

#include <cmath>

#include "element_test_support.h"
#include "object/model_setup.h"

using namespace element_test;

namespace {

struct Geometry {
    double x, y, cx, cy, sx, sy, rotation;
};

CImage* NewPlaced(FakeCanvas& canvas, int32_t width, int32_t height, const Geometry& g) {
    CImage* e = canvas.Put(NewBox(0, 0, width, height));
    e->SetName("Box", 0);
    e->SetPosition(g.x, g.y);
    e->SetCenter(g.cx, g.cy);
    e->SetScale(g.sx, g.sy);
    e->SetRotation(g.rotation);
    e->UpdateMatrix();
    return e;
}

void ExpectFinite(CImage* e) {
    for (int32_t p : {kImageX, kImageY, kImageScaleX, kImageScaleY, kImageCenterX, kImageCenterY, kImageSheerX,
                      kImageSheerY, kImageRotation})
        EXPECT_TRUE(std::isfinite(e->NumberAt(p))) << ImagePropertyName(p);
}

}  // namespace

TEST(ElementEdit, NineHandlesAroundTheBounds) {
    EnsureTypeRegistry();
    Held<FakeCanvas> canvas(new FakeCanvas());
    // Content (-5, 0)-(100, 41) with the centre at (10, 20), placed at (200, 100), unscaled.
    CImage* e = canvas->Put(NewBox(-5, 0, 100, 41));
    e->SetPosition(200, 100);
    e->SetCenter(10, 20);
    e->UpdateMatrix();
    e->PlaceHandles();
    struct Expected {
        double x, y;
        int32_t dirX, dirY, kind;
    };
    // m = (-5 + 100) / 2 = 47 and n = 41 / 2 = 20, truncated; then moved by (200 - 10, 100 - 20).
    const Expected expected[9] = {{185, 80, 1, 1, kHandleFrame},   {237, 80, 0, 1, kHandleFrame},
                                  {290, 80, -1, 1, kHandleFrame},  {290, 100, -1, 0, kHandleFrame},
                                  {290, 121, -1, -1, kHandleFrame}, {237, 121, 0, -1, kHandleFrame},
                                  {185, 121, 1, -1, kHandleFrame}, {185, 100, 1, 0, kHandleFrame},
                                  {200, 100, 0, 0, kHandlePoint}};
    ASSERT_EQ(canvas->handles.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const FakeCanvas::Handle& h = canvas->handles[i];
        EXPECT_EQ(h.index, static_cast<int32_t>(i));
        EXPECT_EQ(h.element, e);
        EXPECT_DOUBLE_EQ(h.x, expected[i].x);
        EXPECT_DOUBLE_EQ(h.y, expected[i].y);
        EXPECT_EQ(h.dirX, expected[i].dirX);
        EXPECT_EQ(h.dirY, expected[i].dirY);
        EXPECT_EQ(h.kind, expected[i].kind);
        EXPECT_EQ(h.cursor, kCursorHandle);
    }
    // Handles of a child pass through the parent's matrix too.
    CImage* child = NewBox(0, 0, 10, 10);
    e->AddUnit(child, -1, kItemParent);
    child->UpdateOwnerLinks();
    child->PlaceHandles();
    ASSERT_EQ(canvas->handles.size(), 9u);
    EXPECT_DOUBLE_EQ(canvas->handles[0].x, 190);
    EXPECT_DOUBLE_EQ(canvas->handles[0].y, 80);
    // An empty element has the centre handle only; an element that cannot be selected has none.
    CImage* empty = canvas->Put(new CImage(1));
    empty->PlaceHandles();
    ASSERT_EQ(canvas->handles.size(), 1u);
    EXPECT_EQ(canvas->handles[0].index, 8);
    empty->selectableFlag = 0;
    canvas->handles.clear();
    empty->PlaceHandles();
    EXPECT_TRUE(canvas->handles.empty());
}

TEST(ElementEdit, TransformToolCases) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        const char* tool;
        int32_t width, height;
        Geometry start;
        int32_t handle, fromX, fromY, toX, toY;
        Geometry end;
    };
    const Case cases[] = {
        {"handle 3, left edge pivot", "scale", 100, 50, {0, 0, 0, 0, 1, 1, 0}, 3, 100, 0, 110, 0, {0, 0, 0, 0, 1.1, 1, 0}},
        {"handle 3, centred pivot", "scale", 100, 50, {50, 0, 50, 0, 1, 1, 0}, 3, 100, 0, 110, 0, {55, 0, 50, 0, 1.1, 1, 0}},
        {"handle 0", "move point", 100, 50, {50, 25, 50, 25, 1, 1, 0}, 0, 0, 0, -10, -20, {45, 15, 50, 25, 1.1, 1.4, 0}},
        {"handle 5", "scale", 100, 50, {0, 0, 0, 0, 1, 1, 0}, 5, 50, 50, 50, 75, {0, 0, 0, 0, 1, 1.5, 0}},
        {"handle 8 moves the centre", "scale", 100, 50, {10, 20, 0, 0, 2, 2, 0}, 8, 10, 20, 14, 22, {14, 22, 2, 1, 2, 2, 0}},
        {"move object", "move object", 100, 50, {10, 20, 5, 5, 1, 1, 30}, 2, 0, 0, 7, -3, {17, 17, 5, 5, 1, 1, 30}},
        {"move all", "move all", 100, 50, {10, 20, 5, 5, 1, 1, 0}, 8, 0, 0, -1, 1, {9, 21, 5, 5, 1, 1, 0}},
        {"an unknown tool changes nothing", "paint", 100, 50, {10, 20, 5, 5, 1, 1, 0}, 3, 0, 0, 9, 9, {10, 20, 5, 5, 1, 1, 0}},
        {"handle 9 changes nothing", "scale", 100, 50, {10, 20, 5, 5, 1, 1, 0}, 9, 0, 0, 9, 9, {10, 20, 5, 5, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<FakeCanvas> canvas(new FakeCanvas());
        canvas->tool = c.tool;
        CImage* e = NewPlaced(*canvas, c.width, c.height, c.start);
        ASSERT_TRUE(e->BeginTransformDrag(nullptr, c.fromX, c.fromY, c.handle));
        ASSERT_TRUE(e->DragTransform(c.handle, c.toX, c.toY));
        const Geometry& g = c.end;
        EXPECT_NEAR(e->GetX(), g.x, 1e-9);
        EXPECT_NEAR(e->GetY(), g.y, 1e-9);
        EXPECT_NEAR(e->GetCenterX(), g.cx, 1e-9);
        EXPECT_NEAR(e->GetCenterY(), g.cy, 1e-9);
        EXPECT_NEAR(e->GetScaleX(), g.sx, 1e-9);
        EXPECT_NEAR(e->GetScaleY(), g.sy, 1e-9);
        EXPECT_NEAR(e->GetRotation(), g.rotation, 1e-9);
        // The drag placed the handles again.
        EXPECT_EQ(canvas->handles.size(), 9u);
    }
}

TEST(ElementEdit, ShearAndRotation) {
    EnsureTypeRegistry();
    Held<FakeCanvas> canvas(new FakeCanvas());
    CImage* e = NewPlaced(*canvas, 100, 100, {100, 100, 50, 50, 1, 1, 0});
    canvas->tool = "sheer";
    // Started at the element's own y: sheerX stays; sheerY follows dy over the x distance.
    e->BeginTransformDrag(nullptr, 150, 100, 3);
    e->DragTransform(3, 160, 110);
    EXPECT_EQ(e->GetSheerX(), 0);
    EXPECT_DOUBLE_EQ(e->GetSheerY(), -10.0 / 50);
    e->BeginTransformDrag(nullptr, 100, 150, 5);
    e->DragTransform(5, 110, 150);
    EXPECT_DOUBLE_EQ(e->GetSheerX(), 10.0 / 50);

    // Rotating around the position, the pointer going round through the top (y < position y), where
    // the angle from the y axis jumps from pi to -pi: the rotation goes on without a jump.
    canvas->tool = "rotate";
    e->SetSheerX(0);
    e->SetSheerY(0);
    e->BeginTransformDrag(nullptr, 100, 200, 0);   // straight below: angle 0
    double previous = e->GetRotation();
    for (int32_t step = 1; step <= 72; ++step) {
        double a = step * 10 * 3.14159265358979 / 180;
        int32_t px = static_cast<int32_t>(std::lround(100 + 100 * std::sin(a)));
        int32_t py = static_cast<int32_t>(std::lround(100 + 100 * std::cos(a)));
        e->DragTransform(0, px, py);
        double r = e->GetRotation();
        EXPECT_LT(std::fabs(r - previous), 15) << step;
        previous = r;
    }
    // Two whole turns the other way round: -720 degrees, reached smoothly.
    EXPECT_NEAR(previous, -720, 1e-6);
}

TEST(ElementEdit, ZeroSizedDragBoxKeepsEveryValueFinite) {
    EnsureTypeRegistry();
    Held<FakeCanvas> canvas(new FakeCanvas());
    for (const char* tool : {"scale", "move point", "sheer", "rotate", "move object"}) {
        for (int32_t handle = 0; handle <= 8; ++handle) {
            SCOPED_TRACE(std::string(tool) + " " + std::to_string(handle));
            canvas->tool = tool;
            CImage* e = NewPlaced(*canvas, 0, 40, {5, 5, 5, 5, 0, 1, 0});
            e->BeginTransformDrag(nullptr, 5, 5, handle);
            e->DragTransform(handle, 17, -9);
            ExpectFinite(e);
            e->BeginTransformDrag(nullptr, 5, 5, handle);
            e->DragTransform(handle, 5, 5);
            ExpectFinite(e);
        }
    }
}

TEST(ElementEdit, BoxResizeAndCommands) {
    EnsureTypeRegistry();
    Held<FakeCanvas> canvas(new FakeCanvas(200, 100));
    canvas->tool = "scale";
    // Box resize: handle 4 by (10, 5) on a 100 x 50 box; handle 8 changes nothing.
    CImage* e = NewPlaced(*canvas, 100, 50, {50, 25, 50, 25, 1, 1, 0});
    e->BeginTransformDrag(nullptr, 100, 50, 4);
    e->ResizeByHandle(4, 110, 55);
    EXPECT_DOUBLE_EQ(e->GetScaleX(), 1.1);
    EXPECT_DOUBLE_EQ(e->GetScaleY(), 1.1);
    EXPECT_DOUBLE_EQ(e->GetX(), 55);
    EXPECT_DOUBLE_EQ(e->GetY(), 27.5);
    e->ResizeByHandle(8, 300, 300);
    EXPECT_DOUBLE_EQ(e->GetX(), 55);

    // Snapping to a grid of 10: -3 goes to -10, 17 to 10; nothing without a grid shown.
    struct Snap {
        double from, to;
    };
    e->SetScale(1, 1);
    for (Snap s : {Snap{-3, -10}, Snap{17, 10}, Snap{20, 20}, Snap{-10, -10}}) {
        canvas->gridShown = true;
        canvas->gridWidth = 10;
        e->SetPosition(s.from, s.from);
        e->SnapToGrid();
        EXPECT_EQ(e->GetX(), s.to) << s.from;
        EXPECT_EQ(e->GetY(), s.to) << s.from;
        canvas->gridShown = false;
        e->SetPosition(s.from, 0);
        e->SnapToGrid();
        EXPECT_EQ(e->GetX(), s.from);
    }

    // Centring in the canvas: the window bounds land in the middle of 200 x 100.
    e->SetCenter(0, 0);
    e->SetPosition(3, 7);
    e->CenterInCanvas(true, true);
    CRect r = e->GetWindowBounds(3);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 25);
    // Top-left to the origin, then the centre on the bounds, then a reset of the transform.
    e->MoveTopLeftToOrigin();
    r = e->GetWindowBounds(2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    e->CenterOnBounds();
    EXPECT_EQ(e->GetCenterX(), 50);
    EXPECT_EQ(e->GetCenterY(), 25);
    EXPECT_EQ(e->GetX(), 50);
    EXPECT_EQ(e->GetY(), 25);
    e->SetRotation(30);
    e->SetScale(2, 3);
    e->SetSheerX(0.5);
    e->ResetTransform();
    EXPECT_EQ(e->GetRotation(), 0);
    EXPECT_EQ(e->GetScaleX(), 1);
    EXPECT_EQ(e->GetSheerX(), 0);
    e->ResetCenter();
    EXPECT_EQ(e->GetCenterX(), 0);
    EXPECT_EQ(e->GetX(), 0);
}
