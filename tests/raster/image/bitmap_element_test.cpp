// The Bitmap element: its property table, settings, zoom and scroll, copies, the lazily made canvas
// and the checked geometry.
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap_test_support.h"
#include "raster/image/bitmap.h"
#include "elements/scrollbar.h"
#include "support/error_sink.h"
#include "values/color_value.h"
#include "values/vector_values.h"

using namespace bitmap_test;

namespace {

TEST(BitmapElement, DefaultsAndIdentity) {
    EnsureTypeRegistry();
    Held b(new CBitmap(1));
    struct Text {
        const char* name;
        const char* value;
    };
    for (Text t : {Text{"transparency", "off"}, Text{"palette_mode", "auto"}, Text{"zoom_mode", "normal"},
                   Text{"grid_mode", "under"}, Text{"compression_mode", "project"}, Text{"edit", "Large image"},
                   Text{"background_bitmap_mode", "single"}, Text{"smooth_render", "project"}})
        EXPECT_STREQ(b->GetTextProperty(t.name), t.value) << t.name;
    struct Number {
        const char* name;
        double value;
    };
    for (Number n : {Number{"zoom_factor", 2}, Number{"grid_width", 10}, Number{"compression_quality", 90},
                     Number{"video_frame_number", -1}, Number{"transparency_index", 0}})
        EXPECT_EQ(b->GetNumberProperty(n.name), n.value) << n.name;
    EXPECT_TRUE(b->GetBooleanProperty("grid_snap"));
    EXPECT_FALSE(b->GetBooleanProperty("background_color_on"));
    // GetProperty hands back a general unit, so the cast is right only while grid_color holds a
    // colour value.
    auto* grid = static_cast<CColorValue*>(b->GetProperty("grid_color", nullptr));
    EXPECT_EQ(grid->red, 220);
    EXPECT_EQ(grid->blue, 220);
    auto* key = static_cast<CColorValue*>(b->GetTransparencyColor());
    EXPECT_EQ(key->green, 255);
    EXPECT_EQ(key->red, 0);
    // The selection starts inside out, with left at the largest 32-bit value and right at the
    // smallest, so left > right marks it as empty. The smallest value is written as a subtraction
    // because 2147483648 does not fit a 32-bit int literal.
    EXPECT_EQ(b->selection.left, 2147483647);
    EXPECT_EQ(b->selection.right, -2147483647 - 1);
    EXPECT_EQ(b->GetTypeId(), 226);
    EXPECT_TRUE(b->IsA(224));
    EXPECT_TRUE(b->IsA(250));
    EXPECT_STREQ(b->GetClassName(), "Bitmap");
    EXPECT_STREQ(b->GetTypeKeyword(), "bitmap");
    EXPECT_TRUE(b->IsBitmap());
    EXPECT_TRUE(b->IsPlainBitmap());
    EXPECT_FALSE(b->HasPixels());
    // A new element already owns a data object, but one of width 0 and without pixels. Testing the
    // data pointer therefore does not tell whether there is a canvas; HasPixels does.
    ASSERT_NE(b->GetBitmapData(), nullptr);
    EXPECT_EQ(b->GetBitmapData()->width, 0);
}

TEST(BitmapElement, SettingsReadTheirCodesExactly) {
    EnsureTypeRegistry();
    Held b(new CBitmap(1));
    struct Case {
        const char* transparency;
        int32_t mode;
    };
    // The match is exact in case: "Color" is not "color" and falls back to 0, the code of "off".
    for (Case c : {Case{"off", 0}, Case{"color", 1}, Case{"Color", 0}, Case{"index", 2}, Case{"pixel", 3},
                   Case{"background", 4}, Case{"", 0}}) {
        b->SetTransparencyMode(c.transparency);
        EXPECT_EQ(b->GetTransparencyMode(), c.mode) << c.transparency;
    }
    SetNumber(b.get(), "transparency_index", 7);
    b->SetTransparencyMode("index");
    // The returned mode is not needed here. The read comes before the check because keyIndex is
    // expected to follow the property once the mode has been read.
    b->GetTransparencyMode();
    EXPECT_EQ(b->keyIndex, 7);
    // The pixel position is cut toward zero, not rounded down: 3.9 gives 3 and -2.5 gives -2,
    // where rounding down would give -3.
    b->SetProperty("transparency_pixel", NewVector2DUnit(3.9, -2.5), 0, nullptr);
    b->SetTransparencyMode("pixel");
    b->GetTransparencyMode();
    EXPECT_EQ(b->keyPixelX, 3);
    EXPECT_EQ(b->keyPixelY, -2);

    struct Zoom {
        const char* mode;
        double factor;
        int32_t code;
        int32_t used;
    };
    // Zooming in raises a factor below 1 to 1, so 0 and -3 are both used as 1. Fractions are cut,
    // 2.9 to 2. An unknown mode such as "IN" becomes normal (0) but keeps its factor of 4, and
    // normal itself keeps 5, so the factor alone does not tell whether the view is zoomed.
    for (Zoom z : {Zoom{"in", 0, 1, 1}, Zoom{"in", -3, 1, 1}, Zoom{"IN", 4, 0, 4}, Zoom{"out", 4, 2, 4},
                   Zoom{"window", 2.9, 3, 2}, Zoom{"normal", 5, 0, 5}}) {
        SetText(b.get(), "zoom_mode", z.mode);
        SetNumber(b.get(), "zoom_factor", z.factor);
        b->ApplySettings();
        EXPECT_EQ(b->zoomCode, z.code) << z.mode;
        EXPECT_EQ(b->zoomFactor, z.used) << z.mode << " " << z.factor;
    }
    SetText(b.get(), "zoom_mode", "in");
    SetNumber(b.get(), "zoom_factor", 0);
    b->ApplySettings();
    // The raised factor also reaches the scale: a request of 0 gives 1, not a scale of 0.
    EXPECT_EQ(b->GetZoomX(), 1);
    SetText(b.get(), "zoom_mode", "out");
    SetNumber(b.get(), "zoom_factor", 4);
    b->ApplySettings();
    // Zooming out uses the inverse of the factor, 1 / 4 = 0.25.
    EXPECT_EQ(b->GetZoomY(), 0.25);
    // Grid modes: not shown, under, over, and always over while zoomed.
    EXPECT_EQ(b->GetGridMode(), 0);
    b->SetProperty("grid_on", NewBooleanUnit(true), 0, nullptr);
    // The settings above left the code at zooming out. It is written directly here to reach the
    // unzoomed case without another ApplySettings.
    b->zoomCode = kZoomNormal;
    EXPECT_EQ(b->GetGridMode(), 2);
    SetText(b.get(), "grid_mode", "over");
    EXPECT_EQ(b->GetGridMode(), 1);
    // Grid mode texts are matched exactly too. With the capital letter the grid is not shown at
    // all, although grid_on is still true.
    SetText(b.get(), "grid_mode", "Under");
    EXPECT_EQ(b->GetGridMode(), 0);
    // Zooming in wins over the text: the same unmatched "Under" that gave 0 now gives 1.
    b->zoomCode = kZoomIn;
    EXPECT_EQ(b->GetGridMode(), 1);
}

TEST(BitmapElement, ZoomAndScrollMapping) {
    EnsureTypeRegistry();
    Held shown(NewSizedBitmap(50, 40, kPixelBgr));
    SetText(shown.get(), "zoom_mode", "in");
    SetNumber(shown.get(), "zoom_factor", 4);
    shown->ApplySettings();
    int32_t x = 2, y = 5;
    // At factor 4 a canvas pixel covers a 4 by 4 block of the window, and this call lands in the
    // middle of it: 2 * 4 + 2 = 10 and 5 * 4 + 2 = 22.
    shown->CanvasToWindow(x, y, 1, 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 22);
    x = 43, y = 9;
    // The way back drops the rest inside the block, 43 / 4 = 10 and 9 / 4 = 2, so each window
    // position in a block leads to the same canvas pixel.
    shown->WindowToCanvas(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 2);

    Held surface(NewSizedBitmap(20, 20, kPixelBgra));
    surface->EnableScrollbars(true);
    CScrollbar* bars = surface->GetScrollbar();
    ASSERT_NE(bars, nullptr);
    bars->SetFrame(CRect{0, 0, 20, 20}, nullptr, nullptr);
    // The limit is widened before the position is set, so that 10 lies within the range of the
    // scrollbar.
    bars->SetLimitX(500);
    bars->SetPosX(10);
    EXPECT_EQ(surface->GetScrollX(), 10);
    surface->shownElement = shown.get();
    SetNumber(shown.get(), "zoom_factor", 3);
    shown->ApplySettings();
    // The scroll position is brought down to a whole number of zoomed pixels of the shown element.
    // With factor 3, 10 becomes 9; the scrollbar itself still stands at 10, which shows again once
    // the zoom is normal.
    EXPECT_EQ(surface->GetScrollX(), 9);
    SetText(shown.get(), "zoom_mode", "normal");
    shown->ApplySettings();
    EXPECT_EQ(surface->GetScrollX(), 10);
    // The pointer was set from get(), so it is cleared while both elements are still held.
    surface->shownElement = nullptr;
}

TEST(BitmapElement, ClonesCarryTheKeyAndThePropertiesByFlag) {
    EnsureTypeRegistry();
    Held b(NewSizedBitmap(4, 4, kPixelBgr));
    b->SetTransparencyMode("color");
    b->SetTransparencyColor(10, 20, 30);
    // The key fields and the key word compared below are prepared from the mode and colour just
    // set, so this has to come after both setters and before the clones.
    b->PrepareTransparency();
    FillCanvas(b.get(), 1, 2, 3);
    Held plain(static_cast<CBitmap*>(b->Clone(1)));
    EXPECT_EQ(plain->transparencyMode, kTransparencyColor);
    EXPECT_EQ(plain->keyRed, 10);
    EXPECT_EQ(plain->keyWord, b->keyWord);
    // With flag 1 the copy has the working key (mode, red 10, key word) but not the properties
    // behind it. Its text is still the default "off" and its colour property still has red 0, so
    // fields and properties disagree in such a copy.
    EXPECT_STREQ(plain->GetTextProperty("transparency"), "off");
    EXPECT_EQ(static_cast<CColorValue*>(plain->GetTransparencyColor())->red, 0);
    // The flags 58 (32 + 16 + 8 + 2) bring the properties and the pixels along.
    Held full(static_cast<CBitmap*>(b->Clone(58)));
    EXPECT_STREQ(full->GetTextProperty("transparency"), "color");
    EXPECT_EQ(static_cast<CColorValue*>(full->GetTransparencyColor())->blue, 30);
    // The colour unit and the pixel data are separate objects in the copy, so writing to one
    // element cannot change the other through them.
    EXPECT_NE(full->GetTransparencyColor(), b->GetTransparencyColor());
    ASSERT_TRUE(full->HasPixels());
    EXPECT_NE(full->GetBitmapData(), b->GetBitmapData());
    EXPECT_EQ(ColorAt(full.get(), 3, 3), (std::vector<int>{1, 2, 3}));
}

TEST(BitmapElement, CanvasIsMadeFromItsRequestedSize) {
    EnsureTypeRegistry();
    Held b(new CBitmap(1));
    // A failed attempt is remembered in loadFailed. Setting a good size afterwards is not enough:
    // EnsureLoaded keeps refusing until ResetAndReload clears the flag, and that call also makes
    // the canvas.
    EXPECT_FALSE(b->EnsureLoaded(false));  // width 0
    EXPECT_EQ(b->loadFailed, 1);
    SetNumber(b.get(), "bitmap_width", 12);
    SetNumber(b.get(), "bitmap_height", 3);
    // The depth counts bytes per pixel, so 1 asks for a palette canvas.
    SetNumber(b.get(), "color_depth", 1);
    EXPECT_FALSE(b->EnsureLoaded(false));  // failed until reset
    b->ResetAndReload();
    EXPECT_EQ(b->loadFailed, 0);
    ASSERT_TRUE(b->HasPixels());
    CBitmapData* data = b->GetBitmapData();
    EXPECT_EQ(data->format, kPixelIndexed);
    ASSERT_NE(data->palette, nullptr);
    // Entries are three bytes in the order red, green, blue. Entry 5 starts at byte 15, and its
    // blue is byte 17.
    EXPECT_EQ(data->palette[5 * 3 + 2], 255);  // the default palette
    EXPECT_EQ(b->paletteCode, 0);              // "auto" after the settings
    EXPECT_EQ(ReadNumber(b.get(), "bitmap_width"), 12);
    EXPECT_EQ(ReadNumber(b.get(), "color_depth"), 1);
    // Depths clamp to the four formats; a depth of 7 is 32-bit.
    Held deep(new CBitmap(1));
    SetNumber(deep.get(), "bitmap_width", 2);
    SetNumber(deep.get(), "bitmap_height", 2);
    SetNumber(deep.get(), "color_depth", 7);
    ASSERT_TRUE(deep->EnsureLoaded(false));
    EXPECT_EQ(deep->GetBitmapData()->format, kPixelBgra);
}

TEST(BitmapElement, SizesBeyondTheCanvasAreRefusedBeforeAllocating) {
    EnsureTypeRegistry();
    struct Case {
        double w, h, depth;
        const char* message;
    };
    // A row of 16384 pixels at 4 bytes takes 65536 bytes, while the 16383 accepted below take
    // 65532. 65533 single bytes also come to 65536 when rounded up to a multiple of four. 16000 x
    // 16000 has rows of only 64000 bytes but 1,024,000,000 bytes in all, so the total is limited
    // as well as the row.
    const Case cases[] = {
        {16384, 2, 4, "Bitmap size not supported: 16384 x 2, 4 bytes per pixel"},
        {65533, 1, 1, "Bitmap size not supported: 65533 x 1, 1 bytes per pixel"},
        {16000, 16000, 4, "Bitmap size not supported: 16000 x 16000, 4 bytes per pixel"},
        {70000, 10, 3, "Bitmap size not supported: 70000 x 10, 3 bytes per pixel"},
    };
    for (const Case& c : cases) {
        // Each case gets its own sink and its own element, so that neither the last message nor
        // loadFailed can come from the case before.
        ErrorSink sink;
        Held b(new CBitmap(1));
        SetNumber(b.get(), "bitmap_width", c.w);
        SetNumber(b.get(), "bitmap_height", c.h);
        SetNumber(b.get(), "color_depth", c.depth);
        EXPECT_FALSE(b->EnsureLoaded(false));
        EXPECT_FALSE(b->HasPixels());
        EXPECT_EQ(b->loadFailed, 1);
        EXPECT_EQ(sink.Last(), c.message);
    }
    ErrorSink sink;
    Held fits(new CBitmap(1));
    SetNumber(fits.get(), "bitmap_width", 16383);
    SetNumber(fits.get(), "bitmap_height", 1);
    SetNumber(fits.get(), "color_depth", 4);
    EXPECT_TRUE(fits->EnsureLoaded(false));
    EXPECT_TRUE(sink.Empty());
}

TEST(BitmapElement, GeometryWrittenOnADrawnCanvasWaitsForTheNextAllocation) {
    EnsureTypeRegistry();
    Held b(NewSizedBitmap(10, 10, kPixelBgr));
    FillCanvas(b.get(), 9, 9, 9);
    // With pixels present this only records a request. The property reads back 5000 while the
    // canvas keeps 10 columns, so code that walks pixels must use CanvasWidth and not the
    // property.
    SetNumber(b.get(), "bitmap_width", 5000);
    EXPECT_EQ(b->CanvasWidth(), 10);
    EXPECT_EQ(ReadNumber(b.get(), "bitmap_width"), 5000);
    // Drawing into it and from it stays inside its ten columns.
    Held target(NewSizedBitmap(40, 20, kPixelBgr));
    EXPECT_TRUE(b->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));
    EXPECT_EQ(ColorAt(target.get(), 9, 9), (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(ColorAt(target.get(), 10, 9), (std::vector<int>{0, 0, 0}));
    // The child is wider than the canvas but narrower than the requested 5000. Clipping against
    // the request instead of the real width would write past the end of the rows.
    Held child(NewSizedBitmap(60, 3, kPixelBgr));
    b->AddUnit(child.get(), -1, kItemParent);
    b->Redraw(false);
    EXPECT_TRUE(b->Render(kRenderNoWindows));
    // The request survives a reset and is taken by the next allocation.
    b->ResetBitmap();
    EXPECT_FALSE(b->HasPixels());
    ASSERT_TRUE(b->EnsureLoaded(false));
    EXPECT_EQ(b->CanvasWidth(), 5000);
    // No new height was requested, so the 10 of the old canvas carries over.
    EXPECT_EQ(b->CanvasHeight(), 10);
    // The child has a holder of its own, so it is taken out of its parent before the holders let
    // go.
    b->RemoveUnit(child.get(), nullptr);
}

TEST(BitmapElement, PropertiesHoldingOtherUnitsLeaveNoCanvas) {
    EnsureTypeRegistry();
    Held b(new CBitmap(1));
    // The property can be overwritten with a unit of another type. GetBitmapData then returns null
    // instead of a wrongly cast object, and loading, drawing and rendering all have to end with
    // false.
    b->SetProperty("bitmapData", GetNullUnit(), 0, nullptr);
    EXPECT_EQ(b->GetBitmapData(), nullptr);
    EXPECT_FALSE(b->EnsureLoaded(false));
    Held target(NewSizedBitmap(4, 4, kPixelBgr));
    EXPECT_FALSE(b->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));
    b->Redraw(false);
    EXPECT_FALSE(b->Render(0));
}

TEST(BitmapElement, SetBoundsFillsTheRectangle) {
    EnsureTypeRegistry();
    Held b(NewSizedBitmap(10, 20, kPixelBgr));
    // The arguments are left, top, width and height. The scale is 30 / 10 = 3 and 10 / 20 = 0.5.
    // The position refers to the centre of the canvas, (5, 10), so x is 5 + 5 * 3 = 20 and y is 7
    // + 10 * 0.5 = 12.
    b->SetBounds(5, 7, 30, 10);
    EXPECT_EQ(b->GetCenterX(), 5);
    EXPECT_EQ(b->GetCenterY(), 10);
    EXPECT_EQ(b->GetX(), 20);
    EXPECT_EQ(b->GetY(), 12);
    EXPECT_EQ(b->GetScaleX(), 3);
    EXPECT_EQ(b->GetScaleY(), 0.5);
    CRect r;
    // Mapping the whole canvas back must give the requested bounds, right 5 + 30 = 35 and bottom 7
    // + 10 = 17.
    b->LocalRectToGlobal(r, CRect{0, 0, 10, 20}, true, true);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.right, 35);
    EXPECT_EQ(r.bottom, 17);
}

}  // namespace
