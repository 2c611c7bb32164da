// The cached drawing of elements: when a cache is made, what goes into it and in which order, when it
// is rebuilt, and when it is dropped.

#include <gtest/gtest.h>

#include "bitmap_test_support.h"
#include "raster/bitmap_filter.h"
#include "values/color_transform.h"

using namespace bitmap_test;

namespace {

// A filter that reaches a fixed number of pixels beyond its source and counts its runs; each run
// records two pixels of the cache it is given.
class ReachFilter : public CBitmapFilter {
public:
    explicit ReachFilter(int32_t reach) : CBitmapFilter(0), reach(reach) {}
    void InflateBounds(CRect& rect) override {
        rect.left -= reach, rect.top -= reach, rect.right += reach, rect.bottom += reach;
    }
    void Apply(CBitmapData* source, CBitmapData* destination, const CRect* clip, int32_t dx, int32_t dy) override {
        ++runs;
        EXPECT_EQ(source, destination);
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        corner = Word(source, 0, 0);
        inside = Word(source, reach, reach);
        format = source->format;
        width = source->width;
    }
    static uint32_t Word(CBitmapData* d, int32_t x, int32_t y) {
        const uint8_t* p = d->PixelAddress(x, y);
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    int32_t reach;
    int runs = 0;
    uint32_t corner = 0, inside = 0;
    PixelFormat format = 0;
    int32_t width = 0;
};

// A sprite of one opaque colour at (10, 10), with a filter of the reach in its "filters" unless the
// reach is negative.
struct Scene {
    Scene(int32_t w, int32_t h, int32_t reach)
        : element(NewSizedBitmap(w, h, kPixelBgr)), target(NewSizedBitmap(64, 64, kPixelBgr)) {
        FillCanvas(element.get(), 0, 128, 255);
        FillCanvas(target.get(), 0, 0, 0);
        element->SetEnableSprite(true);
        element->SetPosition(10, 10);
        if (reach >= 0) {
            filter = new ReachFilter(reach);
            Filters()->AddUnit(filter, 0, 0);
        }
    }
    CArray* Filters() const { return element->GetFilters(); }
    CBitmap* Cache() const { return AsBitmap(element->PropertyUnit(kImageBitmapCache)); }
    bool Draw() { return element->DrawCached(target.get(), nullptr, 0, 0, 0); }
    Held element;
    Held target;
    ReachFilter* filter = nullptr;
};

}  // namespace

TEST(ElementCache, ColorTransformDrawsThroughAFreshFormat4CacheBeforeTheFilters) {
    Scene s(6, 4, 2);
    s.element->GetColorTransform()->blueMultiplier = 0;
    ASSERT_TRUE(s.element->NeedsBitmapCache());
    EXPECT_TRUE(s.Draw());
    CBitmap* cache = s.Cache();
    ASSERT_NE(cache, nullptr);
    // The cache covers the bounds grown by the filter's reach, in 32 bits; it started transparent white
    // (the colour transform then took the blue of every pixel) and the colour transform ran before the
    // filter.
    EXPECT_EQ(s.filter->runs, 1);
    EXPECT_EQ(s.filter->format, kPixelBgra);
    EXPECT_EQ(s.filter->width, 6 + 4);
    EXPECT_EQ(cache->GetBitmapData()->height, 4 + 4);
    EXPECT_EQ(s.filter->corner, 0x00FFFF00u);
    EXPECT_EQ(s.filter->inside, 0xFF008000u);
    // The cache lands where the element would: blue taken away, the margin left transparent.
    EXPECT_EQ(ColorAt(s.target.get(), 10, 10), (std::vector<int>{0, 128, 0}));
    EXPECT_EQ(ColorAt(s.target.get(), 15, 13), (std::vector<int>{0, 128, 0}));
    EXPECT_EQ(ColorAt(s.target.get(), 9, 10), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ColorAt(s.target.get(), 16, 10), (std::vector<int>{0, 0, 0}));

    // Drawing the clean cache again runs nothing; a redraw of the element rebuilds it once.
    FillCanvas(s.target.get(), 0, 0, 0);
    EXPECT_TRUE(s.Draw());
    EXPECT_EQ(s.filter->runs, 1);
    EXPECT_EQ(ColorAt(s.target.get(), 12, 12), (std::vector<int>{0, 128, 0}));
    s.element->RedrawSelf();
    s.Draw();
    s.Draw();
    EXPECT_EQ(s.filter->runs, 2);
    // With a scroll offset the cache moves with the element.
    FillCanvas(s.target.get(), 0, 0, 0);
    s.element->DrawCached(s.target.get(), nullptr, 3, 4, 0);
    EXPECT_EQ(ColorAt(s.target.get(), 7, 6), (std::vector<int>{0, 128, 0}));
    EXPECT_EQ(ColorAt(s.target.get(), 6, 6), (std::vector<int>{0, 0, 0}));

    // Drawing flags other than 0 draw directly, keeping the cache.
    FillCanvas(s.target.get(), 0, 0, 0);
    s.element->DrawCached(s.target.get(), nullptr, 0, 0, kDrawPlain);
    EXPECT_EQ(s.filter->runs, 2);
    EXPECT_NE(s.Cache(), nullptr);

    // Without the last filter and the colour transform the next draw drops the cache and draws the
    // element itself.
    s.Filters()->ClearArray(1);
    s.element->GetColorTransform()->SetIdentity();
    s.element->RedrawSelf();
    FillCanvas(s.target.get(), 0, 0, 0);
    EXPECT_TRUE(s.element->HasCachedDrawing());
    EXPECT_TRUE(s.Draw());
    EXPECT_EQ(s.Cache(), nullptr);
    EXPECT_FALSE(s.element->HasCachedDrawing());
    EXPECT_EQ(ColorAt(s.target.get(), 10, 10), (std::vector<int>{0, 128, 255}));
}

TEST(ElementCache, AColorTransformAloneCachesAndItsRemovalDropsTheCache) {
    Scene s(5, 5, -1);
    EXPECT_FALSE(s.element->HasCachedDrawing());
    s.element->GetColorTransform()->redMultiplier = 55;
    s.element->GetColorTransform()->redOffset = 200;
    s.Draw();
    ASSERT_NE(s.Cache(), nullptr);
    EXPECT_EQ(s.Cache()->GetBitmapData()->width, 5);
    EXPECT_EQ(ColorAt(s.target.get(), 12, 12), (std::vector<int>{200, 128, 255}));
    s.element->GetColorTransform()->SetIdentity();
    FillCanvas(s.target.get(), 0, 0, 0);
    s.Draw();
    EXPECT_EQ(s.Cache(), nullptr);
    EXPECT_EQ(ColorAt(s.target.get(), 12, 12), (std::vector<int>{0, 128, 255}));
}

TEST(ElementCache, ARedrawRequestForChangedPixelsRebuildsTheCacheOfABitmapWithItsOwnCanvas) {
    Scene s(5, 5, -1);
    s.element->AssignBooleanAt(kImageCacheAsBitmap, true);
    s.Draw();
    ASSERT_NE(s.Cache(), nullptr);
    EXPECT_EQ(ColorAt(s.target.get(), 12, 12), (std::vector<int>{0, 128, 255}));
    // Only the pixels change; the request with the flag set says so.
    FillCanvas(s.element.get(), 255, 0, 0);
    s.element->Redraw(true);
    EXPECT_TRUE(s.element->dirtyRects.empty());
    s.Draw();
    EXPECT_EQ(ColorAt(s.target.get(), 12, 12), (std::vector<int>{255, 0, 0}));
}

TEST(ElementCache, CacheAsBitmapStartsFromTransparentWhite) {
    Scene s(3, 3, 1);
    s.element->AssignBooleanAt(kImageCacheAsBitmap, true);
    s.Draw();
    ASSERT_NE(s.Cache(), nullptr);
    EXPECT_EQ(s.filter->corner, 0x00FFFFFFu);
    EXPECT_EQ(s.filter->inside, 0xFF0080FFu);
    EXPECT_EQ(ColorAt(s.target.get(), 11, 11), (std::vector<int>{0, 128, 255}));
    // An element that is no sprite is never cached.
    s.element->SetEnableSprite(false);
    s.element->RedrawSelf();
    s.Draw();
    EXPECT_EQ(s.Cache(), nullptr);
    EXPECT_EQ(s.filter->runs, 1);
}

TEST(ElementCache, BoundsGrownPast2880PixelsDropTheCacheAndDrawDirectly) {
    // 2,876 + 2 x 2 = 2,880 is still cached; a reach of 3 makes 2,882 and the element is drawn as it is.
    Scene s(2876, 2, 2);
    s.element->AssignBooleanAt(kImageCacheAsBitmap, true);
    s.Draw();
    ASSERT_NE(s.Cache(), nullptr);
    EXPECT_EQ(s.filter->runs, 1);
    EXPECT_EQ(s.filter->width, 2880);
    s.filter->reach = 3;
    s.element->RedrawSelf();
    FillCanvas(s.target.get(), 0, 0, 0);
    EXPECT_TRUE(s.Draw());
    EXPECT_EQ(s.Cache(), nullptr);
    EXPECT_EQ(s.filter->runs, 1);
    EXPECT_EQ(ColorAt(s.target.get(), 20, 11), (std::vector<int>{0, 128, 255}));
    // The window bounds grow with the filters unless asked not to.
    CRect grown = s.element->GetWindowBounds(2);
    CRect plain = s.element->GetWindowBounds(0x42);
    EXPECT_EQ(grown.left, plain.left - 3);
    EXPECT_EQ(grown.bottom, plain.bottom + 3);
}

TEST(ElementCache, FilterFeaturesLeaveTheFiltersEmptyAndTheColorTransformAsSet) {
    Held element(NewSizedBitmap(4, 4, kPixelBgr));
    element->GetFilters()->AddUnit(new ReachFilter(1), 0, 0);
    element->GetColorTransform()->redOffset = 7;
    element->UpdateFiltersFromFeatures();
    EXPECT_EQ(element->GetFilters()->Count(), 0);
    EXPECT_EQ(element->GetColorTransform()->redOffset, 7);
}
