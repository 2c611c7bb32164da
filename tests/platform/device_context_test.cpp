/*
 * Checks the drawing surface by reading its pixels back: how 16-, 24- and 32-bit rows are stored,
 * how copies convert between depths, how a caller's memory is drawn into, and how rectangles,
 * ellipses and text come out. Each test builds its own contexts, so no pixels pass between tests.
 * Expected text is not kept as stored images: it is compared with a second rendering, with
 * arithmetic on measured coverage, or with the extents the context reports. Fonts made with
 * MakeFont are selected, used, deselected and then deleted, in that order.
 */
#include "platform/device_context.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;

// The caller owns the font and must hand it to DeleteFont. The escapement is in tenths of a degree
// and is also used as the orientation, so the glyphs turn together with their baseline.
CFont* MakeFont(const char* face, int32_t height, int32_t escapement = 0, uint8_t quality = 0) {
    CLogFont d{};
    d.height = height;
    d.weight = 400;
    d.escapement = escapement;
    d.orientation = escapement;
    d.quality = quality;
    // snprintf cuts a face name that is too long and still ends it with a zero.
    snprintf(d.faceName, sizeof d.faceName, "%s", face);
    return CreateFontIndirect(d);
}

// The box of pixels that differ from the given colour; empty (0,0,0,0) when none does.
CRect InkBox(const CDeviceContext& dc, uint32_t background) {
    CRect box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < dc.Height(); y++)
        for (int x = 0; x < dc.Width(); x++)
            if (dc.GetPixel(x, y) != background) {
                // The first differing pixel replaces the box, so the result does not depend on how
                // Union treats the empty box it starts from. Right and bottom are exclusive, hence
                // the + 1.
                if (!any)
                    box = CRect{x, y, x + 1, y + 1};
                box.Union(CRect{x, y, x + 1, y + 1});
                any = true;
            }
    return box;
}

std::vector<uint8_t> Pixels(const CDeviceContext& dc) {
    // Takes whole rows, padding bytes included, so two copies compare equal only if their padding
    // matches too. The cast keeps the size from being multiplied in 32 bits.
    return std::vector<uint8_t>(dc.Bits(), dc.Bits() + static_cast<size_t>(dc.Stride()) * dc.Height());
}

}  // namespace

TEST(DeviceContext, RowsAreRoundedToFourBytesAndTopDown) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(3, 2, 24));
    // 3 pixels of 3 bytes make 9, rounded up to 12.
    EXPECT_EQ(dc.Stride(), 12);
    dc.SetPixel(2, 1, 0x123456);
    const uint8_t* p = dc.Bits() + 12 + 6;  // row 1, pixel 2: blue, green, red
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x56);
    EXPECT_EQ(dc.GetPixel(2, 1), 0x123456u);
    EXPECT_EQ(dc.GetPixel(3, 1), kNoColor);

    CDeviceContext dc32;
    ASSERT_TRUE(dc32.CreateBitmap(3, 2, 32));
    EXPECT_EQ(dc32.Stride(), 12);
    dc32.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(dc32.Bits()[3], 0xFF);  // drawn pixels are opaque
    // Byte 7 is the fourth byte of pixel 1, which nothing has drawn yet: a new bitmap starts out
    // as zeros.
    EXPECT_EQ(dc32.Bits()[7], 0x00);

    EXPECT_FALSE(dc.CreateBitmap(0, 5, 24));
    EXPECT_FALSE(dc.CreateBitmap(5, 5, 8));
}

TEST(DeviceContext, SixteenBitRowsHoldFiveBitsPerComponent) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(3, 2, 16));
    // 3 pixels of 2 bytes make 6, rounded up to 8, so row 1 starts at byte 8.
    EXPECT_EQ(dc.Stride(), 8);
    dc.SetPixel(1, 1, 0x0000FF);  // red, 0x00BBGGRR
    EXPECT_EQ(dc.Bits()[8 + 2], 0x00);
    EXPECT_EQ(dc.Bits()[8 + 3], 0x7C);  // the word 0x7C00
    EXPECT_EQ(dc.GetPixel(1, 1), 0x0000FFu);
    dc.SetPixel(0, 0, 0x102030);
    // Blue 0x10 is stored as 0x10 >> 3 = 2 and read as 2 << 3 | 7 = 0x17; green 0x20 gives 0x27
    // and red 0x30 gives 0x37 in the same way.
    EXPECT_EQ(dc.GetPixel(0, 0), 0x172737u);  // five bits kept, the low three set again
    // Copies between forms convert each pixel.
    CDeviceContext out;
    ASSERT_TRUE(out.CreateBitmap(4, 4, 32));
    // Source (1, 1) lands on (2, 3) and source (0, 0) on (1, 2).
    out.BitBlt(1, 2, 3, 2, dc, 0, 0);
    EXPECT_EQ(out.GetPixel(2, 3), 0x0000FFu);
    EXPECT_EQ(out.GetPixel(1, 2), 0x172737u);
    EXPECT_EQ(out.GetPixel(0, 0), 0x000000u);
    // Source (2, 1), the last pixel of its bitmap, would land on (-1, -1), and target (0, 0) would
    // need source (3, 2), which does not exist. Nothing is left to copy, so the target keeps its
    // zeros.
    out.BitBlt(-1, -1, 9, 9, dc, 2, 1);  // clipped to both bitmaps
    EXPECT_EQ(out.GetPixel(0, 0), 0x000000u);
}

// Copies between 24- and 32-bit rows move whole pixels: the colours arrive, a 32-bit target's fourth
// byte is 0xFF, and the pixels beside the copied area keep theirs.
TEST(DeviceContext, CopiesBetweenTwentyFourAndThirtyTwoBitRows) {
    for (int32_t from : {24, 32})
        for (int32_t to : {24, 32}) {
            CDeviceContext source, target;
            ASSERT_TRUE(source.CreateBitmap(5, 3, from));
            ASSERT_TRUE(target.CreateBitmap(6, 4, to));
            // The factor runs from 1 to 15, so every source pixel has its own colour and no
            // component carries into the next (3 * 15 = 45). A copy that is off by one pixel
            // therefore shows.
            for (int32_t y = 0; y < 3; y++)
                for (int32_t x = 0; x < 5; x++) source.SetPixel(x, y, 0x010203u * (1 + x + 5 * y));
            target.FillRect(CRect{0, 0, 6, 4}, 0xABCDEF);
            target.BitBlt(1, 1, 4, 2, source, 1, 0);
            for (int32_t y = 0; y < 4; y++)
                for (int32_t x = 0; x < 6; x++) {
                    const bool copied = x >= 1 && x < 5 && y >= 1 && y < 3;
                    // The copy starts at source column 1 and target column 1, so x is the same on
                    // both sides, while target row y comes from source row y - 1.
                    const uint32_t want = copied ? 0x010203u * (1 + x + 5 * (y - 1)) : 0xABCDEFu;
                    EXPECT_EQ(target.GetPixel(x, y), want) << from << " to " << to << " at " << x << "," << y;
                    // Checked outside the copied area as well, since FillRect must also leave the
                    // fourth byte at 0xFF.
                    if (to == 32) EXPECT_EQ(target.Bits()[y * target.Stride() + x * 4 + 3], 0xFF);
                }
        }
}

TEST(DeviceContext, DrawsIntoACallersBitmapWithItsOwnRowLength) {
    std::vector<uint8_t> rows(3 * 16, 0xEE);  // three rows of 16 bytes for 4 pixels of 24 bits
    CDeviceContext dc;
    ASSERT_TRUE(dc.Attach(rows.data(), 4, 3, 24, 16));
    EXPECT_EQ(dc.Stride(), 16);
    dc.FillRect(CRect{0, 0, 4, 3}, 0x102030);
    EXPECT_EQ(rows[16 + 3 * 3 + 0], 0x10);  // row 1, pixel 3: blue, green, red
    EXPECT_EQ(rows[16 + 3 * 3 + 2], 0x30);
    EXPECT_EQ(rows[12], 0xEE);  // the padding of a row stays the caller's
    // A row length of 0 asks for the computed one: 3 pixels of 4 bytes, 12. Attaching again
    // replaces the earlier bitmap without a Detach between.
    ASSERT_TRUE(dc.Attach(rows.data(), 3, 2, 32, 0));
    EXPECT_EQ(dc.Stride(), 12);
    dc.Detach();
    EXPECT_EQ(rows[0], 0x10);  // detaching leaves the caller's bytes alone

    ErrorSink sink;
    // One byte is enough as a target because these calls must be refused before anything is
    // written.
    uint8_t byte = 0;
    EXPECT_FALSE(dc.Attach(nullptr, 4, 3, 24, 0));
    EXPECT_FALSE(dc.Attach(&byte, 4, 3, 24, 8));  // rows shorter than their pixels
    // 2^30 pixels of 4 bytes make a row of 2^32 bytes, more than a 32-bit length can hold.
    EXPECT_FALSE(dc.Attach(&byte, 1 << 30, 1, 32, 0));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>(3, "Cannot draw into that bitmap"));
    EXPECT_EQ(dc.Bits(), nullptr);
}

TEST(DeviceContext, FillsFramesAndClips) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(20, 20, 32));
    dc.FillRect(CRect{0, 0, 20, 20}, kWhite);
    // The frame is one pixel wide and lies inside the rectangle: columns 2 to 7 and rows 3 to 8.
    dc.FrameRect(CRect{2, 3, 8, 9}, kRed);
    EXPECT_EQ(dc.GetPixel(2, 3), kRed);
    EXPECT_EQ(dc.GetPixel(7, 8), kRed);
    EXPECT_EQ(dc.GetPixel(8, 8), kWhite);  // right edge exclusive
    EXPECT_EQ(dc.GetPixel(3, 4), kWhite);  // inside stays

    CRect clip{10, 10, 15, 15};
    // The clip is set before the origin moves and stays where it was in device pixels; only the
    // rectangle drawn afterwards is shifted.
    dc.SetClipRect(&clip);
    dc.SetOrigin(5, 5);
    dc.FillRect(CRect{0, 0, 20, 20}, kBlue);  // device 5..25, clipped to 10..15
    dc.SetOrigin(0, 0);
    dc.SetClipRect(nullptr);
    // Column 2 is the red frame's left edge, so the blue fill has not spilled further left.
    EXPECT_EQ(InkBox(dc, kWhite).left, 2);
    EXPECT_EQ(dc.GetPixel(10, 10), kBlue);
    EXPECT_EQ(dc.GetPixel(14, 14), kBlue);
    EXPECT_EQ(dc.GetPixel(15, 14), kWhite);
    EXPECT_EQ(dc.GetPixel(9, 12), kWhite);
    dc.FillRect(CRect{-50, -50, 100, 3}, kRed);  // reaches past the bitmap
    EXPECT_EQ(dc.GetPixel(19, 2), kRed);
}

TEST(DeviceContext, EllipseFillsWithBrushAndOutlinesWithPen) {
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(21, 21, 24));
    dc.FillRect(CRect{0, 0, 21, 21}, kWhite);
    dc.SetBrushColor(kBlue);
    dc.SetPenColor(kRed);
    dc.Ellipse(0, 0, 21, 21);
    EXPECT_EQ(dc.GetPixel(10, 10), kBlue);
    EXPECT_EQ(dc.GetPixel(10, 0), kRed);
    EXPECT_EQ(dc.GetPixel(0, 10), kRed);
    EXPECT_EQ(dc.GetPixel(20, 10), kRed);
    EXPECT_EQ(dc.GetPixel(10, 20), kRed);
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(20, 20), kWhite);
    // The box covers pixels 0 to 20, so the mirror image of x is 20 - x, with column 10 and row 10
    // as the axes.
    for (int y = 0; y < 21; y++)  // symmetric both ways
        for (int x = 0; x < 21; x++) {
            EXPECT_EQ(dc.GetPixel(x, y), dc.GetPixel(20 - x, y));
            EXPECT_EQ(dc.GetPixel(x, y), dc.GetPixel(x, 20 - y));
        }
    // Without a pen colour no outline is drawn, and the brush fills out to the pixels the pen had
    // covered.
    dc.SetPenColor(kNoColor);
    dc.Ellipse(0, 0, 21, 21);
    EXPECT_EQ(dc.GetPixel(10, 0), kBlue);
}

TEST(DeviceContext, EightBitAndWideTextGiveTheSamePixels) {
    CFont* font = MakeFont("DejaVu Sans", -15);
    // The escape \xE9 ends at the l because that is not a hexadecimal digit; a letter from a to f
    // there would be read as part of it.
    const char* ansi = "Hello, W\xE9lt \x80";  // Windows-1252: e acute and the euro sign
    const char16_t wide[] = u"Hello, W\u00E9lt \u20AC";
    CDeviceContext a, b;
    ASSERT_TRUE(a.CreateBitmap(160, 24, 24));
    ASSERT_TRUE(b.CreateBitmap(160, 24, 24));
    for (CDeviceContext* dc : {&a, &b}) {
        dc->FillRect(CRect{0, 0, 160, 24}, kWhite);
        dc->SelectFont(font);
        dc->SetTextColor(0x202020);
    }
    ASSERT_TRUE(a.TextOutAnsi(3, 2, ansi, static_cast<int32_t>(strlen(ansi))));
    ASSERT_TRUE(b.TextOutWide(3, 2, wide, static_cast<int32_t>(std::char_traits<char16_t>::length(wide))));
    EXPECT_EQ(Pixels(a), Pixels(b));
    int32_t wa = 0, wb = 0, ha = 0, hb = 0;
    ASSERT_TRUE(a.GetTextExtentAnsi(ansi, static_cast<int32_t>(strlen(ansi)), &wa, &ha));
    ASSERT_TRUE(b.GetTextExtentWide(wide, static_cast<int32_t>(std::char_traits<char16_t>::length(wide)), &wb, &hb));
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(ha, hb);
    CRect ink = InkBox(a, kWhite);
    EXPECT_GT(ink.Width(), wa / 2);
    EXPECT_GE(ink.left, 3);
    // One pixel more than the advance width is allowed, since a glyph's smoothed edge may reach
    // past it.
    EXPECT_LE(ink.right, 3 + wa + 1);
    // The font is deselected in both contexts before it is deleted, so neither is left holding a
    // deleted font.
    a.SelectFont(nullptr);
    b.SelectFont(nullptr);
    DeleteFont(font);
}

// Text mixes its colour into any background by the glyphs' coverage, at both depths the same way: the
// coverage is read back from white text drawn on black (each channel then equals it), and every
// pixel, fourth byte included, is checked against the mix worked out here.
TEST(DeviceContext, TextMixesItsColourByCoverageOverAnyBackground) {
    CFont* font = MakeFont("DejaVu Sans", -15);
    const char* text = "Mixed glyphs, odd & even: WAVE 0123";
    const int32_t n = static_cast<int32_t>(strlen(text)), w = 300, h = 24;
    CDeviceContext coverage;
    ASSERT_TRUE(coverage.CreateBitmap(w, h, 24));
    coverage.FillRect(CRect{0, 0, w, h}, 0);
    coverage.SelectFont(font);
    coverage.SetBkMode(kBkTransparent);
    coverage.SetTextColor(kWhite);
    ASSERT_TRUE(coverage.TextOutAnsi(3, 2, text, n));
    const uint32_t colour = 0x3060A0;
    const uint8_t ink[3] = {0x30, 0x60, 0xA0};  // blue, green, red as they lie in a pixel
    for (int32_t depth : {24, 32}) {
        SCOPED_TRACE(depth);
        CDeviceContext dc;
        ASSERT_TRUE(dc.CreateBitmap(w, h, depth));
        const int32_t bytes = depth / 8;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint8_t* p = dc.Bits() + y * dc.Stride() + x * bytes;
                // The background changes from pixel to pixel and wraps at 256, so the mix is tried
                // over many different values. In 32 bits every third column is opaque and the
                // others vary.
                p[0] = static_cast<uint8_t>(x * 31 + y * 7);
                p[1] = static_cast<uint8_t>(x * 3 + y * 17);
                p[2] = static_cast<uint8_t>(x * 11 + y * 5);
                if (bytes == 4) p[3] = static_cast<uint8_t>(x % 3 == 0 ? 255 : x * 7 + y * 13);
            }
        // Kept from before the text is drawn, because the expected mix needs the bytes that lay
        // underneath.
        const std::vector<uint8_t> before = Pixels(dc);
        dc.SelectFont(font);
        dc.SetBkMode(kBkTransparent);
        dc.SetTextColor(colour);
        ASSERT_TRUE(dc.TextOutAnsi(3, 2, text, n));
        int32_t partial = 0, mismatches = 0;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const uint32_t c = coverage.GetPixel(x, y) & 0xFF;
                partial += c > 0 && c < 255;
                const size_t at = static_cast<size_t>(y * dc.Stride() + x * bytes);
                for (int32_t k = 0; k < bytes; k++) {
                    const uint32_t under = before[at + k];
                    uint32_t want = under;
                    // Rounded to the nearest value: ink 48 over 100 at coverage 128 gives (6144 +
                    // 12700 + 127) / 255 = 74. With coverage 0 the pixel must stay exactly as it
                    // was.
                    if (c != 0 && k < 3) want = (ink[k] * c + under * (255 - c) + 127) / 255;
                    // The fourth byte adds up coverage instead of mixing a colour, and it rounds
                    // down: coverage 128 over 100 gives 128 + 12700 / 255 = 128 + 49 = 177.
                    if (c != 0 && k == 3) want = c == 255 ? 255 : c + under * (255 - c) / 255;
                    mismatches += dc.Bits()[at + k] != want;
                }
            }
        // Makes sure that enough smoothed edge pixels took part; at coverage 0 or 255 alone the
        // mixing formula would hardly be tested.
        EXPECT_GT(partial, 50);
        EXPECT_EQ(mismatches, 0);
        dc.SelectFont(nullptr);
    }
    coverage.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(DeviceContext, TextWidthIsTheSumOfAdvances) {
    CFont* font = MakeFont("Liberation Sans", -13);
    CDeviceContext dc;
    // No bitmap has been created: measuring text needs only a selected font.
    dc.SelectFont(font);
    // AVAVA and ffi are where kerning or ligatures would change the width; the extent must still
    // be the plain sum of the single advances.
    const char16_t text[] = u"Sum of advances, AVAVA ffi";
    int32_t sum = 0;
    for (char16_t c : std::u16string(text))
        sum += FontCharAdvance(font, c);
    int32_t cx = 0, cy = 0;
    ASSERT_TRUE(dc.GetTextExtentWide(text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)), &cx, &cy));
    EXPECT_EQ(cx, sum);
    CTextMetrics m;
    ASSERT_TRUE(dc.GetTextMetrics(&m));
    EXPECT_EQ(cy, m.height);
    dc.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(DeviceContext, OpaqueBackgroundFillsTheTextCell) {
    CFont* font = MakeFont("DejaVu Sans", -12, 0, kNonAntialiasedQuality);
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(100, 30, 32));
    dc.FillRect(CRect{0, 0, 100, 30}, kWhite);
    dc.SelectFont(font);
    // No background mode is set here, so this also shows that a new context draws text opaquely.
    dc.SetBkColor(kBlue);
    dc.SetTextColor(kRed);
    ASSERT_TRUE(dc.TextOutAnsi(5, 4, "Cell", 4));
    int32_t cx = 0, cy = 0;
    dc.GetTextExtentAnsi("Cell", 4, &cx, &cy);
    CRect box = InkBox(dc, kWhite);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 4);
    // The filled cell starts at the text position and is exactly as large as the measured extent,
    // including the parts no glyph touches.
    EXPECT_EQ(box.right, 5 + cx);
    EXPECT_EQ(box.bottom, 4 + cy);
    int red = 0;
    for (int y = 0; y < 30; y++)  // without anti-aliasing only the two colours appear
        for (int x = 0; x < 100; x++) {
            uint32_t c = dc.GetPixel(x, y);
            EXPECT_TRUE(c == kWhite || c == kBlue || c == kRed);
            red += c == kRed;
        }
    EXPECT_GT(red, 20);

    dc.FillRect(CRect{0, 0, 100, 30}, kWhite);
    dc.SetBkMode(kBkTransparent);
    dc.TextOutAnsi(5, 4, "Cell", 4);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 100; x++)
            EXPECT_NE(dc.GetPixel(x, y), kBlue);
    dc.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(DeviceContext, RotatedTextRunsUpwards) {
    // 900 tenths of a degree is a quarter turn counter-clockwise, so the text climbs from its
    // starting point at (10, 110).
    CFont* font = MakeFont("DejaVu Sans", -14, 900);
    CDeviceContext dc;
    ASSERT_TRUE(dc.CreateBitmap(40, 120, 24));
    dc.FillRect(CRect{0, 0, 40, 120}, kWhite);
    dc.SelectFont(font);
    dc.SetBkMode(kBkTransparent);
    ASSERT_TRUE(dc.TextOutAnsi(10, 110, "Vertical", 8));
    CRect ink = InkBox(dc, kWhite);
    EXPECT_GT(ink.Height(), 2 * ink.Width());
    EXPECT_GE(ink.left, 10);
    // The box's bottom is exclusive, so 111 means that row 110 is the lowest one with ink.
    EXPECT_LE(ink.bottom, 111);
    int32_t cx = 0, cy = 0;
    dc.GetTextExtentAnsi("Vertical", 8, &cx, &cy);
    // The extent is still measured along the baseline, so cx, a width, limits how far up the
    // turned text may reach.
    EXPECT_GE(ink.top, 110 - cx - 1);
    dc.SelectFont(nullptr);
    DeleteFont(font);
}

TEST(DeviceContext, DefaultFontAndFaceName) {
    // With neither a bitmap nor a font selected, the context still answers with its default face
    // and resolution.
    CDeviceContext dc;
    char face[64];
    EXPECT_GT(dc.GetTextFace(face, sizeof face), 0);
    EXPECT_STREQ(face, "DejaVu Sans");
    EXPECT_EQ(dc.GetDeviceCaps(kCapsLogPixelsY), 96);
}
