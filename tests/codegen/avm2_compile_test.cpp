// The Flash 9 compiler: instruction choices for literals, operators, conditions and stores, and small
// programs compiled into a document class's constructor, played by Ruffle against our interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "avm1_test_util.h"
#include "codegen/abc_writer.h"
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
        {"trace(0.5 && 1);", "74 2b 74 a2 76"},
        {"trace(0.5 || 0);", "74 2b 74 a0 76"},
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

}  // namespace
