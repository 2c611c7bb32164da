// The script methods of "HTML" and the text box properties of pages.

#include <gtest/gtest.h>

#include "fake_page_host.h"
#include "object/method_table.h"
#include "support/error_sink.h"

using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

// Calls the page's script methods and properties through Evaluate, as a script would, and checks
// the effect on the page or on what the fake host recorded. Menus, sliders and queued reparses are
// not carried out here; the host stores the requests and the tests compare them. Methods that act
// on a button take it from currentItem, which a test sets before the call and clears afterwards.
// The last tests cover the text box properties, both through the C++ accessors and as fields of
// "window".
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(PageMethods, AllFortyFiveAreRegistered) {
    FakePageHost host;
    Page page;
    // The count and the list work together: an added method fails the count, a renamed one fails
    // its name below.
    EXPECT_EQ(PageMethodCount(), 45);
    const char* names[] = {
        "update", "reparse", "reparseNow", "reformat", "link", "back", "next", "findText", "replaceText",
        "replaceAllText", "getSelection", "setFocus", "getText", "clearText", "addText", "insertText", "setText",
        "showText", "moveCaret", "menuOver", "menuDown", "buttonUp", "buttonDown", "buttonInverse", "buttonNormal",
        "selectDraw", "selectClick", "selectRightClick", "selectDrop", "selectDelete", "openMenu", "openMenuString",
        "openSubMenu", "openSubMenuString", "openClickMenu", "closeMenu", "isMenuOpen", "showHTML", "showSource",
        "editSource", "returnValue", "openSlider", "getScrollElement", "clickScroll", "moveScroll"};
    for (const char* name : names) EXPECT_TRUE(HasMethod(name, page.get())) << name;
}

TEST(PageMethods, WrongCountsAreReported) {
    FakePageHost host;
    Page page;
    struct Case {
        const char* call;
        const char* message;
    };
    // The wording follows the allowed range: none, exactly one, or several. openMenu and
    // openClickMenu both take one or two parameters but word it differently, "between 1 and 2" and
    // "1 or 2", so the texts have to be compared one by one.
    const Case cases[] = {
        {"window.reparse(1)", "Method 'reparse ( )' was given 1 parameters when none were expected"},
        {"window.link()", "Method 'link ( )' was given 0 parameters when 1 was expected"},
        {"window.findText(\"a\")", "Method 'findText (find_what, match_case, whole_word)' was given 1 parameters when 3 were expected"},
        {"window.openMenu()", "Method 'openMenu (file {, dialogArguments})' was given 0 parameters when between 1 and 2 were expected"},
        {"window.openSlider(\"p\", 0, 10, 1, 0, \"\")",
         "Method 'openSlider (property, min_value, max_value, min_increment, on_change, on_mouseup)' was given 6 parameters when 7 were expected"},
        {"window.openClickMenu()", "Method 'openClickMenu (html_file {, dialogArguments})' was given 0 parameters when 1 or 2 were expected"},
        {"window.openClickMenu(1, 2, 3)", "Method 'openClickMenu (html_file {, dialogArguments})' was given 3 parameters when 1 or 2 were expected"},
    };
    for (const Case& c : cases) {
        // A new sink for each call, so that Last() cannot show the message of an earlier one.
        ErrorSink sink;
        page->Evaluate(c.call);
        EXPECT_TRUE(Contains(sink.Last(), c.message)) << c.call << ": " << sink.Last();
    }
    ErrorSink sink;
    // One parameter is a permitted count, so no error is reported, and this call opens no menu
    // either.
    page->Evaluate("window.openClickMenu(\"\")");
    EXPECT_TRUE(sink.Empty());
    EXPECT_TRUE(host.menus.empty());
}

// A move that would leave the text is refused as a whole, not shortened to the nearest valid
// place. For "abc" the valid carets are 1 to 3 and the end item is 4.
TEST(PageMethods, MoveCaretNeverReachesTheEndItem) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "abc");
    page->caret = 1;
    // 1 + 3 = 4 would be the end item, so the caret stays at 1.
    page->Evaluate("window.moveCaret(3)");
    EXPECT_EQ(page->caret, 1);
    // The fraction is cut off, not rounded: 2.9 counts as 2 and gives 1 + 2 = 3. Rounded to 3 it
    // would be refused like the call above.
    page->Evaluate("window.moveCaret(2.9)");
    EXPECT_EQ(page->caret, 3);
    // 3 - 5 = -2 lies before the text, so this move is refused too.
    page->Evaluate("window.moveCaret(-5)");
    EXPECT_EQ(page->caret, 3);
    page->Evaluate("window.moveCaret(-2)");
    EXPECT_EQ(page->caret, 1);
}

// A menu takes its place from the current item: openMenu goes below it, shifted right by 2, and
// openSubMenu goes to its right edge at the same top. Without a current item the pointer position
// is used.
TEST(PageMethods, MenusOpenBelowBesideOrAtThePointer) {
    FakePageHost host;
    host.pointerX = 33;
    host.pointerY = 44;
    Page page("<BR><A onClick='window.openMenu(\"below\")'>one</A> "
              "<A onClick='window.openSubMenu(\"beside\", 7)'>two</A> "
              "<A onClick='window.openSubMenuString(\"<B>x</B>\")'>three</A>");
    page->layoutCanvasWidth = 600;
    page->layoutCanvasHeight = 400;
    page->Update(0);
    ASSERT_EQ(page->buttons.size(), 3u);
    for (CLayoutItem* item : page->buttons) {
        // Evaluating the attribute directly skips the mouse handling, so the test itself names the
        // item that the script belongs to.
        page->currentItem = item;
        const char* script = static_cast<CButtonItem*>(item)->GetAttribute("onClick");
        page->Evaluate(script);
        // Cleared so that the calls in the second half really run without a current item.
        page->currentItem = nullptr;
    }
    ASSERT_EQ(host.menus.size(), 3u);
    CLayoutItem* one = page->buttons[0];
    CLayoutItem* two = page->buttons[1];
    EXPECT_EQ(host.menus[0].x, one->x + 2);
    EXPECT_EQ(host.menus[0].y, one->y + one->height);
    EXPECT_EQ(host.menus[0].alternativeX, one->x + 2);
    EXPECT_EQ(host.menus[1].x, two->x + two->width);
    EXPECT_EQ(host.menus[1].y, two->y);
    // A sub-menu opened beside an item carries no alternative x, while the menu below repeats its
    // own x there.
    EXPECT_EQ(host.menus[1].alternativeX, 0);
    EXPECT_EQ(host.menuArguments[1], "7");
    EXPECT_EQ(host.menuArguments[0], "");
    EXPECT_TRUE(host.menus[2].isText);
    // Without a current item: at the pointer, and a sub-menu from text opens nothing.
    host.menus.clear();
    page->Evaluate("window.openMenu(\"m\")");
    page->Evaluate("window.openSubMenu(\"s\")");
    page->Evaluate("window.openSubMenuString(\"<B>x</B>\")");
    page->Evaluate("window.openClickMenu(\"c\")");
    // Four calls but three menus: the sub-menu from text is the one that opens nothing.
    ASSERT_EQ(host.menus.size(), 3u);
    for (const CPageMenuRequest& r : host.menus) {
        EXPECT_EQ(r.x, 33);
        EXPECT_EQ(r.y, 44);
        EXPECT_EQ(r.alternativeX, 33);
    }
}

TEST(PageMethods, ButtonStatesFromScripts) {
    FakePageHost host;
    Page page("<A style=button onMouseOver='window.buttonDown()'>b</A>");
    page->layoutCanvasWidth = 600;
    page->layoutCanvasHeight = 400;
    page->Update(0);
    auto* button = static_cast<CButtonItem*>(page->buttons[0]);
    CItemRect r = button->Bounds();
    int32_t cursor = 0;
    // Moving to the middle of the button runs its onMouseOver script. Here the page supplies the
    // current item itself, and buttonDown sets state 2.
    page->OnMouseMove(&cursor, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0);
    EXPECT_EQ(button->state, 2);
    // Pairs of a call and the state it must leave. buttonNormal has no fixed number: it returns
    // the button to its own controlKind.
    const std::pair<const char*, int> steps[] = {{"window.menuOver()", 13}, {"window.menuDown()", 14},
                                                 {"window.buttonUp()", 1},  {"window.buttonInverse()", 4},
                                                 {"window.buttonNormal()", button->controlKind}};
    page->currentItem = button;
    for (const auto& step : steps) {
        page->Evaluate(step.first);
        EXPECT_EQ(button->state, step.second) << step.first;
    }
    page->currentItem = nullptr;
}

TEST(PageMethods, TextsReparsesAndTheSlider) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "hello");
    // The text goes in at the caret, which is at the start of the page here, so "say " lands
    // before "hello".
    page->Evaluate("window.insertText(\"say \")");
    EXPECT_EQ(Text(page.get()), "say hello");
    EXPECT_STREQ(page->Evaluate("window.getText()")->AsText(nullptr), "say hello");
    page->SelectAllItems();
    EXPECT_STREQ(page->Evaluate("window.getSelection()")->AsText(nullptr), "say hello");
    page->Evaluate("window.setText(\"new\")");
    EXPECT_EQ(Text(page.get()), "new");
    // Without an owner window a reparse happens at once; with one it is queued.
    page->Evaluate("window.addText(\" more\")");
    EXPECT_EQ(Text(page.get()), "new");
    page->Evaluate("window.reparse()");
    EXPECT_EQ(Text(page.get()), "new more");
    Page owner;
    // From here on the page has an owner, so the "!" added below stays out of the text while the
    // reparse waits in the host's queue.
    page->AttachObject(owner.get(), nullptr);
    page->Evaluate("window.addText(\"!\")");
    page->Evaluate("window.reparse()");
    EXPECT_EQ(Text(page.get()), "new more");
    // 0x4 is the reparse flag that Update also takes.
    EXPECT_EQ(host.With("queue"), (std::vector<std::string>{"queue 0x4"}));
    // The host's record holds just the property and the two limits, so the increment and the
    // scripts are not compared.
    page->Evaluate("window.openSlider(\"size\", 0, 10, 2, 0, \"a()\", \"b()\")");
    EXPECT_EQ(host.With("slider"), (std::vector<std::string>{"slider size 0.000000 10.000000"}));
}

// ---- text box properties ----

TEST(TextBox, DeclaredDefaultsAndCodes) {
    FakePageHost host;
    Page page;
    EXPECT_TRUE(page->GetBooleanProperty("border"));
    EXPECT_STREQ(page->GetTextProperty("border_type"), "plain");
    EXPECT_TRUE(page->GetBooleanProperty("background"));
    EXPECT_EQ(page->GetNumberProperty("leftMargin"), 4);
    EXPECT_EQ(page->GetNumberProperty("bottomMargin"), 4);
    EXPECT_STREQ(page->GetTextProperty("horz_align"), "left");
    EXPECT_TRUE(page->GetBooleanProperty("export_font_punctuation"));
    EXPECT_FALSE(page->GetBooleanProperty("export_font_extended"));
    EXPECT_STREQ(page->GetTextProperty("export_font_plus"), "");
    EXPECT_EQ(page->GetBorderColor(0), 0u);
    EXPECT_EQ(page->GetBorderType(), 2);
    EXPECT_EQ(page->GetHorzAlign(), kAlignLeft);
    EXPECT_EQ(page->GetVertAlign(), kAlignMiddle);
    // Border types exist as text and as code: "plain" is 2, "sunken" is 4, and 0 stands for no
    // border.
    page->SetPropertyUnit("border_type", NewStringUnit("sunken"), 0, nullptr);
    EXPECT_EQ(page->GetBorderType(), 4);
    page->SetBorder(false);
    EXPECT_EQ(page->GetBorderType(), 0);
    // Setting a type also switches the border back on, after SetBorder(false) had turned it off.
    page->SetBorderType(2);
    EXPECT_TRUE(page->HasBorder());
    EXPECT_STREQ(page->GetTextProperty("border_type"), "plain");
    // 9 is not a known code, and the type reads 2 afterwards.
    page->SetBorderType(9);
    EXPECT_EQ(page->GetBorderType(), 2);
    page->SetBorderType(0);
    EXPECT_EQ(page->GetBorderType(), 0);
    // The default is middle, but a text that is not recognized reads as bottom. "Top" with a
    // capital letter falls under this as well.
    for (const char* text : {"bottom", "Top", "whatever"}) {
        page->SetPropertyUnit("vert_align", NewStringUnit(text), 0, nullptr);
        EXPECT_EQ(page->GetVertAlign(), kAlignBottom) << text;
    }
    page->SetPropertyUnit("horz_align", NewStringUnit("center"), 0, nullptr);
    EXPECT_EQ(page->GetHorzAlign(), kAlignCenter);
    // Margins written as properties reach the layout.
    page->SetPropertyUnit("leftMargin", NewNumberUnit(9.7), 0, nullptr);
    EXPECT_EQ(page->GetLeftMargin(), 9);
}

TEST(TextBox, FieldPropertiesTypeScrollAndText) {
    FakePageHost host;
    Page page;
    page->pageFlags = 0x11;
    page->hasScrollbars = true;
    page->SetBounds(0, 0, 200, 30);
    // "text" takes its value literally: "<" and "&" are kept as characters and each counts as one
    // in "length". "htmlText" below is parsed instead, so its tags do not appear in "text".
    page->Evaluate("window.text = \"a<b&c\"");
    EXPECT_STREQ(page->Evaluate("window.text")->AsText(nullptr), "a<b&c");
    EXPECT_EQ(page->Evaluate("window.length")->AsNumber(nullptr), 5);
    EXPECT_EQ(page->Evaluate("window.scroll")->AsNumber(nullptr), 1);
    page->Evaluate("window.htmlText = \"<B>x</B>\"");
    EXPECT_STREQ(page->Evaluate("window.htmlText")->AsText(nullptr), "<B>x</B>");
    EXPECT_STREQ(page->Evaluate("window.text")->AsText(nullptr), "x");
    // The type is stored in pageFlags: "input" turns 0x11 into 0x16 and makes the page writable.
    page->Evaluate("window.type = \"input\"");
    EXPECT_EQ(page->pageFlags, 0x16u);
    EXPECT_STREQ(page->Evaluate("window.type")->AsText(nullptr), "input");
    EXPECT_FALSE(page->readOnly);
    // Type names are case-sensitive. "Input" is not recognized and gives a read-only dynamic page
    // with 0x11 again.
    page->Evaluate("window.type = \"Input\"");
    EXPECT_EQ(page->pageFlags, 0x11u);
    EXPECT_TRUE(page->readOnly);
    EXPECT_STREQ(page->Evaluate("window.type")->AsText(nullptr), "dynamic");
    // Many lines: "scroll" counts lines from 1, writing 1 goes back to the top.
    page->pageFlags = 0x11;
    // Eight lines do not fit into the height of 30 set above, which is what lets maxscroll exceed
    // 1.
    page->Evaluate("window.text = \"1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\"");
    EXPECT_GT(page->Evaluate("window.maxscroll")->AsNumber(nullptr), 1);
    page->Evaluate("window.scroll = 3");
    EXPECT_EQ(page->Evaluate("window.scroll")->AsNumber(nullptr), 3);
    page->Evaluate("window.scroll = 1");
    EXPECT_EQ(page->GetScrollY(), 0);
    EXPECT_EQ(page->Evaluate("window.scroll")->AsNumber(nullptr), 1);
}
