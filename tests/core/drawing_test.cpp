/*
 * Checks frames, circles, text and window centring by their visible results. Shapes and text are
 * drawn into in-memory bitmaps, then read back through GetPixel, through the raw rows, or as PPM
 * files that ImageMagick compares with stored PNG images. Text tests select a font into a context,
 * measure or draw, and deselect it before DeleteFont. The centring test uses no real windows: it
 * installs a table of callbacks over two global rectangles and takes it out again at the end.
 */
#include "core/drawing.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kBackground = 0xCC6633;  // #3366CC in 0x00BBGGRR

// Writes the context's 24-bit rows as a binary PPM (top-down, RGB).
std::string WritePpm(const CDeviceContext& dc, const std::string& name) {
    std::string path = TestTempDir() + "/" + name + ".ppm";
    FILE* f = fopen(path.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", dc.Width(), dc.Height());
    for (int y = 0; y < dc.Height(); y++)
        for (int x = 0; x < dc.Width(); x++) {
            // Stride() is the step from row to row and may include padding, so it cannot be
            // replaced by the width times the pixel size. The pixel size is 3 or 4 bytes.
            const uint8_t* p = dc.Bits() + y * dc.Stride() + x * (dc.BitsPerPixel() / 8);
            // The bitmap stores blue, green, red; PPM wants red first. The fourth byte of a 32-bit
            // pixel is dropped.
            uint8_t rgb[3] = {p[2], p[1], p[0]};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
    return path;
}

// ImageMagick's count of differing pixels, or -1 when compare failed to run.
long DifferingPixels(const std::string& expected, const std::string& actual) {
    std::string output;
    // compare prints its count on stderr, hence 2>&1. The null: target discards the difference
    // image, as only the count is wanted.
    int status = RunCommand("compare -metric AE '" + expected + "' '" + actual + "' null: 2>&1", &output);
    char* end = nullptr;
    long count = strtol(output.c_str(), &end, 10);
    // Without the check for digits, a message such as "command not found" would be read as 0 and
    // pass for identical images. Status 1 still carries a valid count; it is how compare says that
    // the images differ.
    if (end == output.c_str() || status == -1 || status > 1)
        return -1;
    return count;
}

}  // namespace

TEST(DrawingInterop, FramesMatchTheExpectedImagesPixelForPixel) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which lets the button
        // functions with their extra "pressed" argument share the table.
        void (*draw)(CDeviceContext* dc, const CRect& rect);
    } cases[] = {
        {"panel_frame", DrawPanelFrame},
        {"sunken_frame", DrawSunkenFrame},
        {"raised_frame", DrawRaisedFrame},
        {"button_frame_up", [](CDeviceContext* dc, const CRect& r) { DrawButtonFrame(dc, r, false); }},
        {"button_frame_down", [](CDeviceContext* dc, const CRect& r) { DrawButtonFrame(dc, r, true); }},
        {"button_face_up", [](CDeviceContext* dc, const CRect& r) { DrawButtonFace(dc, r, false); }},
        {"button_face_down", [](CDeviceContext* dc, const CRect& r) { DrawButtonFace(dc, r, true); }},
        {"fill_and_frame",
         [](CDeviceContext* dc, const CRect& r) {
             // The fill has to come first, or it would cover the frame. Colours are 0x00BBGGRR, so
             // 0x0080FF is orange and the frame is green.
             FillRectColor(dc, r, 0x0080FF);
             FrameRectColor(dc, r, 0x00FF00);
         }},
    };
    for (const Case& c : cases) {
        // Both depths are compared with the same stored image, so the result must not depend on
        // the pixel format.
        for (int bits : {24, 32}) {
            CDeviceContext dc;
            ASSERT_TRUE(dc.CreateBitmap(16, 14, bits));
            FillRectColor(&dc, CRect{0, 0, 16, 14}, kBackground);
            // Leaves background on every side: 2 columns left and right, 1 row above and 2 below.
            // A pixel painted outside the rectangle therefore counts as a difference.
            c.draw(&dc, CRect{2, 1, 14, 12});
            std::string actual = WritePpm(dc, std::string(c.name) + std::to_string(bits));
            EXPECT_EQ(DifferingPixels(std::string(VORP_FIXTURES_DIR) + "/drawing/" + c.name + ".png", actual), 0)
                << c.name << " at " << bits << " bits";
        }
    }
}

TEST(Drawing, ButtonFaceAndPanelEdges) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(10, 10, 24));
    DrawButtonFace(&dc, CRect{0, 0, 10, 10}, false);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(dc.GetPixel(i, 0), kFrameMid);
        EXPECT_EQ(dc.GetPixel(0, i), kFrameMid);
        // The corners (0, 9) and (9, 0) belong to the top and left edges, which the two checks
        // above cover. The light edges begin one pixel later.
        if (i > 0) {
            EXPECT_EQ(dc.GetPixel(i, 9), kFrameLight);
            EXPECT_EQ(dc.GetPixel(9, i), kFrameLight);
        }
    }
    for (int y = 1; y <= 8; y++)
        for (int x = 1; x <= 8; x++)
            EXPECT_EQ(dc.GetPixel(x, y), kFrameFace);

    // A fresh colour that the frame does not use, so that pixels left alone by DrawPanelFrame can
    // be told from painted ones.
    FillRectColor(&dc, CRect{0, 0, 10, 10}, 0x123456);
    DrawPanelFrame(&dc, CRect{0, 0, 10, 10});
    for (int i = 1; i <= 8; i++) {
        EXPECT_EQ(dc.GetPixel(i, 1), kFrameBlack);
        EXPECT_EQ(dc.GetPixel(1, i), kFrameBlack);
    }
    for (int i = 2; i <= 7; i++) {
        EXPECT_EQ(dc.GetPixel(i, 2), kFrameFace);
        EXPECT_EQ(dc.GetPixel(2, i), kFrameFace);
    }
    EXPECT_EQ(dc.GetPixel(5, 5), 0x123456u);
    EXPECT_EQ(dc.GetPixel(8, 8), 0x123456u);  // the inner bottom and right edges are not painted
}

TEST(Drawing, FillCircleUsesTheColourAndKeepsTheBrush) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(20, 20, 24));
    FillRectColor(&dc, CRect{0, 0, 20, 20}, 0xFFFFFF);
    dc.SetPenColor(kNoColor);
    dc.SetBrushColor(0x00FF00);
    // Centre 10 and radius 5 give a box from 5 up to but not including 15. So (5, 10) is painted
    // and (15, 10) is not, while the box corner (5, 5) lies outside the circle.
    FillCircle(&dc, 10, 10, 5, 0x0000FF);
    EXPECT_EQ(dc.GetPixel(10, 10), 0x0000FFu);
    EXPECT_EQ(dc.GetPixel(5, 10), 0x0000FFu);
    EXPECT_EQ(dc.GetPixel(15, 10), 0xFFFFFFu);  // right edge exclusive
    EXPECT_EQ(dc.GetPixel(5, 5), 0xFFFFFFu);
    // SetBrushColor returns the previous colour. This call is how the test reads the brush that
    // FillCircle had to put back.
    EXPECT_EQ(dc.SetBrushColor(0), 0x00FF00u);
}

TEST(Drawing, Utf8EightBitAndWideTextGiveTheSamePixels) {
    CFont* font = CreateFontEx("DejaVu Sans", -14, 400, false, 0, true);
    ASSERT_NE(font, nullptr);
    // The literals are split because a hex escape takes in all hex digits that follow: "\x9Fe"
    // would be read as one escape.
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" "5";  // Grüße €5
    const char* ansi = "Gr\xFC\xDF" "e \x80" "5";                  // the same in Windows-1252
    const char16_t wide[] = u"Gr\u00FC\u00DFe \u20AC5";
    std::vector<std::vector<uint8_t>> images;
    // Filled by forms 1 and 2 only, so widths[0] is the 8-bit text and widths[1] the wide one.
    std::vector<int32_t> widths;
    for (int form = 0; form < 3; form++) {
        CDeviceContext dc;
        ASSERT_TRUE(dc.CreateBitmap(120, 24, 24));
        FillRectColor(&dc, CRect{0, 0, 120, 24}, 0xFFFFFF);
        dc.SelectFont(font);
        if (form == 0) {
            ASSERT_TRUE(TextOutUtf8(&dc, 2, 3, utf8, static_cast<int32_t>(strlen(utf8))));
        } else if (form == 1) {
            ASSERT_TRUE(TextOutAnsi(&dc, 2, 3, ansi, static_cast<int32_t>(strlen(ansi))));
            widths.push_back(TextWidthOf(&dc, ansi, static_cast<int32_t>(strlen(ansi))));
        } else {
            // The count is in UTF-16 units: G, r, ü, ß, e, blank, € and 5 make 8. The same text
            // takes 12 bytes in UTF-8.
            ASSERT_TRUE(TextOutWide(&dc, 2, 3, wide, 8));
            widths.push_back(TextWidthOfWide(&dc, wide, 8));
        }
        // Copies the rows out, because the bitmap goes away with dc at the end of each pass.
        images.emplace_back(dc.Bits(), dc.Bits() + dc.Stride() * dc.Height());
        dc.SelectFont(nullptr);
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
    EXPECT_EQ(widths[0], widths[1]);
    // Three blank bitmaps would also be equal to one another, so the comparison above needs this
    // check.
    EXPECT_NE(images[0], std::vector<uint8_t>(images[0].size(), 0xFF));  // something was drawn

    // A UTF-8 count that cuts a character draws only what came before it.
    CDeviceContext cut, whole;
    for (CDeviceContext* dc : {&cut, &whole}) {
        ASSERT_TRUE(dc->CreateBitmap(120, 24, 24));
        dc->SelectFont(font);
    }
    TextOutUtf8(&cut, 2, 3, utf8, 3);  // "Gr" and the first byte of ü
    TextOutUtf8(&whole, 2, 3, "Gr", 2);
    EXPECT_EQ(std::vector<uint8_t>(cut.Bits(), cut.Bits() + cut.Stride() * 24),
              std::vector<uint8_t>(whole.Bits(), whole.Bits() + whole.Stride() * 24));
    cut.SelectFont(nullptr);
    whole.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(Drawing, TextMeasuresAndPitch) {
    CDeviceContext dc;
    CFont* mono = CreateFontEx("DejaVu Sans Mono", -16, 400, false, 0, false);
    CFont* sans = CreateFontEx("DejaVu Sans", -16, 400, false, 0, false);
    dc.SelectFont(mono);
    // No bitmap is created in this test; a selected font is enough for measuring.
    EXPECT_TRUE(IsFixedPitch(&dc));
    EXPECT_EQ(TextWidthOf(&dc, "iiii", 4), TextWidthOf(&dc, "WWWW", 4));
    CTextMetrics m;
    dc.GetTextMetrics(&m);
    EXPECT_EQ(TextHeightOf(&dc, "x", 1), m.height);
    EXPECT_EQ(TextLineHeight(&dc), m.height + m.externalLeading);
    dc.SelectFont(sans);
    EXPECT_FALSE(IsFixedPitch(&dc));
    EXPECT_LT(TextWidthOf(&dc, "iiii", 4), TextWidthOf(&dc, "WWWW", 4));
    EXPECT_EQ(TextWidthOf(&dc, "", 0), 0);
    dc.SelectFont(nullptr);
    DeleteFont(mono);
    DeleteFont(sans);
}

TEST(Drawing, FontDescriptions) {
    const char* longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    CFont* font = CreateFontEx(longName, -12, 700, true, 0, true);
    ASSERT_NE(font, nullptr);
    CLogFont d;
    GetFontDescription(font, &d);
    // The face name is cut to 31 characters, which leaves room for the closing zero in a field of
    // 32. Here that keeps the 26 capitals and "abcde".
    EXPECT_EQ(std::string(d.faceName), std::string(longName, 31));
    EXPECT_EQ(d.height, -12);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1);
    EXPECT_EQ(d.outPrecision, kOutTrueTypeOnlyPrecision);
    EXPECT_EQ(d.escapement, 0);
    EXPECT_EQ(d.width, 0);
    DeleteFont(font);

    font = CreateRotatedFont("DejaVu Sans", -12, 400, false, 0, 90);
    GetFontDescription(font, &d);
    // The function takes degrees and the description holds tenths of a degree, so 90 becomes 900.
    // Escapement and orientation are set alike.
    EXPECT_EQ(d.escapement, 900);
    EXPECT_EQ(d.orientation, 900);
    EXPECT_EQ(d.outPrecision, 0);
    DeleteFont(font);

    // Unicode text (character set 134) goes through the wide description and draws UTF-8 8-bit text.
    font = CreateFontEx("DejaVu Serif", -12, 400, false, 134, false);
    GetFontDescription(font, &d);
    EXPECT_STREQ(d.faceName, "DejaVu Serif");
    EXPECT_EQ(d.charSet, 134);
    EXPECT_STREQ(FontFamilyName(font), "DejaVu Serif");
    CDeviceContext dc;
    dc.SelectFont(font);
    // The three bytes have to be taken as one character, €. Read as single 8-bit characters they
    // would be measured as three.
    EXPECT_EQ(TextWidthOf(&dc, "\xE2\x82\xAC", 3), TextWidthOfWide(&dc, u"\u20AC", 1));
    dc.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(Drawing, ScreenMeasuresHaveDefaults) {
    // Only lower limits are checked, since the actual values depend on the display.
    EXPECT_GT(ScrollBarWidth(), 0);
    EXPECT_GE(ScreenDpiX(), 48);
    EXPECT_GE(ScreenDpiY(), 48);
    EXPECT_GT(ScreenWidth(), 0);
    EXPECT_GT(ScreenHeight(), 0);
}

namespace {

// Two windows as a window framework would keep them.
CRect g_windows[2];
// Global like the rectangles, because the callbacks below are lambdas without captures and can
// reach no locals.
int g_repaints = 0;

}  // namespace

TEST(Drawing, CentreOnMainWindowKeepsTheSize) {
    // Odd sizes: both halves are integer divisions.
    CRect moved = CentredOn(CRect{100, 50, 901, 651}, CRect{0, 0, 301, 101});
    // The main window is 801 wide and the other 301; halved and rounded down they give 400 and
    // 150, so left is 350. Heights 601 and 101 give 300 and 50, so top is 300.
    EXPECT_EQ(moved.left, 100 + 400 - 150);
    EXPECT_EQ(moved.top, 50 + 300 - 50);
    EXPECT_EQ(moved.Width(), 301);
    EXPECT_EQ(moved.Height(), 101);
    // A window larger than the main window reaches beyond it on both sides.
    moved = CentredOn(CRect{0, 0, 100, 100}, CRect{10, 10, 310, 210});
    // The position is not held inside the main window or the screen: 0 + 50 - 150 is -100.
    EXPECT_EQ(moved.left, -100);
    EXPECT_EQ(moved.top, -50);

    g_windows[0] = CRect{100, 50, 901, 651};
    g_windows[1] = CRect{5, 5, 306, 106};
    CentreOnMainWindow(&g_windows[1]);  // no framework yet: nothing moves
    EXPECT_EQ(g_windows[1].left, 5);
    // The callbacks find the main window, read a window's rectangle and move a window. The table
    // is passed by address and used after SetWindowPlacement returns, so it has to stay alive
    // until it is taken out.
    static const CWindowPlacement placement = {
        [] { return static_cast<void*>(&g_windows[0]); },
        [](void* window, CRect& rect) {
            rect = *static_cast<CRect*>(window);
            return true;
        },
        [](void* window, const CRect& rect, bool repaint) {
            *static_cast<CRect*>(window) = rect;
            g_repaints += repaint ? 1 : 0;
        },
    };
    SetWindowPlacement(&placement);
    CentreOnMainWindow(&g_windows[1]);
    // The table is program-wide state; left in place, it would still be active for later tests.
    SetWindowPlacement(nullptr);
    EXPECT_EQ(g_windows[1].left, 350);
    EXPECT_EQ(g_windows[1].top, 300);
    EXPECT_EQ(g_windows[1].Width(), 301);
    // The window is moved exactly once with a repaint requested.
    EXPECT_EQ(g_repaints, 1);
}
