// The installed fonts and their matching, against fontconfig's own command-line tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/drawing.h"
#include "elements/text/font_list.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "swf/swf_font.h"
#include "text_test_support.h"

using namespace text_test;

namespace {

// Drops empty lines but keeps repeats, which the sets in the test merge.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Cuts the text at the first '#', then keeps what follows the last '/'. Without a slash rfind
// gives npos, and npos + 1 is 0, so the whole name stays.
std::string BaseName(const std::string& path) {
    std::string p = path.substr(0, path.find('#'));
    return p.substr(p.rfind('/') + 1);
}

}  // namespace

TEST_F(Text, InteropInstalledFontsAreFcListsFamilies) {
    bool ok = false;
    auto all = Lines(RunCommand("fc-list --format '%{family[0]}\\n'", &ok));
    ASSERT_TRUE(ok);
    auto outline = Lines(RunCommand("fc-list ':outline=true' --format '%{family[0]}\\n'", &ok));
    std::set<std::string> families, outlined(outline.begin(), outline.end());
    // The installed list holds no family name of 32 bytes or more, so such names are left out
    // here; size() counts bytes, not characters.
    for (const std::string& f : all)
        if (f.size() < 32)
            families.insert(f);  // std::set orders std::string by unsigned bytes
    BuildFontList();
    // ASSERT, because the loop steps through both lists together and a shorter set would run past
    // its end.
    ASSERT_EQ(InstalledFonts.Count(), static_cast<int32_t>(families.size()));
    auto expected = families.begin();
    for (int32_t i = 0; i < InstalledFonts.Count(); i++, ++expected) {
        auto* entry = static_cast<CInstalledFontEntry*>(InstalledFonts.GetPointer(i));
        EXPECT_EQ(entry->name.data, *expected);
        EXPECT_EQ(entry->truetype, outlined.count(*expected) ? 1 : 0) << *expected;
        EXPECT_EQ(entry->ItemType(), 26);
    }
    // The pictures: the name in ink, at most 8 preview heights wide.
    for (int32_t i = 0; i < InstalledFonts.Count(); i++) {
        auto* entry = static_cast<CInstalledFontEntry*>(InstalledFonts.GetPointer(i));
        // One preview height is a fifth of the vertical dots per inch: at 96 it is 19, so a
        // picture may be 152 wide and must be at least 17 high.
        const int32_t h = ScreenDpiY() / 5;
        EXPECT_LE(entry->width, 8 * h) << entry->name.data;
        EXPECT_GE(entry->height, h - 2) << entry->name.data;
        int32_t ink = 0;
        for (int32_t y = 0; y < entry->height; y++)
            for (int32_t x = 0; x < entry->width; x++)
                ink += entry->InkAt(x, y);
        EXPECT_GT(ink, 0) << entry->name.data;
    }
}

TEST_F(Text, InteropFacesResolveAsFcMatchDoes) {
    struct Case {
        const char* face;
        bool bold, italic;
        const char* pattern;
    };
    // fc-match answers with the nearest font even for an unknown family, so NoSuchFace checks that
    // the same fallback is chosen.
    const Case cases[] = {
        {"Arial", false, false, "Arial"},
        {"Times New Roman", false, false, "Times New Roman"},
        {"NoSuchFace", false, false, "NoSuchFace"},
        {"Arial", true, false, "Arial:bold"},
        {"Arial", false, true, "Arial:italic"},
        {"Liberation Serif", true, true, "Liberation Serif:bold:italic"},
    };
    for (const Case& c : cases) {
        CFont* font = CreateFontEx(c.face, -40, c.bold ? 700 : 400, c.italic, 0, true);
        ASSERT_NE(font, nullptr) << c.face;
        bool ok = false;
        // The pattern stands in single quotes for the shell, so it must not contain one itself.
        std::string file = RunCommand(std::string("fc-match -f '%{file}' '") + c.pattern + "'", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(BaseName(FontFileName(font)), BaseName(file)) << c.pattern;
        DeleteFont(font);
    }
    // A character the face lacks comes from the face fontconfig picks for it.
    CFont* arial = CreateFontEx("Arial", -40, 400, false, 134, true);
    ASSERT_NE(arial, nullptr);
    bool ok = false;
    std::string cjk = RunCommand("fc-match -f '%{file}' 'Arial:charset=4e2d'", &ok);
    EXPECT_EQ(BaseName(FontFileForChar(arial, 0x4E2D)), BaseName(cjk));
    // 'A' still comes from the face's own file: the fallback is chosen per character, not for the
    // whole font.
    EXPECT_EQ(BaseName(FontFileForChar(arial, 'A')), BaseName(FontFileName(arial)));

    // U+E000, which no installed face has, is the face's .notdef box in the preview, the outline and SWF.
    ASSERT_EQ(RunCommand("fc-list ':charset=e000'"), "");
    // With no font to fall back on, the face's own file is the answer. The assertion above stops
    // the test on a machine where some font does have U+E000.
    EXPECT_EQ(BaseName(FontFileForChar(arial, 0xE000)), BaseName(FontFileName(arial)));
    CGlyphImage image{};
    int64_t ax = 0, ay = 0;
    ASSERT_TRUE(FontRenderGlyph(arial, 0xE000, 0, 0, &image, &ax, &ay));
    EXPECT_GT(image.width * image.height, 50);
    EXPECT_GT(FontGlyphOutline(arial, 0xE000, nullptr, 0, nullptr, nullptr), 0);
    CSwfShapeRecords* shape = MakeSwfGlyph(0xE000, "Arial", 400, false, 134, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shape, nullptr);
    // More than four records rules out a shape that holds little besides its end record.
    EXPECT_GT(shape->records.Count(), 4);
    delete shape;
    DeleteFont(arial);
}
