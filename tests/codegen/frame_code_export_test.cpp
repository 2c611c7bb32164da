// The export helpers: compiled element actions, scripted handlers, the "_init_globals" sprite with the
// add-on classes, the background colour and the click-through button.
#include <cstring>
#include <vector>

#include "codegen/element_export.h"
#include "frame_code_fakes.h"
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

// The compiled form the fake compiler gives a text: Push text, Trace.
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
        EnsureSetup();
        project.reset(Create<CProject>("Movie"));
    }
    FakeEventScripts registry;
    FakeExportWalk walk;
    FakeCompiler compiler;
    Held<CProject> project;
};

}  // namespace

TEST_F(ExportHelpers, ElementActionsCompileWithOrWithoutTheMovie) {
    EXPECT_EQ(CompileElementActions("", 1), nullptr);
    EXPECT_TRUE(FakeCompiler::compiles.empty());

    CSwfDoAction* loose = CompileElementActions("a();", 2);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(Bytes(*loose), Tag(12, [] { ByteList b = Compiled("a();"); b.push_back(0); return b; }()));
    delete loose;

    CObject* element = Create("Sprite");
    project->AddUnit(element, -1, kItemParent);
    CSwfDoAction* at = CompileElementActionsAt(element, "b();", 1);
    ASSERT_NE(at, nullptr);
    delete at;
    ASSERT_EQ(FakeCompiler::compiles.size(), 2u);
    EXPECT_EQ(FakeCompiler::compiles[0].owner, nullptr);
    EXPECT_EQ(FakeCompiler::compiles[0].mode, 6);
    EXPECT_EQ(FakeCompiler::compiles[0].callMode, 2);
    EXPECT_EQ(FakeCompiler::compiles[1].owner, project.get());
    EXPECT_EQ(FakeCompiler::compiles[1].mode, 7);
}

TEST_F(ExportHelpers, ScriptedHandlersBecomeFunctionMembers) {
    CObject* field = Create("Sprite");
    project->AddUnit(field, -1, kItemParent);
    walk.names[field] = "field1";
    registry.Add(field, 0x2, "ignored();");
    registry.Add(field, 0x10000, "changed();", "onChanged");
    CSwfRecordList records;
    ExportScriptedHandlers(field, records);
    ASSERT_EQ(records.Count(), 1);
    // field1.onChanged = function () { changed(); }
    const ByteList body = Compiled("changed();");
    ByteList actions;
    PushText(actions, "field1");
    actions.push_back(0x1C);
    PushText(actions, "onChanged");
    Append(actions, {0x9B, 5, 0, 0, 0, 0, static_cast<uint8_t>(body.size()), 0});
    Append(actions, body);
    actions.insert(actions.end(), {0x4F, 0});
    EXPECT_EQ(Bytes(*records.At(0)), Tag(12, actions));

    // Without such snippets no handler is written.
    CObject* plain = Create("Sprite");
    project->AddUnit(plain, -1, kItemParent);
    registry.Add(plain, 0x10000, "", "onChanged");
    ExportScriptedHandlers(plain, records);
    EXPECT_EQ(records.Count(), 1);
}

TEST_F(ExportHelpers, InitGlobalsRunsGlobalsClassesAndTemplatesOnce) {
    registry.Add(project.get(), 0x80, "class A {}");
    registry.Add(project.get(), 0x40, "g = 1;");
    WriteInitGlobals(project.get());
    CSwfRecordList& list = walk.movie->list;
    ASSERT_EQ(list.Count(), 3);
    const int32_t id = list.At(0)->GetCharacterId();
    EXPECT_GT(id, 0);
    ByteList assets = {1, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    assets.insert(assets.end(), {'_', 'i', 'n', 'i', 't', '_', 'g', 'l', 'o', 'b', 'a', 'l', 's', 0});
    EXPECT_EQ(Bytes(*list.At(1)), Tag(56, assets));
    // Globals before class definitions, compiled for the project, then the method templates.
    ByteList init = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    Append(init, Compiled("g = 1;"));
    Append(init, Compiled("class A {}"));
    PushText(init, "templates");
    init.insert(init.end(), {0x17, 0});
    EXPECT_EQ(Bytes(*list.At(2)), Tag(59, init));
    ASSERT_EQ(FakeCompiler::compiles.size(), 2u);
    EXPECT_EQ(FakeCompiler::compiles[0].owner, project.get());
    EXPECT_EQ(FakeCompiler::compiles[0].mode, 8);
    EXPECT_EQ(FakeCompiler::compiles[0].callMode, 5);
}

TEST_F(ExportHelpers, AddonClassesAreAddedAgainWithNewIdsAndStayTheirs) {
    std::vector<CSwfRecord*> owned;
    for (const char* name : {"Tween", "Easing"}) {
        CAddonClassRecords addon;
        addon.sprite = new CSwfSprite;
        addon.exportAssets = new CSwfExportAssets(addon.sprite->characterId, name);
        addon.initAction = new CSwfDoInitAction(addon.sprite->characterId);
        registry.addons.push_back(addon);
        owned.insert(owned.end(), {addon.sprite, addon.exportAssets, addon.initAction});
    }
    std::vector<int32_t> ids;
    for (int pass = 0; pass < 2; ++pass) {
        walk.NewMovie();
        WriteInitGlobals(project.get());
        CSwfRecordList& list = walk.movie->list;
        ASSERT_EQ(list.Count(), 9);
        const int32_t first = list.At(0)->GetCharacterId();
        for (int k = 0; k < 2; ++k) {
            const CAddonClassRecords& addon = registry.addons[static_cast<size_t>(k)];
            EXPECT_EQ(list.At(3 + 3 * k), addon.sprite);
            EXPECT_EQ(list.At(4 + 3 * k), addon.exportAssets);
            EXPECT_EQ(list.At(5 + 3 * k), addon.initAction);
            EXPECT_EQ(addon.sprite->characterId, first + 1 + k);
            EXPECT_EQ(addon.exportAssets->characterId, first + 1 + k);
            EXPECT_EQ(addon.initAction->spriteId, first + 1 + k);
            ids.push_back(addon.sprite->characterId);
        }
    }
    // The second export's ids follow the first's; the first movie freed none of the records.
    EXPECT_EQ(ids[2], ids[1] + 2);
    walk.NewMovie();
    for (CSwfRecord* record : owned) {
        EXPECT_NE(Bytes(*record).size(), 0u);
        delete record;
    }
}

TEST_F(ExportHelpers, BackgroundAndClickThrough) {
    project->SetBitmapSize(320, 240, kPixelBgr);
    project->SetPropertyUnit("background_color", NewColorUnit(0x12, 0x34, 0x56, 255), 0, nullptr);
    CSwfRecordList records;
    WriteClickThrough(project.get(), records);
    ASSERT_EQ(records.Count(), 1);
    EXPECT_EQ(Bytes(*records.At(0)), Tag(9, {0x12, 0x34, 0x56}));
    EXPECT_TRUE(walk.getUrlCalls.empty());

    // An empty URL still gets its button, placed over the stage on top of everything.
    project->SetPropertyUnit("click_through", NewBooleanUnit(true), 0, nullptr);
    project->SetPropertyUnit("click_through_url", NewStringUnit(""), 0, nullptr);
    project->SetPropertyUnit("click_through_target", NewStringUnit("_blank"), 0, nullptr);
    CSwfRecordList withButton;
    WriteClickThrough(project.get(), withButton);
    ASSERT_EQ(withButton.Count(), 2);
    EXPECT_EQ(walk.getUrlCalls, std::vector<std::string>{"320x240  _blank"});
    const int32_t id = walk.movie->list.At(0)->GetCharacterId();
    const ByteList place = Bytes(*withButton.At(1));
    ASSERT_GE(place.size(), 8u);
    EXPECT_EQ(place[0] >> 6 | place[1] << 2, 26);  // PlaceObject2
    EXPECT_EQ(place[2] & 0x02, 0x02);               // with a character
    EXPECT_EQ(place[3] | place[4] << 8, kClickThroughDepth);
    EXPECT_EQ(place[5] | place[6] << 8, id);
}

TEST_F(ExportHelpers, InitGlobalsNamesTheRootListOfPolledObjectsInGlobal) {
    registry.Add(project.get(), 0x40, "var poll_objects = new Array;\n");
    WriteInitGlobals(project.get());
    CSwfRecordList& list = walk.movie->list;
    ASSERT_EQ(list.Count(), 3);
    const int32_t id = list.At(0)->GetCharacterId();
    // The global code, then _global.poll_objects = poll_objects, then the method templates.
    ByteList init = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    Append(init, Compiled("var poll_objects = new Array;\n"));
    PushText(init, "_global");
    init.push_back(0x1C);
    PushText(init, "poll_objects");
    PushText(init, "poll_objects");
    init.insert(init.end(), {0x1C, 0x4F});
    PushText(init, "templates");
    init.insert(init.end(), {0x17, 0});
    ByteList tag = {static_cast<uint8_t>((59 << 6 | 63) & 0xFF), static_cast<uint8_t>((59 << 6 | 63) >> 8)};
    for (int shift = 0; shift < 32; shift += 8) tag.push_back(static_cast<uint8_t>(init.size() >> shift));
    Append(tag, init);
    EXPECT_EQ(Bytes(*list.At(2)), tag);
}
