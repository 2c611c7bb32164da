// The GRADIENT tag: the page's background gradients, made anew by each parse.
#include "object/array.h"
#include "page_test_support.h"
#include "vector/gradient.h"

using namespace page_test;

namespace {

// Reads back the gradients a page keeps in its gradient_array property, which the tests compare
// with the GRADIENT tags they parsed. The helper gives null when the property is absent or holds
// something other than an array, checking the kind before the cast. The list is fetched again
// after each parse, because a pointer from an earlier one may no longer be the page's current
// list.
CArray* Gradients(CHTML* page) {
    int32_t i = page->FindProperty("gradient_array");
    CUnit* v = i < 0 ? nullptr : page->PropertyValue(i);
    return v != nullptr && v->IsObject() && v->IsArray() ? static_cast<CArray*>(v) : nullptr;
}

TEST(GradientTag, StopsPlacementAndOnePerParse) {
    Page page("<GRADIENT COLOR=#FF0000 POS=30 COLOR=#0000FF COLOR=#00FF00 ANGLE=45 DITHER WIDTH=100 HEIGHT=50>"
              "x</GRADIENT>");
    for (int parse = 0; parse < 2; parse++) {
        ASSERT_TRUE(page->Parse());
        CArray* list = Gradients(page.get());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), 1) << "parse " << parse;  // a parse does not add to the last one's
        CUnit* unit = list->ItemAt(0);
        ASSERT_TRUE(unit->IsObject() && unit->IsGradient());
        auto* g = static_cast<CGradient*>(unit);
        // POS places the stop that the next COLOR fills; a third COLOR adds a stop at 50.
        ASSERT_EQ(g->stopCount, 3);
        const uint8_t colours[3][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
        // POS is a percentage: 30 becomes 0.3 for the blue stop, and green, which has no POS,
        // lands on 0.5.
        const float positions[3] = {0.0f, 0.3f, 0.5f};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(g->stopColor[i][0], colours[i][0]) << i;
            EXPECT_EQ(g->stopColor[i][1], colours[i][1]) << i;
            EXPECT_EQ(g->stopColor[i][2], colours[i][2]) << i;
            EXPECT_FLOAT_EQ(g->stopPosition[i], positions[i]) << i;
        }
        EXPECT_EQ(g->GetNumberProperty("angle"), 45);
        EXPECT_TRUE(g->dither);
        EXPECT_EQ(g->width, 100);
        EXPECT_EQ(g->height, 50);
    }
    page->SetText("plain");
    ASSERT_TRUE(page->Parse());
    // Without the tag the property is still an array, only empty, so the helper does not return
    // null here.
    EXPECT_EQ(Gradients(page.get())->Count(), 0);
}

TEST(GradientTag, ExtremeSizesAndManyColoursStayInRange) {
    Page page("<GRADIENT WIDTH=99999999 HEIGHT=-99999999 COLOR=red COLOR=red COLOR=red COLOR=red COLOR=red "
              "COLOR=red COLOR=red COLOR=red COLOR=red COLOR=red POS=1e308>");
    ASSERT_TRUE(page->Parse());
    auto* g = static_cast<CGradient*>(Gradients(page.get())->ItemAt(0));
    // Sizes are clamped to the signed 16-bit range, -32768 to 32767, instead of wrapping.
    EXPECT_EQ(g->width, 32767);
    EXPECT_EQ(g->height, -32768);
    // Ten colours are enough to reach the limit, and the count stops there.
    EXPECT_EQ(g->stopCount, kGradientMaxStops);
}

}  // namespace
