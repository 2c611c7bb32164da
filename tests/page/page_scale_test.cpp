// Pages on a display of more dots per inch: text sizes in points give more pixels.
#include <cstdlib>
#include <string>

#include "page/page_draw.h"
#include "page_draw_support.h"
#include "support/test_files.h"

using namespace page_test;

namespace {

[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

// Rows of the canvas holding a pixel at least half dark (black text on white: an edge row of the
// letters' anti-aliasing does not count).
int32_t InkRows(CHTML* page) {
    CBitmapData* data = page->GetBitmapData();
    int32_t top = -1, bottom = -1;
    for (int32_t y = 0; y < data->height; y++)
        for (int32_t x = 0; x < data->width; x++)
            if ((PixelAt(page, x, y) >> 8 & 0xFF) < 0x80) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

int32_t CapHeight(const std::string& source, const char* scale) {
    setenv("VORP_UI_SCALE", scale, 1);
    Page page(source.c_str());
    DrawSource(page.get(), 400, 200);
    const int32_t rows = InkRows(page.get());
    unsetenv("VORP_UI_SCALE");
    return rows;
}

}  // namespace

TEST(PageScale, CapsAreTwiceAsTallAtTwiceTheResolution) {
    // From size 2 up: at the smallest size (8 pixels) the faces' hinting sets caps of 7 pixels.
    for (const char* font : {"<FONT FACE=Arial SIZE=2>", "<FONT FACE=Arial>", "<FONT FACE=\"Times New Roman\" SIZE=5>",
                             "<FONT FACE=Verdana SIZE=7><B>"}) {
        const std::string source = std::string(font) + "HEH";
        const int32_t single = CapHeight(source, "1"), twice = CapHeight(source, "2");
        EXPECT_GT(single, 4) << font;
        EXPECT_NEAR(twice, 2 * single, 1) << font << ": " << single << " then " << twice;
    }
}
