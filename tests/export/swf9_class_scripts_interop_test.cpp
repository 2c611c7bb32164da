// Sprites that move in the exported Flash 9 movie as in our preview, judged by Ruffle in headless
// Chromium (one browser for the whole executable's movies): the movies of the Flash 8 class-script test
// (physics at 12, 24 and 30 frames per second, scroll tiles, clones, a bouncing ball) and a keyed sprite
// with a centre, exported by the built-in ABC route. The probe is the movie's own "On every frame"
// script, which our export writes into the document's enter-frame listener: it counts the frames it is
// called in and traces the Flash 8 probe's lines; the preview runs the same movies on a hand clock, one
// frame period per tick.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../codegen/class_script_fixtures.h"
#include "../timeline/behaviour_support.h"
#include "export/export_support.h"
#include "export/swf9_export.h"
#include "support/error_sink.h"

namespace cs = class_script_test;

namespace {

// The probe's lines for one clip, in the program's own language: "P <frame> <clip> xMin yMin xMax yMax
// xscale yscale rotation alpha x y [vx vy va]" and, with clones, "Q <frame> <clip> <count>" and each
// clone's name, x, y and velocity_x.
std::string ProbeLines(const cs::Fixture& f, size_t clip) {
    CImage* element = f.probed[clip];
    const std::string n = std::to_string(clip);
    std::string s = "e = element(\"" + std::string(element->GetName()) + "\");\nb = e.getBounds(root);\n";
    s += "trace(\"P \" + probe_frame + \" " + n +
         " \" + b.left + \" \" + b.top + \" \" + b.right + \" \" + b.bottom + \" \" + e.scaleX * 100 + \" \" + "
         "e.scaleY * 100 + \" \" + e.rotation + \" \" + e.alpha * 100 + \" \" + e.x + \" \" + e.y";
    // A clip without physics has no members to read: the Flash 8 probe reads them as undefined.
    if (f.physics)
        s += element->HasPhysics() ? " + \" \" + e.velocity_x + \" \" + e.velocity_y + \" \" + e.angular_velocity"
                                   : " + \" undefined undefined undefined\"";
    s += ");\n";
    if (f.clones) {
        s += "q = \"Q \" + probe_frame + \" " + n + " \" + e.clone_array.length;\n";
        s += "for (k = 0; k < e.clone_array.length; k++){\nc = e.clone_array[k];\n";
        s += "q += \" \" + c.name + \" \" + c.x + \" \" + c.y + \" \" + c.velocity_x;}\ntrace(q);\n";
    }
    return s;
}

// The whole probe: the frame counter, the fixture's scripts of the frame (in the program's language,
// "@0" ... for the probed elements), the lines of every clip, and "END" after the last frame. It is the
// movie's "On every frame" script, which runs where a Flash 9 movie runs its frames' code: in the
// document's enter-frame listener, before the frame player places the frame's keys and before the
// sprites take their step of the frame (a keyed sprite's line n holds the preview's tick n - 1, a
// moving one's tick n).
std::string ProbeScript(const cs::Fixture& f) {
    // Variables of the script are members of the movie's class: the counter keeps its value.
    std::string s = "var probe_frame;\nvar e;\nvar b;\nvar q;\nvar k;\nvar c;\nif (!probe_frame) probe_frame = 0;\n";
    for (const auto& [frame, text] : f.previewScripts)
        s += "if (probe_frame == " + std::to_string(frame) + "){\n" + cs::WithElements(f, text) + "}\n";
    s += "if (probe_frame < " + std::to_string(f.frames) + "){\n";
    for (size_t i = 0; i < f.probed.size(); ++i) s += ProbeLines(f, i);
    s += "}\nprobe_frame++;\nif (probe_frame == " + std::to_string(f.frames) + ") trace(\"END\");\n";
    return s;
}

// The file with its frame rate set to 60: the time step is a constant of the code, so a quicker pace
// only makes the frames come sooner, never changes their count or step. Written uncompressed.
bool QuickenFrameRate(const std::string& path) {
    std::string file = export_test::Read(path);
    std::string body = export_test::SwfBody(file);
    if (file.size() < 8 || body.empty()) return false;
    const int bits = static_cast<uint8_t>(body[0]) >> 3;
    const size_t rate = (5 + 4 * static_cast<size_t>(bits) + 7) / 8;
    if (rate + 2 > body.size()) return false;
    body[rate] = 0, body[rate + 1] = 60;
    std::string out = "FWS";
    out += file[3];
    const uint32_t length = static_cast<uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out += body;
    std::ofstream(path, std::ios::binary) << out;
    return true;
}

// Exports a fresh copy of the fixture's movie through the Flash 9 export with the probe, into the test folder's swf9_class_scripts/<name>.swf.
void Export(cs::Fixture& f, const std::function<void(cs::Fixture&)>& make) {
    cs::Fixture made;
    make(made);
    const std::string dir = TestTempDir() + "/swf9_class_scripts";
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), &out);
    f.file = dir + "/" + f.name + ".swf";
    CMovie* movie = made.movie.get();
    cs::SetNumber(movie, "swf_version", 9);
    movie->SetExportFileName(f.file.c_str(), 0);
    movie->CreateDefaultScripts(2);
    CUnit* polling = movie->GetPollingScript();
    ASSERT_TRUE(polling != nullptr && polling->IsActionScript()) << f.name;
    static_cast<CActionScript*>(polling)->SetText(ProbeScript(made).c_str());
    ASSERT_TRUE(ExportSwf9(movie)) << f.name;
    ASSERT_TRUE(QuickenFrameRate(f.file)) << f.name;
}

// A change of the element by one event of the movie's scene over the frames: to the position, scale,
// rotation and alpha (percent) given.
void Change(CMovie* movie, const char* name, int32_t frames, double x, double y, double scaleX, double scaleY,
            double rotation, double alpha) {
    CSceneEvent* event = behaviour_test::AddEvent(behaviour_test::FirstScene(movie), "EventMove", {name});
    event->SetDuration(frames, "frames");
    for (const char* property : {"position", "scale_x", "scale_y", "rotation", "alpha"}) {
        CEffect* change = behaviour_test::AddEffect(event, "EffectChange");
        behaviour_test::SetText(change, "property", property);
        cs::SetNumber(change, "position_x", x);
        cs::SetNumber(change, "position_y", y);
        cs::SetNumber(change, "scale_x", scaleX);
        cs::SetNumber(change, "scale_y", scaleY);
        cs::SetNumber(change, "rotation", rotation);
        cs::SetNumber(change, "alpha", alpha);
        change->SetDuration(frames, "frames");
    }
}

// A sprite with a centre moved by the movie's frames over 60 frames (a Flash 9 movie plays the frames
// of its document only): it moves, scales (through a mirror), turns across 180 degrees and fades; the
// probed sprite inside it has a centre of its own.
void MakeKeyedFixture(cs::Fixture& f) {
    f.name = "keyed";
    f.movie.reset(cs::Create<CMovie>("Movie"));
    cs::SetNumber(f.movie.get(), "frame_rate", 30);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    CImage* outer = cs::AddElement(f.movie.get(), "Sprite", "Outer");
    cs::SetNumber(outer, "x", 150);
    cs::SetNumber(outer, "y", 120);
    cs::SetNumber(outer, "centerX", 30);
    cs::SetNumber(outer, "centerY", 20);
    cs::SetNumber(outer, "rotation", 150);
    CImage* inner = cs::AddElement(outer, "Sprite", "Inner");
    cs::Key(inner, 0, cs::AddSquare(inner), true);
    cs::SetNumber(inner, "x", 20);
    cs::SetNumber(inner, "y", 10);
    cs::SetNumber(inner, "centerX", 20);
    cs::SetNumber(inner, "centerY", 15);
    cs::Key(outer, 0, inner, true);
    cs::Key(f.movie.get(), 0, outer, true);
    f.probed = {inner, outer};
    Change(f.movie.get(), "Outer", 20, 197, 142, 120, 90, 184, 80);
    Change(f.movie.get(), "Outer", 10, 220, 150, -100, 85, 200, 70);
    Change(f.movie.get(), "Outer", 30, 290, 180, 150, 70, 250, 40);
}

class Swf9ClassScriptsInterop : public ::testing::Test {
protected:
    void SetUp() override {
        behaviour_test::PrepareBehavioursForExport();
        SetProgramFolder(VORP_SOURCE_DIR);
    }
    void TearDown() override { SetProgramFolder(nullptr); }
};

}  // namespace

// The export of each movie is made from a movie of its own: an export changes what it exports.
TEST_F(Swf9ClassScriptsInterop, SpritesMoveInRuffleAsInPreview) {
    ErrorSink sink;
    std::vector<std::unique_ptr<cs::Fixture>> fixtures;
    auto add = [&](const std::function<void(cs::Fixture&)>& make) {
        fixtures.push_back(std::make_unique<cs::Fixture>());
        make(*fixtures.back());
        fixtures.back()->clonesNumbered = false;
        fixtures.back()->clonesStartLate = true;
        Export(*fixtures.back(), make);
        if (fixtures.back()->previewed) cs::RunPreview(*fixtures.back());
    };
    add(MakeKeyedFixture);
    for (double rate : {12.0, 24.0, 30.0}) add([rate](cs::Fixture& f) { cs::MakePhysicsFixture(f, rate); });
    add(cs::MakeTilesFixture);
    add(cs::MakeClonesFixture);
    add(cs::MakeResetFixture);
    add(cs::MakeBounceFixture);
    cs::CheckBounces(*fixtures.back());
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::vector<cs::Fixture*> all;
    for (auto& f : fixtures) all.push_back(f.get());
    cs::Judge(all, "swf9_class_scripts");
}
