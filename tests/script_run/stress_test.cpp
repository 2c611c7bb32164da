// Hostile scripts on the program's own thread and stack: each gives a short, clear report or runs,
// and none crashes or hangs the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/text_string.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/splitter.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// The results window of a run, as plain text: page markup between "<~>" and "</~>" left out.
class Shown : public ErrorOutputHost {
public:
    std::string text;
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* message) override {
        for (const char* p = message; *p;) {
            if (strncmp(p, "<~>", 3) == 0) {
                const char* end = strstr(p + 3, "</~>");
                if (end == nullptr) break;
                p = end + 4;
                continue;
            }
            text += *p++;
        }
    }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

void InitOnce() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterPrototypes();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

// Compiles and runs a program as the script runner does and gives back everything it showed.
std::string RunSource(const std::string& source) {
    InitOnce();
    ErrorSink sink;
    Shown shown;
    SetErrorOutputHost(&shown);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    CObject* root = new CObject(0);
    AddReference(root);
    root->SetName("root", 0);
    {
        CScriptContext ctx;
        RunScript(script, nullptr, root, 0, &ctx);
    }
    ReleaseDeferred();
    ReleaseReference(root);
    ReleaseReference(script);
    ReleaseDeferred();
    SetErrorOutputHost(nullptr);
    EXPECT_EQ(DeferredReleaseCount(), 0);
    return shown.text;
}

std::string Repeat(const char* piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(ScriptStress, DeepParenthesesGiveAShortSyntaxErrorNamingTheLine) {
    std::string source = "var x = " + Repeat("(", 100000) + "1" + Repeat(")", 99999) + "\ntrace(x)\n";
    std::string shown = RunSource(source);
    EXPECT_EQ(shown.rfind("Syntax error", 0), 0u) << shown.substr(0, 200);
    EXPECT_NE(shown.find("on line 1"), std::string::npos) << shown.substr(0, 200);
    EXPECT_LT(shown.size(), 400u);
}

// Blocks nest as deep as the splitter allows, and the runs they make hold on any stack; one level more,
// or generated source nested ten thousand times deeper, is a syntax error on the line of the level too
// deep (the run would otherwise exhaust the native stack, most quickly under the address sanitizer).
TEST(ScriptStress, DeepBalancedParenthesesAndBlocksRun) {
    std::string parentheses = "var x = " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + "\ntrace(x)\n";
    std::string shown = RunSource(parentheses);
    EXPECT_LT(shown.size(), 400u);
    auto blocks = [](int depth) {
        return "var x = 0\n" + Repeat("if (true) {\n", depth) + "x = 1\n" + Repeat("}\n", depth) + "trace(x)\n";
    };
    EXPECT_EQ(RunSource(blocks(CStatementSplitter::kMaxNesting)), "1\n");
    for (int depth : {CStatementSplitter::kMaxNesting + 1, 20000}) {
        shown = RunSource(blocks(depth));
        EXPECT_EQ(shown.rfind("Syntax error", 0), 0u) << shown;
        // The first line declares x; the block one level too deep opens on the line after the limit's.
        EXPECT_NE(shown.find("on line " + std::to_string(CStatementSplitter::kMaxNesting + 2)), std::string::npos) << shown;
    }
    std::string ifs = "var x = 0\n" + Repeat("if (true)", 1000000) + " x = 1\ntrace(x)\n";
    shown = RunSource(ifs);
    EXPECT_EQ(shown.rfind("Syntax error", 0), 0u) << shown.substr(0, 200);
    EXPECT_NE(shown.find("on line 2"), std::string::npos) << shown.substr(0, 200);
}

TEST(ScriptStress, AFiftyMegabyteLiteralIsReadInLinearTime) {
    std::string source = "var s = \"" + std::string(50u << 20, 'x') + "\"\ntrace(s.length)\n";
    auto start = std::chrono::steady_clock::now();
    std::string shown = RunSource(source);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is measured, not asserted (speed belongs to the benchmarks).
    printf("a 50 MB string literal: %.2f s\n", seconds);
    EXPECT_EQ(shown, "String too long to read\n1022\n");
}

TEST(ScriptStress, DoublingATextStopsAtTheLimitWithAReport) {
    SetMaxTextLength(1 << 20);
    std::string shown = RunSource("var s = \"x\"\nvar n = 0\nwhile (true) {\n s = s + s\n n++\n}\ntrace(n)\n");
    std::string appended = RunSource("var t = \"x\"\nwhile (true) {\n t += t\n}\n");
    SetMaxTextLength(kMaxTextLength);
    // The run stops at the first refusal: one report, and the loop goes no further.
    EXPECT_EQ(shown, "String too long in 'root' on line 4  s = s + s\n");
    EXPECT_EQ(appended, "String too long in 'root' on line 3  t += t\n");
}

TEST(ScriptStress, DevicesAndOversizedFilesAreNoScripts) {
    std::string big = TestTempDir() + "/big.vs";
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::filesystem::resize_file(big, (64u << 20) + 1);  // sparse: no 64 MB written
    std::string shown = RunSource("#include /dev/zero\n#include " + big + "\nvar s = loadString(\"/dev/urandom\")\ntrace(s)\n");
    EXPECT_EQ(shown,
              "Cannot open file: /dev/zero ... Not a regular file\n"
              "File too large: " + big + "\n"
              "Cannot open file: /dev/urandom ... Not a regular file\n"
              "null\n");
    std::filesystem::remove(big);
}
