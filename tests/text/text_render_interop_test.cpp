// The text element drawn on a canvas beside the same text drawn by cairo at the same em size: outside
// 2 pixels of any edge, at most 1% of the pixels differ by more than 10%.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/charset.h"
#include "core/drawing.h"
#include "elements/text/text_element.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "support/test_env.h"
#include "text_test_support.h"
#include "values/value_units.h"

using namespace text_test;

namespace {

// The canvas size is also passed to the cairo script so that both pictures match pixel for pixel.
// kOrigin is the margin in pixels left of and above the text.
constexpr int32_t kWidth = 640, kHeight = 90, kOrigin = 20;

// Writes an 8-bit binary greymap, rows from the top, each pixel the plain mean of its three
// channels: 255, 255 and 0 give 170. PixelAt has to select the pixel before ReadPixel loads its
// colour. A file that cannot be opened fails the test but returns only from this function.
void WritePgm(CBitmapData* data, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P5\n%d %d\n255\n", data->width, data->height);
    for (int32_t y = 0; y < data->height; y++)
        for (int32_t x = 0; x < data->width; x++) {
            data->PixelAt(x, y);
            data->ReadPixel();
            std::fputc((data->red + data->green + data->blue) / 3, f);
        }
    std::fclose(f);
}

// Keeps spaces and UTF-8 bytes together as one shell argument. The string must not contain a
// single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST_F(Text, InteropElementDrawsLikeCairo) {
    const char* text = "Hamburg \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe4\xb8\xad\xe6\x96\x87 \xc3\xa9";
    const std::string dir = (std::filesystem::path(TestTempDir()) / "text_render").string();
    std::filesystem::create_directories(dir);
    // Where the element puts its first pen: left bearing and ascent of the font made 5 times as high.
    CFont* font = CreateFontEx("DejaVu Sans", 250, 400, false, 0, true);
    ASSERT_NE(font, nullptr);
    // The identity in 16.16 fixed point with y negated, so the metrics have y pointing down as on
    // the canvas.
    const CGlyphMatrix flip = {65536, 0, 0, -65536};
    double bearing = 0, ascent = 0;
    bool utf8 = TextReadsAsUtf8(text, 0);
    for (int pos = 0; text[pos] != 0; pos++) {
        uint32_t code = NextTextChar(text, pos, utf8, 0);
        CGlyphMetrics m{};
        // No buffer is passed, since only the metrics are wanted.
        FontGlyphOutline(font, code, &m, 0, nullptr, &flip);
        if (pos == 0)
            bearing = m.originX * 0.2;
        // With y flipped, originY is the depth below the baseline, so the box height minus it is
        // the height above: a box of 13 with originY 3 rises 10. The tallest glyph of the text
        // decides, whereas the bearing comes from the first glyph alone. The factor 0.2 turns the
        // 250-high font back into the height of 50.
        ascent = std::max(ascent, (static_cast<double>(m.blackBoxY) - m.originY) * 0.2);
    }
    // Has to be read before the font is deleted.
    const double em = FontPixelsPerEm(font) * 0.2;
    DeleteFont(font);

    // The same text must match cairo in all four combinations of mode and charset.
    for (const char* mode : {"single", "separate"}) {
        for (const char* charset : {"normal", "unicode"}) {
            Held<CTextElement> t(new CTextElement(1));
            {
                Held<CUnit> v(NewStringUnit(text));
                t->SetPropertyUnit("text", v.get(), 0, nullptr);
            }
            {
                Held<CUnit> v(NewStringUnit(mode));
                t->SetPropertyUnit("letter_mode", v.get(), 0, nullptr);
            }
            {
                Held<CUnit> v(NewStringUnit(charset));
                t->SetPropertyUnit("font_charset", v.get(), 0, nullptr);
            }
            {
                Held<CUnit> v(NewStringUnit("DejaVu Sans"));
                t->SetPropertyUnit("font_face", v.get(), 0, nullptr);
            }
            // Builds the shapes from the properties, so it follows the last of them and precedes
            // the drawing.
            t->Rebuild(false);
            Held<CBitmap> canvas(new CBitmap(1));
            CBitmapData* ours = canvas->GetBitmapData();
            ours->SetSize(kWidth, kHeight, kPixelBgr);
            ours->AllocatePixels();
            ours->SetColor(255, 255, 255, 255);
            ours->FillRect(CRect{0, 0, kWidth, kHeight});
            // Offsets of -20 put the element's origin at pixel (20,20).
            t->DrawIntoCanvas(canvas.get(), nullptr, -kOrigin, -kOrigin, 0);
            std::string name = dir + "/" + mode + "_" + charset;
            WritePgm(ours, name + ".pgm");
            std::string script = VORP_SOURCE_DIR;
            script += "/tests/text/text_reference.py";
            char numbers[128];
            // cairo starts from a pen on the baseline, while the element's origin is at the left
            // of the ink and the top of the tallest letter. A bearing of 2 and an ascent of 40 put
            // the pen at (18,60).
            std::snprintf(numbers, sizeof numbers, "%d %d %.4f %.4f %.4f", kWidth, kHeight, em, kOrigin - bearing,
                          kOrigin + ascent);
            bool ok = false;
            RunCommand("/usr/bin/python3 " + Quote(script) + " draw " + Quote(name + "_cairo.png") + " " + numbers +
                           " " + Quote(text) + " 'DejaVu Sans' 'Droid Sans Fallback'",
                       &ok);
            ASSERT_TRUE(ok);
            std::string result = RunCommand("/usr/bin/python3 " + Quote(script) + " compare " + Quote(name + ".pgm") +
                                                " " + Quote(name + "_cairo.png"),
                                            &ok);
            ASSERT_TRUE(ok) << result;
            double share = 1;
            long band = 0, inkOurs = 0, inkTheirs = 0;
            // The script must answer with four numbers: the differing share, the band, and the two
            // amounts of ink. The band is not checked itself but appears in the failure message.
            ASSERT_EQ(std::sscanf(result.c_str(), "%lf %ld %ld %ld", &share, &band, &inkOurs, &inkTheirs), 4) << result;
            EXPECT_LE(share, 0.01) << mode << " " << charset << ": " << result << " (" << name << ")";
            // Two blank pictures would agree perfectly, so a minimum of ink is required as well.
            EXPECT_GT(inkOurs, 1500) << mode << " " << charset;
            // The brush's anti-aliasing at 50% draws the stems a little lighter than cairo's coverage.
            EXPECT_NEAR(static_cast<double>(inkOurs), static_cast<double>(inkTheirs), inkTheirs * 0.25)
                << mode << " " << charset;
        }
    }
}
