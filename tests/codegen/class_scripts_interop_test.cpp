// Sprites that move in the exported Flash 8 and Flash 9 movies as in our preview, judged by Ruffle in
// headless Chromium (one browser for the whole executable's movies): a placed sprite moved by its frames
// (through _p in Flash 8), sprites that move by their physics code, scroll tiles, clones, a reset, and a
// falling ball that a "bounce" boundary keeps on the stage. Each movie traces a probe line per clip and
// frame (the frame number, the sprite's bounds on the stage and its transform): a Flash 8 movie from
// its frames' actions, a Flash 9 movie from its own "On every frame" script. The preview runs the same
// movie on a hand clock, one frame period per tick, and the same values are read from the run copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "class_script_fixtures.h"
#include "class_script_swf9.h"
#include "codegen/class_scripts.h"
#include "codegen/element_export.h"
#include "codegen/timeline_passes.h"
#include "export/swf8_export.h"
#include "movie_export.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "platform/files.h"
#include "raster/image/bitmap_test_support.h"
#include "script/event_scripts.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "swf/export_names.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"

using namespace class_script_test;
using timeline_test::EnsureSetup;

namespace {

// The probe of one clip in one frame: "P <frame> <clip> xMin yMin xMax yMax xscale yscale rotation alpha
// [vx vy va]". With a counter (an expression) the frame number is its value.
std::string ProbeText(int32_t frame, int32_t clip, const std::string& path, bool physics,
                      const char* counter = nullptr) {
    std::string s = "_b = " + path + ".getBounds (_root);\n";
    const std::string number = counter != nullptr ? std::string("\" + ") + counter + " + \"" : std::to_string(frame);
    s += "trace (\"P " + number + " " + std::to_string(clip) +
         " \" + _b.xMin + \" \" + _b.yMin + \" \" + _b.xMax + \" \" + _b.yMax";
    for (const char* field : {"_xscale", "_yscale", "_rotation", "_alpha", "_x", "_y"})
        s += " + \" \" + " + path + "." + field;
    if (physics)
        for (const char* field : {"velocity_x", "velocity_y", "angular_velocity"}) s += " + \" \" + " + path + "." + field;
    s += ");\n";
    // The clones: "Q <frame> <clip> <count>" and each clone's name, position and velocity in array order.
    s += "if (" + path + ".clone_array){\n_q = \"Q " + number + " " + std::to_string(clip) + " \" + " +
         path + ".clone_array.length;\n";
    s += "for (var _i = 0; _i < " + path + ".clone_array.length; _i++){\nvar _c = " + path + ".clone_array[_i];\n";
    s += "_q += \" \" + _c._name + \" \" + _c._x + \" \" + _c._y + \" \" + _c.velocity_x;}\ntrace (_q);}\n";
    return s;
}


// Exports the movie with its class scripts and a probe in every frame. The export changes what it
// exports (as an export copy is changed), so the movie is made afresh for it.
void Export(Fixture& f, const std::function<void(Fixture&)>& make) {
    Fixture made;
    make(made);
    Held<CMovie> copy(made.movie.get());
    swf_test::MovieExportOptions options;
    options.prepared = [&](CSwfExport& ex) {
        // As the export driver prepares its copy: the owner links first.
        copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
        CScriptContext ctx;
        AssembleClassScripts(copy.get(), 4, 0, &ctx);
        // The time step is a constant of the code now: a quicker pace only makes the frames come
        // sooner, never changes their count or step.
        ex.frameRate = 60;
        std::vector<std::string> paths;
        for (CImage* probed : made.probed) {
            std::string path = "_root";
            for (const std::string& part : ex.State(probed).components) path += "." + part;
            paths.push_back(path);
        }
        // The globals and the array methods the class code calls.
        WriteInitGlobals(copy.get());
        CArray* build = copy->GetOrCreateBuildArray();
        for (int32_t n = 0; n < f.frames; ++n) {
            std::string text = "var _b;\nvar _q;\n";
            if (auto it = f.scripts.find(n); it != f.scripts.end()) {
                std::string script = it->second;
                for (size_t i = 0; i < paths.size(); ++i)
                    for (size_t at = script.find("@" + std::to_string(i)); at != std::string::npos;
                         at = script.find("@" + std::to_string(i)))
                        script.replace(at, 2, paths[i]);
                text += script;
            }
            for (size_t i = 0; i < paths.size(); ++i) text += ProbeText(n, static_cast<int32_t>(i), paths[i], f.physics);
            CSwfDoAction* probe = CompileElementActions(text.c_str(), 0);
            ASSERT_NE(probe, nullptr);
            AsFrame(build->GetFrame(n))->AttachDeferredRecord(probe);
        }
        auto* end = new CSwfDoAction;
        end->AddRecord(MakeSwfActionPushString("END"));
        end->AddRecord(MakeSwfAction(0x26));
        end->AddRecord(MakeSwfAction(0x07));
        AsFrame(build->GetFrame(f.frames - 1))->AttachDeferredRecord(end);
    };
    options.width = 400, options.height = 300;
    f.file = swf_test::ExportMovieForTest(copy.get(), f.name + ".swf", options);
    delete copy->eventScripts;
    copy->eventScripts = nullptr;
    ReleaseDeferred();
}

// The probe of a movie that the SWF 8 driver exports with its own steps, save that its first frame
// gets, after the frame's own records, a DoAction that makes a clip whose enterFrame handler traces the
// lines, numbered by its count: the driver's timeline need not have a frame per line. The clip is made
// last, so its handler runs before the sprites' own: line n holds the state after n of their frames.
struct DriverProbe {
    const Fixture* fixture = nullptr;
    void (*exportFrame)(CProject*, int32_t, CSwfMovie*) = nullptr;
};
DriverProbe g_driverProbe;

void ExportFrameWithProbe(CProject* copy, int32_t index, CSwfMovie* movie) {
    g_driverProbe.exportFrame(copy, index, movie);
    const Fixture* f = g_driverProbe.fixture;
    CSwfExport* ex = SwfExportOf(copy);
    if (index != 0 || f == nullptr || ex == nullptr) return;
    std::vector<std::string> paths;
    for (CImage* probed : f->probed) {
        CImage* element = FindNamed(copy, probed->GetName());
        ASSERT_NE(element, nullptr) << f->name;
        std::string path = "_root";
        for (const std::string& part : ex->State(element).components) path += "." + part;
        paths.push_back(path);
    }
    const std::string frames = std::to_string(f->frames);
    std::string text = "var _b;\nvar _q;\n_root.createEmptyMovieClip (\"probe\", 16000);\n_root.probe.count = 0;\n";
    text += "_root.probe.onEnterFrame = function (){\nthis.count++;\nif (this.count <= " + frames + "){\n";
    for (size_t i = 0; i < paths.size(); ++i)
        text += ProbeText(0, static_cast<int32_t>(i), paths[i], f->physics, "(this.count - 1)");
    text += "}\nif (this.count == " + frames + ") trace (\"END\");\n};\n";
    CSwfDoAction* probe = CompileElementActions(text.c_str(), 0);
    ASSERT_NE(probe, nullptr) << text;
    movie->AddRecord(probe);
}

// Exports a movie made afresh through ExportSwf8, with the probe above.
void ExportThroughDriver(Fixture& f, const std::function<void(Fixture&)>& make) {
    Fixture made;
    make(made);
    fs::path dir = fs::path(TestTempDir()) / "class_scripts";
    fs::create_directories(dir);
    f.file = (dir / (f.name + ".swf")).string();
    std::error_code ignored;
    fs::remove(f.file, ignored);
    made.movie->SetExportFileName(f.file.c_str(), 0);
    const CSwf8ExportSteps kept = Swf8ExportSteps();
    CSwf8ExportSteps steps = kept;
    g_driverProbe = {&made, kept.exportFrame};
    steps.exportFrame = &ExportFrameWithProbe;
    SetSwf8ExportSteps(steps);
    const CTimelinePasses passes = TimelinePasses();
    InstallTimelinePasses();
    EXPECT_TRUE(ExportSwf8(made.movie.get())) << f.name;
    SetTimelinePasses(passes);
    SetSwf8ExportSteps(kept);
    g_driverProbe = {};
    ReleaseDeferred();
}

class ClassScriptsInterop : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        static bool engine = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)engine;
        SetProgramFolder(VORP_SOURCE_DIR);
    }
    void TearDown() override { SetProgramFolder(nullptr); }
};

}  // namespace

// The export of each movie is made from a movie of its own: an export changes what it exports.
TEST_F(ClassScriptsInterop, SpritesMoveInRuffleAsInPreview) {
    ErrorSink sink;
    std::optional<swf_test::SquareRowScope> squares(std::in_place);
    std::vector<std::unique_ptr<Fixture>> fixtures;
    auto add = [&](const std::function<void(Fixture&)>& make) {
        fixtures.push_back(std::make_unique<Fixture>());
        make(*fixtures.back());
        if (fixtures.back()->driver)
            ExportThroughDriver(*fixtures.back(), make);
        else
            Export(*fixtures.back(), make);
        if (fixtures.back()->previewed) RunPreview(*fixtures.back());
    };
    add(MakeKeyedFixture);
    for (double rate : {12.0, 24.0, 30.0}) add([rate](Fixture& f) { MakePhysicsFixture(f, rate); });
    add(MakeTilesFixture);
    add(MakeClonesFixture);
    add(MakeResetFixture);
    // The driver exports the ball, a picture that is a sprite, through the pictures' own row.
    squares.reset();
    add(MakeBounceFixture);
    CheckBounces(*fixtures.back());
    // The same movies through the Flash 9 export (a keyed movie of its own: it plays its document's
    // frames only), with the registrations of the program's start.
    behaviour_test::PrepareBehavioursForExport();
    auto addAs3 = [&](const std::function<void(Fixture&)>& make) {
        fixtures.push_back(std::make_unique<Fixture>());
        Fixture& f = *fixtures.back();
        make(f);
        f.name += "_swf9";
        f.clonesNumbered = false;
        f.clonesStartLate = true;
        ExportAs3(f, make);
        RunPreview(f);
    };
    addAs3(MakeKeyedAs3Fixture);
    for (double rate : {12.0, 24.0, 30.0}) addAs3([rate](Fixture& f) { MakePhysicsFixture(f, rate); });
    addAs3(MakeTilesFixture);
    addAs3(MakeClonesFixture);
    addAs3(MakeResetFixture);
    addAs3(MakeBounceFixture);
    CheckBounces(*fixtures.back());
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    std::vector<Fixture*> all;
    for (auto& f : fixtures) all.push_back(f.get());
    Judge(all, "class_scripts");
}

namespace {

// The tiles movie with its square filled orange: the fixtures' squares are transparent, which the
// preview leaves undrawn.
void MakeVisibleTilesFixture(Fixture& f) {
    MakeTilesFixture(f);
    SetNumber(f.movie.get(), "bitmap_width", 400);
    SetNumber(f.movie.get(), "bitmap_height", 300);
    SetNumber(f.movie.get(), "color_depth", 3);
    bitmap_test::FillCanvas(AsBitmap(f.probed[0]->ItemAt(0)), 250, 160, 40);
}

}  // namespace

// The tiled sprite as Ruffle draws it against our preview's stage around each of its first wraps,
// judged by the frame judge: a movie per judged frame, whose frame script stops the sprite and the
// movie and traces "held" there. The probe line of that frame holds the sprite's position, which our
// picture's tick must have.
// The tile copies are cloned before the sprite's timeline shows the square, and a copy runs no
// timeline: each must still draw the square the sprite shows, as Ruffle draws its five.
TEST_F(ClassScriptsInterop, ScrollTilesLookAsInPreviewAroundEachWrap) {
    ErrorSink sink;
    swf_test::SquareRowScope squares;
    Fixture run;
    MakeVisibleTilesFixture(run);
    RunPreview(run);
    std::vector<int32_t> held;
    const std::vector<Sample>& samples = run.preview[0];
    for (size_t n = 1; n < samples.size() && held.size() < 6; ++n)
        if (samples[n].px < samples[n - 1].px) held.insert(held.end(), {static_cast<int32_t>(n) - 1, static_cast<int32_t>(n)});
    ASSERT_EQ(held.size(), 6u);
    swf_test::FrameJudge judge(400, 300);
    std::map<int32_t, std::string> ours;
    for (int32_t n : held) {
        Fixture f;
        MakeVisibleTilesFixture(f);
        f.name = "tiles_held_" + std::to_string(n);
        f.scripts[n] = "@0.velocity_x = 0;\nstop ();\ntrace (\"held\");\n";
        Export(f, MakeVisibleTilesFixture);
        ours[n] = judge.AddExported("scroll_tiles", n, f.file);
    }
    // Probe line n holds the preview's tick n, as in the run of every frame above.
    Fixture previewed;
    MakeVisibleTilesFixture(previewed);
    RunPreview(previewed, ours);
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string output;
    ASSERT_TRUE(judge.Run(output)) << output;
    // The position each movie was held at is the one drawn.
    std::map<int32_t, double> heldAt;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string trace, p;
        int32_t frame = -1, clip = -1;
        double v[10];
        words >> trace >> p >> frame >> clip;
        for (double& x : v) words >> x;
        if (trace == "TRACE" && p == "P" && clip == 0 && !words.fail() && ours.count(frame)) heldAt[frame] = v[8];
    }
    for (const swf_test::JudgedFrame& j : judge.Frames()) {
        SCOPED_TRACE("scroll_tiles frame " + std::to_string(j.frame));
        ASSERT_TRUE(heldAt.count(j.frame)) << output;
        EXPECT_NEAR(heldAt[j.frame], previewed.preview[0][static_cast<size_t>(j.frame)].px, 0.5);
        ASSERT_GE(j.differing, 0) << output;
        std::printf("frame judge scroll_tiles %d: %lld of %lld pixels differ outside the band\n", j.frame,
                    static_cast<long long>(j.differing), static_cast<long long>(j.pixels));
        EXPECT_LE(j.differing, j.pixels / 100) << j.ours << " " << j.theirs;
    }
}
