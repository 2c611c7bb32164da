// The font list and character chooser pages.
#include <algorithm>
#include <set>
#include <sstream>

#include "elements/text/installed_fonts.h"
#include "page/font_pages.h"
#include "page/items/item_pools.h"
#include "page_draw_support.h"
#include "support/test_files.h"

using namespace page_test;

namespace {

[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

// The first family name of each font fc-list gives for the pattern, without duplicates; names too
// long for a font description are left out as the enumeration leaves them out.
std::vector<std::string> FcFamilies(const std::string& pattern) {
    std::istringstream lines(CommandOutput("fc-list " + ShellQuote(pattern) + " family"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find(','));
        if (!name.empty() && name.size() < 32) names.insert(name);
    }
    return {names.begin(), names.end()};
}

// The options a font list page gives its dropdown.
std::vector<std::string> ListedFamilies(const char* include) {
    Page page(include);
    CDropdownItem* owner = NewDropdownItem();
    page->ownerInput = owner;
    page->Parse();
    std::vector<std::string> out;
    for (int32_t i = 0; i < owner->optionTexts.Count(); i++) out.push_back(owner->optionTexts.GetAt(i));
    EXPECT_EQ(owner->options.size(), out.size());
    EXPECT_EQ(page->background, 0xFFFFFFu);
    page->ownerInput = nullptr;
    ReleaseLayoutItem(owner);
    return out;
}

TEST(FontPagesInterop, FontListsFollowFcList) {
    std::vector<std::string> all = ListedFamilies("<INCLUDE FONTS>");
    std::vector<std::string> expected = FcFamilies(":");
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(all, sorted);  // in name order
    std::vector<std::string> outline = ListedFamilies("<INCLUDE VECTORFONTS>");
    std::sort(outline.begin(), outline.end());
    EXPECT_EQ(outline, FcFamilies(":outline=true"));
    EXPECT_FALSE(outline.empty());
}

TEST(FontPages, FontRowsAndPreviews) {
    Page page("<INCLUDE VECTORFONTS>");
    CDropdownItem* owner = NewDropdownItem();
    page->ownerInput = owner;
    page->Parse();
    ASSERT_FALSE(owner->options.empty());
    auto* button = static_cast<CButtonItem*>(owner->options[0]);
    EXPECT_EQ(button->style, 5);
    EXPECT_EQ(button->owner, owner);
    EXPECT_TRUE(button->HasAttribute("optionMouseUp"));
    // Each family: button, row, cell, the font entry, cell end, row end.
    auto at = std::find(page->items.begin(), page->items.end(), button);
    ASSERT_LT(at + 5, page->items.end());
    EXPECT_EQ((*(at + 1))->GetKind(), kItemRow);
    EXPECT_EQ((*(at + 2))->GetKind(), kItemCell);
    ASSERT_EQ((*(at + 3))->GetKind(), kItemFontEntry);
    EXPECT_EQ((*(at + 4))->GetKind(), kItemCellEnd);
    EXPECT_EQ((*(at + 5))->GetKind(), kItemRowEnd);
    ASSERT_EQ(button->children.size(), 1u);
    EXPECT_EQ(button->children[0], *(at + 2));
    auto* entry = static_cast<CFontEntry*>(*(at + 3));
    EXPECT_STREQ(entry->family.data, owner->optionTexts.GetAt(0));
    ASSERT_GT(entry->width, 0);
    EXPECT_TRUE(std::any_of(entry->preview.begin(), entry->preview.end(), [](uint32_t c) { return c != 0xFFFFFF; }));
    // Drawn, the entry shows its preview.
    ASSERT_TRUE(GiveCanvas(page.get(), 300, 400));
    page->Layout(300, true);
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    int32_t ink = 0;
    for (int32_t y = 0; y < entry->height; y++)
        for (int32_t x = 0; x < entry->width; x++) ink += PixelAt(page.get(), entry->x + x, entry->y + y) != 0xFFFFFF;
    EXPECT_GT(ink, 0);
    page->ownerInput = nullptr;
    ReleaseLayoutItem(owner);
    // Without a dropdown owner nothing is added.
    Page plain("<INCLUDE FONTS>");
    plain->Parse();
    for (CLayoutItem* item : plain->items) EXPECT_NE(item->GetKind(), kItemFontEntry);
}

// The chooser shows the installed-font list itself: the same families in the same order, each with
// that list's picture of its name, ink black on white.
TEST(FontPages, EntriesAreTheInstalledFontList) {
    const std::vector<CFontEntry*>& entries = PageFontEntries();
    ASSERT_EQ(static_cast<int32_t>(entries.size()), InstalledFamilyCount());
    ASSERT_FALSE(entries.empty());
    for (int32_t i = 0; i < InstalledFamilyCount(); i++) {
        const CInstalledFamily family = InstalledFamilyAt(i);
        const CFontEntry* entry = entries[static_cast<size_t>(i)];
        EXPECT_STREQ(entry->family.data, family.name);
        EXPECT_EQ(entry->trueType, family.truetype) << family.name;
        ASSERT_EQ(entry->width, std::max(family.width, 1)) << family.name;
        ASSERT_EQ(entry->height, std::max(family.height, 1)) << family.name;
        int32_t differ = 0, ink = 0;
        for (int32_t y = 0; y < family.height; y++)
            for (int32_t x = 0; x < family.width; x++) {
                const bool on = PreviewInkAt(family.preview, family.previewStride, family.width, family.height, x, y);
                ink += on;
                differ += entry->preview[static_cast<size_t>(y) * entry->width + x] != (on ? 0u : 0xFFFFFFu);
            }
        EXPECT_EQ(differ, 0) << family.name;
        EXPECT_GT(ink, 0) << family.name;
    }
}

// The character chooser: a heading row per range, rows of at most 16 buttons each after a spacer row.
TEST(FontPages, CharacterGrid) {
    Page page("<SCRIPT>function Choose(c) { chosen = c; }</SCRIPT><INCLUDE CHARMAP='unicode cyrillic'>");
    page->Parse();
    // The range 1280-1299 ("Cyrillic extended") has 20 codes: rows of 16 and 4.
    std::vector<int32_t> rowButtons;
    bool inRange = false;
    int32_t count = 0;
    for (CLayoutItem* item : page->items) {
        if (item->GetKind() == kItemChar && std::string(static_cast<CCharItem*>(item)->text.data) == "Cyrillic extended")
            inRange = true;
        else if (item->GetKind() == kItemChar && inRange && static_cast<CCharItem*>(item)->text.length > 1)
            break;
        if (!inRange) continue;
        if (item->GetKind() == kItemButton) count++;
        if (item->GetKind() == kItemRowEnd && count > 0) {
            rowButtons.push_back(count);
            count = 0;
        }
    }
    EXPECT_EQ(rowButtons, (std::vector<int32_t>{16, 4}));
    CButtonItem* last = nullptr;
    for (CLayoutItem* item : page->buttons) {
        auto* b = static_cast<CButtonItem*>(item);
        if (std::string(b->GetAttribute("onMouseUp")) == "Choose (1299)") last = b;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->flat, 2);
    EXPECT_EQ(last->state, 1);
    ASSERT_EQ(last->children.size(), 1u);
    auto* cell = static_cast<CTableCellItem*>(last->children[0]);
    EXPECT_EQ(cell->width, 20);
    EXPECT_EQ(cell->backgroundColor, 0xF0F0F0u);
    // An unknown group gives the 8-bit characters 32 to 255; the button of 65 runs Choose (65).
    Page ansi("<SCRIPT>function Choose(c) { chosen = c; }</SCRIPT><INCLUDE CHARMAP=none>");
    ansi->Parse();
    CButtonItem* a = nullptr;
    for (CLayoutItem* item : ansi->buttons)
        if (std::string(static_cast<CButtonItem*>(item)->GetAttribute("onMouseUp")) == "Choose (65)")
            a = static_cast<CButtonItem*>(item);
    ASSERT_NE(a, nullptr);
    ansi->Evaluate(a->GetAttribute("onMouseUp"));
    EXPECT_EQ(ansi->Evaluate("chosen")->AsNumber(nullptr), 65);
}

}  // namespace
