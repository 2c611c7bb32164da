// The page parse: text items in each reading mode, the tag groups, and the limits that keep hostile
// pages from exhausting the stack or memory.
#include <cstring>

#include "core/registry.h"
#include "object/object.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"
#include "page_test_support.h"
#include "support/error_sink.h"

using namespace page_test;

namespace {

// Kept for its initialiser, which calls TestTempDir before the tests start; nothing reads the
// value.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

// One source, the page flags to read it with, and the expected items in the notation of Kinds.
struct ParseCase {
    const char* source;
    uint32_t flags;
    const char* kinds;
};

// Each case gets a page of its own, so no script, class or open tag carries over to the next.
// Kinds leaves out the last item, which is why the end item is checked separately.
void ExpectKinds(const ParseCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        Page page(cases[i].source, cases[i].flags);
        EXPECT_TRUE(page->Parse()) << cases[i].source;
        EXPECT_EQ(Kinds(page.get()), cases[i].kinds) << cases[i].source;
        EXPECT_EQ(page->items.back()->GetKind(), kItemEnd);
    }
}

TEST(PageParse, TextInEachReadingMode) {
    // Flag 1 reads whole words and turns a blank into a mark on the word before it; with 0 each
    // character, blank, line feed (61) and tab (62) is an item. Flag 2 shows tags as plain
    // characters. With 0x81 a tag is shown and, for B, also obeyed, while BR is only shown. An
    // entity may lack its semicolon, so "&amp2" reads as "&2", and an unknown one such as
    // "&nosuch;" leaves nothing.
    const ParseCase cases[] = {
        {"a  b", 1, "1:a+ 1:b"},
        {"a<B>b", 1, "1:a 18b 1:b"},
        {"a<B> b", 1, "1:a+ 18b 1:b"},  // the blank after the tag flags the word before the font change
        {"x &lt; y", 1, "1:x+ 1:<+ 1:y"},
        {"&bullet;", 1, "11"},
        {"&#65;&amp2 &nosuch;z", 1, "1:A&2+ 1:z"},
        {"a b", 0, "1:a 1:  1:b"},
        {"a\nb\tc", 0, "1:a 61 1:b 62 1:c"},
        {"<B>", 2, "1:< 1:B 1:>"},
        {"<B>x</B>", 0x81, "1:< 1:B 1:> 18b 1:x 1:< 1:/ 1:B 1:> 18"},
        {"<BR>", 0x81, "1:< 1:B 1:R 1:>"},
        {"a</HTML>b", 1, "1:a"},
        {"<SAMP><B></SAMP>c", 1, "59 1:< 1:B 1:> 60 1:c"},
        {"<PRODUCT NAME NICK>", 1, "1:Vorpmotion 1:VORP"},
    };
    ExpectKinds(cases, std::size(cases));
}

TEST(PageParse, FontTags) {
    // Bold is not counted: after two opening B tags a single closing one already makes "c" plain.
    // A closing FONT with nothing open still adds a font item.
    const ParseCase cases[] = {
        {"<B>a<B>b</B>c", 1, "18b 1:a 18b 1:b 18 1:c"},
        {"</FONT>x", 1, "18 1:x"},
        {"<H1>x</H1>y", 1, "18b 1:x 18 1:y"},
        {"<H7>x</H7>", 1, "18 1:x 18"},
        {"<TT>x</TT>", 1, "18 1:x 18"},
    };
    ExpectKinds(cases, std::size(cases));
    struct SizeCase {
        const char* source;
        int32_t size;
        float height;
    };
    // Signed sizes count from the default of 3 and are not limited: +2 gives 5 and -5 gives -2.
    // HEIGHT is held between 4 and 48, so 100 becomes 48 and 1 becomes 4, while the size stays 3.
    // "S" is accepted as short for SIZE.
    const SizeCase sizes[] = {
        {"<FONT SIZE=+2>x", 5, 8}, {"<FONT SIZE=-5>x", -2, 8}, {"<FONT S=6>x", 6, 8},
        {"<FONT HEIGHT=100>x", 3, 48}, {"<FONT HEIGHT=1>x", 3, 4}, {"<H2>x", 7, 8}, {"<H6>x", 2, 8},
    };
    for (const SizeCase& c : sizes) {
        Page page(c.source);
        page->Parse();
        // Item 0 is the leading font item that each page starts with, so the tag's own font is
        // item 1.
        auto* font = static_cast<CFontItem*>(page->items[1]);
        EXPECT_EQ(font->size, c.size) << c.source;
        EXPECT_FLOAT_EQ(font->height, c.height) << c.source;
    }
    Page colours("<FONT COLOR=red ACOLOR=blue>x<STYLE CLASS=k COLOR=lime><FONT class=k>y");
    colours->Parse();
    auto* red = static_cast<CFontItem*>(colours->items[1]);
    // Colours keep red in the lowest byte, so red is 0x0000FF and blue is 0xFF0000.
    EXPECT_EQ(red->color, 0x0000FFu);
    EXPECT_EQ(red->linkColor, 0xFF0000u);
    EXPECT_EQ(static_cast<CFontItem*>(colours->items[3])->color, 0x00FF00u);
    EXPECT_EQ(colours->classNames.Count(), 0);  // classes live for one parse
}

TEST(PageParse, BlocksAndAlignment) {
    // A second closing P adds nothing, and a closing HR draws a rule just as an opening one does.
    // The text of TITLE, COMMENT and DEBUG gives no items, even where it contains tags.
    const ParseCase cases[] = {
        {"<P ALIGN=CENTER>t</P>u</P>", 1, "10 1:t 1:u"},
        {"<HR>", 1, "9"},
        {"</HR>", 1, "9"},
        {"<VR>", 1, "29"},
        {"<UL><LI>a</UL>", 1, "7 5 7 11 1:a 7 6"},
        {"<BLOCKQUOTE>q</BLOCKQUOTE>", 1, "10 5 1:q 6 10"},
        {"<DIV NOWRAP NOWIDTH>d</DIV>", 1, "42 44 1:d 41 43"},
        {"<SPACER WIDTH=3>", 1, "19"},
        {"<COMMENT>hidden</COMMENT>x", 1, "1:x"},
        {"<DEBUG>hidden</DEBUG>x", 1, "1:x"},
        {"<TITLE>T<B>x</B></TITLE>y", 1, "1:y"},
    };
    ExpectKinds(cases, std::size(cases));
    Page centred("<P ALIGN=CENTER>t</P>u");
    centred->Parse();
    // Item 1 is the paragraph break (10), so "t" is item 2 and "u" item 3; the closing P puts the
    // alignment back to left.
    EXPECT_EQ(centred->items[2]->hAlign, kAlignCenter);
    EXPECT_EQ(centred->items[3]->hAlign, kAlignLeft);
    Page rule("<HR WIDTH=50% CENTER SIZE=4><HR WIDTH=300>");
    rule->Parse();
    // Mode 2 is a width in percent, kept in widthPercent; mode 1 is a width in pixels, kept in
    // width.
    EXPECT_EQ(rule->items[1]->widthMode, 2);
    EXPECT_EQ(rule->items[1]->widthPercent, 50);
    EXPECT_EQ(rule->items[1]->hAlign, kAlignCenter);
    EXPECT_EQ(rule->items[1]->height, 4);
    EXPECT_EQ(rule->items[2]->widthMode, 1);
    EXPECT_EQ(rule->items[2]->width, 300);
    Page titled("<TITLE>Main\r\nPage</TITLE>");
    titled->Parse();
    // The line break is dropped and not turned into a blank, so the two words join.
    EXPECT_STREQ(titled->title.data, "MainPage");
}

TEST(PageParse, BodySettings) {
    Page page("<BODY WIDTH=-40 HEIGHT=300 BGCOLOR=black TEXT=red LEFTMARGIN=9 onFocus=f() syntax=java>x");
    page->Parse();
    // A negative width counts back from the display width, here to 984.
    EXPECT_EQ(page->pageWidth, 1024 - 40);  // the test display is 1024 pixels wide
    EXPECT_TRUE(page->hasPageWidth);
    EXPECT_EQ(page->pageHeight, 300);
    EXPECT_EQ(page->background, 0u);
    EXPECT_EQ(page->leftMargin, 9);
    EXPECT_EQ(page->colourMode, 3);
    // The page writes "onFocus" and the lookup asks for "onfocus": the case of attribute names
    // does not matter.
    EXPECT_STREQ(page->pageItem.GetAttribute("onfocus"), "f()");
    EXPECT_EQ(static_cast<CFontItem*>(page->items[1])->color, 0x0000FFu);
}

TEST(PageParse, Conditions) {
    // The cases below need the value 0 and the check at the end needs 1, so the two writes to this
    // registry value cannot change places.
    SetRegistryNumber("Help\\General", nullptr, "showTips", 0);
    // Attributes are taken from left to right. A missing registry value is false on its own but
    // does not undo an earlier VORP, whereas a false VALUE does. While a branch is skipped, nested
    // IF tags are counted, so an inner end tag does not close the outer branch. A skipped branch
    // that is never closed runs to the end of the page.
    const ParseCase cases[] = {
        {"<IF VORP>a<ELSE>b</IF>", 1, "1:a"},
        {"<IF QEL>a<ELSE>b</IF>", 1, "1:b"},
        {"<IF LOTIX>a</IF>c", 1, "1:c"},
        {"<IF DEBUG>x</IF>", 1, ""},
        {"<IF VALUE={1>2} VORP>a</IF>", 1, "1:a"},
        {"<IF VORP VALUE={1>2}>a</IF>", 1, ""},  // the last attribute wins
        {"<IF VALUE=1+1>a</IF>", 1, "1:a"},
        {"<IF REGISTRY=noSuchValue>a</IF>", 1, ""},
        {"<IF VORP REGISTRY=noSuchValue>a</IF>", 1, "1:a"},
        {"<IF REGISTRY=showTips>a</IF>", 1, ""},
        {"<IF QEL><IF VALUE={2>1}>x</IF>y<ELSE>z</IF>", 1, "1:z"},
        // Without a blank after IF the nested tag is not counted, so its end closes the outer branch.
        {"<IF QEL><IF>x</IF>y</IF>", 1, "1:y"},
        // Skipping an ELSE branch passes "</IF >" written with a blank; skipping an IF branch does not.
        {"<IF VORP>a<ELSE>b</IF >c</IF>d", 1, "1:a 1:d"},
        {"<IF QEL>a</IF >b", 1, "1:b"},
        {"<IF QEL>never closed", 1, ""},
    };
    ExpectKinds(cases, std::size(cases));
    SetRegistryNumber("Help\\General", nullptr, "showTips", 1);
    Page tips("<IF REGISTRY=showTips>a</IF>");
    tips->Parse();
    // The markup is the same as in the table; only the stored number has changed, from 0 to 1.
    EXPECT_EQ(Kinds(tips.get()), "1:a");
}

TEST(PageParse, ScriptsRunOncePerPageObject) {
    Page page("<SCRIPT>var n = 0; n = n + 1; count = n;</SCRIPT><SCRIPT id=a>extra = 1;</SCRIPT>t");
    page->Parse();
    page->Parse();
    // Names that page scripts assign stay readable through Evaluate after the parse.
    CUnit* count = page->Evaluate("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->AsNumber(nullptr), 1);
    EXPECT_EQ(Kinds(page.get()), "1:t");
    // A second page source in the same page object: a new id runs, the rest is skipped.
    page->SetText("<SCRIPT>count = 99;</SCRIPT><SCRIPT id=b>count = count + 10;</SCRIPT>");
    page->Parse();
    count = page->Evaluate("count");
    // The script without an id counts as already run although its text is new, so 99 is never
    // assigned; only id=b runs, giving 1 + 10 = 11.
    EXPECT_EQ(count->AsNumber(nullptr), 11);
    // A new page script object runs everything again.
    page->NewPageScript();
    page->Parse();
    count = page->Evaluate("count");
    // With no record of earlier runs both scripts run in page order: 99 is assigned, then 10 is
    // added.
    EXPECT_EQ(count->AsNumber(nullptr), 109);
}

TEST(PageParse, UnclosedScriptIsReportedAndCompiled) {
    // The sink has to exist before the parse, because the report is made while parsing.
    ErrorSink sink;
    Page page("<SCRIPT>late = 5;");
    page->Parse();
    EXPECT_EQ(sink.Last(), "</SCRIPT> tag not found");
    // Everything up to the end of the source is taken as script, so no text items remain, yet the
    // script still runs and sets "late".
    EXPECT_EQ(Kinds(page.get()), "");
    CUnit* late = page->Evaluate("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->AsNumber(nullptr), 5);
}

TEST(PageParse, IncludeAndLet) {
    // Braces let a value contain ">" without ending the tag. LET takes effect at its place in the
    // parse, so "title" is known when the first INCLUDE builds its text, and that text is then
    // parsed as markup.
    Page page("<LET VALUE={title = 'Hi'}><INCLUDE VALUE={'<B>' + title + '</B>'}>x<INCLUDE VALUE={'<FONT COLOR=' + 'red>'}>y");
    page->Parse();
    EXPECT_EQ(Kinds(page.get()), "18b 1:Hi 18 1:x 18 1:y");
    // An unclosed font of an included text stays in force after it.
    EXPECT_EQ(static_cast<CFontItem*>(page->items[5])->color, 0x0000FFu);
}

TEST(PageParse, IncludeWithAnotherObjectRestoresTheBoundOne) {
    std::string path = TestTempDir() + "/row.html";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The included file records which object it sees; the page records the same after the include.
    // Together they show both the switch and the return.
    fputs("<LET VALUE={seen = object.n}>", file);
    fclose(file);
    Page page;
    CObject* bound = new CObject(1);
    CObject* other = new CObject(1);
    AddReference(bound);
    AddReference(other);
    // The two objects differ in "n" only, so a number is enough to tell which one was bound: 2
    // inside the include, 1 after it.
    bound->DeclareNumber("n", 1, 0);
    other->DeclareNumber("n", 2, 0);
    page->AttachObject(nullptr, bound);
    // The OBJECT attribute names a property of the page script, so "item" must be set before the
    // page is parsed.
    page->pageScript->SetPropertyUnit("item", other, 0, nullptr);
    page->SetText(("<INCLUDE OBJECT=item SRC=\"" + path + "\"><LET VALUE={after = object.n}>").c_str());
    page->Parse();
    EXPECT_EQ(page->Evaluate("seen")->AsNumber(nullptr), 2);
    EXPECT_EQ(page->Evaluate("after")->AsNumber(nullptr), 1);
    EXPECT_EQ(page->boundObject, bound);
    ReleaseReference(other);
    ReleaseReference(bound);
}

TEST(PageParse, SelfInclusionStopsAtTheDepthLimitAndReportsOnce) {
    std::string path = TestTempDir() + "/self.html";
    // The file includes itself, and the page starts from the same text, so each level adds one "x"
    // before it goes deeper.
    std::string text = "x<INCLUDE SRC=\"" + path + "\">";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    ErrorSink sink;
    Page page(text.c_str());
    page->Parse();
    std::string expected = "1:x";
    // The page's own "x" comes first, then one for each permitted level; the include beyond the
    // limit adds no text.
    for (int i = 0; i < kMaxIncludeDepth; i++) expected += " 1:x";
    EXPECT_EQ(Kinds(page.get()), expected);
    // This has to stop the test on failure, since the next line reads the first entry. One entry
    // also shows that the outer levels do not repeat the report as they return.
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0], "INCLUDE nested too deeply: " + path);
    page->Parse();
    EXPECT_EQ(sink.Texts().size(), 2u);  // once per parse
}

TEST(PageParse, LinksImagesAndButtons) {
    // The "bold" attribute puts its font change inside the link and undoes it before the link
    // ends. An image without a source leaves no item, and a closing tag with no open link still
    // adds its end item.
    const ParseCase cases[] = {
        {"<A onClick=g()>text</A>", 1, "3 1:text 4"},
        {"<A bold>x</A>", 1, "3 18b 1:x 18 4"},
        {"</A>x", 1, "4 1:x"},
        {"<IMG WIDTH=5>", 1, ""},
        {"<BUTTON>b</BUTTON>", 1, "3 1:b 4"},
    };
    ExpectKinds(cases, std::size(cases));
    Page page("<A onClick=g() right=+12 name=top>text</A><A right=max>y</A>");
    page->Parse();
    auto* link = static_cast<CButtonItem*>(page->items[1]);
    EXPECT_STREQ(link->GetAttribute("onclick"), "g()");
    EXPECT_EQ(link->rightOffset, 12);
    EXPECT_EQ(link->children.size(), 1u);
    // The link points at the same item that the page lists, not at a copy.
    EXPECT_EQ(link->children[0], page->items[2]);
    EXPECT_EQ(page->linkNames.Count(), 1);
    // Items 1 to 3 are the first link, its text and its end, so the second link is item 4. "max"
    // sets a flag of its own where a number would set rightOffset.
    EXPECT_EQ(static_cast<CButtonItem*>(page->items[4])->rightIsMax, 1);
    EXPECT_EQ(page->buttons.size(), 2u);
    EXPECT_EQ(page->currentItem, nullptr);
}

TEST(PageParse, InputTags) {
    // INPUT without a type gives nothing. A check box gives its control item and then a button
    // that holds the caption. The tree tags choose their item by the truth of NAME: 38 when true,
    // 39 when false.
    const ParseCase cases[] = {
        {"<INPUT NAME=x>", 1, ""},
        {"<TEXTBOX NAME=x>", 1, "48"},
        {"<INPUT type=checkbox NAME=flag caption=On>", 1, "51 3 1:On"},
        {"<INPUT type=password>", 1, "50"},
        {"<INPUT type=slider>", 1, "55"},
        {"<TREE TYPE=T NAME={2>1}>", 1, "3 38"},
        {"<TREE TYPE=L NAME={2<1}>", 1, "3 39"},
        {"<TREE TYPE=I>", 1, "34"},
        {"<TREE TYPE=X>", 1, ""},
        {"<SLIDER name=v min=1 max=5>", 1, "3 28"},
        {"<SELECT name=s><OPTION VALUE=1>One<OPTION VALUE=2>Two</SELECT>z", 1, "54 1:z"},
    };
    ExpectKinds(cases, std::size(cases));
    Page check("<INPUT type=checkbox NAME=flag caption=On><INPUT type=radio NAME=mode VALUE=2 caption=Two onChange=f()>");
    check->Parse();
    // The click script is built from the tag: a check box negates its variable, while a radio
    // button assigns its VALUE and then appends the onChange script after a comma.
    EXPECT_STREQ(static_cast<CButtonItem*>(check->items[2])->GetAttribute("onClick"), "flag=!flag");
    EXPECT_STREQ(static_cast<CButtonItem*>(check->items[5])->GetAttribute("onClick"), "mode=2,f()");
    EXPECT_EQ(check->controls.size(), 2u);
    Page slider("<SLIDER name=v min=1 max=5>");
    slider->Parse();
    // The name, 1 and 5 come from the tag; arguments the tag does not give are filled in with 1.0,
    // 0.0 and two empty strings.
    EXPECT_STREQ(static_cast<CButtonItem*>(slider->items[1])->GetAttribute("onClick"),
                 "window.openSlider('v',1,5,1.0,0.0,'','')");
    // LET must come first, because the editor takes its starting text from the variable while the
    // INPUT tag is parsed.
    Page text("<LET VALUE={title = 'Start'}><INPUT type=text NAME=title>");
    text->Parse();
    auto* input = static_cast<CTextInputItem*>(text->items[1]);
    EXPECT_STREQ(input->editor->sourceText.data, "Start");
    EXPECT_STREQ(input->editor->bindExpression.data, "title");
    EXPECT_FALSE(input->editor->hasScrollbars);  // one row
    Page select("<SELECT name=s><OPTION VALUE=1>One<OPTION DISABLED>x<OPTION VALUE=2>Two</SELECT>");
    select->Parse();
    auto* list = static_cast<CDropdownItem*>(select->items[1]);
    // The disabled option is left out here, so "Two" has index 1. The list page still shows it:
    // that listing has three rows (14) but only two buttons (3).
    EXPECT_EQ(list->options.size(), 2u);
    EXPECT_STREQ(list->optionTexts.GetAt(1), "Two");
    EXPECT_EQ(Kinds(list->listPage), "42 7 12 3 14 16 1:One 17 15 14 16 1:x 3 17 15 14 16 1:Two 17 15 13");
}

TEST(PageParse, Tables) {
    // Rows and cells left open are closed when their table ends. At the end of the page only a
    // table opened by TABLE is closed; one started by a lone TR or TD stays open. A TABLE directly
    // inside another, with no cell open, ends the first one, while one inside a cell is nested.
    const ParseCase cases[] = {
        {"<TABLE><TR><TD>a</TD><TD>b</TD></TR></TABLE>", 1, "7 12 14 16 1:a 17 16 1:b 17 15 13 7"},
        {"<TR><TD>x", 1, "7 12 14 16 1:x"},
        {"<TABLE><TR><TD>x", 1, "7 12 14 16 1:x 17 15 13"},
        {"<TABLE><TR>", 1, "7 12 14 15 13"},
        {"<TABLE>", 1, "7 12 13"},
        {"<TABLE><TABLE>", 1, "7 12 13 7 12 13"},
        {"</TABLE><TABLE><TR><TD>x", 1, "7 12 14 16 1:x"},  // depth -1 leaves the later table open
        {"<TABLE><TR><TD><TABLE><TR><TD>in</TABLE>out", 1, "7 12 14 16 7 12 14 16 1:in 17 15 13 7 1:out 17 15 13"},
        {"<TD>a<TD>b", 1, "12 14 16 1:a 17 16 1:b"},
        {"<GROUPBOX CAPTION=G>x</GROUPBOX>", 1, "20 1:x 7 21"},
        {"<TABCONTROL><TABPAGE caption=A>a<TABROW><TABPAGE caption=B>b</TABCONTROL>", 1, "22 7 23 1:a 24 7 23 1:b 7 25"},
        {"<TABPAGE caption=A>a", 1, "1:a"},
        {"<RECTANGLE WIDTH=4 HEIGHT=5><PROGRESS HEIGHT=3 NAME=p>", 1, "27 30"},
    };
    ExpectKinds(cases, std::size(cases));
    Page spans("<TD COLSPAN=0>a<TD COLSPAN=256>b<TD ROWSPAN=3 WIDTH=EXACT>c<TD WIDTH=40%>");
    spans->Parse();
    // Each finished cell takes three items (16, its text, 17), so after the font, table and row
    // items the cells start at 3, 6, 9 and 12.
    auto cell = [&](size_t i) { return static_cast<CTableCellItem*>(spans->items[i]); };
    // A span of 0 and one of 256 both fall back to 1; they are not cut to the nearest permitted
    // value.
    EXPECT_EQ(cell(3)->colSpan, 1);
    EXPECT_EQ(cell(6)->colSpan, 1);
    EXPECT_EQ(cell(9)->rowSpan, 3);
    EXPECT_EQ(cell(9)->widthMode, 3);
    EXPECT_EQ(cell(12)->widthMode, 2);
    EXPECT_EQ(cell(12)->widthPercent, 40);
    Page tabs("<LET VALUE={tab = 'BB'}><TABCONTROL NAME=tab reparse><TABPAGE caption=AA>a<TABPAGE caption=BB>b</TABCONTROL>");
    tabs->Parse();
    // With "reparse" only the page named by "tab" gets its content: the first 23 has no text after
    // it, whereas the tab control in the table above keeps both texts.
    EXPECT_EQ(Kinds(tabs.get()), "22 7 23 7 23 1:b 7 25");
}

// Under a multibyte character set a character is taken only whole and valid; otherwise the parse
// stops with false, and still closes the open tables and ends the list.
TEST(PageParse, MultibyteText) {
    // Unlike ParseCase this holds the expected result of Parse, since ExpectKinds accepts only a
    // successful one.
    struct Case {
        const char* source;
        bool ok;
        const char* kinds;
    };
    // The failures are a byte that cannot start a UTF-8 character, a three-byte character cut off
    // after two, and a second byte that is no continuation byte. The "a" in front of the bad byte
    // is lost too, because its word was not finished.
    const Case cases[] = {
        {"<FONT CHARSET=unicode>a\xE2\x82\xAC b", true, "18 1:a\xE2\x82\xAC+ 1:b"},
        {"<FONT CHARSET=unicode>\xF0\x9F\x98\x80", true, "18 1:\xF0\x9F\x98\x80"},
        {"<TABLE><TR><TD><FONT CHARSET=unicode>a\xF5 b", false, "7 12 14 16 18 17 15 13"},
        {"<TABLE><TR><TD><FONT CHARSET=unicode>\xE2\x82", false, "7 12 14 16 18 17 15 13"},
        {"<FONT CHARSET=unicode>\xE2\x28\xAC", false, "18"},
    };
    for (const Case& c : cases) {
        Page page(c.source);
        EXPECT_EQ(page->Parse(), c.ok) << c.source;
        EXPECT_EQ(Kinds(page.get()), c.kinds) << c.source;
    }
    Page emoji("<FONT CHARSET=unicode>\xF0\x9F\x98\x80");
    emoji->Parse();
    // Item 0 is the leading font and item 1 the font with the character set, so the character is
    // item 2.
    auto* item = static_cast<CCharItem*>(emoji->items[2]);
    EXPECT_EQ(item->wide, 1);
    EXPECT_EQ(item->wideText.length, 2);  // one character: a surrogate pair
}

TEST(PageParse, HugeSpansStayWithinTheGridLimits) {
    std::string source = "<TABLE>";
    // A row starts at every hundredth cell, so one row asks for 100 * 255 = 25500 columns.
    for (int i = 0; i < 10000; i++) source += i % 100 == 0 ? "<TR><TD COLSPAN=255>x" : "<TD COLSPAN=255>x";
    Page page(source.c_str());
    page->Parse();
    // Reaching the limit is no failure: the layout still succeeds, with fewer columns than asked
    // for.
    EXPECT_TRUE(page->Layout(800, true));
    auto* table = static_cast<CTableItem*>(page->items[2]);
    EXPECT_LE(table->columnWidths.size(), static_cast<size_t>(kMaxTableColumns));
}

TEST(PageParse, ASecondParseAllocatesNoItems) {
    Page page("<TABLE><TR><TD>one two</TD><TD><B>three</B></TD></TR></TABLE><A onClick=f()>four</A>");
    // The first parse constructs the items; the counts are taken after it, so that the second can
    // be compared with a filled pool.
    page->Parse();
    int64_t constructed = ConstructedLayoutItems();
    int64_t live = LiveLayoutItems();
    page->Parse();
    // Both counts matter: an equal constructed count shows that items were reused, and an equal
    // live count that none were left behind.
    EXPECT_EQ(ConstructedLayoutItems(), constructed);
    EXPECT_EQ(LiveLayoutItems(), live);
    // The number must be taken before ClearItems empties the list. The live count then falls by
    // exactly that many, so each item was given back once.
    int64_t held = static_cast<int64_t>(page->items.size());
    page->ClearItems();
    EXPECT_EQ(page->items.size(), 0u);
    EXPECT_EQ(LiveLayoutItems(), live - held);
}

}  // namespace
