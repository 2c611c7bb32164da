// INPUT attributes that evaluate scripts or load files: the editor's own font, a timeline, an
// attached element and a source file.
#include <cstdio>

#include "elements/scrollbar.h"
#include "object/array.h"
#include "values/color_value.h"
#include "page_test_support.h"

using namespace page_test;

namespace {

// Parses short pages of INPUT and ELEMENT tags and checks what the attributes leave on the parsed
// items and their editors. A test builds a Page, calls Parse, then takes items by position from
// page->inputs or page->controls, or through this helper, which walks page->items in order and
// returns the first item whose GetKind matches, or nullptr. Its cast is unchecked, so T has to be
// the class that belongs to the kind. The array, element and root objects are held by the test's
// own references until the page has been emptied.
template <typename T>
T* FirstOfKind(CHTML* page, int32_t kind) {
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kind) return static_cast<T*>(item);
    return nullptr;
}

TEST(InputTag, EditorFontFromEvaluatedAttributes) {
    // The LET tags stand before the inputs because the braces are evaluated during the parse and
    // need f, c and h by then. 12 + 8 arrives as a height of 20, and the charset name 'japanese'
    // as the number 128.
    Page page("<LET VALUE={f = 'Courier New'}><LET VALUE={c = 'japanese'}><LET VALUE={h = 100000 * 100000}>"
              "<INPUT type=text fontface={f} fontheight={12 + 8} charset={c}><INPUT type=text fontheight={h}>");
    ASSERT_TRUE(page->Parse());
    auto* input = FirstOfKind<CTextInputItem>(page.get(), kItemTextInput);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->editor->baseFont.face.data, "Courier New");
    EXPECT_EQ(input->editor->baseFont.height, 20.0f);
    EXPECT_EQ(input->editor->baseFont.charset, 128);
    auto* huge = static_cast<CTextInputItem*>(page->inputs.at(1));
    // 100000 * 100000 is 10,000,000,000, more than 32 bits hold. The height must come out as the
    // limit 4096, not as a wrapped number.
    EXPECT_EQ(huge->editor->baseFont.height, 4096.0f);
}

TEST(InputTag, FramesAndElementHandOverEvaluatedUnits) {
    Page page;
    auto* frames = new CArray(true);
    auto* element = new CObject(1);
    // These references keep both objects alive over two parses, so the pointer comparisons below
    // stay meaningful.
    AddReference(frames);
    AddReference(element);
    page->pageScript->SetPropertyUnit("list", frames, 0, nullptr);
    page->pageScript->SetPropertyUnit("item", element, 0, nullptr);
    // The slider gets its attributes crossed on purpose: a plain object where an array is wanted,
    // and a number as its element.
    page->SetText("<INPUT type=frames frames={list} element={item}><INPUT type=slider frames={item} element={3}>");
    for (int parse = 0; parse < 2; parse++) {
        ASSERT_TRUE(page->Parse());
        auto* strip = FirstOfKind<CFramesItem>(page.get(), kItemFrames);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->timeline, frames);
        EXPECT_EQ(strip->unit, element);
        auto* slider = FirstOfKind<CInputItem>(page.get(), kItemSlider);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->timeline, nullptr);  // not an array: no timeline
    }
    // Parsing an empty text replaces the items that point to the array and the element, before the
    // test gives up its references.
    page->SetText("");
    page->Parse();
    ReleaseReference(frames);
    ReleaseReference(element);
}

// Text areas take their scroll settings; other inputs ignore them. Bound scroll values are held by
// the editor and let go when the input is reused by the next parse.
TEST(InputTag, TextAreaScrollAttributes) {
    Page page("<LET VALUE={top = 40}><LET VALUE={left = 3}>"
              "<INPUT type=textarea rows=4 xscroll={left} yscroll={top} scrollwidth=12>"
              "<INPUT type=textarea rows=4 noscroll>"
              "<INPUT type=text rows=max yscroll={top} noscroll scrollwidth=12>");
    // The second pass parses the same page again, so values left over from the first must not
    // disturb the result.
    for (int parse = 0; parse < 2; parse++) {
        ASSERT_TRUE(page->Parse());
        ASSERT_EQ(page->inputs.size(), 3u);
        CHTML* scrolled = static_cast<CTextInputItem*>(page->inputs[0])->editor;
        CHTML* noScroll = static_cast<CTextInputItem*>(page->inputs[1])->editor;
        CHTML* text = static_cast<CTextInputItem*>(page->inputs[2])->editor;
        ASSERT_NE(scrolled->xScrollUnit, nullptr);
        ASSERT_NE(scrolled->yScrollUnit, nullptr);
        EXPECT_EQ(scrolled->xScrollUnit->AsNumber(nullptr), 3);
        EXPECT_EQ(scrolled->yScrollUnit->AsNumber(nullptr), 40);
        EXPECT_TRUE(scrolled->hasScrollbars);
        ASSERT_NE(scrolled->GetScrollbar(), nullptr);
        EXPECT_EQ(scrolled->GetScrollbar()->GetNumberProperty("width"), 12);
        EXPECT_FALSE(noScroll->hasScrollbars);
        EXPECT_EQ(text->yScrollUnit, nullptr);
        EXPECT_TRUE(text->hasScrollbars);
        // A scrollbar may or may not exist here. If it does, its width must not be the 12 that the
        // text input's scrollwidth asked for.
        if (text->GetScrollbar() != nullptr) {
            EXPECT_NE(text->GetScrollbar()->GetNumberProperty("width"), 12);
        }
    }
}

// An input reused from the pool by a later page is writable and uncoloured again unless that page
// says otherwise.
TEST(InputTag, ReadOnlyAndSyntaxDoNotOutliveTheirPage) {
    const char* locked = "<INPUT type=text name=a READONLY><INPUT type=textarea rows=4 syntax=java>";
    // Same input types in the same order as the locked page, so items released by that page can be
    // handed to this one.
    const char* plain = "<INPUT type=text name=a><INPUT type=textarea rows=4>";
    for (int round = 0; round < 2; round++) {
        {
            // The inner block destroys this page before the second one is built; otherwise its
            // inputs would still be in use and could not be reused.
            Page first(locked);
            ASSERT_TRUE(first->Parse());
            ASSERT_EQ(first->inputs.size(), 2u);
            EXPECT_TRUE(static_cast<CTextInputItem*>(first->inputs[0])->editor->readOnly);
            EXPECT_EQ(static_cast<CTextInputItem*>(first->inputs[1])->editor->colourMode, 3);
        }
        Page second(plain);
        ASSERT_TRUE(second->Parse());
        ASSERT_EQ(second->inputs.size(), 2u);
        for (CLayoutItem* input : second->inputs) {
            CHTML* editor = static_cast<CTextInputItem*>(input)->editor;
            EXPECT_FALSE(editor->readOnly) << round;
            EXPECT_EQ(editor->colourMode, 0) << round;
        }
    }
}

// A colour chooser takes an evaluated colour value; anything else leaves its colour alone.
TEST(InputTag, ColorChooserTakesAColourValue) {
    Page page;
    page->pageScript->SetPropertyUnit("shade", NewColorUnit(0x12, 0x34, 0x56, 255), 0, nullptr);
    page->SetText("<INPUT type=color color={shade}><INPUT type=color color={7}><INPUT type=text color={shade}>");
    ASSERT_TRUE(page->Parse());
    ASSERT_EQ(page->controls.size(), 2u);
    // The packed colour has red in the low byte and blue in the high one: 0x12, 0x34, 0x56 becomes
    // 0x563412.
    EXPECT_EQ(static_cast<CColorInputItem*>(page->controls[0])->color, 0x563412u);
    EXPECT_EQ(static_cast<CColorInputItem*>(page->controls[1])->color, 0u);
}

// SELECTED focuses the input: exactly "true" selects the whole text, anything else puts the caret
// after it.
TEST(InputTag, SelectedFocusesTheInput) {
    const struct {
        const char* value;
        bool all;
    } cases[] = {{"true", true}, {"TRUE", false}, {"1", false}};
    for (const auto& c : cases) {
        // The first input has no SELECTED, so focus on the second one cannot come from merely
        // being first.
        std::string source = std::string("<INPUT type=text VALUE=first><INPUT type=text VALUE=hello SELECTED=") + c.value + ">";
        Page page(source.c_str());
        ASSERT_TRUE(page->Parse());
        ASSERT_EQ(page->inputs.size(), 2u);
        EXPECT_EQ(page->focusItem, page->inputs[1]) << c.value;
        CHTML* editor = static_cast<CTextInputItem*>(page->inputs[1])->editor;
        // The caret is an index into the editor's items, and the last item stands behind the text,
        // hence the count less one.
        const int32_t end = static_cast<int32_t>(editor->items.size()) - 1;
        EXPECT_EQ(editor->caret, end) << c.value;
        EXPECT_EQ(editor->hasSelection, c.all) << c.value;
        EXPECT_EQ(editor->selEnd - editor->selStart > 0, c.all) << c.value;
    }
}

// "editor" publishes the input's editor page to the page script.
TEST(InputTag, EditorAttributePublishesTheEditorPage) {
    Page page("<INPUT type=text VALUE=a><INPUT type=textarea editor>");
    ASSERT_TRUE(page->Parse());
    ASSERT_EQ(page->inputs.size(), 2u);
    CHTML* editor = static_cast<CTextInputItem*>(page->inputs[1])->editor;
    // FindProperty gives an index, negative when the name is missing, as the plain page below
    // shows.
    EXPECT_EQ(page->pageScript->GetPropertyAt(page->pageScript->FindProperty("editor"), nullptr), editor);
    EXPECT_TRUE(page->publishEditor);
    EXPECT_TRUE(page->deferBlur);
    Page plain("<INPUT type=text VALUE=a>");
    ASSERT_TRUE(plain->Parse());
    EXPECT_FALSE(plain->publishEditor);
    EXPECT_LT(plain->pageScript->FindProperty("editor"), 0);
}

TEST(InputTag, SourceFileFillsTheEditor) {
    std::string path = TestTempDir() + "/input_src.txt";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("from the file", file);
    // Closing the file writes out the buffered text, which has to be on disk before Parse loads
    // it.
    fclose(file);
    // VALUE and src are both given, and the text from the file must win over "given".
    Page page(("<INPUT type=textarea VALUE=given src=\"" + path + "\">").c_str());
    ASSERT_TRUE(page->Parse());
    ASSERT_EQ(page->inputs.size(), 1u);
    EXPECT_STREQ(static_cast<CTextInputItem*>(page->inputs[0])->editor->sourceText.data, "from the file");
}

}  // namespace

namespace {

// ELEMENT lists the bound object's tree as option rows; "root" puts the root itself first.
TEST(ElementTag, OptionsFromTheBoundObjectsTree) {
    auto* root = new CObject(1);
    AddReference(root);
    root->SetName("scene", 0);
    Page page("<ELEMENT name=picked root>");
    // The object has to be attached before Parse, since the option rows are built from it there.
    page->AttachObject(nullptr, root);
    ASSERT_TRUE(page->Parse());
    auto* list = FirstOfKind<CDropdownItem>(page.get(), kItemDropdown);
    ASSERT_NE(list, nullptr);
    // The root has no children, so the single row is the one that the "root" attribute adds.
    ASSERT_EQ(list->options.size(), 1u);
    // With a value the option text keeps its markup.
    EXPECT_STREQ(list->optionTexts.GetAt(0), "<img src='small_inactive.bitmap'><spacer width=6>scene");
    EXPECT_EQ(list->GetAttribute("root"), nullptr);  // read, not stored
    Page unbound("<ELEMENT name=picked root>");
    ASSERT_TRUE(unbound->Parse());
    EXPECT_EQ(FirstOfKind<CDropdownItem>(unbound.get(), kItemDropdown)->options.size(), 0u);
    page->SetText("");
    page->Parse();
    ReleaseReference(root);
}

}  // namespace
