// The ActionScript 3 source of plain Bitmap elements: the embedded, original-file and download forms
// of the picture, the centre lines, the scroll-tile copies and the component paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/class_scripts.h"
#include "core/export_mode.h"
#include "export/class_script_bitmap.h"
#include "timeline/component_paths.h"
#include "export_support.h"
#include "raster/image/bitmap_test_support.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "support/error_sink.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace fs = std::filesystem;

namespace {

// Holds a reference across the call, so that a value made in the argument list lives until
// SetProperty returns. The test's share is then released and the object is left with whatever it
// kept.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

// Tests add bitmaps, set properties on them or the movie, call Assemble, and then look at Codes or
// Imports. Those two read movie->eventScripts, so Assemble has to come first, and again after a
// change that should show.
class BitmapClassScript : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(TestTempDir()) / "bitmap_class_script";
        // All tests here use the same folder name, so files left by an earlier one are removed
        // first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        movie = export_test::NewMovie((folder / "show.swf").string());
    }
    void TearDown() override { export_test::Release(movie); }

    // A plain 30 x 20 Bitmap loaded from the file, a sprite shown from the start.
    CBitmap* AddBitmap(const char* file) {
        CBitmap* b = bitmap_test::NewSizedBitmap(30, 20, kPixelBgr);
        // Only the name matters: no test creates the picture file, and the size comes from the
        // bitmap itself.
        b->SetLoadFileName(file, 0);
        SetHeld(b, "enable_sprite", NewBooleanUnit(true));
        b->startShowFlag = true;
        movie->AddUnit(b, -1, kItemParent);
        return b;
    }

    void Assemble(int32_t mode) {
        // Drops the scripts of an earlier call, so that a test can assemble several times and see
        // only the last result. The flags passed below are 0, the walk that writes no component
        // files.
        delete movie->eventScripts;
        movie->eventScripts = nullptr;
        movie->SetOwners(nullptr, nullptr, nullptr, nullptr);
        AssembleClassScripts(movie, mode, 0, nullptr);
    }

    // The codes registered on the object with a bit of the event flags, each followed by "|".
    std::string Codes(CObject* o, int32_t events) {
        // Entries come out in registration order, and the "|" lets a test see where one ends. An
        // object without entries gives an empty string.
        std::string out;
        const std::vector<CEventScriptEntry>* entries = movie->eventScripts->Entries(o);
        if (entries != nullptr)
            for (const CEventScriptEntry& e : *entries)
                if (e.events & events) out += e.code + "|";
        return out;
    }
    // Find gives an index, negative when the path is not in the list.
    bool Imports(const char* path) { return movie->eventScripts->Lists().imports.Find(path) >= 0; }

    fs::path folder;
    CMovie* movie = nullptr;
};

}  // namespace

TEST_F(BitmapClassScript, PictureCodeByForm) {
    struct Case {
        const char* form;
        double centerX, centerY;
        const char* members;
        const char* constructor;
    };
    // In the original form the backslashes of the path become slashes, and a centre is written
    // negated and only when it is not zero: 12 gives image.y = -12 and no x line. The compress
    // form names sun.swf and writes no centre, even at 5, 5. The download form has no member code
    // and loads at run time.
    const Case cases[] = {
        {"original", 0, 12, "[Embed(source=\"C:/art/sun.png\")]\npublic var Sun:Class;\n|",
         "var image:* = new Sun;\r\nimage.y = -12;\r\naddChild (image);\n|"},
        {"original", 5.5, 0, "[Embed(source=\"C:/art/sun.png\")]\npublic var Sun:Class;\n|",
         "var image:* = new Sun;\r\nimage.x = -5.5;\r\naddChild (image);\n|"},
        {"compress", 5, 5, "[Embed(source=\"sun.swf\")]\npublic var Sun:Class;\n|", "addChild (new Sun);\n|"},
        {"download", 0, 0, "",
         "var image:Loader = new Loader;\nimage.load (new URLRequest(\"sun.swf\"));\naddChild (image);\n|"},
    };
    CBitmap* sun = AddBitmap("C:\\art\\sun.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        SetHeld(movie, "component_export", NewStringUnit(c.form));
        // One bitmap serves all the cases, so both centres are set each time, zeros included.
        // Otherwise the 12 of the first case would still be there in the second.
        SetHeld(sun, "centerX", NewNumberUnit(c.centerX));
        SetHeld(sun, "centerY", NewNumberUnit(c.centerY));
        ErrorSink sink;
        testing::internal::CaptureStderr();
        Assemble(kExportFlash9Source);
        const std::string output = testing::internal::GetCapturedStderr();
        // The sprite's own members (its clone code) follow the picture's.
        const std::string members = Codes(sun, kEventMemberVariables);
        EXPECT_EQ(members.substr(0, std::string(c.members).size()), c.members) << members;
        // The search starts at 1 to pass over the embed expected at the very beginning, so a
        // second one is found.
        EXPECT_EQ(members.find("[Embed", 1), std::string::npos) << members;
        std::string constructor = Codes(sun, kEventConstructorFirst);
        ASSERT_EQ(constructor.rfind("name = ", 0), 0u) << constructor;
        // Everything after the first entry, the name assignment, is compared as a whole, so an
        // extra line in the constructor fails too.
        EXPECT_EQ(constructor.substr(constructor.find('|') + 1), c.constructor);
        const bool download = std::string(c.form) == "download";
        EXPECT_EQ(Imports("flash.display.Loader"), download);
        EXPECT_EQ(Imports("flash.net.URLRequest"), download);
        // The notice belongs to the download form alone. It is expected here although this bitmap
        // was given no scroll tiles.
        EXPECT_EQ(output.find("Downloaded bitmap cannot have scrolling tiles") != std::string::npos, download) << output;
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
}

// Only a plain Bitmap in the AS3 source writes its picture: the other modes (the SWF 9 export defines
// its pictures itself) and the image-file classes do not.
TEST_F(BitmapClassScript, OnlyPlainBitmapsInTheSourceModeWritePictureCode) {
    CBitmap* sun = AddBitmap("sun.png");
    // The same movie is assembled again for each mode, with nothing changed but the mode.
    for (int32_t mode : {kExportFlash8, kExportFlash9Abc, kExportCSharp, kExportEditor}) {
        Assemble(mode);
        EXPECT_EQ(Codes(sun, kEventMemberVariables).find("[Embed"), std::string::npos) << mode;
        EXPECT_EQ(Codes(sun, kEventConstructorFirst).find("addChild"), std::string::npos) << mode;
    }
    CUnit* gif = CreateObjectByName("Gif", nullptr);
    ASSERT_NE(gif, nullptr);
    // CreateObjectByName returns a plain unit, so its kind is checked before the static cast.
    ASSERT_TRUE(gif->IsObject());
    auto* element = static_cast<CObject*>(gif);
    movie->AddUnit(element, -1, kItemParent);
    Assemble(kExportFlash9Source);
    EXPECT_EQ(Codes(element, kEventMemberVariables).find("[Embed"), std::string::npos);
    EXPECT_EQ(Codes(element, kEventConstructorFirst).find("addChild"), std::string::npos);
    // The plain bitmap in the same run does write its picture, so the missing code of the Gif
    // comes from its class. With component_export not set, the line is the one of the compress
    // form.
    EXPECT_NE(Codes(sun, kEventConstructorFirst).find("addChild (new Sun);"), std::string::npos);
}

TEST_F(BitmapClassScript, ScrollTileCopiesFollowThePicture) {
    CBitmap* sun = AddBitmap("sun.png");
    SetHeld(sun, "tile_enable_x", NewBooleanUnit(true));
    ASSERT_NE(sun->AddFeature("FeatureScrollTiles"), nullptr);
    // Makes sure that the property and the feature together count as scroll tiles, since the code
    // checked below depends on it.
    ASSERT_TRUE(sun->HasScrollTiles());
    Assemble(kExportFlash9Source);
    const std::string constructor = Codes(sun, kEventConstructorFirst);
    // One copy on each side, a picture's width of 30 away, and y stays 0 because only x tiles. The
    // "|" before "var _c" shows that the copies are an entry of their own, directly after the
    // picture's.
    EXPECT_NE(constructor.find("addChild (new Sun);\n|var _c:*;\n"
                               "_c = new Sun; addChild (_c); _c.x = -30; _c.y = 0;\n"
                               "_c = new Sun; addChild (_c); _c.x = 30; _c.y = 0;\n|"),
              std::string::npos)
        << constructor;

    SetHeld(movie, "component_export", NewStringUnit("original"));
    // The copies move with the centre line of the original form: -30 - 10 gives -40 and 30 - 10
    // gives 20.
    SetHeld(sun, "centerX", NewNumberUnit(10));
    Assemble(kExportFlash9Source);
    EXPECT_NE(Codes(sun, kEventConstructorFirst).find("_c.x = -40; _c.y = 0;\n_c = new Sun; addChild (_c); _c.x = 20;"),
              std::string::npos)
        << Codes(sun, kEventConstructorFirst);

    SetHeld(movie, "component_export", NewStringUnit("download"));
    Assemble(kExportFlash9Source);
    // The feature and the tile property are still set, so it is the form that keeps the copies
    // out.
    EXPECT_EQ(Codes(sun, kEventConstructorFirst).find("_c"), std::string::npos) << "a download has no tiles";
}

TEST_F(BitmapClassScript, ComponentPathsInTheComponentFolder) {
    CBitmap* b = AddBitmap("/pictures/Blue Sky.PNG");
    std::string full, relative;
    GetComponentPaths(b, movie, full, relative, "swf", true);
    // The file name is put in lower case, its space becomes an underscore and the extension is
    // replaced. With no component folder set, the file lies beside the export file.
    EXPECT_EQ(relative, "blue_sky.swf");
    EXPECT_EQ(fs::path(full), folder / "blue_sky.swf");

    SetHeld(movie, "component_folder", NewStringUnit("parts"));
    // A walk that writes no files leaves the disk alone.
    GetComponentPaths(b, movie, full, relative, "swf", false);
    EXPECT_EQ(relative, "parts/blue_sky.swf");
    EXPECT_FALSE(fs::exists(folder / "parts"));
    GetComponentPaths(b, movie, full, relative, "swf", true);
    EXPECT_EQ(relative, "parts/blue_sky.swf");
    EXPECT_EQ(fs::path(full), folder / "parts" / "blue_sky.swf");
    EXPECT_TRUE(fs::is_directory(folder / "parts"));

    // A folder that cannot be made gives the export file's own folder.
    std::ofstream(folder / "taken") << "a file";
    // A plain file already has this name, so no folder can be made there, and the relative path
    // loses its folder part as well.
    SetHeld(movie, "component_folder", NewStringUnit("taken"));
    GetComponentPaths(b, movie, full, relative, "swf", true);
    EXPECT_EQ(relative, "blue_sky.swf");
    EXPECT_EQ(fs::path(full), folder / "blue_sky.swf");
}

// Two pictures whose export file names give one component file get numbered files, in the embedded
// and the download form alike; a second element showing the same file shares the first's.
TEST_F(BitmapClassScript, PicturesOfOneNameGetNumberedComponentFiles) {
    // Numbers follow the order of adding: the first sun.png gets the plain name and the one from
    // another folder gets _2. The third has the same full path as the first and so shares its
    // file.
    CBitmap* first = AddBitmap("/art/a/sun.png");
    CBitmap* second = AddBitmap("/art/b/sun.png");
    CBitmap* again = AddBitmap("/art/a/sun.png");
    for (const char* form : {"compress", "download"}) {
        SCOPED_TRACE(form);
        SetHeld(movie, "component_export", NewStringUnit(form));
        testing::internal::CaptureStderr();
        // The second form runs on the same movie and must give the same names, so the numbering
        // has to start afresh with each assembly.
        Assemble(kExportFlash9Source);
        // Ends the capture and drops the text, as the messages are not judged in this test.
        testing::internal::GetCapturedStderr();
        const bool download = std::string(form) == "download";
        // The file name stands in the member code when embedded, and in the constructor when
        // downloaded.
        const int32_t events = download ? kEventConstructorFirst : kEventMemberVariables;
        const char* opening = download ? "URLRequest(\"" : "[Embed(source=\"";
        for (const auto& [element, file] : {std::pair{first, "sun.swf"}, std::pair{second, "sun_2.swf"},
                                            std::pair{again, "sun.swf"}}) {
            const std::string code = Codes(element, events);
            // The quotes on both sides are part of the search, so the whole file name has to
            // match.
            EXPECT_NE(code.find(std::string(opening) + file + "\""), std::string::npos) << file << "\n" << code;
        }
    }
}
