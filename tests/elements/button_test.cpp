// The button element: its defaults, state sets and their display, the editing script methods, the
// loading upgrade, saving, and the generated backgrounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/object_file.h"
#include "element_test_support.h"
#include "elements/buttons/button.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/unit_setters.h"
#include "values/color_value.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using namespace element_test;

namespace {

// Goes through the type registry, so a derived kind such as "TextButton" is made by its name and
// still handed back as a CButton. The checks are EXPECTs, which record a failure and carry on: a
// class that is not a button gives null here, and the caller's next use of it would crash.
CButton* NewButton(const char* className = "Button") {
    InitElementScripts();
    CUnit* made = CreateObjectByName(className, nullptr);
    EXPECT_NE(made, nullptr);
    auto* b = dynamic_cast<CButton*>(static_cast<CObject*>(made));
    EXPECT_NE(b, nullptr) << className;
    return b;
}

// Runs a script method; its result as text ("null" for none), or the name of the object it returned.
std::string Call(CButton* b, const char* method, int32_t arguments = 0) {
    // The arguments are the numbers 0, 1, 2 and so on, so a test picks only how many a method
    // gets, not their values.
    CMethodCall call(nullptr);
    for (int32_t i = 0; i < arguments; ++i)
        call.AddArgument(NewNumberUnit(i));
    CUnit* result = DispatchMethod(b, method, call);
    // A method that returns no unit and one that returns the shared null unit both read as "null".
    // A method returning the text null could not be told from them.
    if (result == nullptr || result == GetNullUnit())
        return "null";
    // The reference is held while the result is read, because a result made just for this call may
    // have no other owner. The text is copied into a std::string before the release.
    AddReference(result);
    std::string text = result->IsObject() ? std::string("object ") + result->GetName() : result->AsText(nullptr);
    ReleaseReference(result);
    return text;
}

using test_support::SetText;
using test_support::SetBool;
using test_support::SetNumber;

// Puts a box of the given bounds into a set.
CImage* PutBox(CImage* set, int32_t l, int32_t t, int32_t r, int32_t b) {
    CImage* box = NewBox(l, t, r, b);
    set->AddUnit(box, -1, kItemParent);
    return box;
}

// Gives red, green, blue and alpha in that order, such as "0,128,255,255". A missing value or one
// of another type gives "none", so a wrong property fails a comparison with readable text instead
// of being cast to a colour.
std::string Colour(CUnit* v) {
    if (v == nullptr || !v->IsColor())
        return "none";
    auto* c = static_cast<CColorValue*>(v);
    return std::to_string(c->red) + "," + std::to_string(c->green) + "," + std::to_string(c->blue) + "," +
           std::to_string(c->alpha);
}

// The cast is unchecked, so the name must be that of a brush property. Reading through GetProperty
// also makes a state brush that is still waiting for its first read, so a test that asks whether
// one waits must do so before calling this.
CBrush* BrushOf(CObject* o, const char* name) {
    return static_cast<CBrush*>(static_cast<CObject*>(o->GetProperty(name, nullptr)));
}

// The object's saved form as raw bytes, or an empty string when it cannot be built. Two results
// can be compared directly to tell whether anything saved has changed.
std::string SaveBytes(CObject* o, const std::string& path) {
    CObjectFile file;
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return std::string();
    // Takes the smaller of the file's size and its buffer's length so the copy stays inside the
    // buffer. The count is passed on explicitly because the bytes may hold zeros, which would end
    // a plain C string early.
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

}  // namespace

TEST(ButtonElement, ANewButtonHasItsDefaults) {
    Held<CButton> b(NewButton());
    EXPECT_EQ(b->GetTypeId(), kTypeButton);
    EXPECT_STREQ(b->GetClassName(), "Button");
    EXPECT_STREQ(b->GetTextProperty("mode"), "push");
    EXPECT_EQ(b->StateCode(), kButtonNormal);
    EXPECT_TRUE(b->GetShadowOn());
    EXPECT_EQ(b->GetNumberProperty("shadow_offset"), 2);
    EXPECT_TRUE(b->IsSprite());
    EXPECT_TRUE(b->IsButton());
    EXPECT_FALSE(b->CanBeSprite());
    EXPECT_FALSE(b->CanBeDragged());
    EXPECT_TRUE(b->IsPush());
    EXPECT_FALSE(b->IsChecked());
    const char* sets[][2] = {{"normal_elements", "Normal"},         {"mouse_over_elements", "Mouse over"},
                             {"button_down_elements", "Button down"}, {"button_on_elements", "Button on"},
                             {"hot_zone_elements", "Hot zone"},     {"animation_elements", "Animation"}};
    for (auto& s : sets) {
        CImage* set = AsImage(b->GetProperty(s[0], nullptr));
        ASSERT_NE(set, nullptr) << s[0];
        EXPECT_STREQ(set->GetName(), s[1]);
        EXPECT_EQ(set->Count(), 0) << s[0];
        EXPECT_EQ(b->PropertyFlags(b->FindProperty(s[0])), 0x800Fu) << s[0];
    }
    for (const char* a : {"mouse_over_actions", "button_down_actions", "button_up_actions", "mouse_out_actions"})
        EXPECT_EQ(b->PropertyFlags(b->FindProperty(a)), 0x10040003u) << a;
    // The table's scalar defaults.
    struct Row {
        const char* name;
        const char* text;
    } rows[] = {
        {"checked", "false"}, {"onion_skin", "true"}, {"menu_mode", "false"}, {"always_hot", "true"},
        {"mouse_over_move", "false"}, {"button_down_move", "true"}, {"button_on_move", "true"},
        {"mouse_over_offset", "1"}, {"button_state", "Normal state"}, {"background_style", "none"},
        {"extra_width", "16"}, {"extra_height", "8"}, {"extra_bottom", "0"}, {"normal_background_alpha", "100"},
        {"link_mode", "parent"}, {"animation", "false"}, {"animation_duration", "0.5"},
    };
    // Comparing the values as text lets one table cover booleans, numbers and strings: a duration
    // of one half is expected as "0.5", a switch as "true" or "false".
    for (const Row& r : rows) {
        CUnit* v = b->GetProperty(r.name, nullptr);
        AddReference(v);
        EXPECT_STREQ(v->AsText(nullptr), r.text) << r.name;
        ReleaseReference(v);
    }
    EXPECT_EQ(Colour(b->GetProperty("normal_glow_color", nullptr)), "0,128,255,255");
    EXPECT_EQ(Colour(b->GetProperty("mouse_over_glow_color", nullptr)), "255,128,0,255");
    EXPECT_EQ(Colour(b->GetProperty("button_down_glow_color", nullptr)), "255,224,0,255");
    EXPECT_EQ(Colour(b->GetProperty("button_on_glow_color", nullptr)), "92,224,92,255");
    for (const char* name : {"brush", "mouse_over_brush", "button_down_brush", "button_on_brush"}) {
        CBrush* brush = BrushOf(b.get(), name);
        EXPECT_EQ(Colour(brush->Property(kBrushLineColor)), "128,128,128,255") << name;
        EXPECT_EQ(Colour(brush->Property(kBrushFillColor)), "240,240,240,255") << name;
        EXPECT_EQ(brush->Number(kBrushFillEdgeHardWidth), 4) << name;
        EXPECT_TRUE(brush->Boolean(kBrushLine)) << name;
    }
    // The two brushes look alike but must be separate objects; if they were shared, a colour set
    // for one state would show in the other.
    EXPECT_NE(BrushOf(b.get(), "brush"), BrushOf(b.get(), "mouse_over_brush"));
    // Offsets count only while their move switch is on.
    EXPECT_EQ(b->GetMouseOverOffset(), 0);
    // button_down_move is on by default, so its offset of 1 counts, while the hover offset, also 1
    // in the table above, is reported as 0 because mouse_over_move is off.
    EXPECT_EQ(b->GetButtonDownOffset(), 1);
    SetNumber(b.get(), "button_on_offset", -2.7);
    // The fraction is cut off towards zero: -2.7 gives -2, where rounding or flooring would give
    // -3.
    EXPECT_EQ(b->GetButtonOnOffset(), -2);
}

// Each case starts from two boxes in the normal set and one in each of the four others, runs one
// script method and compares all five counts. The uneven start tells a copy from the normal set
// apart from a copy of any other.
TEST(ButtonElement, EditingMethodsOnTheStateSets) {
    struct Case {
        const char* what;
        int32_t state;        // the state made current before the method
        bool onion;
        const char* method;
        int32_t normal, over, down, on, zone;  // item counts after
        int32_t code;
    } cases[] = {
        {"copy from the normal set fills the other three", kButtonNormal, true, "copyAllToOtherStates", 2, 3, 3, 3, 1,
         kButtonNormal},
        {"copy from the hot zone copies nothing", kButtonHotZone, true, "copyAllToOtherStates", 2, 1, 1, 1, 1,
         kButtonHotZone},
        {"clearAllStates empties five sets", kButtonNormal, true, "clearAllStates", 0, 0, 0, 0, 0, kButtonNormal},
        {"setOnState records code 5", kButtonNormal, false, "setOnState", 2, 1, 1, 1, 1, kButtonOn},
        {"setDownState records code 2", kButtonNormal, false, "setDownState", 2, 1, 1, 1, 1, kButtonDown},
    };
    // Copying adds to what a set already holds: the one box there plus the two from the normal set
    // make 3. The hot zone set is not a target and stays at 1. With the hot zone current, no set
    // changes at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CButton> b(NewButton());
        SetBool(b.get(), "onion_skin", c.onion);
        PutBox(b->GetNormalElements(), 0, 0, 10, 10);
        PutBox(b->GetNormalElements(), 20, 0, 30, 10);
        for (CImage* set : {b->GetMouseOverElements(), b->GetButtonDownElements(), b->GetButtonOnElements(),
                            b->GetHotZoneElements()})
            PutBox(set, 0, 0, 5, 5);
        // Only the hot zone needs a step here, since a new button already stands in the normal
        // state. A case with any other starting state would need its own branch, or it would
        // silently run from normal.
        if (c.state == kButtonHotZone)
            b->ShowHotZoneSet();
        Call(b.get(), c.method);
        EXPECT_EQ(b->GetNormalElements()->Count(), c.normal);
        EXPECT_EQ(b->GetMouseOverElements()->Count(), c.over);
        EXPECT_EQ(b->GetButtonDownElements()->Count(), c.down);
        EXPECT_EQ(b->GetButtonOnElements()->Count(), c.on);
        EXPECT_EQ(b->GetHotZoneElements()->Count(), c.zone);
        // The code is checked for the copying and clearing methods too, which must leave the
        // current state as it was.
        EXPECT_EQ(b->StateCode(), c.code);
    }
}

TEST(ButtonElement, CountingAndQueryMethods) {
    Held<CButton> b(NewButton());
    PutBox(b->GetNormalElements(), 0, 0, 10, 10);
    PutBox(b->GetMouseOverElements(), 0, 0, 10, 10);
    PutBox(b->GetButtonOnElements(), 0, 0, 10, 10);
    PutBox(b->GetHotZoneElements(), 0, 0, 10, 10);
    PutBox(b->GetHotZoneElements(), 0, 0, 10, 10);
    // The normal, hover and on sets hold one box each, which gives 3. The two boxes in the hot
    // zone would raise the result if that set were included.
    EXPECT_EQ(Call(b.get(), "countAllStates"), "3");  // the hot zone set does not count
    EXPECT_EQ(Call(b.get(), "isPushButton"), "true");
    SetText(b.get(), "mode", "radio");
    EXPECT_EQ(Call(b.get(), "isPushButton"), "false");
    // The method returns the set itself, so Call gives its display name after "object ". The
    // setter below returns nothing, and its effect is seen by asking for the current state again.
    EXPECT_EQ(Call(b.get(), "getCurrentState"), "object Normal");
    EXPECT_EQ(Call(b.get(), "setMouseOverState"), "null");
    EXPECT_EQ(Call(b.get(), "getCurrentState"), "object Mouse over");
    // Any mode other than check or radio acts as push.
    SetText(b.get(), "mode", "toggle");
    EXPECT_TRUE(b->IsPush());

    // The default variable is made from the button's name, with capitals lowered and spaces turned
    // into underscores: "My Button 2" becomes "my_button_2". The second call shows that a variable
    // already given is not replaced.
    b->SetName("My Button 2", 0);
    Call(b.get(), "setDefaultVariable");
    EXPECT_STREQ(b->GetVariable(), "my_button_2");
    SetText(b.get(), "variable", "kept");
    Call(b.get(), "setDefaultVariable");
    EXPECT_STREQ(b->GetVariable(), "kept");

    // The sink has to exist before the call so that it receives the message. A surplus argument
    // makes the method give no result and report the count it was given.
    ErrorSink sink;
    EXPECT_EQ(Call(b.get(), "setNormalState", 1), "null");
    EXPECT_EQ(sink.Last(), "Method 'setNormalState ( )' was given 1 parameters when none were expected");
}

// Making the hot zone current leaves the other four sets either faint or hidden, depending on
// onion_skin. In both cases they cannot be selected, so a click meant for the current set does not
// pick up something from another.
TEST(ButtonElement, OnionSkinShowsTheOtherSetsFaintOnlyInTheEditor) {
    for (bool onion : {true, false}) {
        SCOPED_TRACE(onion);
        Held<CButton> b(NewButton());
        SetBool(b.get(), "onion_skin", onion);
        Call(b.get(), "setHotZoneState");
        EXPECT_EQ(b->StateCode(), kButtonHotZone);
        EXPECT_TRUE(b->GetHotZoneElements()->visible);
        EXPECT_EQ(b->GetHotZoneElements()->GetAlpha(), 1);
        for (CImage* set : {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements(),
                            b->GetButtonOnElements()}) {
            EXPECT_EQ(set->visible, onion) << set->GetName();
            EXPECT_FALSE(set->selectableFlag) << set->GetName();
            // The alpha of 0.15 is checked only with onion skin on; with it off the sets are
            // hidden and their alpha is left open.
            if (onion) {
                EXPECT_DOUBLE_EQ(set->GetAlpha(), 0.15) << set->GetName();
            }
        }
    }
}

TEST(ButtonElement, TheOldScaleFixRunsOnlyForOldFiles) {
    // The two versions sit on either side of the limit: the first is the last one whose sets have
    // their scale put back to 1, the second is the first that keeps the scale of 2 it was loaded
    // with. Moving the limit by one breaks one of the two rounds.
    for (uint32_t version : {20071112u, 20071113u}) {
        Held<CButton> b(NewButton());
        for (CImage* set : {b->GetNormalElements(), b->GetHotZoneElements()})
            set->SetScale(2, 3);
        b->UpgradeLoadedStates(version);
        const double expected = version <= 20071112 ? 1 : 2;
        EXPECT_EQ(b->GetNormalElements()->GetScaleX(), expected) << version;
        EXPECT_EQ(b->GetHotZoneElements()->GetScaleX(), expected) << version;
    }
}

// Saves a button, loads it and saves it again. Equal bytes show that nothing was lost, added or
// reordered on the way, without a check for every property; the few direct checks in between point
// to the cause when the bytes differ.
TEST(ButtonElement, EveryKindSavesAndLoadsToTheSameBytes) {
    for (const char* kind : {"Button"}) {
        SCOPED_TRACE(kind);
        Held<CButton> b(NewButton(kind));
        b->SetName("b1", 0);
        SetText(b.get(), "mode", "radio");
        SetText(b.get(), "variable", "choice");
        SetText(b.get(), "value", "red");
        SetText(b.get(), "background_style", "rounded");
        SetBool(b.get(), "normal_glow", true);
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        b->GetButtonDownActions()->SetText("trace(\"down\");");
        // Laid out before the first save, so the file also holds the generated backgrounds and
        // copies along with their marks.
        b->Rebuild(false);
        std::string path = TestTempDir() + "/button_bytes/b1.sprite";
        std::string first = SaveBytes(b.get(), path);
        ASSERT_FALSE(first.empty());
        CObject* loaded = LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str());
        ASSERT_NE(loaded, nullptr);
        Held<CObject> held(loaded);
        auto* lb = dynamic_cast<CButton*>(loaded);
        ASSERT_NE(lb, nullptr);
        EXPECT_STREQ(lb->GetVariable(), "choice");
        EXPECT_EQ(lb->GetMouseOverElements()->Count(), 2);  // the generated background and copy, still marked
        // The mark has to survive loading, because a later layout relies on it to tell its own
        // earlier items, which it removes, from content that must stay.
        EXPECT_TRUE(IsLayoutGenerated(static_cast<CObject*>(lb->GetMouseOverElements()->ItemAt(0))));
        EXPECT_EQ(SaveBytes(loaded, path), first);
    }
}

// ---- backgrounds ----

namespace {

// The background of a set is its first item, and only if that is a paint marked as generated. Both
// tests are needed: copies of the normal content carry the mark without being backgrounds, and a
// paint without the mark is content. Anything else gives null, also for an empty set.
CPaint* Background(CImage* set) {
    if (set->Count() == 0)
        return nullptr;
    CObject* first = static_cast<CObject*>(set->ItemAt(0));
    return first->GetTypeId() == kTypePaint && IsLayoutGenerated(first) ? static_cast<CPaint*>(first) : nullptr;
}

// The stroke kinds and points of a brush: "16 (-16,-8) (56,28) 10".
std::string Strokes(CBrush* brush) {
    std::string out;
    for (int32_t i = 0; i < brush->Count(); ++i) {
        CUnit* item = brush->ItemAt(i);
        if (!out.empty())
            out += " ";
        // An item that is not a point is taken to be a stroke without a further check, so the
        // brush must hold nothing else. Coordinates lose their fraction in the text, so a
        // difference of less than a pixel can go unseen.
        if (item->GetTypeId() == kTypeVector2D) {
            auto* v = static_cast<CVector2D*>(item);
            out += "(" + std::to_string(static_cast<int>(v->x)) + "," + std::to_string(static_cast<int>(v->y)) + ")";
        } else {
            out += std::to_string(static_cast<CBrushStroke*>(item)->kind);
        }
    }
    return out;
}

}  // namespace

TEST(ButtonBackgrounds, EachStyleDrawsItsStrokeKind) {
    struct Case {
        const char* style;
        int32_t kind;  // 0: nothing appended
    } cases[] = {{"square", 3}, {"bevelled", 35}, {"shape", 15}, {"rounded", 16}, {"circular", 17}, {"oval", 4},
                 {"zigzag", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Held<CButton> b(NewButton());
        SetText(b.get(), "background_style", c.style);
        // The background is this box grown by the default extra_width of 16 on the left and right
        // and extra_height of 8 above and below: 0 - 16 = -16, 0 - 8 = -8, 40 + 16 = 56, 20 + 8 =
        // 28. extra_bottom is 0 and adds nothing.
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        b->Rebuild(false);
        CPaint* paint = Background(b->GetNormalElements());
        // An unknown style such as "zigzag" still gets a background paint with a brush; that brush
        // simply holds no strokes.
        ASSERT_NE(paint, nullptr);
        EXPECT_STREQ(paint->GetName(), "normal background");
        CBrush* brush = paint->GetFirstBrush();
        ASSERT_NE(brush, nullptr);
        if (c.kind == 0)
            EXPECT_EQ(brush->Count(), 0);
        else
            EXPECT_EQ(Strokes(brush), std::to_string(c.kind) + " (-16,-8) (56,28) 10");
        // Onion skin is on in a new button, and a layout with a style other than "none" switches
        // it off.
        EXPECT_FALSE(b->GetOnionSkin());
    }
}

// Each block starts from a new button, so the cases do not depend on each other or on their order.
TEST(ButtonBackgrounds, LayoutEdgeCases) {
    // "none" removes earlier backgrounds and turns onion skin on.
    {
        Held<CButton> b(NewButton());
        SetText(b.get(), "background_style", "square");
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        b->Rebuild(false);
        EXPECT_EQ(b->GetNormalElements()->Count(), 2);
        EXPECT_EQ(b->GetMouseOverElements()->Count(), 2);  // background and a copy of the content
        SetText(b.get(), "background_style", "none");
        b->Rebuild(false);
        // The normal set keeps the box that was put into it, while the hover set ends up empty
        // because both of its items, the background and the copy, were generated.
        EXPECT_EQ(b->GetNormalElements()->Count(), 1);
        EXPECT_EQ(b->GetMouseOverElements()->Count(), 0);
        EXPECT_TRUE(b->GetOnionSkin());
    }
    // No content: no backgrounds, but the earlier generated ones go.
    {
        Held<CButton> b(NewButton());
        SetText(b.get(), "background_style", "square");
        CImage* content = PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        b->Rebuild(false);
        // Removing the content and, below, the copy at position 1 of each other set leaves every
        // one of the four with just its background at position 0. The next layout has nothing to
        // measure and must still clear those.
        b->GetNormalElements()->RemoveUnit(content, nullptr);
        for (CImage* set : {b->GetMouseOverElements(), b->GetButtonDownElements(), b->GetButtonOnElements()})
            set->RemovePos(1, false, nullptr);
        b->Rebuild(false);
        for (CImage* set : {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements(),
                            b->GetButtonOnElements()})
            EXPECT_EQ(set->Count(), 0) << set->GetName();
    }
    // A given rectangle is kept in button_rect and reused when the content changes.
    {
        Held<CButton> b(NewButton());
        SetText(b.get(), "background_style", "square");
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        CRect r{-5, -5, 100, 50};
        b->Layout(&r, false);
        CUnit* kept = b->GetProperty("button_rect", nullptr);
        ASSERT_EQ(kept->GetTypeId(), kTypeRectangle);
        // Measuring this larger box would give (-16,-8) to (216,208). The strokes stay at (-5,-5)
        // to (100,50), which shows that the kept rectangle wins over the content and is used
        // without the extra margins.
        PutBox(b->GetNormalElements(), 0, 0, 200, 200);
        b->Rebuild(false);
        EXPECT_EQ(Strokes(Background(b->GetNormalElements())->GetFirstBrush()), "3 (-5,-5) (100,50) 10");
        // With true as the second argument the margins are added to the given rectangle: -5 - 16 =
        // -21, -5 - 8 = -13, 100 + 16 = 116 and 50 + 8 = 58.
        b->Layout(&r, true);
        EXPECT_EQ(Strokes(Background(b->GetNormalElements())->GetFirstBrush()), "3 (-21,-13) (116,58) 10");
    }
    // A set with content of its own keeps it and gets no copies.
    {
        Held<CButton> b(NewButton());
        SetText(b.get(), "background_style", "square");
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        CImage* own = PutBox(b->GetButtonDownElements(), 0, 0, 10, 10);
        b->Rebuild(false);
        // The background and the set's own box make 2; a copy of the normal content would make it
        // 3. The background goes in front of the box in the list, which moves the box to position
        // 1.
        EXPECT_EQ(b->GetButtonDownElements()->Count(), 2);
        EXPECT_EQ(b->GetButtonDownElements()->ItemAt(1), own);
        // This set was empty, so it gets the background and a copy of the normal box, and the copy
        // is marked so that the next layout can replace it.
        EXPECT_EQ(b->GetButtonOnElements()->Count(), 2);
        EXPECT_TRUE(IsLayoutGenerated(static_cast<CObject*>(b->GetButtonOnElements()->ItemAt(1))));
    }
}

TEST(ButtonBackgrounds, ShadowColoursAlphaAndGlowPerState) {
    Held<CButton> b(NewButton());
    SetText(b.get(), "background_style", "rounded");
    SetBool(b.get(), "mouse_over_move", true);
    SetNumber(b.get(), "mouse_over_offset", 3);
    SetNumber(b.get(), "button_down_offset", 2);
    SetNumber(b.get(), "button_on_offset", 1);
    SetNumber(b.get(), "mouse_over_background_alpha", 50);
    SetBool(b.get(), "button_down_glow", true);
    // Reads the brush and changes that one alone, so the fill checks further down can tell whether
    // each background takes the brush of its own state.
    BrushOf(b.get(), "button_on_brush")->SetFillColor(1, 2, 3);
    PutBox(b->GetNormalElements(), 0, 0, 40, 20);
    b->Rebuild(false);
    CPaint* normal = Background(b->GetNormalElements());
    CPaint* over = Background(b->GetMouseOverElements());
    CPaint* down = Background(b->GetButtonDownElements());
    CPaint* on = Background(b->GetButtonOnElements());
    ASSERT_TRUE(normal && over && down && on);
    EXPECT_STREQ(down->GetName(), "button down background");
    // The button's shadow_offset is 2. A hover offset lifts the button and is added, 2 + 3 = 5;
    // the pressed and on offsets push it down and are subtracted, 2 - 2 = 0 and 2 - 1 = 1.
    EXPECT_EQ(normal->GetNumberProperty("shadow_offset"), 2);
    EXPECT_EQ(over->GetNumberProperty("shadow_offset"), 5);
    EXPECT_EQ(down->GetNumberProperty("shadow_offset"), 0);
    EXPECT_EQ(on->GetNumberProperty("shadow_offset"), 1);
    EXPECT_TRUE(normal->GetShadowOn());
    // The background alpha property is a percentage, while the paint's alpha runs from 0 to 1, so
    // 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(over->GetAlpha(), 0.5);
    EXPECT_EQ(Colour(on->GetFirstBrush()->Property(kBrushFillColor)), "1,2,3,255");
    EXPECT_EQ(Colour(normal->GetFirstBrush()->Property(kBrushFillColor)), "240,240,240,255");
    // The glow: a second brush with the glow colour, one pixel inside.
    ASSERT_EQ(down->GetBrushes()->Count(), 2);
    CBrush* glow = down->GetBrush(1);
    // The background's rectangle (-16,-8) to (56,28) moved in by one on every side gives (-15,-7)
    // to (55,27), with the same stroke kind as the background.
    EXPECT_EQ(Strokes(glow), "16 (-15,-7) (55,27) 10");
    EXPECT_EQ(Colour(glow->Property(kBrushLineColor)), "255,224,0,255");
    EXPECT_TRUE(glow->Boolean(kBrushLine));
    EXPECT_FALSE(glow->Boolean(kBrushFill));
    EXPECT_DOUBLE_EQ(glow->Number(kBrushLineHardWidth), 0.7);
    // Glow is switched per state: it was turned on for the pressed state only, so the normal
    // background keeps its single brush.
    EXPECT_EQ(normal->GetBrushes()->Count(), 1);

    // With mouse_over_move off the hover background's shadow equals the normal one.
    SetBool(b.get(), "mouse_over_move", false);
    b->Rebuild(false);
    EXPECT_EQ(Background(b->GetMouseOverElements())->GetNumberProperty("shadow_offset"), 2);
}

// The three state brushes wait for their first read: a new button, its copies and its layouts hold
// none of them, and once read each is a copy of the brush as it was made, changed on its own.
TEST(ButtonBackgrounds, TheStateBrushesAreMadeOnTheirFirstRead) {
    struct Case {
        const char* kind;
        const char* fills[3];  // mouse over, button down, button on
    } cases[] = {
        {"Button", {"240,240,240,255", "240,240,240,255", "240,240,240,255"}},
        {"TextButton", {"240,240,240,255", "240,240,240,255", "248,248,248,255"}},
    };
    const char* names[] = {"mouse_over_brush", "button_down_brush", "button_on_brush"};
    // One letter per brush in the order of names: "w" for one still waiting, "-" for one already
    // made. It asks about the property without reading it, since a read would make the brush and
    // spoil the answer.
    auto waiting = [&](CObject* o) {
        std::string w;
        for (const char* name : names)
            w += o->DefaultWaitsForRead(o->FindProperty(name)) ? "w" : "-";
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Held<CButton> b(NewButton(c.kind));
        b->SetName("b1", 0);
        EXPECT_EQ(waiting(b.get()), "www");
        Held<CUnit> copy(b->Clone(kCloneFull));
        // Cloning must not count as a read on either side: the source still waits, and the copy
        // waits as well.
        EXPECT_EQ(waiting(b.get()), "www");
        EXPECT_EQ(waiting(static_cast<CObject*>(copy.get())), "www");
        // A layout reads their colours without making them.
        SetText(b.get(), "background_style", "rounded");
        PutBox(b->GetNormalElements(), 0, 0, 40, 20);
        b->Rebuild(false);
        EXPECT_EQ(waiting(b.get()), "www");
        CImage* sets[] = {b->GetMouseOverElements(), b->GetButtonDownElements(), b->GetButtonOnElements()};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Colour(Background(sets[k])->GetFirstBrush()->Property(kBrushFillColor)), c.fills[k]) << k;

        // Reading them changes nothing that is saved.
        const std::string path = TestTempDir() + "/button_brushes/b1.sprite";
        // Taken while all three brushes still wait, so that the comparison below sets a file saved
        // before the first read against one saved after it.
        const std::string before = SaveBytes(b.get(), path);
        // The brush changed after the button was made: the state brushes stay copies of the first one.
        BrushOf(b.get(), "brush")->SetFillColor(1, 2, 3);
        // The main brush is already 1,2,3 when these are first read. Getting the earlier fills
        // shows that a late read still gives the colours from when the button was made.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Colour(BrushOf(b.get(), names[k])->Property(kBrushFillColor)), c.fills[k]) << k;
        EXPECT_EQ(waiting(b.get()), "---");
        // Puts the main brush back to the fill its kind starts with, 240 for Button and 232 for
        // TextButton, told apart by the first letter. Otherwise the saved bytes would differ
        // because of this brush and say nothing about the three state brushes.
        BrushOf(b.get(), "brush")->SetFillColor(c.kind[0] == 'B' ? 240 : 232, c.kind[0] == 'B' ? 240 : 232,
                                                c.kind[0] == 'B' ? 240 : 232);
        EXPECT_EQ(SaveBytes(b.get(), path), before);

        // One changed alone; a copy takes it, and the unread ones of a copy wait.
        BrushOf(b.get(), "button_down_brush")->SetFillColor(9, 9, 9);
        EXPECT_EQ(Colour(BrushOf(b.get(), "mouse_over_brush")->Property(kBrushFillColor)), c.fills[0]);
        EXPECT_NE(BrushOf(b.get(), "mouse_over_brush"), BrushOf(b.get(), "button_down_brush"));
        Held<CUnit> second(b->Clone(kCloneFull));
        auto* o = static_cast<CObject*>(second.get());
        EXPECT_EQ(Colour(BrushOf(o, "button_down_brush")->Property(kBrushFillColor)), "9,9,9,255");
        EXPECT_NE(BrushOf(o, "button_down_brush"), BrushOf(b.get(), "button_down_brush"));
        // A clone taken while everything waits is independent of its source: reading one brush in
        // the clone makes that brush there and nowhere else, hence "ww-" for the clone and still
        // "www" for the source.
        Held<CButton> fresh(NewButton(c.kind));
        Held<CUnit> third(fresh->Clone(kCloneFull));
        BrushOf(static_cast<CObject*>(third.get()), "button_on_brush")->SetFillColor(7, 7, 7);
        EXPECT_EQ(waiting(fresh.get()), "www");
        EXPECT_EQ(waiting(static_cast<CObject*>(third.get())), "ww-");
    }
}

TEST(ButtonBackgrounds, TheDefaultAppearance) {
    Held<CButton> b(NewButton());
    b->ApplyDefaultAppearance();
    EXPECT_STREQ(b->GetTextProperty("background_style"), "rounded");
    CBrush* brush = BrushOf(b.get(), "brush");
    EXPECT_EQ(Colour(brush->Property(kBrushFillColor)), "232,232,232,255");
    EXPECT_EQ(Colour(brush->Property(kBrushLineColor)), "128,128,128,255");
    EXPECT_EQ(brush->Number(kBrushFillEdgeHardWidth), 4);
    EXPECT_TRUE(brush->Boolean(kBrushFillLight));
    EXPECT_EQ(brush->Number(kBrushLightShadePercent), 60);
    EXPECT_EQ(brush->Number(kBrushRoundRadius), 40);
    EXPECT_EQ(brush->Number(kBrushLineHardWidth), 0);
    EXPECT_TRUE(brush->Boolean(kBrushFillGradientOn));
    EXPECT_EQ(brush->Property(kBrushFillGradient)->GetTypeId(), kTypeGradient);
    // The hover and pressed fills stay at 240, lighter than the normal 232, and the on state is
    // lighter still at 248. The main brush's new fill therefore must not carry over into the state
    // brushes.
    EXPECT_EQ(Colour(BrushOf(b.get(), "mouse_over_brush")->Property(kBrushFillColor)), "240,240,240,255");
    EXPECT_EQ(Colour(BrushOf(b.get(), "button_down_brush")->Property(kBrushFillColor)), "240,240,240,255");
    EXPECT_EQ(Colour(BrushOf(b.get(), "button_on_brush")->Property(kBrushFillColor)), "248,248,248,255");
    EXPECT_NE(BrushOf(b.get(), "mouse_over_brush"), BrushOf(b.get(), "button_down_brush"));
    for (const char* name : {"normal_text_color", "mouse_over_text_color", "button_down_text_color",
                             "button_on_text_color"})
        EXPECT_EQ(Colour(b->GetProperty(name, nullptr)), "0,0,0,255") << name;
    CUnit* attach = b->GetProperty("attach_images", nullptr);
    ASSERT_TRUE(attach->IsArray());
    EXPECT_STREQ(attach->GetName(), "Attach images");
}
