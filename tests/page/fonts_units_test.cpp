// Page fonts of the window kinds, the time input and dropdown values, and units embedded in pages.
#include <cstdio>
#include <set>

#include "core/registry.h"
#include "core/resources.h"
#include "page/items/item_pools.h"
#include "page_test_support.h"
#include "platform/settings.h"
#include "support/error_sink.h"

using namespace page_test;

namespace {

// Checks how a page's base font follows its kind and the stored settings, what time and dropdown
// inputs show, and how pictures are cached between parses. The tests build small pages, parse them
// and read the resulting items. Settings and the picture load counter outlive a single page, so
// the font test clears its settings branch at both ends and the picture test compares the counter
// with a reading taken first. The variable here exists for the call its initializer makes before
// the tests run.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

TEST(PageFonts, KindsTakeTheirSettings) {
    // Stored sizes left from elsewhere would hide the defaults checked for kind 6.
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Fonts");
    Page dialog("x");
    dialog->fontKind = 6;
    dialog->Parse();
    EXPECT_STREQ(dialog->baseFont.face.data, "Arial");
    EXPECT_FLOAT_EQ(dialog->baseFont.height, 8);
    EXPECT_EQ(dialog->baseFont.size, 3);
    EXPECT_EQ(dialog->baseFont.charset, 0);

    SetRegistryNumber("Options\\Fonts", "Help", "size", 4);
    Page help("x");
    help->fontKind = 9;
    // The height set on the page survives the parse, while the size comes from the stored "Help"
    // value.
    help->baseFont.height = 11;
    help->Parse();
    EXPECT_STREQ(help->baseFont.face.data, "Verdana");
    EXPECT_EQ(help->baseFont.size, 4);
    EXPECT_FLOAT_EQ(help->baseFont.height, 11);

    SetRegistryNumber("Options\\Fonts", "General", "size", 5);
    Page editor("x");
    editor->fontKind = 7;
    // With this flag the page's own size 2 wins over the stored 5, and its charset 204 is kept;
    // the face still comes from the kind.
    editor->pageFlags |= kPageOwnFont;
    editor->baseFont.size = 2;
    editor->baseFont.charset = 204;
    // Word wrap is switched on again before each parse, so the second pass shows that a repeated
    // parse turns it off too.
    for (int i = 0; i < 2; i++) {
        editor->SetWordWrap(true);
        editor->Parse();
        EXPECT_FALSE(editor->GetWordWrap());
    }
    EXPECT_STREQ(editor->baseFont.face.data, "Courier");
    EXPECT_EQ(editor->baseFont.size, 2);
    EXPECT_EQ(editor->baseFont.charset, 204);
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Fonts");
}

TEST(PageInputs, TimeFields) {
    InitPageEngine();
    CTimeInputItem* time = NewTimeInputItem();
    // 3725 is 1 * 3600 + 2 * 60 + 5; hours are shown unpadded, minutes and seconds with two
    // digits.
    time->SetSeconds(3725);
    EXPECT_STREQ(time->hours->editor->sourceText.data, "1");
    EXPECT_STREQ(time->minutes->editor->sourceText.data, "02");
    EXPECT_STREQ(time->seconds->editor->sourceText.data, "05");
    EXPECT_EQ(time->hours->releasable, 0);
    ReleaseLayoutItem(time);
}

TEST(PageInputs, DropdownShowsItsValue) {
    Page page("<LET VALUE={choice = 'nowhere'}><SELECT name=choice link><OPTION VALUE=one>One</SELECT>"
              "<SELECT name=plain><OPTION VALUE=a>Alpha<OPTION>Beta</SELECT>");
    page->Parse();
    // The page's items begin with one that comes from neither tag, so the dropdowns are at 1 and
    // 2.
    auto* linked = static_cast<CDropdownItem*>(page->items[1]);
    linked->RefreshValue();
    // The variable holds 'nowhere', which matches no option of the linked dropdown; an empty
    // value, tried next, shows nothing instead.
    EXPECT_STREQ(linked->ShownText(), "broken link");
    linked->ShowValue("");
    EXPECT_STREQ(linked->ShownText(), "");
    auto* plain = static_cast<CDropdownItem*>(page->items[2]);
    // The option's value is "a", so this match ignores case.
    plain->ShowValue("A");
    EXPECT_STREQ(plain->ShownText(), "<table cellpadding=0><tr height=24><td valign=middle>Alpha</table>");
    // An option without a value writes its text.
    ASSERT_TRUE(plain->SelectOption(plain->options[1]));
    // The choice is stored in a page variable named after the dropdown.
    CUnit* value = page->Evaluate("plain");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->AsText(nullptr), "Beta");
}

TEST(PageUnits, PicturesAreLoadedOnceAndCloned) {
    InitPageEngine();
    int32_t size = 0;
    // The resource is written out as a real file so that IMG can load it by path; the widths
    // checked below rest on this picture being 7 pixels wide.
    const uint8_t* bytes = FindBinaryResource(148, &size);
    ASSERT_NE(bytes, nullptr);
    std::string path = TestTempDir() + "/dot.gif";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes, 1, static_cast<size_t>(size), file);
    fclose(file);
    std::string source = "<IMG src=\"" + path + "\"><IMG src=\"" + path + "\" HSPACE=3><IMG src=\"" + TestTempDir() +
                         "/missing.gif\">";
    ErrorSink sink;
    Page page(source.c_str());
    int32_t loads = PageUnitLoadCount();
    page->Parse();
    // Three tags give two units: the missing picture leaves neither a unit nor an item.
    ASSERT_EQ(page->units.size(), 2u);
    EXPECT_NE(page->units[0], page->units[1]);  // the repeated picture is a clone
    EXPECT_EQ(PageUnitLoadCount(), loads + 2);  // the file and the missing one were looked for
    EXPECT_EQ(Kinds(page.get()), "2 2");
    EXPECT_EQ(page->items[1]->width, 7);
    // HSPACE counts on both sides, so 3 makes the width 13.
    EXPECT_EQ(page->items[2]->width, 7 + 2 * 3);
    // Kept as a set of addresses, so the later comparison asks for the same objects but not the
    // same order.
    std::set<CUnit*> held(page->units.begin(), page->units.end());
    page->Parse();
    EXPECT_EQ(PageUnitLoadCount(), loads + 3);  // only the missing file is looked for again
    EXPECT_EQ(std::set<CUnit*>(page->units.begin(), page->units.end()), held);  // both came back from the cache
    EXPECT_TRUE(sink.Empty());
    // A script attribute makes the picture a button; its spaces clamp to 127.
    Page button(("<IMG src=\"" + path + "\" onClick=f() HSPACE=300>").c_str());
    button->Parse();
    EXPECT_EQ(Kinds(button.get()), "3 2 4");
    // Written as onClick in the tag and found as "onclick": attribute lookup ignores case.
    EXPECT_STREQ(static_cast<CButtonItem*>(button->items[1])->GetAttribute("onclick"), "f()");
    EXPECT_EQ(button->items[2]->width, 7 + 2 * 127);
}

}  // namespace
