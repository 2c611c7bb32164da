// The element script methods that need a whole movie: the boundary methods against the project's
// stage, the element's own timeline (getBuildElements, renderFrame), text fields made by script, the
// selection of a drawing surface, masks and loadVariables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/buttons/scroll_element.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "page/fields/text_field.h"
#include "raster/image/bitmap.h"
#include "support/shown_text.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline_support.h"
#include "values/value_units.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

// Calls the method as a script does (export mode 4, so the Flash 8 names are there); the answer, held
// by the caller when it is not null.
CUnit* Call(CObject* e, const char* method, std::initializer_list<CUnit*> args) {
    CScriptContext ctx;
    ctx.exportMode = 4;
    CMethodCall call(&ctx);
    for (CUnit* a : args) call.AddArgument(a);
    CUnit* result = DispatchMethod(e, method, call);
    if (result == GetNullUnit()) return nullptr;
    if (result != nullptr) AddReference(result);
    return result;
}

void CallNothing(CObject* e, const char* method, std::initializer_list<CUnit*> args = {}) {
    CUnit* result = Call(e, method, args);
    EXPECT_EQ(result, nullptr) << method;
    if (result != nullptr) ReleaseReference(result);
}

void SetNumber(CObject* o, const char* name, double v) {
    CUnit* unit = NewNumberUnit(v);
    AddReference(unit);
    o->SetProperty(name, unit, 0, nullptr);
    ReleaseReference(unit);
}

// A 40 x 30 bitmap on the holder at (x, y).
CImage* AddBox(CArray* holder, const char* name, double x, double y) {
    auto* b = new CBitmap(1);
    EXPECT_TRUE(b->SetBitmapSize(40, 30, kPixelBgr) && b->AllocateBitmap());
    b->SetName(name, 0);
    b->SetX(x);
    b->SetY(y);
    holder->AddUnit(b, -1, kItemParent);
    return b;
}

class SpriteMethodsRun : public ::testing::Test {
protected:
    void SetUp() override { EnsureSetup(); }
    void TearDown() override { ReleaseDeferred(); }

    // A 320 x 240 movie: the stage of the boundary methods.
    CMovie* NewStage() {
        CMovie* movie = Create<CMovie>("Movie");
        SetNumber(movie, "bitmap_width", 320);
        SetNumber(movie, "bitmap_height", 240);
        return movie;
    }
};

TEST_F(SpriteMethodsRun, BoundaryMethodsKeepElementsToTheStage) {
    Held<CMovie> movie(NewStage());
    ASSERT_EQ(movie->CanvasWidth(), 320);
    CImage* box = AddBox(movie.get(), "box", 0, 0);
    auto bounds = [&] {
        movie->SetOwners(nullptr, nullptr, nullptr, nullptr);
        return box->GetWindowBounds(3);
    };
    struct Case {
        double x, y;
        const char* method;
        double dx, dy;       // the move expected, in stage widths and heights plus the box's size
        double vx, vy;       // the velocities expected from 5 and 3
        bool visible;
    } cases[] = {
        // Wholly left of the stage: right by the stage width - 1 + its own width.
        {-100, 100, "boundaryJump", 1, 0, 5, 3, true},
        {400, 100, "boundaryJump", -1, 0, 5, 3, true},
        {100, -100, "boundaryJump", 0, 1, 5, 3, true},
        {100, 300, "boundaryJump", 0, -1, 5, 3, true},
        // Off to the left and to the top: one move only, the horizontal one.
        {-100, -100, "boundaryJump", 1, 0, 5, 3, true},
        {100, 100, "boundaryJump", 0, 0, 5, 3, true},
        // Crossing the left edge turns the horizontal velocity only, the top edge the vertical one.
        {-5, 100, "boundaryBounce", 0, 0, -5, 3, true},
        {100, -5, "boundaryBounce", 0, 0, 5, -3, true},
        {-5, -5, "boundaryBounce", 0, 0, -5, 3, true},
        {100, 100, "boundaryBounce", 0, 0, 5, 3, true},
        // Hidden only when wholly outside.
        {-5, 100, "boundaryHide", 0, 0, 5, 3, true},
        {-100, 100, "boundaryHide", 0, 0, 5, 3, false},
        {100, 300, "boundaryHide", 0, 0, 5, 3, false},
    };
    for (const Case& k : cases) {
        box->SetX(k.x);
        box->SetY(k.y);
        box->SetVelocityX(5);
        box->SetVelocityY(3);
        box->Show(0);
        CRect r = bounds();
        CallNothing(box, k.method);
        const std::string where = std::string(k.method) + " at " + std::to_string(k.x) + ", " + std::to_string(k.y);
        EXPECT_EQ(box->GetX(), k.x + k.dx * (320 - 1 + (r.right - r.left))) << where;
        EXPECT_EQ(box->GetY(), k.y + k.dy * (240 - 1 + (r.bottom - r.top))) << where;
        EXPECT_EQ(box->GetVelocityX(), k.vx) << where;
        EXPECT_EQ(box->GetVelocityY(), k.vy) << where;
        EXPECT_EQ(static_cast<bool>(box->visible), k.visible) << where;
    }

    // Outside a project document nothing moves.
    Held<CImage> loose(static_cast<CImage*>(CreateObjectByName("Sprite", nullptr)));
    CImage* lost = AddBox(loose.get(), "lost", -100, -100);
    CallNothing(lost, "boundaryJump");
    CallNothing(lost, "boundaryHide");
    EXPECT_EQ(lost->GetX(), -100);
    EXPECT_TRUE(lost->visible);
}

TEST_F(SpriteMethodsRun, BuildElementsAndRenderFrameFollowTheOwnTimeline) {
    Held<CMovie> movie(NewStage());
    auto* sprite = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    movie->AddUnit(sprite, -1, kItemParent);
    // Without a timeline: no elements, and renderFrame does nothing.
    CUnit* none = Call(sprite, "getBuildElements", {});
    ASSERT_NE(none, nullptr);
    ASSERT_TRUE(none->IsArray());
    EXPECT_EQ(static_cast<CArray*>(none)->Count(), 0);
    ReleaseReference(none);
    CallNothing(sprite, "renderFrame");

    CImage* a = AddBox(sprite, "a", 0, 0);
    CImage* b = AddBox(sprite, "b", 0, 0);
    CArray* build = sprite->GetOrCreateBuildArray();
    auto place = [&](int32_t n, CImage* e, double x) {
        CPlaceUnit* record = AsFrame(build->GetFrame(n))->GetElementChange(e);
        record->flags = kRecordShow | kRecordStart;
        record->SetX(x);
    };
    place(0, b, 10);
    place(1, a, 20);
    place(1, b, 30);
    place(2, a, 40);
    CUnit* list = Call(sprite, "getBuildElements", {});
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsArray());
    auto* elements = static_cast<CArray*>(list);
    ASSERT_EQ(elements->Count(), 2) << "each element once";
    EXPECT_EQ(elements->ItemAt(0), b) << "in first-seen order";
    EXPECT_EQ(elements->ItemAt(1), a);
    ReleaseReference(list);

    // The frames up to the current one apply again; past the end the last one is current.
    for (auto [current, ax, bx] : {std::tuple{1, 20.0, 30.0}, std::tuple{0, 99.0, 10.0}, std::tuple{7, 40.0, 30.0}}) {
        build->currentIndex = current;
        a->SetX(99);
        b->SetX(99);
        CallNothing(sprite, "renderFrame");
        EXPECT_EQ(a->GetX(), ax) << "frame " << current;
        EXPECT_EQ(b->GetX(), bx) << "frame " << current;
    }
}

TEST_F(SpriteMethodsRun, CreateTextFieldMakesAPlainTextFieldOfTheTruncatedSize) {
    Held<CMovie> movie(NewStage());
    auto* holder = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    movie->AddUnit(holder, -1, kItemParent);
    CUnit* made = Call(holder, "createTextField",
                       {NewStringUnit("label"), NewNumberUnit(3), NewNumberUnit(10), NewNumberUnit(20),
                        NewNumberUnit(50.9), NewNumberUnit(30.7)});
    CTextFieldBase* field = AsTextField(made);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetTypeId(), kTypeTextField);
    EXPECT_EQ(field->CanvasWidth(), 50);
    EXPECT_EQ(field->CanvasHeight(), 30);
    EXPECT_EQ(field->GetX(), 10);
    EXPECT_EQ(field->GetY(), 20);
    EXPECT_EQ(field->pageFlags & 3u, 2u) << "the source shows as plain text";
    EXPECT_TRUE(field->IsRunMode());
    EXPECT_EQ(holder->ItemAt(holder->Count() - 1), field);
    EXPECT_EQ(holder->GetProperty("label", nullptr), field);
    ReleaseReference(made);

    // Without a size: 100 x 100.
    made = Call(holder, "createTextField", {NewStringUnit("empty"), NewNumberUnit(4), NewNumberUnit(0),
                                            NewNumberUnit(0), NewNumberUnit(0), NewNumberUnit(-3)});
    field = AsTextField(made);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->CanvasWidth(), 100);
    EXPECT_EQ(field->CanvasHeight(), 100);
    ReleaseReference(made);
    EXPECT_EQ(holder->Count(), 2);
}

TEST_F(SpriteMethodsRun, SetSelectRectangleTakesTheSurfacesShownSelection) {
    Held<CBitmap> surface(new CBitmap(1));
    Held<CScrollElement> bar(static_cast<CScrollElement*>(CreateObjectByName("ScrollElement", nullptr)));
    ASSERT_NE(bar.get(), nullptr);
    bar->SetX(3);
    // No selection shown: nothing happens.
    surface->selection = CRect{10, 20, 40, 120};
    CallNothing(bar.get(), "setSelectRectangle", {surface.get()});
    EXPECT_EQ(bar->GetX(), 3);

    surface->selectionShown = true;
    CallNothing(bar.get(), "setSelectRectangle", {surface.get()});
    EXPECT_EQ(bar->GetX(), 10);
    EXPECT_EQ(bar->GetY(), 20);
    EXPECT_EQ(bar->GetNumberProperty("scroll_width"), 30);
    EXPECT_EQ(bar->GetNumberProperty("scroll_height"), 100);
    EXPECT_FALSE(surface->selectionShown) << "the selection is taken";
    EXPECT_GT(surface->selection.left, surface->selection.right);
    // Anything but a surface is left alone.
    CallNothing(bar.get(), "setSelectRectangle", {NewNumberUnit(1)});
    EXPECT_EQ(bar->GetX(), 10);
}

TEST_F(SpriteMethodsRun, SetMaskTakesAnElementOrNull) {
    Held<CMovie> movie(NewStage());
    CImage* box = AddBox(movie.get(), "box", 0, 0);
    CImage* mask = AddBox(movie.get(), "mask", 0, 0);
    CallNothing(box, "setMask", {mask});
    EXPECT_EQ(box->GetProperty("mask", nullptr), mask);
    CallNothing(box, "setMask", {NewNumberUnit(4)});
    EXPECT_EQ(box->GetProperty("mask", nullptr), mask) << "anything else changes nothing";
    CallNothing(box, "setMask", {GetNullUnit()});
    CUnit* now = box->GetProperty("mask", nullptr);
    EXPECT_TRUE(now == nullptr || now->IsNullOrUndefined());
}

// loadVariables goes through the LoadVars transfer: a URL other than http or https is refused with the
// transfer's message, and the element's variables stay as they were.
TEST_F(SpriteMethodsRun, LoadVariablesLoadsOnlyWebAddresses) {
    Held<CMovie> movie(NewStage());
    CImage* box = AddBox(movie.get(), "box", 0, 0);
    ShownText shown;
    ErrorOutputHost* saved = GetErrorOutputHost();
    SetErrorOutputHost(&shown);
    CallNothing(box, "loadVariables", {NewStringUnit("file:///etc/hostname")});
    CallNothing(box, "loadVariables", {NewStringUnit("/etc/hostname"), NewStringUnit("POST")});
    SetErrorOutputHost(saved);
    EXPECT_EQ(shown.text, "Cannot open url 'file:///etc/hostname'\nCannot open url '/etc/hostname'\n");
    EXPECT_EQ(box->FindProperty("localhost"), -1);
}

}  // namespace

namespace {

// A run's start saves each sprite's properties: reset goes back to them, and a clone in the default
// mode starts from them with the sprite's children; in "position" mode it takes the sprite's current
// place.
TEST_F(SpriteMethodsRun, RunStartStateServesResetAndClones) {
    Held<CMovie> movie(NewStage());
    auto* ball = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    ball->SetName("Ball", 0);
    movie->AddUnit(ball, -1, kItemParent);
    AddBox(ball, "face", 0, 0);
    CObject* feature = ball->AddFeature("FeatureClones");
    ASSERT_NE(feature, nullptr);
    ball->SetX(10);
    ball->SetVelocityX(4);
    movie->SetOwners(nullptr, nullptr, nullptr, nullptr);
    movie->SaveStartState(true);
    ball->SetX(99);
    ball->SetVelocityX(7);

    CUnit* copy = Call(ball, "clone", {});
    ASSERT_NE(AsImage(copy), nullptr);
    EXPECT_EQ(AsImage(copy)->GetX(), 10) << "the default clone starts where the sprite started";
    EXPECT_EQ(AsImage(copy)->GetVelocityX(), 4);
    EXPECT_EQ(AsImage(copy)->Count(), 1) << "with the sprite's children";
    ReleaseReference(copy);

    feature->SetPropertyUnit("mode", NewStringUnit("position"), 0, nullptr);
    copy = Call(ball, "clone", {});
    ASSERT_NE(AsImage(copy), nullptr);
    EXPECT_EQ(AsImage(copy)->GetX(), 99) << "a position clone starts where the sprite is";
    EXPECT_EQ(AsImage(copy)->GetVelocityX(), 7);
    ReleaseReference(copy);

    CallNothing(ball, "reset");
    EXPECT_EQ(ball->GetX(), 10);
    EXPECT_EQ(ball->GetVelocityX(), 4);
    ball->SetX(50);
    movie->RestoreStartState(true);
    EXPECT_EQ(ball->GetX(), 10) << "the end of the run restores the start";
}

}  // namespace
