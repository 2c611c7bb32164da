// The project drawn as a stage into another canvas: its background picture, tiled and stretched as
// ImageMagick tiles and samples it, no picture for other modes, and the forced background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/image/bitmap_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "timeline/project.h"
#include "timeline_support.h"

namespace {

using bitmap_test::AsPpm;
using bitmap_test::ColorAt;
using bitmap_test::NewSizedBitmap;
using bitmap_test::SetNumber;
using bitmap_test::SetText;

// Checks how a project nested in another one paints its background when drawn into a separate
// canvas. The fixture builds the nested stage and its picture, and each test sets a mode and draws
// through one helper, then reads pixels from the canvas that helper left behind. Expected colours
// come from ImageMagick, from integer scaling arithmetic or from the picture itself. Because the
// canvas starts black and the stage's own colour is off by default, black means that nothing was
// painted there.
const std::vector<int> kBlack{0, 0, 0};

// A picture whose pixels all differ.
CBitmap* Pattern(int32_t w, int32_t h) {
    // The byte casts wrap, so in a picture wider than 256 pixels colours recur along a row.
    // Neighbours in a row still differ by 40 modulo 256 in the first component, which is enough to
    // expose a shift of one pixel.
    CBitmap* b = NewSizedBitmap(w, h, kPixelBgr);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            d->SetColor(static_cast<uint8_t>(x * 40 + 5), static_cast<uint8_t>(y * 50 + 3),
                        static_cast<uint8_t>((x + y) * 17 + 1), 255);
            d->FillSpan(x, y, 1);
        }
    return b;
}

// A 20 x 12 project at (5, 4) inside another project, with the picture as its background.
class Stage : public ::testing::Test {
protected:
    void SetUp() override {
        timeline_test::EnsureSetup();
        outer.reset(timeline_test::Create<CProject>("Project"));
        stage = timeline_test::Create<CProject>("Project");
        outer->AddUnit(stage, -1, kItemParent);
        SetNumber(stage, "bitmap_width", 20);
        SetNumber(stage, "bitmap_height", 12);
        // With the colour fill off, pixels the picture does not cover keep the canvas's black,
        // which the tests rely on.
        stage->SetBackgroundColorOn(false);
        stage->SetPosition(5, 4);
        picture.reset(Pattern(5, 4));
        stage->SetPropertyUnit("background_bitmap", picture.get(), 0, nullptr);
        stage->SetProperty("background_bitmap_on", NewBooleanUnit(true), 0, nullptr);
    }
    // The stage drawn into a black 30 x 20 canvas, written as PPM under the name.
    std::string Draw(const char* mode, const std::string& name, int32_t width = 30, int32_t height = 20) {
        SetText(stage, "background_bitmap_mode", mode);
        // Each call starts from a fresh canvas, so nothing from an earlier mode remains. The
        // canvas stays in the fixture after the call for pixel checks.
        target.reset(NewSizedBitmap(width, height, kPixelBgr));
        stage->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0);
        std::string path = TestTempDir() + "/" + name + ".ppm";
        PutFile(path, AsPpm(target.get()));
        return path;
    }
    timeline_test::Held<CProject> outer;
    // Plain pointer to the unit added to the outer project, so it is used only while that project
    // is held.
    CProject* stage = nullptr;
    timeline_test::Held<CBitmap> picture;
    timeline_test::Held<CBitmap> target;
};

}  // namespace

TEST_F(Stage, TiledAndStretchedPicturesEqualImageMagickInterop) {
    std::string dir = TestTempDir();
    PutFile(dir + "/stage_picture.ppm", AsPpm(picture.get()));
    struct Case {
        const char* mode;
        std::string imageMagick;  // what convert makes of the picture for a 20 x 12 stage
    };
    // The 5 x 4 picture fits 20 x 12 exactly: four tiles across and three down, or blocks of 4 x 3
    // when stretched. The sampling option picks pixels without blending, and the exclamation mark
    // lets the aspect ratio change.
    const Case cases[] = {
        {"tile", "convert -size 20x12 'tile:" + dir + "/stage_picture.ppm'"},
        {"stretch", "convert '" + dir + "/stage_picture.ppm' -sample '20x12!'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string ours = Draw(c.mode, std::string("stage_") + c.mode);
        std::string expected = dir + "/stage_" + c.mode + "_im.ppm";
        std::string cropped = dir + "/stage_" + c.mode + "_crop.ppm";
        ASSERT_EQ(RunCommand(c.imageMagick + " '" + expected + "'"), 0);
        // Cuts the stage's area out of the larger canvas; the repage option drops the crop offset
        // so that both images share one origin.
        ASSERT_EQ(RunCommand("convert '" + ours + "' -crop 20x12+5+4 +repage '" + cropped + "'"), 0);
        std::string differing;
        // The count of differing pixels goes to standard error, hence the redirection. The verdict
        // rests on that text, not on the exit status.
        RunCommand("compare -metric AE '" + cropped + "' '" + expected + "' null: 2>&1", &differing);
        EXPECT_EQ(differing, "0");
        // Nothing is drawn outside the stage.
        for (auto [x, y] : {std::pair{4, 4}, {5, 3}, {25, 15}, {24, 16}})
            EXPECT_EQ(ColorAt(target.get(), x, y), kBlack) << x << "," << y;
    }
}

TEST_F(Stage, StretchingTakesThePicturePixelAtEachScaledCorner) {
    // Sizes whose ratios are not whole: a long stage must not drift onto the next picture pixel.
    struct Case {
        int32_t pictureWidth, pictureHeight, stageWidth, stageHeight;
    };
    for (const Case& c : {Case{3, 2, 7, 5}, Case{7, 3, 1000, 9}, Case{700, 2, 999, 3}}) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + " over " + std::to_string(c.stageWidth));
        picture.reset(Pattern(c.pictureWidth, c.pictureHeight));
        stage->SetPropertyUnit("background_bitmap", picture.get(), 0, nullptr);
        SetNumber(stage, "bitmap_width", c.stageWidth);
        SetNumber(stage, "bitmap_height", c.stageHeight);
        // At the origin, with a canvas of the stage's size, canvas and stage coordinates are the
        // same.
        stage->SetPosition(0, 0);
        Draw("stretch", "stage_scaled", c.stageWidth, c.stageHeight);
        // The expected source index is the product divided by the stage size, rounded down. For 3
        // pixels over 7, columns 0 to 6 read 0, 0, 0, 1, 1, 2, 2. Multiplying first keeps the
        // fraction from being lost, so no error builds up over 1000 columns.
        for (int32_t y = 0; y < c.stageHeight; ++y)
            for (int32_t x = 0; x < c.stageWidth; ++x)
                ASSERT_EQ(ColorAt(target.get(), x, y),
                          ColorAt(picture.get(), static_cast<int32_t>(int64_t{x} * c.pictureWidth / c.stageWidth),
                                  static_cast<int32_t>(int64_t{y} * c.pictureHeight / c.stageHeight)))
                    << x << "," << y;
    }
}

TEST_F(Stage, CentredAndUnknownModesDrawNoPicture) {
    for (const char* mode : {"center", "bogus"}) {
        SCOPED_TRACE(mode);
        Draw(mode, "stage_none");
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(ColorAt(target.get(), x, y), kBlack) << x << "," << y;
    }
    // A single picture sits unscaled at the stage's corner.
    Draw("single", "stage_single");
    EXPECT_EQ(ColorAt(target.get(), 5, 4), ColorAt(picture.get(), 0, 0));
    // The picture's last pixel, (4, 3), lands at 5 + 4 and 4 + 3; the next column is already bare,
    // so the picture is not repeated.
    EXPECT_EQ(ColorAt(target.get(), 9, 7), ColorAt(picture.get(), 4, 3));
    EXPECT_EQ(ColorAt(target.get(), 10, 7), kBlack);
}

TEST_F(Stage, AForcedBackgroundIsFilledInsideASunkenFrame) {
    stage->SetProperty("background_force", NewBooleanUnit(true), 0, nullptr);
    stage->SetBackgroundColorOn(true);
    // The centred mode draws no picture, so the fill shows at the stage's corners.
    Draw("center", "stage_forced");
    const std::vector<int> fill{stage->GetBackgroundRed(), stage->GetBackgroundGreen(), stage->GetBackgroundBlue()};
    // A black fill could not be told from an untouched canvas.
    EXPECT_NE(fill, kBlack);
    EXPECT_EQ(ColorAt(target.get(), 5, 4), fill);
    EXPECT_EQ(ColorAt(target.get(), 24, 15), fill);
    // The frame lies outside the stage's area and is two pixels thick: the inner ring is one pixel
    // beyond the corners (5, 4) and (24, 15), the outer ring two.
    EXPECT_EQ(ColorAt(target.get(), 3, 2), (std::vector<int>{128, 128, 128}));  // outer top-left edge
    EXPECT_EQ(ColorAt(target.get(), 4, 3), kBlack);                             // inner top-left edge
    EXPECT_EQ(ColorAt(target.get(), 26, 17), (std::vector<int>{252, 252, 252}));  // outer bottom-right
    EXPECT_EQ(ColorAt(target.get(), 25, 16), (std::vector<int>{208, 208, 208}));  // inner bottom-right
    // Three columns left of the stage is past the frame, so the canvas is untouched.
    EXPECT_EQ(ColorAt(target.get(), 2, 2), kBlack);
}
