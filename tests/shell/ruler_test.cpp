// Ruler steps and ruler drawing (shell/ruler.h).
#include "shell/ruler.h"

#include "elements/scrollbar.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"

using bitmap_test::Held;
using bitmap_test::NewSizedBitmap;

TEST(Ruler, StepsAreOneOrFiveTimesAPowerOfTen) {
    struct Case { double a, step; } cases[] = {
        {0.37, 0.5}, {0.62, 1}, {3, 5}, {5, 10}, {10, 10}, {1, 1}, {0.05, 0.1}, {420, 500},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NiceRulerStep(c.a, 40, 40), c.step) << c.a;
    EXPECT_DOUBLE_EQ(NiceRulerStep(10, 400, 40), 1);  // one label every 40 pixels
    EXPECT_EQ(NiceRulerStep(0, 400, 40), 0);
    EXPECT_EQ(NiceRulerStep(10, 0, 40), 0);
}

namespace {

// 0x00RRGGBB of a canvas pixel.
uint32_t At(CBitmap* b, int32_t x, int32_t y) {
    const uint8_t* p = b->GetBitmapData()->PixelAt(x, y);
    return p == nullptr ? 0xFFFFFFFF : (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

void Clear(CBitmap* b) {
    CBitmapData* d = b->GetBitmapData();
    d->SetColor(200, 200, 200, 255);
    d->FillRect(CRect{0, 0, d->width, d->height});
}

bool Inked(CBitmap* b, int32_t left, int32_t right) {
    for (int32_t y = 9; y < 18; ++y)
        for (int32_t x = left; x < right; ++x)
            if ((At(b, x, y) & 0xFF) < 0x80) return true;  // the dark grey of a glyph
    return false;
}

}  // namespace

TEST(Ruler, TicksAndLabelsFollowTheScrollPosition) {
    Held canvas(NewSizedBitmap(200, 20, kPixelBgra));
    Clear(canvas.get());
    DrawRuler(canvas.get(), CRect{0, 0, 200, 20}, 1, 40, 4, false);
    // No tick on the left edge, but its label; major ticks 8 pixels high, minor ones 2.
    EXPECT_EQ(At(canvas.get(), 0, 0), 0xC8C8C8u);
    EXPECT_TRUE(Inked(canvas.get(), 1, 12));
    EXPECT_EQ(At(canvas.get(), 40, 7), 0x404040u);
    EXPECT_EQ(At(canvas.get(), 41, 7), 0xFFFFFFu);
    EXPECT_EQ(At(canvas.get(), 40, 8), 0xC8C8C8u);
    EXPECT_EQ(At(canvas.get(), 4, 1), 0x404040u);
    EXPECT_EQ(At(canvas.get(), 4, 2), 0xC8C8C8u);

    // Scrolled by 10: the ticks move left by 10 and the first label goes with its tick.
    canvas->EnableScrollbars(true);
    CScrollbar* bars = canvas->GetScrollbar();
    ASSERT_NE(bars, nullptr);
    bars->SetFrame(CRect{0, 0, 200, 20}, nullptr, nullptr);
    bars->SetLimitX(1000);
    bars->SetPosX(10);
    Clear(canvas.get());
    DrawRuler(canvas.get(), CRect{0, 0, 200, 20}, 1, 40, 4, false);
    EXPECT_EQ(At(canvas.get(), 30, 7), 0x404040u);
    EXPECT_EQ(At(canvas.get(), 40, 7), 0xC8C8C8u);

    // A frame timeline: later labels end before their ticks.
    bars->SetPosX(0);
    Clear(canvas.get());
    DrawRuler(canvas.get(), CRect{0, 0, 200, 20}, 10, 40, 4, true);
    EXPECT_TRUE(Inked(canvas.get(), 20, 39));
    EXPECT_FALSE(Inked(canvas.get(), 42, 60));

    // Spacings that cannot be drawn draw nothing.
    Clear(canvas.get());
    DrawRuler(canvas.get(), CRect{0, 0, 200, 20}, 1, 0, 0, false);
    DrawRuler(canvas.get(), CRect{0, 0, 200, 20}, 1, -5, 1e-300, false);
    EXPECT_FALSE(Inked(canvas.get(), 0, 200));
}
