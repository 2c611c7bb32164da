// A scroll bar element and the text it scrolls: getScrollElement finds or makes the bar, the bar's arrows
// call the text's scroll methods, the text moves the bar's slider when it scrolls, and a saved bar loads
// back to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/object_file.h"
#include "elements/buttons/button.h"
#include "elements/buttons/scroll_element.h"
#include "elements/element_test_support.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/model_setup.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "support/unit_setters.h"
#include "timeline/project.h"
#include "vector/paint/paint.h"

using element_test::Held;
using test_support::SetText;
using test_support::SetUnit;

namespace {

// These tests pair a text with a scroll bar through the bar's "link" property, which holds a path
// to the text. Scrolling goes from the text to the bar: a scroll method or SetScrollY changes the
// text's position, and the linked bar's slider moves in proportion. The other direction is checked
// through the scripts on the arrow buttons. Helpers call the method by name, build a linked bar
// and take saved bytes; the last two tests look at saving, copying and drawing the bar alone.
class ScrollLink : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
    }
};

// Goes through dispatch by name with an empty argument list, so the method table entry is tested
// along with the method.
CUnit* GetScrollElementOf(CObject* field) {
    CMethodCall call(nullptr);
    return DispatchMethod(field, "getScrollElement", call);
}

// Gives the object's saved form from the memory buffer, or an empty string when the build fails.
std::string Bytes(CObject* o) {
    CObjectFile file;
    std::string path = (std::filesystem::temp_directory_path() / "scroll_link.vmo").string();
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return {};
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

// The bar joins the container before the path is taken, because the path is relative to the bar.
// Rebuild comes last, once the link is set. The container holds the bar, and callers use the
// returned pointer without releasing it.
CScrollElement* LinkedBar(CImage* container, CObject* text) {
    auto* bar = dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
    container->AddUnit(bar, -1, kItemParent);
    CString path;
    text->GetPath(path, kPathRelative, bar, false);
    SetText(bar, "link", path.data);
    bar->Rebuild(false);
    return bar;
}

}  // namespace

TEST_F(ScrollLink, GetScrollElementFindsOrMakesTheBarBesideTheText) {
    Held<CHTMLElement> alone(new CHTMLElement(1));
    EXPECT_TRUE(GetScrollElementOf(alone.get())->IsNullOrUndefined()) << "no container: no bar";

    Held<CProject> project(new CProject(1));
    auto* text = new CHTMLElement(1);
    text->SetName("text", 0);
    text->startShowFlag = 1;
    project->AddUnit(text, -1, kItemParent);
    // The count is kept so that the second request can be shown to add nothing.
    const int32_t before = project->Count();
    auto* bar = dynamic_cast<CScrollElement*>(GetScrollElementOf(text));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(project->Count(), before + 1);
    EXPECT_EQ(project->ItemAt(project->Count() - 1), bar) << "appended to the text's container";
    EXPECT_TRUE(bar->startShowFlag);
    CString path;
    // The same project path must appear in the bar's link and inside the scripts of both arrows.
    text->GetPath(path, kPathProject, nullptr, true);
    EXPECT_STREQ(bar->GetTextProperty("link"), path.data);
    EXPECT_EQ(bar->GetTarget(), text);
    EXPECT_EQ(text->FindScrollElement(), bar);
    EXPECT_EQ(GetScrollElementOf(text), bar) << "asked again: the same bar";
    EXPECT_EQ(project->Count(), before + 1);
    // Made with auto_size, it stands along the text's right edge.
    CRect t = text->GetWindowBounds(0x60);
    // The bar starts one pixel inside the right edge and is one pixel shorter than the text:
    // bounds of (0, 0) to (200, 60) would give x 199 and height 59.
    EXPECT_EQ(bar->GetX(), t.right - 1);
    EXPECT_EQ(bar->GetY(), t.top);
    EXPECT_EQ(bar->GetNumberProperty("scroll_height"), t.bottom - t.top - 1);
    // Its arrows call the text's scroll methods by that path.
    std::string call = std::string("link(\"") + path.data + "\").clickScroll(";
    // Pressing an arrow scrolls by one line and leaves the direction in clicker, -1 for up and 1
    // for down; releasing it sets clicker back to 0.
    EXPECT_EQ(bar->GetUpButton()->GetButtonDownActions()->GetText(), call + "-1); clicker=-1; counter=10;");
    EXPECT_EQ(bar->GetDownButton()->GetButtonDownActions()->GetText(), call + "1); clicker=1; counter=10;");
    EXPECT_STREQ(bar->GetUpButton()->GetButtonUpActions()->GetText(), "clicker=0;");
    EXPECT_STREQ(bar->GetDownButton()->GetButtonUpActions()->GetText(), "clicker=0;");
}

TEST_F(ScrollLink, ScrollingTheTextMovesTheSlider) {
    Held<CImage> layer(new CImage(1));
    auto* text = new CHTMLElement(1);
    text->SetName("text", 0);
    layer->AddUnit(text, -1, kItemParent);
    text->SetInitText("1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8<BR>9<BR>10");
    text->EnsureScrollbars();
    text->Update(0);
    CScrollElement* bar = LinkedBar(layer.get(), text);
    ASSERT_EQ(text->FindScrollElement(), bar);
    CPaint* slider = bar->GetSlider();
    // The slider's place is worked out from this range, so the text must be laid out by Update
    // before it is read.
    const int32_t range = text->scrollLimitY - text->LayoutCanvasHeight();
    ASSERT_GT(range, 40);
    const int32_t travel = bar->SliderTravel();
    ASSERT_GT(travel, 0);
    CMethodCall half(nullptr);
    half.AddArgument(NewNumberUnit(0.5));
    DispatchMethod(text, "moveScroll", half);
    // The slider covers its travel in the same proportion as the text covers its range: with a
    // travel of 60 and a range of 120, a scroll position of 60 puts it at 30. The cast keeps the
    // fraction that whole-number division would drop.
    EXPECT_DOUBLE_EQ(slider->GetY(), travel * static_cast<double>(text->GetScrollY()) / range);
    CMethodCall down(nullptr);
    // More lines than the text has, so the position stops at the range and the proportion becomes
    // 1.
    down.AddArgument(NewNumberUnit(100));
    DispatchMethod(text, "clickScroll", down);
    EXPECT_DOUBLE_EQ(slider->GetY(), travel) << "the end of the text: the end of the travel";

    // An edit box tells its bar the same way.
    auto* box = new CEditBox(1);
    box->SetName("box", 0);
    layer->AddUnit(box, -1, kItemParent);
    // Eleven lines in a box one line high leave plenty to scroll.
    SetText(box, "init_text", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk");
    box->EnsureScrollbars();
    box->Update(0);
    CScrollElement* boxBar = LinkedBar(layer.get(), box);
    ASSERT_EQ(box->FindScrollElement(), boxBar);
    // The box is one line high: a bar along it would have no travel.
    test_support::SetBool(boxBar, "auto_size", false);
    // The fixed height takes effect with auto_size off, and only the Rebuild that follows makes
    // the slider's travel match it.
    test_support::SetNumber(boxBar, "scroll_height", 100);
    boxBar->Rebuild(false);
    const int32_t boxRange = box->scrollLimitY - box->LayoutCanvasHeight();
    ASSERT_GT(boxRange, 0);
    // Set directly rather than through a script method, so the bar must be told by the position
    // change itself.
    box->SetScrollY(boxRange / 2);
    EXPECT_DOUBLE_EQ(boxBar->GetSlider()->GetY(),
                     boxBar->SliderTravel() * static_cast<double>(box->GetScrollY()) / boxRange);
    // The proportion above would also hold with no travel at all, so the slider must be seen to
    // have moved.
    EXPECT_GT(boxBar->GetSlider()->GetY(), 0);
    EXPECT_DOUBLE_EQ(slider->GetY(), travel) << "the other bar stays";
}

TEST_F(ScrollLink, ASavedBarLoadsBackToTheSameBytes) {
    Held<CImage> layer(new CImage(1));
    auto* text = new CHTMLElement(1);
    text->SetName("text", 0);
    layer->AddUnit(text, -1, kItemParent);
    CScrollElement* bar = LinkedBar(layer.get(), text);
    // A style is set so that the comparison covers a property besides the link; Rebuild brings the
    // bar's parts in line before it is saved.
    SetText(bar, "style", "bullet");
    bar->Rebuild(false);
    std::string bytes = Bytes(bar);
    ASSERT_FALSE(bytes.empty());
    Held<CObject> loaded(LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "bar.vmo"));
    auto* back = dynamic_cast<CScrollElement*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Bytes(back) == bytes) << "a loaded bar saves other bytes";
    EXPECT_STREQ(back->GetTextProperty("style"), "bullet");
    ASSERT_NE(back->GetSlider(), nullptr);
    // The loaded bar must have built its own slider and not point at the first bar's.
    EXPECT_NE(back->GetSlider(), bar->GetSlider());
    Held<CUnit> copy(bar->Clone(kCloneFull));
    auto* twin = dynamic_cast<CScrollElement*>(static_cast<CObject*>(copy.get()));
    ASSERT_NE(twin, nullptr);
    EXPECT_STREQ(twin->GetTextProperty("style"), "bullet");
    EXPECT_NE(twin->GetSlider(), bar->GetSlider()) << "a copy has parts of its own";
    EXPECT_EQ(twin->SliderTravel(), bar->SliderTravel());
    // Equal travels would mean little if both were zero.
    EXPECT_GT(twin->SliderTravel(), 0);
}

TEST_F(ScrollLink, TheBarDrawsItsTrackSliderAndArrows) {
    Held<CScrollElement> bar(
        dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr))));
    ASSERT_NE(bar.get(), nullptr);
    // The bar stands at (10, 10), so the checks below add 10 to a height within the bar: stage y
    // 80 is bar y 70, in the track.
    bar->SetPosition(10, 10);
    bar->Rebuild(false);
    bar->SetOwners(nullptr, nullptr, nullptr, nullptr);
    bitmap_test::Held stage(bitmap_test::NewSizedBitmap(40, 130, kPixelBgr));
    bitmap_test::FillCanvas(stage.get(), 0, 0, 128);
    bar->DrawIntoCanvas(stage.get(), nullptr, 0, 0, 0);
    // The bar's parts are drawn where the bar stands once the owner links reach them (as the stage
    // sets them). The track below the slider (y 50..88 of the bar) in the base's fill, the arrows' chevrons in grey.
    EXPECT_EQ(bitmap_test::ColorAt(stage.get(), 16, 10 + 70), (std::vector<int>{240, 240, 240}));
    std::vector<int> chevron = bitmap_test::ColorAt(stage.get(), 16, 10 + 5);
    EXPECT_EQ(chevron, (std::vector<int>{140, 140, 140})) << "the up arrow's chevron";
    std::vector<int> slider = bitmap_test::ColorAt(stage.get(), 16, 10 + 30);
    EXPECT_NE(slider, (std::vector<int>{240, 240, 240})) << "the slider covers the track";
    // Differing from both the track's grey and the stage's blue shows that something was drawn
    // here, without fixing the slider's exact shade.
    EXPECT_NE(slider, (std::vector<int>{0, 0, 128}));
    EXPECT_EQ(bitmap_test::ColorAt(stage.get(), 35, 60), (std::vector<int>{0, 0, 128})) << "beside the bar";
}
