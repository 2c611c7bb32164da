// Placement of document windows (shell/document_placement.h).
#include "shell/document_placement.h"

#include "raster/image/bitmap_test_support.h"

using bitmap_test::Held;
using bitmap_test::NewSizedBitmap;
using bitmap_test::SetNumber;
using bitmap_test::SetText;

TEST(DocumentPlacement, AZoomedBitmapOpensItsZoomedSizePlusFrameCutToTheArea) {
    // SDL reads this variable when its video starts, so it is set first; the 1 replaces a value
    // already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Held picture(NewSizedBitmap(400, 300, kPixelBgra));
    SetText(picture.get(), "zoom_mode", "in");
    SetNumber(picture.get(), "zoom_factor", 2);
    picture->ApplySettings();
    const int32_t frame = 4, caption = 18;
    CWindowBox box = BitmapWindowPlacement(CRect{0, 0, 1000, 900}, picture.get(), 0);
    // The 400 x 300 picture at zoom 2 is 800 x 600; a frame on both sides makes the width 808, and
    // the caption brings the height to 626.
    EXPECT_EQ(box.width, 800 + 2 * frame);
    EXPECT_EQ(box.height, 600 + 2 * frame + caption);
    box = BitmapWindowPlacement(CRect{0, 0, 700, 500}, picture.get(), 0);
    // 808 x 626 exceeds this area both ways, so each side is cut to the area's own.
    EXPECT_EQ(box.width, 700);
    EXPECT_EQ(box.height, 500);
    // The third window cascades by two frames across and two frames and captions down.
    box = BitmapWindowPlacement(CRect{0, 0, 1000, 900}, picture.get(), 2);
    // Index 2 gives x = 8 and y = 44.
    EXPECT_EQ(box.x, 2 * frame);
    EXPECT_EQ(box.y, 2 * (frame + caption));
}
