// The HTMLElement: its defaults and accessors, its font at the preview's em, the editor and run
// update cycles, resize, and an item-less save that survives load and clone byte for byte.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "elements/element_test_support.h"
#include "core/object_file.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "page/fields/html_element.h"
#include "page/items/layout_item.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "support/test_files.h"
#include "raster/image/bitmap_test_support.h"
#include "support/unit_setters.h"
#include "timeline/project.h"
#include "values/color_value.h"
#include "values/value_units.h"

using element_test::Held;

namespace {

// The tests drive one element through its setters, short scripts and Update, then look at its
// fields, its laid-out items, its pixels or its saved bytes. RunText runs a script on the element,
// Bytes gives its saved form for comparison, and the two ink helpers measure a drawn letter
// against FreeType's own rendering. Most checks depend on order: a property or flag is set first,
// and Update or SetPageFont then carries it into the page or the font.
class HtmlElement : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
    }
};

using test_support::SetUnit;

// The element is passed for both object arguments, so "this" in the text reaches it. The script
// and its context last for one call; the result says whether the run succeeded, and callers assert
// on it.
bool RunText(CObject* self, const char* text) {
    Held<CActionScript> script(new CActionScript(1));
    script->SetText(text);
    CScriptContext ctx;
    return RunScript(script.get(), self, self, 0, &ctx);
}

// The bytes are taken from the file's memory buffer, not read back from disk. A failed build gives
// an empty string, so callers that compare results first assert that the string is not empty.
std::string Bytes(CObject* o) {
    CObjectFile file;
    std::string path = (std::filesystem::temp_directory_path() / "html_element.vmo").string();
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return {};
    // The smaller of the recorded size and the buffer's length is used, so the copy cannot run
    // past the buffer.
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

// The darkest column's ink in pixels: the sum of the coverage down that column (a stem of "H").
double CanvasInk(CBitmapData* data) {
    double best = 0;
    for (int32_t x = 0; x < data->width; x++) {
        double sum = 0;
        for (int32_t y = 0; y < data->height; y++) {
            const uint8_t* p = data->PixelAddress(x, y);
            // A white pixel counts 0 and a black one 1; a grey of (51, 51, 51) counts (255 - 51) /
            // 255 = 0.8. The measure therefore suits dark text on a white page.
            sum += (255 - (p[0] + p[1] + p[2]) / 3.0) / 255.0;
        }
        best = std::max(best, sum);
    }
    return best;
}

// Measures the same darkest column as CanvasInk, but straight from the font file. If FreeType
// cannot start, open the face or render the letter, the result stays -1, which no real column can
// give.
double FreeTypeInk(const char* file, int32_t pixels) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double best = -1;
    if (FT_Init_FreeType(&library) != 0)
        return best;
    // The order matters: a size can be set only on an open face, and the letter is rendered at
    // that size. A width of 0 means the same as the height.
    if (FT_New_Face(library, file, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixels) == 0 &&
        FT_Load_Char(face, 'H', FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        for (unsigned x = 0; x < b.width; x++) {
            double sum = 0;
            for (unsigned y = 0; y < b.rows; y++)
                sum += b.buffer[y * b.pitch + x] / 255.0;
            best = std::max(best, sum);
        }
    }
    // The face stays null when opening failed, and an open face must go before its library.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return best;
}

}  // namespace

TEST_F(HtmlElement, DefaultsAndFontModes) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    EXPECT_EQ(e->CanvasWidth(), 200);
    EXPECT_EQ(e->CanvasHeight(), 60);
    EXPECT_DOUBLE_EQ(e->GetCenterX(), 100);
    EXPECT_DOUBLE_EQ(e->GetCenterY(), 30);
    EXPECT_TRUE(e->GetWordWrap());
    EXPECT_TRUE(e->IsMultiline());
    EXPECT_STREQ(e->GetFontFace(), "Arial");
    EXPECT_DOUBLE_EQ(e->GetFontHeight(), 12);
    EXPECT_STREQ(e->GetExportStyle(), "extended");
    EXPECT_STREQ(e->GetClassName(), "HTMLElement");
    EXPECT_FALSE(e->CanBeSprite());
    EXPECT_TRUE(e->GetSimpleSprite());
    EXPECT_STREQ(e->GetExportExtendedFont(), "project") << "no project: the property as it is";

    Held<CProject> project(new CProject(1));
    // The element is handed to the project and not released here, unlike the stand-alone one held
    // above.
    CHTMLElement* inside = new CHTMLElement(1);
    project->AddUnit(inside, -1, kItemParent);
    EXPECT_STREQ(inside->GetExportExtendedFont(), "bitmap") << "the project's default export_fonts_as";
    // The element's own setting still reads "project", so a change to the project's property shows
    // through it. Once the element names "system" itself, the project's "sunken" no longer counts.
    SetUnit(project.get(), "export_fonts_as", NewStringUnit("sunken"));
    EXPECT_TRUE(inside->IsSunkenText());
    SetUnit(inside, "export_extended_font", NewStringUnit("system"));
    EXPECT_STREQ(inside->GetExportExtendedFont(), "system");
    EXPECT_FALSE(inside->IsSunkenText());

    struct Adjust {
        double set, read;
    };
    // Values are held to the range -5 to 5: 9 reads as 5, -9 as -5, and 2.5 passes unchanged. The
    // 2.5 goes last because the font checks below rely on it.
    for (Adjust a : {Adjust{9, 5}, Adjust{-9, -5}, Adjust{2.5, 2.5}}) {
        SetUnit(e.get(), "export_adjust", NewNumberUnit(a.set));
        EXPECT_DOUBLE_EQ(e->GetExportAdjust(), a.read) << a.set;
    }
    // The adjustment reaches the font only while the element is prepared for an export.
    e->SetPageFont();
    EXPECT_FLOAT_EQ(e->baseFont.height, 12);
    e->preparedForExport = true;
    e->SetPageFont();
    EXPECT_FLOAT_EQ(e->baseFont.height, 14.5f);
    // The adjusted height is 12 + 2.5 = 14.5 points. The ratio that turns 12 points into 16 pixels
    // gives 19.33, yet 20 is expected, so rounding that product to the nearest pixel would not do.
    EXPECT_EQ(HTMLElementFontPixels(e->baseFont), 20);
    e->preparedForExport = false;
    // SetPageFont is called again after each change of the flag, because it is the step that works
    // out baseFont.
    e->SetPageFont();
    EXPECT_EQ(HTMLElementFontPixels(e->baseFont), 16) << "12 points are a 16-pixel font";
}

// Compares the stem of a drawn "H" with FreeType's rendering of the same font file at 16 pixels. A
// stem's ink grows with the letter's height, so a 12-pixel em would fall about a quarter short,
// well outside the half pixel allowed.
TEST_F(HtmlElement, TwelvePointsDrawAtTheSixteenPixelEm) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("H");
    e->Update(0);
    CBitmapData* data = e->GetBitmapData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->HasPixels());
    CFont* font = PageFont("Arial", -16, kWeightNormal, false, 0);
    ASSERT_NE(font, nullptr);
    double reference = FreeTypeInk(FontFileName(font), 16);
    // Stops on the -1 of a failed rendering and on a letter too small to compare.
    ASSERT_GT(reference, 5);
    EXPECT_NEAR(CanvasInk(data), reference, 0.5);
}

// Under the single-byte "normal" set a word of UTF-8 is read as its characters, as the player reads
// the exported text; a word of code-page bytes stays bytes; the stored text keeps its bytes.
TEST_F(HtmlElement, NormalSetReadsUtf8WordsAsThePlayerDoes) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    // The first word is three two-byte UTF-8 sequences. In the second, E9 would open a three-byte
    // sequence but nothing follows it, so the word is not valid UTF-8 and is left as bytes.
    const char* source = "\xd0\x96\xd1\x83\xd0\xba caf\xe9";
    e->SetInitText(source);
    e->Update(0);
    std::vector<CCharItem*> words;
    // The page holds items of other kinds too; the kind is checked before the cast.
    for (CLayoutItem* item : e->items)
        if (item->GetKind() == kItemChar)
            words.push_back(static_cast<CCharItem*>(item));
    ASSERT_EQ(words.size(), 2u);
    ASSERT_EQ(words[0]->wide, 1);
    ASSERT_EQ(words[0]->wideText.length, 3);
    EXPECT_EQ(words[0]->wideText.data[0], u'\u0416');
    EXPECT_EQ(words[0]->wideText.data[1], u'\u0443');
    EXPECT_EQ(words[0]->wideText.data[2], u'\u043a');
    EXPECT_EQ(std::string(words[0]->text.data, words[0]->text.length), "\xd0\x96\xd1\x83\xd0\xba");
    EXPECT_EQ(words[1]->wide, 0) << "Windows-1252 bytes";
    EXPECT_EQ(std::string(words[1]->text.data, words[1]->text.length), "caf\xe9");
    EXPECT_STREQ(e->GetInitText(), source);
    // Three characters are narrower than the six bytes drawn one by one.
    EXPECT_GT(words[0]->width, 0);
    EXPECT_LT(words[0]->width, 40);
}

TEST_F(HtmlElement, EditorRestoresInitTextRunKeepsScriptText) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("<B>first</B>");
    e->Update(0);
    EXPECT_STREQ(e->sourceText.data, "<B>first</B>");
    // In the editor an Update goes back to init_text, so text set this way lasts only until the
    // next one.
    e->SetText("typed");
    e->Update(0);
    EXPECT_STREQ(e->sourceText.data, "<B>first</B>") << "the editor shows init_text";

    SetUnit(e.get(), "border_type", NewStringUnit("raised"));
    e->Update(0);
    EXPECT_STREQ(e->GetTextProperty("border_type"), "plain");

    e->PrepareRun(0, 0, nullptr);
    // From here on the element counts as running, and Update no longer replaces the script's text.
    e->runMode = true;
    ASSERT_TRUE(RunText(e.get(), "this.htmlText = \"from script\";"));
    e->Update(0);
    EXPECT_STREQ(e->sourceText.data, "from script") << "a run keeps what the script set";
    int32_t height = e->CanvasHeight();
    // With auto_height on, resize would have a reason to change the height, so an unchanged height
    // shows that the run stopped it.
    SetUnit(e.get(), "auto_height", NewBooleanUnit(true));
    ASSERT_TRUE(RunText(e.get(), "this.resize();"));
    EXPECT_EQ(e->CanvasHeight(), height) << "resize does nothing in a run";
    EXPECT_STREQ(e->sourceText.data, "from script");
}

// A page taller than its canvas scrolls by the page's scroll methods once it has scroll bars: to a ratio
// of the overflow, and by lines, never past the end.
TEST_F(HtmlElement, ScrollMethodsMoveThePageWithinItsOverflow) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8<BR>9<BR>10");
    ASSERT_TRUE(RunText(e.get(), "this.moveScroll(1);"));
    EXPECT_EQ(e->GetScrollY(), 0) << "no scroll bars: nothing";
    e->EnsureScrollbars();
    e->Update(0);
    // This is the largest scroll position: the page's full height less the part the canvas shows.
    int32_t range = e->scrollLimitY - e->CanvasHeight();
    ASSERT_GT(range, 40);
    ASSERT_TRUE(RunText(e.get(), "this.moveScroll(0.5);"));
    // The division drops a half pixel: a range of 101 would give 50.
    EXPECT_EQ(e->GetScrollY(), range / 2);
    // A hundred lines is far more than the ten on the page, so the position must be cut to the
    // range.
    ASSERT_TRUE(RunText(e.get(), "this.clickScroll(100);"));
    EXPECT_EQ(e->GetScrollY(), range) << "stops at the end";
    // Going back to the top first makes the new position exactly one line.
    ASSERT_TRUE(RunText(e.get(), "this.moveScroll(0); this.clickScroll(1);"));
    EXPECT_EQ(e->GetScrollY(), e->GetLineHeight());
    e->Update(0);
    EXPECT_EQ(e->GetScrollY(), e->GetLineHeight()) << "an update keeps the position";
}

TEST_F(HtmlElement, ResizeFitsTheTextInTheEditor) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("one<BR>two<BR>three<BR>four<BR>five<BR>six");
    SetUnit(e.get(), "auto_height", NewBooleanUnit(true));
    ASSERT_TRUE(RunText(e.get(), "this.resize();"));
    // The bound of 96 pixels also lies above the default height of 60, so the canvas must have
    // grown.
    EXPECT_GT(e->CanvasHeight(), 6 * 16) << "six lines of a 16-pixel font";
    EXPECT_EQ(e->CanvasWidth(), 200);
}

TEST_F(HtmlElement, SaveLoadAndCloneGiveTheSameBytesWithoutItems) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText("<FONT COLOR=red>red</FONT> and <A HREF=\"x.html\">a link</A>");
    SetUnit(e.get(), "export_style", NewStringUnit("flash"));
    SetUnit(e.get(), "font_height", NewNumberUnit(20));
    e->Update(0);
    // Without items here, finding none after loading would prove nothing.
    ASSERT_GT(e->items.size(), 0u) << "the laid-out page has items";
    std::string bytes = Bytes(e.get());
    ASSERT_FALSE(bytes.empty());

    Held<CObject> loaded(LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "html.vmo"));
    ASSERT_NE(loaded.get(), nullptr);
    CHTMLElement* back = AsHTMLElement(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Count(), 0);
    EXPECT_STREQ(back->GetInitText(), e->GetInitText());
    // Saving the loaded element again shows that nothing was lost or added on the way, beyond the
    // fields compared one by one.
    EXPECT_EQ(Bytes(back), bytes);

    Held<CUnit> copy(e->Clone(kCloneFull));
    CHTMLElement* clone = AsHTMLElement(copy.get());
    ASSERT_NE(clone, nullptr);
    // The clone is taken from an element that is already laid out, yet it must save the same
    // bytes.
    EXPECT_EQ(Bytes(clone), bytes);
    EXPECT_EQ(clone->CanvasWidth(), 200);
}

// Drawn into the stage, an element with its background off leaves what lies under it, as the player
// shows it, and its text is still drawn; with the background on the box is its background colour.
// Either way the drawing leaves what the element saves as it was.
TEST_F(HtmlElement, BackgroundOffShowsTheStageUnderTheBox) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "background on" : "background off");
        Held<CHTMLElement> e(new CHTMLElement(1));
        e->SetInitText("<FONT SIZE=6>WWW</FONT>");
        SetUnit(e.get(), "background", NewBooleanUnit(on));
        SetUnit(e.get(), "background_color", NewColorUnit(250, 240, 200, 255));
        SetUnit(e.get(), "text_color", NewColorUnit(250, 250, 250, 255));
        // A new element is centred at (100, 30). Moving the centre to the corner puts the 200 x 60
        // box at the stage's origin, so (190, 55) lies inside it and (220, 55) outside.
        e->SetCenter(0, 0);
        e->Update(0);
        bitmap_test::Held stage(bitmap_test::NewSizedBitmap(240, 100, kPixelBgr));
        bitmap_test::FillCanvas(stage.get(), 40, 110, 60);
        std::string saved = Bytes(e.get());
        e->DrawIntoCanvas(stage.get(), nullptr, 0, 0, 0);
        EXPECT_EQ(Bytes(e.get()), saved) << "drawing changed what the element saves";
        std::vector<int> box = bitmap_test::ColorAt(stage.get(), 190, 55);
        if (on)
            EXPECT_EQ(box, (std::vector<int>{250, 240, 200}));
        else
            EXPECT_EQ(box, (std::vector<int>{40, 110, 60}));
        EXPECT_EQ(bitmap_test::ColorAt(stage.get(), 220, 55), (std::vector<int>{40, 110, 60})) << "outside the box";
        // The light text is there on either side: the lightest pixel of its line is near its colour.
        int lightest = 0;
        for (int32_t y = 2; y < 30; y++)
            for (int32_t x = 2; x < 100; x++) {
                std::vector<int> c = bitmap_test::ColorAt(stage.get(), x, y);
                // The lowest channel tells the text from what is behind it: the background gives
                // 200 and the stage 40, while the text colour gives 250. Only text can reach the
                // 230 asked for below.
                lightest = std::max(lightest, std::min({c[0], c[1], c[2]}));
            }
        EXPECT_GE(lightest, 230);
    }
}
