// The Flash 8 export of buttons: the handler texts before compiling, and the structure of an exported
// movie as swf-parser reads it (the seven sprites and the state clips' placements).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "codegen/button_export.h"
#include "elements/buttons/button.h"
#include "movie_export.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/event_scripts.h"
#include "support/unit_setters.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "support/error_sink.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"

using namespace swf_test;
using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

using test_support::SetText;
using test_support::SetBool;

// Setup has to run before the button is created by name. Each action traces a different word, so
// the expected texts show which action landed in which handler. No reference is taken here:
// callers wrap the button in Held or add it to a movie.
CButton* NewButton(const char* mode, const char* variable, const char* value) {
    EnsureSetup();
    auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
    SetText(b, "mode", mode);
    SetText(b, "variable", variable);
    SetText(b, "value", value);
    b->GetButtonDownActions()->SetText("trace(\"down\");");
    b->GetButtonUpActions()->SetText("trace(\"up\");");
    b->GetMouseOverActions()->SetText("trace(\"over\");");
    return b;
}

// Keys the handlers by event name. The two that have no name are told apart by their events value,
// where 2 is the constructor and anything else counts as enterFrame. Indexing the result with a
// missing key inserts an empty text, so absence has to be tested with count.
std::map<std::string, std::string> Handlers(CButton* b) {
    std::vector<CButtonHandler> list;
    BuildButtonHandlers(b, "_parent", list);
    std::map<std::string, std::string> byName;
    for (const CButtonHandler& h : list)
        byName[h.name.empty() ? (h.events == 2 ? "constructor" : "enterFrame") : h.name] = h.code;
    return byName;
}

}  // namespace

TEST(ButtonExport, PushButtonHandlerTexts) {
    Held<CButton> b(NewButton("push", "", ""));
    auto h = Handlers(b.get());
    // The hot zone stays visible at alpha 0, so it can take the mouse without being seen. The
    // animation clip starts hidden, and onRollOut is the handler that shows it.
    EXPECT_EQ(h["constructor"],
              "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n"
              "animation.visible = 0;\nhot_zone.visible = 1;\nhot_zone.alpha = 0;\n");
    // The look changes first, then the action runs between two tellTarget calls. The first points
    // it at the path given to BuildButtonHandlers and the second returns to the button's own
    // timeline; without that, later lines would act on the parent.
    EXPECT_EQ(h["onRollOver"],
              "normal.visible = 0;\nmouse_over.visible = 1;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n"
              "tellTarget(\"_parent\");\ntrace(\"over\");\ntellTarget(\"\");\n");
    EXPECT_EQ(h["onRollOut"], "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\n"
                              "button_on.visible = 0;\nanimation.visible = 1;\nanimation.alpha = 100;\n");
    // Dragging out reuses the roll-out handler by calling it, so a change to the roll-out text
    // covers both cases.
    EXPECT_EQ(h["onDragOut"], "onRollOut();");
    EXPECT_EQ(h["onPress"], "normal.visible = 0;\nmouse_over.visible = 0;\nbutton_down.visible = 1;\n"
                            "button_on.visible = 0;\ntellTarget(\"_parent\");\ntrace(\"down\");\ntellTarget(\"\");\n");
    EXPECT_EQ(h["onRelease"], "normal.visible = 0;\nmouse_over.visible = 1;\nbutton_down.visible = 0;\n"
                              "button_on.visible = checked;\ntellTarget(\"_parent\");\ntrace(\"up\");\n"
                              "tellTarget(\"\");\n");
    // Coming back with the button held shows the pressed look, unlike onRollOver, but runs the
    // same over action.
    EXPECT_EQ(h["onDragOver"], "normal.visible = 0;\nmouse_over.visible = 0;\nbutton_down.visible = 1;\n"
                               "button_on.visible = 0;\ntellTarget(\"_parent\");\ntrace(\"over\");\ntellTarget(\"\");\n");
    // A release away restores the look and runs no actions.
    EXPECT_EQ(h["onReleaseOutside"], "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\n"
                                     "button_on.visible = 0;\n");
    EXPECT_EQ(h.count("enterFrame"), 0u);
}

TEST(ButtonExport, CheckButtonHandlerTexts) {
    Held<CButton> b(NewButton("check", "sel", ""));
    auto h = Handlers(b.get());
    // rfind with position 0 tests for a prefix. The checked flag has to be set up before the lines
    // that show the state clips.
    EXPECT_EQ(h["constructor"].rfind("checked = false;\nnormal.visible = 1;\n", 0), 0u);
    // This branch is expected in both the release and the enter-frame handler: the down action
    // runs when the button goes on and the up action when it goes off.
    const std::string w = "if (checked){\ntellTarget(\"_parent\");\ntrace(\"down\");\ntellTarget(\"\");}\n"
                          "else {\ntellTarget(\"_parent\");\ntrace(\"up\");\ntellTarget(\"\");}\n";
    // The toggle comes first so that all later lines use the new state. From off, checked turns
    // true, button_on is shown, sel is set to true and only then does the down action run, so an
    // action that reads sel sees the new value.
    EXPECT_EQ(h["onRelease"], "checked = !checked;\nnormal.visible = 0;\nmouse_over.visible = !checked;\n"
                              "button_down.visible = 0;\nbutton_on.visible = checked;\ntellTarget(\"_parent\");\n"
                              "sel = this.checked;\ntellTarget(\"\");\n" + w);
    // The hover look is guarded so that a checked button keeps its on look. The over action stands
    // outside the braces and runs in either state.
    EXPECT_EQ(h["onRollOver"], "if (!checked){\nnormal.visible = 0;\nmouse_over.visible = 1;\nbutton_down.visible = 0;\n"
                               "button_on.visible = 0;\n}\ntellTarget(\"_parent\");\ntrace(\"over\");\n"
                               "tellTarget(\"\");\n");
    // Pressing changes the look alone, because a check button runs its down and up actions on
    // release, once the new state is known.
    EXPECT_EQ(h["onPress"], "normal.visible = 0;\nmouse_over.visible = 0;\nbutton_down.visible = 1;\n"
                            "button_on.visible = 0;\n");
    // The double negation turns sel into a boolean, so an unset variable counts as off. The
    // comparison stops repeats: after a release checked and sel agree, so the next frame does
    // nothing. If other script changes sel, the look follows and the matching action runs.
    EXPECT_EQ(h["enterFrame"], "tellTarget(\"_parent\");\nthis.result = !!sel;\ntellTarget(\"\");\n"
                               "if (result != checked){\nchecked = result;\nnormal.visible = !checked;\n"
                               "button_on.visible = checked;\nbutton_down.visible = 0;\nmouse_over.visible = 0;\n" +
                                   w + "}\n\r\n");
}

TEST(ButtonExport, RadioButtonHandlerTexts) {
    struct Case {
        // The value is written into script source, so a bare word needs quotes: b becomes "b".
        // Numbers, true and text that already has quotes go in unchanged.
        const char* value;
        const char* written;
    } cases[] = {{"2", "2"}, {"b", "\"b\""}, {"'b'", "'b'"}, {"true", "true"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Held<CButton> b(NewButton("radio", "sel", c.value));
        auto h = Handlers(b.get());
        // A radio button is set on by a release and never toggled, so a second click leaves it on.
        EXPECT_NE(h["onRelease"].find("checked = true;\n"), std::string::npos);
        EXPECT_NE(h["onRelease"].find(std::string("tellTarget(\"_parent\");\nsel = ") + c.written + ";\ntellTarget(\"\");\n"),
                  std::string::npos);
        // Radios that share a variable exclude each other through this comparison: when another
        // one writes its own value to sel, the result here turns false and the button goes off.
        EXPECT_NE(h["enterFrame"].find(std::string("this.result = sel == ") + c.written + ";\n"), std::string::npos);
        EXPECT_NE(h["onPress"].find("button_down.visible = !checked;\nbutton_on.visible = checked;\n"),
                  std::string::npos);
        EXPECT_EQ(h["onReleaseOutside"], "normal.visible = !checked;\nmouse_over.visible = 0;\n"
                                         "button_down.visible = 0;\nbutton_on.visible = checked;\n");
    }
    // Without a variable: no enter-frame handler, no variable line.
    Held<CButton> b(NewButton("radio", "", "2"));
    auto h = Handlers(b.get());
    // With no variable there is nothing to follow from frame to frame, and the release must not
    // contain an assignment without a name.
    EXPECT_EQ(h.count("enterFrame"), 0u);
    EXPECT_EQ(h["onRelease"].find("sel"), std::string::npos);
}

namespace {

// The ActionScript 3 snippets of a button, joined per kind and listener ("members", "constructor",
// "enterFrame", the four mouse events and "releaseOutside") and per class they go to: the link
// target's methods under "target".
std::map<std::string, std::string> As3Snippets(CButton* b, CObject* linkTarget, const char* path) {
    CButtonAs3Names names;
    names.mode = 0x80;
    // The class name becomes part of the generated method names, so the tests below look for
    // onCbOver, onCbDown and onCbCheck.
    names.className = "Cb";
    const char* const sets[kSetCount] = {"CN", "CO", "CD", "CB", "CH"};
    for (int32_t i = 0; i < kSetCount; ++i)
        names.setClasses[i] = sets[i];
    // These two belong together: linkTarget is the object whose class receives the methods, and
    // linkPath is the expression the button's code uses to reach that object.
    names.linkTarget = linkTarget;
    names.linkPath = path;
    std::vector<CButtonAs3Snippet> list;
    BuildButtonAs3Snippets(b, names, list);
    std::map<std::string, std::string> byKind;
    for (const CButtonAs3Snippet& s : list) {
        // Members, constructor and enterFrame are recognised by their events value; the rest go by
        // name. A method snippet for the link target has an empty name, so its key is "target "
        // with the trailing space, while its variables are under "target members".
        std::string kind = s.events == 1 ? "members" : s.events == 2 ? "constructor" : s.events == 0x200 ? "enterFrame" : s.name;
        if (s.target != nullptr && s.target != b)
            kind = "target " + kind;
        // Snippets of one kind are appended in list order, so the expected texts also pin the
        // order in which they are generated.
        byKind[kind] += s.code;
    }
    return byKind;
}

}  // namespace

// A push button with only a normal set and no actions, never hot of itself: the normal set's member and
// child, an empty press, a release that shows the normal set, and the default press offset of 1.
TEST(ButtonExport, As3PushButtonWithANormalSetOnly) {
    Held<CButton> b(NewButton("push", "", ""));
    // The actions set by NewButton are emptied and always_hot is turned off, so the expected code
    // comes from the normal set and the defaults alone.
    b->GetButtonDownActions()->SetText("");
    b->GetButtonUpActions()->SetText("");
    b->GetMouseOverActions()->SetText("");
    SetBool(b.get(), "always_hot", false);
    b->GetNormalElements()->AddUnit(new CImage(1), -1, kItemParent);
    auto h = As3Snippets(b.get(), b.get(), "this");
    EXPECT_EQ(h["members"], "public var normal_elements:Sprite;\npublic var _inside:Boolean = false;\n");
    EXPECT_EQ(h["constructor"], "addChild (normal_elements = new CN);\n");
    EXPECT_EQ(h["mouseDown"], "x++; y++;\n");
    // The release takes back the offset of the press. From x 10, pressing gives 11, dragging out
    // 10, dragging back in 11 and releasing 10, so the button ends where it began.
    EXPECT_EQ(h["mouseUp"], "normal_elements.visible = true;\nx--; y--;\n");
    // The _inside flag makes a repeated event return early; otherwise a second rollOut with the
    // button held would move the button back twice.
    EXPECT_EQ(h["rollOut"], "if (!_inside) return;\n_inside = false;\nif (_e.buttonDown){ x--; y--;}\n");
    EXPECT_EQ(h["rollOver"], "if (_inside) return;\n_inside = true;\nif (_e.buttonDown){ x++; y++;}\n");
    // No hot zone member, child or drawing.
    EXPECT_EQ(h["constructor"].find("hot_zone"), std::string::npos);
    // No offset is undone here, because rollOut already moved the button back when the held
    // pointer left it.
    EXPECT_EQ(h["releaseOutside"], "normal_elements.visible = true;\n");
}

// The actions of a button linked to itself run inline; linked to its parent they become methods of the
// parent's class called through the path.
TEST(ButtonExport, As3ActionsRunInlineOrOnTheLinkTarget) {
    Held<CButton> b(NewButton("push", "", ""));
    // All three sets need content, since a look without elements gets no member and no visible
    // line in the code.
    for (CImage* set : {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements()})
        set->AddUnit(new CImage(1), -1, kItemParent);
    auto own = As3Snippets(b.get(), b.get(), "this");
    EXPECT_NE(own["rollOver"].find("mouse_over_elements.visible = true;\nbutton_down_elements.visible = false;\n"
                                   "trace(\"over\");"),
              std::string::npos)
        << own["rollOver"];
    // A button linked to itself must give no target snippets; its actions are already inline in
    // its own handlers.
    EXPECT_EQ(own.count("target "), 0u);
    Held<CImage> parent(new CImage(1));
    auto linked = As3Snippets(b.get(), parent.get(), "Object(parent)");
    // The button only calls the method by path. The action's text sits in the link target's class,
    // so the names its script uses are resolved there.
    EXPECT_NE(linked["rollOver"].find("Object(parent).onCbOver();\n"), std::string::npos) << linked["rollOver"];
    EXPECT_NE(linked["mouseDown"].find("button_down_elements.visible = true;\nObject(parent).onCbDown();\n"),
              std::string::npos)
        << linked["mouseDown"];
    EXPECT_NE(linked["mouseUp"].find("Object(parent).onCbUp();\n"), std::string::npos);
    // The trailing space is part of the key As3Snippets builds for methods, which have no name of
    // their own.
    const std::string& methods = linked["target "];
    EXPECT_NE(methods.find("public function onCbOver ():void\n{\ntrace(\"over\");}\n"), std::string::npos) << methods;
    EXPECT_NE(methods.find("public function onCbDown ():void\n{\ntrace(\"down\");}\n"), std::string::npos) << methods;
    // A held pointer coming back shows the pressed look.
    EXPECT_NE(linked["rollOver"].find("if (_e.buttonDown){\nnormal_elements.visible = false;\n"
                                      "mouse_over_elements.visible = false;\nbutton_down_elements.visible = true;\n}\n"),
              std::string::npos);
}

// A check button bound to sel follows it on every frame through the link target's path; its release
// toggles and hands the state to the link target's setter; a radio compares with its value, a word
// quoted.
TEST(ButtonExport, As3CheckAndRadioBindings) {
    Held<CImage> parent(new CImage(1));
    Held<CButton> check(NewButton("check", "sel", ""));
    check->GetNormalElements()->AddUnit(new CImage(1), -1, kItemParent);
    check->GetButtonOnElements()->AddUnit(new CImage(1), -1, kItemParent);
    auto h = As3Snippets(check.get(), parent.get(), "parent");
    // _result is declared outside the with block, so it stays a local of the handler while sel is
    // looked up in the link target.
    EXPECT_EQ(h["enterFrame"].rfind("var _result:Boolean;\nwith (parent){ _result = sel;}\n", 0), 0u) << h["enterFrame"];
    EXPECT_NE(h["enterFrame"].find("if (_result != checked){\nchecked = _result;\nnormal_elements.visible = !checked;\n"
                                   "button_on_elements.visible = checked;\nif (checked){\nparent.onCbOn();}\n"
                                   "else\n{\nparent.onCbOff();}}\r\n"),
              std::string::npos)
        << h["enterFrame"];
    // The flag is toggled before it is passed on, so onCbCheck receives the new state and stores
    // it in sel. The next frame then finds both equal and does not run the on or off method again.
    EXPECT_EQ(h["mouseUp"].rfind("checked = !checked;\nnormal_elements.visible = true;\nbutton_on_elements.visible = checked;\n"
                                 "parent.onCbCheck(checked);\n",
                                 0),
              0u)
        << h["mouseUp"];
    EXPECT_NE(h["target "].find("public function onCbCheck (_state:Boolean):void\n{\nsel = _state;\n}\n"),
              std::string::npos)
        << h["target "];
    // The variable is declared in the link target's class, untyped, since a check button stores a
    // boolean in it and a radio button its own value.
    EXPECT_NE(h["target members"].find("public var sel:*;\n"), std::string::npos);
    EXPECT_NE(h["members"].find("public var checked:Boolean = false;\n"), std::string::npos);
    // Pressed while off it moves by the offset; the hover look is kept while on.
    EXPECT_NE(h["mouseDown"].find("if (!checked){ x++; y++;}\n"), std::string::npos) << h["mouseDown"];
    EXPECT_EQ(h["releaseOutside"], "normal_elements.visible = !checked;\nbutton_on_elements.visible = checked;\n");

    Held<CButton> radio(NewButton("radio", "choice", "b"));
    radio->GetNormalElements()->AddUnit(new CImage(1), -1, kItemParent);
    auto r = As3Snippets(radio.get(), parent.get(), "parent");
    EXPECT_EQ(r["enterFrame"].rfind("var _result:Boolean;\nwith (parent){ _result = choice == \"b\";}\n", 0), 0u);
    // The radio's setter takes no argument: the value it stores is fixed and is written into the
    // method body.
    EXPECT_EQ(r["mouseUp"].rfind("checked = true;\nnormal_elements.visible = true;\nparent.onCbCheck();\n", 0), 0u)
        << r["mouseUp"];
    EXPECT_NE(r["target "].find("public function onCbCheck ():void\n{\nchoice = \"b\";\n}\n"), std::string::npos);
    // The unguarded offset forms.
    EXPECT_NE(r["mouseDown"].find("\nx++; y++;\n"), std::string::npos) << r["mouseDown"];
}

namespace {

// The top-level DefineSprite ids and, per sprite, its PlaceObject lines, read by swf-parser.
struct SpriteListing {
    std::vector<int> ids;
    std::map<int, std::vector<std::string>> placements;
    std::map<int, std::vector<std::string>> tags;
};

// Top-level tags start the line and a sprite's own tags are indented by two spaces. A DefineSprite
// line makes its id current and any other top-level tag ends it, so indented lines under another
// kind of tag are ignored.
SpriteListing ReadSprites(const std::string& output) {
    SpriteListing out;
    int current = -1;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TAG DefineSprite", 0) == 0) {
            size_t at = line.find("\"id\":");
            // The quoted id and its colon are five characters, so the number starts at offset 5. A
            // sprite line without an id is listed as -1 and its contents are skipped.
            current = at == std::string::npos ? -1 : std::stoi(line.substr(at + 5));
            out.ids.push_back(current);
            continue;
        }
        if (line.rfind("TAG ", 0) == 0) {
            current = -1;
            continue;
        }
        if (current >= 0 && line.rfind("  TAG ", 0) == 0) {
            // The indented prefix is six characters long, and the tag name runs from there to the
            // next space. If no space follows, substr stops at the end of the line.
            out.tags[current].push_back(line.substr(6, line.find(' ', 6) - 6));
            if (line.rfind("  TAG PlaceObject", 0) == 0)
                out.placements[current].push_back(line);
        }
    }
    return out;
}

// Reads one plain value from the line: "depth":3 gives 3, and "name":"normal" gives normal without
// its quotes. The value ends at the first comma or closing brace, and a missing field gives an
// empty text.
std::string Field(const std::string& line, const char* name) {
    size_t at = line.find(std::string("\"") + name + "\":");
    if (at == std::string::npos)
        return "";
    // Skips the name together with its two quotes and the colon.
    at += std::strlen(name) + 3;
    size_t end = line.find_first_of(",}", at);
    std::string v = line.substr(at, end - at);
    if (!v.empty() && v[0] == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

TEST(ButtonExport, InteropSevenSpritesAndTheStatePlacements) {
    struct Case {
        const char* what;
        bool alwaysHot;
        // "name@depth" of M's placements, in order.
        std::vector<std::string> placed;
    } cases[] = {
        {"normal only, not always hot", false, {"normal@3", "mouse_over@4", "button_down@5", "button_on@6"}},
        {"normal only, always hot", true, {"normal@3", "mouse_over@4", "button_down@5", "hot_zone@6", "button_on@7"}},
    };
    EnsureSetup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorSink sink;
        Held<CMovie> movie(Create<CMovie>("Movie"));
        CButton* b = NewButton("push", "", "");
        SetBool(b, "always_hot", c.alwaysHot);
        b->SetName("b1", 0);
        CImage* content = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        b->GetNormalElements()->AddUnit(content, -1, kItemParent);
        movie->AddUnit(b, -1, kItemParent);
        CArray* build = movie->GetOrCreateBuildArray();
        CPlaceUnit* record = AsFrame(build->GetFrame(0))->GetElementChange(b);
        // The show flag puts the button on the movie's first frame, so the exported file contains
        // its sprites.
        record->flags = kRecordShow;
        MovieExportOptions options;
        std::string file = ExportMovieForTest(movie.get(), "button_structure.swf", options);
        std::string output;
        int status = RunCommand("node " + std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs " + NpmJudges() +
                                    " " + file,
                                output);
        ASSERT_EQ(status, 0) << output;
        SpriteListing sprites = ReadSprites(output);
        // N, O, D, B, A, H, then M: consecutive ids, M the first made.
        std::vector<int> buttonSprites(sprites.ids.end() - 7, sprites.ids.end());
        const int m = buttonSprites.back();
        // Ids follow the order of creation, while the file order follows use: if M is 2, the list
        // reads 3 to 8 and then 2. SWF needs a character defined before it is placed, so M, which
        // places the others, comes last.
        EXPECT_EQ(buttonSprites, (std::vector<int>{m + 1, m + 2, m + 3, m + 4, m + 5, m + 6, m})) << output;
        std::vector<std::string> placed;
        for (const std::string& line : sprites.placements[m])
            placed.push_back(Field(line, "name") + "@" + Field(line, "depth"));
        EXPECT_EQ(placed, c.placed) << output;
        // M has two frames and stops on the second.
        auto& mTags = sprites.tags[m];
        EXPECT_EQ(std::count(mTags.begin(), mTags.end(), "ShowFrame"), 2) << output;
        // The four state placements all show N (character m + 1).
        for (const std::string& line : sprites.placements[m])
            if (Field(line, "name") != "hot_zone") {
                // Only the normal set has content, so the hover, pressed and on states fall back
                // to the same sprite. The hot zone is a sprite of its own and is left out.
                EXPECT_EQ(Field(line, "characterId"), std::to_string(m + 1)) << line;
            }
        // N places the normal content as it looks: its colours kept, its alpha full.
        ASSERT_FALSE(sprites.placements[m + 1].empty()) << output;
        for (const std::string& line : sprites.placements[m + 1]) {
            EXPECT_NE(line.find("\"redMult\":{\"epsilons\":255},\"greenMult\":{\"epsilons\":255},"
                                "\"blueMult\":{\"epsilons\":255},\"alphaMult\":{\"epsilons\":255}"),
                      std::string::npos)
                << line;
        }
    }
}

TEST(ButtonExport, TheFadeClipStepsItsAlphaOnEveryFrame) {
    Held<CButton> b(NewButton("push", "", ""));
    SetBool(b.get(), "animation", true);
    b->GetNormalElements()->AddUnit(CreateObjectByName("Sprite", nullptr), -1, kItemParent);
    // The fade needs a normal and a hover look to work between, so both sets are given content.
    b->GetMouseOverElements()->AddUnit(CreateObjectByName("Sprite", nullptr), -1, kItemParent);
    CSwfExport ex;
    ex.frameRate = 20;
    ExportButtonSwf(ex, b.get(), nullptr, 0);
    const int32_t n = ex.movie->list.Count();
    ASSERT_GE(n, 7);
    // The button's sprites end in the order A, H, M, as in the structure test, so the fade clip A
    // is third from the end.
    auto* fade = dynamic_cast<CSwfSprite*>(ex.movie->list.At(n - 3));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->CountFrames(), 2);
    // Frame 1 sets _ar (the rate of the fade copy) and steps; frame 2 steps; nothing jumps.
    std::vector<CSwfDoAction*> actions;
    for (int32_t i = 0; i < fade->list.Count(); ++i)
        if (auto* action = dynamic_cast<CSwfDoAction*>(fade->list.At(i)))
            actions.push_back(action);
    ASSERT_EQ(actions.size(), 2u);
    auto* rate = dynamic_cast<CSwfActionPush*>(actions[0]->actions.At(1));
    ASSERT_NE(rate, nullptr);
    // The negative rate makes the copy's alpha fall, starting from the 100 that the roll-out
    // handler gives it.
    EXPECT_FLOAT_EQ(rate->number, -200);
    for (CSwfDoAction* action : actions) {
        auto* last = dynamic_cast<CSwfActionCode*>(action->actions.At(action->actions.Count() - 1));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->code, 0x23);  // SetProperty of _alpha
        // A sprite clip starts again after its last frame by itself, so the fade keeps stepping
        // without a jump in either frame.
        for (int32_t i = 0; i < action->actions.Count(); ++i)
            EXPECT_EQ(dynamic_cast<CSwfActionGotoFrame*>(action->actions.At(i)), nullptr);
    }
    // The flag of the shadow pass writes nothing.
    CSwfExport shadow;
    // A new export is used so that its tag list starts empty and a count of 0 shows that the pass
    // added nothing, not even the sprites.
    ExportButtonSwf(shadow, b.get(), nullptr, kSwfWalkShadows);
    EXPECT_EQ(shadow.movie->list.Count(), 0);
}
