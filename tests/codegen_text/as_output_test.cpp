// The ActionScript writer: fixed scripts against golden ActionScript 3 and 2 texts, the parts an
// export keeps apart, and the lowering of built-ins, element references and editor-only methods.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/code_string.h"
#include "object/array.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script/as_output.h"
#include "script/compiled_units.h"
#include "script/script_elements.h"
#include "support/error_sink.h"
#include "values/value_units.h"
#include "engine_setup.h"

using namespace codegen_test;

namespace {

// An export that records the class checks and knows one element by name.
class RecordingExport : public CScriptExport {
public:
    std::vector<std::string> checked;
    CObject* element = nullptr;
    const char* CheckAs3ClassAvailable(int32_t, const char* name, CScriptContext*) override {
        checked.push_back(name);
        return nullptr;
    }
    CObject* FindReferencedElement(CObject*, int32_t, const char* name) override {
        return element && std::string(name) == "Ball 1" ? element : nullptr;
    }
    const char* ElementExportName(CObject* object) override { return object->GetName(); }
    bool Checked(const char* name) const {
        for (const std::string& c : checked)
            if (c == name) return true;
        return false;
    }
};

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/as_output/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Translation {
    bool ok;
    std::string text;
};

Translation Translate(const std::string& source, int32_t mode, CScriptExport* exportObject = nullptr,
                      CExportScriptParts* parts = nullptr, int32_t writerFlags = 0) {
    CCodeString out;
    out.exportMode = mode;
    bool ok = TranslateScriptText(out, source.c_str(), mode, nullptr, exportObject, parts, writerFlags);
    return {ok, std::string(out.data, out.length)};
}

class AsOutput : public ::testing::Test {
protected:
    void SetUp() override { InitEngineForTest(); }
};

TEST_F(AsOutput, FixedScriptGivesGoldenTexts) {
    std::string source = ReadFixture("fixed_script.txt");
    struct Case {
        int32_t mode;
        const char* golden;
    } cases[] = {{kExportFlash9Source, "fixed_script.as3"}, {kExportFlash8, "fixed_script.as2"}};
    for (const Case& c : cases) {
        ErrorSink sink;
        RecordingExport exportObject;
        CObject* ball = new CObject(1);
        AddReference(ball);
        ball->SetName("ball_1", 0);
        exportObject.element = ball;
        CExportScriptParts parts(kPartsClassesApart);
        Translation t = Translate(source, c.mode, &exportObject, &parts, 0);
        ASSERT_TRUE(t.ok) << c.golden;
        std::string written = t.text;
        for (int32_t i = 0; i < parts.classNames.Count(); ++i) {
            written += "// class ";
            written += parts.classNames.GetAt(i);
            written += "\n";
            written += parts.classTexts.GetAt(i);
        }
        if (getenv("VORP_WRITE_GOLDEN")) {
            std::ofstream(std::string(VORP_FIXTURES_DIR) + "/as_output/" + c.golden, std::ios::binary) << written;
        }
        EXPECT_EQ(written, ReadFixture(c.golden)) << c.golden;
        EXPECT_TRUE(sink.Texts().empty());
        ReleaseReference(ball);
    }
}

}  // namespace

namespace {

TEST_F(AsOutput, PartsKeptApart) {
    ErrorSink sink;
    {
        // Top-level functions apart: the name and text go to the collector, nothing to the output.
        CExportScriptParts parts(kPartsFunctionsApart);
        Translation t = Translate("function go(a) { return a; }\nx = 1;", kExportFlash8, nullptr, &parts);
        EXPECT_EQ(t.text, "x = 1;\r\n");
        ASSERT_EQ(parts.functionNames.Count(), 1);
        EXPECT_STREQ(parts.functionNames.GetAt(0), "go");
        EXPECT_STREQ(parts.functionTexts.GetAt(0), "function go (a:*):*\r\n{\nreturn a;\r\n}\n");
    }
    {
        // Variables apart: plain initialisers go with the declaration, others stay as assignments.
        CExportScriptParts parts(kPartsVariablesApart);
        Translation t = Translate("var a:Number = 1;\nvar b = f();", kExportFlash9Source, nullptr, &parts,
                                  kWriteVariablesApart);
        EXPECT_EQ(t.text, "b = f ();\r\n");
        ASSERT_EQ(parts.variableDeclarations.Count(), 2);
        EXPECT_STREQ(parts.variableDeclarations.GetAt(0), "public var a:Number = 1;\n");
        EXPECT_STREQ(parts.variableDeclarations.GetAt(1), "public var b:*;\n");
    }
    {
        // ActionScript 2 variables kept apart are guarded, the name written as a quoted literal.
        CExportScriptParts parts(kPartsVariablesApart);
        Translation t = Translate("var a = 1;", kExportFlash8, nullptr, &parts,
                                  kWriteVariablesApart | kWriteGuardedVariables);
        EXPECT_EQ(t.text, "");
        ASSERT_EQ(parts.variableDeclarations.Count(), 1);
        EXPECT_STREQ(parts.variableDeclarations.GetAt(0), "if (!hasOwnProperty (\"a\")) a = 1;\n");
    }
    {
        // Class parts: the pieces of one class, the constructor's parameters and body apart.
        CExportScriptParts parts(kPartsClassParts);
        Translation t = Translate(
            "class Car extends Vehicle { var wheels = 4; function Car(n:int) { wheels = n; } function go() { } }",
            kExportFlash9Source, nullptr, &parts);
        EXPECT_EQ(t.text, "");
        EXPECT_STREQ(parts.className.data, "Car");
        EXPECT_STREQ(parts.baseClass.data, "Vehicle");
        EXPECT_STREQ(parts.constructorBody.data, "wheels = n;\r\n");
        ASSERT_NE(parts.constructorFunction, nullptr);
        ASSERT_EQ(parts.constructorFunction->parameterNames.Count(), 1);
        EXPECT_STREQ(parts.constructorFunction->parameterTypes.GetAt(0), "int");
        ASSERT_EQ(parts.functionNames.Count(), 1);
        EXPECT_STREQ(parts.functionNames.GetAt(0), "go");
        EXPECT_STREQ(parts.classBody.data, "public var wheels:* = 4;\r\n");
    }
    EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(AsOutput, GlobalDeclarations) {
    ErrorSink sink;
    struct Case {
        int32_t mode;
        bool collector;
        const char* line;
        const char* global;
    } cases[] = {
        {kExportFlash8, true, "", "global var g = 1;\n"},
        {kExportFlash9Source, true, "", "var g:* = 1;\n"},
        // Without a collector the declaration is written where it stands.
        {kExportFlash8, false, "global var g = 1;\r\n", nullptr},
    };
    for (const Case& c : cases) {
        CExportScriptParts parts;
        Translation t = Translate("global var g = 1;", c.mode, nullptr, c.collector ? &parts : nullptr);
        EXPECT_EQ(t.text, c.line);
        if (c.global) {
            ASSERT_EQ(parts.globalDeclarations.Count(), 1);
            EXPECT_STREQ(parts.globalDeclarations.GetAt(0), c.global);
        }
    }
    // A global function goes to the global declarations as a function value.
    CExportScriptParts parts;
    Translation t = Translate("global function h() { }", kExportFlash8, nullptr, &parts);
    EXPECT_EQ(t.text, "");
    ASSERT_EQ(parts.globalDeclarations.Count(), 1);
    EXPECT_STREQ(parts.globalDeclarations.GetAt(0), "var h:* = function ():void\r\n{\r\n}\n");
    EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(AsOutput, ClassChecksByMode) {
    ErrorSink sink;
    const char* source = "var p:Point = new Point(1, 2);\ngetURL(u);\nq = Math.floor(2);";
    RecordingExport as3;
    Translate(source, kExportFlash9Abc, &as3);
    for (const char* name : {"Point", "navigateToURL", "URLRequest", "Math"}) EXPECT_TRUE(as3.Checked(name)) << name;
    // Flash 8 checks the classes of declarations and new expressions; the rewrites of ActionScript 3 stay out.
    RecordingExport as2;
    Translate(source, kExportFlash8, &as2);
    EXPECT_TRUE(as2.Checked("Point"));
    for (const char* name : {"navigateToURL", "URLRequest", "Math"}) EXPECT_FALSE(as2.Checked(name)) << name;
    RecordingExport editor;
    Translate(source, kExportEditor, &editor);
    EXPECT_TRUE(editor.checked.empty());
}

TEST_F(AsOutput, FailuresWriteNothing) {
    {
        ErrorSink sink;
        Translation t = Translate("x = (1;", kExportFlash9Source);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.text, "");
        EXPECT_FALSE(sink.Texts().empty());
    }
    {
        // A class inside a class is refused; the writing of that class body stops there.
        ErrorSink sink;
        CExportScriptParts parts(kPartsClassesApart);
        Translation t = Translate("class A { var a = 1; class B { } var b = 2; }", kExportFlash8, nullptr, &parts);
        std::vector<std::string> texts = sink.Texts();
        bool reported = false;
        for (const std::string& text : texts) reported = reported || text.find("Classes cannot be defined inside classes") != std::string::npos;
        EXPECT_TRUE(reported);
        ASSERT_EQ(parts.classTexts.Count(), 1);
        EXPECT_EQ(std::string(parts.classTexts.GetAt(0)).find("var b"), std::string::npos);
    }
}

TEST_F(AsOutput, ParameterDefaults) {
    CFunctionUnit* function = NewFunctionUnit();
    AddReference(function);
    for (const char* name : {"a", "b", "c"}) function->parameterNames.Add(name);
    function->defaultValues.Push(NewNumberUnit(7));
    EXPECT_EQ(GetParameterDefault(function, 0), nullptr);
    EXPECT_EQ(GetParameterDefault(function, 1), nullptr);
    ASSERT_NE(GetParameterDefault(function, 2), nullptr);
    EXPECT_EQ(GetParameterDefault(function, 2)->AsNumber(nullptr), 7);
    EXPECT_EQ(GetParameterDefault(function, 3), nullptr);
    ReleaseReference(function);
}

}  // namespace

namespace {

// A new object of the class with the name, added to the parent (held by the caller when there is none).
template <typename T = CObject>
T* NewNamed(const char* className, const char* name, CArray* parent) {
    T* object = static_cast<T*>(CreateObjectByName(className, nullptr));
    object->SetName(name, 0);
    if (parent) parent->AddUnit(object, 1, 2);
    else AddReference(object);
    return object;
}

TEST_F(AsOutput, ScriptElementReferenceNamesItsSprite) {
    ErrorSink sink;
    CArray* sprite = NewNamed<CArray>("Sprite", "holder", nullptr);
    CObject* element = NewNamed("ScriptElement", "Ball 1", sprite);
    RecordingExport exportObject;
    exportObject.element = element;
    EXPECT_EQ(Translate("element(\"Ball 1\").x = 1;", kExportFlash9Source, &exportObject).text,
              "_elements.holder.x = 1;\r\n");
    EXPECT_EQ(Translate("element(\"Other\").x = 1;", kExportFlash9Source, &exportObject).text,
              "_elements.unknown.x = 1;\r\n");
    ReleaseReference(sprite);
    EXPECT_TRUE(sink.Texts().empty());
}

// An export that only names objects: references are looked up in the tree from the this object.
class NamingExport : public CScriptExport {
public:
    const char* CheckAs3ClassAvailable(int32_t, const char*, CScriptContext*) override { return nullptr; }
    const char* ElementExportName(CObject* object) override { return object->GetName(); }
};

TEST_F(AsOutput, ReferencesLookedUpFromTheThisObject) {
    ErrorSink sink;
    CArray* holder = NewNamed<CArray>("Sprite", "holder", nullptr);
    NewNamed("ScriptElement", "Mover", holder);
    NewNamed("Sprite", "pad", holder);
    NamingExport exportObject;
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"element(\"pad\").x = 1;", "_elements.pad.x = 1;\r\n"},
        {"element(\"Mover\").x = 1;", "_elements.holder.x = 1;\r\n"},  // a script element names its sprite
        {"link(\"relative[pad]\").x = 1;", "_elements.pad.x = 1;\r\n"},
        {"link(\"relative[none]\").x = 1;", "_elements.unknown.x = 1;\r\n"},
    };
    for (const Case& c : cases) {
        CCodeString out;
        out.exportMode = kExportFlash9Source;
        EXPECT_TRUE(TranslateScriptText(out, c.source, kExportFlash9Source, holder, &exportObject, nullptr, 0));
        EXPECT_EQ(std::string(out.data, out.length), c.expected) << c.source;
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    ReleaseReference(holder);
}

}  // namespace

namespace {

// One line at a time: the lowering of built-ins, editor-only methods and quoted names.
TEST_F(AsOutput, SingleLineLowering) {
    ErrorSink sink;
    struct Case {
        int32_t mode;
        const char* source;
        const char* expected;
    } cases[] = {
        {kExportFlash9Source, "a = SIN(f(b) + 1);", "a = Math.sin ((f (b) + 1) * 0.0174532925);\r\n"},
        {kExportFlash9Abc, "a = ATAN2(SIN(y), x) + 1;",
         "a = (Math.atan2 (Math.sin ((y) * 0.0174532925), x) * 57.295779513) + 1;\r\n"},
        {kExportFlash9Source, "c = RGB(r, (g), b);", "c = ((r << 16) + ((g) << 8) + b);\r\n"},
        {kExportFlash9Source, "pollRemove(z);", "poll_objects.removeValue (z);\r\n"},
        {kExportFlash9Source, "i = list.findLastValue(3);", "i = list.lastIndexOf (3);\r\n"},
        {kExportFlash9Source, "Mouse.hide();", "Mouse.hide ();\r\n"},
        {kExportFlash9Source, "getURL(u);", "navigateToURL (new URLRequest (u));\r\n"},
        // navigateToURL takes no method: it goes to the request. random and stopAllSound have no
        // function of their own in ActionScript 3; reserved words as keys are quoted; numbers keep
        // every digit; a function returning a value only in a branch is not void.
        {kExportFlash9Source, "getURL(f([u, 1]), \"_blank\", \"POST\");",
         "navigateToURL ((function (request:URLRequest, method:String):URLRequest { request.method = method; "
         "return request; }) (new URLRequest (f ([u, 1])), \"POST\"), \"_blank\");\r\n"},
        {kExportFlash9Source, "r = random(n + 1) + random(2);",
         "r = Math.floor (Math.random () * (n + 1)) + Math.floor (Math.random () * (2));\r\n"},
        {kExportFlash9Source, "stopAllSound();", "SoundMixer.stopAll ();\r\n"},
        {kExportFlash9Source, "o = {default: 1, x: {in: 2}};", "o = { \"default\":1, x:{ \"in\":2}};\r\n"},
        {kExportFlash9Source, "t = 2147483647 + 0.1 + 1e21 + 1.5e3;", "t = 2147483647 + 0.1 + 1e+21 + 1500;\r\n"},
        // A function expression inside a statement leaves the statement its end.
        {kExportFlash9Source, "m = {f: function(a) { return a + 1; }, n: 5};\ntrace(m.f(2));",
         "m = { f:function (a:*):*\r\n{\nreturn a + 1;\r\n}\n, n:5};\r\ntrace (m.f (2));\r\n"},
        {kExportFlash9Source, "fs = [function(x) { return x * 2; }];\nf1 = fs[0];",
         "fs = [function (x:*):*\r\n{\nreturn x * 2;\r\n}\n];\r\nf1 = fs[0];\r\n"},
        // A function value's own name is no declaration.
        {kExportFlash9Source, "m = {f: function plus(a) { return a + 1; }, n: 5};\ntrace(m.n);",
         "m = { f:function (a:*):*\r\n{\nreturn a + 1;\r\n}\n, n:5};\r\ntrace (m.n);\r\n"},
        {kExportFlash9Source, "for each (var v in a) s += v;", "for each (var v:* in a) s += v;\r\n"},
        {kExportFlash9Source, "function g(s) { if (s) return 1; else return 2; }",
         "public function g (s:*):*\r\n{\nif (s) return 1;\r\nelse  return 2;\r\n}\n"},
        {kExportFlash8, "a = SIN(b) + RGB(1, 2, 3);", "a = SIN (b) + RGB (1, 2, 3);\r\n"},
        // Our own compiler reads the Flash 8 text: without "each" it would enumerate the names.
        {kExportFlash8, "for each (var v in a) s += v;", "for each (local var v in a) s += v;\r\n"},
        // A name inserted into the code stays one quoted literal whatever it holds.
        {kExportFlash8, "element(\"say \\\"hi\\\"\").x = 1;", "element  (\"say \\\"hi\\\"\").x = 1;\r\n"},
        {kExportFlash8, "link(\"a\\\\b\").x = 1;", "link  (\"a\\\\b\").x = 1;\r\n"},
    };
    for (const Case& c : cases) {
        Translation t = Translate(c.source, c.mode);
        EXPECT_TRUE(t.ok) << c.source;
        EXPECT_EQ(t.text, c.expected) << c.source;
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

}  // namespace
