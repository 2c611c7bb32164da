// Buttons in a run: pointer sequences through the stage's input operations give the state shown, the
// flags and the actions run; check and radio buttons bind their state to a variable of the link target
// and follow it on each tick; the link target's paths per export mode; the fade copy.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "elements/buttons/button.h"
#include "elements/element_tick.h"
#include "object/child_passes.h"
#include "object/deferred_release.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/unit_setters.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

using test_support::SetText;
using test_support::SetBool;

std::string TextOf(CObject* o, const char* name) {
    CUnit* v = o->GetProperty(name, nullptr);
    AddReference(v);
    std::string s = v->AsText(nullptr);
    ReleaseReference(v);
    return s;
}

// A stage (the canvas) holding a sprite that holds one button of 100 x 40 at (0, 0); the button's
// actions append a letter to the sprite's "log": o over, x out, d down, u up.
struct Stage {
    FakeCanvas* canvas;
    Held<CImage> holder;
    CImage* sprite;
    CButton* button;

    explicit Stage(const char* mode, const char* variable = "", const char* value = "") : canvas(new FakeCanvas()),
                                                                                             holder(canvas) {
        InitElementScripts();
        sprite = AsImage(CreateObjectByName("Sprite", nullptr));
        sprite->SetName("holder", 0);
        canvas->Put(sprite);
        button = AddButton(mode, variable, value);
        SetText(sprite, "log", "");
    }

    CButton* AddButton(const char* mode, const char* variable, const char* value) {
        auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
        SetText(b, "mode", mode);
        SetText(b, "variable", variable);
        SetText(b, "value", value);
        b->GetNormalElements()->AddUnit(NewBox(0, 0, 100, 40), -1, kItemParent);
        b->GetMouseOverElements()->AddUnit(NewBox(0, 0, 100, 40), -1, kItemParent);
        b->GetButtonDownElements()->AddUnit(NewBox(0, 0, 100, 40), -1, kItemParent);
        if (std::string(mode) != "push")
            b->GetButtonOnElements()->AddUnit(NewBox(0, 0, 100, 40), -1, kItemParent);
        b->GetMouseOverActions()->SetText("this.log += \"o\";");
        b->GetMouseOutActions()->SetText("this.log += \"x\";");
        b->GetButtonDownActions()->SetText("this.log += \"d\";");
        b->GetButtonUpActions()->SetText("this.log += \"u\";");
        sprite->AddUnit(b, -1, kItemParent);
        return b;
    }

    void Start() {
        canvas->Put(sprite);
        ASSERT_TRUE(sprite->PrepareRun(kPrepareChildren, 2, nullptr));
    }

    // Steps: "m x y" move, "M x y" move with the button held, "d x y" press, "u x y" release,
    // "c x y" double click, "o" the pointer leaves the window, "t" a tick at 25 frames a second,
    // "t0" a tick without time.
    void Run(const std::string& steps) {
        std::istringstream in(steps);
        std::string op;
        while (in >> op) {
            int32_t x = 0, y = 0;
            if (op != "o" && op != "t" && op != "t0")
                in >> x >> y;
            if (op == "m")
                sprite->OnMouseMove(nullptr, x, y, 0, 0);
            else if (op == "M")
                sprite->OnMouseMove(nullptr, x, y, 1, 0);
            else if (op == "d")
                sprite->OnMouseButton(nullptr, x, y, 2, 0);
            else if (op == "u")
                sprite->OnMouseButton(nullptr, x, y, 1, 0);
            else if (op == "c")
                sprite->OnDoubleClick(nullptr, x, y, 0);
            else if (op == "o")
                for (int32_t i = 0; i < sprite->Count(); ++i)
                    static_cast<CObject*>(sprite->ItemAt(i))->OnMouseOut();
            else if (op == "t" || op == "t0")
                for (int32_t i = 0; i < sprite->Count(); ++i)
                    AsImage(sprite->ItemAt(i))->Tick(op == "t" ? 25 : 0, kTickReal, nullptr);
            ReleaseDeferred();
        }
    }
    std::string Log() { return TextOf(sprite, "log"); }
    std::string Shown() {
        CImage* set = button->GetStateSet();
        return set != nullptr ? set->GetName() : "";
    }
};

}  // namespace

TEST(ButtonPointer, SequencesGiveStatesFlagsAndActions) {
    struct Case {
        const char* what;
        const char* mode;
        bool checked;     // before the run
        bool menuMode;
        const char* steps;
        int32_t code;
        const char* shown;
        bool pressed, inside, checkedAfter;
        const char* log;
    } cases[] = {
        {"hover", "push", false, false, "m 50 20", 3, "Mouse over", false, true, false, "o"},
        {"a move on the 4-pixel border does not light it up", "push", false, false, "m 2 20", 1, "Normal", false,
         false, false, ""},
        {"a press on the border triggers it", "push", false, false, "d 2 20", 2, "Button down", true, false, false,
         "d"},
        {"click", "push", false, false, "m 50 20 d 50 20 u 50 20", 3, "Mouse over", false, true, false, "odu"},
        {"press, out, in, release", "push", false, false, "m 50 20 d 50 20 M 150 20 M 50 20 u 50 20", 3,
         "Mouse over", false, true, false, "odxou"},
        {"press, out, release outside", "push", false, false, "m 50 20 d 50 20 M 150 20 u 150 20", 1, "Normal",
         false, false, false, "odx"},
        {"a drag from outside leaves it alone", "push", false, false, "M 150 20 M 50 20", 1, "Normal", false, false,
         false, ""},
        {"in menu mode a drag from outside presses it", "push", false, true, "M 150 20 M 50 20", 2, "Button down",
         true, true, false, "o"},
        {"in menu mode the release then clicks", "push", false, true, "M 150 20 M 50 20 u 50 20", 3, "Mouse over",
         false, true, false, "ou"},
        {"double click is a press", "push", false, false, "c 50 20", 2, "Button down", true, false, false, "d"},
        {"the pointer leaving the window", "push", false, false, "m 50 20 o", 1, "Normal", false, false, false,
         "ox"},
        {"check: a click switches it on", "check", false, false, "m 50 20 d 50 20 u 50 20", 5, "Button on", false,
         true, true, "od"},
        {"check on: hover keeps its look, runs the actions", "check", true, false, "m 50 20 m 150 20", 1, "Normal",
         false, false, true, "ox"},
        {"check on: a click switches it off", "check", true, false, "m 50 20 d 50 20 u 50 20", 3, "Mouse over",
         false, true, false, "ou"},
        {"radio on: a click keeps it on, down actions once", "radio", true, false, "m 50 20 d 50 20 u 50 20", 5,
         "Button on", false, true, true, "od"},
        {"check on: press, out, release outside shows it on again", "check", true, false,
         "m 50 20 d 50 20 M 150 20 u 150 20", 5, "Button on", false, false, true, "ox"},
        {"check on: press, out, back in shows the pressed look", "check", true, false, "m 50 20 d 50 20 M 150 20 M 50 20",
         2, "Button down", true, true, true, "oxo"},
        {"radio on: press, out, back in keeps it on", "radio", true, false, "m 50 20 d 50 20 M 150 20 M 50 20 u 50 20",
         5, "Button on", false, true, true, "oxod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage stage(c.mode);
        SetBool(stage.button, "checked", c.checked);
        SetBool(stage.button, "menu_mode", c.menuMode);
        stage.Start();
        stage.Run(c.steps);
        EXPECT_EQ(stage.button->StateCode(), c.code);
        EXPECT_EQ(stage.Shown(), c.shown);
        EXPECT_EQ(stage.button->Pressed(), c.pressed);
        EXPECT_EQ(stage.button->PointerInside(), c.inside);
        EXPECT_EQ(stage.button->GetBooleanProperty("checked"), c.checkedAfter);
        EXPECT_EQ(stage.Log(), c.log);
        // Only the current set shows in a run.
        for (CImage* set : {stage.button->GetNormalElements(), stage.button->GetMouseOverElements(),
                            stage.button->GetButtonDownElements(), stage.button->GetButtonOnElements(),
                            stage.button->GetHotZoneElements()})
            EXPECT_EQ(set->visible != 0, set == stage.button->GetStateSet()) << set->GetName();
    }
}

TEST(ButtonPointer, ACheckedCheckButtonShowsTheHandOverItsShrunkArea) {
    Stage stage("check");
    SetBool(stage.button, "checked", true);
    stage.Start();
    stage.Run("m 2 20");
    EXPECT_TRUE(stage.canvas->cursors.empty());
    stage.Run("m 50 20");
    ASSERT_FALSE(stage.canvas->cursors.empty());
    EXPECT_EQ(stage.canvas->cursors.back(), kCursorHand);
    EXPECT_EQ(stage.button->StateCode(), kButtonNormal);
}

TEST(ButtonPointer, HoverWithoutAMouseOverSetShiftsTheNormalSet) {
    Stage stage("push");
    stage.button->GetMouseOverElements()->ClearArray(0);
    SetBool(stage.button, "mouse_over_move", true);
    stage.button->SetPropertyUnit("mouse_over_offset", NewNumberUnit(3), 0, nullptr);
    stage.Start();
    stage.Run("m 50 20");
    EXPECT_EQ(stage.button->StateCode(), kButtonMouseOver);
    EXPECT_EQ(stage.Shown(), "Mouse over");
    EXPECT_EQ(stage.button->GetNormalElements()->originOffsetX, -3);
    EXPECT_TRUE(stage.button->GetNormalElements()->visible);
    stage.Run("m 150 20");
    EXPECT_EQ(stage.button->GetNormalElements()->originOffsetX, 0);
}

// A row of buttons, 100 x 40 each, 10 pixels apart. With many, a move is handed at once only to the
// buttons the point may concern, and the others get it before anybody can tell (a read of mouseX or
// mouseY, a script, a tick, a press): a row of 24 gives what a row of 8, which hands every move to
// every button, gives for the same steps over its first 8.
TEST(ButtonPointer, ARowOfManyButtonsActsAsEachGotEveryMove) {
    struct Row {
        Stage stage{"push"};
        std::vector<CButton*> buttons{stage.button};
        explicit Row(int32_t n) {
            for (int32_t i = 1; i < n; ++i) {
                buttons.push_back(stage.AddButton("push", "", ""));
                buttons.back()->SetPosition(110 * i, 0);
            }
            stage.Start();
        }
        // The log, then each of the first 8 buttons' state and the pointer its sets noted.
        std::string Run(const std::string& steps) {
            stage.Run(steps);
            std::string out = stage.Log();
            for (size_t i = 0; i < 8; ++i) {
                CButton* b = buttons[i];
                out += " " + std::to_string(b->StateCode());
                for (CImage* set : {b->GetNormalElements(), b->GetMouseOverElements()})
                    out += ":" + std::to_string(set->MouseX()) + "," + std::to_string(set->MouseY());
            }
            return out;
        }
    };
    Row few(8), many(24);
    for (const char* steps : {"m 50 20", "m 600 25", "m 860 30", "m 120 10 t", "d 230 10 u 230 10", "m 700 300"}) {
        SCOPED_TRACE(steps);
        EXPECT_EQ(many.Run(steps), few.Run(steps));
    }
    // A script reads the point of the last move.
    many.Run("m 120 10");
    CUnit* x = many.buttons[3]->GetNormalElements()->GetProperty("mouseX", nullptr);
    AddReference(x);
    EXPECT_EQ(x->AsNumber(nullptr), few.Run("m 120 10").empty() ? 0 : few.buttons[3]->GetNormalElements()->MouseX());
    ReleaseReference(x);
    // A button moved between moves is met where it stands now.
    for (Row* row : {&few, &many})
        row->buttons[7]->SetPosition(0, 100);
    EXPECT_EQ(many.Run("m 50 120 m 50 20"), few.Run("m 50 120 m 50 20"));
}

// The sprite holding many buttons keeps its bounds across moves: a point over a hidden button is
// outside it until the button shows again.
TEST(ButtonPointer, ASpriteOfManyButtonsSeesThemHiddenAndShown) {
    Stage stage("push");
    std::vector<CButton*> row{stage.button};
    for (int32_t i = 1; i < 24; ++i) {
        row.push_back(stage.AddButton("push", "", ""));
        row.back()->SetPosition(110 * i, 0);
    }
    stage.Start();
    stage.Run("m 50 20");
    EXPECT_TRUE(stage.sprite->pointerInside);
    row[23]->SetVisible(false);
    stage.Run("m 2580 20");
    EXPECT_FALSE(stage.sprite->pointerInside);
    row[23]->Show(0);
    stage.Run("m 2581 20");
    EXPECT_TRUE(stage.sprite->pointerInside);
    row[23]->Hide(0);
    stage.Run("m 2582 20");
    EXPECT_FALSE(stage.sprite->pointerInside);
}

TEST(ButtonBinding, TheBindingTexts) {
    struct Case {
        const char* mode;
        const char* variable;
        const char* value;
        const char* text;
    } cases[] = {
        {"check", "sel", "", "function setExpression(state){ sel = state;} function getExpression(){ return sel;} "},
        {"radio", "choice", "2",
         "function setExpression(){ choice = 2;} function getExpression(){ return (choice == 2);} "},
        {"radio", "choice", "red",
         "function setExpression(){ choice = \"red\";} function getExpression(){ return (choice == \"red\");} "},
        {"radio", "choice", "\"b\"",
         "function setExpression(){ choice = \"b\";} function getExpression(){ return (choice == \"b\");} "},
        {"radio", "c", "a\"b\\", "function setExpression(){ c = \"a\\\"b\\\\\";} function getExpression(){ return (c == "
                                 "\"a\\\"b\\\\\");} "},
        {"radio", "flag", "true", "function setExpression(){ flag = true;} function getExpression(){ return (flag == true);} "},
        {"radio", "choice", "", ""},
        {"push", "sel", "1", ""},
    };
    for (const Case& c : cases) {
        Stage stage(c.mode, c.variable, c.value);
        CString text;
        stage.button->BindingText(text);
        EXPECT_EQ(std::string(text.data), c.text) << c.mode << " " << c.value;
    }
}

TEST(ButtonBinding, CheckAndRadioButtonsFollowTheirVariable) {
    // A check button bound to sel: the click sets sel before its actions run.
    {
        Stage stage("check", "sel");
        stage.button->GetButtonDownActions()->SetText("this.log += \"d\" + this.sel;");
        stage.Start();
        stage.Run("m 50 20 d 50 20 u 50 20");
        EXPECT_EQ(stage.Log(), "odtrue");
        EXPECT_EQ(TextOf(stage.sprite, "sel"), "true");
        // A tick without time does not read the variable.
        SetBool(stage.sprite, "sel", false);
        stage.Run("t0");
        EXPECT_TRUE(stage.button->GetBooleanProperty("checked"));
        stage.Run("t");
        EXPECT_FALSE(stage.button->GetBooleanProperty("checked"));
        EXPECT_EQ(stage.button->StateCode(), kButtonNormal);
        EXPECT_EQ(stage.Log(), "odtrueu");
    }
    // Three radios bound to choice form a group: one is on at a time.
    {
        Stage stage("radio", "choice", "1");
        CButton* second = stage.AddButton("radio", "choice", "2");
        CButton* third = stage.AddButton("radio", "choice", "b");
        second->SetX(200);
        third->SetX(400);
        stage.Start();
        stage.Run("t");
        for (CButton* b : {stage.button, second, third})
            EXPECT_FALSE(b->GetBooleanProperty("checked"));
        stage.Run("m 250 20 d 250 20 u 250 20 t");
        EXPECT_EQ(TextOf(stage.sprite, "choice"), "2");
        EXPECT_TRUE(second->GetBooleanProperty("checked"));
        stage.Run("m 450 20 d 450 20 u 450 20 t");
        EXPECT_EQ(TextOf(stage.sprite, "choice"), "b");
        EXPECT_FALSE(second->GetBooleanProperty("checked"));
        EXPECT_TRUE(third->GetBooleanProperty("checked"));
        EXPECT_FALSE(stage.button->GetBooleanProperty("checked"));
        EXPECT_EQ(second->StateCode(), kButtonNormal);
        EXPECT_EQ(third->StateCode(), kButtonOn);
    }
    // A radio without a value changes checked but no variable.
    {
        Stage stage("radio", "choice", "");
        stage.Start();
        stage.Run("m 50 20 d 50 20 u 50 20");
        EXPECT_TRUE(stage.button->GetBooleanProperty("checked"));
        EXPECT_FALSE(stage.sprite->HasProperty("choice"));
    }
}

TEST(ButtonBinding, LinkTargetsAndTheirPaths) {
    struct Case {
        const char* linkMode;
        uint32_t exportMode;
        const char* path;
    } cases[] = {
        {"root", 1, "root"},        {"root", 4, "_root"},          {"root", 0x20, "_elements.root"},
        {"root", 0x80, "_elements.root"}, {"parent", 1, "parent"}, {"parent", 4, "_parent"},
        {"parent", 0x20, "Object(parent)"}, {"parent", 0x80, "parent"},
    };
    for (const Case& c : cases) {
        Stage stage("push");
        SetText(stage.button, "link_mode", c.linkMode);
        CString path;
        CObject* target = stage.button->ResolveLinkTarget(&path, c.exportMode);
        EXPECT_EQ(std::string(path.data), c.path) << c.linkMode << " " << c.exportMode;
        if (std::string(c.linkMode) == "parent")
            EXPECT_EQ(target, stage.sprite);
        else
            EXPECT_NE(target, nullptr);
    }
    // A button of a menu links past the menu to the sprite holding it.
    const Case menuCases[] = {
        {"parent", 1, "parent.parent"},
        {"parent", 4, "_parent._parent"},
        {"parent", 0x20, "Object(parent.parent)"},
        {"parent", 0x80, "parent.parent"},
        {"root", 4, "_root"},
        {"root", 0x20, "_elements.root"},
    };
    for (const Case& c : menuCases) {
        Stage stage("push");
        // The menu element's class is not built yet: its stand-in is a sprite by its type chain.
        auto* menu = static_cast<CArray*>(static_cast<CObject*>(CreateObjectByName("MenuElement", nullptr)));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetTypeId(), kTypeMenuElement);
        ASSERT_TRUE(menu->IsImage() && menu->IsSprite() && menu->IsArray());
        stage.sprite->AddUnit(menu, -1, kItemParent);
        auto* button = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
        menu->AddUnit(button, -1, kItemParent);
        ASSERT_EQ(button->GetParentSprite(), menu);
        SetText(button, "link_mode", c.linkMode);
        CString path;
        CObject* target = button->ResolveLinkTarget(&path, c.exportMode);
        EXPECT_EQ(std::string(path.data), c.path) << "menu " << c.linkMode << " " << c.exportMode;
        if (std::string(c.linkMode) == "parent") {
            EXPECT_EQ(target, stage.sprite);
        }
    }
    // Any other mode resolves the link text; nothing found gives no target.
    Stage stage("push");
    SetText(stage.button, "link_mode", "link");
    SetText(stage.button, "link", "relative\\[nowhere@99]");
    CString path;
    EXPECT_EQ(stage.button->ResolveLinkTarget(&path, 4), nullptr);
    EXPECT_EQ(std::string(path.data), "");
    // Actions run with no target without harm.
    stage.Start();
    stage.Run("m 50 20 d 50 20 u 50 20");
    EXPECT_EQ(stage.button->StateCode(), kButtonMouseOver);
}

TEST(ButtonAnimation, TheFadeCopyLosesItsAlphaInTheDuration) {
    Stage stage("push");
    SetBool(stage.button, "animation", true);
    stage.Start();
    CImage* fade = stage.button->GetAnimationElements();
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(fade, stage.button->GetMouseOverElements());
    EXPECT_EQ(fade->GetNumberProperty("alpha_rate"), -200);
    EXPECT_FALSE(fade->visible);
    stage.Run("m 50 20 m 150 20");
    EXPECT_EQ(stage.button->StateCode(), kButtonNormal);
    EXPECT_TRUE(fade->visible);
    EXPECT_EQ(fade->GetAlpha(), 1);
    for (int i = 0; i < 6; ++i)
        stage.Run("t");
    EXPECT_NEAR(fade->GetAlpha(), 1 - 6 * 2.0 / 25, 1e-9);
    for (int i = 0; i < 10; ++i)
        stage.Run("t");
    EXPECT_EQ(fade->GetAlpha(), 0);
}
