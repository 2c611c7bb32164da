// Bitmaps and BitmapData as scripts see them: construction, the checked geometry properties, the text
// form and the pixels a construction leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "script/script_test_support.h"

using namespace script_test;

namespace {

TEST(BitmapScript, ConstructionAndGeometry) {
    EnsureTypeRegistry();
    ScriptRunner runner;
    // Each row holds a script, the text of its result and the error it raises. The rows share one
    // runner, so d, b and e live on in later rows and the order matters. A wrong argument count
    // still yields an empty BitmapData, but a Bitmap gives no text. For e, the three properties
    // set one by one end up as the size and depth of its bitmapData.
    RunSteps(runner, {
        {"var d = new BitmapData(640, 480)", "(width=640, height=480, depth=4)", ""},
        {"d.width + d.height", "1120", ""},
        {"d.transparent", "true", ""},
        {"new BitmapData(1)", "(width=0, height=0, depth=0)",
         "'BitmapData' class constructor was given 1 arguments when 2 were expected."},
        {"new Bitmap(1, 2, 3, 4)", "", "'Bitmap' class constructor was given 4 arguments when 3 were expected."},
        {"var b = new Bitmap(d)", "", ""},
        {"b.bitmapData == d", "true", ""},
        {"b.bitmap_width", "640", ""},
        {"b.bitmap_width = 20", "20", ""},
        {"b.bitmap_width", "20", ""},
        {"b.color_depth", "4", ""},
        {"var e = new Bitmap()", "", ""},
        {"e.bitmap_width = 30", "30", ""},
        {"e.bitmap_height = 2", "2", ""},
        {"e.color_depth = 3", "3", ""},
        {"e.bitmapData", "(width=30, height=2, depth=3)", ""},
        {"e.zoom_mode", "normal", ""},
    });
}

TEST(BitmapScript, ANewOpaqueBitmapDataHoldsItsColour) {
    EnsureTypeRegistry();
    CUnit* prototype = FindPrototypeByName("BitmapData");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetTypeId(), kBitmapDataTypeId);
    ScriptRunner runner;
    EXPECT_EQ(runner.Run("var red = new BitmapData(2, 2, false, 0xFF0000)"), "(width=2, height=2, depth=4)");
    // The variable is looked up by name in the same runner that ran the script, to reach the
    // object's raw pixels.
    CUnit* made = runner.script()->GetLocal(runner.script()->FindLocal("red"));
    ASSERT_NE(made, nullptr);
    // The static_cast below checks nothing at run time, so the type id has to be confirmed first.
    ASSERT_EQ(made->GetTypeId(), kBitmapDataTypeId);
    auto* data = static_cast<CBitmapData*>(made);
    // Bytes lie in memory as blue, green, red, alpha, so 0xFF0000 reads 00 00 FF; the alpha is FF
    // because the bitmap was made with transparency off.
    const uint8_t red[4] = {0x00, 0x00, 0xFF, 0xFF};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(std::memcmp(data->PixelAddress(x, y), red, 4), 0);
}

}  // namespace
