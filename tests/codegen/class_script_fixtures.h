// The movies of the class-script interop tests and their judge: sprites keyed through _p, sprites that
// move by their physics at 12, 24 and 30 frames per second, scroll tiles and clones. Each movie is run
// in the preview on a hand clock, one frame period per tick; the exported movie (Flash 8 or Flash 9)
// traces a probe line per clip and frame, "P <frame> <clip> xMin yMin xMax yMax xscale yscale rotation
// alpha x y [vx vy va]", and for clips with clones "Q <frame> <clip> <count>" followed by each clone's
// name, x, y and velocity_x; the judge compares both sides.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "elements/image.h"
#include "frame_judge.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "raster/image/bitmap.h"
#include "script/action_script.h"
#include "support/test_files.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "timeline/project_run.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"

namespace class_script_test {

using timeline_test::Create;
using timeline_test::Held;
namespace fs = std::filesystem;

inline int64_t g_microseconds = 0;
inline int64_t HandClock() { return g_microseconds; }

// Sets a property to a new value held across the call: a property that keeps no unit of its own (the
// geometry, a canvas's size) leaves the value to go back to its pool.
inline void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
inline void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
inline void SetBool(CObject* o, const char* name, bool v) { SetHeld(o, name, NewBooleanUnit(v)); }

// What a probe line holds: bounds on the stage, then the matrix terms a, b, c, d of the sprite in its
// parent and its alpha (0..1), and the physics members when the sprite has them.
struct Sample {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double a = 1, b = 0, c = 0, d = 1, alpha = 1;
    double vx = 0, vy = 0, va = 0;
    double px = 0, py = 0;  // the clip's position in its parent clip
};

inline void MatrixOf(double scaleX, double scaleY, double degrees, Sample& s) {
    const double r = degrees * M_PI / 180;
    s.a = scaleX * std::cos(r);
    s.b = scaleX * std::sin(r);
    s.c = -scaleY * std::sin(r);
    s.d = scaleY * std::cos(r);
}

// A sprite element of the class.
inline CImage* AddElement(CObject* parent, const char* className, const char* name) {
    auto* e = static_cast<CImage*>(CreateObjectByName(className, nullptr));
    e->SetName(name, 0);
    e->SetEnableSprite(true);
    e->startShowFlag = true;
    static_cast<CArray*>(parent)->AddUnit(e, -1, kItemParent);
    return e;
}

// A 40 x 30 bitmap (drawn as a square of that size by the test row).
inline CImage* AddSquare(CObject* parent) {
    auto* b = new CBitmap(1);
    SetNumber(b, "bitmap_width", 40);
    SetNumber(b, "bitmap_height", 30);
    SetNumber(b, "color_depth", 4);
    b->EnsureLoaded(false);
    b->SetName("Square", 0);
    b->startShowFlag = true;
    static_cast<CArray*>(parent)->AddUnit(b, -1, kItemParent);
    return b;
}

// A key of the element in a frame of the timeline (a movie's or a sprite's build array).
inline CPlaceUnit* Key(CImage* timeline, int32_t frame, CImage* element, bool first) {
    CFrame* f = AsFrame(timeline->GetOrCreateBuildArray()->GetFrame(frame));
    CPlaceUnit* record = f->GetElementChange(element);
    record->flags = first ? kRecordShow | kRecordStart : kRecordPlaceOnly;
    return record;
}

// One clone as a probe line lists it: its name, position and horizontal velocity.
struct Clone {
    std::string name;
    double x = 0, y = 0, vx = 0;
};

struct Fixture {
    std::string name;
    Held<CMovie> movie{nullptr};
    std::vector<CImage*> probed;
    bool physics = false;
    bool bounds = true;  // false: the clip's bounds hold its tile copies, which the preview draws apart
    bool previewed = true;  // false: judged in Ruffle alone
    bool clones = false;    // the probed clips clone: their clone_array is probed and judged
    // true: exported by the SWF 8 driver itself, which builds its own timeline; an enterFrame probe
    // numbers the lines, and the movie plays at its own rate (which takes longer).
    bool driver = false;
    // Frame scripts of the export, by frame: the text with "@0", "@1" ... standing for the paths of the
    // probed clips.
    std::map<int32_t, std::string> scripts;
    // The same scripts for the preview, in the program's own language ("@0" ... as above).
    std::map<int32_t, std::string> previewScripts;
    int32_t frames = 60;
    // A Flash 8 clone is named "_clone" and its depth; a Flash 9 clone has its sprite's name (false).
    bool clonesNumbered = true;
    // A Flash 9 clone takes its first step a frame after the preview's: the player skips the next
    // enterFrame of a display object made by code. Its position is then the preview's of the tick
    // before (from the tick after it was made).
    bool clonesStartLate = false;
    std::string file;
    std::vector<std::vector<Sample>> preview;  // per probed clip, per tick
    std::vector<std::vector<std::vector<Clone>>> previewClones;  // per probed clip, per tick, in clone_array order
};

using RuffleSamples = std::vector<std::map<int32_t, Sample>>;  // per probed clip, by frame

// A new movie of the fixture at the rate, for its frames, played once.
inline void StartMovie(Fixture& f, const std::string& name, double rate, int32_t frames) {
    f.name = name;
    f.frames = frames;
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", rate);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
}

// A probed sprite of the movie holding the square, at (x, y) from the start; with physics on when asked.
inline CImage* AddSquareSprite(Fixture& f, const char* name, double x, double y, bool physics) {
    CImage* e = AddElement(f.movie.get(), "Sprite", name);
    SetNumber(e, "x", x);
    SetNumber(e, "y", y);
    Key(e, 0, AddSquare(e), true);
    Key(f.movie.get(), 0, e, true);
    if (physics) {
        e->AddFeature("FeaturePhysics");
        SetBool(e, "enable_physics", true);
    }
    f.probed.push_back(e);
    return e;
}

// The script with "@0", "@1" ... replaced by the program's own reference to each probed element.
inline std::string WithElements(const Fixture& f, std::string script) {
    for (size_t i = 0; i < f.probed.size(); ++i)
        for (size_t at = script.find("@" + std::to_string(i)); at != std::string::npos;
             at = script.find("@" + std::to_string(i)))
            script.replace(at, 2, std::string("element(\"") + f.probed[i]->GetName() + "\")");
    return script;
}

// The element of the same name below the holder.
inline CImage* FindNamed(CObject* holder, const char* name) {
    auto* array = static_cast<CArray*>(holder);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CImage* e = AsImage(array->ItemAt(i));
        if (e == nullptr) continue;
        if (std::string(e->GetName()) == name) return e;
        if (CImage* inner = FindNamed(e, name)) return inner;
    }
    return nullptr;
}

// Runs the movie in the preview for its frames on the hand clock; one sample per tick. The stage of
// each tick in shots is drawn into its PNG (400 x 300, as exported).
inline void RunPreview(Fixture& f, const std::map<int32_t, std::string>& shots = {}) {
    const double rate = f.movie->GetFrameRate();
    const int64_t period = static_cast<int64_t>(std::ceil(1e6 / rate)) + 1;
    g_microseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000000);
    for (const auto& [n, text] : f.previewScripts)
        AsFrame(f.movie->GetOrCreateBuildArray()->GetFrame(n))->AddScriptText(WithElements(f, text).c_str());
    // The movie runs itself, as the player runs it: a preview's run copy would rebuild the timeline
    // from scene events, and these movies are keyed in their built frames.
    ASSERT_TRUE(StartProjectRun(f.movie.get())) << f.name;
    CProject* copy = f.movie.get();
    std::vector<CImage*> elements;
    for (CImage* probed : f.probed) {
        elements.push_back(FindNamed(copy, probed->GetName()));
        ASSERT_NE(elements.back(), nullptr) << f.name;
    }
    f.preview.assign(elements.size(), {});
    f.previewClones.assign(elements.size(), {});
    for (int32_t n = 0; n <= f.frames; ++n) {
        TickIdleObjects();
        ReleaseDeferred();
        g_microseconds += period;
        if (auto shot = shots.find(n); shot != shots.end()) swf_test::DrawStagePng(f.movie.get(), 400, 300, shot->second);
        for (size_t i = 0; i < elements.size(); ++i) {
            CImage* element = elements[i];
            Sample s;
            // The stage bounds of the sprite's content (its first child), mapped exactly through the chain.
            CImage* content = element->Count() > 0 ? AsImage(element->ItemAt(0)) : element;
            CRect local = content->GetLocalBounds(0);
            s.xMin = s.yMin = 1e300, s.xMax = s.yMax = -1e300;
            for (auto [x, y] : {std::pair{local.left, local.top}, std::pair{local.right, local.top},
                                std::pair{local.right, local.bottom}, std::pair{local.left, local.bottom}}) {
                double gx = 0, gy = 0;
                content->LocalToGlobal(gx, gy, x, y, true);
                s.xMin = std::min(s.xMin, gx), s.xMax = std::max(s.xMax, gx);
                s.yMin = std::min(s.yMin, gy), s.yMax = std::max(s.yMax, gy);
            }
            MatrixOf(element->GetScaleX(), element->GetScaleY(), element->GetRotation(), s);
            s.alpha = element->GetAlpha();
            // The clip's origin is the element's centre: in the parent sprite's clip, the position less
            // that sprite's centre.
            s.px = element->GetX(), s.py = element->GetY();
            CImage* parent = AsImage(element->GetParentSprite());
            if (parent != nullptr && parent != element && AsProject(parent) == nullptr)
                s.px -= parent->GetCenterX(), s.py -= parent->GetCenterY();
            s.vx = element->GetNumberProperty("velocity_x");
            s.vy = element->GetNumberProperty("velocity_y");
            s.va = element->GetNumberProperty("angular_velocity");
            f.preview[i].push_back(s);
            std::vector<Clone> clones;
            CUnit* list = element->GetProperty("clone_array", nullptr);
            for (int32_t c = 0; list != nullptr && list->IsArray() && c < static_cast<CArray*>(list)->Count(); ++c) {
                CImage* clone = AsImage(static_cast<CArray*>(list)->ItemAt(c));
                if (clone == nullptr) continue;
                clones.push_back({clone->GetName(), clone->GetX(), clone->GetY(),
                                  clone->GetNumberProperty("velocity_x")});
            }
            f.previewClones[i].push_back(clones);
        }
    }
    StopProjectRun(f.movie.get());
    ReleaseDeferred();
    SetHighResolutionClockSource(nullptr, 0);
}

// Plays the fixtures' files one after the other in one browser page, each until it traces "END", however
// slowly the machine plays it (the lines are counted, never timed); the probe lines, errors and
// timeouts of each by the fixture's name (the file's name without ".swf"). The job file goes into the
// folder of the test folder.
inline std::map<std::string, std::vector<std::string>> PlayInRuffle(const std::vector<Fixture*>& fixtures,
                                                                    const std::string& folder, std::string& output) {
    fs::path dir = fs::path(TestTempDir()) / folder;
    fs::create_directories(dir);
    std::string job = (dir / "job.json").string();
    std::ofstream out(job);
    out << "{\"samePage\": true, \"movies\": [";
    for (size_t i = 0; i < fixtures.size(); ++i)
        out << (i ? ", " : "") << "{\"file\": \"" << fixtures[i]->file
            << "\", \"width\": 400, \"height\": 300, \"until\": \"END\", \"untilMs\": 90000}";
    out << "]}";
    out.close();
    RunCommand(RuffleDriverCommand(job) + " 2>&1", &output);
    std::map<std::string, std::vector<std::string>> lines;
    std::string movie;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MOVIE ", 0) == 0) movie = line.substr(6, line.size() - 10);
        else if (line.rfind("TRACE P ", 0) == 0 || line.rfind("TRACE Q ", 0) == 0 || line.rfind("ERROR", 0) == 0 ||
                 line == "TIMEOUT")
            lines[movie].push_back(line);
    }
    return lines;
}

// Ruffle's samples by clip and frame number.
inline RuffleSamples Parse(const std::vector<std::string>& lines, bool physics, size_t clips) {
    RuffleSamples out(clips);
    for (const std::string& line : lines) {
        if (line.rfind("TRACE P ", 0) != 0) continue;
        std::istringstream in(line.substr(8));
        int32_t n = 0, clip = 0;
        Sample s;
        double xs = 100, ys = 100, r = 0, a = 100;
        in >> n >> clip >> s.xMin >> s.yMin >> s.xMax >> s.yMax >> xs >> ys >> r >> a >> s.px >> s.py;
        // A clip without physics has no members: "undefined" reads as 0, as the preview's defaults.
        if (physics)
            for (double* v : {&s.vx, &s.vy, &s.va}) {
                std::string word;
                in >> word;
                *v = word == "undefined" ? 0 : std::strtod(word.c_str(), nullptr);
            }
        MatrixOf(xs / 100, ys / 100, r, s);
        s.alpha = a / 100;
        if (!in.fail() && clip >= 0 && static_cast<size_t>(clip) < clips) out[static_cast<size_t>(clip)][n] = s;
    }
    return out;
}

inline bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }
// Velocities agree to 1e-6 of the largest speed the clip reaches on that axis: the code's time step is
// written with 7 digits, so a velocity that passes 0 carries the small absolute error its whole run made.
inline bool NearRelative(double a, double b, double scale) {
    scale = std::max({scale, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= (scale < 1e-3 ? 1e-9 : 1e-6 * scale);
}

// The largest magnitude of a velocity over the clip's preview samples.
inline double Largest(const std::vector<Sample>& samples, double Sample::*field) {
    double m = 0;
    for (const Sample& s : samples) m = std::max(m, std::fabs(s.*field));
    return m;
}

// The largest difference of the matrix terms when probe line n holds preview sample n + offset.
inline double MatrixError(const Fixture& f, const RuffleSamples& ruffle, int32_t offset) {
    double worst = 0;
    for (size_t clip = 0; clip < ruffle.size(); ++clip)
    for (const auto& [n, s] : ruffle[clip]) {
        int32_t k = n + offset;
        if (k < 0 || k >= static_cast<int32_t>(f.preview[clip].size())) continue;
        const Sample& p = f.preview[clip][static_cast<size_t>(k)];
        worst = std::max({worst, std::fabs(s.a - p.a), std::fabs(s.b - p.b), std::fabs(s.c - p.c), std::fabs(s.d - p.d),
                          std::fabs(s.px - p.px), std::fabs(s.py - p.py)});
    }
    return worst;
}

// Compares every probe line with the preview; the failures name the frame, the clip and the field.
// The largest difference of each field (its absolute value) goes into largest.
inline void Compare(const Fixture& f, const RuffleSamples& ruffle, int32_t offset, std::vector<std::string>& failures,
                    std::map<std::string, double>& largest) {
    for (size_t clip = 0; clip < ruffle.size(); ++clip)
    for (const auto& [n, s] : ruffle[clip]) {
        int32_t k = n + offset;
        if (k < 0 || k >= static_cast<int32_t>(f.preview[clip].size())) continue;
        const Sample& p = f.preview[clip][static_cast<size_t>(k)];
        auto check = [&](const char* field, double ours, double theirs, bool ok) {
            double& worst = largest[field];
            worst = std::max(worst, std::fabs(ours - theirs));
            if (ok) return;
            char text[200];
            std::snprintf(text, sizeof text, "%s frame %d clip %s %s: preview %.9g, Ruffle %.9g", f.name.c_str(), n,
                          f.probed[clip]->GetName(), field, ours, theirs);
            failures.push_back(text);
        };
        for (auto [field, ours, theirs] : {std::tuple{"xMin", p.xMin, s.xMin}, std::tuple{"yMin", p.yMin, s.yMin},
                                           std::tuple{"xMax", p.xMax, s.xMax}, std::tuple{"yMax", p.yMax, s.yMax},
                                           std::tuple{"_x", p.px, s.px}, std::tuple{"_y", p.py, s.py}}) {
            if (!f.bounds && field[0] != '_') continue;
            check(field, ours, theirs, Near(ours, theirs, 0.5));
        }
        for (auto [field, ours, theirs] : {std::tuple{"a", p.a, s.a}, std::tuple{"b", p.b, s.b},
                                           std::tuple{"c", p.c, s.c}, std::tuple{"d", p.d, s.d}})
            check(field, ours, theirs, Near(ours, theirs, 0.01));
        // Scale and rotation as the matrix shows them, whichever way a player splits a mirror into
        // scales and a turn: the lengths of the axes, and the direction of the x axis (mod 360).
        const double ourScaleX = std::hypot(p.a, p.b), theirScaleX = std::hypot(s.a, s.b);
        const double ourScaleY = std::hypot(p.c, p.d), theirScaleY = std::hypot(s.c, s.d);
        check("scale_x", ourScaleX, theirScaleX, Near(ourScaleX, theirScaleX, 0.01));
        check("scale_y", ourScaleY, theirScaleY, Near(ourScaleY, theirScaleY, 0.01));
        if (ourScaleX > 0.05) {
            const double ours = std::atan2(p.b, p.a) * 180 / M_PI, theirs = std::atan2(s.b, s.a) * 180 / M_PI;
            const double turn = std::remainder(theirs - ours, 360.0);
            check("rotation", ours, ours + turn, Near(turn, 0, 0.05));
        }
        // The player keeps alpha in 1/256 steps below the value set (100 % reads 99.61): two steps.
        check("alpha", p.alpha * 100, s.alpha * 100, Near(p.alpha * 100, s.alpha * 100, 200.0 / 256));
        if (f.physics) {
            const std::vector<Sample>& run = f.preview[clip];
            check("velocity_x", p.vx, s.vx, NearRelative(p.vx, s.vx, Largest(run, &Sample::vx)));
            check("velocity_y", p.vy, s.vy, NearRelative(p.vy, s.vy, Largest(run, &Sample::vy)));
            check("angular_velocity", p.va, s.va, NearRelative(p.va, s.va, Largest(run, &Sample::va)));
        }
    }
}

// A placed sprite keyed over 60 frames: it moves, scales (through a mirror), turns across 180 degrees
// and fades, inside a sprite with a centre; a second sprite with physics at 30 frames per second.
inline void MakeKeyedFixture(Fixture& f) {
    f.name = "p_keyed";
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", 30);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    CImage* outer = AddElement(f.movie.get(), "Sprite", "Outer");
    SetNumber(outer, "x", 150);
    SetNumber(outer, "y", 120);
    SetNumber(outer, "centerX", 30);
    SetNumber(outer, "centerY", 20);
    CImage* inner = AddElement(outer, "Sprite", "Inner");
    Key(inner, 0, AddSquare(inner), true);
    SetNumber(inner, "centerX", 20);
    SetNumber(inner, "centerY", 15);
    f.probed = {inner};
    Key(f.movie.get(), 0, outer, true);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
    // The start state is the first key (the run records it into frame 0).
    SetNumber(inner, "x", 20);
    SetNumber(inner, "y", 10);
    SetNumber(inner, "rotation", 150);
    for (int32_t n = 0; n < f.frames; ++n) {
        CPlaceUnit* k = Key(outer, n, inner, n == 0);
        k->SetX(20 + 2.35 * n);
        k->SetY(10 + 1.1 * n);
        k->SetScaleX(n >= 20 && n < 30 ? -1 : 1 + 0.01 * n);
        k->SetScaleY(1 - 0.005 * n);
        k->SetRotation(150 + 1.7 * n);
        k->SetAlpha(1 - n / 100.0);
    }
}

// Sprites that move by their physics for 300 frames at the rate: velocity with gravity, friction and a
// maximum; angular velocity with relative thrust; scale and alpha rates; a drift of 0.5 px/s with a fade-in
// of 5 %/s; and a sprite turned by its "On every frame" script.
inline void MakePhysicsFixture(Fixture& f, double rate) {
    StartMovie(f, "physics_" + std::to_string(static_cast<int>(rate)), rate, 300);
    f.physics = true;
    auto sprite = [&](const char* name, double x, double y, bool physics) {
        return AddSquareSprite(f, name, x, y, physics);
    };
    CImage* falling = sprite("Falling", 20, 20, true);
    SetNumber(falling, "velocity_x", 37.5);
    SetNumber(falling, "velocity_y", -20);
    SetNumber(falling, "acceleration_y", 9.81);
    SetNumber(falling, "friction_x", 4);
    SetNumber(falling, "maximum_velocity_y", 30);
    CImage* thrust = sprite("Thrust", 200, 150, true);
    SetNumber(thrust, "angular_velocity", 40);
    SetNumber(thrust, "angular_acceleration", -3);
    SetNumber(thrust, "angular_friction", 1);
    SetBool(thrust, "relative_acceleration_enable", true);
    SetNumber(thrust, "relative_acceleration_x", 6);
    SetNumber(thrust, "relative_acceleration_y", -2);
    SetNumber(thrust, "maximum_velocity_x", 25);
    CImage* rates = sprite("Rates", 300, 60, true);
    SetNumber(rates, "scale_rate_x", 8);
    SetNumber(rates, "scale_rate_y", -6);
    SetNumber(rates, "alpha_rate", -9);
    CImage* drift = sprite("Drift", 60, 220, true);
    SetNumber(drift, "velocity_x", 0.5);
    SetNumber(drift, "alpha", 0.2);
    SetNumber(drift, "alpha_rate", 5);
    CImage* turning = sprite("Turning", 330, 230, false);
    turning->CreateDefaultScripts(2);
    CUnit* polling = turning->GetPollingScript();
    ASSERT_TRUE(polling != nullptr && polling->IsActionScript());
    static_cast<CActionScript*>(polling)->SetText("rotation += 3;");
}

// A sprite at 7 px a frame (no divisor of its 40 px tile width), tiled twice on x, for 300 frames: its
// position wraps by one tile as in the preview.
inline void MakeTilesFixture(Fixture& f) {
    StartMovie(f, "scroll_tiles", 20, 300);
    f.physics = true;
    f.bounds = false;
    CImage* e = AddSquareSprite(f, "Tiled", 100, 100, true);
    SetNumber(e, "velocity_x", 7 * 20);
    e->AddFeature("FeatureScrollTiles");
    SetBool(e, "tile_enable_x", true);
    SetNumber(e, "tile_count_x", 2);
}

// Sprites with the clones feature in each mode (default, "position", "properties"), moving by their
// physics: frame scripts clone each at frame 20, destroy the clone at 40 and reset the sprite at 60.
inline void MakeClonesFixture(Fixture& f) {
    StartMovie(f, "clones", 20, 80);
    f.physics = true;
    int32_t i = 0;
    for (const char* mode : {"", "position", "properties"}) {
        CImage* e = AddSquareSprite(f, ("Cloned" + std::to_string(i)).c_str(), 50, 50 + 70 * i, true);
        SetNumber(e, "velocity_x", 40);
        CObject* feature = e->AddFeature("FeatureClones");
        if (feature != nullptr && mode[0] != 0) feature->SetPropertyUnit("mode", NewStringUnit(mode), 0, nullptr);
        ++i;
    }
    f.clones = true;
    f.scripts[0] = "_root._top_depth = 1000;\n";
    f.scripts[20] = "@0.clone ();\n@1.clone ();\n@2.clone ();\n";
    f.scripts[40] = "@0.clone_array[0].destroy ();\n@1.clone_array[0].destroy ();\n@2.clone_array[0].destroy ();\n";
    f.scripts[60] = "@0.reset ();\n@1.reset ();\n@2.reset ();\n";
    f.previewScripts = f.scripts;
    f.previewScripts.erase(0);
}

// A sprite that speeds up and turns faster by its physics, reset by a frame script at frame 30: it
// starts again from its start position with its start velocities, as the preview's reset restores them.
inline void MakeResetFixture(Fixture& f) {
    StartMovie(f, "reset", 20, 60);
    f.physics = true;
    CImage* e = AddSquareSprite(f, "Speeding", 40, 100, true);
    SetNumber(e, "velocity_x", 20);
    SetNumber(e, "acceleration_x", 60);
    SetNumber(e, "velocity_y", -10);
    SetNumber(e, "acceleration_y", 25);
    SetNumber(e, "angular_velocity", 30);
    SetNumber(e, "angular_acceleration", 40);
    f.scripts[30] = "@0.reset ();\n";
    f.previewScripts = f.scripts;
}

// A ball falling under gravity with a horizontal velocity, kept inside the 400 x 300 stage by a
// "bounce" boundary for 300 frames at 30 frames a second: it bounces off the floor and off both side
// walls. Exported by the SWF 8 driver.
inline void MakeBounceFixture(Fixture& f) {
    f.name = "bounce";
    f.physics = true;
    f.driver = true;
    f.frames = 300;
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", 30);
    SetNumber(f.movie.get(), "bitmap_width", 400);
    SetNumber(f.movie.get(), "bitmap_height", 300);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
    // The ball is a picture that is a sprite itself: the driver builds every timeline from its scenes.
    CImage* e = AddSquare(f.movie.get());
    e->SetName("Ball", 0);
    e->SetEnableSprite(true);
    SetNumber(e, "x", 100);
    SetNumber(e, "y", 60);
    Key(f.movie.get(), 0, e, true);
    e->AddFeature("FeaturePhysics");
    SetBool(e, "enable_physics", true);
    SetNumber(e, "velocity_x", 100);
    SetNumber(e, "acceleration_y", 500);
    ASSERT_NE(e->AddFeature("FeatureBoundary"), nullptr);
    f.probed.push_back(e);
}

// The bounce fixture does what it is for, in the preview: the ball crosses the floor and both side
// walls, its velocity turns on the frame of each crossing, and every crossing passes the edge by more
// than a twip (the exported code sees the bounds in twips, the preview in whole pixels rounded
// outward: a smaller overshoot could bounce on different frames for that alone).
inline void CheckBounces(const Fixture& f) {
    const std::vector<Sample>& run = f.preview[0];
    int floor = 0, left = 0, right = 0;
    for (size_t n = 0; n < run.size(); ++n) {
        const Sample& s = run[n];
        const double over[] = {-s.xMin, s.xMax - 400, s.yMax - 300};
        for (double d : over) EXPECT_FALSE(d > 0 && d <= 0.05) << "tick " << n << " passes an edge by " << d;
        if (over[0] > 0) {
            ++left;
            EXPECT_GT(s.vx, 0) << "tick " << n;
        } else if (over[1] > 0) {
            ++right;
            EXPECT_LT(s.vx, 0) << "tick " << n;
        } else if (over[2] > 0) {
            ++floor;
            EXPECT_LT(s.vy, 0) << "tick " << n;
        }
    }
    EXPECT_GT(floor, 0);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

// The clones each probed clip's clone_array held at each frame, in array order.
using CloneLines = std::vector<std::map<int32_t, std::vector<Clone>>>;

inline CloneLines ParseClones(const std::vector<std::string>& lines, size_t clips) {
    CloneLines out(clips);
    for (const std::string& line : lines) {
        if (line.rfind("TRACE Q ", 0) != 0) continue;
        std::istringstream in(line.substr(8));
        int32_t n = 0, clip = 0, count = 0;
        in >> n >> clip >> count;
        if (in.fail() || clip < 0 || static_cast<size_t>(clip) >= clips) continue;
        std::vector<Clone>& clones = out[static_cast<size_t>(clip)][n];
        for (int32_t i = 0; i < count; ++i) {
            Clone c;
            in >> c.name >> c.x >> c.y >> c.vx;
            clones.push_back(c);
        }
    }
    return out;
}

// Whether the player named a clone of the probed clip as the export names it.
inline bool CloneNamed(const Fixture& f, size_t clip, const std::string& name) {
    return f.clonesNumbered ? name.rfind("_clone", 0) == 0 && name.size() > 6 : name == f.probed[clip]->GetName();
}

// Cloned at 20, destroyed at 40, reset at 60, moving 2 px a frame: the clone_array lengths, the clones'
// names and positions (a default clone starts again from its sprite's start, the others where their
// sprite is) and the sprite back at its start after the reset. A frame either side of each script is
// left out (the probe may run before or after it).
inline void JudgeClones(const Fixture& f, const RuffleSamples& ruffle, const CloneLines& clones) {
    for (size_t clip = 0; clip < f.probed.size(); ++clip) {
        const char* name = f.probed[clip]->GetName();
        for (int32_t n = 0; n < f.frames; ++n) {
            if (n % 20 == 0 || n % 20 == 19 || n % 20 == 1) continue;
            auto it = clones[clip].find(n);
            ASSERT_NE(it, clones[clip].end()) << name << " frame " << n;
            const size_t expected = n > 20 && n < 40 ? 1 : 0;
            ASSERT_EQ(it->second.size(), expected) << name << " frame " << n;
            if (expected == 0) continue;
            const Clone& c = it->second[0];
            EXPECT_TRUE(CloneNamed(f, clip, c.name)) << name << " frame " << n << ": " << c.name;
            EXPECT_NEAR(c.vx, 40, 1e-9) << name << " frame " << n;
            const double own = ruffle[clip].at(n).px;
            if (clip == 0)
                EXPECT_NEAR(c.x, 50 + 2 * (n - 20), 2.5) << name << " frame " << n << ": the reset clone";
            else
                EXPECT_NEAR(c.x, own, 4.5) << name << " frame " << n << ": the clone where its sprite was";
        }
        for (int32_t n : {65, 70, 75})
            EXPECT_NEAR(ruffle[clip].at(n).px, 50 + 2 * (n - 60), 2.5) << name << " frame " << n << " after the reset";
    }
}

// The clone_array of every probe line against the preview's at the same tick: the length, and each
// clone's position and velocity in array order, and the name the player gave it.
inline void CompareClones(const Fixture& f, const CloneLines& ruffle, int32_t offset, std::vector<std::string>& failures) {
    for (size_t clip = 0; clip < ruffle.size(); ++clip)
    for (const auto& [n, theirs] : ruffle[clip]) {
        int32_t k = n + offset;
        if (k < 0 || k >= static_cast<int32_t>(f.previewClones[clip].size())) continue;
        const std::vector<Clone>& ours = f.previewClones[clip][static_cast<size_t>(k)];
        const std::vector<Clone>& before = f.clonesStartLate && k > 0 && f.previewClones[clip][static_cast<size_t>(k - 1)].size() == ours.size()
                                               ? f.previewClones[clip][static_cast<size_t>(k - 1)]
                                               : ours;
        char text[240];
        auto fail = [&](const char* field, size_t i, double a, double b) {
            std::snprintf(text, sizeof text, "%s frame %d clip %s clone %zu %s: preview %.9g, Ruffle %.9g", f.name.c_str(),
                          n, f.probed[clip]->GetName(), i, field, a, b);
            failures.push_back(text);
        };
        if (ours.size() != theirs.size()) {
            fail("clone_array.length", 0, static_cast<double>(ours.size()), static_cast<double>(theirs.size()));
            continue;
        }
        const double speed = Largest(f.preview[clip], &Sample::vx);
        for (size_t i = 0; i < ours.size(); ++i) {
            if (!CloneNamed(f, clip, theirs[i].name)) {
                std::snprintf(text, sizeof text, "%s frame %d clip %s clone %zu is named %s", f.name.c_str(), n,
                              f.probed[clip]->GetName(), i, theirs[i].name.c_str());
                failures.push_back(text);
            }
            if (!Near(before[i].x, theirs[i].x, 0.5)) fail("_x", i, before[i].x, theirs[i].x);
            if (!Near(before[i].y, theirs[i].y, 0.5)) fail("_y", i, before[i].y, theirs[i].y);
            if (!NearRelative(ours[i].vx, theirs[i].vx, speed)) fail("velocity_x", i, ours[i].vx, theirs[i].vx);
        }
    }
}

// Plays every fixture's export in one browser and compares each probe line with the preview.
inline void Judge(const std::vector<Fixture*>& fixtures, const std::string& folder) {
    std::string output;
    auto lines = PlayInRuffle(fixtures, folder, output);
    for (Fixture* f : fixtures) {
        const std::vector<std::string>& played = lines[f->name];
        for (const std::string& line : played) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << f->name << ": " << line;
        RuffleSamples ruffle = Parse(played, f->physics, f->probed.size());
        for (size_t clip = 0; clip < ruffle.size(); ++clip)
            ASSERT_EQ(ruffle[clip].size(), static_cast<size_t>(f->frames)) << f->name << " " << f->probed[clip]->GetName()
                                                                         << "\n" << output;
        const bool cloned = f->clones;
        if (cloned) JudgeClones(*f, ruffle, ParseClones(played, f->probed.size()));
        if (!f->previewed) continue;
        // Where the probe runs against the frame's placements and steps decides which tick its line
        // holds: the preview tick before, the same, or the one after.
        int32_t offset = 0;
        double best = MatrixError(*f, ruffle, 0);
        for (int32_t other : {-1, 1})
            if (const double error = MatrixError(*f, ruffle, other); error < best) best = error, offset = other;
        std::vector<std::string> failures;
        std::map<std::string, double> largest;
        Compare(*f, ruffle, offset, failures, largest);
        if (cloned) CompareClones(*f, ParseClones(played, f->probed.size()), offset, failures);
        std::string fields;
        for (const auto& [field, worst] : largest) {
            char text[64];
            std::snprintf(text, sizeof text, " %s %.3g", field.c_str(), worst);
            fields += text;
        }
        std::printf("%s: probe line n holds preview tick n %+d; largest differences:%s\n", f->name.c_str(), offset,
                    fields.c_str());
        for (size_t i = 0; i < failures.size() && i < 12; ++i) ADD_FAILURE() << failures[i];
        if (failures.size() > 12) ADD_FAILURE() << failures.size() << " differences in " << f->name;
    }
}


}  // namespace class_script_test
