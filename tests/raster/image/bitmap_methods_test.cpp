// The script methods of Bitmap elements: zoom steps, captures, colour conversion, size requests,
// pixel and palette access with their refusals, and the capture dialog.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bitmap_test_support.h"
#include "raster/image/bitmap_methods.h"
#include "raster/image/bitmap_window.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "values/rectangle_value.h"
#include "script/script_test_support.h"

using namespace script_test;
using namespace bitmap_test;

namespace {

// A canvas whose pixels differ: red and green from the position, blue from both.
CBitmap* Pattern(int32_t w, int32_t h, PixelFormat format) {
    CBitmap* b = NewSizedBitmap(w, h, format);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Red and green wrap after 32 steps, since 32 * 8 = 256 is cut to 0. Blue then tells
            // the columns apart: (0, 0) has blue 0 and (32, 0) has blue 32. The 40 by 20 canvas
            // used for the colour conversion therefore has 800 different colours.
            d->SetColor(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(x ^ y), 255);
            // FillSpan paints with the colour last given to SetColor, so the two calls must stay
            // in this order for each pixel.
            d->FillSpan(x, y, 1);
        }
    return b;
}

CBitmap* Local(ScriptRunner& runner, const char* name) {
    // The result is a plain pointer to the unit in the script's local variable, so it is used only
    // while the runner is alive.
    return AsBitmap(runner.script()->GetLocal(runner.script()->FindLocal(name)));
}

std::set<std::vector<int>> Colours(CBitmap* b) {
    // The set keeps one copy of each colour, so its size is the number of colours in use.
    // Comparing colours rather than stored bytes lets canvases of different formats be compared.
    std::set<std::vector<int>> out;
    for (int32_t y = 0; y < b->CanvasHeight(); ++y)
        for (int32_t x = 0; x < b->CanvasWidth(); ++x) out.insert(ColorAt(b, x, y));
    return out;
}

TEST(BitmapMethods, ZoomStepsThroughNormal) {
    Held b(NewSizedBitmap(4, 4, kPixelBgr));
    ScriptRunner runner(1, b.get());
    struct Step {
        const char* call;
        const char* mode;
        const char* factor;
    };
    // Each step starts from the state left by the one before, so the order matters. The factor
    // doubles or halves, and the way between in and out passes through normal: in 2, normal 1, out
    // 2. From the window mode zoomIn starts again at in 2.
    const Step steps[] = {
        {"this.zoomIn()", "in", "2"},     {"this.zoomIn()", "in", "4"},        {"this.zoomOut()", "in", "2"},
        {"this.zoomOut()", "normal", "1"}, {"this.zoomOut()", "out", "2"},      {"this.zoomOut()", "out", "4"},
        {"this.zoomIn()", "out", "2"},    {"this.zoomIn()", "normal", "1"},    {"this.zoomWindow()", "window", "1"},
        {"this.zoomIn()", "in", "2"},     {"this.zoomNormal()", "normal", "1"},
    };
    for (const Step& s : steps) {
        runner.Run(s.call);
        // The error text is checked before the next Run, so that it belongs to the step itself and
        // not to the property reads.
        EXPECT_EQ(runner.errors, "") << s.call;
        EXPECT_EQ(runner.Run("this.zoom_mode"), s.mode) << s.call;
        EXPECT_EQ(runner.Run("this.zoom_factor"), s.factor) << s.call;
    }
}

TEST(BitmapMethods, CaptureRectangleTakesThePartInsideTheCanvas) {
    Held b(Pattern(100, 100, kPixelBgr));
    ScriptRunner runner(1, b.get());
    // Each step holds the script, the expected result and the expected error. The first rectangle
    // spans -10 to 20 on both axes, and the part inside the canvas is 20 by 20 from (0, 0).
    RunSteps(runner, {
        {"var corner = this.captureRectangle(new Rectangle(-10, -10, 30, 30))", "", ""},
        {"var none = this.captureRectangle(new Rectangle(200, 0, 10, 10))", "", ""},
        {"this.captureRectangle(5)", "null", "Argument 0 of type Number cannot be converted into a Rectangle"},
    });
    // x0 and y0 give the place in the source where the copy's pixel (0, 0) was taken.
    struct Expect {
        const char* name;
        int32_t w, h, x0, y0;
    };
    // Fractions: left and top rounded down, right and bottom up.
    CMethodCall call(nullptr);
    // The floats are edges, not a size: 10.5 goes down to 10 and 20.2 up to 21, which makes 11
    // pixels. The method is dispatched directly here so that the argument can be built from
    // floats.
    call.AddArgument(NewRectangleUnitFromFloatRect(10.5f, 10.5f, 20.2f, 20.2f));
    Held part(AsBitmap(DispatchMethod(b.get(), "captureRectangle", call)));
    for (Expect e : {Expect{"corner", 20, 20, 0, 0}, Expect{"part", 11, 11, 10, 10}}) {
        // The comparison goes through std::string to compare the characters; two char pointers
        // would compare addresses.
        CBitmap* copy = e.name == std::string("part") ? part.get() : Local(runner, e.name);
        ASSERT_NE(copy, nullptr) << e.name;
        ASSERT_EQ(copy->CanvasWidth(), e.w) << e.name;
        ASSERT_EQ(copy->CanvasHeight(), e.h) << e.name;
        EXPECT_EQ(copy->GetBitmapData()->format, kPixelBgr);
        for (int32_t y = 0; y < e.h; ++y)
            for (int32_t x = 0; x < e.w; ++x)
                ASSERT_EQ(ColorAt(copy, x, y), ColorAt(b.get(), e.x0 + x, e.y0 + y)) << e.name << " " << x << "," << y;
    }
    // A rectangle wholly outside the canvas still gives a Bitmap, but one without pixels, so
    // callers must test HasPixels and not only for null.
    EXPECT_FALSE(Local(runner, "none")->HasPixels());
}

TEST(BitmapMethods, ConvertColorsKeepsTwoToTwoHundredFiftySixColours) {
    Held many(Pattern(40, 20, kPixelBgr));  // 800 colours
    ScriptRunner runner(1, many.get());
    // The arguments are bytes per pixel and number of colours. 500 colours are cut to the 256 a
    // palette can hold, and a depth of 9 is brought down to 4.
    RunSteps(runner, {
        {"var indexed = this.convertColors(1, 500)", "", ""},
        {"var deep = this.convertColors(9, 0)", "", ""},
    });
    CBitmap* indexed = Local(runner, "indexed");
    ASSERT_EQ(indexed->GetBitmapData()->format, kPixelIndexed);
    size_t used = Colours(indexed).size();
    EXPECT_LE(used, 256u);
    // The lower bound catches a conversion that stays within 256 only by throwing most of the
    // colours away.
    EXPECT_GT(used, 100u);
    CBitmap* deep = Local(runner, "deep");
    ASSERT_EQ(deep->GetBitmapData()->format, kPixelBgra);
    EXPECT_EQ(Colours(deep), Colours(many.get()));
    // One colour asked for still gives two.
    Held halves(NewSizedBitmap(8, 2, kPixelBgr));
    CBitmapData* d = halves->GetBitmapData();
    d->SetColor(250, 10, 10, 255);
    // The right edge is exclusive: this fills columns 0 to 3 and the next rectangle columns 4 to
    // 7, so the two halves cover the canvas without overlap.
    d->FillRect(CRect{0, 0, 4, 2});
    d->SetColor(10, 10, 250, 255);
    d->FillRect(CRect{4, 0, 8, 2});
    ScriptRunner second(1, halves.get());
    RunSteps(second, {{"var two = this.convertColors(1, 1)", "", ""}});
    EXPECT_EQ(Colours(Local(second, "two")).size(), 2u);
}

TEST(BitmapMethods, SizeRequestsWaitForResize) {
    Held b(Pattern(10, 10, kPixelBgra));
    ScriptRunner runner(1, b.get());
    // The steps build on each other. setBitmap only records the size, and resize makes the canvas.
    // The refused 70000 leaves nothing behind for the following resize, which keeps 50 x 40 at
    // depth 3.
    RunSteps(runner, {
        {"this.setBitmap(50, 40, 3)", "null", ""},
        {"this.bitmapData", "(width=10, height=10, depth=4)", ""},  // the pixels keep their geometry
        {"this.bitmap_width", "50", ""},
        {"this.resize()", "null", ""},
        {"this.bitmapData", "(width=50, height=40, depth=3)", ""},
        {"this.setBitmap(70000, 10, 4)", "null", "Bitmap size not supported: 70000 x 10, 4 bytes per pixel"},
        {"this.resize()", "null", ""},
        {"this.bitmapData", "(width=50, height=40, depth=3)", ""},
        {"this.minSize()", "null", ""},  // no content: the canvas keeps its size
        {"this.bitmap_width", "50", ""},
        {"this.getSelectRectangle()", "(x=0, y=0, w=50, h=40)", ""},
    });
    EXPECT_EQ(b->GetBitmapData()->format, kPixelBgr);
}

TEST(BitmapMethods, PixelAndPaletteColoursWithTheirRefusals) {
    Held rgb(NewSizedBitmap(4, 3, kPixelBgr));
    ScriptRunner runner(1, rgb.get());
    // Refused calls give null and a message, and write nothing. The canvas is 4 by 3, so x = 4 is
    // the first column outside. A plain number such as 0xFF is not taken as a colour.
    RunSteps(runner, {
        {"this.setPixelColor(1, 2, new Color(10, 20, 30))", "null", ""},
        {"this.getPixelColor(1, 2)", "(red=10, green=20, blue=30)", ""},
        {"this.getPixelColor(1, 2).alpha", "100", ""},  // in percent
        {"this.setPixelColor(1, 2, 0xFF)", "null", "setPixelColor (color) requires a Color unit"},
        {"this.setPixelColor(4, 0, new Color(1, 2, 3))", "null", "setPixelColor (x, y) lies outside the bitmap"},
        {"this.getPixelColor(-1, 0)", "null", "getPixelColor (x, y) lies outside the bitmap"},
        {"this.getPaletteColor(0)", "null", "getPaletteColor: the bitmap has no palette"},
        {"this.setPaletteColor(0, new Color(1, 2, 3))", "null", "setPaletteColor: the bitmap has no palette"},
    });
    // This is the last pixel of the row addressed with x = 4. It would have changed if the refused
    // position had been clamped to the edge.
    EXPECT_EQ(ColorAt(rgb.get(), 3, 0), (std::vector<int>{0, 0, 0}));
    // The refused setPaletteColor must not have created a palette on a 24-bit canvas.
    EXPECT_EQ(rgb->GetBitmapData()->palette, nullptr);

    Held indexed(NewSizedBitmap(4, 3, kPixelIndexed));
    ScriptRunner pal(1, indexed.get());
    // Entry 7 is read again after the refusals to show that neither the bad index nor the bad
    // colour changed it.
    RunSteps(pal, {
        {"this.setPaletteColor(7, new Color(1, 2, 3))", "null", ""},
        {"this.getPaletteColor(7)", "(red=1, green=2, blue=3)", ""},
        {"this.setPaletteColor(256, new Color(9, 9, 9))", "null", "setPaletteColor (index) must lie from 0 to 255"},
        {"this.getPaletteColor(-1)", "null", "getPaletteColor (index) must lie from 0 to 255"},
        {"this.setPaletteColor(7, 5)", "null", "setPaletteColor (color) requires a Color unit"},
        {"this.getPaletteColor(7)", "(red=1, green=2, blue=3)", ""},
        {"this.setPixelColor(0, 0, new Color(200, 100, 50))", "null", ""},
    });
    // The nearest palette entry is written.
    CBitmapData* d = indexed->GetBitmapData();
    // The pixel byte is a palette index, and three bytes per entry turn it into an offset.
    const uint8_t* entry = d->palette + *d->PixelAt(0, 0) * 3;
    // The default palette has steps of 51, so a nearest entry lies at most 25 from each channel.
    // For (200, 100, 50) it is (204, 102, 51), well within 24.
    EXPECT_NEAR(entry[0], 200, 24);
    EXPECT_NEAR(entry[1], 100, 24);
    EXPECT_NEAR(entry[2], 50, 24);
}

TEST(BitmapMethods, CaptureDialogOpensWhatTheDialogReturns) {
    Held b(NewSizedBitmap(4, 4, kPixelBgr));
    // Dialogs and windows are recorded outside the test object, so records of earlier tests are
    // dropped first.
    ForgetModalDialogs();
    ForgetBitmapWindows();
    Held answer(NewSizedBitmap(2, 2, kPixelBgr));
    // One answer is queued for two calls. The first call gets it and opens a window; the second
    // finds none and gives null. That is why two dialogs but only one window are recorded below.
    QueueModalDialogAnswer(answer.get());
    ScriptRunner runner(1, b.get());
    RunSteps(runner, {
        {"this.captureDialog() == null", "false", ""},
        {"this.captureDialog()", "null", ""},
    });
    EXPECT_EQ(ShownModalDialogs(), (std::vector<std::string>{"new_capture_bitmap", "new_capture_bitmap"}));
    ASSERT_EQ(RecordedBitmapWindows().size(), 1u);
    EXPECT_EQ(RecordedBitmapWindows()[0].element, answer.get());
    // The records hold a pointer to the answer, so they are dropped before it goes out of scope.
    ForgetModalDialogs();
    ForgetBitmapWindows();
}

}  // namespace
