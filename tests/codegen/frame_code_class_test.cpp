// An element's AS2 class script and its stop and play records, against hand-written bytes.
#include <cstring>
#include <vector>

#include "codegen/frame_code.h"
#include "frame_code_support.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/engine_entry.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "swf/export_names.h"
#include "swf/swf_tags.h"

using namespace frame_code_test;

namespace {

class ElementCode : public ::testing::Test {
protected:
    void SetUp() override {
        static bool engine = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)engine;
        box = copy.Add("Sprite", "Box");
        ball = copy.Add("Sprite", "Ball", box);
        // An object of a class declared by a script: its registered code is its class script. (A display
        // element is its own clip in Flash 8 and has no class there.)
        held.reset(Create<CObject>("Object"));
        thing = held.get();
        thing->SetName("Thing", 0);
        thing->classInstance = 1;
        copy.PrepareAsExported();
        copy.movie->AddUnit(thing, -1, kItemParent);
        AssignExportName(copy.ex, thing);
    }
    ExportCopy copy;
    CImage* box = nullptr;
    CImage* ball = nullptr;
    Held<CObject> held;
    CObject* thing = nullptr;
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
    ErrorSink sink;
    copy.Register(thing, kEventMemberVariables, "var x = 1;\n");
    EXPECT_TRUE(BuildClassScript(thing, copy.movie.get(), nullptr)) << sink.Last();
    // The class (its sprite, its export under the class name, its initialisation), then the instance.
    CSwfRecordList& list = copy.Records();
    ASSERT_EQ(list.Count(), 4);
    auto* assets = dynamic_cast<CSwfExportAssets*>(list.At(1));
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->characterId, list.At(0)->GetCharacterId());
    EXPECT_NE(dynamic_cast<CSwfDoInitAction*>(list.At(2)), nullptr);
    std::vector<uint8_t> actions;
    PushText(actions, "thing1");
    PushInteger(actions, 0);
    PushText(actions, "CThing");
    actions.insert(actions.end(), {0x40, 0x1D});
    EXPECT_EQ(Bytes(*list.At(3)), DoAction(actions));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST_F(ElementCode, NoClassScriptOrAFailedCompileWritesNothing) {
    ErrorSink sink;
    // Without class scripts nothing is compiled; an element that is no class instance has none.
    EXPECT_FALSE(BuildClassScript(thing, copy.movie.get(), nullptr));
    copy.Register(ball, kEventMemberVariables, "var x = 1;\n");
    EXPECT_FALSE(BuildClassScript(ball, copy.movie.get(), nullptr));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    // A class that does not compile leaves the movie as it was.
    copy.Register(thing, kEventMemberFunctions, "function f () { return ; ) }\n");
    EXPECT_FALSE(BuildClassScript(thing, copy.movie.get(), nullptr));
    EXPECT_FALSE(sink.Texts().empty());
    // Nor does a class the emitter refuses (inheritance), reported while the compile goes on: here
    // the element's own getClassScript writes it.
    auto* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText("function classCode (lang) { return \"class CThing extends Shape { }\"; }\n"
                         "this.getClassScript = classCode;\n",
                         thing);
    CScriptContext ctx;
    ctx.PushObject(copy.movie.get());
    ASSERT_TRUE(EngineExecute(script, thing, &ctx)) << sink.Last();
    ctx.PopObject();
    EXPECT_FALSE(BuildClassScript(thing, copy.movie.get(), nullptr));
    EXPECT_EQ(sink.Last().rfind("Flash 8 export does not support class inheritance", 0), 0u) << sink.Last();
    EXPECT_EQ(copy.Records().Count(), 0);
    ReleaseReference(script);
}

TEST_F(ElementCode, StopAndPlayCallTheElementsMethod) {
    CSwfRecordList records;
    EXPECT_TRUE(AppendElementStopRecords(ball, records, nullptr));
    EXPECT_TRUE(AppendElementPlayRecords(ball, records, nullptr));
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
    // An element outside the export has no instance path and gives no records.
    ErrorSink sink;
    Held<CObject> loose(Create("Sprite"));
    EXPECT_FALSE(AppendElementStopRecords(loose.get(), records, nullptr));
    EXPECT_EQ(records.Count(), 2);
}
