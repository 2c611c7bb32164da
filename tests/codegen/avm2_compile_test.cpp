// The Flash 9 compiler: instruction choices for literals, operators, conditions and stores, and small
// programs compiled into a document class's constructor, played by Ruffle against our interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "avm1_test_util.h"
#include "codegen/abc_writer.h"
#include "codegen/avm1_compiler.h"
#include "codegen/avm2_compiler.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

namespace {

// The program's code as hex, with the writer that holds its pools.
std::string Compile(CAbcWriter& w, const std::string& text, CAvm2MethodCode& code) {
    avm1_test::InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CScriptContext ctx;
    EXPECT_TRUE(CompileScriptToAvm2(script, w, code, nullptr, &ctx));
    ReleaseReference(script);
    EXPECT_TRUE(sink.Texts().empty()) << text << ": " << (sink.Texts().empty() ? "" : sink.Texts()[0]);
    return avm1_test::HexOf(std::vector<uint8_t>(code.code.data, code.code.data + code.code.length));
}

// The compiled program's code with its variables as script globals, its functions as methods and its
// classes as classes; false when the compiler answered false.
bool CompileAll(CAbcWriter& w, const std::string& text, CAvm2MethodCode& code, std::vector<std::string>& errors) {
    avm1_test::InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CScriptContext ctx;
    bool ok = CompileClassesToAvm2(script, w, nullptr, &ctx);
    ok = CompileScriptToAvm2(script, w, code, nullptr, &ctx, kAvm2VariablesAsGlobals) && ok;
    bool methodsOk = true;
    CompileMethodsToAvm2(script, w, nullptr, 1, &ctx, methodsOk);
    ReleaseReference(script);
    errors = sink.Texts();
    return ok && methodsOk;
}

// The code of method body i, as hex.
std::string BodyCode(const CAbcWriter& w, int32_t i) {
    const auto* p = static_cast<const uint8_t*>(w.methodBodies.Block(i));
    int32_t length = w.methodBodies.Length(i);
    // Five U30 counters (all below 128 here), the code length, the code.
    int32_t at = 5;
    int32_t codeLength = 0;
    int32_t shift = 0;
    while (at < length) {
        uint8_t b = p[at++];
        codeLength |= (b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) break;
    }
    return avm1_test::HexOf(std::vector<uint8_t>(p + at, p + at + codeLength));
}

std::string Hex2(int32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
}

TEST(Avm2Compile, InstructionChoices) {
    struct Case {
        const char* program;
        std::string expected;  // a part of the code
    };
    CAbcWriter w;
    w.Init();
    int32_t trace = w.PublicName("trace");
    std::string t = Hex2(trace);
    const Case cases[] = {
        {"trace(3.0);", "5d " + t + " 24 03 4f " + t + " 01"},
        {"trace(2e9);", "2f 01 4f"},
        {"trace(40000);", "2d 01 4f"},
        {"trace(300);", "25 ac 02 4f"},
        {"trace(-128);", "25 80 ff 03 4f"},
        {"trace(-127);", "24 81 4f"},
        {"trace(0.5 && 1);", "76 2b 76 a2 76"},
        {"trace(0.5 || 0);", "76 2b 76 a0 76"},
        {"var a = 1; var b = 2; if (a < b) trace(1);", "d1 d2 0c 07 00 00 5d"},
        {"var a = 1; var b = 2; if (a == b) trace(1);", "d1 d2 14 07 00 00 5d"},
        {"var a = 1; var b = 2; if (a != b) trace(1);", "d1 d2 13 07 00 00 5d"},
        {"var i = 0; while (i < 3) i++;", "09 d1 24 03 0c 08 00 00 d1 91 82 d5 10 f0 ff ff"},
        {"var n; n = 1.5;", "2f 01 82 d5"},
        {"trace([1, 2, 3]);", "24 03 24 02 24 01 56 03 46"},
        // Arguments are bound last first: two are swapped, more go round through registers.
        {"trace(Math.max(2, 10));", "24 0a 24 02 2b 46"},
        {"trace(Math.max(1, 2, 3));", "24 03 24 02 24 01 d5 d6 d7 d1 08 01 d2 08 02 d3 08 03 46"},
        {"var g = 1; var h = (g = 4);", "24 04 2a d7 82 d5 d3 08 03"},
        // A literal after a conditional's "?" and ":" (newobject, newarray); a function value inside a
        // literal (newfunction) with a call after it.
        {"var v = c ? {a: 1} : [2];", "12 0a 00 00 2c 05 24 01 55 01 10 04 00 00 24 02 56 01"},
        {"var o = {\n  a: 1\n};", "24 01 55 01 82 d5"},
        {"var o = {f: function(a) { return a + 1; }, n: g(1)};", "40 00 2c 06 5d 04 24 01 46 04 01 55 02"},
        // An item called as a function: call on the global scope, its result dropped.
        {"var fs = [g]; fs[1](2);", "64 24 02 41 01 29"},
        // A break out of a with block leaves its scope first.
        {"var o = {}; while (true) { with (o) { break; } }", "d1 1c 1d 10"},
    };
    for (const Case& c : cases) {
        CAbcWriter writer;
        writer.Init();
        writer.PublicName("trace");
        CAvm2MethodCode code;
        std::string hex = Compile(writer, c.program, code);
        EXPECT_NE(hex.find(c.expected), std::string::npos) << c.program << "\n" << hex;
    }
}

// The same push written just before into the same stream becomes dup, an integer one higher (beyond
// pushbyte) dup, increment_i; a push after a block a branch may land behind stays as it is.
TEST(Avm2Compile, RepeatedPushesBecomeDup) {
    struct Case {
        const char* program;
        const char* expected;  // a part of the code
        const char* absent;    // not in the code
    };
    const Case cases[] = {
        {"trace(1000 + 1000);", "25 e8 07 2a a0", nullptr},
        {"trace(70000 * 70000);", "2d 01 2a a2", nullptr},
        {"trace(\"ab\" + \"ab\");", "2a a0", nullptr},
        {"trace(2.5 - 2.5);", "2f 01 2a a1", nullptr},
        // Bound last first: 1000 is pushed before 1001.
        {"trace(Math.max(1001, 1000));", "25 e8 07 2a c0 2b", nullptr},
        {"var a = 1; var b = 2; var c = 3; var d = 4; trace(d * d);", "62 04 2a a2", nullptr},
        // pushbyte is as short as dup, increment_i; a getlocal of another register is no repeat.
        {"trace(Math.max(6, 5));", "24 05 24 06 2b", "c0"},
        {"var a = 1; var b = 2; var c = 3; var d = 4; var e = 5; trace(e * d);", "62 05 62 04 a2", "2a"},
        // The else branch ends with 999 but the join is also reached from the then branch.
        {"var k = true; trace((k ? 1000 : 999) + 999);", "25 e7 07 25 e7 07 a0", nullptr},
    };
    for (const Case& c : cases) {
        CAbcWriter writer;
        writer.Init();
        writer.PublicName("trace");
        CAvm2MethodCode code;
        std::string hex = Compile(writer, c.program, code);
        EXPECT_NE(hex.find(c.expected), std::string::npos) << c.program << "\n" << hex;
        if (c.absent != nullptr) {
            EXPECT_EQ(hex.find(c.absent), std::string::npos) << c.program << "\n" << hex;
        }
    }
}

TEST(Avm2Compile, PercentagePropertiesBecomeFractions) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::string hex = Compile(w, "_xscale = 50; trace(_alpha);", code);
    std::string scaleX = Hex2(w.PublicName("scaleX"));
    std::string alpha = Hex2(w.PublicName("alpha"));
    // Stored divided by 100 into scaleX, read as alpha times 100.
    EXPECT_NE(hex.find("5e " + scaleX + " 24 32 24 64 a3 61 " + scaleX), std::string::npos) << hex;
    EXPECT_NE(hex.find("60 " + alpha + " 24 64 a2"), std::string::npos) << hex;
    EXPECT_EQ(code.maxStack, 3);
    EXPECT_EQ(code.localCount, 1);
}

// The scope words parent and root are the display object's own properties: a call through parent
// looks up "parent", never Flash 8's "_parent".
TEST(Avm2Compile, ParentAndRootAreTheDisplayObjectsProperties) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::string hex = Compile(w, "parent.onPress(); trace(root);", code);
    const std::string parent = Hex2(w.PublicName("parent")), root = Hex2(w.PublicName("root"));
    EXPECT_NE(hex.find("60 " + parent), std::string::npos) << hex;
    EXPECT_NE(hex.find("60 " + root), std::string::npos) << hex;
    // Neither Flash 8 name was put in the pool: each comes in after a name added now.
    const int32_t added = w.PublicName("a_name_added_now");
    EXPECT_GT(w.PublicName("_parent"), added);
    EXPECT_GT(w.PublicName("_root"), added);
}

TEST(Avm2Compile, BuiltinsWithoutFlash9FormAreReportedAndFail) {
    const char* const programs[] = {"loadFile(\"a.txt\");", "trace(loadString(\"b\"));", "exit();", "tellTarget(\"x\");"};
    for (const char* program : programs) {
        CAbcWriter w;
        w.Init();
        CAvm2MethodCode code;
        std::vector<std::string> errors;
        EXPECT_FALSE(CompileAll(w, program, code, errors)) << program;
        bool reported = false;
        for (const std::string& e : errors)
            reported = reported || e.find("is not available for Flash export") != std::string::npos;
        EXPECT_TRUE(reported) << program << ": " << (errors.empty() ? "no error" : errors[0]);
    }
    // The built-ins with a Flash 9 form compile without a word.
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    EXPECT_TRUE(CompileAll(w, "trace(RGB(1, 2, 3)); pollObject(1); getURL(\"a\"); stopAllSound(); trace(random(3));",
                           code, errors));
    EXPECT_TRUE(errors.empty()) << errors[0];
}

// restart() calls the document class's restart method, found on the scope chain.
TEST(Avm2Compile, RestartCallsTheDocumentsRestart) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::string hex = Compile(w, "restart();", code);
    const std::string restart = Hex2(w.PublicName("restart"));
    EXPECT_NE(hex.find("5d " + restart + " 4f " + restart + " 00"), std::string::npos) << hex;
}

TEST(Avm2Compile, GlobalsMethodsAndDefaults) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    ASSERT_TRUE(CompileAll(w, "var g; g = 1; function f(a:int, b:String) { var c:Number; var d:int; d++; }", code,
                           errors))
        << errors[0];
    std::string hex = avm1_test::HexOf(std::vector<uint8_t>(code.code.data, code.code.data + code.code.length));
    // A script global is stored into its slot of the global object.
    EXPECT_NE(hex.find("64 24 01 6d 01"), std::string::npos) << hex;
    // The method gives the Number local NaN and the int local 0, and counts an int up
    // with increment_i and no coercion.
    ASSERT_EQ(w.methodBodies.Count(), 1);
    EXPECT_EQ(BodyCode(w, 0).rfind("28 d7 24 00 63 04 62 04 c0 63 04", 0), 0u) << BodyCode(w, 0);
}

TEST(Avm2Compile, ClassMembersAndAccessors) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    ASSERT_TRUE(CompileAll(w,
                           "class Box { var size = 2; static var count = 0; function Box() { count++; }\n"
                           "function get area() { return size * size; }\n"
                           "function set area(v) { size = v; } }\n"
                           "var b = new Box(); trace(b.area);",
                           code, errors))
        << errors[0];
    ASSERT_EQ(w.classNames.Count(), 1);
    EXPECT_STREQ(w.classNames.GetAt(0), "Box");
    // Getter, setter, constructor, class initialiser.
    ASSERT_EQ(w.methodBodies.Count(), 4);
    std::string getter = BodyCode(w, 0);
    EXPECT_EQ(getter.rfind("d0 30", 0), 0u) << getter;
    EXPECT_NE(getter.find("48"), std::string::npos) << getter;
    // The constructor sets the instance variable, calls the base constructor, then runs its body.
    std::string constructor = BodyCode(w, 2);
    std::string size = Hex2(w.PublicName("size"));
    EXPECT_NE(constructor.find("5e " + size + " 24 02 68 " + size + " d0 49 00"), std::string::npos) << constructor;
    // The static variable's value is set in the class initialiser.
    std::string count = Hex2(w.PublicName("count"));
    EXPECT_NE(BodyCode(w, 3).find("24 00 68 " + count), std::string::npos) << BodyCode(w, 3);
}

}  // namespace

namespace {

TEST(Avm2Compile, XmlFilterLoopsOverTheListWithTheItemAsScope) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    ASSERT_TRUE(CompileAll(w, "var x = new XML(\"<a><i><p>5</p></i></a>\"); trace(x.i.(p > 3));", code, errors))
        << errors[0];
    std::string hex = avm1_test::HexOf(std::vector<uint8_t>(code.code.data, code.code.data + code.code.length));
    // checkfilter, the new XMLList, the jump to the test, the label, nextvalue, pushwith, the condition's
    // branch, popscope, hasnext2 and the jump back.
    for (const char* part : {"78 82", "42 01", "10", "09", "23 2a", "1c", "af 12", "1d", "32", "11"})
        EXPECT_NE(hex.find(part), std::string::npos) << part << "\n" << hex;
    EXPECT_GE(code.scopeDepth, 2);
}

}  // namespace

namespace {

// The Flash 8 export's class compiler, installed at start-up, leaves the classes of Flash 9 code to
// this compiler: a class that extends another compiles, and no Flash 8 class records are left behind.
TEST(Avm2Compile, ClassesStayWithTheFlash9Compiler) {
    InstallAvm1ClassCompiler();
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    EXPECT_TRUE(CompileAll(w, "class A { var n = 1; }\nclass B extends A { function B() { n = 2; } }\nvar b = new B();",
                           code, errors))
        << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(w.classNames.Count(), 2);
    EXPECT_STREQ(w.superClassNames.GetAt(1), "A");
    CSwfRecordList left;
    TakeAs2ClassRecords(left);
    EXPECT_EQ(left.Count(), 0);
}

}  // namespace

namespace {

// super in a subclass: a constructor that calls the base constructor itself gets no second call; a
// method calls the base method (callsuper) and reads a base getter (getsuper).
TEST(Avm2Compile, SuperCallsOfASubclass) {
    CAbcWriter w;
    w.Init();
    CAvm2MethodCode code;
    std::vector<std::string> errors;
    ASSERT_TRUE(CompileAll(w,
                           "class A { var n = 1; function A(v) { n = v; } function draw() { return n; }\n"
                           "function get size() { return 2; } }\n"
                           "class B extends A { function B(v) { super(v + 1); }\n"
                           "function draw() { return super.draw() + super.size; } }\n"
                           "trace(new B(1).draw());",
                           code, errors))
        << (errors.empty() ? "" : errors[0]);
    std::string draw = Hex2(w.PublicName("draw"));
    std::string size = Hex2(w.PublicName("size"));
    bool constructorSeen = false, methodSeen = false;
    for (int32_t i = 0; i < w.methodBodies.Count(); ++i) {
        std::string body = BodyCode(w, i);
        if (body.find("49 01") != std::string::npos) {
            constructorSeen = true;
            EXPECT_EQ(body.find("49 00"), std::string::npos) << body;  // one base constructor call
        }
        if (body.find("45 " + draw + " 00") != std::string::npos) {
            methodSeen = true;
            EXPECT_NE(body.find("d0 04 " + size), std::string::npos) << body;
        }
    }
    EXPECT_TRUE(constructorSeen);
    EXPECT_TRUE(methodSeen);
}

// Flash 8 code has no super: it is reported, not compiled to undefined in silence.
TEST(Avm2Compile, SuperInFlash8CodeIsReported) {
    CSwfRecordList actions;
    std::vector<std::string> errors = avm1_test::CompileProgram("trace(super.draw());", actions);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("'super' is not available in the Flash 8 export"), std::string::npos) << errors[0];
}

}  // namespace
