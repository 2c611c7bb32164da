// The HTMLElement's Flash 8 export: the flash style's player-HTML edit text and its placement code,
// and the sprite of runs in each font mode, read back by swf-parser and yaswfp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "elements/element_test_support.h"
#include "object/model_setup.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "page/fields/html_element.h"
#include "raster/bitmap_data.h"
#include "support/test_files.h"
#include "support/unit_setters.h"
#include "swf/edit_text_export.h"
#include "swf/rich_text_export.h"
#include "swf/swf_export.h"
#include "swf/swf_font.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "swf_movies.h"
#include "values/color_value.h"
#include "values/value_units.h"

using element_test::Held;

namespace {

// SetUp registers the object types and the element scripts before the base fixture runs its own
// SetUp, so the test bodies can create elements directly and, in SpriteScript, by type name.
class RichTextExport : public swf_test::SwfTest {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
        swf_test::SwfTest::SetUp();
    }
};

using test_support::SetUnit;

// Returns a raw pointer that the caller must place: most tests wrap it in a Held, and SpriteScript
// adds one to a layer instead. The fonts argument sets the font mode of the extended style; the
// flash style test chooses its font through export_flash_font afterwards.
CHTMLElement* NewElement(const char* text, const char* style, const char* fonts) {
    auto* e = new CHTMLElement(1);
    e->SetInitText(text);
    SetUnit(e, "export_style", NewStringUnit(style));
    SetUnit(e, "export_extended_font", NewStringUnit(fonts));
    return e;
}

// Keeps the list's order, which the sprite tests rely on to tell the inner sprite from the outer
// one. It looks at the top level of the list and does not descend into a sprite's own records. The
// pointers are borrowed, so they must not outlive the movie.
template <class T>
std::vector<T*> Records(const CSwfRecordList& list) {
    std::vector<T*> out;
    for (int32_t i = 0; i < list.Count(); i++)
        if (auto* r = dynamic_cast<T*>(list.At(i)))
            out.push_back(r);
    return out;
}

// swf-parser's lines of the movie file (and yaswfp's findings after "YASWFP").
std::string Judge(CSwfMovie& movie, const std::string& name) {
    // The frame size is in twips, 20 to a pixel: 8000 by 6000 is a stage of 400 by 300 pixels.
    std::string file = swf_test::WriteMovie(movie, name, 8, 8000, 6000, 12);
    std::string npm = swf_test::NpmJudges(), output, yaswfp;
    const std::string source = VORP_SOURCE_DIR;
    // A failing exit status is recorded without ending the helper, so the caller still gets the
    // text and can print it with its own checks.
    EXPECT_EQ(swf_test::RunCommand("node " + ShellQuote(source + "/tests/swf/judge_swf.mjs") + " " + ShellQuote(npm) +
                                       " " + ShellQuote(file),
                                   output),
              0)
        << output;
    std::string command = kSystemPython;
    command += ' ';
    command += ShellQuote(source + "/tests/swf/judge_yaswfp.py");
    command += ' ';
    command += ShellQuote(file);
    // The exit status is not checked here. Callers search the returned text for FAIL instead,
    // which lets a test accept particular failures.
    swf_test::RunCommand(command, yaswfp);
    return output + "YASWFP\n" + yaswfp;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The match is a plain substring, so a tag name also counts longer names that
// begin with it.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

}  // namespace

TEST_F(RichTextExport, FlashStyleField) {
    struct Case {
        const char* name;
        const char* text;
        bool outlines, border, background, embed;
    };
    // The second case turns on the background without the border and the third does the reverse,
    // so each setting is shown to raise the field's border flag by itself.
    const Case cases[] = {
        {"device font", "Hi <B>there</B>", false, false, false, false},
        {"embedded, the page's characters", "ab&eacute;", false, false, true, true},
        {"embedded, 32 to 127", "xyz", true, true, false, true},
    };
    for (const Case& c : cases) {
        // A fresh export per case keeps its records and fonts apart from the other cases, so one
        // edit text is expected and the last font belongs to this element.
        CSwfExport ex(true);
        Held<CHTMLElement> e(NewElement(c.text, "flash", "system"));
        SetUnit(e.get(), "export_font_outlines", NewBooleanUnit(c.outlines));
        SetUnit(e.get(), "border", NewBooleanUnit(c.border));
        SetUnit(e.get(), "background", NewBooleanUnit(c.background));
        SetUnit(e.get(), "export_flash_font", NewStringUnit(c.embed ? "export" : "system"));
        CSwfPlacementList list;
        ExportHtmlElement(ex, e.get(), &list, 0);
        // The exporter reports success by appending the element to the placement list; the refused
        // canvas below leaves the list empty.
        EXPECT_EQ(list, CSwfPlacementList{e.get()}) << c.name;
        auto edits = Records<CSwfDefineEditText>(ex.movie->list);
        ASSERT_EQ(edits.size(), 1u) << c.name;
        CSwfDefineEditText* edit = edits.front();
        EXPECT_EQ(edit->html, 1);
        EXPECT_EQ(edit->readOnly, 1);
        EXPECT_EQ(edit->noSelect, 1);
        EXPECT_EQ(edit->useOutlines, c.embed ? 1 : 0) << c.name;
        EXPECT_EQ(edit->border, c.border || c.background ? 1 : 0) << c.name << ": border or background alone";
        // Heights are in twips: 12 points at 96 dots per inch are 16 pixels, and 16 * 20 = 320.
        EXPECT_EQ(edit->fontHeight, 320) << "the preview's 16-pixel em of 12 points";
        EXPECT_LT(edit->leading, 100) << c.name << ": lines as close as the preview's";
        // The bounds are twips as well: 199 * 20 = 3980 and 59 * 20 = 1180.
        EXPECT_EQ(edit->bounds.right, 199 * 20);
        EXPECT_EQ(edit->bounds.bottom, 59 * 20);
        EXPECT_STREQ(edit->initialText.data, e->GetPlayerHtml().c_str());
        CSwfDefineFont2* font = ex.swfFonts.fonts2.back();
        EXPECT_EQ(edit->fontId, font->characterId);
        std::vector<int32_t> codes;
        for (int32_t i = 0; i < font->codes.Count(); i++)
            codes.push_back(font->codes.GetInt(i));
        // A device font is still defined, because the field needs a font id, but it carries no
        // character codes: the player draws with a font of the system.
        if (!c.embed) {
            EXPECT_TRUE(codes.empty()) << c.name;
        } else if (c.outlines) {
            // The range 32 to 127 includes both ends, so it holds 127 - 32 + 1 = 96 codes,
            // whatever letters the text uses.
            EXPECT_EQ(codes.size(), 96u);
        } else {
            // The entity must be decoded before the characters are collected: &eacute; gives the
            // single code 0xE9 and not the letters of its name.
            EXPECT_EQ(codes, (std::vector<int32_t>{'a', 'b', 0xE9})) << "the shown characters, not the source's";
        }
    }
}

TEST_F(RichTextExport, PlacementCodeAndRefusedCanvas) {
    Held<CHTMLElement> e(NewElement("x", "flash", "system"));
    SetUnit(e.get(), "border_color", NewColorUnit(255, 0, 0, 255));
    SetUnit(e.get(), "background_color", NewColorUnit(0, 0, 255, 255));
    // Colours are written as decimal RGB numbers: red is 255 * 65536 = 16711680 and blue is 255.
    EXPECT_EQ(HtmlElementPlacementCode(e.get(), "html1"),
              "html1.borderColor = 16711680;\r\nhtml1.backgroundColor = 255;\r\n");
    // Placement code belongs to the flash style's text field, so the same element with the same
    // colours yields an empty string once its style is extended.
    SetUnit(e.get(), "export_style", NewStringUnit("extended"));
    EXPECT_EQ(HtmlElementPlacementCode(e.get(), "html1"), "");

    // A canvas the raster layer refuses exports nothing and the element stays out of the list.
    Held<CHTMLElement> huge(NewElement("x", "flash", "system"));
    CBitmapData* data = huge->GetBitmapData();
    ASSERT_NE(data, nullptr);
    // The pixels are freed before the size is overwritten, so no buffer of the old size remains
    // under the new dimensions. At 200000 by 200000 the canvas would need 40,000,000,000 pixels.
    data->Free();
    data->width = data->height = 200000;
    CSwfExport ex(true);
    CSwfPlacementList list;
    ExportHtmlElement(ex, huge.get(), &list, 0);
    EXPECT_TRUE(list.empty());
    // The refusal must also leave no stray records behind, such as a font or a bitmap that nothing
    // refers to.
    EXPECT_EQ(ex.movie->list.Count(), 0);
}

TEST_F(RichTextExport, SpriteScript) {
    Held<CHTMLElement> e(NewElement("x", "extended", "bitmap"));
    EXPECT_EQ(RichTextSpriteScript(e.get(), ""), "this.stop();\n");
    // The caller's script comes first and the stop call is appended to it, so both run in the
    // sprite's frame.
    EXPECT_EQ(RichTextSpriteScript(e.get(), "a = 1;\n"), "a = 1;\nthis.stop();\n");

    // A linked scroll bar element adds maxscroll and the three scroll functions.
    Held<CImage> layer(new CImage(1));
    auto* html = NewElement("1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8", "extended", "bitmap");
    html->SetName("html", 0);
    html->SetCenter(100, 30);
    layer->AddUnit(html, -1, kItemParent);
    CUnit* scroll = CreateObjectByName("ScrollElement", nullptr);
    ASSERT_NE(scroll, nullptr);
    static_cast<CObject*>(scroll)->SetName("bar", 0);
    layer->AddUnit(scroll, -1, kItemParent);
    {
        // The link is stored as text: the path from the scroll bar to the element. Both therefore
        // have their names and their common parent before the path is taken.
        CString path;
        html->GetPath(path, kPathRelative, static_cast<CObject*>(scroll), false);
        SetUnit(static_cast<CObject*>(scroll), "link", NewStringUnit(path.data));
    }
    // The layout has to run before scrollLimitY and the line height are read, since the expected
    // script is built from these values.
    html->LayoutFromInitText();
    // The range is the scroll limit less 60, and at least 1: a limit of 160 gives 100, a limit of
    // 40 gives 1. The lower bound keeps the division in the setRatio call away from zero.
    std::string range = std::to_string(std::max(1, html->scrollLimitY - 60));
    std::string line = std::to_string(html->GetLineHeight());
    std::string script = RichTextSpriteScript(html, "");
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // script begins with the stop call and maxscroll.
    EXPECT_EQ(script.rfind("this.stop();\nmaxscroll = " + range + ";\r\n", 0), 0u) << script;
    // clickScroll moves by whole lines and clamps at both ends. With a range of 100, core._y stays
    // between -130 and -30.
    EXPECT_NE(script.find("function clickScroll (i){ core._y -= i * " + line + "; if (core._y > -30) core._y = -30; "
                          "if (core._y < -" + range + " - 30) core._y = -" + range + " - 30; onScroller();}\r\n"),
              std::string::npos)
        << script;
    // moveScroll takes a fraction: with a range of 100, 0 puts core at -30 and 1 puts it at -130.
    // The setRatio expression is its inverse, giving -(-130 + 30) / 100 = 1 at the far end.
    EXPECT_NE(script.find("function moveScroll (i){ core._y = -30 - i * " + range + "; }\r\n"), std::string::npos);
    EXPECT_NE(script.find(").setRatio(-(core._y + 30) / " + range + "); }\r\n"), std::string::npos);
}

TEST_F(RichTextExport, InteropSpriteInEachMode) {
    // The text mixes styled runs, a rule and two anchors, of which one has a NAME but no HREF.
    // That second anchor must not become a button.
    const char* source =
        "<B>Bold</B> <U>under</U> <A HREF=\"a.html\" TARGET=\"_blank\">link</A> <A NAME=\"n\">no href</A><BR>"
        "<FONT COLOR=white>white</FONT><HR>after";
    struct Mode {
        const char* mode;
        bool mask;
        const char* runTag;
    };
    // Device text is the one mode expected without a mask; the bitmap and glyph modes must each
    // have one.
    const Mode modes[] = {
        {"system", false, "TAG DefineDynamicText"},
        {"bitmap", true, "TAG DefineBitmap"},
        {"sunken", true, "TAG DefineBitmap"},
        {"export", true, "TAG DefineText"},
    };
    for (const Mode& m : modes) {
        CSwfExport ex(true);
        Held<CHTMLElement> e(NewElement(source, "extended", m.mode));
        SetUnit(e.get(), "border", NewBooleanUnit(true));
        e->SetCenter(10, 20);
        CSwfPlacementList list;
        ExportHtmlElement(ex, e.get(), &list, 0);
        ASSERT_EQ(list.size(), 1u) << m.mode;
        // The walk places the outer sprite.
        ASSERT_EQ(ex.State(e.get()).placements.size(), 1u);
        auto sprites = Records<CSwfSprite>(ex.movie->list);
        ASSERT_EQ(sprites.size(), 2u) << m.mode;
        // A character must be defined before another one places it, so the inner sprite comes
        // first in the list and the outer sprite, which contains it, second.
        CSwfSprite* outer = sprites[1];
        EXPECT_EQ(ex.State(e.get()).placements[0].characterId, outer->characterId);
        // The export defined the sprite and noted its placement without putting it on the stage.
        // The test adds the placement and the frame itself, so the judges read a complete movie.
        ex.movie->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, outer->characterId, nullptr, nullptr, 0,
                                                "html1", 0));
        ex.movie->AddRecord(new CSwfShowFrame);
        std::string out = Judge(*ex.movie, std::string("rich_text_") + m.mode + ".swf");
        if (std::getenv("RICH_DUMP")) std::printf("%s", out.c_str());
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << m.mode << "\n" << out;
        // yaswfp reads no DefineFont2 without glyphs, the device fonts of the "system" runs.
        EXPECT_EQ(Count(out, "FAIL"), Count(out, "FAIL DefineFont2")) << m.mode << "\n" << out;
        // The inner sprite sits at depth 3 under the name core, the name that the scroll functions
        // move.
        EXPECT_NE(out.find("\"depth\":3,\"characterId\":" + std::to_string(sprites[0]->characterId)), std::string::npos)
            << m.mode;
        EXPECT_NE(out.find("\"name\":\"core\""), std::string::npos) << m.mode;
        // A clip depth of 3 makes the masking shape cover the depths above its own up to 3, which
        // includes core.
        EXPECT_EQ(out.find("\"clipDepth\":3") != std::string::npos, m.mask) << m.mode << "\n" << out;
        EXPECT_NE(out.find(m.runTag), std::string::npos) << m.mode;
        EXPECT_EQ(Count(out, "TAG DefineButton"), 1u) << m.mode << ": one link has an href";
        // The button needs something in its hit test state, because that area is what reacts to
        // the mouse.
        EXPECT_NE(out.find("\"stateHitTest\":true"), std::string::npos) << m.mode;
        EXPECT_NE(out.find("ACTION Push String:stop"), std::string::npos) << m.mode;
    }
}

// A link's href holding a quote and a backslash reaches the player as one string of its button's script.
TEST_F(RichTextExport, InteropLinkWithQuoteAndBackslashIsOneString) {
    CSwfExport ex(true);
    // After the C++ escapes the href is q"b\c.html. The attribute stands in single quotes, so the
    // double quote does not end it.
    Held<CHTMLElement> e(NewElement("<A HREF='q\"b\\c.html'>link</A>", "extended", "system"));
    CSwfPlacementList list;
    ExportHtmlElement(ex, e.get(), &list, 0);
    ex.movie->AddRecord(new CSwfShowFrame);
    std::string out = Judge(*ex.movie, "rich_text_href.swf");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // The trailing space keeps longer action names, such as GetUrl2, out of the count.
    EXPECT_EQ(Count(out, "ACTION GetUrl "), 1u) << out;
    // The judge prints its strings escaped, so the quote and the backslash each show one more
    // backslash here than the address holds.
    EXPECT_NE(out.find("ACTION GetUrl {\"url\":\"q\\\"b\\\\c.html\",\"target\":\"\"}"), std::string::npos) << out;
}

// More than 256 glyphs of one font: the static text's glyph bits come from its entries.
TEST_F(RichTextExport, InteropStaticTextIndicesPast255) {
    std::string text;
    // Encodes the codes as UTF-8. Two bytes reach up to 0x7FF, enough for the ranges below: 0x100
    // becomes 0xC4 0x80.
    auto add = [&](uint32_t from, uint32_t to) {
        for (uint32_t c = from; c <= to; c++) {
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
            // A space after each code divisible by 16 splits the run into words, so the layout has
            // places to break lines.
            if (c % 16 == 0)
                text += ' ';
        }
    };
    // The ranges hold 26 + 128 + 25 + 25 + 64 + 176 = 444 codes, well past 256 even if the layout
    // leaves some out.
    add(0x41, 0x5A);
    add(0x100, 0x17F);
    add(0x391, 0x3A9);
    add(0x3B1, 0x3C9);
    add(0x410, 0x44F);
    add(0x450, 0x4FF);
    CSwfExport ex(true);
    Held<CHTMLElement> e(NewElement(text.c_str(), "extended", "export"));
    e->SetBitmapSize(400, 300, 3);
    CSwfPlacementList list;
    ExportHtmlElement(ex, e.get(), &list, 0);
    auto texts = Records<CSwfDefineText>(ex.movie->list);
    ASSERT_EQ(texts.size(), 1u);
    int32_t highest = 0;
    // The text's records are of several kinds, so those that hold no glyph entries are skipped.
    for (int32_t i = 0; i < texts[0]->records.Count(); i++)
        if (auto* g = dynamic_cast<CSwfGlyphEntries*>(texts[0]->records.At(i)))
            for (int32_t k = 0; k < g->Count(); k++)
                highest = std::max(highest, g->indices.GetInt(k));
    // This guards the test itself: with no index above 255, eight bits would do and the wide case
    // would go untested.
    EXPECT_GT(highest, 255);
    auto sprites = Records<CSwfSprite>(ex.movie->list);
    ASSERT_EQ(sprites.size(), 2u);
    ex.movie->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, sprites[1]->characterId, nullptr, nullptr,
                                            0, "html1", 0));
    ex.movie->AddRecord(new CSwfShowFrame);
    std::string out = Judge(*ex.movie, "rich_text_glyphs.swf");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    // The largest index must come back unchanged. Written in eight bits, 300 would be read as 300
    // - 256 = 44.
    EXPECT_NE(out.find("\"index\":" + std::to_string(highest)), std::string::npos) << out.substr(0, 4000);
}

// A movie whose characters run past the 16-bit ids reports the overflow and writes nothing.
TEST_F(RichTextExport, IdOverflowWritesNothing) {
    CSwfExport ex(true);
    // Character ids come from a counter outside the export object. Using them up to 65530 leaves
    // too few below 65536 for a sprite of ten bitmap lines.
    while (TakeSwfCharacterId() < 65530) {
    }
    std::string lines;
    for (int i = 0; i < 10; i++)
        lines += "line<BR>";
    Held<CHTMLElement> e(NewElement(lines.c_str(), "extended", "bitmap"));
    e->SetBitmapSize(200, 400, 3);
    CSwfPlacementList list;
    ExportHtmlElement(ex, e.get(), &list, 0);
    ex.movie->AddRecord(new CSwfShowFrame);
    CByteStream out;
    // The overflow shows when the movie is written, not during the export. The stream must stay
    // empty, without even a file header.
    EXPECT_FALSE(ex.movie->WriteToStream(out, 8, 4000, 4000, 12));
    EXPECT_EQ(out.length, 0);
}
