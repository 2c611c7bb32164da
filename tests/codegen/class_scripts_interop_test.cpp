// Sprites that move in the exported Flash 8 movie as in our preview, judged by Ruffle in headless
// Chromium (one browser for the whole executable's movies): a placed sprite moved by its frames through
// _p, sprites that move by their physics code, and a falling ball that a "bounce" boundary keeps on the
// stage, exported by the SWF 8 driver itself. Each movie's frames trace a probe line (the frame number,
// the sprite's bounds on the stage and its transform); the preview runs the same movie on a hand clock,
// one frame period per tick, and the same values are read from the run copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/class_scripts.h"
#include "codegen/element_export.h"
#include "codegen/timeline_passes.h"
#include "export/swf8_export.h"
#include "timeline/project.h"
#include "script/action_script.h"
#include "script/event_scripts.h"
#include "elements/idle_step.h"
#include "elements/image.h"
#include "movie_export.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/script_context.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "raster/image/bitmap.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/export_names.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/project_run.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;
namespace fs = std::filesystem;

namespace {

int64_t g_microseconds = 0;
int64_t HandClock() { return g_microseconds; }

// Sets a property to a new value held across the call: a property that keeps no unit of its own (the
// geometry, a canvas's size) leaves the value to go back to its pool.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
void SetBool(CObject* o, const char* name, bool v) { SetHeld(o, name, NewBooleanUnit(v)); }

// What a probe line holds: bounds on the stage, then the matrix terms a, b, c, d of the sprite in its
// parent and its alpha (0..1), and the physics members when the sprite has them.
struct Sample {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double a = 1, b = 0, c = 0, d = 1, alpha = 1;
    double vx = 0, vy = 0, va = 0;
    double px = 0, py = 0;  // the clip's position in its parent clip
};

void MatrixOf(double scaleX, double scaleY, double degrees, Sample& s) {
    const double r = degrees * M_PI / 180;
    s.a = scaleX * std::cos(r);
    s.b = scaleX * std::sin(r);
    s.c = -scaleY * std::sin(r);
    s.d = scaleY * std::cos(r);
}

// A sprite element of the class.
CImage* AddElement(CObject* parent, const char* className, const char* name) {
    auto* e = static_cast<CImage*>(CreateObjectByName(className, nullptr));
    e->SetName(name, 0);
    e->SetEnableSprite(true);
    e->startShowFlag = true;
    static_cast<CArray*>(parent)->AddUnit(e, -1, kItemParent);
    return e;
}

// A 40 x 30 bitmap (drawn as a square of that size by the test row).
CImage* AddSquare(CObject* parent) {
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
CPlaceUnit* Key(CImage* timeline, int32_t frame, CImage* element, bool first) {
    CFrame* f = AsFrame(timeline->GetOrCreateBuildArray()->GetFrame(frame));
    CPlaceUnit* record = f->GetElementChange(element);
    record->flags = first ? kRecordShow | kRecordStart : kRecordPlaceOnly;
    return record;
}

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
    // true: exported by the SWF 8 driver itself, which builds its own timeline; an enterFrame probe
    // numbers the lines, and the movie plays at its own rate.
    bool driver = false;
    // Frame scripts of the export, by frame: the text with "@0", "@1" ... standing for the paths of the
    // probed clips.
    std::map<int32_t, std::string> scripts;
    // The same scripts for the preview, in the program's own language ("@0" ... as above).
    std::map<int32_t, std::string> previewScripts;
    int32_t frames = 60;
    std::string file;
    std::vector<std::vector<Sample>> preview;  // per probed clip, per tick
    std::vector<std::vector<std::vector<Clone>>> previewClones;  // per probed clip, per tick, in clone_array order
};

using RuffleSamples = std::vector<std::map<int32_t, Sample>>;  // per probed clip, by frame

CImage* FindNamed(CObject* holder, const char* name);

// Runs the movie in the preview for its frames on the hand clock; one sample per tick.
void RunPreview(Fixture& f) {
    const double rate = f.movie->GetFrameRate();
    const int64_t period = static_cast<int64_t>(std::ceil(1e6 / rate)) + 1;
    g_microseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000000);
    for (const auto& [n, text] : f.previewScripts) {
        std::string script = text;
        for (size_t i = 0; i < f.probed.size(); ++i)
            for (size_t at = script.find("@" + std::to_string(i)); at != std::string::npos;
                 at = script.find("@" + std::to_string(i)))
                script.replace(at, 2, std::string("element(\"") + f.probed[i]->GetName() + "\")");
        AsFrame(f.movie->GetOrCreateBuildArray()->GetFrame(n))->AddScriptText(script.c_str());
    }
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

// The element of the same name below the holder.
CImage* FindNamed(CObject* holder, const char* name) {
    auto* array = static_cast<CArray*>(holder);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CImage* e = AsImage(array->ItemAt(i));
        if (e == nullptr) continue;
        if (std::string(e->GetName()) == name) return e;
        if (CImage* inner = FindNamed(e, name)) return inner;
    }
    return nullptr;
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

std::map<std::string, std::vector<std::string>> PlayInRuffle(const std::vector<Fixture*>& fixtures,
                                                             std::string& output) {
    fs::path dir = fs::path(TestTempDir()) / "class_scripts";
    fs::create_directories(dir);
    std::string job = (dir / "job.json").string();
    std::ofstream out(job);
    out << "{\"samePage\": true, \"movies\": [";
    for (size_t i = 0; i < fixtures.size(); ++i)
        out << (i ? ", " : "") << "{\"file\": \"" << fixtures[i]->file
            << "\", \"width\": 400, \"height\": 300, \"until\": \"END\""
            << (fixtures[i]->driver ? ", \"untilMs\": 90000}" : "}");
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
RuffleSamples Parse(const std::vector<std::string>& lines, bool physics, size_t clips) {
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

bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }
// Velocities agree to 1e-6 of the largest speed the clip reaches on that axis: the code's time step is
// written with 7 digits, so a velocity that passes 0 carries the small absolute error its whole run made.
bool NearRelative(double a, double b, double scale) {
    scale = std::max({scale, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= (scale < 1e-3 ? 1e-9 : 1e-6 * scale);
}

// The largest magnitude of a velocity over the clip's preview samples.
double Largest(const std::vector<Sample>& samples, double Sample::*field) {
    double m = 0;
    for (const Sample& s : samples) m = std::max(m, std::fabs(s.*field));
    return m;
}

// The largest difference of the matrix terms when probe line n holds preview sample n + offset.
double MatrixError(const Fixture& f, const RuffleSamples& ruffle, int32_t offset) {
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
void Compare(const Fixture& f, const RuffleSamples& ruffle, int32_t offset, std::vector<std::string>& failures,
             double& worstBounds) {
    worstBounds = 0;
    for (size_t clip = 0; clip < ruffle.size(); ++clip)
    for (const auto& [n, s] : ruffle[clip]) {
        int32_t k = n + offset;
        if (k < 0 || k >= static_cast<int32_t>(f.preview[clip].size())) continue;
        const Sample& p = f.preview[clip][static_cast<size_t>(k)];
        auto check = [&](const char* field, double ours, double theirs, bool ok) {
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
            worstBounds = std::max(worstBounds, std::fabs(ours - theirs));
            check(field, ours, theirs, Near(ours, theirs, 0.5));
        }
        for (auto [field, ours, theirs] : {std::tuple{"a", p.a, s.a}, std::tuple{"b", p.b, s.b},
                                           std::tuple{"c", p.c, s.c}, std::tuple{"d", p.d, s.d}})
            check(field, ours, theirs, Near(ours, theirs, 0.01));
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

// A placed sprite keyed over 60 frames: it moves, scales (through a mirror), turns across 180 degrees
// and fades, inside a sprite with a centre; a second sprite with physics at 30 frames per second.
void MakeKeyedFixture(Fixture& f) {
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
void MakePhysicsFixture(Fixture& f, double rate) {
    f.name = "physics_" + std::to_string(static_cast<int>(rate));
    f.physics = true;
    f.frames = 300;
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", rate);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
    auto sprite = [&](const char* name, double x, double y, bool physics) {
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
void MakeTilesFixture(Fixture& f) {
    f.name = "scroll_tiles";
    f.physics = true;
    f.bounds = false;
    f.frames = 300;
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", 20);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
    CImage* e = AddElement(f.movie.get(), "Sprite", "Tiled");
    SetNumber(e, "x", 100);
    SetNumber(e, "y", 100);
    Key(e, 0, AddSquare(e), true);
    Key(f.movie.get(), 0, e, true);
    e->AddFeature("FeaturePhysics");
    SetBool(e, "enable_physics", true);
    SetNumber(e, "velocity_x", 7 * 20);
    e->AddFeature("FeatureScrollTiles");
    SetBool(e, "tile_enable_x", true);
    SetNumber(e, "tile_count_x", 2);
    f.probed.push_back(e);
}

}  // namespace

// Sprites with the clones feature in each mode (default, "position", "properties"), moving by their
// physics: frame scripts clone each at frame 20, destroy the clone at 40 and reset the sprite at 60.
void MakeClonesFixture(Fixture& f) {
    f.name = "clones";
    f.physics = true;
    f.frames = 80;
    f.movie.reset(Create<CMovie>("Movie"));
    SetNumber(f.movie.get(), "frame_rate", 20);
    f.movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    f.movie->GetOrCreateBuildArray()->GetFrame(f.frames - 1);
    int32_t i = 0;
    for (const char* mode : {"", "position", "properties"}) {
        CImage* e = AddElement(f.movie.get(), "Sprite", ("Cloned" + std::to_string(i)).c_str());
        SetNumber(e, "x", 50);
        SetNumber(e, "y", 50 + 70 * i);
        Key(e, 0, AddSquare(e), true);
        Key(f.movie.get(), 0, e, true);
        e->AddFeature("FeaturePhysics");
        SetBool(e, "enable_physics", true);
        SetNumber(e, "velocity_x", 40);
        CObject* feature = e->AddFeature("FeatureClones");
        if (feature != nullptr && mode[0] != 0) feature->SetPropertyUnit("mode", NewStringUnit(mode), 0, nullptr);
        f.probed.push_back(e);
        ++i;
    }
    f.scripts[0] = "_root._top_depth = 1000;\n";
    f.scripts[20] = "@0.clone ();\n@1.clone ();\n@2.clone ();\n";
    f.scripts[40] = "@0.clone_array[0].destroy ();\n@1.clone_array[0].destroy ();\n@2.clone_array[0].destroy ();\n";
    f.scripts[60] = "@0.reset ();\n@1.reset ();\n@2.reset ();\n";
    f.previewScripts = f.scripts;
    f.previewScripts.erase(0);
}

// A ball falling under gravity with a horizontal velocity, kept inside the 400 x 300 stage by a
// "bounce" boundary for 300 frames at 30 frames a second: it bounces off the floor and off both side
// walls. Exported by the SWF 8 driver.
void MakeBounceFixture(Fixture& f) {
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
void CheckBounces(const Fixture& f) {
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

namespace {

// The clones each probed clip's clone_array held at each frame, in array order.
using CloneLines = std::vector<std::map<int32_t, std::vector<Clone>>>;

CloneLines ParseClones(const std::vector<std::string>& lines, size_t clips) {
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

// Cloned at 20, destroyed at 40, reset at 60, moving 2 px a frame: the clone_array lengths, the clones'
// names and positions (a default clone starts again from its sprite's start, the others where their
// sprite is) and the sprite back at its start after the reset. A frame either side of each script is
// left out (the probe may run before or after it).
void JudgeClones(const Fixture& f, const RuffleSamples& ruffle, const CloneLines& clones) {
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
            EXPECT_EQ(c.name.rfind("_clone", 0), 0u) << name << " frame " << n << ": " << c.name;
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
// clone's position and velocity in array order. Ruffle names its clones "_clone" and a number.
void CompareClones(const Fixture& f, const CloneLines& ruffle, int32_t offset, std::vector<std::string>& failures) {
    for (size_t clip = 0; clip < ruffle.size(); ++clip)
    for (const auto& [n, theirs] : ruffle[clip]) {
        int32_t k = n + offset;
        if (k < 0 || k >= static_cast<int32_t>(f.previewClones[clip].size())) continue;
        const std::vector<Clone>& ours = f.previewClones[clip][static_cast<size_t>(k)];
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
            if (theirs[i].name.rfind("_clone", 0) != 0) {
                std::snprintf(text, sizeof text, "%s frame %d clip %s clone %zu is named %s", f.name.c_str(), n,
                              f.probed[clip]->GetName(), i, theirs[i].name.c_str());
                failures.push_back(text);
            }
            if (!Near(ours[i].x, theirs[i].x, 0.5)) fail("_x", i, ours[i].x, theirs[i].x);
            if (!Near(ours[i].y, theirs[i].y, 0.5)) fail("_y", i, ours[i].y, theirs[i].y);
            if (!NearRelative(ours[i].vx, theirs[i].vx, speed)) fail("velocity_x", i, ours[i].vx, theirs[i].vx);
        }
    }
}

// Plays every fixture's export in one browser and compares each probe line with the preview.
void Judge(const std::vector<Fixture*>& fixtures) {
    std::string output;
    auto lines = PlayInRuffle(fixtures, output);
    for (Fixture* f : fixtures) {
        const std::vector<std::string>& played = lines[f->name];
        for (const std::string& line : played) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << f->name << ": " << line;
        RuffleSamples ruffle = Parse(played, f->physics, f->probed.size());
        for (size_t clip = 0; clip < ruffle.size(); ++clip)
            ASSERT_EQ(ruffle[clip].size(), static_cast<size_t>(f->frames)) << f->name << " " << f->probed[clip]->GetName()
                                                                         << "\n" << output;
        const bool cloned = !f->previewScripts.empty();
        if (cloned) JudgeClones(*f, ruffle, ParseClones(played, f->probed.size()));
        if (!f->previewed) continue;
        const int32_t offset = MatrixError(*f, ruffle, 0) <= MatrixError(*f, ruffle, 1) ? 0 : 1;
        std::vector<std::string> failures;
        double worst = 0;
        Compare(*f, ruffle, offset, failures, worst);
        if (cloned) CompareClones(*f, ParseClones(played, f->probed.size()), offset, failures);
        std::printf("%s: probe line n holds preview tick n + %d; largest bounds difference %.4f px\n", f->name.c_str(),
                    offset, worst);
        for (size_t i = 0; i < failures.size() && i < 12; ++i) ADD_FAILURE() << failures[i];
        if (failures.size() > 12) ADD_FAILURE() << failures.size() << " differences in " << f->name;
    }
}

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
    // The driver exports the ball, a picture that is a sprite, through the pictures' own row.
    squares.reset();
    add(MakeBounceFixture);
    CheckBounces(*fixtures.back());
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    std::vector<Fixture*> all;
    for (auto& f : fixtures) all.push_back(f.get());
    Judge(all);
}
