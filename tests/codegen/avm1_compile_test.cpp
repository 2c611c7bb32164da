// The records the Flash 8 compiler makes for the cases that matter, as bytes; the structure rules on
// every corpus program; the class emitter's records and its refusal of inheritance.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/avm1_structure.h"
#include "avm1_test_util.h"
#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "core/byte_stream.h"
#include "object/object.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_action.h"

using namespace avm1_test;

namespace {

// "96 05 00 00 61 62 63 00": a Push of the text.
std::string PushTextHex(const std::string& text) {
    std::vector<uint8_t> b{0x96, static_cast<uint8_t>((text.size() + 2) & 0xFF),
                           static_cast<uint8_t>((text.size() + 2) >> 8), 0};
    for (char ch : text) b.push_back(static_cast<uint8_t>(ch));
    b.push_back(0);
    return HexOf(b);
}

std::string Compiled(const std::string& program) {
    CSwfRecordList actions;
    std::vector<std::string> errors = CompileProgram(program, actions);
    EXPECT_TRUE(errors.empty()) << program << ": " << (errors.empty() ? "" : errors[0]);
    return HexOf(actions);
}

std::vector<uint8_t> Bytes(const CSwfRecordList& actions) {
    CByteStream s;
    actions.WriteAll(s);
    return std::vector<uint8_t>(s.data, s.data + s.length);
}

}  // namespace

// Each program's code holds the fragment; with absent set it must not hold it.
TEST(Avm1Compile, RecordsOfTheCasesThatMatter) {
    struct Case {
        const char* program;
        std::string fragment;
        bool absent;
    };
    const std::string dup = "4c " + PushTextHex("_dup_") + " 4d 1d";
    const Case cases[] = {
        // a <= b is Greater, Not; a >= b is Less (the SWF 4 action), Not.
        {"var r = a <= b;", "67 12 1d", false},
        {"var r = a >= b;", "0f 12 1d", false},
        {"var r = a < b;", "0f 1d", false},
        // x = y = 3: the inner assignment keeps its value through "_dup_".
        {"x = y = 3;", dup, false},
        // i++ on a local in register 2 is Push register 2, Increment, StoreRegister 2, Pop.
        {"function f(a) { var i = 0; i++; }", "96 02 00 04 02 50 87 01 00 02 17", false},
        // c ? 1 : 2: If over the else part (8 bytes + the Jump), the else part, Jump over the then part.
        {"var v = c ? 1 : 2;",
         "9d 02 00 0d 00 96 05 00 07 02 00 00 00 99 02 00 08 00 96 05 00 07 01 00 00 00", false},
        // f(a, b = 5): register 2 tested against null, 5 stored when it is null or undefined.
        {"function f(a, b = 5) { return a + b; }",
         "96 02 00 04 02 96 01 00 02 49 12 9d 02 00 0d 00 96 05 00 07 05 00 00 00 87 01 00 02 17", false},
        // Any word names an object literal's key, "parent" and "default" too: pushed as texts.
        {"var o = {parent: \"none\", default: 2};", "00 70 61 72 65 6e 74 00", false},
        {"var o = {this: 1, new: 2};", "00 6e 65 77 00", false},
        // Nested literals with such keys: the inner object (InitObject, 0x43) and array (InitArray, 0x42)
        // are made before the outer object takes them.
        {"var o = {x: {parent: 1}};",
         PushTextHex("x") + " " + PushTextHex("parent") + " 96 05 00 07 01 00 00 00 96 05 00 07 01 00 00 00 43 "
         "96 05 00 07 01 00 00 00 43 1d", false},
        {"var o = {a: [ {default: 2} ]};",
         PushTextHex("a") + " " + PushTextHex("default") + " 96 05 00 07 02 00 00 00 96 05 00 07 01 00 00 00 43 "
         "96 05 00 07 01 00 00 00 42 96 05 00 07 01 00 00 00 43 1d", false},
        // A literal after a conditional's "?" and ":": the else part's array (InitArray) first, then
        // the then part's object (InitObject).
        {"var v = c ? {a: 1} : [2];",
         "9d 02 00 16 00 96 05 00 07 02 00 00 00 96 05 00 07 01 00 00 00 42 99 02 00 17 00 " + PushTextHex("a") +
         " 96 05 00 07 01 00 00 00 96 05 00 07 01 00 00 00 43 1d", false},
        // A literal over several lines is one statement.
        {"var o = {\n  a: 1\n};",
         PushTextHex("o") + " " + PushTextHex("a") + " 96 05 00 07 01 00 00 00 96 05 00 07 01 00 00 00 43 1d", false},
        // A function value inside a literal is a DefineFunction2 among its entries; the call after it
        // stays a call (CallFunction, 0x3d).
        {"var o = {f: function(a) { return a + 1; }, n: g(1)};", PushTextHex("g") + " 3d " + PushTextHex("f") + " 8e",
         false},
        {"var o = {f: function(a) { return a + 1; }, n: g(1)};", "3e 96 05 00 07 02 00 00 00 43 1d", false},
        // An item called as a function is a CallMethod without a name, its result dropped; a function
        // value may carry a name of its own, which names nothing.
        {"fs[1](2);", PushTextHex("") + " 52 17", false},
        {"var f = function g(a) { return a; };", PushTextHex("g"), true},
        // a in b is b.hasOwnProperty(a).
        {"var r = a in b;", "96 05 00 07 01 00 00 00 4d " + PushTextHex("hasOwnProperty") + " 52", false},
        // Numbers keep their value: 0.1 is a double, high word first; 0.5 a float; 3 an integer.
        {"trace(0.1);", "96 09 00 06 99 99 b9 3f 9a 99 99 99 26", false},
        {"trace(0.5);", "96 05 00 01 00 00 00 3f 26", false},
        {"trace(3);", "96 05 00 07 03 00 00 00 26", false},
        // SIN multiplies by 0.0174532925 as a double.
        {"var s = SIN(90);", "96 09 00 06", false},
        // getURL with "POST" is method 2, and the method text is not pushed.
        {"getURL(\"u\", \"_self\", \"POST\");", "9a 01 00 02", false},
        {"getURL(\"u\", \"_self\", \"POST\");", PushTextHex("POST"), true},
        // getURL with one argument targets the empty window name.
        {"getURL(\"u\");", PushTextHex("") + " 9a 01 00 00", false},
        // width is _width, but stage.width keeps width.
        {"trace(o.width);", PushTextHex("_width") + " 4e", false},
        {"trace(stage.width);", PushTextHex("width") + " 4e", false},
        // _alpha_ is alpha unscaled, whatever the object; scaleX is stored as _xscale times 100 on an
        // element (one with a _x), as scaleX times 1 on a plain object: the factor comes before the value.
        {"o._alpha_ = 1;", PushTextHex("alpha"), false},
        {"o._alpha_ = 1;", PushTextHex("_x"), true},
        {"o.scaleX = 0.5;", "4c " + PushTextHex("_x") + " 4e 96 01 00 03 66 9d 02 00", false},
        {"o.scaleX = 0.5;", PushTextHex("_xscale") + " 96 05 00 07 64 00 00 00 99 02 00", false},
        {"o.scaleX = 0.5;", PushTextHex("scaleX") + " 96 05 00 07 01 00 00 00 96 05 00 01 00 00 00 3f 0c 4f", false},
        // A plain object keeps x; a name outside the table is never chosen at run time.
        {"p.x = 5;", PushTextHex("x") + " 96 05 00 07 05 00 00 00 4f", false},
        {"p.k = 5;", PushTextHex("_x"), true},
        // Capabilities.version reads System.capabilities.version.
        {"trace(Capabilities.version);", PushTextHex("System") + " 1c " + PushTextHex("capabilities") + " 4e", false},
        // Mouse.hide() is a plain method call, never the element template.
        {"Mouse.hide();", PushTextHex("hide") + " 52 17", false},
        {"Mouse.hide();", PushTextHex("_visible"), true},
        // The installed methods are plain calls, the object evaluated once.
        {"var i = list.indexOf(3);", PushTextHex("list") + " 1c " + PushTextHex("indexOf") + " 52", false},
        {"var i = list.removeValue(3);", PushTextHex("removeValue") + " 52", false},
        // list.insert(1, v) is list.splice(1, "0", v).
        {"list.insert(1, v);", PushTextHex("0") + " 4d 96 05 00 07 03 00 00 00", false},
        // break outside a loop or switch writes nothing.
        {"break;", "99", true},
        // return without a value returns undefined.
        {"function f() { return; }", "96 01 00 03 3e", false},
        // RGB(r, g, b) is r * 65536 + g * 256 + b.
        {"var c = RGB(1, 2, 3);", "4d 96 05 00 07 00 01 00 00 0c 0a 4d 96 05 00 07 00 00 01 00 0c 0a", false},
        // fscommand builds "FSCommand:" + the command.
        {"fscommand(\"quit\", \"\");", PushTextHex("FSCommand:") + " 4d 21 4d 9a 01 00 00", false},
        // isNaN is called by name with its one argument.
        {"var n = isNaN(x);", "96 05 00 07 01 00 00 00 " + PushTextHex("isNaN") + " 3d", false},
    };
    for (const Case& c : cases) {
        std::string code = Compiled(c.program);
        if (c.absent)
            EXPECT_EQ(code.find(c.fragment), std::string::npos) << c.program << "\n" << code;
        else
            EXPECT_NE(code.find(c.fragment), std::string::npos) << c.program << "\n" << code;
    }
}

TEST(Avm1Compile, PushTypesByValue) {
    struct Case {
        double value;
        std::string hex;
    };
    const Case cases[] = {
        {1, "96 05 00 07 01 00 00 00"},
        {-2147483648.0, "96 05 00 07 00 00 00 80"},
        {2147483648.0, "96 05 00 01 00 00 00 4f"},
        {0.1, "96 09 00 06 99 99 b9 3f 9a 99 99 99"},
        {-0.0, "96 05 00 01 00 00 00 80"},
        {0.25, "96 05 00 01 00 00 80 3e"},
    };
    for (const Case& c : cases) {
        CSwfActionPush* push = MakeSwfActionPushNumber(c.value);
        CByteStream s;
        push->Write(s);
        EXPECT_EQ(HexOf(std::vector<uint8_t>(s.data, s.data + s.length)), c.hex) << c.value;
        EXPECT_EQ(push->GetSize(), s.length) << c.value;
        delete push;
    }
}

TEST(Avm1Compile, BranchesAndBlocksKeepTheStructureRules) {
    std::string dir = std::string(VORP_SOURCE_DIR) + "/tests/flash_corpus";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".vs") continue;
        CSwfRecordList actions;
        CompileProgram(GetFile(entry.path().string()), actions);
        CSwfRecordList classes;
        TakeAs2ClassRecords(classes);
        EXPECT_EQ(avm1_structure::Check(Bytes(actions)), "") << entry.path().filename();
        ++checked;
    }
    EXPECT_GT(checked, 100);
    // A hand-made branch into the middle of a record is caught.
    EXPECT_NE(avm1_structure::Check({0x99, 0x02, 0x00, 0x01, 0x00, 0x96, 0x01, 0x00, 0x02}), "");
}

TEST(Avm1Compile, ClassesBecomeSpriteExportAndInitAction) {
    CSwfRecordList records;
    CompileProgram("class Shape { var n = 1; function Shape(a) { n = a; } function area(k) { return n * k; } }",
                   records);
    CSwfRecordList classes;
    TakeAs2ClassRecords(classes);
    ASSERT_EQ(classes.Count(), 3);
    CByteStream s;
    classes.At(2)->Write(s);
    std::string init = HexOf(std::vector<uint8_t>(s.data, s.data + s.length));
    // Tag 59; methods are anonymous DefineFunction2 records with flags 0x29 and a parameter in register 2.
    EXPECT_EQ(init.substr(0, 2), "ff");
    EXPECT_NE(init.find("8e"), std::string::npos);
    EXPECT_NE(init.find("29 00 02 6b 00"), std::string::npos) << init;
    EXPECT_NE(init.find(PushTextHex("ASSetPropFlags") + " 3d 17"), std::string::npos);
    // The member initialiser runs in the constructor on this (register 1).
    EXPECT_NE(init.find("96 02 00 04 01 " + PushTextHex("n") + " 96 05 00 07 01 00 00 00 4f"), std::string::npos)
        << init;
    EXPECT_EQ(avm1_structure::Check(Bytes(static_cast<CSwfDoInitAction*>(classes.At(2))->actions)), "");
}

TEST(Avm1Compile, InheritanceIsRefusedWithNothingWritten) {
    CSwfRecordList records;
    std::vector<std::string> errors =
        CompileProgram("class A { function a() {} }\nclass B extends A { function b() {} }", records);
    CSwfRecordList classes;
    TakeAs2ClassRecords(classes);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Flash 8 export does not support class inheritance"), std::string::npos) << errors[0];
    EXPECT_EQ(classes.Count(), 3);  // A only
}

TEST(Avm1Compile, ElementWithoutPropertiesIsReportedAndLeavesUndefined) {
    ErrorSink sink;
    CObject* element = new CObject(0);
    AddReference(element);
    element->SetName("ball", 0);
    Avm1Compiler c;
    CScriptContext ctx;
    c.ctx = &ctx;
    ActionList out;
    EmitObject(c, element, out, nullptr);
    ReleaseReference(element);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(static_cast<CSwfActionPush*>(out.At(0))->type, 3);
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_NE(sink.Last().find("The javascript function 'element (\"ball\")' can only be used for elements with "
                               "properties"),
              std::string::npos)
        << sink.Last();
}

TEST(Avm1Compile, TemplatesAreInstalledOnceAndHidden) {
    InitOnce();
    ErrorSink sink;
    CSwfRecordList actions;
    CScriptContext ctx;
    AppendAvm1MethodTemplates(actions, &ctx);
    EXPECT_TRUE(sink.Texts().empty());
    std::string code = HexOf(actions);
    // Seven functions, one for each name, and no undefined in place of one.
    int functions = 0;
    for (int32_t i = 0; i < actions.Count(); ++i) {
        CByteStream one;
        actions.At(i)->Write(one);
        functions += one.data[0] == 0x8E;
        if (one.data[0] == 0x96) {
            EXPECT_NE(one.data[3], 3) << "a template was left undefined";
        }
    }
    EXPECT_EQ(functions, 7);
    for (const char* name : {"findValue", "findLastValue", "removeAll", "removeLastValue", "removeValue", "indexOf",
                             "lastIndexOf"})
        EXPECT_NE(code.find(PushTextHex(name)), std::string::npos) << name;
    EXPECT_NE(code.find(PushTextHex("ASSetPropFlags")), std::string::npos);
    EXPECT_EQ(avm1_structure::Check(Bytes(actions)), "");
}

TEST(Avm1Compile, ElementWithAnInstancePathIsReachedFromRoot) {
    SetAvm1InstancePathQuery([](CObject*, std::vector<std::string>& path) {
        path = {"scene", "ball"};
        return true;
    });
    CObject* element = new CObject(0);
    AddReference(element);
    Avm1Compiler c;
    CScriptContext ctx;
    c.ctx = &ctx;
    ActionList out;
    EXPECT_TRUE(EmitElementReference(c, element, out, nullptr));
    ReleaseReference(element);
    SetAvm1InstancePathQuery(nullptr);
    CSwfRecordList list;
    out.MoveTo(list);
    EXPECT_EQ(HexOf(list), PushTextHex("_root") + " 1c " + PushTextHex("scene") + " 4e " + PushTextHex("ball") + " 4e");
}
