// INPUT attributes that evaluate scripts or load files: the editor's own font, a timeline, an
// attached element and a source file.
#include <cstdio>

#include "object/array.h"
#include "page_test_support.h"

using namespace page_test;

namespace {

template <typename T>
T* FirstOfKind(CHTML* page, int32_t kind) {
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kind) return static_cast<T*>(item);
    return nullptr;
}

TEST(InputTag, EditorFontFromEvaluatedAttributes) {
    Page page("<LET VALUE={f = 'Courier New'}><LET VALUE={c = 'japanese'}><LET VALUE={h = 100000 * 100000}>"
              "<INPUT type=text fontface={f} fontheight={12 + 8} charset={c}><INPUT type=text fontheight={h}>");
    ASSERT_TRUE(page->Parse());
    auto* input = FirstOfKind<CTextInputItem>(page.get(), kItemTextInput);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->editor->baseFont.face.data, "Courier New");
    EXPECT_EQ(input->editor->baseFont.height, 20.0f);
    EXPECT_EQ(input->editor->baseFont.charset, 128);
    auto* huge = static_cast<CTextInputItem*>(page->inputs.at(1));
    EXPECT_EQ(huge->editor->baseFont.height, 4096.0f);
}

TEST(InputTag, FramesAndElementHandOverEvaluatedUnits) {
    Page page;
    auto* frames = new CArray(true);
    auto* element = new CObject(1);
    AddReference(frames);
    AddReference(element);
    page->pageScript->SetPropertyUnit("list", frames, 0, nullptr);
    page->pageScript->SetPropertyUnit("item", element, 0, nullptr);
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
    page->SetText("");
    page->Parse();
    ReleaseReference(frames);
    ReleaseReference(element);
}

TEST(InputTag, SourceFileFillsTheEditor) {
    std::string path = TestTempDir() + "/input_src.txt";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("from the file", file);
    fclose(file);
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
    page->AttachObject(nullptr, root);
    ASSERT_TRUE(page->Parse());
    auto* list = FirstOfKind<CDropdownItem>(page.get(), kItemDropdown);
    ASSERT_NE(list, nullptr);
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
