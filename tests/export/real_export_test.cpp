// The SWF 8 export with its real steps: a movie with paintings goes through the names, the walk, the
// timeline with its frame code and the frames; the edited movie is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/swf8_export.h"
#include "raster/image/bitmap.h"
#include "swf/swf_export.h"
#include "timeline/component_paths.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/project_run.h"
#include "export_support.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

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

// Frames built into the document (by a preview, say) are neither copied into the export nor lost: the
// file is the one written without them, and the document keeps its very frames, unmodified.
TEST(RealSwf8Export, FramesBuiltIntoTheDocumentLeaveTheFileAndTheDocumentAsTheyWere) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-built");
    CMovie* movie = NewMovie(folder + "/built.swf", 200, 100);
    CImage* box = AddPainting(movie, "box", 10, 10, 90, 60);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("loop"), 0, nullptr);
    ASSERT_TRUE(ExportSwf8(movie));
    const std::string plain = Read(folder + "/built.swf");

    CArray* build = movie->GetOrCreateBuildArray();
    for (int32_t f = 0; f < 20; ++f) {
        CPlaceUnit* r = AsFrame(build->GetFrame(f))->GetElementChange(box);
        r->flags = f == 0 ? kRecordShow : kRecordPlaceOnly;
        r->SetX(10 + f);
    }
    movie->modified = false;
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_TRUE(Read(folder + "/built.swf") == plain);
    EXPECT_EQ(movie->GetBuildArray(), build);
    EXPECT_EQ(build->Count(), 20);
    EXPECT_FALSE(movie->modified);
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
    EXPECT_EQ(ExportedFiles(movie),
              (std::vector<std::string>{folder + "/b.swf", folder + "/a.swf", folder + "/main.swf"}));
    Release(movie);
}

// A child movie whose export mode asks for a file of its own is queued by the program itself: it is
// written beside the main file and loaded by its parent's code; an internal one stays a sprite inside.
TEST(RealSwf8Export, AMovieExportedOnItsOwnIsLoadedByItsParentInsteadOfDefinedInside) {
    EnsureSetup();
    for (const char* mode : {"external", "internal"}) {
        SCOPED_TRACE(mode);
        ErrorSink sink;
        std::string folder = Folder(std::string("real-external-") + mode);
        CMovie* movie = NewMovie(folder + "/main.swf", 400, 300);
        AddPainting(movie, "ground", 10, 10, 390, 60);
        CMovie* nested = NewMovie(folder + "/elsewhere/intro.swf", 100, 50);
        nested->SetName("Intro", 0);
        nested->SetPropertyUnit("export_mode", NewStringUnit(mode), 0, nullptr);
        AddPainting(nested, "inside", 5, 5, 30, 20);
        nested->startShowFlag = true;
        movie->AddUnit(nested, -1, kItemParent);
        Release(nested);
        ASSERT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

        SwfHeader h = Parse(SwfBody(Read(folder + "/main.swf")));
        int32_t shapes = CountTags(h, 2) + CountTags(h, 22) + CountTags(h, 32) + CountTags(h, 83);
        const std::string actions = Bodies(h, 12) + Bodies(h, 59);
        const bool external = std::string(mode) == "external";
        EXPECT_EQ(shapes, external ? 1 : 2);
        EXPECT_EQ(Has(actions, std::string("loadMovie\0", 10)), external);
        EXPECT_EQ(Has(actions, std::string("intro.swf\0", 10)), external);
        EXPECT_EQ(fs::exists(folder + "/intro.swf"), external);
        EXPECT_FALSE(fs::exists(folder + "/elsewhere/intro.swf"));
        if (external) {
            SwfHeader own = Parse(SwfBody(Read(folder + "/intro.swf")));
            EXPECT_EQ(own.width, 100 * 20);
            EXPECT_EQ(own.height, 50 * 20);
            EXPECT_EQ(CountTags(own, 2) + CountTags(own, 22) + CountTags(own, 32) + CountTags(own, 83), 1);
            EXPECT_EQ(CountTags(own, 26), 1);
        }
        Release(movie);
    }
}

// The walk refreshes the progress window after each child of the movie; the frames then refresh it
// after frames 0, 10, 20 and so on.
TEST(RealSwf8Export, TheWalkRefreshesTheProgressAfterEachChild) {
    EnsureSetup();
    for (int children : {0, 3}) {
        SCOPED_TRACE(children);
        ErrorSink sink;
        std::string folder = Folder("real-progress-" + std::to_string(children));
        CMovie* movie = NewMovie(folder + "/main.swf");
        for (int i = 0; i < children; ++i)
            AddPainting(movie, ("p" + std::to_string(i)).c_str(), 10 + i * 40, 10, 40 + i * 40, 40);
        const int32_t before = ProgressRefreshCount();
        ASSERT_TRUE(ExportSwf8(movie));
        const int32_t frames = Parse(SwfBody(Read(folder + "/main.swf"))).frames;
        EXPECT_GE(frames, 1);
        EXPECT_EQ(ProgressRefreshCount() - before, children + (frames + 9) / 10);
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        Release(movie);
    }
}

// A bitmap exported on its own goes to a movie of its own in the component folder, written after the
// main file; the main movie holds a sprite that loads it by its path relative to the export.
TEST(RealSwf8Export, ABitmapExportedOnItsOwnIsLoadedFromTheComponentFolder) {
    EnsureSetup();
    struct Case {
        const char* mode;
        const char* componentFolder;
        bool projectExternal;
        const char* file;  // beside main.swf; null for a bitmap defined inside
    } cases[] = {
        {"external", "assets", false, "assets/my_pic.swf"},
        {"project", "", true, "my_pic.swf"},
        // Only one level is made: a folder that cannot be made gives way to the export folder.
        {"external", "no/such", false, "my_pic.swf"},
        {"internal", "assets", true, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.componentFolder + "'");
        ErrorSink sink;
        std::string folder = Folder("real-bitmap-" + std::to_string(n++));
        CMovie* movie = NewMovie(folder + "/main.swf", 320, 240);
        movie->SetPropertyUnit("component_folder", NewStringUnit(c.componentFolder), 0, nullptr);
        movie->SetPropertyUnit("swf_export_external", NewBooleanUnit(c.projectExternal), 0, nullptr);
        AddBitmap(movie, "My Pic", 40, 30, 100, 80, c.mode);
        ASSERT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

        SwfHeader h = Parse(SwfBody(Read(folder + "/main.swf")));
        const int32_t bitmaps = CountTags(h, 20) + CountTags(h, 21) + CountTags(h, 35) + CountTags(h, 36);
        const std::string sprites = Bodies(h, 39);
        EXPECT_FALSE(fs::exists(folder + "/no"));
        if (c.file == nullptr) {
            EXPECT_EQ(bitmaps, 1);
            EXPECT_FALSE(Has(sprites, "loadMovie"));
            EXPECT_EQ(ExportedFiles(movie), std::vector<std::string>{folder + "/main.swf"});
            Release(movie);
            continue;
        }
        EXPECT_EQ(bitmaps, 0);
        EXPECT_TRUE(Has(sprites, std::string("loadMovie\0", 10)));
        EXPECT_TRUE(Has(sprites, std::string(c.file) + std::string(1, '\0')));
        EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{folder + "/" + c.file, folder + "/main.swf"}));
        SwfHeader own = Parse(SwfBody(Read(folder + "/" + c.file)));
        EXPECT_EQ(own.width, 40 * 20);
        EXPECT_EQ(own.height, 30 * 20);
        EXPECT_EQ(own.frames, 1);
        EXPECT_EQ(CountTags(own, 36), 1);  // "zip": the lossless 32-bit image
        EXPECT_EQ(CountTags(own, 2) + CountTags(own, 22) + CountTags(own, 32), 1);
        // The shape placed at depth 1, then stop() and the frame.
        ASSERT_EQ(CountTags(own, 26), 1);
        for (const Tag& t : own.tags)
            if (t.code == 26) {
                EXPECT_EQ(t.body.substr(1, 2), std::string("\x01\x00", 2));
            }
        EXPECT_EQ(Bodies(own, 12), std::string("\x07\x00", 2));
        Release(movie);
    }
}

// A bitmap on its own inside a movie on its own: the movie loads it from the main export's component
// folder, and it is written after the movie that queued it.
TEST(RealSwf8Export, ABitmapOnItsOwnInsideAMovieOnItsOwnIsWrittenAfterIt) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-nested-bitmap");
    CMovie* movie = NewMovie(folder + "/main.swf", 400, 300);
    movie->SetPropertyUnit("component_folder", NewStringUnit("assets"), 0, nullptr);
    CMovie* nested = NewMovie(folder + "/elsewhere/intro.swf", 200, 150);
    nested->SetName("Intro", 0);
    nested->SetPropertyUnit("export_mode", NewStringUnit("external"), 0, nullptr);
    nested->startShowFlag = true;
    AddBitmap(nested, "My Pic", 40, 30, 10, 10, "external");
    movie->AddUnit(nested, -1, kItemParent);
    Release(nested);
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    SwfHeader intro = Parse(SwfBody(Read(folder + "/intro.swf")));
    EXPECT_TRUE(Has(Bodies(intro, 39), std::string("assets/my_pic.swf\0", 18)));
    EXPECT_EQ(Parse(SwfBody(Read(folder + "/assets/my_pic.swf"))).width, 40 * 20);
    EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{folder + "/intro.swf", folder + "/assets/my_pic.swf",
                                                              folder + "/main.swf"}));
    Release(movie);
}

// With component_replace off an existing component file is kept as it is and not listed again; with
// it on the file is written anew.
TEST(RealSwf8Export, AnExistingComponentFileIsKeptOnlyWhenReplaceIsOff) {
    EnsureSetup();
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        ErrorSink sink;
        std::string folder = Folder(replace ? "real-component-replace" : "real-component-keep");
        fs::create_directories(folder + "/assets");
        const std::string file = folder + "/assets/my_pic.swf";
        PutFile(file, "kept");
        CMovie* movie = NewMovie(folder + "/main.swf", 320, 240);
        movie->SetPropertyUnit("component_folder", NewStringUnit("assets"), 0, nullptr);
        movie->SetPropertyUnit("component_replace", NewBooleanUnit(replace), 0, nullptr);
        AddBitmap(movie, "My Pic", 40, 30, 100, 80, "external");
        ASSERT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        EXPECT_TRUE(Has(Bodies(Parse(SwfBody(Read(folder + "/main.swf"))), 39), std::string("assets/my_pic.swf\0", 18)));
        if (replace) {
            EXPECT_EQ(Parse(SwfBody(Read(file))).width, 40 * 20);
            EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{file, folder + "/main.swf"}));
        } else {
            EXPECT_EQ(Read(file), "kept");
            EXPECT_EQ(ExportedFiles(movie), std::vector<std::string>{folder + "/main.swf"});
        }
        Release(movie);
    }
}

// Two pictures whose export file names give one component file: the second gets a numbered file of
// its own instead of overwriting the first's, and each sprite loads its own.
TEST(RealSwf8Export, TwoPicturesOfOneFileNameGetAComponentFileEach) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-component-twice");
    CMovie* movie = NewMovie(folder + "/main.swf", 320, 240);
    movie->SetPropertyUnit("component_folder", NewStringUnit("assets"), 0, nullptr);
    AddBitmap(movie, "My Pic", 40, 30, 10, 10, "external");
    auto* second = static_cast<CBitmap*>(AddBitmap(movie, "My Pic", 40, 30, 100, 80, "external"));
    uint8_t* pixel = second->GetBitmapData()->PixelAt(0, 0);
    pixel[0] = pixel[1] = pixel[2] = 0;
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    const std::string sprites = Bodies(Parse(SwfBody(Read(folder + "/main.swf"))), 39);
    EXPECT_TRUE(Has(sprites, std::string("assets/my_pic.swf\0", 18)));
    EXPECT_TRUE(Has(sprites, std::string("assets/my_pic_2.swf\0", 20)));
    const std::string first = Read(folder + "/assets/my_pic.swf"), numbered = Read(folder + "/assets/my_pic_2.swf");
    EXPECT_EQ(Parse(SwfBody(first)).width, 40 * 20);
    EXPECT_EQ(Parse(SwfBody(numbered)).width, 40 * 20);
    EXPECT_NE(SwfBody(first), SwfBody(numbered));
    EXPECT_EQ(ExportedFiles(movie).size(), 3u);
    Release(movie);
}

// The n-th file of one name is numbered before its extension, in both paths.
TEST(ComponentPaths, NumberedFilesKeepTheirExtension) {
    const struct {
        const char* full;
        const char* relative;
        const char* numbered;
    } cases[] = {
        {"/x/assets/pic.swf", "assets/pic.swf", "/x/assets/pic_2.swf assets/pic_2.swf"},
        {"/x.y/pic", "pic", "/x.y/pic_2 pic_2"},
    };
    for (const auto& c : cases) {
        std::string full = c.full, relative = c.relative;
        NumberComponentPaths(full, relative, 2);
        EXPECT_EQ(full + " " + relative, c.numbered);
    }
}

// The component file of an element: its export file name in the component folder, the file name
// lower-cased with its blanks made "_"; the folder is kept as it is spelt.
TEST(ComponentPaths, FileNameLowerCasedWithoutBlanksInTheComponentFolder) {
    EnsureSetup();
    std::string folder = Folder("Component Paths");
    CMovie* movie = NewMovie(folder + "/main.swf");
    movie->SetPropertyUnit("component_folder", NewStringUnit("Media Files/"), 0, nullptr);
    auto* bitmap = new CBitmap(1);
    AddReference(bitmap);
    bitmap->SetExportFileName("/elsewhere/Holiday Photo.PNG", 0);
    std::string full, relative;
    GetComponentPaths(bitmap, movie, full, relative, "swf");
    EXPECT_EQ(full, folder + "/Media Files/holiday_photo.swf");
    EXPECT_EQ(relative, "Media Files/holiday_photo.swf");
    EXPECT_TRUE(fs::is_directory(folder + "/Media Files"));
    ReleaseReference(bitmap);
    Release(movie);
}

}  // namespace
