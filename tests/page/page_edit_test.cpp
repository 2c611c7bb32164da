// Find and replace, syntax colouring, wide pastes in the edit history, and saving pages.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "fake_page_host.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

// The selected text after a find, or "" when nothing is selected.
std::string Selected(CHTML* page) {
    // The flag decides alone, so selStart and selEnd are not read unless a selection exists.
    if (!page->hasSelection) return "";
    CString text, wide;
    // ItemRangeText fills a byte string and a wide one; these tests need just the bytes.
    page->ItemRangeText(page->selStart, page->selEnd, text, wide);
    return text.data;
}

}  // namespace

// Text offsets and item indexes differ by one, because an item stands before the first character:
// offset 4 in "one two" is item 5. The table holds offsets, and the checks add the 1.
TEST(PageFind, FindingAndReplacing) {
    FakePageHost host;
    struct Case {
        const char* name;
        const char* text;
        int32_t caret;  // text offset
        const char* what;
        bool matchCase;
        bool wholeWord;
        bool found;
        int32_t start;  // text offset of the match
    };
    // In the whole-word row the search starts at offset 1, past the start of the first "cat". The
    // "cat" at offset 7 is the tail of "concat" and is passed over, which leaves the one at 11. In
    // the wrapping row nothing follows offset 3, so the match is at 0.
    const Case cases[] = {
        {"plain", "one two", 0, "two", false, false, true, 4},
        {"ignoring case", "one TWO", 0, "two", false, false, true, 4},
        {"matching case", "one TWO", 0, "two", true, false, false, 0},
        {"from inside a word only the rest of its run until it wraps", "abab", 1, "ab", false, false, true, 2},
        {"wrapping around", "ab cd", 3, "ab", false, false, true, 0},
        {"whole words only", "cat concat cat", 1, "cat", false, true, true, 11},
        {"never across a tab", "ab\tcd", 0, "b\tc", false, false, false, 0},
        {"never across a line break", "ab\ncd", 0, "bc", false, false, false, 0},
        {"an empty search finds nothing", "abc", 0, "", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        MakeEditor(page.get(), c.text);
        page->caret = c.caret + 1;
        EXPECT_EQ(page->FindText(c.what, c.matchCase, c.wholeWord), c.found);
        if (c.found) {
            EXPECT_EQ(page->selStart, c.start + 1);
            EXPECT_EQ(page->caret, page->selEnd);
            // Lengths are compared, not texts, since a search that ignores case may select "TWO"
            // for "two". selEnd is exclusive: it is the position just after the match.
            EXPECT_EQ(Selected(page.get()).size(), strlen(c.what));
        } else {
            // A failed search must leave the caret where it was.
            EXPECT_EQ(page->caret, c.caret + 1);
        }
    }
}

TEST(PageFind, ReplaceAllStopsAfterOnePassAndKeepsTheCaret) {
    FakePageHost host;
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* expect;
    };
    // The first two replacements contain the search text, so searching the inserted text again
    // would not end: "b" would become "ab", "aab" and so on. An empty replacement deletes the
    // matches, and an empty search text changes nothing.
    const Case cases[] = {
        {"a b a", "a", "aa", "aa b aa"},
        {"b", "b", "ab", "ab"},
        {"x.x.x", "x", "", ".."},
        {"abc", "", "z", "abc"},
        {"Ab ab", "ab", "c", "c c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Page page;
        MakeEditor(page.get(), c.text);
        // The last item follows the text, so this is the end position. It has to move with the
        // length: "a b a" puts the caret at 6, and "aa b aa" must put it at 8.
        page->caret = static_cast<int32_t>(page->items.size()) - 1;
        page->ReplaceAllText(c.what, c.with, false, false);
        EXPECT_EQ(Text(page.get()), c.expect);
        EXPECT_EQ(page->caret, static_cast<int32_t>(page->items.size()) - 1);
        while (page->undoPosition > 0) page->Undo();
        // Stepping back through the whole history must restore the text, so each replacement has
        // to be recorded for undo.
        EXPECT_EQ(Text(page.get()), c.text);
    }
}

TEST(PageFind, ReplaceTextReplacesTheSelection) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "say hello");
    // FindText leaves the match selected, and ReplaceText then works on that selection.
    ASSERT_TRUE(page->FindText("hello", false, false));
    page->ReplaceText("bye\tnow");
    EXPECT_EQ(Text(page.get()), "say bye\tnow");
    EXPECT_EQ(page->caret, static_cast<int32_t>(page->items.size()) - 1);
    // Two undo steps are enough to take back both the removed word and the inserted text, tab
    // included.
    page->Undo();
    page->Undo();
    EXPECT_EQ(Text(page.get()), "say hello");
}

namespace {

// The colour of each character item, as one letter: k black, g green, b brown, d dark blue, p purple,
// s dark green (strings), u blue, r red; tabs and line breaks as blanks.
std::string Colours(CHTML* page) {
    std::string out;
    // The first and last items are not part of the text, so letter n of the result belongs to text
    // offset n.
    for (size_t i = 1; i + 1 < page->items.size(); i++) {
        CLayoutItem* item = page->items[i];
        if (item->GetKind() != kItemChar) {
            out += ' ';
            continue;
        }
        // Colours hold blue in the high byte and red in the low one, so 0xAA0000 is blue and
        // 0x0000A0 is red.
        switch (item->GetColor()) {
        case 0x000000: out += 'k'; break;
        case 0x008200: out += 'g'; break;
        case 0x003C82: out += 'b'; break;
        case 0x825000: out += 'd'; break;
        case 0x640078: out += 'p'; break;
        case 0x204020: out += 's'; break;
        case 0xAA0000: out += 'u'; break;
        case 0x0000A0: out += 'r'; break;
        // No expected string contains a question mark, so an unlisted colour fails the comparison
        // at its place.
        default: out += '?'; break;
        }
    }
    return out;
}

}  // namespace

TEST(PageColouring, PageSourceAndScript) {
    FakePageHost host;
    struct Case {
        const char* text;
        int32_t mode;
        const char* colours;
    };
    // Mode 1 colours page source, mode 3 script, and mode 0 leaves even a tag black. In the first
    // row "<B" gives bb, the blank k, x d, the equals sign k, 1 p, ">" b, the text k and "</B>"
    // bbbb.
    const Case cases[] = {
        // A tag brown, an attribute name dark blue, its value purple.
        {"<B x=1>t</B>", 1, "bbkdkpbkbbbb"},
        // Script after SCRIPT until the closing tag; its keywords blue.
        {"<SCRIPT>if x\n</SCRIPT>", 1, "bbbbbbbbuukk bbbbbbbbb"},
        // A SCRIPT tag with SRC keeps page-source colouring.
        {"<SCRIPT src=a>if\n", 1, "bbbbbbbkdddkpbkk "},
        {"<COMMENT>hid</COMMENT>x", 1, "bgggggggkggggggggggggbk"},
        // A block comment, then code coloured as usual; a line comment; a string.
        {"/* c */ if // d\nx = \"s\"", 3, "gggggggkuukgggg kkkksss"},
        {"#include y", 3, "rrrrrrrrkk"},
        {"plain <B>", 0, "kkkkkkkkk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Page page;
        MakeEditor(page.get(), c.text, c.mode);
        page->ColourSyntax();
        EXPECT_EQ(Colours(page.get()), c.colours);
    }
}

TEST(PageEditing, WidePastesAreRecordedAndUndoMakesThemWideAgain) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "ab");
    page->caret = 2;
    const char16_t wide[] = u"x\u4E2D\U0001F600y";
    // The length counts UTF-16 units: x, one for U+4E2D, two for the surrogate pair and y make 5.
    // The result shows that position -1 means the caret, between a and b.
    page->InsertWideText(-1, wide, 5, true);
    EXPECT_EQ(Text(page.get()), "ax\xE4\xB8\xAD\xF0\x9F\x98\x80yb");
    page->InsertPlainText("\xE9!", -1, true);
    // Removing the "a" adds a deletion to the history after the two insertions, and moves the
    // later items down by one.
    page->RemoveItem(1);
    std::string edited = Text(page.get());
    while (page->undoPosition > 0) page->Undo();
    EXPECT_EQ(Text(page.get()), "ab");
    while (page->undoPosition < static_cast<int32_t>(page->undoRecords.size())) page->Redo();
    EXPECT_EQ(Text(page.get()), edited);
    // Redo has to rebuild the items with their kind of text. After the removal the items are x,
    // U+4E2D, the surrogate pair as one item, y and then the byte E9, which makes them items 2 and
    // 5 here.
    auto* middle = static_cast<CCharItem*>(page->items[2]);
    EXPECT_EQ(middle->wide, 1);
    EXPECT_EQ(middle->wideText.data[0], u'\u4E2D');
    auto* latin = static_cast<CCharItem*>(page->items[5]);
    EXPECT_EQ(latin->wide, 0);
    EXPECT_EQ(latin->text.data[0], '\xE9');
}

TEST(PageFiles, SaveFileWritesTheExactBytes) {
    FakePageHost host;
    std::string path = TestTempDir() + "/saved page.txt";
    // The old file is longer than the 20 bytes saved over it, so a leftover tail would show in the
    // comparison.
    PutFile(path, "old contents that are longer");
    Page page;
    MakeEditor(page.get(), "line one\n\tline two\xE9");
    // Colouring is display state and must leave no trace in the saved bytes.
    page->colourMode = 2;
    page->pageFileName = path.c_str();
    // Typing marks the page as modified, so the cleared flag after the save means something.
    page->OnChar('!', false);
    EXPECT_TRUE(page->modified);
    ASSERT_TRUE(page->SaveFile());
    EXPECT_FALSE(page->modified);
    std::string expect = TestTempDir() + "/expect.txt";
    PutFile(expect, "!line one\n\tline two\xE9");
    EXPECT_EQ(RunCommand("cmp " + ShellQuote(path) + " " + ShellQuote(expect)), 0);
}

// A write cut short by the file size limit (in a child process) reports and leaves the old file.
TEST(PageFiles, AFailedSaveReportsAndKeepsTheOldFile) {
    FakePageHost host;
    std::string path = TestTempDir() + "/limited.txt";
    PutFile(path, "old");
    // The size limit and the ignored signal belong to a process, so a child takes them and the
    // test run keeps its own settings.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ ends the process by default; when it is ignored, the write past the limit fails
        // with an error that SaveFile can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        ErrorSink sink;
        Page page;
        MakeEditor(page.get(), "a text longer than sixteen bytes");
        page->pageFileName = path.c_str();
        page->OnChar('x', false);
        bool saved = page->SaveFile();
        bool reported = sink.Last().rfind("Cannot write file: " + path, 0) == 0;
        // A failed expectation in the child would not reach the parent, so the exit code carries
        // the result: 0 only if the save failed, was reported and left the page modified. _exit
        // skips the exit handlers inherited from the parent.
        _exit(!saved && reported && page->modified ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(GetFile(path), "old");
}

TEST(PageFiles, AFailedLoadKeepsTheEditorText) {
    FakePageHost host;
    ErrorSink sink;
    Page page;
    MakeEditor(page.get(), "unsaved");
    page->OnChar('!', false);
    EXPECT_FALSE(page->LoadPage((TestTempDir() + "/missing.html").c_str(), true));
    EXPECT_EQ(Text(page.get()), "!unsaved");
    // The source text must include the typed character too, and the update below must not bring
    // back anything from the failed load.
    EXPECT_STREQ(page->GetSourceText(), "!unsaved");
    page->Update(4);
    EXPECT_EQ(Text(page.get()), "!unsaved");
}
