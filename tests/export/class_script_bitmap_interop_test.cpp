// The ActionScript 3 source a plain Bitmap writes for its original file, compiled by Apache Royale's
// mxmlc inside a class against stub classes of the flash.* API: the embedded picture arrives in the
// SWF file as a bitmap, with the centre line and the scroll-tile copies in the constructor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "export_support.h"
#include "raster/image/bitmap_test_support.h"
#include "script/event_scripts.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace fs = std::filesystem;

namespace {

void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

std::string RoyaleMxmlc() {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    return InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) + "/node_modules/" + bin +
           "/mxmlc";
}

}  // namespace

TEST(BitmapClassScriptInterop, AnOriginalFileEmbedsAndCompilesWithMxmlc) {
    const fs::path dir = fs::path(TestTempDir()) / "bitmap_class_script_interop";
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    const fs::path png = dir / "sun.png";
    std::string output;
    ASSERT_EQ(RunCommand("convert -size 30x20 xc:orange " + ShellQuote(png.string()) + " 2>&1", &output), 0) << output;

    CMovie* movie = export_test::NewMovie((dir / "show.swf").string());
    CBitmap* sun = bitmap_test::NewSizedBitmap(30, 20, kPixelBgr);
    sun->SetLoadFileName(png.string().c_str(), 0);
    SetHeld(sun, "enable_sprite", NewBooleanUnit(true));
    SetHeld(sun, "tile_enable_x", NewBooleanUnit(true));
    SetHeld(sun, "centerY", NewNumberUnit(12));
    sun->AddFeature("FeatureScrollTiles");
    sun->startShowFlag = true;
    movie->AddUnit(sun, -1, kItemParent);
    SetHeld(movie, "component_export", NewStringUnit("original"));
    movie->SetOwners(nullptr, nullptr, nullptr, nullptr);
    ErrorSink sink;
    AssembleClassScripts(movie, kExportFlash9Source, 0, nullptr);
    CCodeString members;
    members.exportMode = kExportFlash9Source;
    CCodeString constructor;
    constructor.exportMode = kExportFlash9Source;
    // The picture's own lines: the element's property, clone and physics code needs the full class.
    for (const CEventScriptEntry& e : *movie->eventScripts->Entries(sun)) {
        const std::string code(e.code);
        if ((e.events & kEventMemberVariables) && code.rfind("[Embed", 0) == 0) members += code.c_str();
        if ((e.events & kEventConstructorFirst) && code.find("new ") != std::string::npos) constructor += code.c_str();
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    export_test::Release(movie);

    std::string main = "package {\nimport flash.display.Sprite;\npublic class Main extends Sprite {\n";
    main.append(members.data != nullptr ? members.data : "", members.length);
    main += "public function Main () {\n";
    main.append(constructor.data != nullptr ? constructor.data : "", constructor.length);
    main += "}\n}\n}\n";
    ASSERT_NE(main.find("image.y = -12;"), std::string::npos) << main;
    ASSERT_NE(main.find("_c = new Sun; addChild (_c);"), std::string::npos) << main;
    std::ofstream(dir / "src" / "Main.as", std::ios::binary) << main;
    const fs::path stubs = fs::path(VORP_FIXTURES_DIR) / "class_script_bitmap" / "stubs";
    const fs::path swf = dir / "Main.swf";
    const int status = RunCommand("sh " + ShellQuote(RoyaleMxmlc()) + " -targets=SWF -strict=false -compress=false -source-path=" +
                                      ShellQuote(stubs.string()) + " -output=" + ShellQuote(swf.string()) + " " +
                                      ShellQuote((dir / "src" / "Main.as").string()) + " 2>&1",
                                  &output);
    ASSERT_EQ(status, 0) << output << "\n---\n" << main;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output << "\n---\n" << main;
    // The picture is in the file: bitmap tags (DefineBits, DefineBitsJPEG2 or 3, DefineBitsLossless or
    // 2) in whatever form the compiler chose (Royale writes the embedded picture twice).
    const export_test::SwfHeader h = export_test::Parse(export_test::SwfBody(export_test::Read(swf.string())));
    std::string codes;
    for (const export_test::Tag& tag : h.tags) codes += std::to_string(tag.code) + " ";
    int32_t bitmaps = 0;
    for (int32_t code : {6, 20, 21, 35, 36}) bitmaps += export_test::CountTags(h, code);
    EXPECT_GE(bitmaps, 1) << codes;
}

// The embedded form's asset: a walk that may write files writes the bitmap as a SWF movie of its own in
// the component folder (version 6, the canvas's size, one frame a second, the shape placed, then stop),
// read back by swf-parser; a walk that may not writes nothing, and an existing file stays unless the
// project replaces its components.
TEST(BitmapClassScriptInterop, TheEmbeddedAssetIsASwfMovieOfItsOwn) {
    const fs::path dir = fs::path(TestTempDir()) / "bitmap_asset_interop";
    fs::remove_all(dir);
    fs::create_directories(dir);
    CMovie* movie = export_test::NewMovie((dir / "show.swf").string());
    CBitmap* sun = bitmap_test::NewSizedBitmap(30, 20, kPixelBgr);
    sun->SetLoadFileName((dir / "Sun.png").string().c_str(), 0);
    SetHeld(sun, "enable_sprite", NewBooleanUnit(true));
    sun->startShowFlag = true;
    movie->AddUnit(sun, -1, kItemParent);
    SetHeld(movie, "component_export", NewStringUnit("compress"));
    movie->SetOwners(nullptr, nullptr, nullptr, nullptr);
    const fs::path asset = dir / "sun.swf";
    ErrorSink sink;
    auto assemble = [&](int32_t flags) {
        delete movie->eventScripts;
        movie->eventScripts = nullptr;
        AssembleClassScripts(movie, kExportFlash9Source, flags, nullptr);
    };
    assemble(0);
    EXPECT_FALSE(fs::exists(asset)) << "a walk that writes no files";
    assemble(1);
    ASSERT_TRUE(fs::exists(asset));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string judged;
    EXPECT_EQ(RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                             ShellQuote(SwfJudgesFolder()) + " " + ShellQuote(asset.string()) + " 2>&1",
                         &judged),
              0)
        << judged;
    EXPECT_EQ(judged.find("ERROR"), std::string::npos) << judged;
    for (const char* part : {"\"swfVersion\":6", "\"xMax\":600", "\"yMax\":400", "\"frameRate\":{\"epsilons\":256}",
                             "\"frameCount\":1", "TAG DefineShape", "TAG PlaceObject", "ACTION Stop", "TAG ShowFrame"})
        EXPECT_NE(judged.find(part), std::string::npos) << part << "\n" << judged;
    EXPECT_NE(judged.find("TAG DefineBitmap"), std::string::npos) << judged;

    // Kept when the project does not replace its components; written again when it does.
    std::ofstream(asset, std::ios::binary | std::ios::trunc) << "kept";
    SetHeld(movie, "component_replace", NewBooleanUnit(false));
    assemble(1);
    EXPECT_EQ(fs::file_size(asset), 4u);
    SetHeld(movie, "component_replace", NewBooleanUnit(true));
    assemble(1);
    EXPECT_GT(fs::file_size(asset), 4u);
    export_test::Release(movie);
}
