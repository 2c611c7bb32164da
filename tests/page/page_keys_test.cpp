// Keys, caret moves, selection and focus on editor pages, run as key sequences.

#include <gtest/gtest.h>

#include "fake_page_host.h"
#include "platform/input_state.h"

using page_test::MakeEditor;
using page_test::Page;
using page_test::Text;

namespace {

// Drives editor pages with simulated keys and checks the resulting text, caret, selection, undo
// records and focus. The first tests turn plain text into a list of items and feed it keys, mostly
// through Press; the later ones build pages from HTML and send keys to the page, which hands them
// to the editor of the focused input. Item 0 is the font item and the end item comes last, so a
// caret value is one more than its text offset. Each test creates the FakePageHost before its
// page, so the host is destroyed after it.
constexpr uint32_t kBack = 8, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
                   kDelete = 0x2E, kBracket = 0xDD;

// One step of a sequence: a key (with Shift and Ctrl) or a typed character (key 0).
struct Step {
    uint32_t key;
    bool shift = false;
    bool control = false;
    uint32_t character = 0;
};

Step Key(uint32_t key, bool shift = false, bool control = false) { return Step{key, shift, control, 0}; }
Step Char(uint32_t c, bool shift = false) { return Step{0, shift, false, c}; }

// Sends the steps in order to the page's key and character handlers. The modifier state lives
// outside the page, so it is set anew before each step, and a step without Shift clears the Shift
// of the step before. The return value of OnKeyDown is dropped here; a test that needs it has to
// call the handler itself.
void Press(CHTML* page, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        SetModifierKeys(s.shift, s.control);
        if (s.key != 0) page->OnKeyDown(s.key, 0);
        else page->OnChar(s.character, false);
    }
    // Without this reset, a last step with Shift or Ctrl would leave the key held down for
    // whatever runs next.
    SetModifierKeys(false, false);
}

// The caret as an offset into the text (item 0 is the font item).
int32_t CaretOffset(CHTML* page) { return page->caret - 1; }

// One row of the table: start with the text and a caret, press the steps, compare text and caret.
// Both caret fields are text offsets, where a tab or line break counts as one character: in
// "x\n\t\tabc" the "a" is at 4 and the end of the text at 7.
struct KeyCase {
    const char* name;
    const char* text;
    int32_t caretAt;  // text offset the caret starts at
    std::vector<Step> steps;
    const char* expectText;
    int32_t expectCaret;
};

}  // namespace

TEST(PageKeys, Sequences) {
    FakePageHost host;
    // Two rows traced: Enter at offset 3 of "\t\tx" adds a line break and copies the two leading
    // tabs, so the caret lands at 3 + 1 + 2 = 6. In "abcd" from offset 1, two Shift+Right select
    // "bc", the typed "x" takes their place, and the caret stands behind it at 2.
    const KeyCase cases[] = {
        {"Home goes to the first non-blank, then to the line start", "x\n\t\tabc", 7, {Key(kHome)}, "x\n\t\tabc", 4},
        {"Home twice", "x\n\t\tabc", 7, {Key(kHome), Key(kHome)}, "x\n\t\tabc", 2},
        {"Up on the first line stays", "abc\ndef", 1, {Key(kUp)}, "abc\ndef", 1},
        {"Down on the last line stays", "abc\ndef", 5, {Key(kDown)}, "abc\ndef", 5},
        {"Down keeps the column", "abc\ndef", 2, {Key(kDown)}, "abc\ndef", 6},
        {"Up keeps the column", "abc\ndef", 6, {Key(kUp)}, "abc\ndef", 2},
        {"End goes to the line end", "abc\ndef", 0, {Key(kEnd)}, "abc\ndef", 3},
        {"Right at a line end goes to the next line", "ab\ncd", 2, {Key(kRight)}, "ab\ncd", 3},
        {"Left stops at the first character", "ab", 0, {Key(kLeft)}, "ab", 0},
        {"Enter keeps two tabs", "\t\tx", 3, {Char('\r')}, "\t\tx\n\t\t", 6},
        {"Backspace at the start does nothing", "ab", 0, {Key(kBack)}, "ab", 0},
        {"Backspace removes the character before", "abc", 2, {Key(kBack)}, "ac", 1},
        {"Delete removes the character at the caret", "abc", 1, {Key(kDelete)}, "ac", 1},
        {"Delete at the end does nothing", "abc", 3, {Key(kDelete)}, "abc", 3},
        {"Typing inserts", "ac", 1, {Char('b')}, "abc", 2},
        {"Typing replaces a selection", "abcd", 1, {Key(kRight, true), Key(kRight, true), Char('x')}, "axd", 2},
        {"Ctrl+] jumps to the partner", "(a(b)c)", 0, {Key(kBracket, false, true)}, "(a(b)c)", 6},
        {"Ctrl+] jumps back", "(a(b)c)", 6, {Key(kBracket, false, true)}, "(a(b)c)", 0},
        {"Ctrl+] on an inner bracket", "(a(b)c)", 2, {Key(kBracket, false, true)}, "(a(b)c)", 4},
        {"Ctrl+] on another character", "(a(b)c)", 1, {Key(kBracket, false, true)}, "(a(b)c)", 1},
        {"Ctrl+] without partner stays", "(ab", 0, {Key(kBracket, false, true)}, "(ab", 0},
        {"Shift+Right then Left collapses to the start", "abcd", 1, {Key(kRight, true), Key(kRight, true), Key(kLeft)}, "abcd", 1},
        {"Shift+Right then Right collapses to the end", "abcd", 1, {Key(kRight, true), Key(kRight, true), Key(kRight)}, "abcd", 3},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each row, so that undo records and selection do not carry over.
        Page page;
        MakeEditor(page.get(), c.text);
        page->caret = c.caretAt + 1;
        // An anchor equal to the caret means that the row starts without a selection.
        page->anchor = page->caret;
        // Up and Down aim at this remembered x position. Setting the caret directly does not go
        // through a key handler, so the test has to supply the x itself. For a caret at the end of
        // the text the index is that of the end item, which has an x too.
        page->preferredX = page->items[static_cast<size_t>(page->caret)]->x;
        Press(page.get(), c.steps);
        EXPECT_EQ(Text(page.get()), c.expectText);
        EXPECT_EQ(CaretOffset(page.get()), c.expectCaret);
        // Calling back() on an empty vector is undefined, so the test stops here if the items are
        // gone.
        ASSERT_FALSE(page->items.empty());
        // No edit may remove the end item or put anything behind it; Delete at the end of the text
        // is the case that comes closest.
        EXPECT_EQ(page->items.back()->GetKind(), kItemEnd);
    }
}

TEST(PageKeys, TabIndentsAndShiftTabOutdentsTheSelectedLines) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "a\n\nb\n c");
    // With lines selected, Tab indents them instead of replacing the selection with a tab
    // character.
    page->SelectAllItems();
    Press(page.get(), {Char('\t')});
    // The empty line has no text to indent.
    EXPECT_EQ(Text(page.get()), "\ta\n\n\tb\n\t c");
    EXPECT_TRUE(page->hasSelection);
    // Shift+Tab takes one leading character from a line: "\t c" loses its tab and keeps the space.
    Press(page.get(), {Char('\t', true)});
    EXPECT_EQ(Text(page.get()), "a\n\nb\n c");
    // The second outdent finds only the space before "c" and removes that; the other lines have
    // nothing left to give.
    Press(page.get(), {Char('\t', true)});
    EXPECT_EQ(Text(page.get()), "a\n\nb\nc");
    // Lines starting with neither tab nor space stay as they are, still selected.
    Press(page.get(), {Char('\t', true)});
    EXPECT_EQ(Text(page.get()), "a\n\nb\nc");
    EXPECT_TRUE(page->hasSelection);
}

// With virtual space on, Right at a line end does not go to the next line as it does in the table
// above. The caret item stays on the line break and virtualColumn counts the columns beyond it.
// Typing then turns these columns into real spaces: two Right and an "x" give "ab", two spaces and
// "x", and the count returns to 0.
TEST(PageKeys, VirtualSpaceFillsWithSpacesBeforeTyping) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "ab\ncd");
    page->virtualSpace = true;
    page->caret = 3;  // the line break after "ab"
    Press(page.get(), {Key(kRight)});
    EXPECT_EQ(page->virtualColumn, 1);
    EXPECT_EQ(page->caret, 3);
    Press(page.get(), {Key(kRight), Char('x')});
    EXPECT_EQ(Text(page.get()), "ab  x\ncd");
    EXPECT_EQ(page->virtualColumn, 0);
}

TEST(PageKeys, UndoingEveryEditRestoresTheTextAndTypingDropsTheRedo) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "one\n\ttwo");
    page->caret = 4;
    // The text passes through "onex", a new line, Backspace joining it again, Delete removing the
    // original line break, and a tab put in its place. The "!" then goes in before the final "o".
    Press(page.get(), {Char('x'), Char('\r'), Key(kBack), Key(kDelete), Char('\t'), Key(kEnd, false, true), Char('!')});
    // Ctrl+End goes to the last text item, before the last character.
    EXPECT_EQ(Text(page.get()), "onex\t\ttw!o");
    while (page->undoPosition > 0) page->Undo();
    EXPECT_EQ(Text(page.get()), "one\n\ttwo");
    // Undo only moves undoPosition back; the records stay for Redo, so the count taken here still
    // covers the edits undone above.
    auto records = page->undoRecords.size();
    page->Redo();
    page->Redo();
    EXPECT_EQ(Text(page.get()), "onex\n\n\ttwo");
    Press(page.get(), {Char('y')});
    EXPECT_EQ(Text(page.get()), "onex\ny\n\ttwo");
    // The two redone edits and the new "y" remain; the undone records behind them were cut off
    // when "y" was typed.
    EXPECT_EQ(page->undoRecords.size(), 3u);
    EXPECT_LT(page->undoRecords.size(), records);
    // With the later records gone there is nothing to redo, and the call must leave the text
    // alone.
    page->Redo();
    EXPECT_EQ(Text(page.get()), "onex\ny\n\ttwo");
    while (page->undoPosition > 0) page->Undo();
    EXPECT_EQ(Text(page.get()), "one\n\ttwo");
}

TEST(PageKeys, UndoOfADeletedLineBreakGivesOneNewlineItem) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "a\nb");
    page->caret = 3;
    Press(page.get(), {Key(kBack)});
    EXPECT_EQ(Text(page.get()), "ab");
    page->Undo();
    EXPECT_EQ(Text(page.get()), "a\nb");
    EXPECT_EQ(page->items[2]->GetKind(), kItemNewline);
    // Font item, "a", line break, "b" and end item make five; a break restored as two items would
    // make six.
    EXPECT_EQ(page->items.size(), 5u);
}

TEST(PageKeys, CaretBlinksEveryFifthTick) {
    FakePageHost host;
    Page page;
    MakeEditor(page.get(), "abc");
    page->SetBounds(0, 0, 200, 60);
    page->Update(0);
    page->caret = 2;
    page->ShowCaret();
    ASSERT_TRUE(page->caretOn);
    std::vector<int> flips;
    // Flips are found by comparing with the previous tick, so the result does not depend on
    // whether the caret starts out drawn.
    bool drawn = page->caretDrawn;
    for (int tick = 1; tick <= 10; tick++) {
        page->OnTimer();
        if (page->caretDrawn != drawn) flips.push_back(tick);
        drawn = page->caretDrawn;
    }
    EXPECT_EQ(flips, (std::vector<int>{5, 10}));
}

namespace {

// Only the first input has handlers, so the two counters tell about that one alone. The checkbox
// is not entered in the page's inputs, which leaves three: a at index 0, b at 1 and d at 2.
const char kFormPage[] =
    "<SCRIPT>focused = 0; blurred = 0;</SCRIPT>"
    "<INPUT type=text name=a onFocus='focused = focused + 1' onBlur='blurred = blurred + 1'>"
    "<INPUT type=checkbox name=c>"
    "<INPUT type=password name=b><INPUT type=text name=d>";

// Reads a script variable as a number. A failed evaluation gives -1, which the counters cannot
// reach because they start at 0 and only grow.
double Number(CHTML* page, const char* name) {
    CUnit* value = page->Evaluate(name);
    return value != nullptr ? value->AsNumber(nullptr) : -1;
}

}  // namespace

TEST(PageFocus, SingleLineEnterAndTabWalkTheTextInputsAndRefocusRunsNoScript) {
    FakePageHost host;
    Page page(kFormPage);
    page->layoutCanvasWidth = 600;
    page->Update(0);
    ASSERT_EQ(page->inputs.size(), 3u);
    page->SetFocusItem(page->inputs[0], true, true);
    // Focusing the input that already has the focus must run neither onFocus nor onBlur, so the
    // counters below stay at 1 and 0.
    page->SetFocusItem(page->inputs[0], true, true);
    EXPECT_EQ(Number(page.get(), "focused"), 1);
    EXPECT_EQ(Number(page.get(), "blurred"), 0);
    page->OnChar('\r', false);
    EXPECT_EQ(page->focusItem, page->inputs[1]);
    EXPECT_EQ(Number(page.get(), "blurred"), 1);
    page->OnChar('\t', false);
    EXPECT_EQ(page->focusItem, page->inputs[2]);
    // Enter on the last input wraps to the first, and Shift+Tab below wraps the other way, from
    // index 0 to 2.
    page->OnChar('\r', false);
    EXPECT_EQ(page->focusItem, page->inputs[0]);
    SetModifierKeys(true, false);
    page->OnChar('\t', false);
    SetModifierKeys(false, false);
    EXPECT_EQ(page->focusItem, page->inputs[2]);
}

TEST(PageFocus, TheFocusSurvivesAReparseWithItsCaret) {
    FakePageHost host;
    Page page(kFormPage);
    page->layoutCanvasWidth = 600;
    page->Update(0);
    page->SetFocusItem(page->inputs[1], true, true);
    page->OnChar('x', false);
    page->OnChar('y', false);
    CHTML* editor = page->EditorOf(page->inputs[1]);
    // The caret is kept as a number and the editor is looked up again after the reparse, so the
    // check does not depend on the old editor pointer.
    int32_t caret = editor->caret;
    // Flag 4 asks for a reparse; the calls below combine it with 0x80 and 0x10, giving 0x84 and
    // 0x14.
    page->Update(4);
    ASSERT_EQ(page->inputs.size(), 3u);
    EXPECT_EQ(page->focusItem, page->inputs[1]);
    EXPECT_EQ(page->EditorOf(page->inputs[1])->caret, caret);
    // 0x80 saves the focus without restoring it.
    page->Update(0x84);
    EXPECT_EQ(page->savedFocusIndex, 1);
    EXPECT_EQ(page->focusItem, nullptr);
    // The update before left no focus, so it has to be set again for the 0x14 check to mean
    // anything.
    page->SetFocusItem(page->inputs[1], false, true);
    // 0x10 neither saves nor restores: the focus is gone after the reparse.
    page->Update(0x14);
    EXPECT_EQ(page->focusItem, nullptr);
}

namespace {

// A page with one text box bound to the page's variable "title" ("ab"), which has the focus; its editor.
CHTML* FocusedTitleBox(Page& page) {
    page->layoutCanvasWidth = 600;
    page->Update(0);
    // ASSERT macros need a function returning void, so a wrong page is reported as null and the
    // callers assert on that.
    if (page->inputs.size() != 1u) return nullptr;
    page->SetFocusItem(page->inputs[0], true, true);
    return page->EditorOf(page->inputs[0]);
}

constexpr const char* kTitleBox = "<SCRIPT>title = \"ab\";</SCRIPT><INPUT type=text name=title>";

}  // namespace

TEST(PageFocus, ABoundEditorWritesItsTextBack) {
    FakePageHost host;
    Page page(kTitleBox);
    CHTML* editor = FocusedTitleBox(page);
    ASSERT_NE(editor, nullptr);
    // Caret 2 is the "b", so both characters go between "a" and "b". A quote and a backslash are
    // special inside a script string, and both must arrive in the variable unchanged.
    editor->caret = 2;
    page->OnChar('"', false);
    page->OnChar('\\', false);
    CUnit* value = page->Evaluate("title");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->AsText(nullptr), "a\"\\b");
}

// In a text box the editing keys take Ctrl+Z, Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X; any other Ctrl with a
// letter is left to the window (its shortcuts and hot keys, Ctrl+S among them) and changes nothing.
TEST(PageKeys, CtrlWithALetterNoEditingKeyUsesIsLeftToTheWindow) {
    FakePageHost host;
    Page page(kTitleBox);
    CHTML* editor = FocusedTitleBox(page);
    ASSERT_NE(editor, nullptr);
    editor->caret = 3;
    page->OnChar('c', false);
    const struct Case {
        uint32_t key;
        bool taken;
    } cases[] = {{'S', false}, {'Q', false}, {'N', false}, {'Z', true}, {'A', true}, {'C', true}, {'V', true}, {'X', true}};
    for (const Case& c : cases) {
        SetModifierKeys(false, true);
        EXPECT_EQ(page->OnKeyDown(c.key, 0), c.taken) << char(c.key);
        SetModifierKeys(false, false);
        // Ctrl+Z took the typed letter back, Ctrl+A brought it again.
        if (c.key == 'Z') EXPECT_STREQ(page->Evaluate("title")->AsText(nullptr), "ab");
        if (c.key == 'A') EXPECT_STREQ(page->Evaluate("title")->AsText(nullptr), "abc");
    }
}
