// The ActionScript writer: fixed scripts against golden ActionScript 3 and 2 texts, the parts an
// export keeps apart, and the lowering of built-ins, element references and editor-only methods.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/code_string.h"
#include "object/object.h"
#include "script/as_output.h"
#include "support/error_sink.h"
#include "test_compiler.h"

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
    } cases[] = {{kExportFlash9, "fixed_script.as3"}, {kExportFlash8, "fixed_script.as2"}};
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
