// The declared number and boolean values every element (and every array) shares until it changes
// one: each writer takes a value of the element's own, and no writer ever changes a shared one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bspline.h"
#include "element_test_support.h"
#include "elements/display_classes.h"
#include "object/model_setup.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/undo.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/statement_plan.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// The answer is the element's current unit for the property, looked up by name and then by index.
// It may be a shared default or the element's own value, so the tests read it as text and do not
// write to it.
CUnit* ValueOf(CImage* e, const char* name) { return e->PropertyValue(e->FindProperty(name)); }

// Every shared default still holds its row's value: numbers and booleans as a bare element (which
// has no units) answers them, texts as declared.
void ExpectDefaultsIntact(const char* after) {
    // Every check below is traced with the writer that ran just before, so a shared value damaged
    // by one case is reported under that case's name.
    SCOPED_TRACE(after);
    // The id 0 gives the bare element, while the elements under test are made with id 1. Its
    // answers come from outside the shared units, which makes them an independent measure of what
    // each default should be.
    Held<CImage> bare(new CImage(0));
    for (int32_t k = 0; k < kImagePropertyCount; ++k) {
        CUnit* d = ImageRowDefault(k);
        // A row without a shared default has nothing to compare, as is the case for texts.
        if (d == nullptr)
            continue;
        SCOPED_TRACE(ImagePropertyName(k));
        EXPECT_TRUE(IsSharedDefault(d));
        // With a count above one, a single release cannot free the unit. A writer that gave up a
        // reference it did not own would bring the count down towards failing here.
        EXPECT_GT(d->refCount, 1);
        // Only numbers and booleans may be shared. A row of another type that starts to share its
        // default fails here until it gets a case of its own.
        switch (d->GetTypeId()) {
            case kTypeNumber: EXPECT_EQ(d->AsNumber(nullptr), bare->NumberAt(k)); break;
            case kTypeBoolean: EXPECT_EQ(d->AsBoolean(nullptr), bare->BooleanAt(k)); break;
            default: ADD_FAILURE() << "a shared default of type " << d->GetTypeId();
        }
    }
    // Texts are the element's own (the String methods change their receiver in place).
    Held<CImage> fresh(new CImage(1));
    // A new element is made for each check because an in-place text change could otherwise reach
    // the declared text. If "export_mode" had been upper-cased at its source, this fresh element
    // would answer "PROJECT".
    EXPECT_STREQ(ValueOf(fresh.get(), "export_mode")->AsText(nullptr), "project");
    EXPECT_STREQ(ValueOf(fresh.get(), "script_editor")->AsText(nullptr), "");
    // An array's declared values.
    Held<CArray> array(new CArray(true));
    // The expected values are texts so that one table can cover a boolean and two numbers.
    const char* arrayDefaults[][2] = {{"frames_on", "false"}, {"frame_delay", "0"}, {"selected_tag", "-1"}};
    for (auto& row : arrayDefaults) {
        CUnit* d = array->PropertyValue(array->FindProperty(row[0]));
        EXPECT_TRUE(IsSharedDefault(d)) << row[0];
        EXPECT_STREQ(d->AsText(nullptr), row[1]) << row[0];
    }
}

// The element is passed to the interpreter twice, so the script's bare names such as x resolve to
// its properties. The script is held until the run ends, and the result tells the caller whether
// it ran.
bool RunOn(CImage* e, const char* text) {
    Held<CActionScript> script(new CActionScript(1));
    script->SetText(text);
    CScriptContext ctx;
    return RunScript(script.get(), e, e, 0, &ctx);
}

}  // namespace

// The checks compare unit pointers, not values: an equal number in a separate unit would fail.
// That covers a sprite, an image and a full clone, in each row that has a shared default.
TEST(SharedDefaults, FreshElementsAndTheirClonesShareTheDeclaredValues) {
    InitElementScripts();
    ExpectDefaultsIntact("start");
    Held<CSprite> a(new CSprite(1));
    Held<CImage> b(new CImage(1));
    Held<CImage> copy(AsImage(a->Clone(kCloneFull)));
    ASSERT_NE(copy.get(), nullptr);
    for (int32_t k = 0; k < kImagePropertyCount; ++k) {
        CUnit* d = ImageRowDefault(k);
        if (d == nullptr)
            continue;
        EXPECT_EQ(a->PropertyUnit(k), d) << ImagePropertyName(k);
        EXPECT_EQ(b->PropertyUnit(k), d) << ImagePropertyName(k);
        EXPECT_EQ(copy->PropertyUnit(k), d) << ImagePropertyName(k);
    }
    // A changed value is the element's own, and a clone copies it.
    a->SetX(7);
    // Cloning after the write must split the two kinds of value: x gets a new unit holding 7,
    // while the untouched y still points at the shared row default.
    Held<CImage> second(AsImage(a->Clone(kCloneFull)));
    EXPECT_NE(second->PropertyUnit(kImageX), a->PropertyUnit(kImageX));
    EXPECT_EQ(second->GetX(), 7);
    EXPECT_EQ(second->PropertyUnit(kImageY), ImageRowDefault(kImageY));
    // Writing 8 to the clone would show up in the source if the two still used one unit for x.
    second->SetX(8);
    EXPECT_EQ(a->GetX(), 7);
}

// Each writer on a fresh element: the write takes effect there, and the shared values stay.
TEST(SharedDefaults, NoWriterChangesASharedValue) {
    InitElementScripts();
    // Each write is a lambda without captures, so it fits a plain function pointer. It gets a
    // fresh element and must leave the named property reading as the expected text.
    struct Case {
        const char* what;
        void (*write)(CImage* e);
        const char* property;
        const char* expected;  // the element's value afterwards, as text
    };
    // The in-place store is the exception among the cases: it tries to put 9 into centerX while
    // that is still the shared unit, and the expected 0 shows that the store must not happen.
    static const Case kCases[] = {
        {"accessor", [](CImage* e) { e->SetX(5); }, "x", "5"},
        {"accessor boolean", [](CImage* e) { e->SetShadowOn(true); }, "shadow_on", "true"},
        {"by name", [](CImage* e) { e->SetPropertyUnit("alpha", NewNumberUnit(0.5), 0, nullptr); }, "alpha", "0.5"},
        {"by name converted", [](CImage* e) { e->SetPropertyUnit("y", NewStringUnit("12"), 0, nullptr); }, "y", "12"},
        {"by name text converted", [](CImage* e) { e->SetPropertyUnit("export_mode", NewNumberUnit(3), 0, nullptr); },
         "export_mode", "3"},
        {"held unit by name",
         [](CImage* e) {
             // Here the caller keeps its own reference to the unit during the write, unlike the
             // cases that pass a new unit straight in.
             Held<CNumberUnit> held(NewNumberUnit(4));
             e->SetPropertyUnit("rotation", held.get(), 0, nullptr);
         },
         "rotation", "4"},
        {"declare number", [](CImage* e) { e->DeclareNumber("scaleX", 3, 1); }, "scaleX", "3"},
        {"declare boolean", [](CImage* e) { e->DeclareBoolean("enable_sprite", true, 1); }, "enable_sprite", "true"},
        {"declare text", [](CImage* e) { e->DeclareText("script_editor", "edited", 1); }, "script_editor", "edited"},
        {"text method",
         [](CImage* e) {
             // Both methods change their receiver in place, so they would spoil the declared texts
             // if the element did not have its own. Only export_mode is read back here; the later
             // check of a fresh element covers script_editor too.
             Held<CActionScript> script(new CActionScript(1));
             script->SetText("export_mode.toUpperCase(); script_editor.insert(0, \"ab\");");
             CScriptContext ctx;
             RunScript(script.get(), e, e, 0, &ctx);
         },
         "export_mode", "PROJECT"},
        {"frame delay", [](CImage* e) { e->SetFrameDelay(3); }, "frame_delay", "3"},
        {"frames on", [](CImage* e) { e->EnableFrames(); }, "frames_on", "true"},
        {"in-place store", [](CImage* e) { e->StoreSimpleInPlace(e->FindProperty("centerX"), kTypeNumber, 9, false, 0); },
         "centerX", "0"},
        {"physics",
         [](CImage* e) {
             // One step of 0.5 at velocity 10 moves y from 0 to 5, so the step writes a property
             // that was still shared.
             e->SetEnableSprite(true);
             e->SetEnablePhysics(true);
             e->AssignNumberAt(kImageVelocityY, 10);
             e->StepPhysics(0.5, false);
         },
         "y", "5"},
        {"interpolation",
         [](CImage* e) {
             // The start keeps the shared x of 0 and the end has its own 10, so halfway gives 5.
             // The target element has to receive a unit of its own for it.
             Held<CImage> from(new CImage(1));
             Held<CImage> to(new CImage(1));
             to->SetX(10);
             e->Interpolate(from.get(), to.get(), 0.5, 0);
         },
         "x", "5"},
        {"curve",
         [](CImage* e) {
             std::vector<CUnit*> states;
             for (double x : {0.0, 10.0, 20.0}) {
                 CImage* s = new CImage(1);
                 s->SetX(x);
                 states.push_back(s);
             }
             CCollectionUnit* list = NewCollectionUnit();
             AddReference(list);
             for (CUnit* s : states)
                 list->Push(s);
             // Three states on a curve of degree two need 3 + 2 + 1 = 6 knots. The states are
             // evenly spaced at 0, 10 and 20, so the middle of the curve is x = 10.
             int32_t knots[6];
             BSplineKnots(knots, 2, 3);
             e->InterpolateCurve(list, knots, 0.5, 0);
             ReleaseReference(list);
         },
         "x", "10"},
        {"undo",
         [](CImage* e) {
             // The first round undoes a write made over a shared value, the second a write made
             // over the element's own. For sheerX the second goes 2, then 6, then back to 2. The
             // history is trimmed before the case ends and its element is released.
             e->SaveUndo(kUndoAll);
             e->SetPropertyUnit("sheerY", NewNumberUnit(4), 0, nullptr);
             e->Undo();
             e->SetPropertyUnit("sheerX", NewNumberUnit(2), 0, nullptr);
             e->SaveUndo(kUndoAll);
             e->SetPropertyUnit("sheerX", NewNumberUnit(6), 0, nullptr);
             e->Undo();
             TrimUndoHistory(0);
         },
         "sheerX", "2"},
        {"clone written", [](CImage* e) {
             // The clone is written first and the source second: y becomes 3 on the copy, then 3 +
             // 1 = 4 on the source. Neither write may reach the unit they shared.
             Held<CImage> copy(AsImage(e->Clone(kCloneFull)));
             copy->SetY(3);
             copy->SetPropertyUnit("export_mode", NewStringUnit("internal"), 0, nullptr);
             e->SetY(copy->GetY() + 1);
         },
         "y", "4"},
    };
    // The switch is global to the process, so its state is kept here and put back after both
    // rounds.
    const bool plansBefore = StatementPlansEnabled();
    for (bool plans : {false, true}) {
        SetStatementPlansEnabled(plans);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            Held<CImage> e(new CImage(1));
            c.write(e.get());
            EXPECT_STREQ(ValueOf(e.get(), c.property)->AsText(nullptr), c.expected);
            // The element is still alive at this point, so the shared values are checked while it
            // holds its changed ones.
            ExpectDefaultsIntact(c.what);
        }
        // Script writes: plain, compound, increments, conversions, and a variable copy changed.
        SCOPED_TRACE(plans ? "script with plans" : "script without plans");
        Held<CSprite> e(new CSprite(1));
        // The compound forms read a shared value and write a new one: y goes from 0 to 3, alpha
        // from 1 to 0.5. The variable t starts as tile_count_x, and adding 2 to it must leave that
        // property's shared unit alone.
        ASSERT_TRUE(RunOn(e.get(), "x = 5; y += 3; alpha *= 0.5; scaleY++; centerY--; rotation = \"45\";"
                                   " shadow_on = true; export_mode += \"x\"; script_editor = 12;"
                                   " var t = tile_count_x; t += 2; velocity_x = t; enable_physics = !enable_physics;"));
        const char* expected[][2] = {{"x", "5"},          {"y", "3"},           {"alpha", "0.5"},
                                     {"rotation", "45"},  {"shadow_on", "true"}, {"export_mode", "projectx"},
                                     {"script_editor", "12"}, {"enable_physics", "true"}};
        for (auto& pair : expected)
            EXPECT_STREQ(ValueOf(e.get(), pair[0])->AsText(nullptr), pair[1]) << pair[0];
        // These two are measured against the row defaults, so the test does not fix what those
        // defaults are. The velocity shows that t received the 2.
        EXPECT_EQ(e->GetScaleY(), ImageRowDefault(kImageScaleY)->AsNumber(nullptr) + 1);
        EXPECT_EQ(e->GetVelocityX(), ImageRowDefault(kImageTileCountX)->AsNumber(nullptr) + 2);
        ExpectDefaultsIntact("script");
    }
    SetStatementPlansEnabled(plansBefore);
}
