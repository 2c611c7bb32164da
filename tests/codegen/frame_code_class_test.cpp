// An element's AS2 class script and its stop and play records, against hand-written bytes.
#include <cstring>
#include <vector>

#include "codegen/frame_code.h"
#include "frame_code_fakes.h"
#include "support/error_sink.h"

using namespace frame_code_test;

namespace {

class ElementCode : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        element.reset(Create("Sprite"));
        walk.names[element.get()] = "ball1";
        walk.classNames[element.get()] = "Ball";
        walk.paths[element.get()] = {"box1", "ball1"};
    }
    FakeExportWalk walk;
    FakeCompiler compiler;
    Held<CObject> element;
};

// A DoAction tag (code 12, short header) around the action bytes and the end byte.
std::vector<uint8_t> DoAction(std::vector<uint8_t> actions) {
    actions.push_back(0);
    const uint32_t header = (12u << 6) | static_cast<uint32_t>(actions.size());
    actions.insert(actions.begin(), static_cast<uint8_t>(header >> 8));
    actions.insert(actions.begin(), static_cast<uint8_t>(header));
    return actions;
}

void PushText(std::vector<uint8_t>& out, const char* text) {
    size_t n = std::strlen(text) + 2;
    out.insert(out.end(), {0x96, static_cast<uint8_t>(n), 0, 0});
    out.insert(out.end(), text, text + n - 1);
}

void PushInteger(std::vector<uint8_t>& out, int32_t v) {
    out.insert(out.end(), {0x96, 5, 0, 7, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

}  // namespace

TEST_F(ElementCode, AClassScriptStoresANewInstanceInTheExportVariable) {
    walk.classScripts[element.get()] = "class Ball { var x = 1; }";
    EXPECT_TRUE(BuildClassScript(element.get(), nullptr, nullptr));
    ASSERT_EQ(FakeCompiler::classScriptsCompiled, std::vector<std::string>{"class Ball { var x = 1; }"});
    ASSERT_EQ(walk.movie->list.Count(), 1);
    std::vector<uint8_t> actions;
    PushText(actions, "ball1");
    PushInteger(actions, 0);
    PushText(actions, "Ball");
    actions.insert(actions.end(), {0x40, 0x1D});
    EXPECT_EQ(Bytes(*walk.movie->list.At(0)), DoAction(actions));
}

TEST_F(ElementCode, NoClassScriptOrAFailedCompileWritesNothing) {
    // Without class scripts nothing is compiled.
    EXPECT_FALSE(BuildClassScript(element.get(), nullptr, nullptr));
    EXPECT_TRUE(FakeCompiler::classScriptsCompiled.empty());
    // A script that does not compile, or a class the emitter refuses (inheritance, reported while the
    // compile goes on), leaves the movie as it was.
    walk.classScripts[element.get()] = "class Ball { syntax error }";
    EXPECT_FALSE(BuildClassScript(element.get(), nullptr, nullptr));
    ErrorSink sink;
    walk.classScripts[element.get()] = "class Ball extends Shape { }";
    EXPECT_FALSE(BuildClassScript(element.get(), nullptr, nullptr));
    EXPECT_EQ(sink.Last().rfind("Flash 8 export does not support class inheritance", 0), 0u) << sink.Last();
    EXPECT_EQ(FakeCompiler::classScriptsCompiled.size(), 2u);
    EXPECT_EQ(walk.movie->list.Count(), 0);
}

TEST_F(ElementCode, StopAndPlayCallTheElementsMethod) {
    CSwfRecordList records;
    EXPECT_TRUE(AppendElementStopRecords(element.get(), records, nullptr));
    EXPECT_TRUE(AppendElementPlayRecords(element.get(), records, nullptr));
    ASSERT_EQ(records.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> actions;
        PushInteger(actions, 0);
        PushText(actions, "_root");
        actions.push_back(0x1C);
        PushText(actions, "box1");
        actions.push_back(0x4E);
        PushText(actions, "ball1");
        actions.push_back(0x4E);
        PushText(actions, i == 0 ? "stop" : "play");
        actions.insert(actions.end(), {0x52, 0x17});
        EXPECT_EQ(Bytes(*records.At(i)), DoAction(actions)) << i;
    }
    // An element without an instance path gives no records.
    Held<CObject> loose(Create("Sprite"));
    EXPECT_FALSE(AppendElementStopRecords(loose.get(), records, nullptr));
    EXPECT_EQ(records.Count(), 2);
}
