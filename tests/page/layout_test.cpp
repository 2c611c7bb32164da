// The measuring pass with its column widths, the layout pass and the plain-text layout.
#include <filesystem>

#include "page/items/item_pools.h"
#include "page_test_support.h"
#include "support/error_sink.h"
#include "support/test_files.h"

using namespace page_test;

namespace {

// Checks the pixel positions and sizes that layout gives to tables, lines, rules, tabs and plain
// text. Some tests drive a CTableItem directly, some push hand-made items with preset widths, and
// the rest parse a source text and then call Layout with the width to fill. Parse has to come
// before Layout, because it makes the items that Layout places. Results are read from the items
// themselves, or turned into one string by TableGeometry and AllBoxes so that a whole page
// compares at once. The expected strings are exact pixels and depend on the font's measures.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

// A table of one row whose cells ask for the given minimum and maximum widths (mode 1 with a width
// makes a cell fixed).
struct GridCell {
    // min and max are the measured content widths. A mode and width of 0 mean that the cell asks
    // for no width of its own.
    int32_t min, max, mode, width;
};

// Builds the row without a page, returns the column widths and writes the table's width through
// the pointer, which must not be null.
std::vector<int32_t> Columns(std::initializer_list<GridCell> cells, int32_t available, bool fixed, int32_t* width) {
    CTableItem* table = NewTableItem();
    // The grid must be emptied and given a row first, so that PlaceCell has somewhere to put a
    // cell.
    table->ClearGrid();
    table->AddRow();
    std::vector<CTableCellItem*> made;
    for (const GridCell& c : cells) {
        CTableCellItem* cell = NewTableCellItem();
        cell->widthMode = static_cast<uint8_t>(c.mode);
        cell->width = c.width;
        table->PlaceCell(cell);
        // The call names no cell: it applies to the one just placed, so it has to follow PlaceCell
        // before the next cell goes in.
        table->SetCellWidths(c.min, c.max);
        made.push_back(cell);
    }
    table->ComputeColumnWidths(available, fixed);
    // Copied before the release, after which the table may be reset and handed out again.
    std::vector<int32_t> widths = table->columnWidths;
    *width = table->width;
    for (CTableCellItem* cell : made) ReleaseLayoutItem(cell);
    ReleaseLayoutItem(table);
    return widths;
}

TEST(TableLayout, ColumnWidths) {
    struct Case {
        int32_t available;
        bool fixed;
        std::vector<int32_t> columns;
        int32_t width;
    };
    // The two cells have minimums of 10 + 30 = 40 and maximums of 100 + 300 = 400. With 500
    // available the columns stop at their maximums. With 200 they get half of them, 50 and 150.
    // With 30, less than the minimums, they stay at 10 and 30.
    const Case cases[] = {
        {500, false, {100, 300}, 400},
        {200, false, {50, 150}, 200},
        {30, false, {10, 30}, 30},  // narrower than its columns: the table keeps the width it had
    };
    for (const Case& c : cases) {
        int32_t width = 0;
        EXPECT_EQ(Columns({{10, 100, 0, 0}, {30, 300, 0, 0}}, c.available, c.fixed, &width), c.columns) << c.available;
        EXPECT_EQ(width, c.width) << c.available;
    }
    int32_t width = 0;
    // The fixed cell keeps its 100, and the other takes the remaining 400 - 100 = 300, although
    // its maximum is 150.
    EXPECT_EQ(Columns({{100, 100, 1, 100}, {50, 150, 0, 0}}, 400, true, &width), (std::vector<int32_t>{100, 300}));
    EXPECT_EQ(width, 400);
}

TEST(TableLayout, ColumnSpanSharesItsMinimum) {
    CTableItem* table = NewTableItem();
    table->ClearGrid();
    table->AddRow();
    CTableCellItem* wide = NewTableCellItem();
    wide->colSpan = 2;
    table->PlaceCell(wide);
    table->SetCellWidths(101, 101);
    // 101 over two columns is 50 each by whole division; the odd pixel is not added to either
    // minimum.
    EXPECT_EQ(table->rows[0][0].minWidth, 50);
    EXPECT_EQ(table->rows[0][1].minWidth, 50);
    ReleaseLayoutItem(wide);
    ReleaseLayoutItem(table);
}

TEST(TableLayout, BadTableIsReportedOncePerParse) {
    CTableItem* table = NewTableItem();
    // Without rows there is no cell to take a width from, which makes the table bad.
    table->ClearGrid();
    ErrorSink sink;
    EXPECT_EQ(table->CellWidth(), 0);
    EXPECT_EQ(table->CellWidth(), 0);
    // Both calls answer 0, but the second adds no further message.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Bad HTML table"});
    ReleaseLayoutItem(table);
}

// nth counts from 0 and goes down only on items of the right kind, because && skips the decrement
// for others. Gives nullptr when the page has too few.
CLayoutItem* Find(CHTML* page, int32_t kind, int32_t nth = 0) {
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kind && nth-- == 0) return item;
    return nullptr;
}

TEST(PageLayout, RowSpanKeepsItsColumn) {
    Page page("<TABLE CELLPADDING=0><TR><TD ROWSPAN=2>a</TD><TD>b</TD></TR><TR><TD>c</TD></TR></TABLE>");
    page->Parse();
    ASSERT_TRUE(page->Layout(500, true));
    // Cells are found in source order: a, b, c.
    CLayoutItem* spanning = Find(page.get(), kItemCell, 0);
    CLayoutItem* b = Find(page.get(), kItemCell, 1);
    CLayoutItem* c = Find(page.get(), kItemCell, 2);
    EXPECT_EQ(c->x, b->x);  // the second row's cell goes to the next column
    EXPECT_GT(c->y, b->y);
    // The spanning cell must end level with the second row, the last one it covers.
    EXPECT_EQ(spanning->y + spanning->height, c->y + c->height);
}

// Where each cell and table went: "x,y wxh" per cell, then the table's width and measured widths.
std::string TableGeometry(CHTML* page) {
    std::string out;
    // Page order puts a table's entry before its cells, and a nested table's entry among the cells
    // of the outer one.
    for (CLayoutItem* item : page->items) {
        if (item->GetKind() == kItemCell) {
            out += std::to_string(item->x) + "," + std::to_string(item->y) + " " + std::to_string(item->width) + "x" +
                   std::to_string(item->height) + " ";
        } else if (item->GetKind() == kItemTable) {
            auto* t = static_cast<CTableItem*>(item);
            out += "T" + std::to_string(t->width) + "/" + std::to_string(t->minWidth) + "/" +
                   std::to_string(t->maxWidth) + " ";
        }
    }
    return out;
}

// Cells whose rows run past the table's last row, over columns that other rows size by percent,
// pixels or content, and spans that cross each other. The rows past the end hold no grid, yet every
// cell lands where it did when they did.
TEST(PageLayout, RowSpansPastTheLastRow) {
    // In the first case the columns are 13 and 300, together the table's 313, and the rows start
    // at 4 and 22. A cell whose span runs past the last row is expected with height 0, like the
    // 13x0 of "a", while the ROWSPAN=3 that ends on the last row of the second case gets its full
    // 51.
    struct Case {
        const char* source;
        bool fixed;
        const char* geometry;
    } cases[] = {
        {"<TABLE><TR><TD ROWSPAN=9 WIDTH=30%>a</TD><TD>b</TD></TR><TR><TD WIDTH=300>c</TD></TR></TABLE>", true,
         "T313/313/313 4,4 13x0 17,4 300x18 17,22 300x18 "},
        {"<TABLE WIDTH=500><TR><TD ROWSPAN=5 WIDTH=20%>a</TD><TD ROWSPAN=3 COLSPAN=2>b b</TD></TR>"
         "<TR><TD WIDTH=EXACT>cc cc</TD></TR><TR><TD WIDTH=250>d</TD><TD COLSPAN=3 ROWSPAN=4>e</TD></TR></TABLE>",
         true, "T500/500/500 4,4 100x0 104,4 68x51 172,19 250x18 172,37 250x18 422,37 81x0 "},
        {"<TABLE><TR><TD>x</TD><TD ROWSPAN=2>y</TD><TD>z</TD><TD ROWSPAN=255 WIDTH=40%>w</TD></TR>"
         "<TR><TD COLSPAN=6 ROWSPAN=3 WIDTH=90>long words here</TD></TR></TABLE>",
         false, "T540/540/540 4,4 90x18 94,4 90x0 184,4 90x18 274,4 90x0 4,22 540x0 "},
        {"<TABLE><TR><TD ROWSPAN=255 COLSPAN=255>one</TD></TR></TABLE><TABLE><TR><TD ROWSPAN=2>a<TD>b</TABLE>",
         true, "T0/0/0 4,4 0x0 T26/26/26 4,19 13x0 17,19 13x18 "},
        {"<TABLE><TR><TD>x</TD><TD ROWSPAN=9 WIDTH=10%>p</TD></TR><TR><TD COLSPAN=2 WIDTH=400>q</TD></TR></TABLE>",
         true, "T692/800/800 4,4 400x18 404,4 400x0 4,22 800x18 "},
        {"<TABLE><TR><TD>x</TD><TD ROWSPAN=9 WIDTH=10%>p</TD></TR>"
         "<TR><TD COLSPAN=2 WIDTH=EXACT>some words that make a long line</TD></TR></TABLE>",
         true, "T174/174/174 4,4 87x18 91,4 87x0 4,22 174x18 "},
        {"<TABLE WIDTH=300><TR><TD>x</TD><TD ROWSPAN=9 WIDTH=10%>p</TD></TR>"
         "<TR><TD COLSPAN=2 WIDTH=EXACT>some words that make a long line</TD></TR></TABLE>",
         true, "T300/300/300 4,4 87x18 91,4 30x0 4,22 117x30 "},
    };
    for (const Case& c : cases) {
        Page page(c.source);
        page->Parse();
        ASSERT_TRUE(page->Layout(700, c.fixed));
        EXPECT_EQ(TableGeometry(page.get()), c.geometry) << c.source;
    }
    // Forty one-row tables whose cell announces 255 rows of 255 columns: one row of slots each.
    std::string many;
    // If the announced rows were held, each table would take 255 * 255 = 65025 slots.
    for (int i = 0; i < 40; i++) many += "<TABLE><TR><TD ROWSPAN=255 COLSPAN=255>x</TABLE>";
    Page page(many.c_str());
    page->Parse();
    ASSERT_TRUE(page->Layout(700, true));
    int tables = 0;
    for (CLayoutItem* item : page->items) {
        if (item->GetKind() != kItemTable) continue;
        auto* t = static_cast<CTableItem*>(item);
        size_t room = 0;
        for (const std::vector<CCellSlot>& slots : t->rows) room += slots.capacity();
        EXPECT_EQ(t->rowCount, 1);
        // Capacity may exceed the 255 slots in use when a vector grows, so up to twice that is
        // accepted.
        EXPECT_LE(room, 2u * 255u);
        tables++;
    }
    // Shows that the loop above really checked the forty tables.
    EXPECT_EQ(tables, 40);
}

TEST(PageLayout, SliderWithoutWidthSetsTheLineMinimum) {
    Page page("<TABLE CELLPADDING=0><TR><TD><RECTANGLE WIDTH=200 HEIGHT=5><INPUT type=slider></TD></TR></TABLE>");
    page->Parse();
    ASSERT_TRUE(page->Layout(1000, false));
    auto* table = static_cast<CTableItem*>(Find(page.get(), kItemTable));
    // 120 is less than the rectangle's 200, so the slider's minimum replaces that of the line: it
    // is neither added to it nor dropped in favour of the larger.
    EXPECT_EQ(table->minWidth, 120);
}

// A page of hand-made items: a font whose measures are set (so the pass keeps them) and what follows.
void SetFont(CHTML* page, int32_t space, int32_t lineHeight) {
    CFontItem* font = NewFontItem(nullptr);
    font->spaceWidth = space;
    font->oWidth = 8;
    font->lineHeight = lineHeight;
    font->measured = 1;
    page->items.push_back(font);
}

// Presets the width and marks it as measured, so the expected numbers do not depend on a real
// font. The item is returned so that a test can read its position after the layout.
CCharItem* AddChar(CHTML* page, const char* text, int32_t width) {
    CCharItem* c = NewCharacterItem();
    c->text = text;
    c->width = width;
    c->measured = 1;
    page->items.push_back(c);
    return c;
}

TEST(PageLayout, TabStops) {
    struct Case {
        int32_t space;
        int32_t x, width;
    };
    // Stops are tabWidth times the space width apart, 8 * 4 = 32, counted from the left margin of
    // 4. The "x" ends at 5 and the next stop is 36, so the tab is 31 wide. A space width of 0
    // gives no distance between stops, and the tab must then take no room.
    const Case cases[] = {{4, 4 + 32, 31}, {0, 5, 0}};
    for (const Case& c : cases) {
        Page page;
        page->tabWidth = 8;
        SetFont(page.get(), c.space, 10);
        AddChar(page.get(), "x", 1);
        page->items.push_back(NewStructureItem(kItemTab));
        page->items.push_back(NewStructureItem(kItemEnd));
        ASSERT_TRUE(page->Layout(400, true));
        // The items are font, "x", tab and end, so index 2 is the tab and 3 shows where the line
        // continues.
        EXPECT_EQ(page->items[2]->width, c.width) << c.space;
        EXPECT_EQ(page->items[3]->x, c.x) << c.space;
    }
}

TEST(PageLayout, LinesRulesAndBreaks) {
    Page page("<IMG src=a.gif WIDTH=20 HEIGHT=30><BR HEIGHT=5>b<BR><BR>c");
    page->Parse();
    ASSERT_TRUE(page->Layout(400, true));
    CLayoutItem* br = Find(page.get(), kItemBreak);
    EXPECT_EQ(br->height, 5);
    CLayoutItem* b = Find(page.get(), kItemChar, 0);
    CLayoutItem* c = Find(page.get(), kItemChar, 1);
    // The line of "b" starts below the break's 5 pixels, not below the 30 of the image.
    EXPECT_EQ(b->y, page->topMargin + 5);
    int32_t line = b->height;
    EXPECT_EQ(c->y, b->y + 2 * line);  // two breaks: one empty line of the font's height

    Page zero("a");
    zero->Parse();
    // A width of 0 leaves no room to lay anything out, and Layout reports that by returning false.
    EXPECT_FALSE(zero->Layout(0, true));

    Page rule("<BLOCKQUOTE><HR WIDTH=50% CENTER></BLOCKQUOTE>");
    rule->Parse();
    ASSERT_TRUE(rule->Layout(408, true));
    CLayoutItem* hr = Find(rule.get(), kItemRule);
    // The quote indents by four spaces, on the left side only. The cast relies on the font being
    // the page's first item.
    int32_t indent = 4 * static_cast<CFontItem*>(rule->items[0])->spaceWidth;
    int32_t free = 400 - indent;
    EXPECT_EQ(hr->width, free / 2);
    // 408 less margins of 4 on both sides is 400. With a space width of 3, say, the indent is 12,
    // the free width 388, the rule 194, and its left edge 4 + 12 + 97 = 113.
    EXPECT_EQ(hr->x, 4 + indent + (free - free / 2) / 2);

    Page top("<P>a");
    top->Parse();
    top->Layout(400, true);
    EXPECT_EQ(Find(top.get(), kItemChar)->y, top->topMargin);  // no space before the first paragraph
}

TEST(PageLayout, TableOnTheBottomMargin) {
    Page page("x<TABLE VPOS=MAX><TR><TD>x</TD></TR></TABLE>");
    // The page needs its canvas height before Layout, since VPOS=MAX is measured from the bottom
    // of the canvas.
    page->layoutCanvasHeight = 400;
    page->Parse();
    ASSERT_TRUE(page->Layout(300, true));
    CLayoutItem* table = Find(page.get(), kItemTable);
    EXPECT_EQ(table->y + table->height, 400 - page->bottomMargin);
}

TEST(PlainTextLayout, WrapsWholeWords) {
    Page page("", kPagePlainText);
    // The line has 30 pixels between the margins. "ab" and the space use 20, "c" would end at 28
    // but "d" at 36, so the whole word "cd" has to move to the next line.
    page->layoutCanvasWidth = 4 + 30 + 4;
    SetFont(page.get(), 4, 10);
    CCharItem* chars[5] = {AddChar(page.get(), "a", 8), AddChar(page.get(), "b", 8), AddChar(page.get(), " ", 4),
                           AddChar(page.get(), "c", 8), AddChar(page.get(), "d", 8)};
    page->items.push_back(NewStructureItem(kItemEnd));
    // The 999 passed here would fit everything on one line; the wrap shows that plain text follows
    // layoutCanvasWidth instead.
    ASSERT_TRUE(page->Layout(999, true));
    for (int i = 0; i < 3; i++) EXPECT_EQ(chars[i]->line, 0) << i;
    EXPECT_EQ(chars[3]->line, 1);
    EXPECT_EQ(chars[3]->x, page->leftMargin);
    EXPECT_EQ(chars[4]->x, page->leftMargin + 8);
}

TEST(PlainTextLayout, PasswordCharactersTakeTheStarWidth) {
    // The three characters differ in natural width, so equal widths can only come from the
    // password rule.
    Page page("iW.", kPagePlainText);
    page->isPassword = true;
    page->layoutCanvasWidth = 300;
    page->Parse();
    ASSERT_TRUE(page->Layout(300, true));
    auto* font = static_cast<CFontItem*>(page->items[0]);
    // Without this check, widths of 0 on both sides would pass the loop below.
    ASSERT_GT(font->oWidth, 0);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(page->items[static_cast<size_t>(i)]->width, font->oWidth);
}

TEST(PreferredSize, WidthAndHeight) {
    Page page("<HR>");
    EXPECT_EQ(page->GetPreferredWidth(0), 1024 - 40 + 4);  // the rule fills the 984 pixels laid out
    Page sized("<BODY HEIGHT=300 WIDTH=200>x");
    // The body's own height wins over the 100 passed in. It is asked first, so the parseState
    // below shows what this call alone did.
    EXPECT_EQ(sized->GetPreferredHeight(100), 300);
    EXPECT_EQ(sized->parseState, 1);  // answered without a layout
    EXPECT_EQ(sized->GetPreferredWidth(0), 200);
}

}  // namespace
namespace {

// A face page that fixes its width (dialogs, menus, panes) is shown in a window of that width: its
// content must fit, or the window gets scroll bars and the page scrolls under the person's pointer.
TEST(PreferredSize, FacesOfAFixedWidthHoldTheirContent) {
    // Counts the pages that fix their width, so the test fails instead of passing when none is
    // found.
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VORP_SOURCE_DIR) + "/faces/common")) {
        if (entry.path().extension() != ".html") continue;
        const std::string text = GetFile(entry.path().string());
        Page page(text.c_str());
        // Has to run before hasPageWidth is read, because this call is what reads the page's
        // source.
        const int32_t width = page->GetPreferredWidth(0);
        if (!page->hasPageWidth) continue;
        // Called for its layout at the fixed width; the height is not needed, but contentWidth is
        // read next.
        page->GetPreferredHeight(width);
        EXPECT_LE(page->contentWidth, width) << entry.path().filename();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
namespace {

// Every item's box, in order: "kind:x,y wxh".
std::string AllBoxes(CHTML* page) {
    std::string out;
    for (CLayoutItem* item : page->items)
        out += std::to_string(item->GetKind()) + ":" + std::to_string(item->x) + "," + std::to_string(item->y) + " " +
               std::to_string(item->width) + "x" + std::to_string(item->height) + " ";
    return out;
}

// Tables nested n deep, each cell holding a word before and after the next table; the shapes mix
// auto, percent and pixel widths so the outer passes hand the inner tables different widths.
std::string NestedTables(int32_t depth, const char* open, const char* cell) {
    std::string source;
    // Opens the levels from the outside in, numbering the words, so word0 belongs to the outermost
    // table.
    for (int32_t k = 0; k < depth; k++) source += std::string(open) + "<TR>" + cell + "word" + std::to_string(k) + " ";
    // Closes from the inside out. The closing text is the same for each level, so the order needs
    // no index.
    for (int32_t k = 0; k < depth; k++) source += " end</TD><TD>x y z</TD></TR></TABLE>";
    return source;
}

// In the percent case the page has 500 - 8 = 492 pixels between its margins. 90% of that is 442,
// the first cell takes 60% of 442, which is 265, and the second gets the other 177. Fractions are
// cut off at each step, so a change in rounding shows up in these strings.
TEST(PageLayout, NestedTablesKeepTheirBoxes) {
    struct Case {
        int32_t depth;
        const char* open;
        const char* cell;
        int32_t width;
        const char* boxes;
    } cases[] = {
        {1, "<TABLE>", "<TD>", 400, "18:4,4 0x0 7:4,4 0x0 12:4,4 92x18 14:4,4 92x18 16:4,4 59x18 1:7,7 30x12 1:40,7 18x12 17:58,7 0x0 16:63,4 33x18 1:66,7 6x12 1:75,7 6x12 1:84,7 6x12 17:90,7 0x0 15:66,19 0x0 13:4,22 0x0 7:4,22 0x0 63:4,22 0x12 | T92/56/92 4,4 59x18 63,4 33x18 "},
        {3, "<TABLE>", "<TD>", 400, "18:4,4 0x0 7:4,4 0x0 12:4,4 170x78 14:4,4 170x78 16:4,4 137x78 1:7,7 30x12 7:40,7 0x0 12:7,19 131x48 14:7,19 131x48 16:7,19 98x48 1:10,22 30x12 7:43,22 0x0 12:10,34 92x18 14:10,34 92x18 16:10,34 59x18 1:13,37 30x12 1:46,37 18x12 17:64,37 0x0 16:69,34 33x18 1:72,37 6x12 1:81,37 6x12 1:90,37 6x12 17:96,37 0x0 15:72,49 0x0 13:10,52 0x0 7:10,52 0x0 1:10,52 18x12 17:28,52 0x0 16:105,19 33x48 1:108,52 6x12 1:117,52 6x12 1:126,52 6x12 17:132,22 0x0 15:108,34 0x0 13:7,67 0x0 7:7,67 0x0 1:7,67 18x12 17:25,67 0x0 16:141,4 33x78 1:144,67 6x12 1:153,67 6x12 1:162,67 6x12 17:168,7 0x0 15:144,19 0x0 13:4,82 0x0 7:4,82 0x0 63:4,82 0x12 | T170/100/170 4,4 137x78 T131/78/131 7,19 98x48 T92/56/92 10,34 59x18 69,34 33x18 105,19 33x48 141,4 33x78 "},
        {4, "<TABLE WIDTH=90%>", "<TD WIDTH=60%>", 500, "18:4,4 0x0 7:4,4 0x0 12:4,4 442x132 14:4,4 442x132 16:4,4 265x132 1:7,7 30x12 7:40,7 0x0 12:7,19 233x102 14:7,19 233x102 16:7,19 139x102 1:10,22 30x12 7:43,22 0x0 12:10,34 119x72 14:10,34 119x72 16:10,34 71x72 1:13,37 30x12 7:46,37 0x0 12:13,49 58x42 14:13,49 58x42 16:13,49 40x42 1:16,64 30x12 1:16,76 18x12 17:34,64 0x0 16:53,49 18x42 1:56,52 6x12 1:56,64 6x12 1:56,76 6x12 17:62,76 0x0 15:56,88 0x0 13:13,91 0x0 7:13,91 0x0 1:13,91 18x12 17:31,91 0x0 16:81,34 48x72 1:84,91 6x12 1:93,91 6x12 1:102,91 6x12 17:108,37 0x0 15:84,49 0x0 13:10,106 0x0 7:10,106 0x0 1:10,106 18x12 17:28,106 0x0 16:146,19 94x102 1:149,106 6x12 1:158,106 6x12 1:167,106 6x12 17:173,22 0x0 15:149,34 0x0 13:7,121 0x0 7:7,121 0x0 1:7,121 18x12 17:25,121 0x0 16:269,4 177x132 1:272,121 6x12 1:281,121 6x12 1:290,121 6x12 17:296,7 0x0 15:272,19 0x0 13:4,136 0x0 7:4,136 0x0 63:4,136 0x12 | T442/442/442 4,4 265x132 T233/233/233 7,19 139x102 T119/119/119 10,34 71x72 T58/58/58 13,49 40x42 53,49 18x42 81,34 48x72 146,19 94x102 269,4 177x132 "},
        {4, "<TABLE CELLSPACING=2 CELLPADDING=1>", "<TD WIDTH=120>", 300, "18:4,4 0x0 7:4,4 0x0 12:4,4 207x132 14:6,6 203x128 16:6,6 174x128 1:7,7 30x12 7:40,7 0x0 12:7,19 172x102 14:9,21 168x98 16:9,21 156x98 1:10,22 30x12 7:43,22 0x0 12:10,34 154x72 14:12,36 150x68 16:12,36 138x68 1:13,37 30x12 7:46,37 0x0 12:13,49 136x42 14:15,51 132x38 16:15,51 120x38 1:16,76 30x12 1:49,76 18x12 17:67,52 0x0 16:135,51 12x38 1:136,52 6x12 1:136,64 6x12 1:136,76 6x12 17:142,76 0x0 15:136,88 0x0 13:15,89 0x0 7:15,91 0x0 1:13,91 18x12 17:31,91 0x0 16:150,36 12x68 1:151,67 6x12 1:151,79 6x12 1:151,91 6x12 17:157,61 0x0 15:151,73 0x0 13:12,104 0x0 7:12,106 0x0 1:10,106 18x12 17:28,106 0x0 16:165,21 12x98 1:166,82 6x12 1:166,94 6x12 1:166,106 6x12 17:172,46 0x0 15:166,58 0x0 13:9,119 0x0 7:9,121 0x0 1:7,121 18x12 17:25,121 0x0 16:180,6 29x128 1:181,121 6x12 1:190,121 6x12 1:199,121 6x12 17:205,7 0x0 15:181,19 0x0 13:6,134 0x0 7:6,136 0x0 63:4,136 0x12 | T207/190/207 6,6 174x128 T172/172/189 9,21 156x98 T154/154/171 12,36 138x68 T136/136/153 15,51 120x38 135,51 12x38 150,36 12x68 165,21 12x98 180,6 29x128 "},
        {5, "<TABLE WIDTH=100%>", "<TD>", 200, "18:4,4 0x0 7:4,4 0x0 12:4,4 192x162 14:4,4 192x162 16:4,4 152x162 1:7,7 30x12 7:40,7 0x0 12:7,19 146x132 14:7,19 146x132 16:7,19 118x132 1:10,22 30x12 7:43,22 0x0 12:10,34 112x102 14:10,34 112x102 16:10,34 90x102 1:13,37 30x12 7:46,37 0x0 12:13,49 84x72 14:13,49 84x72 16:13,49 65x72 1:16,52 30x12 7:49,52 0x0 12:16,64 59x42 14:16,64 59x42 16:16,64 41x42 1:19,79 30x12 1:19,91 18x12 17:37,79 0x0 16:57,64 17x42 1:60,67 6x12 1:60,79 6x12 1:60,91 6x12 17:66,91 0x0 15:60,103 0x0 13:16,106 0x0 7:16,106 0x0 1:16,106 18x12 17:34,106 0x0 16:78,49 19x72 1:81,82 6x12 1:81,94 6x12 1:81,106 6x12 17:87,76 0x0 15:81,88 0x0 13:13,121 0x0 7:13,121 0x0 1:13,121 18x12 17:31,121 0x0 16:100,34 22x102 1:103,109 6x12 1:103,121 6x12 1:112,121 6x12 17:118,49 0x0 15:103,61 0x0 13:10,136 0x0 7:10,136 0x0 1:10,136 18x12 17:28,136 0x0 16:125,19 28x132 1:128,124 6x12 1:137,124 6x12 1:128,136 6x12 17:134,34 0x0 15:128,46 0x0 13:7,151 0x0 7:7,151 0x0 1:7,151 18x12 17:25,151 0x0 16:156,4 40x162 1:159,151 6x12 1:168,151 6x12 1:177,151 6x12 17:183,7 0x0 15:159,19 0x0 13:4,166 0x0 7:4,166 0x0 63:4,166 0x12 | T192/192/192 4,4 152x162 T146/146/146 7,19 118x132 T112/112/112 10,34 90x102 T84/84/84 13,49 65x72 T59/59/59 16,64 41x42 57,64 17x42 78,49 19x72 100,34 22x102 125,19 28x132 156,4 40x162 "},
    };
    for (const Case& c : cases) {
        Page page(NestedTables(c.depth, c.open, c.cell).c_str());
        page->Parse();
        ASSERT_TRUE(page->Layout(c.width, true));
        // The boxes alone lack the measured minimum and maximum widths, so the table summary is
        // added behind the bar.
        std::string boxes = AllBoxes(page.get()) + "| " + TableGeometry(page.get());
        EXPECT_EQ(boxes, c.boxes) << c.depth << " " << c.open << " " << c.cell;
    }
}

// A table nested in a cell is measured in both walks of the table around it; measured in full each
// time, 40 levels took 2^40 walks and the page never opened. Each level now costs one measurement
// per level above it.
TEST(PageLayout, DeeplyNestedTablesAreMeasuredOncePerLevelAbove) {
    for (int32_t depth : {10, 40, 200}) {
        Page page(NestedTables(depth, "<TABLE>", "<TD>").c_str());
        page->Parse();
        ASSERT_TRUE(page->Layout(600, true));
        // The sum 1 + 2 + ... + depth, plus one: 56 walks for 10 levels, 821 for 40 and 20101 for
        // 200.
        EXPECT_EQ(page->tableWalks, depth * (depth + 1) / 2 + 1) << depth;
        // Tables stand in the order they were opened, so the last one, depth - 1, is the
        // innermost.
        CLayoutItem* inner = Find(page.get(), kItemTable, depth - 1);
        ASSERT_NE(inner, nullptr);
        EXPECT_GT(inner->width, 0) << depth;
    }
}

}  // namespace
