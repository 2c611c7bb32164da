// The class-script walk and the code it registers for display elements: the movie's poll loop and
// restart, the property lines, the physics members and motion step, and the _p, clone, destroy, reset
// and scroll-tile functions of sprites, per export mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/number_text.h"
#include "elements/image.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "script/as3_catalogue.h"
#include "script/action_script.h"
#include "script/engine_entry.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "platform/files.h"
#include "script/event_scripts.h"
#include "support/error_sink.h"
#include "timeline/feature.h"
#include "timeline/project.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

// Sets a property to a new value held across the call: a property that keeps no unit of its own (the
// geometry, a canvas's size) leaves the value to go back to its pool.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
void SetBool(CObject* o, const char* name, bool v) { SetHeld(o, name, NewBooleanUnit(v)); }

std::string Text(const CCodeString& text) { return std::string(text.data != nullptr ? text.data : "", text.length); }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The script engine, started once for the tests that run scripts.
void StartScriptEngine() {
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
}

// What the object's script method getClassScript answers for the language.
std::string ClassScriptOf(CObject* object, const char* language) {
    CScriptContext ctx;
    CMethodCall call(&ctx);
    call.AddArgument(NewStringUnit(language));
    CUnit* answer = DispatchMethod(object, "getClassScript", call);
    AddReference(answer);
    std::string said = answer != nullptr ? answer->AsText(nullptr) : "<none>";
    ReleaseReference(answer);
    return said;
}

class ClassScripts : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        SetProgramFolder(VORP_SOURCE_DIR);  // faces/templates of the source tree
        project.reset(Create<CProject>("Movie"));
        SetNumber(project.get(), "frame_rate", 20);
    }
    void TearDown() override { SetProgramFolder(nullptr); }

    // A sprite (an Image element with enable_sprite) added to the parent.
    CImage* AddSprite(CObject* parent, double x = 0, double y = 0) {
        CImage* e = Create<CImage>("Image");
        SetBool(e, "enable_sprite", true);
        SetNumber(e, "x", x);
        SetNumber(e, "y", y);
        e->startShowFlag = true;
        static_cast<CArray*>(parent)->AddUnit(e, -1, kItemParent);
        return e;
    }

    void Assemble(int32_t mode) {
        delete project->eventScripts;
        project->eventScripts = nullptr;
        project->SetOwners(nullptr, nullptr, nullptr, nullptr);
        AssembleClassScripts(project.get(), mode, 0, nullptr);
    }

    // The codes registered on the object with a bit of the event flags, joined.
    std::string Codes(CObject* o, int32_t events) {
        std::string out;
        const std::vector<CEventScriptEntry>* entries = project->eventScripts->Entries(o);
        if (entries != nullptr)
            for (const CEventScriptEntry& e : *entries)
                if (e.events & events) out += e.code + "|";
        return out;
    }

    // The first code registered on the object with a bit of the event flags that starts with the text.
    std::string Entry(CObject* o, int32_t events, const std::string& start) {
        const std::vector<CEventScriptEntry>* entries = project->eventScripts->Entries(o);
        if (entries != nullptr)
            for (const CEventScriptEntry& e : *entries)
                if ((e.events & events) && e.code.rfind(start, 0) == 0) return e.code;
        return "";
    }

    Held<CProject> project;
};

}  // namespace

TEST_F(ClassScripts, TheMovieRegistersItsPollLoopPerMode) {
    Assemble(4);
    EXPECT_EQ(Codes(project.get(), 0x40), "var poll_objects = new Array;\n|");
    std::string loop = Codes(project.get(), 0x200);
    EXPECT_NE(loop.find("_obj.poll (0.05);}"), std::string::npos) << loop;
    EXPECT_EQ(Codes(project.get(), 0x10), "");

    Assemble(0x80);
    EXPECT_EQ(Codes(project.get(), 0x40), "");
    EXPECT_NE(Codes(project.get(), 0x200).find("poll_objects[_i]"), std::string::npos);
    std::string restart = Codes(project.get(), 0x10);
    EXPECT_NE(restart.find("public function restart():void"), std::string::npos);
    EXPECT_NE(restart.find("for each (var e:* in _elements)"), std::string::npos) << restart;

    Assemble(8);
    EXPECT_EQ(Codes(project.get(), 0x200), "");
}

TEST_F(ClassScripts, PropertyLinesLeaveDefaultsOutAndEndCSharpRealsInF) {
    CImage* plain = AddSprite(project.get());
    CImage* moved = AddSprite(project.get(), 10.5, 3);
    SetNumber(moved, "alpha", 0.5);
    Assemble(0x20);
    EXPECT_EQ(Codes(plain, 0x2), std::string("name = ") + CString(plain->GetName()).Quoted() + ";\n|");
    Assemble(8);
    std::string code = Codes(moved, 0x2);
    EXPECT_NE(code.find("x = 10.5f;"), std::string::npos) << code;
    EXPECT_NE(code.find("y = 3;"), std::string::npos) << code;
    EXPECT_NE(code.find("alpha = 0.5f;"), std::string::npos) << code;
}

TEST_F(ClassScripts, PhysicsMembersMotionStepAndTemplate) {
    CImage* ball = AddSprite(project.get());
    SetBool(ball, "enable_physics", true);
    SetNumber(ball, "velocity_x", 2.5);
    ASSERT_TRUE(ball->HasPhysics());
    ErrorSink sink;

    Assemble(0x20);
    std::string members = Entry(ball, 0x1, "public var velocity_x");
    EXPECT_EQ(Count(members, "public var velocity_x:Number = 2.5;"), 1) << members;
    EXPECT_EQ(Count(members, "public var"), 12) << members;
    EXPECT_EQ(Count(Codes(ball, 0x1), "public var _mx:Number"), 1);
    EXPECT_EQ(Count(members, "relative_acceleration"), 0);
    std::string step = Codes(ball, 0x200);
    EXPECT_NE(step.find("x += velocity_x * 0.05;"), std::string::npos) << step;
    EXPECT_NE(step.find("alpha += alpha_rate * 0.0005;"), std::string::npos) << step;
    EXPECT_NE(step.find("physics (velocity_x, acceleration_x, 0, friction_x);"), std::string::npos) << step;
    EXPECT_EQ(step.find("angle"), std::string::npos);
    std::string functions = Codes(ball, 0x10);
    EXPECT_NE(functions.find("public function physics (velocity:Number"), std::string::npos) << functions;
    EXPECT_NE(functions.find("velocity += acceleration * 0.05;"), std::string::npos) << functions;

    SetBool(ball, "relative_acceleration_enable", true);
    SetNumber(ball, "maximum_velocity_y", 7);
    Assemble(4);
    std::string constructor = Entry(ball, 0x2, "if (_cc == null){");
    EXPECT_EQ(Count(constructor, ";\r\n"), 14) << constructor;
    EXPECT_EQ(constructor.substr(constructor.size() - 5), "}\r\n\r\n");
    EXPECT_EQ(constructor.find("public"), std::string::npos);
    // In Flash 8 the template joins the enter-frame code after the motion step.
    const std::vector<CEventScriptEntry>& entries = *project->eventScripts->Entries(ball);
    std::vector<std::string> frame;
    for (const CEventScriptEntry& e : entries)
        if (e.events & 0x200) frame.push_back(e.code);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_NE(frame[0].find("var angle:Number = rotation * 0.01745329;"), std::string::npos) << frame[0];
    EXPECT_NE(frame[0].find("physics (velocity_y, acceleration_y, 7, friction_y)"), std::string::npos);
    EXPECT_EQ(frame[1].rfind("function physics (velocity, acceleration, maximum, friction)", 0), 0u) << frame[1];

    Assemble(8);
    std::string cs = Codes(ball, 0x1);
    EXPECT_NE(cs.find("public float velocity_x = 2.5f;"), std::string::npos) << cs;
    EXPECT_NE(Codes(ball, 0x200).find("_mx += velocity_x * 0.05f;"), std::string::npos);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST_F(ClassScripts, AMissingTemplateIsReportedOncePerWalk) {
    SetProgramFolder("/nonexistent-program-folder");
    for (int i = 0; i < 3; ++i) {
        CImage* e = AddSprite(project.get());
        SetBool(e, "enable_physics", true);
    }
    ErrorSink sink;
    Assemble(4);
    int reports = 0;
    for (const std::string& t : sink.Texts()) reports += t.find("2d_physics.script") != std::string::npos;
    EXPECT_EQ(reports, 1) << sink.Last();
}

TEST_F(ClassScripts, SpriteFunctionsByKind) {
    CImage* simple = AddSprite(project.get());
    SetBool(simple, "simple_sprite", true);
    CImage* parent = AddSprite(project.get(), 100, 0);
    SetNumber(parent, "centerX", 40);
    CImage* child = AddSprite(parent, 100, 0);
    CImage* cloned = AddSprite(project.get());
    SetBool(cloned, "simple_sprite", true);
    cloned->AddFeature("FeatureClones");
    ASSERT_EQ(cloned->GetCloneMode(), 1);

    Assemble(4);
    std::string p = Codes(simple, 0x2);
    EXPECT_NE(p.find("function _p (xx, yy, sx, sy, rr, aa){"), std::string::npos) << p;
    EXPECT_EQ(p.find("function clone"), std::string::npos);
    EXPECT_EQ(p.find("function reset"), std::string::npos);
    std::string c = Codes(cloned, 0x2);
    EXPECT_NE(c.find("_cl._cc = true;\r\n_cl.reset();"), std::string::npos) << c;
    EXPECT_NE(c.find("function reset (){"), std::string::npos) << c;
    EXPECT_LT(c.find("clone_array.removeValue(this)"), c.find("this.removeMovieClip();")) << c;
    std::string reset = Codes(child, 0x2);
    ASSERT_DOUBLE_EQ(child->GetGlobalX(), 100) << "the child's global x";
    EXPECT_NE(reset.find("this._x = 60;"), std::string::npos) << reset;

    Assemble(0x20);
    EXPECT_EQ(Codes(simple, 0x10), "");
    std::string as3 = Codes(cloned, 0x10);
    EXPECT_NE(as3.find("public function clone():*"), std::string::npos) << as3;
    EXPECT_NE(as3.find("public function destroy ():void"), std::string::npos) << as3;
    EXPECT_EQ(Count(Codes(cloned, 0x1), "public var clone_array:Array = new Array;"), 1);
}

// What a Flash 9 player needs of a sprite's functions: reset names its receiver in the frame-table test
// (an unqualified hasOwnProperty is looked up on the global object) and restores the physics members; a
// "properties" clone copies the declared members by name (a for-in loop reaches dynamic ones only); and
// destroy's removeValue is set on Array.prototype.
TEST_F(ClassScripts, Flash9SpriteFunctionsWorkInThePlayer) {
    CImage* e = AddSprite(project.get(), 30, 40);
    e->AddFeature("FeaturePhysics");
    SetBool(e, "enable_physics", true);
    SetNumber(e, "velocity_x", 20);
    SetNumber(e, "acceleration_x", 60);
    CObject* clones = e->AddFeature("FeatureClones");
    ASSERT_NE(clones, nullptr);
    clones->SetPropertyUnit("mode", NewStringUnit("properties"), 0, nullptr);
    ASSERT_EQ(e->GetCloneMode(), 3);

    Assemble(0x80);
    const std::string reset = Entry(e, 0x10, "public function reset():void");
    EXPECT_NE(reset.find("if (this.hasOwnProperty (\"places\")) _elements.root.placeImage (this, 0);"),
              std::string::npos) << reset;
    for (const char* line : {"velocity_x = 20;", "acceleration_x = 60;", "angular_velocity = 0;"})
        EXPECT_NE(reset.find(line), std::string::npos) << line << "\n" << reset;
    EXPECT_EQ(reset.find("relative_acceleration_x"), std::string::npos) << reset;
    const std::string clone = Entry(e, 0x10, "public function clone():*");
    EXPECT_LT(clone.find("_c.velocity_x = velocity_x;"), clone.find("for (var _p:* in this){")) << clone;
    const std::vector<int32_t>& methods = project->eventScripts->Lists().arrayMethods;
    EXPECT_EQ(std::count(methods.begin(), methods.end(), FindAs3ArrayMethod("removeValue")), 1);
}

TEST_F(ClassScripts, ButtonsAndHtmlElementsKeepTheirPartsFromTheWalk) {
    CImage* inButton = nullptr;
    CImage* inHtml = nullptr;
    for (const char* className : {"Button", "HTMLElement"}) {
        CImage* holder = Create<CImage>(className);
        ASSERT_NE(holder, nullptr) << className;
        project->AddUnit(holder, -1, kItemParent);
        (className[0] == 'B' ? inButton : inHtml) = AddSprite(holder);
    }
    CImage* inSprite = AddSprite(AddSprite(project.get()));
    Assemble(0x20);
    EXPECT_EQ(project->eventScripts->Entries(inButton), nullptr);
    EXPECT_EQ(project->eventScripts->Entries(inHtml), nullptr);
    EXPECT_NE(Codes(inSprite, 0x2).find("name = "), std::string::npos);
}

// An object of a script-declared class with its own assembleScript: called once per walk with the
// class holder, the parent and the language of the mode.
TEST_F(ClassScripts, AUserAssembleScriptIsCalledOncePerWalkWithTheLanguage) {
    StartScriptEngine();
    auto* object = new CObject(1);
    object->classInstance = 1;
    project->AddUnit(object, -1, kItemParent);
    SetNumber(object, "calls", 0);
    auto* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText("function assembleCode (h, p, lang) {\n"
                         "this.calls = this.calls + 1;\nthis.language = lang;\n}\n"
                         "this.assembleScript = assembleCode;\n",
                         object);
    ErrorSink sink;
    CScriptContext ctx;
    ctx.PushObject(project.get());
    ASSERT_TRUE(EngineExecute(script, object, &ctx)) << sink.Last();
    ctx.PopObject();
    for (auto [mode, language] : {std::pair{4, "as2"}, std::pair{0x80, "as3"}, std::pair{258, "native"}}) {
        SetNumber(object, "calls", 0);
        Assemble(mode);
        EXPECT_EQ(object->GetNumberProperty("calls"), 1) << mode;
        EXPECT_STREQ(object->GetTextProperty("language"), language) << mode;
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    // The function runs on its script, which the object's class keeps while it lives.
    project.reset(nullptr);
    ReleaseReference(script);
}

// The starting and polling scripts become constructor (0x4) and enter-frame (0x200) code, translated.
TEST_F(ClassScripts, StartingAndPollingScriptsAreTranslatedIntoTheirParts) {
    StartScriptEngine();
    CImage* e = AddSprite(project.get());
    e->CreateDefaultScripts(3);
    static_cast<CActionScript*>(e->GetStartingScript())->SetText("rotation = 10;");
    static_cast<CActionScript*>(e->GetPollingScript())->SetText("rotation += 3;");
    ErrorSink sink;
    for (int32_t mode : {4, 0x20}) {
        Assemble(mode);
        EXPECT_NE(Codes(e, 0x4).find("rotation = 10;"), std::string::npos) << mode << ": " << Codes(e, 0x4);
        EXPECT_NE(Codes(e, 0x200).find("rotation += 3;"), std::string::npos) << mode << ": " << Codes(e, 0x200);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// A press on the element and a press anywhere (the stage's listener) are two handlers of one event in
// Flash 9: each gets a function of its own and its own registration.
TEST_F(ClassScripts, AStageListenerAndTheElementHandlerOfOneEventAreTwoFunctions) {
    StartScriptEngine();
    CImage* e = AddSprite(project.get());
    const char* features[][2] = {{"onPress", "press = 1;"}, {"onMouseDown", "down = 1;"},
                                 {"onRelease", "release = 1;"}, {"onMouseUp", "up = 1;"}};
    for (auto [event, code] : features) {
        CEventFeature* feature = dynamic_cast<CEventFeature*>(e->AddFeature("FeatureEventMouse"));
        ASSERT_NE(feature, nullptr);
        feature->SetEvent(event, nullptr);
        CObject* action = static_cast<CObject*>(CreateObjectByName("ActionInstruction", nullptr));
        ASSERT_NE(action, nullptr);
        SetHeld(action, "value", NewStringUnit(code));
        FeatureActions(feature)->AddUnit(action, -1, kItemParent);
    }
    ErrorSink sink;
    Assemble(0x20);
    CCodeString constructor;
    constructor.exportMode = 0x20;
    project->eventScripts->WriteEventListenerRegistration(e, constructor, kEventMouseHandlers);
    EXPECT_EQ(std::string(constructor.data, constructor.length),
              "addEventListener (\"mouseDown\", onMouseDown);\n"
              "_elements.root.stage.addEventListener (\"mouseDown\", onStageMouseDown);\n"
              "addEventListener (\"mouseUp\", onMouseUp);\n"
              "_elements.root.stage.addEventListener (\"mouseUp\", onStageMouseUp);\n"
              "buttonMode = true;\n");
    CCodeString functions;
    functions.exportMode = 0x20;
    project->eventScripts->WriteEventListenerFunction(e, functions, kEventMouseHandlers);
    EXPECT_EQ(std::string(functions.data, functions.length),
              "public function onMouseDown (_e:MouseEvent):void\n{\npress = 1;\r\n}\n"
              "public function onStageMouseDown (_e:MouseEvent):void\n{\ndown = 1;\r\n}\n"
              "public function onMouseUp (_e:MouseEvent):void\n{\nrelease = 1;\r\n}\n"
              "public function onStageMouseUp (_e:MouseEvent):void\n{\nup = 1;\r\n}\n");
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// The class script of a script-class instance: its registered code as a class of its own, its own
// getClassScript in place of that when it has one, the objects its properties hold after it.
TEST_F(ClassScripts, ClassScriptsOfScriptClassInstances) {
    StartScriptEngine();
    CClassScriptRecorder names{};
    names.className = [](CObject* o) { return o->GetName(); };
    SetClassScriptRecorder(names);
    auto* thing = new CObject(1);
    thing->classInstance = 1;
    thing->SetName("Thing", 0);
    project->AddUnit(thing, -1, kItemParent);
    auto* plain = new CObject(1);
    plain->SetName("Plain", 0);
    project->AddUnit(plain, -1, kItemParent);
    Assemble(4);
    CEventScripts& registry = *project->eventScripts;
    CCodeString text;
    text.exportMode = 4;
    WriteClassScriptTree(thing, project.get(), text, nullptr);
    EXPECT_EQ(Text(text), "") << "no code, no class";

    registry.AddEventScript(thing, nullptr, kEventMemberFunctions, 4, "function f () { return 1; }\n", nullptr, 0);
    WriteClassScriptTree(thing, project.get(), text, nullptr);
    EXPECT_EQ(Text(text), "class Thing\n{\r\n\r\nfunction f () { return 1; }\r\n}\n\n");

    registry.AddEventScript(thing, nullptr, kEventMemberVariables, 4, "var n = 0;\n", nullptr, 0);
    registry.AddEventScript(thing, nullptr, kEventConstructorSecond, 4, "n = 2;\n", nullptr, 0);
    registry.AddEventScript(thing, nullptr, kEventConstructorFirst, 4, "n = 1;\n", nullptr, 0);
    registry.AddEventScript(plain, nullptr, kEventMemberFunctions, 4, "function g () {}\n", nullptr, 0);
    text.Truncate(0);
    WriteClassScriptTree(thing, project.get(), text, nullptr);
    EXPECT_EQ(Text(text), "class Thing\n{\nvar n = 0;\r\n\r\npublic function Thing()\n{\nn = 1;\nn = 2;\r\n}\n"
                          "function f () { return 1; }\r\n}\n\n");
    // The script method getClassScript answers the same default class script, in the language named.
    {
        ErrorSink sink;
        EXPECT_EQ(ClassScriptOf(thing, "as2"), Text(text));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        EXPECT_EQ(ClassScriptOf(thing, "basic"), "");
        EXPECT_EQ(sink.Last(), "Language code \"basic\" not implemented\n");
    }
    // The tree of the movie reaches the instance through the movie's items; the plain object has no
    // class script of its own.
    text.Truncate(0);
    WriteClassScriptTree(project.get(), project.get(), text, nullptr);
    EXPECT_EQ(Text(text).rfind("class Thing\n", 0), 0u) << Text(text);
    EXPECT_EQ(Text(text).find("function g"), std::string::npos) << Text(text);

    auto* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText("function classCode (lang) { return \"// \" + lang + \"\\n\"; }\n"
                         "this.getClassScript = classCode;\n",
                         thing);
    ErrorSink sink;
    CScriptContext ctx;
    ctx.PushObject(project.get());
    ASSERT_TRUE(EngineExecute(script, thing, &ctx)) << sink.Last();
    ctx.PopObject();
    for (auto [mode, expected] : {std::pair{4, "// as2\n"}, std::pair{0x20, "// as3\n"}}) {
        CCodeString own;
        own.exportMode = mode;
        WriteClassScriptTree(thing, project.get(), own, nullptr);
        EXPECT_EQ(Text(own), expected);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    CClassScriptRecorder plainNames{};
    plainNames.className = [](CObject*) { return ""; };
    SetClassScriptRecorder(plainNames);
    project.reset(nullptr);
    ReleaseReference(script);
}

// Outside an export no class names are handed out: getClassScript names the class as an export first
// would. A sprite's Flash 8 class leaves its starting script to the clip's start code, which runs it.
TEST_F(ClassScripts, ClassScriptOutsideAnExport) {
    StartScriptEngine();
    CImage* ball = AddSprite(project.get());
    ball->SetName("Red ball", 0);
    ball->CreateDefaultScripts(3);
    static_cast<CActionScript*>(ball->GetStartingScript())->SetText("trace(\"Ball made\");");
    ErrorSink sink;
    Assemble(4);
    std::string text = ClassScriptOf(ball, "as2");
    EXPECT_EQ(text.rfind("class CRedBall\n{", 0), 0u) << text;
    EXPECT_NE(text.find("public function CRedBall()\n{\nstage = Stage;"), std::string::npos) << text;
    EXPECT_NE(text.find("Ball made"), std::string::npos) << text;
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// The short path for whole numbers writes exactly what the real formatter writes, and declines the rest.
TEST(ClassScriptNumbers, WholeNumbersReadAsTheRealFormatterWritesThem) {
    const double wholes[] = {0.0, -0.0, 1, -5, 42, 999, -1000, 9999999, -9999999, 123456789, -987654321};
    for (int digits : {1, 3, 7, 9, 15}) {
        for (double x : wholes) {
            std::string out;
            if (!AppendWholeNumber(out, x, digits)) continue;
            EXPECT_EQ(out, RealToText(x, digits)) << x << " with " << digits << " digits";
        }
    }
    const double others[] = {0.5, -2.25, 1e7, 1e9, 1234567.891, 1e-10, std::nan(""), INFINITY, -INFINITY};
    for (double x : others) {
        std::string out;
        EXPECT_FALSE(AppendWholeNumber(out, x, 7)) << x;
        EXPECT_TRUE(out.empty());
    }
    std::string out;
    EXPECT_FALSE(AppendWholeNumber(out, 10, 1));
    EXPECT_EQ(ShortReal(1e7), RealToShortText(1e7));
    EXPECT_EQ(ShortReal(-0.0), "0");
    EXPECT_EQ(ShortReal(0.0005), "0.0005");
}

// The appender writes every number as the number writers do, zero and near-zero values included.
TEST(ClassScriptNumbers, TheAppenderWritesNumbersAsTheWritersDo) {
    const double values[] = {0.0, -0.0, 1e-10, -1e-12, 1, -7, 0.5, 100, 1234.5678, 1e7, -3e-5};
    for (int32_t mode : {4, 8, 0x80}) {
        for (double x : values) {
            std::string viaAppender = "a=", viaWriters = "a=";
            {
                CTextAppender out(viaAppender, 8);
                out.ShortReal(x);
                out.Text(" ");
                out.DeclaredReal(x, mode);
            }
            AppendShortReal(viaWriters, x);
            viaWriters += ' ';
            AppendDeclaredReal(viaWriters, x, mode);
            EXPECT_EQ(viaAppender, viaWriters) << x << " in mode " << mode;
        }
    }
}
