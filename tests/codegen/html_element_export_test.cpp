// The HTMLElement's export code: the ActionScript 3 text of the flash-style field and of the sprite
// style's drawing, as the class walk registers it, and the getURL button of a link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codegen/button_export.h"
#include "codegen/class_scripts.h"
#include "codegen/html_element_export.h"
#include "page/fields/html_element.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "script/event_scripts.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf_movies.h"
#include "timeline/project.h"
#include "timeline/timeline_support.h"
#include "values/color_value.h"
#include "values/value_units.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

// The value usually arrives straight from a New...Unit call with nobody holding it. The reference
// taken here keeps it alive during the property call, and the release afterwards gives up only
// this function's own hold.
void Set(CObject* o, const char* name, CUnit* v) {
    AddReference(v);
    o->SetPropertyUnit(name, v, 0, nullptr);
    ReleaseReference(v);
}

// Each test creates its own elements, so the fixture only has to make sure the engine is set up
// before the first one is constructed.
class HtmlElementCode : public ::testing::Test {
protected:
    void SetUp() override { EnsureSetup(); }
};

}  // namespace

TEST_F(HtmlElementCode, FlashStyleFieldText) {
    struct Case {
        const char* name;
        std::function<void(CHTMLElement*)> change;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Each case starts from a fresh element holding "Hi" and names pieces that must or must not
    // occur in the constructor text. The first case changes nothing, so its absent list shows that
    // colour, bold, background and embedding are written only once they are set.
    const Case cases[] = {
        {"device font", [](CHTMLElement*) {},
         {"var format:TextFormat = new TextFormat;\nformat.font = \"Arial\";\n", "format.size = 16;\n",
          "format.leftMargin = 2;\nwidth = 200;\nheight = 60;\ndefaultTextFormat = format;\n"},
         {"embedFonts", "format.color", "backgroundColor", "format.bold"}},
        {"embedded font",
         [](CHTMLElement* e) {
             // Exporting the font replaces "Arial" by the embedded symbol's name "myFont". The two
             // UTF-8 bytes C3 A9 are one character, U+00E9, and must come out as one numeric
             // reference.
             Set(e, "export_flash_font", NewStringUnit("export"));
             e->SetInitText("H\xC3\xA9");
         },
         {"format.font = \"myFont\";\n", "embedFonts = true;\n", "H&#xE9;</font>"},
         {}},
        {"12 points at adjust 3, bold, white on blue",
         [](CHTMLElement* e) {
             // The numbers fit (12 + 3) * 4 / 3 = 20, as the unadjusted 16 of the first case fits
             // 12 * 4 / 3. Colours are written as one decimal number with red in the high byte, so
             // white is 16777215 and pure blue is 255.
             Set(e, "export_adjust", NewNumberUnit(3));
             Set(e, "font_bold", NewBooleanUnit(true));
             Set(e, "text_color", NewColorUnit(255, 255, 255, 255));
             Set(e, "background", NewBooleanUnit(true));
             Set(e, "background_color", NewColorUnit(0, 0, 255, 255));
         },
         {"format.size = 20;\n", "format.bold = true;\n", "format.color = 16777215;\n", "background = true;\n",
          "backgroundColor = 255;\n"},
         {}},
        {"quotes, backslash and line breaks in the literal",
         [](CHTMLElement* e) { e->SetInitText("<A HREF='a\"b\\c'>say \"hi\"</A>\r\nnext"); },
         {"href=\\\"a&quot;b\\\\c\\\"", "say &quot;hi&quot;"},
         {"\r", "say \"hi\""}},
    };
    for (const Case& c : cases) {
        Held<CHTMLElement> e(new CHTMLElement(1));
        e->SetInitText("Hi");
        // The change runs after the default text is set, so a case can replace "Hi" with its own
        // source.
        c.change(e.get());
        CHtmlElementAs3Text text = WriteAs3TextFieldText(e.get());
        for (const char* p : c.present)
            EXPECT_NE(text.constructor.find(p), std::string::npos) << c.name << ": " << p << "\n" << text.constructor;
        for (const char* a : c.absent)
            EXPECT_EQ(text.constructor.find(a), std::string::npos) << c.name << ": " << a << "\n" << text.constructor;
        // The htmlText literal is one line of the constructor.
        size_t at = text.constructor.find("htmlText = \"");
        // This has to stop the test, because substr below throws when its start is npos.
        ASSERT_NE(at, std::string::npos);
        // The cut ends at the first line feed after the literal opens. A raw line break inside the
        // text would therefore end the piece early, without the closing quote and semicolon that
        // the next check looks for.
        std::string line = text.constructor.substr(at, text.constructor.find('\n', at) - at);
        EXPECT_EQ(line.substr(line.size() - 2), "\";") << c.name << ": " << line;
    }
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("H\xC3\xA9");
    Set(e.get(), "export_flash_font", NewStringUnit("export"));
    // The source embeds the font of a movie of ours by its symbol, the path escaped for its literal.
    EXPECT_EQ(WriteAs3TextFieldText(e.get(), "fonts\\it's.swf").members,
              "[Embed(source='fonts\\\\it\\'s.swf', symbol='myFont')]\nprivate var font2:Class;\n");
    // Without a movie path there is nothing to embed from, so no member is declared even though
    // the font is exported.
    EXPECT_EQ(WriteAs3TextFieldText(e.get()).members, "");
    // The range lists the characters the text uses, here H and U+00E9. Once outlines are exported,
    // the fixed range below replaces it and no longer depends on the text.
    EXPECT_EQ(HtmlElementUnicodeRange(e.get()), "U+0048,U+00E9");
    Set(e.get(), "export_font_outlines", NewBooleanUnit(true));
    EXPECT_EQ(HtmlElementUnicodeRange(e.get()), "U+0020-U+0080");
    EXPECT_STREQ(HtmlElementScriptBaseClass(e.get()), "Sprite");
    // The style alone decides the base class: the same element is a Sprite before this line and a
    // TextField after it.
    Set(e.get(), "export_style", NewStringUnit("flash"));
    EXPECT_STREQ(HtmlElementScriptBaseClass(e.get()), "TextField");
}

TEST_F(HtmlElementCode, SpriteDrawingAndMasker) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("short");
    Set(e.get(), "border", NewBooleanUnit(true));
    std::string members;
    std::string drawing = WriteAs3SpriteDrawing(e.get(), &members, nullptr);
    // The element is 200 by 60, and the border runs through the last pixel inside it, hence 199
    // and 59. The masker further down covers the area itself and so uses the full 200 and 60.
    EXPECT_EQ(drawing,
              "graphics.lineStyle (1, 0);\ngraphics.moveTo (0, 0);\ngraphics.lineTo (199, 0);\n"
              "graphics.lineTo (199, 59);\ngraphics.lineTo (0, 59);\ngraphics.lineTo (0, 0);\ngraphics.endFill();\n");
    EXPECT_TRUE(members.empty()) << "the text fits: no masker";
    // Ten lines do not fit into 60 pixels, which is what calls for the masker. The members string
    // was still empty after the first drawing, so the exact comparison also shows that the
    // declaration is added just once.
    std::string tall;
    for (int i = 0; i < 10; i++)
        tall += "line<BR>";
    e->SetInitText(tall.c_str());
    drawing = WriteAs3SpriteDrawing(e.get(), &members, nullptr);
    EXPECT_EQ(members, "public var masker:Sprite = new Sprite;\n");
    EXPECT_NE(drawing.find("masker.graphics.lineTo (200, 60);\n"), std::string::npos) << "the full size";
    EXPECT_NE(drawing.find("mask = masker;\n"), std::string::npos);
}

TEST_F(HtmlElementCode, ClassWalkRegistersTheFieldCode) {
    Held<CProject> project(Create<CProject>("Movie"));
    auto* e = new CHTMLElement(1);
    e->SetInitText("text");
    Set(e, "export_style", NewStringUnit("flash"));
    project->AddUnit(e, -1, kItemParent);
    project->SetOwners(nullptr, nullptr, nullptr, nullptr);
    for (int32_t mode : {0x20, 0x80, 4}) {
        // Entries of the previous mode must not count for the next one, so every round starts
        // without a registry. The pointer is nulled because the walk is expected to supply a new
        // one, which is read right after it.
        delete project->eventScripts;
        project->eventScripts = nullptr;
        AssembleClassScripts(project.get(), mode, 0, nullptr);
        // An element may have several entries, or none, in which case Entries gives null. The code
        // of those with event bit 2 is joined; an empty result counts as no field code, as modes
        // 0x80 and 4 expect.
        std::string constructor;
        if (const std::vector<CEventScriptEntry>* entries = project->eventScripts->Entries(e))
            for (const CEventScriptEntry& entry : *entries)
                if (entry.events & 2)
                    constructor += entry.code;
        // The built-in compiler's route draws the field as the element's picture instead.
        EXPECT_EQ(constructor.find("defaultTextFormat = format;") != std::string::npos, mode == 0x20) << mode;
    }
    // The project outlives this line, since its holder lets go only at the end of the test, so the
    // pointer is cleared along with the registry.
    delete project->eventScripts;
    project->eventScripts = nullptr;
}

// The getURL button keeps the URL and window as they are, quotes and backslashes included: they are
// action strings, not script literals.
TEST_F(HtmlElementCode, GetUrlButton) {
    CSwfExport ex(true);
    // After C++ unescaping this is 20 characters long, with two plain quotes and a single
    // backslash.
    const char* url = "page.html?a=\"1\"&b=\\2";
    int32_t id = ExportSwfGetUrl(ex, 30, 10, url, "_blank");
    ASSERT_NE(id, 0);
    ASSERT_EQ(ex.movie->list.Count(), 2);
    CByteStream bytes;
    ex.movie->list.At(1)->Write(bytes);
    // The length is passed explicitly because the record contains zero bytes, at which a plain C
    // string would end.
    std::string body(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
    // This is the GetURL action as stored: code 0x83, a 16-bit length with the low byte first,
    // then both strings with their terminators. The 8 counts "_blank" and the two zero bytes, so
    // the 20 character URL gives 28 and a high byte of zero.
    std::string action = std::string("\x83", 1) + std::string(1, static_cast<char>(std::strlen(url) + 8)) +
                         std::string(1, '\0') + url + std::string(1, '\0') + "_blank" + std::string(1, '\0');
    EXPECT_NE(body.find(action), std::string::npos);
    EXPECT_EQ(ExportSwfGetUrl(ex, 0, 10, url, ""), 0) << "no area, no button";
}

// The rendered picture over the element's background is the preview's canvas, within 2 a channel.
TEST_F(HtmlElementCode, RenderedPictureEqualsThePreview) {
    struct Case {
        const char* name;
        const char* source;
        uint8_t bg[3];
    };
    const Case cases[] = {
        {"dark text", "plain <B>bold</B> <I>italic</I> <U>under</U> <FONT COLOR=#C00000 SIZE=+1>red</FONT>",
         {255, 255, 255}},
        {"white on dark", "<FONT COLOR=white>white <U>text</U></FONT> <FONT COLOR=yellow>yellow</FONT>", {20, 30, 90}},
        {"rules", "above<HR>between<HR SIZE=5>below", {240, 240, 200}},
        {"taller page", "1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8", {255, 255, 255}},
    };
    for (const Case& c : cases) {
        Held<CHTMLElement> e(new CHTMLElement(1));
        e->SetInitText(c.source);
        Set(e.get(), "background", NewBooleanUnit(true));
        Set(e.get(), "background_color", NewColorUnit(c.bg[0], c.bg[1], c.bg[2], 255));
        // The update draws the canvas that GetBitmapData then returns, so it has to follow the
        // text and background settings.
        e->Update(0);
        CBitmapData* preview = e->GetBitmapData();
        ASSERT_TRUE(preview != nullptr && preview->HasPixels()) << c.name;
        CBitmap* rendered = RenderHtmlElementToBitmap(e.get());
        ASSERT_NE(rendered, nullptr) << c.name;
        CBitmapData* r = rendered->GetBitmapData();
        EXPECT_EQ(r->width, preview->width);
        // The picture may be taller than the preview because it holds the whole page, while the
        // preview stops at the element's height. The pixel loops therefore run over the preview's
        // size only.
        EXPECT_GE(r->height, preview->height);
        // The name is wrapped in a string so that its characters are compared and not two
        // pointers.
        if (std::string(c.name) == "taller page") {
            EXPECT_GT(r->height, preview->height) << "the whole page";
        }
        EXPECT_STREQ(rendered->GetTextProperty("compression_mode"), "zip");
        int32_t worst = 0, drawn = 0;
        for (int32_t y = 0; y < preview->height; y++)
            for (int32_t x = 0; x < preview->width; x++) {
                const uint8_t* p = preview->PixelAddress(x, y);
                const uint8_t* q = r->PixelAddress(x, y);
                // Counting pixels that are not fully transparent keeps two empty pictures from
                // passing as equal.
                drawn += q[3] != 0;
                for (int ch = 0; ch < 3; ch++) {
                    // Pixels store blue first while the case lists red first, so channel 0 is
                    // compared with bg[2].
                    int bg = c.bg[2 - ch];
                    // The picture has its own alpha and no background, so it is blended over the
                    // background before comparing. Adding 127 rounds to nearest: 255 at alpha 128
                    // over 30 gives (32640 + 3810 + 127) / 255 = 143.
                    int over = (q[ch] * q[3] + bg * (255 - q[3]) + 127) / 255;
                    worst = std::max(worst, std::abs(over - p[ch]));
                }
            }
        EXPECT_LE(worst, 2) << c.name;
        EXPECT_GT(drawn, 50) << c.name;
        ReleaseReference(rendered);
    }
}

// The component movie of the picture: version 6, frame rate 1, one frame of the bitmap's size.
TEST_F(HtmlElementCode, InteropComponentMovie) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8");
    std::string path = TestTempDir() + "/html_component.swf";
    ASSERT_TRUE(ExportHtmlElementBitmapMovie(e.get(), path.c_str()));
    // The picture is rendered a second time to supply the expected frame size, so the test does
    // not depend on how tall the eight lines turn out.
    Held<CBitmap> rendered(RenderHtmlElementToBitmap(e.get()));
    std::string output;
    const std::string source = VORP_SOURCE_DIR;
    std::string command = "node ";
    // The movie is read back by an independent parser run under node. Each path is quoted for the
    // shell, since a folder name may contain spaces.
    command += ShellQuote(source + "/tests/swf/judge_swf.mjs");
    command += ' ';
    command += ShellQuote(swf_test::NpmJudges());
    command += ' ';
    command += ShellQuote(path);
    ASSERT_EQ(swf_test::RunCommand(command, output), 0) << output;
    // SWF measures frames in twips, 20 to a pixel, hence the factor. The frame rate is an 8.8
    // fixed-point number, so 256 epsilons are exactly one frame a second.
    std::string header = "HEADER {\"swfVersion\":6,\"frameSize\":{\"xMin\":0,\"xMax\":" +
                         std::to_string(rendered->CanvasWidth() * 20) + ",\"yMin\":0,\"yMax\":" +
                         std::to_string(rendered->CanvasHeight() * 20) + "},\"frameRate\":{\"epsilons\":256}," +
                         "\"frameCount\":1}";
    EXPECT_NE(output.find(header), std::string::npos) << output.substr(0, 600);
    EXPECT_NE(output.find("TAG DefineBitmap"), std::string::npos);
    // The exit status alone is not relied on: problems the judge prints as ERROR lines fail the
    // test too.
    EXPECT_EQ(output.find("ERROR"), std::string::npos);
}
