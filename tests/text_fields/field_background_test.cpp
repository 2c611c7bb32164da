// A text field drawn into the stage with its background off lets the stage show under its box, as the
// player does; with it on, the box is filled with its background colour. Drawing changes nothing the
// field saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/object_file.h"
#include "elements/element_test_support.h"
#include "object/document_file.h"
#include "object/model_setup.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "page/fields/text_field.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"
#include "support/unit_setters.h"
#include "values/color_value.h"
#include "values/value_units.h"

using element_test::Held;
using test_support::SetBool;
using test_support::SetNumber;
using test_support::SetText;
using test_support::SetUnit;

namespace {

std::string Bytes(CObject* o) {
    CObjectFile file;
    std::string path = (std::filesystem::temp_directory_path() / "field_background.vmo").string();
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return {};
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

struct Kind {
    const char* name;
    // A new field 200 x 60 at (0, 0) showing a short light text on a (250, 240, 200) background
    // (when its background is on).
    std::function<CHTML*(bool background)> make;
};

CHTML* NewEditBox(bool background) {
    auto* box = new CEditBox(1);
    SetText(box, "init_text", "WWW");
    // An edit box is filled exactly when it has a border, as the player's Border flag does.
    SetBool(box, "border", background);
    SetUnit(box, "background_color", NewColorUnit(250, 240, 200, 255));
    SetUnit(box, "text_color", NewColorUnit(250, 250, 250, 255));
    box->SetBounds(0, 0, 200, 60);
    return box;
}

CHTML* NewTextField(bool background) {
    auto* field = new CTextField(1);
    SetBool(field, "background", background);
    SetNumber(field, "backgroundColor", 0xFAF0C8);
    SetNumber(field, "textColor", 0xFAFAFA);
    field->ApplyTextFormat();
    // As a script sets it: the field's own "text" writes the page source.
    CUnit* text = NewStringUnit("WWW");
    AddReference(text);
    field->SetProperty("text", text, 0, nullptr);
    ReleaseReference(text);
    field->SetBounds(0, 0, 200, 60);
    return field;
}

CHTML* NewHtmlElement(bool background) {
    auto* e = new CHTMLElement(1);
    e->SetInitText("WWW");
    SetBool(e, "background", background);
    SetUnit(e, "background_color", NewColorUnit(250, 240, 200, 255));
    SetUnit(e, "text_color", NewColorUnit(250, 250, 250, 255));
    return e;
}

}  // namespace

TEST(FieldBackground, OffShowsTheStageUnderTheBoxAndDrawingSavesNothing) {
    EnsureTypeRegistry();
    element_test::InitElementScripts();
    const Kind kinds[] = {{"EditBox", &NewEditBox}, {"TextField", &NewTextField}, {"HTMLElement", &NewHtmlElement}};
    for (const Kind& kind : kinds) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (on ? ", background on" : ", background off"));
            Held<CHTML> field(kind.make(on));
            field->SetCenter(0, 0);
            field->SetPosition(0, 0);
            field->Update(0);
            ASSERT_NE(field->GetBitmapData(), nullptr);
            ASSERT_TRUE(field->GetBitmapData()->HasPixels());
            ASSERT_EQ(field->CanvasWidth(), 200);
            bitmap_test::Held stage(bitmap_test::NewSizedBitmap(240, 100, kPixelBgr));
            bitmap_test::FillCanvas(stage.get(), 40, 110, 60);
            std::string saved = Bytes(field.get());
            ASSERT_FALSE(saved.empty());
            field->DrawIntoCanvas(stage.get(), nullptr, 0, 0, 0);
            EXPECT_TRUE(Bytes(field.get()) == saved) << "drawing changed what the field saves";
            std::vector<int> inside = bitmap_test::ColorAt(stage.get(), 190, 50);
            if (on)
                EXPECT_EQ(inside, (std::vector<int>{250, 240, 200}));
            else
                EXPECT_EQ(inside, (std::vector<int>{40, 110, 60}));
            EXPECT_EQ(bitmap_test::ColorAt(stage.get(), 220, 50), (std::vector<int>{40, 110, 60})) << "outside";
            // The light text is drawn on either side.
            int lightest = 0;
            for (int32_t y = 0; y < 40; y++)
                for (int32_t x = 0; x < 100; x++) {
                    std::vector<int> c = bitmap_test::ColorAt(stage.get(), x, y);
                    lightest = std::max(lightest, std::min({c[0], c[1], c[2]}));
                }
            EXPECT_GE(lightest, 230);
            // The field's own canvas keeps its background colour when it is on.
            if (on) {
                const uint8_t* p = field->GetBitmapData()->PixelAddress(190, 50);
                EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{250, 240, 200}));
            }
        }
    }
}
