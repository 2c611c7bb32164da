// The class-script movies through the Flash 9 export: a probe in the program's own language, which our
// export compiles into the movie's ActionScript 3 code, traces the lines of the Flash 8 probe; and a
// keyed movie the Flash 9 frame player can play.
#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "class_script_fixtures.h"
#include "export/swf9_export.h"
#include "script/action_script.h"
#include "timeline/behaviour_support.h"
#include "timeline/effect.h"
#include "timeline/scene_event.h"

namespace class_script_test {

// The probe's lines for one clip, in the program's own language: "P <frame> <clip> xMin yMin xMax yMax
// xscale yscale rotation alpha x y [vx vy va]" and, with clones, "Q <frame> <clip> <count>" and each
// clone's name, x, y and velocity_x.
inline std::string As3ProbeLines(const Fixture& f, size_t clip) {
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
inline std::string As3ProbeScript(const Fixture& f) {
    // Variables of the script are members of the movie's class: the counter keeps its value.
    std::string s = "var probe_frame;\nvar e;\nvar b;\nvar q;\nvar k;\nvar c;\nif (!probe_frame) probe_frame = 0;\n";
    for (const auto& [frame, text] : f.previewScripts)
        s += "if (probe_frame == " + std::to_string(frame) + "){\n" + WithElements(f, text) + "}\n";
    s += "if (probe_frame < " + std::to_string(f.frames) + "){\n";
    for (size_t i = 0; i < f.probed.size(); ++i) s += As3ProbeLines(f, i);
    s += "}\nprobe_frame++;\nif (probe_frame == " + std::to_string(f.frames) + ") trace(\"END\");\n";
    return s;
}

// The file with its frame rate set to 60: the time step is a constant of the code, so a quicker pace
// only makes the frames come sooner, never changes their count or step. Written uncompressed.
inline bool QuickenFrameRate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (file.size() < 8 || file.compare(0, 3, "CWS") != 0) return false;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(file[4 + i])) << (8 * i);
    std::string body(length > 8 ? length - 8 : 0, '\0');
    uLongf n = body.size();
    if (body.empty() || uncompress(reinterpret_cast<Bytef*>(body.data()), &n,
                                   reinterpret_cast<const Bytef*>(file.data() + 8), file.size() - 8) != Z_OK)
        return false;
    body.resize(n);
    const int bits = static_cast<uint8_t>(body[0]) >> 3;
    const size_t rate = (5 + 4 * static_cast<size_t>(bits) + 7) / 8;
    if (rate + 2 > body.size()) return false;
    body[rate] = 0, body[rate + 1] = 60;
    std::string out = "FWS";
    out += file[3];
    length = static_cast<uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out += body;
    std::ofstream(path, std::ios::binary) << out;
    return true;
}

// Exports a fresh copy of the fixture's movie through the Flash 9 export with the probe, into the test
// folder's class_scripts/<name>.swf.
inline void ExportAs3(Fixture& f, const std::function<void(Fixture&)>& make) {
    Fixture made;
    make(made);
    const fs::path dir = fs::path(TestTempDir()) / "class_scripts";
    fs::create_directories(dir);
    f.file = (dir / (f.name + ".swf")).string();
    CMovie* movie = made.movie.get();
    SetNumber(movie, "swf_version", 9);
    movie->SetExportFileName(f.file.c_str(), 0);
    movie->CreateDefaultScripts(2);
    CUnit* polling = movie->GetPollingScript();
    ASSERT_TRUE(polling != nullptr && polling->IsActionScript()) << f.name;
    static_cast<CActionScript*>(polling)->SetText(As3ProbeScript(made).c_str());
    ASSERT_TRUE(ExportSwf9(movie)) << f.name;
    ASSERT_TRUE(QuickenFrameRate(f.file)) << f.name;
}

// A change of the element by one event of the movie's scene over the frames: to the position, scale,
// rotation and alpha (percent) given.
inline void Change(CMovie* movie, const char* name, int32_t frames, double x, double y, double scaleX, double scaleY,
            double rotation, double alpha) {
    CSceneEvent* event = behaviour_test::AddEvent(behaviour_test::FirstScene(movie), "EventMove", {name});
    event->SetDuration(frames, "frames");
    for (const char* property : {"position", "scale_x", "scale_y", "rotation", "alpha"}) {
        CEffect* change = behaviour_test::AddEffect(event, "EffectChange");
        behaviour_test::SetText(change, "property", property);
        SetNumber(change, "position_x", x);
        SetNumber(change, "position_y", y);
        SetNumber(change, "scale_x", scaleX);
        SetNumber(change, "scale_y", scaleY);
        SetNumber(change, "rotation", rotation);
        SetNumber(change, "alpha", alpha);
        change->SetDuration(frames, "frames");
    }
}

// A sprite with a centre moved by the movie's frames over 60 frames (a Flash 9 movie plays the frames
// of its document only): it moves, scales (through a mirror), turns across 180 degrees and fades; the
// probed sprite inside it has a centre of its own.
inline void MakeKeyedAs3Fixture(Fixture& f) {
    f.name = "keyed";
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", 30);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    CImage* outer = AddElement(f.movie.get(), "Sprite", "Outer");
    SetNumber(outer, "x", 150);
    SetNumber(outer, "y", 120);
    SetNumber(outer, "centerX", 30);
    SetNumber(outer, "centerY", 20);
    SetNumber(outer, "rotation", 150);
    CImage* inner = AddElement(outer, "Sprite", "Inner");
    Key(inner, 0, AddSquare(inner), true);
    SetNumber(inner, "x", 20);
    SetNumber(inner, "y", 10);
    SetNumber(inner, "centerX", 20);
    SetNumber(inner, "centerY", 15);
    Key(outer, 0, inner, true);
    Key(f.movie.get(), 0, outer, true);
    f.probed = {inner, outer};
    Change(f.movie.get(), "Outer", 20, 197, 142, 120, 90, 184, 80);
    Change(f.movie.get(), "Outer", 10, 220, 150, -100, 85, 200, 70);
    Change(f.movie.get(), "Outer", 30, 290, 180, 150, 70, 250, 40);
}

}  // namespace class_script_test
