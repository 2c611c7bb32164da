// The page unit: the update cycle per flag, parse states, loading with the histories, the box, the
// scroll lines, texts with bound scroll units, clones, the page script's "window" and unload scripts.

#include <gtest/gtest.h>

#include "elements/scrollbar.h"
#include "fake_page_host.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

using page_test::Kinds;
using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

// Flags of the recorded redraw calls, in call order. It lives at file level because the hook is a
// plain function pointer with no context argument to carry a recorder.
std::vector<uint32_t> g_draws;

void RecordDraw(CHTML*, uint32_t flags) { g_draws.push_back(flags); }

// Records redraws for one scope. The constructor clears what an earlier test left behind. The
// destructor sets the hook to null rather than to its former value, so recorders must not be
// nested: the inner one would also end the outer one's recording. A copy would do the same when
// destroyed, hence the deleted copy operations.
struct DrawRecorder {
    DrawRecorder() {
        g_draws.clear();
        SetPageRedrawHook(&RecordDraw);
    }
    ~DrawRecorder() { SetPageRedrawHook(nullptr); }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;
};

// The path is built once, but the directory command runs on every call; "-p" makes the repeats
// harmless, and the quoting keeps a path with blanks as one argument.
std::string Folder() {
    static std::string folder = TestTempDir() + "/pages";
    RunCommand("mkdir -p " + ShellQuote(folder));
    return folder;
}

std::string PutPage(const char* name, const char* text) {
    std::string path = Folder() + "/" + name;
    PutFile(path, text);
    return path;
}

// Reduces a history to its base names, so that expectations do not depend on the temporary folder.
// A name without a slash stays whole, because rfind then gives npos and npos + 1 wraps to 0.
std::string List(const CStringList& list) {
    std::string out;
    for (int32_t i = 0; i < list.Count(); i++) {
        std::string name = list.GetAt(i);
        out += (out.empty() ? "" : " ") + name.substr(name.rfind('/') + 1);
    }
    return out;
}

}  // namespace

TEST(PageUnit, UpdateRunsAsFarAsTheParseStateAndTheFlagsAsk) {
    FakePageHost host;
    DrawRecorder draws;
    Page page("<B>bold</B> text");
    // The width is set by hand because this page has had no SetBounds yet.
    page->layoutCanvasWidth = 300;
    EXPECT_EQ(page->parseState, 0);
    // A single call takes the state from 0 to 3, so it parses and lays out, and it reaches the
    // redraw hook once with its own flags.
    page->Update(1);
    EXPECT_EQ(page->parseState, 3);
    EXPECT_EQ(Kinds(page.get()), "18b 1:bold+ 18 1:text");
    EXPECT_EQ(g_draws, (std::vector<uint32_t>{1}));
    // Nothing to parse: the items stay.
    CLayoutItem* first = page->items[1];
    page->Update(2);
    EXPECT_EQ(page->items[1], first);
    // A new text shows only after its update; appending alone changes nothing shown.
    page->AppendSourceText(" more");
    page->Update(2);
    EXPECT_EQ(Kinds(page.get()), "18b 1:bold+ 18 1:text");
    // Flag 4 parses again although the state is already 3. The blank at the start of " more" now
    // marks the word before it, so "text" becomes "text+".
    page->Update(4);
    EXPECT_EQ(Kinds(page.get()), "18b 1:bold+ 18 1:text+ 1:more");
    page->SetText("x");
    EXPECT_EQ(page->parseState, 0);
    page->Parse();
    EXPECT_EQ(page->parseState, 1);
    page->Update(6);
    EXPECT_EQ(page->parseState, 3);
    // New bounds set the state back to 1, the value Parse leaves, and not to 0: the layout is out
    // of date but the parsed items are not.
    page->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(page->parseState, 1);
    page->Update(2);
    EXPECT_EQ(page->parseState, 3);
    EXPECT_EQ(g_draws.back(), 2u);
}

TEST(PageUnit, ReloadAndScrollToTheBottomByFlag) {
    FakePageHost host;
    std::string path = PutPage("reload.html", "first");
    Page page;
    page->hasScrollbars = true;
    page->layoutCanvasWidth = 300;
    // Six lines of text do not fit into 20 pixels, which gives the later scroll to the bottom
    // somewhere to go.
    page->layoutCanvasHeight = 20;
    ASSERT_TRUE(page->LoadPage(path.c_str(), false));
    page->Update(0);
    EXPECT_EQ(Kinds(page.get()), "1:first");
    // Only the file changes here; the page still holds "first" until an update carries flag 0x100.
    PutFile(path, "second<BR>line<BR>line<BR>line<BR>line<BR>line");
    page->Update(0x100);
    EXPECT_EQ(Kinds(page.get()), "1:second 8 1:line 8 1:line 8 1:line 8 1:line 8 1:line");
    EXPECT_EQ(page->GetScrollY(), 0);
    page->Update(0x200);
    EXPECT_GT(page->GetScrollY(), 0);
    // The bottom position is the scroll limit less the canvas height, so a limit of 90 would give
    // 70.
    EXPECT_EQ(page->GetScrollY(), page->scrollLimitY - 20);
}

TEST(PageUnit, LinksBackAndNextKeepTheirHistories) {
    FakePageHost host;
    std::string a = PutPage("a.html", "page a"), b = PutPage("b.html", "page b"), c = PutPage("c.html", "page c");
    Page page;
    page->layoutCanvasWidth = 300;
    ASSERT_TRUE(page->LoadPage(a.c_str(), false));
    CHTMLScript* firstScript = page->pageScript;
    ASSERT_TRUE(page->LoadPage(b.c_str(), true));
    EXPECT_NE(page->pageScript, firstScript);
    ASSERT_TRUE(page->LoadPage(c.c_str(), true));
    // A page enters the back history when it is left, so after three loads the current one,
    // c.html, is not in the list.
    EXPECT_EQ(List(page->backHistory), "a.html b.html");
    CUnit* back = page->Evaluate("window.back()");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->AsBoolean(nullptr));
    EXPECT_EQ(List(page->backHistory), "a.html");
    // Going back takes b.html off the back history to show it and puts the page just left, c.html,
    // on the forward history.
    EXPECT_EQ(List(page->forwardHistory), "c.html");
    // Going back loads the source only; the items follow with the update, so Kinds must not be
    // read before it.
    page->Update(0);
    EXPECT_EQ(Kinds(page.get()), "1:page+ 1:b");
    EXPECT_TRUE(page->Evaluate("window.next()")->AsBoolean(nullptr));
    EXPECT_EQ(List(page->backHistory), "a.html b.html");
    EXPECT_EQ(List(page->forwardHistory), "");
    page->Update(0);
    EXPECT_EQ(Kinds(page.get()), "1:page+ 1:c");
    // A link that cannot be loaded still moves the histories; the page keeps its items and text.
    page->Evaluate("window.back()");
    page->Update(0);
    ErrorSink sink;
    EXPECT_FALSE(page->LoadPage((Folder() + "/missing.html").c_str(), true));
    // Before this load the page showed b.html with a.html behind it and c.html ahead. The failed
    // link still pushed b.html and dropped c.html, as a successful one would.
    EXPECT_EQ(List(page->backHistory), "a.html b.html");
    EXPECT_EQ(List(page->forwardHistory), "");
    EXPECT_EQ(Kinds(page.get()), "1:page+ 1:b");
    EXPECT_STREQ(page->sourceText.data, "page b");
    EXPECT_EQ(List(page->forwardHistory), "");
}

TEST(PageUnit, BackWithoutHistoryIsFalse) {
    FakePageHost host;
    Page page("text");
    CUnit* back = page->Evaluate("window.back()");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->AsBoolean(nullptr));
    // With a file name the page has something it could push. The failed calls must not do so,
    // which the empty forward history checks at the end.
    page->pageFileName = "/somewhere/page.html";
    EXPECT_FALSE(page->Evaluate("window.back()")->AsBoolean(nullptr));
    EXPECT_FALSE(page->Evaluate("window.next()")->AsBoolean(nullptr));
    EXPECT_EQ(page->forwardHistory.Count(), 0);
}

TEST(PageUnit, BoxesScrollLinesAndBoundScrollUnits) {
    FakePageHost host;
    Page page("one<BR>two<BR>three");
    page->SetBounds(10, 20, 3, 5);
    // The box is 3 by 5, but neither canvas side goes below 8 pixels.
    EXPECT_EQ(page->CanvasWidth(), 8);
    EXPECT_EQ(page->CanvasHeight(), 8);
    page->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(page->CanvasWidth(), 200);
    page->Update(0);
    // The three results to tell apart are 0 without scroll bars, 1 with scroll bars and a text
    // that fits, and more than 1 once the text is taller than the box.
    EXPECT_EQ(page->GetMaxScroll(), 0);
    page->hasScrollbars = true;
    page->Update(4);
    EXPECT_EQ(page->GetMaxScroll(), 1);
    page->SetBounds(0, 0, 200, 20);
    page->Update(0);
    EXPECT_GT(page->GetMaxScroll(), 1);
    // Without bound units a new text scrolls to the origin; with them the position stays.
    page->SetScrollY(15);
    // Without this check, the return to 0 below would also pass if the scroll had never happened.
    ASSERT_EQ(page->GetScrollY(), 15);
    page->SetText("one<BR>two<BR>three<BR>four");
    EXPECT_EQ(page->GetScrollY(), 0);
    page->Update(0);
    page->SetScrollY(15);
    // Being bound is what counts: the unit's value is 0, yet the position stays at 15.
    CUnit* marker = NewNumberUnit(0);
    AddReference(marker);
    page->yScrollUnit = marker;
    page->SetText("one<BR>two<BR>three<BR>four<BR>five");
    EXPECT_EQ(page->GetScrollY(), 15);
    // Unbinding comes before the release, so that the page does not keep pointing at a unit that
    // may be gone.
    page->yScrollUnit = nullptr;
    ReleaseReference(marker);
}

TEST(PageUnit, LineHeightIsTheFirstPositiveHeight) {
    FakePageHost host;
    Page page;
    // A page with no item of positive height falls back to 1, not 0.
    EXPECT_EQ(page->GetLineHeight(), 1);
    MakeEditor(page.get(), "ab");
    EXPECT_EQ(page->items[0]->height, 0);
    EXPECT_EQ(page->GetLineHeight(), page->items[1]->height);
    EXPECT_GT(page->GetLineHeight(), 1);
}

TEST(PageUnit, ClonesCopyTheSourceOnlyWithFlag0x20) {
    FakePageHost host;
    Page page("the source");
    CUnit* with = page->Clone(0x20);
    CUnit* without = page->Clone(0);
    AddReference(with);
    AddReference(without);
    EXPECT_STREQ(AsHTML(with)->sourceText.data, "the source");
    // The clone's text must be an empty string and not null, since EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(AsHTML(without)->sourceText.data, "");
    ReleaseReference(with);
    ReleaseReference(without);
}

TEST(PageUnit, WindowIsThePageAndObjectTheBoundObject) {
    FakePageHost host;
    Page page("x");
    EXPECT_EQ(page->Evaluate("window"), static_cast<CUnit*>(page.get()));
    // A fresh script object has to know "window" as well, so the name must be set up again for
    // every new one.
    page->NewPageScript();
    EXPECT_EQ(page->Evaluate("window"), static_cast<CUnit*>(page.get()));
}

TEST(PageUnit, UnloadScriptsRunPageFirstThenButtonsInOrder) {
    FakePageHost host;
    Page page("<SCRIPT>log = \"\";</SCRIPT><BODY onUnload='log = log + \"p\"'>"
              "<A onUnload='log = log + \"1\"'>x</A><A onUnload='log = log + \"2\"'>y</A>");
    // The update parses the page, which creates "log" and stores the unload attributes; the unload
    // scripts need both.
    page->Update(0);
    page->RunUnloadScripts();
    // Each script appends one character, so the text shows the order as well as the number of
    // runs: a second run of the body script would add another "p".
    EXPECT_STREQ(page->Evaluate("log")->AsText(nullptr), "p12");
    EXPECT_EQ(page->currentItem, nullptr);
}

TEST(PageUnit, FileTypesFollowTheColouringMode) {
    FakePageHost host;
    Page page;
    const char* types[] = {"html", "html", "txt", "script", "vrml", "txt"};
    for (int32_t mode = 0; mode <= 5; mode++) {
        page->colourMode = mode;
        EXPECT_STREQ(page->GetFileType(), types[mode]);
    }
    page->colourMode = 2;
    // The name has no extension, so it gets the one of the current file type, "txt" in mode 2.
    page->SetFileName("/tmp/notes", 0);
    EXPECT_STREQ(page->GetFileName(), "/tmp/notes.txt");
}
