#include "export_support.h"

#include "support/test_files.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "object/document_types.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_test_support.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/project_run.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "../timeline/behaviour_support.h"

namespace export_test {

void EnsureSetup() {
    // The initialiser of the static runs the lambda on the first call only, so every helper may
    // call EnsureSetup without registering anything twice.
    static bool done = [] {
        // As the program's start does before any script is compiled.
        InitScriptKeywordTables();
        InitScriptRuntime();
        CreateSharedUnits();
        RegisterAllLayers();
        // Errors are off for RegisterFileTypes alone; the push and the pop must stay a pair, or
        // later tests would miss the errors they look for.
        PushErrorsEnabled(false);  // rows of classes only the program has
        RegisterFileTypes();
        PopErrorsEnabled();
        return true;
    }();
    (void)done;
}

CMovie* NewMovie(const std::string& exportPath, int32_t width, int32_t height) {
    EnsureSetup();
    CMovie* movie = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    EXPECT_NE(movie, nullptr);
    // This reference belongs to the caller, who gives it back with Release.
    AddReference(movie);
    for (auto [name, value] : {std::pair{"bitmap_width", width}, std::pair{"bitmap_height", height}}) {
        CUnit* unit = NewNumberUnit(value);
        // The loop holds the unit itself across SetProperty and lets go afterwards, so the unit
        // lives through the call whatever the property does with it.
        AddReference(unit);
        movie->SetProperty(name, unit, 0, nullptr);
        ReleaseReference(unit);
    }
    if (!exportPath.empty()) movie->SetExportFileName(exportPath.c_str(), 0);
    return movie;
}

void Release(CProject* project) { ReleaseReference(project); }

CImage* AddBitmap(CArray* holder, const char* name, int32_t w, int32_t h, double x, double y, const char* exportMode) {
    auto* bitmap = new CBitmap(1);
    // The size must be set before the buffer is allocated, and both before PixelAt below. A
    // failure is recorded but does not stop the function.
    EXPECT_TRUE(bitmap->SetBitmapSize(w, h, kPixelBgr) && bitmap->AllocateBitmap());
    CBitmapData* data = bitmap->GetBitmapData();
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            uint8_t* p = data->PixelAt(col, row);
            static const uint8_t quarters[4][3] = {{230, 30, 30}, {30, 200, 60}, {30, 60, 220}, {240, 220, 20}};
            // The row picks the upper or lower pair and the column the left or right one. In a 40
            // x 30 bitmap, column 25 of row 10 gives 0 + 1, green; with an odd size the middle row
            // or column falls to the lower or right quarter.
            const uint8_t* rgb = quarters[(row < h / 2 ? 0 : 2) + (col < w / 2 ? 0 : 1)];
            // The table is in red, green, blue order while the pixels are stored blue first.
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
        }
    bitmap->SetPropertyUnit("export_mode", NewStringUnit(exportMode), 0, nullptr);
    bitmap->SetPropertyUnit("compression_mode", NewStringUnit("zip"), 0, nullptr);
    bitmap->SetPropertyUnit("compression_quality", NewNumberUnit(100), 0, nullptr);
    bitmap->SetName(name, 0);
    bitmap->SetCenter(0, 0);
    bitmap->SetPosition(x, y);
    bitmap->startShowFlag = true;
    holder->AddUnit(bitmap, -1, kItemParent);
    return bitmap;
}

// Draws a preview copy, not the movie itself: the copy is loaded, redrawn and rendered before it
// is drawn into the canvas, and the run is then stopped through the original movie. The picture is
// first written as a PPM beside the PNG ("a.png.ppm") and turned into the PNG by the convert
// command. A failed ASSERT leaves only this function, so the caller carries on.
void DrawPreview(CMovie* movie, int32_t width, int32_t height, const std::string& png) {
    CProject* copy = StartPreviewRun(movie, nullptr, 0, false);
    ASSERT_NE(copy, nullptr);
    bitmap_test::Held target(bitmap_test::NewSizedBitmap(width, height, kPixelBgr));
    bitmap_test::FillCanvas(target.get(), 255, 255, 255);
    copy->EnsureLoaded(false);
    copy->Redraw(false);
    copy->Render(kRenderNoWindows);
    copy->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0);
    StopProjectRun(movie);
    PutFile(png + ".ppm", bitmap_test::AsPpm(target.get()));
    std::string out;
    ASSERT_EQ(RunCommand("convert " + ShellQuote(png + ".ppm") + " " + ShellQuote(png), &out), 0) << out;
}

CImage* AddPainting(CArray* holder, const char* name, double x0, double y0, double x1, double y1) {
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineColor(20, 40, 200);
    brush->SetFillColor(250, 160, 40);
    brush->SetLineWidth(4, 0);
    brush->SetBoolean(kBrushLineRounded, true);
    // The order of these four units matters: the two corner points stand between the two stroke
    // units.
    brush->AddUnit(NewBrushStrokeUnit(3), -1, 0);
    brush->AddUnit(NewVector2DUnit(x0, y0), -1, 0);
    brush->AddUnit(NewVector2DUnit(x1, y1), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    paint->startShowFlag = true;
    paint->SetName(name, 0);
    holder->AddUnit(paint, -1, kItemParent);
    return paint;
}

CMovie* NewLongMovie(const std::string& exportPath, int32_t frames) {
    CMovie* movie = NewMovie(exportPath, 400, 300);
    behaviour_test::PrepareBehavioursForExport();
    std::vector<std::string> names;
    for (int32_t i = 0; i < 4; ++i) {
        names.push_back("p" + std::to_string(i));
        // The paintings differ in width (30, 35, 40 and 45) and stand 60 apart, from y = 20 to y =
        // 200.
        AddPainting(movie, names.back().c_str(), 0, 0, 30 + 5 * i, 20)->SetPosition(10, 20 + 60 * i);
    }
    CArray* scene = behaviour_test::FirstScene(movie);
    CSceneEvent* event = behaviour_test::AddEvent(scene, "EventMove", names);
    // The turn runs beside the move (it takes no time of its own).
    for (auto [property, target] : {std::pair{"rotation", 3600.0}, std::pair{"position_x", 370.0}}) {
        CEffect* change = behaviour_test::AddEffect(event, "EffectChange");
        behaviour_test::SetText(change, "property", property);
        behaviour_test::SetNumber(change, property, target);
        // For 1,000 frames each change lasts 998; 3 frames is the least that leaves a duration of
        // 1.
        change->SetDuration(frames - 2, "frames");  // the start frame and the closing frame come on top
        // False for the rotation, added first, and true for position_x, so the two durations do
        // not add up.
        change->delayFlag = std::string(property) == "position_x";
    }
    return movie;
}

namespace {
void (*g_onFrame)(CProject*, int32_t) = nullptr;
void WatchedFrame(CProject* copy, int32_t index, CSwfMovie* movie) {
    // The real step runs first, so the callback sees the frame's records already added. The
    // callback is called without a check and must not be null.
    DefaultSwf8ExportSteps().exportFrame(copy, index, movie);
    g_onFrame(copy, index);
}
}  // namespace

FrameWatch::FrameWatch(void (*onFrame)(CProject*, int32_t)) {
    g_onFrame = onFrame;
    CSwf8ExportSteps steps = DefaultSwf8ExportSteps();
    steps.exportFrame = &WatchedFrame;
    SetSwf8ExportSteps(steps);
}

FrameWatch::~FrameWatch() { SetSwf8ExportSteps(DefaultSwf8ExportSteps()); }

FakePlan& Plan() {
    static FakePlan plan;
    return plan;
}

namespace {

std::string Label(int32_t index, int32_t length) {
    // The generator is shared by all calls and goes on where the last one stopped, so a second
    // export in the same process gets other letters. Index 12 with length 8 gives "f12" and five
    // letters; a length below the text's own cuts nothing.
    static std::mt19937 random(7);
    std::string text = "f" + std::to_string(index);
    while (static_cast<int32_t>(text.size()) < length) text += static_cast<char>('a' + random() % 26);
    return text;
}

int32_t FakeBuild(CProject*, double) { return Plan().frames; }

void FakeFrame(CProject* copy, int32_t index, CSwfMovie* movie) {
    movie->AddRecord(MakeSwfFrameLabel(Label(index, Plan().labelLength).c_str()));
    if (Plan().onFrame != nullptr) Plan().onFrame(copy, index);
}

// The queue of the copy: the plan's nested movies, taken last first.
std::vector<FakePlan::Nested> g_queue;

// Copies the list, so that taking movies empties the queue and leaves the plan whole for another
// export.
void FakeWalk(CProject*, CSwfMovie*, CScriptContext*) { g_queue = Plan().nested; }

bool FakeTake(CProject*, CSwfNestedMovie& out) {
    if (g_queue.empty()) return false;
    FakePlan::Nested next = g_queue.back();
    g_queue.pop_back();
    // The new movie is handed over through out. Its label carries the path, which lets a test tell
    // the nested movies apart.
    out.movie = new CSwfMovie(false);
    out.movie->AddRecord(MakeSwfFrameLabel(next.path.c_str()));
    out.movie->AddRecord(new CSwfShowFrame);
    out.path = next.path;
    out.width = next.width;
    out.height = next.height;
    return true;
}

}  // namespace

FakeSteps::FakeSteps() {
    // Resets the plan, so a test must fill Plan() after constructing FakeSteps, not before.
    Plan() = FakePlan();
    CSwf8ExportSteps steps{};
    steps.buildFrames = &FakeBuild;
    steps.exportFrame = &FakeFrame;
    steps.walk = &FakeWalk;
    steps.takeNestedMovie = &FakeTake;
    SetSwf8ExportSteps(steps);
}

FakeSteps::~FakeSteps() { SetSwf8ExportSteps(DefaultSwf8ExportSteps()); }

SwfHeader Parse(const std::string& body) {
    SwfHeader h;
    if (body.empty()) return h;
    // Reads bits from the highest of each byte down, as SWF packs its rectangle.
    auto bits = [&](size_t from, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            size_t bit = from + static_cast<size_t>(i);
            v = (v << 1) | ((static_cast<uint8_t>(body[bit / 8]) >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    // The rectangle is a 5-bit field width n, then xmin, xmax, ymin and ymax of n bits each. The
    // maxima serve as width and height, which holds while the minima are 0. With n = 14 it takes
    // 61 bits, so the frame rate starts at byte 8.
    int n = static_cast<int>(bits(0, 5));
    h.width = static_cast<int32_t>(bits(5 + static_cast<size_t>(n), n));
    h.height = static_cast<int32_t>(bits(5 + 3 * static_cast<size_t>(n), n));
    size_t at = (5 + 4 * static_cast<size_t>(n) + 7) / 8;
    auto u16 = [&](size_t p) { return static_cast<uint8_t>(body[p]) | (static_cast<uint8_t>(body[p + 1]) << 8); };
    h.rate = u16(at);
    h.frames = u16(at + 2);
    at += 4;
    while (at + 2 <= body.size()) {
        // The upper ten bits are the tag code and the lower six the length: 0x0040 is code 1 with
        // no body. A length of 0x3F means that the real one follows in 32 bits.
        uint32_t word = static_cast<uint32_t>(u16(at));
        at += 2;
        uint32_t length = word & 0x3F;
        if (length == 0x3F) {
            length = static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
            at += 4;
        }
        h.tags.push_back({static_cast<int32_t>(word >> 6), body.substr(at, length)});
        at += length;
    }
    return h;
}

int32_t CountTags(const SwfHeader& h, int32_t code) {
    int32_t n = 0;
    for (const Tag& t : h.tags) n += t.code == code ? 1 : 0;
    return n;
}

std::string Folder(const std::string& name) {
    std::string folder = TestTempDir() + "/" + name;
    // Whatever an earlier run left under this name is deleted, so two tests must not share a name
    // while either needs its files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string PlayJob(const std::string& dir, const std::string& job) {
    PutFile(dir + "/job.json", job);
    std::string output;
    // An EXPECT, so the driver's output is returned even when it fails.
    EXPECT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    return output;
}

std::vector<std::string> TracedLines(const std::string& output) {
    std::vector<std::string> traced;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("TRACE ", 0) == 0) traced.push_back(line.substr(6));
    return traced;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SwfBody(const std::string& file) {
    if (file.size() < 8) return std::string();
    // "F" marks an uncompressed file; any other first letter is taken as zlib data. A file that is
    // too short or does not inflate gives an empty body, which Parse turns into a header of zeros.
    if (file[0] == 'F') return file.substr(8);
    uint32_t length = 0;
    std::memcpy(&length, file.data() + 4, 4);
    // The length in the header counts the whole file, its 8 header bytes included. The memcpy
    // reads it rightly on a little-endian machine only.
    std::string out(length > 8 ? length - 8 : 0, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written, to which the result
    // is then cut.
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(file.data() + 8),
                   file.size() - 8) != Z_OK)
        return std::string();
    out.resize(n);
    return out;
}

std::string RoyaleTool(const char* tool) {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    // The version stands in both the folder name and the package; change them together.
    std::string folder = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin);
    return folder + "/node_modules/" + bin + "/" + tool;
}

std::string RoyaleCompilerOptions() {
    // The source path comes last because the folder is appended to it; put further options before
    // it.
    std::string options = "-targets=SWF -strict=false -source-path=";
    options += VORP_FIXTURES_DIR;
    options += "/as_output/stubs";
    return options;
}

}  // namespace export_test
