// Plain-text pages: their parse in word mode and their word-wrapped layout.
#include "page/items/item_pools.h"
#include "page_test_support.h"

using namespace page_test;

namespace {

// A plain-text page read in word mode keeps its line feeds and tabs as items of their own; the
// markup page beside it still takes them as blanks.
TEST(PlainTextParse, WordModeKeepsLineFeedsAndTabs) {
    struct Case {
        const char* source;
        uint32_t flags;
        const char* kinds;
    };
    const Case cases[] = {
        {"one two\nthree", kPageFile | kPagePlainText, "1:one+ 1:two 61 1:three"},
        {"a\r\nb\tc", kPageFile | kPagePlainText, "1:a 61 1:b 62 1:c"},
        {"a \n\n  b", kPageFile | kPagePlainText, "1:a+ 61 61 1:b"},
        {"\tx", kPageFile | kPagePlainText, "62 1:x"},
        {"one two\nthree", kPageFile, "1:one+ 1:two+ 1:three"},
        {"one two\nthree", kPagePlainText, "1:o 1:n 1:e 1:  1:t 1:w 1:o 61 1:t 1:h 1:r 1:e 1:e"},
    };
    for (const Case& c : cases) {
        Page page(c.source, c.flags);
        ASSERT_TRUE(page->Parse());
        EXPECT_EQ(Kinds(page.get()), c.kinds) << c.source << " flags " << c.flags;
    }
}

TEST(PlainTextLayout, LineFeedsOfAWordModePageStartLines) {
    Page page("one two\nthree\n\nfour", kPageFile | kPagePlainText);
    page->layoutCanvasWidth = 400;
    ASSERT_TRUE(page->Parse());
    ASSERT_TRUE(page->Layout(400, true));
    std::vector<int32_t> lines;
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kItemChar) lines.push_back(item->line);
    EXPECT_EQ(lines, (std::vector<int32_t>{0, 0, 1, 3}));
    EXPECT_EQ(page->lineStarts.size(), 4u);
    EXPECT_EQ(page->lineCounter, 3);  // line feeds passed in word mode are counted
}

// A word wider than the line: an empty line first, then breaks between characters until the rest of
// the word (with its blank) fits; the next word starts a line of its own.
TEST(PlainTextLayout, WordWiderThanTheLineBreaksWhileTheRestDoesNotFit) {
    Page page("", kPagePlainText);
    page->layoutCanvasWidth = 4 + 30 + 4;
    CFontItem* font = NewFontItem(nullptr);
    font->spaceWidth = 4;
    font->oWidth = 8;
    font->lineHeight = 10;
    font->measured = 1;
    page->items.push_back(font);
    const char* texts[] = {"a", "b", "c", "d", "e", " ", "f"};
    std::vector<CCharItem*> chars;
    for (const char* t : texts) {
        CCharItem* c = NewCharacterItem();
        c->text = t;
        c->width = t[0] == ' ' ? 4 : 8;
        c->measured = 1;
        page->items.push_back(c);
        chars.push_back(c);
    }
    page->items.push_back(NewStructureItem(kItemEnd));
    ASSERT_TRUE(page->Layout(999, true));
    const int32_t lines[] = {1, 2, 3, 3, 3, 3, 4};
    const int32_t xs[] = {0, 0, 0, 8, 16, 24, 0};
    for (size_t i = 0; i < chars.size(); i++) {
        EXPECT_EQ(chars[i]->line, lines[i]) << texts[i];
        EXPECT_EQ(chars[i]->x - page->leftMargin, xs[i]) << texts[i];
    }
}

}  // namespace
