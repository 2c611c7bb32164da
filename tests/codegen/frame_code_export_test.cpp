// The export helpers on a real export copy: compiled element actions, scripted handlers, the
// "_init_globals" sprite with the add-on classes, the background colour and the click-through button.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/avm1_compiler.h"
#include "codegen/element_export.h"
#include "codegen/frame_code_hooks.h"
#include "frame_code_support.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/addons.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "swf/swf_tags.h"
#include "raster/bitmap_data.h"
#include "timeline/project.h"
#include "values/color_value.h"

using namespace frame_code_test;

namespace {

using ByteList = std::vector<uint8_t>;

void PushText(ByteList& out, const char* text) {
    size_t n = std::strlen(text) + 2;
    out.insert(out.end(), {0x96, static_cast<uint8_t>(n), 0, 0});
    out.insert(out.end(), text, text + n - 1);
}

// A tag with a short header around the body.
ByteList Tag(int32_t code, ByteList body) {
    const uint32_t header = (static_cast<uint32_t>(code) << 6) | static_cast<uint32_t>(body.size());
    body.insert(body.begin(), static_cast<uint8_t>(header >> 8));
    body.insert(body.begin(), static_cast<uint8_t>(header));
    return body;
}

// The compiled form of trace("text"): Push text, Trace.
ByteList Compiled(const char* text) {
    ByteList out;
    PushText(out, text);
    out.push_back(0x26);
    return out;
}

void Append(ByteList& out, const ByteList& more) { out.insert(out.end(), more.begin(), more.end()); }

class ExportHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        static bool engine = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)engine;
        project = copy.movie.get();
    }
    // The method templates the compiler installs once for a movie.
    static ByteList Templates() {
        CSwfDoAction action;
        CScriptContext ctx;
        FrameCodeCompiler().appendMethodTemplates(action.actions, &ctx);
        ByteList bytes = Bytes(action);
        // Without the tag header and the end byte.
        const size_t header = (bytes[0] & 0x3F) == 0x3F ? 6 : 2;
        return ByteList(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end() - 1);
    }
    // The actions of a DoInitAction tag: after its header and sprite id, without the end byte.
    static ByteList InitActions(CSwfRecord& record) {
        ByteList bytes = Bytes(record);
        const size_t header = (bytes[0] & 0x3F) == 0x3F ? 6 : 2;
        return ByteList(bytes.begin() + static_cast<std::ptrdiff_t>(header + 2), bytes.end() - 1);
    }

    ExportCopy copy;
    CProject* project = nullptr;
};

}  // namespace

TEST_F(ExportHelpers, ElementActionsCompileWithOrWithoutTheMovie) {
    EXPECT_EQ(CompileElementActions("", 1), nullptr);

    CSwfDoAction* loose = CompileElementActions("trace(\"a\");", 2);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(Bytes(*loose), Tag(12, [] { ByteList b = Compiled("a"); b.push_back(0); return b; }()));
    delete loose;

    CImage* element = copy.Add("Sprite", "Ball");
    copy.AssignNames();
    CSwfDoAction* at = CompileElementActionsAt(element, "trace(\"b\");", 1);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(Bytes(*at), Tag(12, [] { ByteList b = Compiled("b"); b.push_back(0); return b; }()));
    delete at;
    // Code that compiles to nothing gives no record.
    EXPECT_EQ(CompileElementActionsAt(element, "// nothing\n", 1), nullptr);
}

TEST_F(ExportHelpers, ScriptedHandlersBecomeFunctionMembers) {
    CImage* field = copy.Add("Sprite", "Field");
    CImage* plain = copy.Add("Sprite", "Plain");
    copy.AssignNames();
    copy.Register(field, kEventConstructorFirst, "trace(\"ignored\");");
    copy.Register(field, kEventMemberHandler, "trace(\"changed\");", "onChanged");
    CSwfRecordList records;
    ExportScriptedHandlers(field, records);
    ASSERT_EQ(records.Count(), 1);
    // field1.onChanged = function () { trace("changed"); }
    const ByteList body = Compiled("changed");
    ByteList actions;
    PushText(actions, "field1");
    actions.push_back(0x1C);
    PushText(actions, "onChanged");
    Append(actions, {0x9B, 5, 0, 0, 0, 0, static_cast<uint8_t>(body.size()), 0});
    Append(actions, body);
    actions.insert(actions.end(), {0x4F, 0});
    EXPECT_EQ(Bytes(*records.At(0)), Tag(12, actions));

    // Without such snippets no handler is written.
    copy.Register(plain, kEventMemberHandler, "", "onChanged");
    ExportScriptedHandlers(plain, records);
    EXPECT_EQ(records.Count(), 1);
}

TEST_F(ExportHelpers, InitGlobalsRunsGlobalsClassesAndTemplatesOnce) {
    copy.Register(project, kEventClassDefinitions, "trace(\"classes\");");
    copy.Register(project, kEventGlobals, "trace(\"globals\");");
    WriteInitGlobals(project);
    CSwfRecordList& list = copy.Records();
    ASSERT_EQ(list.Count(), 3);
    const int32_t id = list.At(0)->GetCharacterId();
    EXPECT_GT(id, 0);
    ByteList assets = {1, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    assets.insert(assets.end(), {'_', 'i', 'n', 'i', 't', '_', 'g', 'l', 'o', 'b', 'a', 'l', 's', 0});
    EXPECT_EQ(Bytes(*list.At(1)), Tag(56, assets));
    // Globals before class definitions, then the method templates.
    auto* init = dynamic_cast<CSwfDoInitAction*>(list.At(2));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->spriteId, id);
    ByteList expected = Compiled("globals");
    Append(expected, Compiled("classes"));
    ASSERT_FALSE(Templates().empty());
    Append(expected, Templates());
    EXPECT_EQ(InitActions(*init), expected);
}

TEST_F(ExportHelpers, AddonClassesAreAddedAgainWithNewIdsAndStayTheirs) {
    // Two add-on classes as an add-on file declares them; the export's code names both (the second
    // twice) and a class no add-on declares.
    CScriptContext ctx;
    CompileAddon("class ExportTween { var step = 2; function ExportTween() { trace(step); } function next() { return step + 1; } }\n"
                 "class ExportEasing { function ease(t) { return t * t; } }\n",
                 &ctx);
    EXPECT_EQ(ctx.errorCount, 0);
    for (const char* name : {"ExportTween", "ExportEasing", "ExportEasing", "NoSuchAddon"})
        CheckAs3ClassAvailable(copy.Registry(), kFlash8, name, &ctx);
    const char* names[] = {"ExportTween", "ExportEasing"};
    std::vector<int32_t> ids;
    for (int pass = 0; pass < 2; ++pass) {
        CSwfExport ex(false);  // a second export of the same copy, its ids following the first's
        AttachSwfExport(project, &ex);
        WriteInitGlobals(project);
        AttachSwfExport(project, &copy.ex);
        CSwfRecordList& list = ex.movie->list;
        ASSERT_EQ(list.Count(), 9);
        const int32_t first = list.At(0)->GetCharacterId();
        for (size_t k = 0; k < 2; ++k) {
            const CAddonClassRecords addon = AddonAs2ClassRecords(names[k]);
            ASSERT_NE(addon.sprite, nullptr) << names[k];
            const int32_t at = 3 + 3 * static_cast<int32_t>(k);
            EXPECT_EQ(list.At(at), addon.sprite);
            EXPECT_EQ(list.At(at + 1), addon.exportAssets);
            EXPECT_EQ(list.At(at + 2), addon.initAction);
            const int32_t id = first + 1 + static_cast<int32_t>(k);
            EXPECT_EQ(addon.sprite->characterId, id);
            EXPECT_EQ(addon.exportAssets->characterId, id);
            EXPECT_EQ(addon.initAction->spriteId, id);
            // The ExportAssets pair names the class.
            const ByteList bytes = Bytes(*addon.exportAssets);
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find(std::string(names[k]) + '\0'), std::string::npos);
            ids.push_back(addon.sprite->characterId);
        }
    }
    // The second export's ids follow the first's; the movies freed none of the records, which stay
    // the add-on classes' for the rest of the run.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[2], ids[1] + 2);
    for (const char* name : names) EXPECT_NE(Bytes(*AddonAs2ClassRecords(name).initAction).size(), 0u);
    EXPECT_EQ(AddonAs2ClassRecords("NoSuchAddon").sprite, nullptr);
}

TEST_F(ExportHelpers, BackgroundAndClickThrough) {
    project->SetBitmapSize(320, 240, kPixelBgr);
    project->SetPropertyUnit("background_color", NewColorUnit(0x12, 0x34, 0x56, 255), 0, nullptr);
    CSwfRecordList records;
    WriteClickThrough(project, records);
    ASSERT_EQ(records.Count(), 1);
    EXPECT_EQ(Bytes(*records.At(0)), Tag(9, {0x12, 0x34, 0x56}));
    EXPECT_EQ(copy.Records().Count(), 0);

    // An empty URL still gets its button, placed over the stage on top of everything.
    project->SetPropertyUnit("click_through", NewBooleanUnit(true), 0, nullptr);
    project->SetPropertyUnit("click_through_url", NewStringUnit(""), 0, nullptr);
    project->SetPropertyUnit("click_through_target", NewStringUnit("_blank"), 0, nullptr);
    CSwfRecordList withButton;
    WriteClickThrough(project, withButton);
    ASSERT_EQ(withButton.Count(), 2);
    // The button (DefineButton, 34) and its hit area are in the export's movie: the button covers the
    // stage and opens the URL in the target.
    ASSERT_EQ(copy.Records().Count(), 2);
    const ByteList button = Bytes(*copy.Records().At(1));
    ASSERT_GE(button.size(), 2u);
    EXPECT_EQ(button[0] >> 6 | button[1] << 2, 34);
    const ByteList getUrl = {0x83, 8, 0, 0, '_', 'b', 'l', 'a', 'n', 'k', 0};
    EXPECT_NE(std::search(button.begin(), button.end(), getUrl.begin(), getUrl.end()), button.end());
    const int32_t id = copy.Records().At(1)->GetCharacterId();
    const ByteList place = Bytes(*withButton.At(1));
    ASSERT_GE(place.size(), 8u);
    EXPECT_EQ(place[0] >> 6 | place[1] << 2, 26);  // PlaceObject2
    EXPECT_EQ(place[2] & 0x02, 0x02);               // with a character
    EXPECT_EQ(place[3] | place[4] << 8, kClickThroughDepth);
    EXPECT_EQ(place[5] | place[6] << 8, id);
}

TEST_F(ExportHelpers, InitGlobalsNamesTheRootListOfPolledObjectsInGlobal) {
    copy.Register(project, kEventGlobals, "var poll_objects = new Array;\n");
    WriteInitGlobals(project);
    CSwfRecordList& list = copy.Records();
    ASSERT_EQ(list.Count(), 3);
    // The global code, then _global.poll_objects = poll_objects, then the method templates.
    CSwfDoAction globals;
    CScriptContext ctx;
    CActionScript* script = static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr));
    ASSERT_NE(script, nullptr);
    AddReference(script);
    script->SetText("var poll_objects = new Array;\n");
    ASSERT_TRUE(FrameCodeCompiler().compileStatements(script, globals.actions, project, 8, 5, &ctx));
    ReleaseReference(script);
    ByteList expected = Bytes(globals);
    expected.erase(expected.begin(), expected.begin() + ((expected[0] & 0x3F) == 0x3F ? 6 : 2));
    expected.pop_back();
    PushText(expected, "_global");
    expected.push_back(0x1C);
    PushText(expected, "poll_objects");
    PushText(expected, "poll_objects");
    expected.insert(expected.end(), {0x1C, 0x4F});
    Append(expected, Templates());
    EXPECT_EQ(InitActions(*list.At(2)), expected);
}
