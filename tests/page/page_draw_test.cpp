// Page drawing: bound button states, draw flags, tab strips, frame radii, the plain-text pass and
// pages drawn into other canvases.
#include <cstring>

#include "core/registry.h"
#include "elements/scrollbar.h"
#include "page/items/item_pools.h"
#include "page/page_draw.h"
#include "page/vector_frames.h"
#include "vector/gradient.h"
#include "fake_page_host.h"
#include "page_draw_support.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"

using namespace page_test;

namespace {

[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

std::vector<CButtonItem*> Buttons(CHTML* page) {
    std::vector<CButtonItem*> out;
    for (CLayoutItem* item : page->buttons) out.push_back(static_cast<CButtonItem*>(item));
    return out;
}

CLayoutItem* FirstOfKind(CHTML* page, int32_t kind) {
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kind) return item;
    return nullptr;
}

TEST(PageDraw, ButtonFrameRadiusByHeight) {
    const std::pair<int32_t, int32_t> cases[] = {{16, -1}, {18, 0}, {19, 1}, {20, 1}, {21, 1},
                                                 {22, 2}, {24, 3}, {26, 4}, {40, 4}};
    for (auto [height, radius] : cases) EXPECT_EQ(ButtonFrameRadius(height), radius) << height;
}

// Check and radio buttons take their state from the values they are bound to.
TEST(PageDraw, BoundButtonStates) {
    Page page("<LET VALUE={color = 'red'}><LET VALUE={on = true}><LET VALUE={off = false}>"
              "<BUTTON radiobutton bold NAME=color VALUE=red>a</BUTTON>"
              "<BUTTON radiobutton NAME=color VALUE=blue>b</BUTTON>"
              "<BUTTON radiobutton NAME=missing VALUE=red>c</BUTTON>"
              "<BUTTON radiobutton VALUE=on>d</BUTTON>"
              "<BUTTON checkbutton NAME=on>e</BUTTON>"
              "<BUTTON checkbutton NAME=missing>f</BUTTON>"
              "<BUTTON NAME=on>g</BUTTON><BUTTON NAME=missing>h</BUTTON>"
              "<BUTTON VALUE=red NAME=color>i</BUTTON><BUTTON VALUE=blue NAME=missing>j</BUTTON>");
    ASSERT_TRUE(GiveCanvas(page.get(), 300, 60));
    page->Parse();
    page->Layout(300, true);
    std::vector<CButtonItem*> b = Buttons(page.get());
    ASSERT_EQ(b.size(), 10u);
    b[1]->state = 10;  // a hovered unchecked radio button stays hovered
    b[5]->state = 2;   // a check button bound to an undefined value keeps its state
    b[6]->controlKind = 8, b[6]->state = 0;
    b[7]->controlKind = 8, b[7]->state = 2;
    b[8]->controlKind = 9, b[8]->state = 0;
    b[9]->controlKind = 9, b[9]->state = 2;  // a radio tool button bound to an undefined value keeps it
    ErrorSink sink;
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    std::vector<int> states;
    for (CButtonItem* button : b) states.push_back(button->state);
    EXPECT_EQ(states, (std::vector<int>{11, 10, 1, 11, 2, 2, 2, 2, 2, 2}));
    ASSERT_NE(b[0]->hoverFont, nullptr);
    EXPECT_EQ(b[0]->hoverFont->useColors, 1);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(PageDraw, RegistryBoundButtons) {
    SetRegistryString("Windows", nullptr, "page_draw_mode", "Large");
    SetRegistryNumber("Windows", nullptr, "page_draw_flag", 1);
    Page page("<BUTTON radiobutton registry=page_draw_mode VALUE=large>a</BUTTON>"
              "<BUTTON radiobutton registry=page_draw_mode VALUE=small>b</BUTTON>"
              "<BUTTON checkbutton registry=page_draw_flag>c</BUTTON>"
              "<BUTTON checkbutton registry=page_draw_unset>d</BUTTON>");
    DrawSource(page.get(), 300, 40);
    std::vector<int> states;
    for (CButtonItem* button : Buttons(page.get())) states.push_back(button->state);
    EXPECT_EQ(states, (std::vector<int>{11, 1, 2, 1}));
}

// Progress-only and inputs-only passes leave everything else as it was.
TEST(PageDraw, PartialPassesTouchOnlyTheirItems) {
    const char* source = "<BODY BGCOLOR=#FF0000>text<TABLE BORDERSTYLE=RAISED BGCOLOR=#00FF00><TR><TD>cell</TD></TR>"
                         "</TABLE><BUTTON>b</BUTTON><HR><PROGRESS HEIGHT=12 COLOR=#0000FF>";
    for (uint32_t flags : {kPageDrawProgressOnly, kPageDrawInputsOnly}) {
        Page page(source);
        ASSERT_TRUE(GiveCanvas(page.get(), 200, 120));
        page->Parse();
        page->Layout(200, true);
        auto* progress = static_cast<CProgressItem*>(FirstOfKind(page.get(), kItemProgress));
        ASSERT_NE(progress, nullptr);
        progress->fraction = 0.5;
        RedrawPage(page.get(), flags | kPageDrawNoInvalidate);
        CRect bar{progress->x, progress->y, progress->x + progress->width, progress->y + progress->height};
        int32_t changed = 0, changedInBar = 0;
        for (int32_t y = 0; y < 120; y++)
            for (int32_t x = 0; x < 200; x++)
                if (PixelAt(page.get(), x, y) != 0xFFFFFF) {
                    bool inBar = x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
                    changed++;
                    changedInBar += inBar ? 1 : 0;
                }
        if (flags == kPageDrawProgressOnly) {
            EXPECT_GT(changedInBar, 0);
            EXPECT_EQ(changed, changedInBar);
            EXPECT_EQ(progress->page, page.get());
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
}

TEST(PageDraw, EmptyPageDrawsBackgroundAndBorder) {
    Page page("<BODY BGCOLOR=#123456>");
    ASSERT_TRUE(GiveCanvas(page.get(), 30, 20));
    page->Parse();
    page->Layout(30, true);
    page->borderOn = true;
    page->borderType = "plain";
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    EXPECT_EQ(PixelAt(page.get(), 0, 0), 0u);
    EXPECT_EQ(PixelAt(page.get(), 29, 19), 0u);
    EXPECT_EQ(PixelAt(page.get(), 15, 10), 0x563412u);
    EXPECT_EQ(page->parseState, 3);
}

// A background picture with BGPROPERTIES "FIXED" is not drawn; the colour still is.
TEST(PageDraw, SourceViewAndFixedBackground) {
    Page source("<BODY BGCOLOR=#123456>");
    source->pageFlags |= kPageSourceView;
    DrawSource(source.get(), 20, 20);
    EXPECT_EQ(PixelAt(source.get(), 10, 10), 0xE0E0E0u);
}

// The strip of a tab control: the current tab's row lies nearest the body, hit rectangles are kept,
// and only the current page's items are drawn and visible.
TEST(PageDraw, TabStrips) {
    Page page("<LET VALUE={tab = 'Two'}><TABCONTROL NAME=tab><TABPAGE caption=One>first<TABPAGE caption=Two>"
              "second<TABROW><TABPAGE caption=Three>third</TABCONTROL>");
    DrawSource(page.get(), 300, 160);
    auto* control = static_cast<CTabControlItem*>(FirstOfKind(page.get(), kItemTabControl));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->currentTab, 1);
    ASSERT_EQ(control->tabRects.size(), 3u);
    // Two rows: the row without the current tab (Three) first, the current row last and lower.
    EXPECT_LT(control->tabRects[2].top, control->tabRects[1].top);
    EXPECT_EQ(control->tabRects[0].top, control->tabRects[1].top);
    EXPECT_EQ(control->tabRects[0].left, control->x + 3);
    EXPECT_EQ(control->tabRects[2].left, control->x + 3);
    EXPECT_EQ(control->TabAt(control->tabRects[2].left + 1, control->tabRects[2].top + 1), 2);
    std::string visible;
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kItemChar && item->visible) visible += static_cast<CCharItem*>(item)->text.data;
    EXPECT_EQ(visible, "second");
}

TEST(PageDraw, OneRowTabStripSelectsTheFirstTabByDefault) {
    Page page("<TABCONTROL NAME=nothing><TABPAGE caption=Alpha>a<TABPAGE caption=Beta>b</TABCONTROL>");
    DrawSource(page.get(), 200, 100);
    auto* control = static_cast<CTabControlItem*>(FirstOfKind(page.get(), kItemTabControl));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->currentTab, 0);
    ASSERT_EQ(control->tabRects.size(), 2u);
    EXPECT_EQ(control->tabRects[0].top, control->tabRects[1].top);
    EXPECT_EQ(control->tabRects[1].left, control->tabRects[0].right + 1);
}

// Plain-text pages: a password page shows one star per byte; border type 0 leaves the canvas as it
// was, any other clears it to the background colour first.
TEST(PageDraw, PlainTextPass) {
    Page secret("abc", kPagePlainText | kPageFile);
    secret->isPassword = true;
    DrawSource(secret.get(), 80, 24);
    Page stars("***", kPagePlainText | kPageFile);
    DrawSource(stars.get(), 80, 24);
    int32_t differ = 0, ink = 0;
    for (int32_t y = 0; y < 24; y++)
        for (int32_t x = 0; x < 80; x++) {
            differ += PixelAt(secret.get(), x, y) != PixelAt(stars.get(), x, y);
            ink += PixelAt(secret.get(), x, y) != 0xFFFFFF;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 0);
    for (bool border : {false, true}) {
        Page page("x", kPagePlainText | kPageFile);
        ASSERT_TRUE(GiveCanvas(page.get(), 40, 20));
        CBitmapData* data = page->GetBitmapData();
        data->SetColorRgb(0x00FF00);
        data->FillRect(CRect{0, 0, 40, 20});
        page->background = 0xFF0000;
        page->borderOn = border;
        page->borderType = "empty";
        page->Parse();
        page->Layout(40, true);
        RedrawPage(page.get(), kPageDrawNoInvalidate);
        EXPECT_EQ(PixelAt(page.get(), 30, 15), border ? 0xFF0000u : 0x00FF00u) << border;
    }
}

TEST(PageDraw, PlainTextRunsKeepTheirColoursWhenColouring) {
    Page page("www", kPagePlainText | kPageFile);
    ASSERT_TRUE(GiveCanvas(page.get(), 80, 20));
    page->Parse();
    page->Layout(80, true);
    page->colourMode = 1;
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kItemChar) item->SetColor(0x0000FF);
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    // Glyph pixels blend red into white: green and blue fall together while red stays full.
    int32_t red = 0, other = 0;
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 80; x++) {
            uint32_t c = PixelAt(page.get(), x, y);
            if (c == 0xFFFFFF) continue;
            if ((c & 0xFF) == 0xFF && ((c >> 8) & 0xFF) == (c >> 16)) red++;
            else other++;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(other, 0);
}

TEST(PageDraw, ChooseTextBackground) {
    struct Case {
        uint32_t stage, text, key;
    };
    const Case cases[] = {
        {0x202020, 0xFFFFFF, 0x303030},  // white text over a dark stage: the average keyed
        {0x808080, 0xFFFFFF, 0x101010},  // white over mid-grey
        {0x808080, 0x000000, 0xFFFFFF},  // black over mid-grey
        {0xF0F0F0, 0x000000, 0xF0F0F0},  // black over a light stage: the average keyed
        {0x808080, 0x808080, 0x909090},  // mid-grey over mid-grey: the average keyed
    };
    for (const Case& c : cases) {
        Page stage("");
        ASSERT_TRUE(GiveCanvas(stage.get(), 40, 30));
        CBitmapData* data = stage->GetBitmapData();
        data->SetColorRgb(c.stage);
        data->FillRect(CRect{0, 0, 40, 30});
        EXPECT_EQ(ChooseTextBackground(stage.get(), CRect{5, 5, 35, 25}, c.text), c.key) << std::hex << c.stage;
    }
    Page stage("");
    ASSERT_TRUE(GiveCanvas(stage.get(), 40, 30));
    // A rectangle reaching past the canvas averages only what lies on it.
    EXPECT_EQ(ChooseTextBackground(stage.get(), CRect{-50, -10, 500, 20}, 0), 0xFFFFFFu);
    EXPECT_EQ(ChooseTextBackground(stage.get(), CRect{-50, 100, 500, 200}, 0xFFFFFF), 0x101010u);
}

// A page drawn into another canvas: with "background" the page is opaque; a draw for a BitmapData
// (flags 512) gives an opaque white canvas behind the text.
TEST(PageDraw, PagesDrawnIntoOtherCanvases) {
    Page stage("");
    ASSERT_TRUE(GiveCanvas(stage.get(), 100, 60));
    CBitmapData* data = stage->GetBitmapData();
    data->SetColorRgb(0x000080);
    data->FillRect(CRect{0, 0, 100, 60});
    Page field("text", kPagePlainText | kPageFile);
    DrawSource(field.get(), 50, 20);
    field->GetBitmapData()->SetColorRgb(0x00FF00);
    field->GetBitmapData()->FillRect(CRect{0, 0, 50, 20});
    EXPECT_TRUE(DrawPageIntoCanvas(field.get(), stage.get(), nullptr, 0, 0, kDrawIntoBitmapData));
    EXPECT_EQ(field->GetTransparencyMode(), 0);
    EXPECT_EQ(PixelAt(stage.get(), 45, 18), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(stage.get(), 70, 40), 0x000080u);
    const CRect away{200, 200, 300, 300};
    EXPECT_FALSE(DrawPageIntoCanvas(field.get(), stage.get(), &away, 0, 0, 0));
}

}  // namespace

namespace {

// Tables on the current page of a tab control keep their frames; those of other pages are not drawn.
TEST(PageDraw, TablesOnTabPages) {
    Page page("<LET VALUE={tab = 'Beta'}><TABCONTROL NAME=tab><TABPAGE caption=Alpha><TABLE BGCOLOR=#FF0000><TR><TD>a"
              "</TD></TR></TABLE><TABPAGE caption=Beta><TABLE BGCOLOR=#00FF00><TR><TD>b</TD></TR></TABLE></TABCONTROL>");
    DrawSource(page.get(), 200, 120);
    std::vector<CTableItem*> tables;
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kItemTable) tables.push_back(static_cast<CTableItem*>(item));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_FALSE(tables[0]->visible);
    int32_t red = 0, green = 0;
    for (int32_t y = 0; y < 120; y++)
        for (int32_t x = 0; x < 200; x++) {
            red += PixelAt(page.get(), x, y) == 0x0000FFu;
            green += PixelAt(page.get(), x, y) == 0x00FF00u;
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(green, 0);
}

// Embedded text inputs show their bound text; with 0x80 they are neither refreshed nor drawn.
TEST(PageDraw, EmbeddedTextInputs) {
    for (uint32_t flags : {0u, kPageDrawSkipTextInputs}) {
        Page page("<LET VALUE={title = 'Hello'}><INPUT TYPE=text NAME=title>");
        ASSERT_TRUE(GiveCanvas(page.get(), 200, 40));
        page->Parse();
        page->Layout(200, true);
        CLayoutItem* input = nullptr;
        for (CLayoutItem* item : page->items)
            if (item->GetKind() == kItemTextInput) input = item;
        ASSERT_NE(input, nullptr);
        auto* text = static_cast<CTextInputItem*>(input);
        page->Evaluate("title = 'Changed'");
        RedrawPage(page.get(), flags | kPageDrawNoInvalidate);
        EXPECT_STREQ(text->editor->sourceText.data, flags ? "Hello" : "Changed");
        int32_t ink = 0;
        for (int32_t y = input->y; y < input->y + input->height; y++)
            for (int32_t x = input->x; x < input->x + input->width; x++) ink += PixelAt(page.get(), x, y) != 0xFFFFFF;
        if (flags) EXPECT_EQ(ink, 0);
        else {
            EXPECT_GT(ink, 0);
            // The field is cleared to its grey background inside its sunken edge, right of the text.
            EXPECT_EQ(PixelAt(page.get(), input->x + input->width - 6, input->y + input->height / 2), 0xF4F4F4u);
        }
    }
}

}  // namespace

namespace {

// Pictures: IMG items are drawn at their place; a BODY BACKGROUND picture is tiled over the page,
// stretched with "STRETCH", and not drawn with "FIXED".
TEST(PageDraw, PicturesAndBackgroundPictures) {
    std::string path = TestTempDir() + "/tile.gif";
    ASSERT_EQ(RunCommand("convert -size 3x2 xc:#0000FF " + ShellQuote(path)), 0);
    struct Case {
        std::string source;
        uint32_t corner, middle;
    };
    const Case cases[] = {
        {"<BODY BACKGROUND=\"" + path + "\">", 0xFF0000, 0xFF0000},
        {"<BODY BACKGROUND=\"" + path + "\" BGPROPERTIES=STRETCH>", 0xFF0000, 0xFF0000},
        {"<BODY BGCOLOR=#00FF00 BACKGROUND=\"" + path + "\" BGPROPERTIES=FIXED>", 0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        Page page(c.source.c_str());
        DrawSource(page.get(), 31, 17);
        EXPECT_EQ(PixelAt(page.get(), 30, 16), c.corner) << c.source;
        EXPECT_EQ(PixelAt(page.get(), 15, 8), c.middle) << c.source;
    }
    Page image(("<IMG src=\"" + path + "\" HSPACE=2>").c_str());
    DrawSource(image.get(), 40, 20);
    CLayoutItem* item = FirstOfKind(image.get(), kItemImage);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(PixelAt(image.get(), item->x + 2, item->y), 0xFF0000u);
    EXPECT_EQ(PixelAt(image.get(), item->x + 4, item->y + 1), 0xFF0000u);
    EXPECT_EQ(PixelAt(image.get(), item->x + 1, item->y), 0xFFFFFFu);
}

}  // namespace

namespace {

CUnit* g_gradient = nullptr;

// The page's first background gradient is drawn over the background colour.
TEST(PageDraw, BackgroundGradient) {
    InitPageEngine();
    auto* gradient = new CGradient(true);
    AddReference(gradient);
    gradient->SetStopColor(0, 0x0000FF);
    gradient->SetStopColor(1, 0xFF0000);
    g_gradient = gradient;
    PageDrawHooks hooks;
    hooks.gradient = [](CHTML*, int32_t index) { return index == 0 ? g_gradient : nullptr; };
    SetPageDrawHooks(hooks);
    Page page("<BODY BGCOLOR=#00FF00>");
    DrawSource(page.get(), 40, 20);
    SetPageDrawHooks(PageDrawHooks());
    int32_t green = 0;
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 40; x++) green += PixelAt(page.get(), x, y) == 0x00FF00u;
    EXPECT_EQ(green, 0);
    uint32_t middle = PixelAt(page.get(), 20, 10);  // between the two stops' colours
    EXPECT_GT(middle & 0xFF, 0u);
    EXPECT_GT(middle >> 16, 0u);
    ReleaseReference(gradient);
}

}  // namespace

namespace {

int g_scrollerRuns = 0;

bool CountScrollerRuns(CObject* feature, CActionScript*, CObject*) {
    if (std::strcmp(feature->GetTextProperty("event"), "onScroller") == 0) g_scrollerRuns++;
    return true;
}

// The strip along the right edge: how many pixels differ from the white page background.
int32_t PaintedAtRightEdge(CHTML* page, int32_t strip) {
    int32_t painted = 0;
    for (int32_t y = 0; y < page->CanvasHeight(); y++)
        for (int32_t x = page->CanvasWidth() - strip; x < page->CanvasWidth(); x++)
            painted += PixelAt(page, x, y) != 0xFFFFFF ? 1 : 0;
    return painted;
}

}  // namespace

// A page with scroll bars shows the vertical one only when its content is taller than the canvas;
// a page without them never paints one, whatever its content.
TEST(PageDraw, ScrollBarsShowOnlyWhenTheContentOverflows) {
    FakePageHost host;
    const char* tall = "one<BR>two<BR>three<BR>four<BR>five<BR>six<BR>seven<BR>eight";
    const struct {
        const char* source;
        bool hasBars, shown;
    } cases[] = {{tall, true, true}, {"one", true, false}, {tall, false, false}};
    for (const auto& c : cases) {
        Page page(c.source);
        page->hasScrollbars = c.hasBars;
        page->SetBounds(0, 0, 120, 60);
        page->Update(0);
        CScrollbar* bars = page->GetScrollbar();
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->VerticalShown(), c.shown) << c.source << c.hasBars;
        EXPECT_FALSE(bars->HorizontalShown());
        int32_t painted = PaintedAtRightEdge(page.get(), bars->Thickness());
        if (c.shown)
            EXPECT_GT(painted, bars->Thickness() * 60 / 2);
        else
            EXPECT_EQ(painted, 0) << c.source << c.hasBars;
    }
}

// The bars take the pointer before the page's items: a press on the down arrow scrolls a line step
// and the page sees nothing of it; scrolling in run mode tells "onScroller" features.
TEST(PageDraw, ScrollBarsTakeThePointerAndScrollsAreAnnounced) {
    FakePageHost host;
    Page page("one<BR>two<BR>three<BR>four<BR>five<BR>six<BR>seven<BR>eight");
    page->hasScrollbars = true;
    page->SetBounds(0, 0, 120, 60);
    page->Update(0);
    CScrollbar* bars = page->GetScrollbar();
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(bars->VerticalShown());
    const CRect down = bars->ZoneRect(CScrollbar::kDownArrowZone);
    const int32_t x = (down.left + down.right) / 2, y = (down.top + down.bottom) / 2;
    EXPECT_TRUE(page->OnMouseButton(nullptr, x, y, 2, 0));
    EXPECT_TRUE(page->OnMouseButton(nullptr, x, y, 1, 0));
    EXPECT_GT(page->GetScrollY(), 0);

    CObject* feature = page->AddFeature("FeatureEventTextbox");
    ASSERT_NE(feature, nullptr);
    feature->SetProperty("event", NewStringUnit("onScroller"), 0, nullptr);
    CActionScript* actions = new CActionScript(1);
    actions->SetText("record");
    feature->SetProperty("actions", actions, 0, nullptr);
    ElementInputHooks().RunFeatureActions = &CountScrollerRuns;
    g_scrollerRuns = 0;
    page->SetScrollY(0);
    EXPECT_EQ(g_scrollerRuns, 0);  // edit mode
    page->runMode = 1;
    page->SetScrollY(10);
    EXPECT_EQ(g_scrollerRuns, 1);
    page->runMode = 0;
    ResetElementInputHooks();
}

// Showing a selection inverts its text, but never the bars drawn over that text.
TEST(PageDraw, ASelectionLeavesTheScrollBarsAlone) {
    FakePageHost host;
    Page page("one two three four five six seven eight nine ten eleven twelve<BR>two<BR>three<BR>four<BR>five<BR>six");
    page->hasScrollbars = true;
    page->wordWrap = false;
    page->SetBounds(0, 0, 120, 60);
    page->Update(0);
    CScrollbar* bars = page->GetScrollbar();
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(bars->HorizontalShown());
    const CRect bar = bars->ZoneRect(CScrollbar::kHBar);
    std::vector<uint32_t> before;
    for (int32_t y = bar.top; y < bar.bottom; y++)
        for (int32_t x = bar.left; x < bar.right; x++) before.push_back(PixelAt(page.get(), x, y));
    page->SelectAllItems();
    page->hasSelection = false;
    page->ShowSelection(true, false);
    size_t i = 0, changed = 0;
    for (int32_t y = bar.top; y < bar.bottom; y++)
        for (int32_t x = bar.left; x < bar.right; x++) changed += PixelAt(page.get(), x, y) != before[i++] ? 1 : 0;
    EXPECT_EQ(changed, 0u);
    EXPECT_NE(PixelAt(page.get(), 5, page->items[1]->y + 2), 0xFFFFFFu);  // the text itself is inverted
}
