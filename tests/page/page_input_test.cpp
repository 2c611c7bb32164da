// Pointer input on pages: clicks on controls, buttons and links, drops, tabs, hovers, the text caret
// and the right-button menu of editors.

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_page_host.h"
#include "platform/input_state.h"
#include "support/error_sink.h"

using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

struct Point {
    int32_t x, y;
};

// A button is measured by its Bounds rectangle, other items by their position and size. Both are
// known only after a layout.
Point Centre(CLayoutItem* item) {
    if (item->GetKind() == kItemButton) {
        CItemRect r = static_cast<CButtonItem*>(item)->Bounds();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    return {item->x + item->width / 2, item->y + item->height / 2};
}

// The fourth argument tells the event: 2 is a press and 1 a release. Both go to the same point,
// which makes them a click and not a drop.
void Click(CHTML* page, CLayoutItem* item) {
    Point p = Centre(item);
    page->OnMouseButton(nullptr, p.x, p.y, 2, 0);
    page->OnMouseButton(nullptr, p.x, p.y, 1, 0);
}

// The canvas size has to be set before the update, which places the items the tests then aim at.
// Points used in the tests, such as x = 590, lie within this width.
void LayOut(CHTML* page) {
    page->layoutCanvasWidth = 600;
    page->layoutCanvasHeight = 800;
    page->Update(0);
}

// Strings come back in quotes so that the number 3 and the string "3" can be told apart.
std::string Value(CHTML* page, const char* name) {
    CUnit* value = page->Evaluate(name);
    if (value == nullptr) return "(none)";
    std::string text = value->AsText(nullptr);
    if (value->IsString()) return "\"" + text + "\"";
    return text;
}

}  // namespace

TEST(PagePointer, ControlsAndButtonsWriteTheirValues) {
    FakePageHost host;
    Page page("<SCRIPT>pick = 0; flag = true; changed = 0;</SCRIPT>"
              "<INPUT type=radio name=pick value=3><BR>"
              "<INPUT type=radio name=pick value=true><BR>"
              "<INPUT type=radio name=pick value=red><BR>"
              "<INPUT type=checkbox name=flag onChange='changed = changed + 1'><BR>"
              "<INPUT type=checkbox name=nothing onChange='changed = changed + 10'><BR>"
              "<A name=pick value=3>quoted</A><BR>"
              "<A name=flag>toggle</A>");
    LayOut(page.get());
    ASSERT_EQ(page->controls.size(), 5u);
    struct Row {
        CLayoutItem* item;
        const char* name;
        const char* expect;
        const char* changed;
    };
    // The rows share one page and run in order, so each builds on the values left before it. The
    // flag starts true, the checkbox makes it false and adds 1 to the counter, and the last link
    // makes it true again. The checkbox named "nothing" has no value to change, so its handler
    // does not run and the counter stays at 1. A radio button with value 3 writes a number, while
    // a link with the same value writes a string.
    const Row rows[] = {
        {page->controls[0], "pick", "3", "0"},
        {page->controls[1], "pick", "true", "0"},
        {page->controls[2], "pick", "\"red\"", "0"},
        {page->controls[3], "flag", "false", "1"},
        {page->controls[4], "nothing", "(none)", "1"},
        {page->buttons[0], "pick", "\"3\"", "1"},
        {page->buttons[1], "flag", "true", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expect);
        Click(page.get(), row.item);
        std::string value = Value(page.get(), row.name);
        // An undefined name may evaluate to no unit at all or to an undefined or null one; each
        // counts as no value.
        if (std::string(row.expect) == "(none)") EXPECT_TRUE(value == "(none)" || value == "undefined" || value == "null") << value;
        else EXPECT_EQ(value, row.expect);
        EXPECT_EQ(Value(page.get(), "changed"), row.changed);
        // The release must forget the pressed control, or it would still count as pressed in the
        // next row.
        EXPECT_EQ(page->pressedControl, nullptr);
    }
}

TEST(PagePointer, AReleaseOverAButtonPressedElsewhereDrops) {
    FakePageHost host;
    Page page("<SCRIPT>log = \"\";</SCRIPT><BR><BR>"
              "<A onMouseUp='log = log + \"u\"' onDrop='log = log + \"d\"' onClick='log = log + \"c\"'>target</A>");
    LayOut(page.get());
    Point p = Centre(page->buttons[0]);
    // A release without any press in this page is ignored.
    page->OnMouseButton(nullptr, p.x, p.y, 1, 0);
    EXPECT_EQ(Value(page.get(), "log"), "\"\"");
    // The press lands at the top right, away from the target below the two line breaks, so the
    // release over the target is a drop. Only onDrop runs: neither onMouseUp nor onClick adds its
    // letter.
    page->OnMouseButton(nullptr, 590, 2, 2, 0);
    page->OnMouseButton(nullptr, p.x, p.y, 1, 0);
    EXPECT_EQ(Value(page.get(), "log"), "\"d\"");
    Click(page.get(), page->buttons[0]);
    // In an ordinary click onClick runs before onMouseUp, so "c" and "u" follow the "d" already
    // there.
    EXPECT_EQ(Value(page.get(), "log"), "\"dcu\"");
}

TEST(PagePointer, OutsideLinksGoToTheOpenerOthersLoad) {
    FakePageHost host;
    ErrorSink sink;
    Page page("<A href='http://example.org/a'>a</A><BR><A href='HTTP://EXAMPLE.ORG/B'>b</A><BR>"
              "<A href='https://example.org/c'>c</A><BR><A href='MailTo:someone@example.org'>d</A><BR>"
              "<A href='no_such_page_here'>e</A>");
    LayOut(page.get());
    // The loop walks a copy of the list, so it does not depend on page->buttons staying the same
    // while a click tries to load another page.
    for (CLayoutItem* button : std::vector<CLayoutItem*>(page->buttons)) Click(page.get(), button);
    EXPECT_EQ(host.links, (std::vector<std::string>{"http://example.org/a", "HTTP://EXAMPLE.ORG/B",
                                                    "https://example.org/c", "MailTo:someone@example.org"}));
    // The last one was loaded as a page (and could not be found).
    EXPECT_FALSE(sink.Empty());
    // A load that failed must leave nothing in the forward history.
    EXPECT_EQ(page->forwardHistory.Count(), 0);
}

TEST(PagePointer, LinksInMenusAreRefused) {
    FakePageHost host;
    ErrorSink sink;
    Page page("<A href='other.html'>a</A>");
    // With this font kind the page counts as a menu, where a link is reported as an error and not
    // followed.
    page->fontKind = 5;
    LayOut(page.get());
    Click(page.get(), page->buttons[0]);
    EXPECT_EQ(sink.Last(), "Cannot use HREF in a menu");
    EXPECT_TRUE(host.links.empty());
}

TEST(PagePointer, ShiftClickExtendsTheSelectionWithoutADrag) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "abcdefgh");
    Point a = Centre(page->items[2]);
    Point b = Centre(page->items[6]);
    // Centre adds half the width and this takes it off again, so the press is one pixel inside the
    // item's left edge. That puts the caret before the item, at 2, and not after it.
    page->OnMouseButton(nullptr, a.x - page->items[2]->width / 2 + 1, a.y, 2, 0);
    EXPECT_TRUE(page->dragSelecting);
    page->OnMouseButton(nullptr, a.x, a.y, 1, 0);
    EXPECT_FALSE(page->dragSelecting);
    EXPECT_EQ(page->caret, 2);
    SetModifierKeys(true, false);
    page->OnMouseButton(nullptr, b.x - page->items[6]->width / 2 + 1, b.y, 2, 0);
    // The modifier state is shared by the whole program, so it is reset before anything else can
    // read it.
    SetModifierKeys(false, false);
    // The button is still down here, yet a press with Shift must not begin a drag.
    EXPECT_FALSE(page->dragSelecting);
    // The first click left the anchor at 2 and the second point is 6, so the selection covers
    // items 2 to 5, the letters "bcde".
    EXPECT_EQ(page->selStart, 2);
    EXPECT_EQ(page->selEnd, 6);
    EXPECT_TRUE(page->hasSelection);
    EXPECT_EQ(page->anchor, 2);
}

TEST(PagePointer, HoversTooltipsAndForwardedMoves) {
    FakePageHost host;
    Page page("<A title=tip style=button onMouseOver='over = 1'>hover</A>");
    LayOut(page.get());
    auto* button = static_cast<CButtonItem*>(page->buttons[0]);
    Point p = Centre(button);
    int32_t cursor = 0;
    // A single move has to mark the button as hovered, set the hand cursor, show the tooltip and
    // run the onMouseOver script.
    EXPECT_TRUE(page->OnMouseMove(&cursor, p.x, p.y, 0, 0));
    EXPECT_EQ(button->hovered, 1);
    EXPECT_EQ(cursor, kCursorHand);
    EXPECT_EQ(host.With("tip"), (std::vector<std::string>{"tip tip"}));
    EXPECT_EQ(Value(page.get(), "over"), "1");
    // A move forwarded from another window clears the hover and hovers nothing.
    EXPECT_FALSE(page->OnMouseMove(&cursor, p.x, p.y, 0x80, 0));
    EXPECT_EQ(button->hovered, 0);
    EXPECT_EQ(host.With("untip").size(), 1u);
    // A move that arrives while a move is handled is dropped.
    page->inMouseMove = true;
    // The point is the one that hovered the button before, so only the flag set by hand can make
    // this move do nothing.
    EXPECT_FALSE(page->OnMouseMove(&cursor, p.x, p.y, 0, 0));
    EXPECT_EQ(button->hovered, 0);
    page->inMouseMove = false;
}

TEST(PagePointer, TheEditorMenuOpensOnlyWithFlag8) {
    FakePageHost host;
    for (uint32_t flag : {0u, kPageEditorMenu}) {
        Page page;
        MakeEditor(page.get(), "text");
        // The flags are replaced as a whole, so the two runs differ in the menu flag alone.
        page->pageFlags = kPagePlainText | kPageEditable | flag;
        Page owner;
        page->AttachObject(owner.get(), nullptr);
        // Both runs share the host, so menus noted in an earlier run must be cleared first.
        host.menuSources.clear();
        page->OnRightButton(nullptr, 5, 5, 2, 0);
        page->OnRightButton(nullptr, 5, 5, 1, 0);
        if (flag != 0) EXPECT_EQ(host.menuSources, (std::vector<std::string>{"menu_script_edit"}));
        else EXPECT_TRUE(host.menuSources.empty());
    }
}

TEST(PagePointer, WordSelectionByDoubleClick) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "one two_2 three");
    // Item 6 is the "w" of "two_2". The underscore and the digit belong to the word, so it spans
    // items 5 to 9, and selEnd is 10, one past its last character.
    Point p = Centre(page->items[6]);
    page->OnDoubleClick(nullptr, p.x, p.y, 0);
    EXPECT_EQ(page->selStart, 5);
    EXPECT_EQ(page->selEnd, 10);
    EXPECT_EQ(page->caret, 10);
}

TEST(PagePointer, TheCurrentTabConsumesTheClickAnotherTabSwitches) {
    FakePageHost host;
    Page page("<SCRIPT>clicks = 0; tab = \"AA\";</SCRIPT><TABCONTROL NAME=tab reparse>"
              "<TABPAGE caption=AA onClick='clicks = clicks + 1'>first page"
              "<TABPAGE caption=BB onClick='clicks = clicks + 10'>second page</TABCONTROL>");
    LayOut(page.get());
    ASSERT_EQ(page->tabControls.size(), 1u);
    auto* control = static_cast<CTabControlItem*>(page->tabControls[0]);
    // The tab strip's places, as the drawing lays them out.
    control->tabRects = {{10, 10, 50, 30}, {50, 10, 90, 30}};
    EXPECT_EQ(control->currentTab, 0);
    // The rectangles are copied because the second click reparses the page, after which the old
    // control should not be relied on.
    CItemRect first = control->tabRects[0], second = control->tabRects[1];
    // The press on the current tab is reported as handled, but its onClick does not run.
    EXPECT_TRUE(page->OnMouseButton(nullptr, (first.left + first.right) / 2, (first.top + first.bottom) / 2, 2, 0));
    EXPECT_EQ(Value(page.get(), "clicks"), "0");
    EXPECT_EQ(Value(page.get(), "tab"), "\"AA\"");
    EXPECT_TRUE(page->OnMouseButton(nullptr, (second.left + second.right) / 2, (second.top + second.bottom) / 2, 2, 0));
    // The other tab's onClick adds its 10, and the control writes the tab's caption to the
    // variable it is named after.
    EXPECT_EQ(Value(page.get(), "clicks"), "10");
    EXPECT_EQ(Value(page.get(), "tab"), "\"BB\"");
    // The reparse shows the second page.
    ASSERT_EQ(page->tabControls.size(), 1u);
    // The control is looked up again, since the reparse builds the page's items anew.
    EXPECT_EQ(static_cast<CTabControlItem*>(page->tabControls[0])->currentTab, 1);
}

// A press on a drop-down's read-only value opens its list below the item, in the window of the page
// holding it; a list hidden by the click that closed it is not opened again.
TEST(PagePointer, ADropdownOpensItsListBelowItself) {
    FakePageHost host;
    Page page("<BR><BR><SELECT scrollable><OPTION VALUE=1>One<OPTION VALUE=2>Two</SELECT>");
    LayOut(page.get());
    ASSERT_EQ(page->inputs.size(), 1u);
    ASSERT_EQ(page->inputs[0]->GetKind(), kItemDropdown);
    auto* dropdown = static_cast<CDropdownItem*>(page->inputs[0]);
    // The line breaks push the item down, so a list placed without the item's own offset would
    // fail the check.
    ASSERT_GT(dropdown->y, 0);
    // The value field is an editor page of its own, so the press goes to it in its own
    // coordinates.
    CHTML* value = dropdown->valueField->editor;
    ASSERT_TRUE(value->readOnly);
    EXPECT_FALSE(dropdown->listPage->hasScrollbars);
    host.calls.clear();
    value->OnMouseButton(nullptr, 4, 4, 2, 0);
    // The list opens two pixels in from the left and two above the bottom edge: an item at y 40
    // with height 20 gives 58.
    const std::string expected =
        "submenu " + std::to_string(dropdown->x + 2) + "," + std::to_string(dropdown->y + dropdown->height - 2);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), expected), host.calls.end()) << ::testing::PrintToString(host.calls);
    EXPECT_EQ(host.subMenuOpener, page.get());
    EXPECT_EQ(host.subMenuPage, dropdown->listPage);
    // The scroll bars are off until the list is opened, and then the "scrollable" attribute turns
    // them on.
    EXPECT_TRUE(dropdown->listPage->hasScrollbars);

    // Outside the item, or with the list hidden by this click, nothing opens.
    host.calls.clear();
    // The first press is released here so that the next one starts afresh. That one lies 5 pixels
    // past the right edge of the item.
    value->OnMouseButton(nullptr, 4, 4, 1, 0);
    value->OnMouseButton(nullptr, dropdown->width + 5, 4, 2, 0);
    value->OnMouseButton(nullptr, dropdown->width + 5, 4, 1, 0);
    // The host now reports that this same click hid a popup, so the press that closed the list
    // must not open it again.
    host.hiddenPopup = true;
    value->OnMouseButton(nullptr, 4, 4, 2, 0);
    for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("submenu", 0), std::string::npos) << call;
}

// The drop-down's own page holds its value field and its arrow button: a press on either, given to the
// page holding the drop-down, opens the list; an editable drop-down's value field takes presses and
// keys itself.
TEST(PagePointer, APressOnADropdownInItsPageOpensTheList) {
    FakePageHost host;
    Page page("<BR><SELECT><OPTION VALUE=1>One<OPTION VALUE=2>Two</SELECT> <SELECT editable><OPTION>Three</SELECT>");
    LayOut(page.get());
    ASSERT_EQ(page->inputs.size(), 2u);
    auto* dropdown = static_cast<CDropdownItem*>(page->inputs[0]);
    // The inner page is built before its fields and buttons are examined.
    dropdown->BuildPage();
    EXPECT_TRUE(dropdown->editor->readOnly);
    // The value field leaves the rightmost 20 pixels to the arrow button.
    EXPECT_EQ(dropdown->valueField->width, dropdown->width - 20);
    ASSERT_EQ(dropdown->editor->buttons.size(), 1u);
    EXPECT_EQ(dropdown->editor->buttons[0], dropdown->arrowButton);
    // The first point falls in the value field, the second in the arrow's 20 pixels: at a width of
    // 100 they are 6 and 92, and the field ends at 80.
    for (int32_t x : {6, dropdown->width - 8}) {
        host.calls.clear();
        // Without this reset the second press could pass on the list page noted by the first.
        host.subMenuPage = nullptr;
        page->OnMouseButton(nullptr, dropdown->x + x, dropdown->y + dropdown->height / 2, 2, 0);
        page->OnMouseButton(nullptr, dropdown->x + x, dropdown->y + dropdown->height / 2, 1, 0);
        EXPECT_EQ(host.subMenuPage, dropdown->listPage) << x << " " << ::testing::PrintToString(host.calls);
    }
    auto* editable = static_cast<CDropdownItem*>(page->inputs[1]);
    editable->BuildPage();
    EXPECT_FALSE(editable->editor->readOnly);
    // The editable value field is listed among the inner page's inputs, which is how presses and
    // keys can reach it.
    ASSERT_EQ(editable->editor->inputs.size(), 1u);
    EXPECT_EQ(editable->editor->inputs[0], editable->valueField);
}
