// Copying from and pasting into editor pages through the system clipboard, judged by xclip under Xvfb.

#include <gtest/gtest.h>

#include <unistd.h>

#include "fake_page_host.h"
#include "platform/clipboard.h"
#include "support/xvfb.h"

using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

// Puts the text on the clipboard with xclip and waits until this program reads it there.
bool PlaceWithXclip(const std::string& text) {
    std::string command = "printf '%s' '" + text + "' | xclip -i -selection clipboard >/dev/null 2>&1";
    if (RunServingClipboard(command, nullptr) != 0) return false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string got;
        if (GetClipboardText(got) && got == text) return true;
        ServeClipboardRequests();
        usleep(100000);
    }
    return false;
}

}  // namespace

TEST(PageClipboardUnderXvfb, CopiedTextReadsBackThroughXclip) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "ab\tc\xE9\nline two");
    page->SelectAllItems();
    ASSERT_TRUE(page->Copy());
    ServeClipboardRequests();
    std::string read;
    EXPECT_EQ(RunServingClipboard("xclip -o -selection clipboard", &read), 0);
    EXPECT_EQ(read, "ab\tc\xC3\xA9\nline two");
}

TEST(PageClipboardUnderXvfb, TextFromXclipPastesUndoably) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "[]");
    // Latin-1 characters become 8-bit characters.
    ASSERT_TRUE(PlaceWithXclip("caf\xC3\xA9"));
    page->caret = 2;
    ASSERT_TRUE(page->Paste());
    EXPECT_EQ(Text(page.get()), "[caf\xE9]");
    // Wider characters become wide characters, recorded like any insertion.
    ASSERT_TRUE(PlaceWithXclip("\xE4\xB8\xAD\xE6\x96\x87"));
    ASSERT_TRUE(page->Paste());
    EXPECT_EQ(Text(page.get()), "[caf\xE9\xE4\xB8\xAD\xE6\x96\x87]");
    EXPECT_EQ(static_cast<CCharItem*>(page->items[6])->wide, 1);
    page->Undo();
    EXPECT_EQ(Text(page.get()), "[caf\xE9]");
    page->Redo();
    EXPECT_EQ(Text(page.get()), "[caf\xE9\xE4\xB8\xAD\xE6\x96\x87]");
    page->Undo();
    page->Undo();
    EXPECT_EQ(Text(page.get()), "[]");
    // A single-line editor keeps what precedes the first tab or line break.
    Page single;
    MakeEditor(single.get(), "");
    single->multiline = false;
    ASSERT_TRUE(PlaceWithXclip("first\tsecond"));
    ASSERT_TRUE(single->Paste());
    EXPECT_EQ(Text(single.get()), "first");
}

TEST(PageClipboardInterop, CopyAndPasteUnderXvfb) { EXPECT_EQ(RunSelfUnderXvfb("PageClipboardUnderXvfb.*"), 0); }
