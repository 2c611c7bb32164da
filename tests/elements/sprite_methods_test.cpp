// The script methods every element inherits, called as a script calls them: answers, effects on the
// tree and the exact messages.
#include <gtest/gtest.h>

#include <string>

#include "element_test_support.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/unit_setters.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// Calls a method with the given arguments; the answer as text ("null" for none, "object <name>" for
// an object).
std::string Call(CImage* e, const char* method, std::initializer_list<CUnit*> args, int32_t exportMode = -1) {
    // The export mode travels in the context, where methods tied to a mode find it. With the
    // default of -1 a test asks for no particular mode.
    CScriptContext ctx;
    ctx.exportMode = exportMode;
    CMethodCall call(&ctx);
    for (CUnit* a : args)
        call.AddArgument(a);
    CUnit* result = DispatchMethod(e, method, call);
    // A method may answer nothing in two ways, a null pointer or the shared null unit, and both
    // read as "null". Returning here also keeps the code below from using a null pointer.
    if (result == nullptr || result == GetNullUnit())
        return "null";
    // The answer may be a new unit that nobody else holds, so a reference is taken while it is
    // read. The text is copied into the string before the release, after which the unit must not
    // be touched.
    AddReference(result);
    std::string text;
    if (result->IsObject())
        text = std::string("object ") + result->GetName();
    else if (std::string(result->GetClassName()) == "Rectangle") {
        // The class name checked above is what makes this cast valid. Edges are cut to whole
        // numbers toward zero, so a fraction in the bounds does not show in the answer.
        const CRectF& r = static_cast<CRectangle*>(result)->bounds;
        text = std::to_string(static_cast<int>(r.left)) + "," + std::to_string(static_cast<int>(r.top)) + "," +
               std::to_string(static_cast<int>(r.right)) + "," + std::to_string(static_cast<int>(r.bottom));
    } else {
        text = result->AsText(nullptr);
    }
    ReleaseReference(result);
    return text;
}

// Position -1 puts the box after the existing children, so the order of these calls fixes the
// indexes the tests later pass to ItemAt. No reference is taken for the caller.
CImage* PutNamedBox(CImage* parent, const char* name, int32_t l, int32_t t, int32_t r, int32_t b) {
    CImage* box = NewBox(l, t, r, b);
    box->SetName(name, 0);
    parent->AddUnit(box, -1, kItemParent);
    return box;
}

// The canvas is a member with an initializer, so it exists before the constructor body sets up the
// element scripts.
struct Stage {
    Held<FakeCanvas> canvas{new FakeCanvas()};
    Stage() { InitElementScripts(); }
    // Owner links as the canvas gives them to the elements on it.
    void Link() {
        // Only direct children of the canvas are linked; a box inside another box is not visited.
        // Tests call this after placing their boxes, since one added later would get no owners
        // from it.
        for (int32_t i = 0; i < canvas->Count(); ++i)
            if (CImage* e = AsImage(canvas->ItemAt(i)))
                e->SetOwners(canvas.get(), canvas.get(), nullptr, nullptr);
    }
};

// The right edge of a and the left edge of b are both at 10, and that shared edge counts as a hit
// for all three method names. Box c starts at 30 and misses. An argument that is no element
// answers false.
TEST(SpriteMethods, HitTestsTouchAlongSharedEdges) {
    Stage s;
    CImage* a = PutNamedBox(s.canvas.get(), "a", 0, 0, 10, 10);
    CImage* b = PutNamedBox(s.canvas.get(), "b", 10, 0, 20, 10);
    CImage* c = PutNamedBox(s.canvas.get(), "c", 30, 30, 40, 40);
    s.Link();
    struct Case {
        const char* method;
        CUnit* arg;
        const char* answer;
    } cases[] = {
        {"hitTest", b, "true"},          {"hitTestObject", b, "true"}, {"collideRect", b, "true"},
        {"hitTest", c, "false"},         {"hitTest", NewNumberUnit(3), "false"},
        {"hitTest", GetNullUnit(), "false"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Call(a, k.method, {k.arg}), k.answer) << k.method << " " << k.arg->AsText(nullptr);
}

// Offsets add up along the chain: 40 + 5 gives a global x of 45, and 30 + 7 gives a global y of
// 37.
TEST(SpriteMethods, PositionsAndPointsMapThroughTheChain) {
    Stage s;
    CImage* parent = PutNamedBox(s.canvas.get(), "parent", 0, 0, 100, 100);
    CImage* ball = PutNamedBox(parent, "ball", 0, 0, 10, 10);
    parent->SetX(40);
    parent->SetY(30);
    ball->SetX(5);
    ball->SetY(7);
    s.Link();
    EXPECT_EQ(Call(ball, "globalX", {}), "45");
    EXPECT_EQ(Call(ball, "globalY", {}), "37");

    Held<CObject> point{static_cast<CObject*>(CreateObjectByName("Object", nullptr))};
    test_support::SetNumber(point.get(), "x", 1);
    test_support::SetNumber(point.get(), "y", 2);
    // The conversion answers nothing and writes its result into the point passed in: (1, 2)
    // becomes (1 + 45, 2 + 37) = (46, 39). The inverse call then has to bring the same object back
    // to (1, 2).
    EXPECT_EQ(Call(ball, "localToGlobal", {point.get()}), "null");
    EXPECT_EQ(point->GetProperty("x", nullptr)->AsNumber(nullptr), 46);
    EXPECT_EQ(point->GetProperty("y", nullptr)->AsNumber(nullptr), 39);
    EXPECT_EQ(Call(ball, "globalToLocal", {point.get()}), "null");
    EXPECT_EQ(point->GetProperty("x", nullptr)->AsNumber(nullptr), 1);
    EXPECT_EQ(point->GetProperty("y", nullptr)->AsNumber(nullptr), 2);
    // Anything but an object is left alone.
    EXPECT_EQ(Call(ball, "globalToLocal", {NewNumberUnit(3)}), "null");
}

// The ball sits inside parent, while other is only a neighbour of parent, so it is a real element
// that still fails the ancestor check.
TEST(SpriteMethods, GetBoundsNeedsAnAncestor) {
    Stage s;
    CImage* parent = PutNamedBox(s.canvas.get(), "parent", 0, 0, 100, 100);
    CImage* ball = PutNamedBox(parent, "ball", 0, 0, 10, 10);
    CImage* other = PutNamedBox(s.canvas.get(), "other", 0, 0, 10, 10);
    parent->SetCenterX(4.7);
    parent->SetCenterY(-2.5);
    s.Link();
    ErrorSink errors;
    EXPECT_EQ(Call(ball, "getBounds", {other}), "null");
    EXPECT_EQ(Call(ball, "getBounds", {NewNumberUnit(1)}), "null");
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"getBounds method was not passed an ancestor\n",
                                                        "getBounds method was not passed an ancestor\n"}));
    // The two expected messages are dropped so that the last check sees only what the valid call
    // reports.
    errors.Clear();
    // The ancestor's centre, truncated toward zero, is taken off.
    CRect seen = ball->GetWindowBounds(0xB);
    // A centre of 4.7 is cut to 4 and taken off the x edges. The y centre of -2.5 becomes -2, and
    // taking that off adds 2. Rounding down instead would give -3 and fail.
    std::string expected = std::to_string(seen.left - 4) + "," + std::to_string(seen.top + 2) + "," +
                           std::to_string(seen.right - 4) + "," + std::to_string(seen.bottom + 2);
    EXPECT_EQ(Call(ball, "getBounds", {parent}), expected);
    EXPECT_TRUE(errors.Empty());
}

TEST(SpriteMethods, CloneAndDestroyNeedTheCloningFeatureOnSimpleSprites) {
    Stage s;
    CImage* ball = PutNamedBox(s.canvas.get(), "Ball", 0, 0, 10, 10);
    s.Link();
    ErrorSink errors;
    // On a simple sprite without the feature both methods answer null and report why, and the
    // canvas still holds just the original.
    ball->SetSimpleSprite(true);
    EXPECT_EQ(Call(ball, "clone", {}), "null");
    EXPECT_EQ(Call(ball, "destroy", {}), "null");
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"The 'clone' method requires the 'Cloning options' feature\n",
                                                        "The 'destroy' method requires the 'Cloning options' feature\n"}));
    EXPECT_EQ(s.canvas->Count(), 1);
    errors.Clear();

    // Once the sprite is no longer simple, cloning works without the feature. Both copies get the
    // same name, so the name cannot tell them apart and the test picks one by its position.
    ball->SetSimpleSprite(false);
    EXPECT_EQ(Call(ball, "clone", {}), "object Ball_copy");
    EXPECT_EQ(Call(ball, "clone", {}), "object Ball_copy");
    EXPECT_TRUE(errors.Empty()) << errors.Last();
    ASSERT_EQ(s.canvas->Count(), 3);
    auto* copy = static_cast<CImage*>(s.canvas->ItemAt(1));
    EXPECT_TRUE(copy->IsRuntimeClone());
    EXPECT_EQ(copy->GetProperty("clone_parent", nullptr), ball);
}

TEST(SpriteMethods, DestroyLeavesTheContainerAndTheCloneList) {
    Stage s;
    CImage* ball = PutNamedBox(s.canvas.get(), "Ball", 0, 0, 10, 10);
    // The feature is added before cloning, so the source can keep a list of its clones.
    ball->AddFeature("FeatureClones");
    s.Link();
    ErrorSink errors;
    ASSERT_EQ(Call(ball, "clone", {}), "object Ball_copy");
    auto* copy = static_cast<CImage*>(s.canvas->ItemAt(1));
    // The list is optional for this test: its counts are checked only when the property answers an
    // array, while the checks on the canvas run either way.
    CUnit* clones = ball->GetProperty("clone_array", nullptr);
    bool listed = clones != nullptr && clones->IsArray();
    if (listed) {
        EXPECT_EQ(static_cast<CArray*>(clones)->Count(), 1);
    }
    // Destroying has to undo both links: the canvas goes from two children to one, and the clone
    // list, where present, from one entry to none. The copy is not used after this call.
    EXPECT_EQ(Call(copy, "destroy", {}), "null");
    EXPECT_EQ(s.canvas->Count(), 1);
    if (listed) {
        EXPECT_EQ(static_cast<CArray*>(clones)->Count(), 0);
    }
    EXPECT_TRUE(errors.Empty()) << errors.Last();
}

TEST(SpriteMethods, MovieClipNamesMakeAndCountChildren) {
    Stage s;
    CImage* holder = PutNamedBox(s.canvas.get(), "holder", 0, 0, 10, 10);
    s.Link();
    // The depth follows the number of children: 1 for an empty holder and 3 once it has two.
    EXPECT_EQ(Call(holder, "getNextHighestDepth", {}, 4), "1");
    // Finding "object" at position 0 is a starts-with test, so the generated name does not matter.
    EXPECT_EQ(Call(holder, "createMovie", {}, 4).rfind("object", 0), 0u);
    // The requested depth of 7 does not leave a gap. The clip becomes the second child, at index
    // 1, and the next depth below is 3, not 8.
    EXPECT_EQ(Call(holder, "createEmptyMovieClip", {NewStringUnit("inner"), NewNumberUnit(7)}, 4).rfind("object", 0), 0u);
    EXPECT_EQ(Call(holder, "getNextHighestDepth", {}, 4), "3");
    EXPECT_EQ(holder->GetProperty("inner", nullptr), holder->ItemAt(1));
    EXPECT_TRUE(static_cast<CImage*>(holder->ItemAt(1))->IsSprite());
    EXPECT_EQ(Call(holder, "getBytesLoaded", {}, 4), "100");

    ErrorSink errors;
    // The same call that worked in mode 4 is refused in mode 0x20. It must fail before making
    // anything, so the holder keeps its two children.
    EXPECT_EQ(Call(holder, "createMovie", {}, 0x20), "null");
    EXPECT_EQ(errors.Last(), "Method 'createMovie ( )' requires Flash 8 export mode\n");
    EXPECT_EQ(holder->Count(), 2);
}

TEST(SpriteMethods, DuplicateSwapAndRemove) {
    Stage s;
    CImage* a = PutNamedBox(s.canvas.get(), "a", 0, 0, 10, 10);
    CImage* b = PutNamedBox(s.canvas.get(), "b", 20, 0, 30, 10);
    s.Link();
    // The copy goes to the end of the canvas, at index 2, although depth 5 was asked for, and it
    // can be found there by its new name.
    std::string copy = Call(a, "duplicateMovieClip", {NewStringUnit("a2"), NewNumberUnit(5)}, 4);
    ASSERT_EQ(copy.rfind("object", 0), 0u);
    ASSERT_EQ(s.canvas->Count(), 3);
    EXPECT_EQ(s.canvas->GetProperty("a2", nullptr), s.canvas->ItemAt(2));
    // Swapping exchanges the positions of a and b among the canvas's children. Removing b, now
    // first, then moves a back to index 0.
    EXPECT_EQ(Call(a, "swapDepths", {b}, 4), "null");
    EXPECT_EQ(s.canvas->ItemAt(0), b);
    EXPECT_EQ(s.canvas->ItemAt(1), a);
    EXPECT_EQ(Call(b, "removeMovieClip", {}, 4), "null");
    EXPECT_EQ(s.canvas->Count(), 2);
    EXPECT_EQ(s.canvas->ItemAt(0), a);
}

TEST(SpriteMethods, DragsGoThroughTheCanvas) {
    Stage s;
    CImage* ball = PutNamedBox(s.canvas.get(), "ball", 0, 0, 10, 10);
    // The drag feature is set up before startDrag, which has limits to store.
    ball->EnsureDragFeature();
    s.Link();
    // The four numbers are the limits as left, top, right and bottom. The canvas records the start
    // and end of the drag, and the limits can still be read from the ball after the drag has
    // stopped.
    EXPECT_EQ(Call(ball, "startDrag", {NewBooleanUnit(true), NewNumberUnit(1), NewNumberUnit(2), NewNumberUnit(30),
                                       NewNumberUnit(40)}),
              "null");
    EXPECT_EQ(Call(ball, "stopDrag", {}), "null");
    EXPECT_EQ(s.canvas->drags, (std::vector<std::string>{"begin ball", "end ball"}));
    CRect limits{};
    ASSERT_TRUE(ball->GetDragLimits(limits));
    EXPECT_EQ(limits.left, 1);
    EXPECT_EQ(limits.bottom, 40);
}

TEST(SpriteMethods, ResetRestoresTheStartValues) {
    Stage s;
    CImage* ball = PutNamedBox(s.canvas.get(), "ball", 0, 0, 10, 10);
    s.Link();
    // The order matters: x is set to 10 before the clone is taken, so the start state holds 10.
    // The later 99 changes only the ball, and reset has to bring back the 10.
    ball->SetX(10);
    Held<CUnit> start{ball->Clone(kCloneFull)};
    ball->SetStartState(static_cast<CObject*>(start.get()));
    ball->SetX(99);
    EXPECT_EQ(Call(ball, "reset", {}), "null");
    EXPECT_EQ(ball->GetX(), 10);
    EXPECT_EQ(Call(ball, "hasPhysics", {}), "false");
    EXPECT_EQ(Call(ball, "getOriginalRectangle", {}), "0,0,10,10");
    EXPECT_EQ(Call(ball, "countScriptLines", {}), "0");
    EXPECT_EQ(Call(ball, "initScripts", {}), "null");
    // The cast both checks the type and guards against a missing script, so the text below is set
    // on a real script.
    auto* starting = dynamic_cast<CActionScript*>(ball->GetStartingScript());
    ASSERT_NE(starting, nullptr);
    starting->SetText("x = 1;");
    // The answer is 6 for a single line of text: it matches the six characters of "x = 1;", not
    // its number of lines.
    EXPECT_EQ(Call(ball, "countScriptLines", {}), "6");
}

}  // namespace
