// A movie assembled from the frame code of the named sprites of an export copy, played by Ruffle in
// headless Chromium: the "_init_globals" sprite and an add-on class run before the first frame, an
// instance of an element's AS2 class is made, an element is stopped and played again and a scripted
// handler runs. The actions are also read back by avm1-parser and yaswfp. In the same browser, a movie
// exported through the export walk with the installed compiler runs its first frame's scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/as3_classes.h"
#include "object/script_context.h"
#include "script/addons.h"
#include "codegen/element_export.h"
#include "codegen/frame_code.h"
#include "frame_code_support.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "swf/swf_movies.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/project.h"

using namespace frame_code_test;

namespace {

// trace(box1._currentframe)
CSwfDoAction* TraceFrame() {
    auto* a = new CSwfDoAction;
    swf_test::Push(*a, "box1");
    swf_test::Code(*a, 0x1C);
    swf_test::Push(*a, "_currentframe");
    swf_test::Code(*a, 0x4E);
    swf_test::Code(*a, 0x26);
    return a;
}

// A movie whose timeline code sets _top_depth in frame 0, where a script of ours then traces and
// stops, exported through the walk with the compiler installed at start-up; the path, and the lines
// it should trace. The frame's actions store the depth base in _top_depth.
std::string ExportScriptedMovie(std::vector<std::string>& expected) {
    InitScriptKeywordTables();  // as the program's start does before any script is compiled
    InitScriptRuntime();
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CSwfExport ex(true);
    AttachSwfExport(movie.get(), &ex);
    ex.frameRate = movie->GetFrameRate();
    AssignExportPaths(ex, movie.get(), 4);
    ex.AddSwfRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    CArray* build = movie->GetOrCreateBuildArray();
    const int32_t depth = GetSwfDepthBase(ex, movie.get());
    movie->MakeTimelineCode(0, ex.frameRate, 4);
    CFrame* first = AsFrame(build->GetFrame(0));
    EXPECT_NE(first, nullptr);
    if (first == nullptr) return "";
    first->AddScriptText("trace(\"frame one\"); trace(_top_depth + 1); stop();");
    ExportSwfContainer(ex, movie.get(), nullptr, 0);
    ExportSwfFrames(ex, movie.get(), ex.movie->list);
    // Push "_top_depth", Push depth, SetVariable among the first frame's actions.
    bool setsDepth = false;
    for (int32_t i = 0; i < ex.movie->list.Count() && !setsDepth; ++i) {
        auto* action = dynamic_cast<CSwfDoAction*>(ex.movie->list.At(i));
        if (action == nullptr) continue;
        CByteStream bytes;
        action->Write(bytes);
        std::string body(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
        setsDepth = body.find(std::string("_top_depth\0", 11)) != std::string::npos;
    }
    EXPECT_TRUE(setsDepth);
    std::string path = swf_test::WriteMovie(*ex.movie, "frame_code_walk.swf", 8, 8000, 6000, 12);
    AttachSwfExport(movie.get(), nullptr);
    expected = {"frame one", std::to_string(depth + 1)};
    return path;
}

}  // namespace

TEST(FrameCodeRuffleInterop, ElementsStopPlayAndRunTheirCode) {
    EnsureSetup();
    ErrorSink sink;
    std::vector<std::string> walkExpected;
    const std::string walkFile = ExportScriptedMovie(walkExpected);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    // The export copy: box (with a handler) and ball, an object of a script class whose constructor
    // traces; the globals and class definitions of the copy itself.
    ExportCopy copy;
    CProject* project = copy.movie.get();
    CImage* box = copy.Add("Sprite", "Box");
    Held<CObject> heldBall(Create<CObject>("Object"));
    CObject* ball = heldBall.get();
    ball->SetName("Ball", 0);
    ball->classInstance = 1;
    copy.PrepareAsExported();
    copy.movie->AddUnit(ball, -1, kItemParent);
    AssignExportName(copy.ex, ball);
    copy.Register(ball, kEventConstructorFirst, "trace(\"Ball made\");\n");
    copy.Register(project, kEventGlobals, "trace(\"globals ran\");");
    copy.Register(project, kEventClassDefinitions, "trace(\"classes ran\");");
    copy.Register(box, kEventMemberHandler, "trace(\"handler ran\");", "onChanged");
    // An add-on class, compiled as at start-up, that the movie's code names.
    CScriptContext addonCtx;
    CompileAddon("class RuffleAddon { var said = \"addon made\"; function RuffleAddon() { trace(said); } }", &addonCtx);
    EXPECT_EQ(addonCtx.errorCount, 0);
    CheckAs3ClassAvailable(copy.Registry(), kFlash8, "RuffleAddon", &addonCtx);

    CSwfMovie& movie = *copy.ex.movie;
    WriteClickThrough(project, movie.list);
    WriteInitGlobals(project);
    auto* boxSprite = new CSwfSprite;
    for (int i = 0; i < 4; ++i) boxSprite->AddRecord(new CSwfShowFrame);
    const int32_t boxId = boxSprite->characterId;
    movie.AddRecord(boxSprite);
    ASSERT_TRUE(BuildClassScript(ball, project, nullptr)) << sink.Last();
    EXPECT_STREQ(As3ClassNameOf(ball), "CBall");
    CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
    movie.AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, boxId, &identity, nullptr, 0, "box1", 0));
    // Frame 1: the box stops at once; the instance is a CBall; an add-on class instance is made.
    ASSERT_TRUE(AppendElementStopRecords(box, movie.list, nullptr));
    auto* makeAddon = new CSwfDoAction;
    swf_test::PushInt(*makeAddon, 0);
    swf_test::Push(*makeAddon, "RuffleAddon");
    swf_test::Code(*makeAddon, 0x40);  // NewObject
    swf_test::Code(*makeAddon, 0x17);
    movie.AddRecord(makeAddon);
    auto* check = new CSwfDoAction;
    swf_test::Push(*check, "ball1");
    swf_test::Code(*check, 0x1C);
    swf_test::Push(*check, "CBall");
    swf_test::Code(*check, 0x1C);
    swf_test::Code(*check, 0x54);  // InstanceOf
    swf_test::Code(*check, 0x26);
    movie.AddRecord(check);
    movie.AddRecord(TraceFrame());
    movie.AddRecord(new CSwfShowFrame);
    // Frame 2: the handler is defined and called.
    ExportScriptedHandlers(box, movie.list);
    auto* call = new CSwfDoAction;
    swf_test::PushInt(*call, 0);
    swf_test::Push(*call, "box1");
    swf_test::Code(*call, 0x1C);
    swf_test::Push(*call, "onChanged");
    swf_test::Code(*call, 0x52);
    swf_test::Code(*call, 0x17);
    movie.AddRecord(call);
    movie.AddRecord(TraceFrame());
    movie.AddRecord(new CSwfShowFrame);
    // Frame 3: still stopped, then played again.
    movie.AddRecord(TraceFrame());
    ASSERT_TRUE(AppendElementPlayRecords(box, movie.list, nullptr));
    movie.AddRecord(new CSwfShowFrame);
    // Frames 4 and 5: the box runs on.
    movie.AddRecord(TraceFrame());
    movie.AddRecord(new CSwfShowFrame);
    movie.AddRecord(TraceFrame());
    auto* end = new CSwfDoAction;
    swf_test::Trace(*end, "end");
    swf_test::Code(*end, 0x07);
    movie.AddRecord(end);
    movie.AddRecord(new CSwfShowFrame);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string file = swf_test::WriteMovie(movie, "frame_code_elements.swf", 8, 8000, 6000, 12);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string npm = swf_test::NpmJudges();
    std::string output;

    // Every action list decodes, without raw actions.
    ASSERT_EQ(swf_test::RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") +
                                       " " + ShellQuote(npm) + " " + ShellQuote(file),
                                   output),
              0)
        << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("Raw"), std::string::npos) << output;

    // yaswfp reads every tag and action list.
    EXPECT_EQ(swf_test::RunCommand("/usr/bin/python3 " +
                                       ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_yaswfp.py") + " " +
                                       ShellQuote(file),
                                   output),
              0)
        << output;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("FILE ", 0) != 0) ADD_FAILURE() << line;

    std::string job = std::string(TestTempDir()) + "/frame_code_job.json";
    FILE* f = std::fopen(job.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Each plays until its last line (and a little more, to show any line past it).
    ASSERT_FALSE(walkExpected.empty());
    std::fprintf(f,
                 "{\"movies\": [{\"file\": \"%s\", \"width\": 400, \"height\": 300, \"until\": \"end\", "
                 "\"settleMs\": 300}, {\"file\": \"%s\", \"width\": 400, \"height\": 300, \"until\": \"%s\", "
                 "\"untilCount\": %d, \"settleMs\": 300}]}",
                 file.c_str(), walkFile.c_str(), walkExpected.back().c_str(),
                 static_cast<int>(std::count(walkExpected.begin(), walkExpected.end(), walkExpected.back())));
    std::fclose(f);
    ASSERT_EQ(swf_test::RunCommand(RuffleDriverCommand(job), output),
              0)
        << output;
    std::vector<std::string> traces[2], errors;
    int32_t movieAt = -1;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) ++movieAt;
        if (line.rfind("TRACE ", 0) == 0 && movieAt >= 0 && movieAt < 2) traces[movieAt].push_back(line.substr(6));
        if (line.rfind("ERROR ", 0) == 0) errors.push_back(line.substr(6));
    }
    EXPECT_TRUE(errors.empty()) << output;
    const std::vector<std::string> expected = {"globals ran", "classes ran", "Ball made", "addon made", "true", "1",
                                               "handler ran", "1", "1", "2", "3", "end"};
    EXPECT_EQ(traces[0], expected) << output;
    EXPECT_EQ(traces[1], walkExpected) << output;
}
