// Layout item records and their pools.
#include "page/items/item_pools.h"
#include "page_test_support.h"

using namespace page_test;

namespace {

// Checks what layout items answer about themselves and how they pass through their pools. The New
// calls hand out an item, the test fills fields by hand, and ReleaseLayoutItem gives it back to be
// reset and handed out again. The pools outlive a single test, so counts are compared with a value
// read earlier in the same test, and items taken are released at the end.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

TEST(LayoutItems, TextAndWordAnswers) {
    CLayoutItem* newline = NewStructureItem(kItemNewline);
    CLayoutItem* tab = NewStructureItem(kItemTab);
    CLayoutItem* rule = NewStructureItem(kItemRule);
    EXPECT_STREQ(newline->GetText(), "\r\n");
    // The line end counts as two characters, carriage return and line feed.
    EXPECT_EQ(newline->GetTextLength(), 2);
    EXPECT_STREQ(tab->GetText(), "\t");
    EXPECT_EQ(tab->GetTextLength(), 1);
    EXPECT_STREQ(rule->GetText(), "");
    EXPECT_EQ(rule->GetTextLength(), 0);
    CLayoutItem* end = NewStructureItem(kItemEnd);
    EXPECT_TRUE(end->IsTextOrEnd());
    ReleaseLayoutItem(end);
    CCharItem* e9 = NewCharacterItem();
    // A byte above 0x7F is negative where char is signed. It must be classed as neither space nor
    // word character.
    e9->text = "\xE9";
    CCharItem* a = NewCharacterItem();
    a->text = "a";
    CCharItem* blank = NewCharacterItem();
    blank->text = " ";
    EXPECT_FALSE(e9->IsSpace());
    EXPECT_FALSE(e9->IsWordCharacter());
    EXPECT_TRUE(a->IsWordCharacter());
    EXPECT_TRUE(blank->IsSpace());
    EXPECT_FALSE(blank->IsWordCharacter());
    for (CLayoutItem* item : {newline, tab, rule, static_cast<CLayoutItem*>(e9), static_cast<CLayoutItem*>(a),
                              static_cast<CLayoutItem*>(blank)})
        ReleaseLayoutItem(item);
}

TEST(LayoutItems, ButtonBoundsAndPictureHitTest) {
    CButtonItem* empty = NewButtonItem();
    EXPECT_FALSE(empty->HitTest(0, 0));
    CButtonItem* button = NewButtonItem();
    CCharItem* word = NewCharacterItem();
    word->x = 10;
    word->y = 20;
    word->width = 30;
    word->height = 12;
    button->children.push_back(word);
    button->rightOffset = 5;
    // The box is the child's box grown by 2 on each side: 10 - 2 = 8, 20 - 2 = 18 and 20 + 12 + 2
    // = 34. The right edge also gets rightOffset.
    CItemRect r = button->Bounds();
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 18);
    EXPECT_EQ(r.right, 47);  // 40 + hPlus 2 + rightOffset 5
    EXPECT_EQ(r.bottom, 34);
    // With rightIsMax the offset is itself the right edge, so 100 is expected and not 42 + 100.
    button->rightIsMax = 1;
    button->rightOffset = 100;
    EXPECT_EQ(button->Bounds().right, 100);
    CImageItem* image = NewImageItem();
    image->width = 26;
    image->height = 20;
    image->hSpace = 3;
    // The width of 26 includes the space of 3 on both sides, so hits run from x = 3 up to, but not
    // including, 23.
    EXPECT_FALSE(image->HitTest(2, 5));
    EXPECT_TRUE(image->HitTest(3, 5));
    EXPECT_FALSE(image->HitTest(23, 5));
    for (CLayoutItem* item : {static_cast<CLayoutItem*>(empty), static_cast<CLayoutItem*>(button),
                              static_cast<CLayoutItem*>(word), static_cast<CLayoutItem*>(image)})
        ReleaseLayoutItem(item);
}

TEST(LayoutItemPools, TakesBackWhatWasReleased) {
    CCharItem* first = NewCharacterItem();
    first->text = "word";
    first->x = 40;
    first->spaceAfter = 1;
    ReleaseLayoutItem(first);
    CCharItem* again = NewCharacterItem();
    // The pool has to hand out the item released last, whatever else it holds.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->text.length, 0);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(again->spaceAfter, 0);
    ReleaseLayoutItem(again);

    // A spacer released is found again as a horizontal rule.
    CLayoutItem* spacer = NewStructureItem(kItemSpacer);
    spacer->width = 8;
    ReleaseLayoutItem(spacer);
    CLayoutItem* rule = NewStructureItem(kItemRule);
    EXPECT_EQ(rule, spacer);
    EXPECT_EQ(rule->GetKind(), kItemRule);
    EXPECT_EQ(rule->width, 0);
    ReleaseLayoutItem(rule);

    // Input items go back by the kind they report.
    CTextInputItem* password = NewTextInputItem(kItemPassword);
    // Read while the password item is out of the pool, so its return must raise the text input
    // count by exactly one.
    int32_t before = PooledLayoutItems(kItemTextInput);
    ReleaseLayoutItem(password);
    EXPECT_EQ(PooledLayoutItems(kItemTextInput), before + 1);
    EXPECT_EQ(NewTextInputItem(kItemTextInput), password);
    ReleaseLayoutItem(password);
}

// Pages that each give a different table a large grid and a different word a long text: the item
// lists keep the room of ordinary tables and words only, however many pages went through them.
TEST(LayoutItemPools, ReleasedItemsKeepNoLargeBlocks) {
    constexpr int kTables = 12;
    // The large table and word move one place along per page, so that different pooled records get
    // a turn at being large.
    for (int big = 0; big < kTables; big++) {
        std::string source;
        for (int t = 0; t < kTables; t++) {
            source += t == big ? "<TABLE><TR><TD COLSPAN=200 ROWSPAN=200>x</TABLE>" : "<TABLE><TR><TD>x</TABLE>";
            source += t == big ? std::string(3000, 'w') : "word";
            source += " ";
        }
        Page page(source.c_str());
        page->Parse();
        ASSERT_TRUE(page->Layout(400, true));
        page->ClearItems();
    }
    auto gridRoom = [](const CTableItem* table) {
        // Capacity is summed, not size, because the memory a cleared vector still holds is what
        // counts.
        size_t room = table->rows.capacity();
        for (const std::vector<CCellSlot>& slots : table->rows) room += slots.capacity();
        return room;
    };
    std::vector<CTableItem*> tables;
    // The count is read once, before the loop, because taking items lowers it. This empties the
    // pool so that each record can be inspected.
    for (int32_t n = PooledLayoutItems(kItemTable); n > 0; n--) tables.push_back(NewTableItem());
    EXPECT_GE(tables.size(), static_cast<size_t>(kTables));
    for (CTableItem* table : tables) {
        EXPECT_LE(gridRoom(table), kKeptGridSlots);
        ReleaseLayoutItem(table);
    }
    std::vector<CCharItem*> words;
    for (int32_t n = PooledLayoutItems(kItemChar); n > 0; n--) words.push_back(NewCharacterItem());
    for (CCharItem* word : words) {
        EXPECT_LE(word->text.capacity, kKeptTextBytes);
        ReleaseLayoutItem(word);
    }
}

TEST(LayoutItemPools, EmbeddedItemsAndFontEntriesStayOut) {
    CFontEntry entry;
    int32_t structures = PooledLayoutItems(kItemLineEnd);
    int64_t live = LiveLayoutItems();
    ReleaseLayoutItem(&entry);
    CLayoutItem embedded;
    embedded.kind = kItemLineEnd;
    // This item lives on the stack. Pooling it would leave a pointer to dead memory, so release
    // must neither reset nor count it.
    embedded.releasable = 0;
    embedded.x = 7;
    ReleaseLayoutItem(&embedded);
    EXPECT_EQ(embedded.x, 7);
    EXPECT_EQ(PooledLayoutItems(kItemLineEnd), structures);
    EXPECT_EQ(LiveLayoutItems(), live);
}

}  // namespace
