// The assets of the ActionScript 3 source: the source shown in the program writes no files; the source
// written to disk writes the asset its Bitmap embeds beside it.
#include <gtest/gtest.h>

#include <string>

#include "elements/image.h"
#include "export/export_support.h"
#include "export/swf9_export.h"
#include "support/test_files.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace {

TEST(Swf9Assets, WrittenSourceWritesTheAssetsItEmbeds) {
    const std::string folder = export_test::Folder("as_assets");
    CMovie* movie = export_test::NewMovie(folder + "/Show.as");
    CImage* sun = export_test::AddBitmap(movie, "Sun", 30, 20, 10, 10, "internal");
    sun->SetLoadFileName((folder + "/Sun.png").c_str(), 0);
    sun->SetEnableSprite(true);
    std::string text;
    ASSERT_TRUE(GenerateActionScript(movie, text));
    EXPECT_NE(text.find("[Embed(source=\"sun.swf\")]"), std::string::npos) << text;
    EXPECT_TRUE(GetFile(folder + "/sun.swf").empty()) << "the shown source writes nothing";
    ASSERT_TRUE(WriteActionScriptFile(movie));
    const std::string asset = export_test::Read(folder + "/sun.swf");
    ASSERT_GT(asset.size(), 8u);
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint8_t>(asset[3])), 6) << "version 6";
    const export_test::SwfHeader h = export_test::Parse(export_test::SwfBody(asset));
    EXPECT_EQ(h.width, 600);
    EXPECT_EQ(h.height, 400);
    EXPECT_EQ(h.rate, 256) << "one frame a second";
    EXPECT_EQ(export_test::CountTags(h, 2), 1) << "one shape";
    EXPECT_EQ(export_test::CountTags(h, 1), 1) << "one frame";
    export_test::Release(movie);
}

}  // namespace
