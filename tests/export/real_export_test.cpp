// The SWF 8 export with its real steps: a movie with paintings goes through the names, the walk, the
// timeline with its frame code and the frames; the edited movie is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "export/export_state.h"
#include "export/swf8_export.h"
#include "swf/swf_export.h"
#include "timeline/project_run.h"
#include "export_support.h"
#include "support/error_sink.h"
#include "values/value_units.h"

using namespace export_test;

namespace {

// The bytes of the tag bodies of one code, joined.
std::string Bodies(const SwfHeader& h, int32_t code) {
    std::string out;
    for (const Tag& t : h.tags)
        if (t.code == code) out += t.body;
    return out;
}

bool Has(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

TEST(RealSwf8Export, PaintingsAndFrameCodeReachTheFile) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-steps");
    CMovie* movie = NewMovie(folder + "/paintings.swf", 400, 300);
    AddPainting(movie, "sun", 60, 50, 200, 150);
    AddPainting(movie, "moon", 220, 160, 340, 250);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("loop"), 0, nullptr);
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    SwfHeader h = Parse(SwfBody(Read(folder + "/paintings.swf")));
    ASSERT_GE(h.tags.size(), 3u);
    EXPECT_EQ(h.tags[0].code, 69);
    EXPECT_EQ(h.tags[1].code, 9);
    // The global initialisation sprite, exported under its name, with its init actions.
    EXPECT_TRUE(Has(Bodies(h, 56), std::string("_init_globals\0", 14)));
    EXPECT_EQ(CountTags(h, 59), 1);
    // Both paintings are defined and placed.
    int32_t shapes = CountTags(h, 2) + CountTags(h, 22) + CountTags(h, 32) + CountTags(h, 83);
    EXPECT_GE(shapes, 2);
    EXPECT_GE(CountTags(h, 26), 2);
    // The frame code: the main timeline's depth base in the first frame and the loop back in the last.
    const std::string actions = Bodies(h, 12);
    EXPECT_TRUE(Has(actions, std::string("_top_depth\0", 11)));
    EXPECT_TRUE(Has(actions, std::string("gotoAndPlay\0", 12)));
    EXPECT_GE(h.frames, 2);
    EXPECT_EQ(CountTags(h, 1), h.frames);
    EXPECT_EQ(h.tags.back().code, 0);

    // The edited movie has no timeline built into it, no run copy and no export attached.
    CUnit* build = movie->GetBuildArray();
    EXPECT_TRUE(build == nullptr || !build->IsArray() || static_cast<CArray*>(build)->Count() == 0);
    EXPECT_EQ(movie->runCopy, nullptr);
    EXPECT_EQ(movie->swfExport, nullptr);
    EXPECT_EQ(movie->Count(), 2);
    Release(movie);
}

TEST(RealSwf8Export, APreviewRunEndsBeforeTheExport) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-preview");
    CMovie* movie = NewMovie(folder + "/previewed.swf", 200, 100);
    AddPainting(movie, "box", 10, 10, 90, 60);
    ASSERT_NE(StartPreviewRun(movie, nullptr, 0, false), nullptr);
    ASSERT_NE(movie->runCopy, nullptr);
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_EQ(movie->runCopy, nullptr);
    SwfHeader h = Parse(SwfBody(Read(folder + "/previewed.swf")));
    EXPECT_EQ(CountTags(h, 26), 1);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);
}

// The walk queues the copy's movies named A and B, in that order, for files of their own.
void (*g_realWalk)(CProject*, CSwfMovie*, CScriptContext*) = nullptr;
bool (*g_realTake)(CProject*, CSwfNestedMovie&) = nullptr;
std::vector<std::string> g_taken;

void QueueingWalk(CProject* copy, CSwfMovie* movie, CScriptContext* ctx) {
    g_realWalk(copy, movie, ctx);
    for (const char* name : {"A", "B"})
        for (int32_t i = 0; i < copy->Count(); ++i) {
            CObject* child = dynamic_cast<CObject*>(copy->ItemAt(i));
            if (child != nullptr && std::string(child->GetName()) == name) copy->swfExport->AddExternalSwfMovie(child);
        }
}

bool RecordingTake(CProject* copy, CSwfNestedMovie& out) {
    bool taken = g_realTake(copy, out);
    if (taken) g_taken.push_back(out.path);
    return taken;
}

TEST(RealSwf8Export, NestedMoviesAreBuiltInExportsOfTheirOwnLastQueuedFirst) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-nested");
    CMovie* movie = NewMovie(folder + "/main.swf", 400, 300);
    AddPainting(movie, "ground", 10, 10, 390, 60);
    for (auto [name, file, w, h] : {std::tuple{"A", "/a.swf", 100, 50}, std::tuple{"B", "/b.swf", 60, 40}}) {
        CMovie* nested = NewMovie(folder + file, w, h);
        nested->SetName(name, 0);
        AddPainting(nested, "inside", 5, 5, 30, 20);
        movie->AddUnit(nested, -1, kItemParent);
        Release(nested);
    }
    CSwf8ExportSteps steps = Swf8ExportSteps();
    g_realWalk = steps.walk;
    g_realTake = steps.takeNestedMovie;
    steps.walk = &QueueingWalk;
    steps.takeNestedMovie = &RecordingTake;
    SetSwf8ExportSteps(steps);
    g_taken.clear();
    bool exported = ExportSwf8(movie);
    SetSwf8ExportSteps(DefaultSwf8ExportSteps());
    ASSERT_TRUE(exported);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    EXPECT_EQ(g_taken, (std::vector<std::string>{folder + "/b.swf", folder + "/a.swf"}));
    for (auto [file, w, h] : {std::tuple{"/a.swf", 100, 50}, std::tuple{"/b.swf", 60, 40}}) {
        SwfHeader nested = Parse(SwfBody(Read(folder + file)));
        EXPECT_EQ(nested.width, w * 20) << file;
        EXPECT_EQ(nested.height, h * 20) << file;
        ASSERT_GE(nested.tags.size(), 3u) << file;
        EXPECT_EQ(nested.tags[0].code, 9) << file;  // its own background
        // Its painting, defined with the first character id and placed.
        EXPECT_EQ(CountTags(nested, 26), 1) << file;
        EXPECT_GE(nested.frames, 1) << file;
        EXPECT_EQ(CountTags(nested, 1), nested.frames) << file;
    }
    EXPECT_EQ(ExportedFiles(movie), std::vector<std::string>{folder + "/main.swf"});
    Release(movie);
}

}  // namespace
